// The piano roll's painting: rows and keys, columns, the play column, notes with their accents,
// slides, ties, mutes and locks, the rubber band, the steps past the end, the header and banner.
#include "ui/pattern/PianoRoll.h"

#include "domain/PatternText.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/pattern/StepBits.h"

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // Translucent black, so the accent colour shows through the bar and tie marks drawn with
        // it.
        const juce::Colour shade = P::black.withAlpha (0.55f);

        juce::Font bold (float height)
        {
            return { height, juce::Font::bold };
        }

        // Pitch classes count from C as 0 and must already be reduced to 0 to 11; 13 would be
        // reported as a white key.
        bool isBlackKey (int pitchClass) noexcept
        {
            return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
        }

        /** The inner rectangle a note is drawn in. */
        juce::Rectangle<float> innerOf (juce::Rectangle<float> r)
        {
            // The margins keep neighbouring notes apart: a 40 by 12 cell gives 37 by 10. A cell
            // narrower than 3 gives width 0, not a negative one.
            return { r.getX() + 1.5f, r.getY() + 1.0f, juce::jmax (r.getWidth() - 3.0f, 0.0f), juce::jmax (r.getHeight() - 2.0f, 0.0f) };
        }

        /** Spans drawn as a dashed outline: an orphan tie, or a note byte no note may hold. */
        bool isDashed (const domain::NoteSpan& span) noexcept
        {
            // 48 is the highest pitch drawn as a normal note; 49 is already dashed.
            return span.startsWithTie || span.pitch > 48;
        }

        // The name is looked up from the low seven bits while the text shows the full value: a
        // pitch of 200 is named as 72 and labelled "raw c8".
        juce::String dashedLabel (const domain::NoteSpan& span)
        {
            if (span.startsWithTie)
                return "tie?";
            return juce::String (domain::noteName (static_cast<std::uint8_t> (span.pitch & 0x7f))) + " (raw " + juce::String::toHexString (static_cast<int> (span.pitch)) + ")";
        }

        // createDashedStroke turns the dashes into closed shapes, which is why the result is
        // filled and not stroked. The two lengths alternate between drawn and empty.
        void strokeDashed (juce::Graphics& g, const juce::Path& outline, float thickness, float on, float off)
        {
            const float dashes[] = { on, off };
            juce::Path dashed;
            juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, dashes, 2);
            g.fillPath (dashed);
        }

        // Draws in the colour the caller has set. It starts at the note's right edge and reaches
        // into the next step, so the clip must not be limited to the note.
        void drawSlideArrow (juce::Graphics& g, juce::Rectangle<float> inner, float stepWidth, float rowHeight)
        {
            const auto start = inner.getRight() - 1.0f;
            const auto middle = inner.getCentreY();
            // The shaft takes 45 percent of a step up to 14 pixels: a step width of 20 gives 9,
            // and 40 gives 14 instead of 18. The tip is limited in the same way by the row height.
            const auto end = start + juce::jmin (0.45f * stepWidth, 14.0f);
            const auto a = juce::jmin (0.4f * rowHeight, 5.0f);

            g.drawLine (start, middle, end, middle, 2.0f);
            juce::Path tip;
            tip.addTriangle (end + a, middle, end - 1.0f, middle - a, end - 1.0f, middle + a);
            g.fillPath (tip);
        }
    }

    // The order of the calls is the stacking order. Mutes go over finished notes, lock badges over
    // mutes, and the shade past the end over all of these, so moving a call changes what stays
    // visible.
    void PianoRoll::paint (juce::Graphics& g)
    {
        g.fillAll (P::gridBackground);
        paintRows (g);

        const auto grid = gridBounds();
        const auto stepRowsNow = stepRows();
        {
            // The clip keeps notes and arrows out of the key column and header. It ends with this
            // block, since the header and the banner lie outside the grid.
            juce::Graphics::ScopedSaveState gridClip (g);
            g.reduceClipRegion (static_cast<int> (keyColumnWidth), juce::roundToInt (grid.getY()),
                                juce::roundToInt (grid.getWidth()), juce::roundToInt (grid.getHeight()));

            // Sixteen steps need seventeen lines, the last one closing the right side. Positions
            // are cut to whole pixels so that one-pixel lines stay sharp.
            for (int i = 0; i <= 16; ++i)
            {
                g.setColour (i % beatGroup() == 0 ? P::gridBeatLine : P::gridLine);
                g.fillRect (juce::Rectangle<float> (std::trunc (stepX (i)), grid.getY(), 1.0f, grid.getHeight()));
            }

            paintPlayColumn (g, columns(), playStep, grid.getY(), grid.getHeight());
            paintNotes (g, stepRowsNow);
            paintMutes (g, stepRowsNow);

            // Badges get a pass of their own after the mutes, which would otherwise paint over
            // them. Dashed spans are included, although paintNotes shows no lock on them.
            for (const auto& span : spans)
            {
                const auto r = noteRect (span, stepRowsNow);
                if (! r.isEmpty() && (locks.note & stepBit (span.first)) != 0)
                    paintLockBadge (g, { r.getX() + 1.5f, r.getY() + 1.0f, r.getWidth() - 3.0f, r.getHeight() - 2.0f }, 3.5f);
            }

            // Until the first drag event the band is an empty rectangle, and nothing is drawn for
            // it.
            if (gesture == Gesture::rubberBand && rubberBand.getWidth() > 0.0f && rubberBand.getHeight() > 0.0f)
            {
                g.setColour (P::white.withAlpha (0.08f));
                g.fillRect (rubberBand);
                g.setColour (P::white);
                juce::Path outline;
                outline.addRectangle (rubberBand);
                strokeDashed (g, outline, 1.2f, 5.0f, 3.0f);
            }

            // With a playing length of 12 the shade starts at the left edge of column 12 and
            // covers the last four steps. The bright line sits across that edge, one pixel to each
            // side; at 16 there is nothing to mark.
            const auto count = domain::playingLength (pattern);
            if (count < 16)
            {
                const auto x0 = stepX (count);
                paintOutsideSteps (g, { x0, grid.getY(), grid.getRight() - x0, grid.getHeight() });
                g.setColour (P::gridBright);
                g.fillRect (juce::Rectangle<float> (x0 - 1.0f, grid.getY(), 2.0f, grid.getHeight()));
                drawFittedLabel (g, *this, "END", { x0 + 3.0f, grid.getY() + 2.0f, 30.0f, 12.0f }, bold (10.0f), juce::Justification::centredLeft);
            }
        }

        paintHeader (g);

        // Drawn last and right-aligned at the top edge, with the singular for a count of 1.
        if (hiddenNotes > 0)
        {
            g.setColour (P::gridBright);
            drawFittedLabel (g, *this, juce::String (hiddenNotes) + (hiddenNotes == 1 ? " note hidden by fold" : " notes hidden by fold"),
                             { 0.0f, 0.0f, grid.getRight() - 4.0f, 16.0f }, bold (11.0f), juce::Justification::centredRight);
        }
    }

    // Draws the row stripes across the grid and the piano keys at the left in one pass, so the two
    // share a height and position.
    void PianoRoll::paintRows (juce::Graphics& g)
    {
        const auto grid = gridBounds();
        const auto rh = rowHeight();
        const auto alt = isAltHeld();
        const auto allNotes = (scale.mask & 0xfff) == 0xfff;

        // The index i is the place on screen and r the row shown there; the two differ when rows
        // are left out. Positions use i, while scale, hover and linger tests use r.
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            const auto r = rows[i];
            const auto y = rowTop (static_cast<int> (i));
            // Rows count from the scale's root, so the root is added to find the real key: with
            // root 2, row 4 is pitch class 6, a black key. The scale mask also counts from the
            // root and is therefore tested with r alone.
            const auto pitchClass = (r + scale.root) % 12;
            const auto black = isBlackKey (pitchClass);
            const auto inScale = allNotes || ((scale.mask >> (r % 12)) & 1) != 0;

            g.setColour (black ? P::gridRowBlack : P::gridRow);
            g.fillRect (juce::Rectangle<float> (keyColumnWidth, y, grid.getWidth(), rh));
            if (grid.getWidth() > 0.0f)
            {
                g.setColour (P::gridLine);
                g.fillRect (juce::Rectangle<float> (keyColumnWidth, std::trunc (y), grid.getWidth(), 1.0f));
            }

            juce::Colour keyFill, label;
            if (inScale)
            {
                keyFill = black ? P::rollKeyBlack : P::rollKeyWhite;
                label = black ? P::rollLabelBlack : P::rollLabelWhite;
            }
            else
            {
                keyFill = black ? P::rollKeyBlackOut : P::rollKeyWhiteOut;
                label = black ? P::rollLabelBlackOut : P::rollLabelWhiteOut;
            }
            const juce::Rectangle<float> key (6.0f, y + 1.0f, 54.0f, rh - 2.0f);
            g.setColour (keyFill);
            g.fillRoundedRectangle (key, 2.0f);

            // The dot marks the root in each octave. It shrinks with the row: a height of 16 gives
            // 5 pixels, 7 gives 3, and at 4 or less it is left out.
            if (r % 12 == 0)
            {
                const auto d = juce::jmin (rh - 4.0f, 5.0f);
                if (d > 0.0f)
                {
                    // The dot takes the opposite tone of the key, so it shows on both kinds.
                    g.setColour (black ? P::white : P::gridBackground);
                    g.fillEllipse (11.0f, key.getCentreY() - d / 2.0f, d, d);
                }
            }

            g.setColour (label);
            drawFittedLabel (g, *this, domain::pitchClassName (pitchClass), { 12.0f, y + 1.0f, 42.0f, rh - 2.0f },
                             bold (juce::jmin (rh - 2.0f, 12.0f)), juce::Justification::centredRight);

            // These keys go over the finished piano key. The hovered row is tested first, so a row
            // that is both hovered and lingering shows at full strength and not faded.
            if (alt && r == hoverRow)
                paintRowKeys (g, r, 1.0f);
            else if (alt && r == lingerRow)
                paintRowKeys (g, r, lingerAlpha());
        }
    }

    // Covers the piano key with a plate and puts three small keys on it. The alpha runs from 0 to
    // 1 and fades plate, keys and letters together.
    void PianoRoll::paintRowKeys (juce::Graphics& g, int row, float alpha)
    {
        const auto rh = rowHeight();
        // The row number is not a screen index here, so the top is found from the row's centre.
        const auto top = rowCentreY (row) - rh / 2.0f;
        // At full alpha the plate reaches 235 of 255, so a trace of the piano key stays visible;
        // at half alpha it is 117.
        const auto plateAlpha = juce::jlimit (0, 255, juce::roundToInt (255.0f * 0.92f * alpha));
        const auto keyAlpha = juce::jlimit (0.0f, 1.0f, alpha);

        g.setColour (P::gridBackground.withAlpha (static_cast<juce::uint8> (plateAlpha)));
        g.fillRoundedRectangle (juce::Rectangle<float> (6.0f, top + 1.0f, 54.0f, rh - 2.0f), 2.0f);

        const auto keyHeight = juce::jmax (rh - 4.0f, 0.0f);
        // Very low rows would give a font height of zero or less: a key height of 3 leaves 0,
        // which is raised to 0.1.
        const auto letterFont = bold (juce::jmax (juce::jmin (keyHeight - 3.0f, 11.0f), 0.1f));
        static const char* const letters[] = { "C", "F", "P" };
        for (int k = 0; k < 3; ++k)
        {
            // The cells start at 7, 25 and 43 and are 16 wide, so the last ends at 59, just inside
            // the plate's right edge at 60.
            const juce::Rectangle<float> cell (7.0f + 18.0f * static_cast<float> (k), top + 2.0f, 16.0f, keyHeight);
            const auto hovered = row == hoverRow && k == hoverZone;
            g.setColour ((hovered ? P::accent : P::rowKey).withMultipliedAlpha (keyAlpha));
            g.fillRoundedRectangle (cell, 2.0f);
            g.setColour ((hovered ? P::black : P::white).withMultipliedAlpha (keyAlpha));
            drawFittedLabel (g, *this, letters[k], cell, letterFont, juce::Justification::centred);
        }
    }

    // Builds each note from the back forward: selection ring, body, accent bar, lock hatch, slide
    // arrow, tie marks, grip and name. Mutes and badges are left to the later passes in paint.
    void PianoRoll::paintNotes (juce::Graphics& g, const domain::OctaveRows& stepRowsNow)
    {
        const auto steps = domain::unpackSteps (pattern);
        const auto rh = rowHeight();
        const auto sw = stepWidth();

        for (const auto& span : spans)
        {
            const auto r = noteRect (span, stepRowsNow);
            // A span with no rectangle in the current view is skipped.
            if (r.isEmpty())
                continue;
            const auto inner = innerOf (r);

            // The ring comes before the body and the dashed test, so it frames both kinds of span
            // and the body doesn't lose its edge to it.
            if (isSelected (span.first))
            {
                g.setColour (P::white);
                g.drawRoundedRectangle (inner.expanded (1.5f), 4.0f, 1.6f);
            }

            if (isDashed (span))
            {
                g.setColour (P::amber);
                juce::Path outline;
                outline.addRoundedRectangle (inner, 3.0f);
                strokeDashed (g, outline, 1.5f, 4.0f, 3.0f);
                // The label gets at least 72 pixels, so on a one-step span the text may run past
                // the outline.
                drawFittedLabel (g, *this, dashedLabel (span),
                                 { inner.getX() + 4.0f, inner.getY() - 1.0f, juce::jmax (80.0f, inner.getWidth()) - 8.0f, inner.getHeight() },
                                 bold (juce::jlimit (8.0f, 11.0f, inner.getHeight() + 1.0f)), juce::Justification::centredLeft);
                // A dashed span ends here: it has no accent, slide, lock hatch or grip.
                continue;
            }

            // Accent and slide are read from the first step and hold for the whole note, however
            // many ties follow.
            const auto& head = steps[stepIndex (span.first)];
            const auto accented = head.accent != 0;
            const auto slid = head.slide != 0;
            const auto locked = (locks.note & stepBit (span.first)) != 0;

            // The accent picks the colour first and the lock dims that result, so a locked accent
            // still differs from a locked plain note.
            auto body = accented ? P::noteAccent : P::amber;
            if (locked)
                body = lockDimmed (body);
            g.setColour (body);
            g.fillRoundedRectangle (inner, 3.0f);
            g.setColour (P::noteEdge);
            g.drawRoundedRectangle (inner, 3.0f, 1.0f);

            if (accented)
            {
                g.setColour (shade);
                g.fillRect (juce::Rectangle<float> (inner.getX() + 1.0f, inner.getY() + 1.0f, 3.0f, inner.getHeight() - 2.0f));
            }
            if (locked)
                paintLockHatch (g, inner, 3.0f);

            // Below a row height of 7 the arrow would be too small to read, so it is left out.
            const auto arrow = slid && rh >= 7.0f;
            if (arrow)
            {
                g.setColour (P::noteSlide);
                drawSlideArrow (g, inner, sw, rh);
                g.setColour (P::noteEdge);
            }

            // Ties and grip in the colour in effect: the accent's shade when no arrow reset it.
            g.setColour (accented && ! arrow ? shade : P::noteEdge);
            // One mark stands at each step border inside the note: steps 4 to 6 get marks at 5 and
            // 6, and a one-step note gets none. Starting 30 percent down with 40 percent of the
            // height centres them.
            for (auto s = span.first + 1; s <= span.last && s < 16; ++s)
                g.fillRect (juce::Rectangle<float> (std::trunc (stepX (s)), inner.getY() + 0.3f * inner.getHeight(), 1.0f, 0.4f * inner.getHeight()));
            // The grip stands at the right edge, where hitTestNote reports the resize zone.
            g.fillRect (juce::Rectangle<float> (inner.getRight() - 4.0f, inner.getY() + 3.0f, 2.0f, juce::jmax (inner.getHeight() - 6.0f, 0.0f)));

            // The name needs an inner height of 10 and more than 30 pixels of width; smaller notes
            // stay blank. For its colour the lock wins over the accent.
            if (inner.getHeight() >= 10.0f && inner.getWidth() > 30.0f)
            {
                g.setColour (locked ? P::lockedLabel : (accented ? P::black : P::noteLabel));
                drawFittedLabel (g, *this, domain::noteName (span.pitch),
                                 { inner.getX() + 6.0f, inner.getY(), juce::jmax (inner.getWidth() - 14.0f, 0.0f), inner.getHeight() },
                                 bold (juce::jmin (inner.getHeight() - 1.0f, 12.0f)), juce::Justification::centredLeft);
            }
        }
    }

    // Works over notes that are already painted: it clears the muted part down to the background
    // and leaves the steps before it filled.
    void PianoRoll::paintMutes (juce::Graphics& g, const domain::OctaveRows& stepRowsNow)
    {
        const auto sw = stepWidth();
        for (const auto& span : spans)
        {
            const auto r = noteRect (span, stepRowsNow);
            if (r.isEmpty() || ! anyStepIn (muteMask, span.first, span.last))
                continue;

            // The loop has no bound of its own. It relies on anyStepIn having found a muted step
            // in this span: for steps 4 to 7 with 6 muted it stops at 6.
            auto firstMuted = span.first;
            while ((muteMask & stepBit (firstMuted)) == 0)
                ++firstMuted;

            // Hollow and crossed from the first muted step to the note's end.
            const auto inner = innerOf (r);
            // Inside a note the hollow part starts one pixel later, which leaves the step border
            // standing. The lower limit keeps it from starting left of the note's body.
            const auto mx = juce::jmax (stepX (firstMuted) + (firstMuted == span.first ? 0.0f : 1.0f), inner.getX());
            const auto mw = juce::jmax (inner.getRight() - mx, 0.0f);
            {
                // The full outline is drawn and the clip shows just its muted part. The note's
                // right corners stay round this way, and no closing edge appears where the mute
                // begins.
                juce::Graphics::ScopedSaveState clip (g);
                g.reduceClipRegion (juce::roundToInt (mx - 0.5f), juce::roundToInt (inner.getY() - 0.5f),
                                    juce::roundToInt (mw + 1.0f), juce::roundToInt (inner.getHeight() + 1.0f));

                const auto hollow = inner.reduced (1.5f);
                if (! hollow.isEmpty())
                {
                    g.setColour (P::gridBackground);
                    g.fillRoundedRectangle (hollow, 2.0f);
                }
                g.setColour (P::amber);
                g.drawRoundedRectangle (inner.reduced (0.5f), 3.0f, 1.5f);

                g.setColour (P::amber.withAlpha (0.45f));
                // Steps after the first muted one are crossed even if they are not muted
                // themselves.
                for (auto j = firstMuted; j <= span.last && j < 16; ++j)
                {
                    // The margins leave little in narrow columns: a step width of 20 gives a cross
                    // 12 wide, while 10 gives 2, which is under the limit of 3 and skipped.
                    const juce::Rectangle<float> cross (stepX (j) + 4.0f, inner.getY() + 2.5f, sw - 8.0f, inner.getHeight() - 5.0f);
                    if (cross.getWidth() < 3.0f || cross.getHeight() < 3.0f)
                        continue;
                    g.drawLine (cross.getX(), cross.getY(), cross.getRight(), cross.getBottom(), 1.5f);
                    g.drawLine (cross.getX(), cross.getBottom(), cross.getRight(), cross.getY(), 1.5f);
                }
            }

            // The hollow wiped the name when the mute begins at the first step, so it is written
            // again in a dim colour. With a later start the name isn't repeated.
            if (firstMuted == span.first && inner.getHeight() >= 10.0f && inner.getWidth() > 30.0f)
            {
                g.setColour (P::gridInkDim);
                drawFittedLabel (g, *this, isDashed (span) ? dashedLabel (span) : juce::String (domain::noteName (span.pitch)),
                                 { inner.getX() + 6.0f, inner.getY(), juce::jmax (inner.getWidth() - 12.0f, 0.0f), inner.getHeight() },
                                 bold (juce::jmin (inner.getHeight() - 1.0f, 12.0f)), juce::Justification::centredLeft);
            }
        }
    }

    // Draws the step numbers above the grid, using the same stepX and playing length as the grid
    // so that both line up.
    void PianoRoll::paintHeader (juce::Graphics& g)
    {
        const auto grid = gridBounds();
        const auto top = hiddenStripHeight();
        const auto sw = stepWidth();
        const auto count = domain::playingLength (pattern);
        {
            juce::Graphics::ScopedSaveState clip (g);
            g.reduceClipRegion (static_cast<int> (keyColumnWidth), juce::roundToInt (top), juce::roundToInt (grid.getWidth()), 32);

            for (int i = 0; i < 16; ++i)
            {
                const juce::Rectangle<float> cell (stepX (i), top, sw, headerHeight);
                // The shade goes down before the number, which therefore stays readable past the
                // end.
                if (i >= count)
                    paintOutsideSteps (g, cell);

                juce::Colour ink;
                // The playing step gets a filled box with a small triangle below it, pointing down
                // to the grid. The number then takes the background colour to stand out against
                // the box.
                if (i == playStep)
                {
                    g.setColour (P::gridInk);
                    g.fillRect (juce::Rectangle<float> (cell.getX() + 1.0f, top + 2.0f, juce::jmax (sw - 2.0f, 0.0f), 22.0f));
                    const auto centre = cell.getCentreX();
                    juce::Path marker;
                    marker.addTriangle (centre - 5.0f, top + 25.0f, centre + 5.0f, top + 25.0f, centre, top + 31.0f);
                    g.fillPath (marker);
                    ink = P::gridBackground;
                }
                else
                {
                    ink = i < count ? P::gridInk : P::gridInkDim;
                }

                // Numbers at the start of a beat are bold within the playing length; the playing
                // step is bold wherever it is.
                const auto strong = (i % beatGroup() == 0 && i < count) || i == playStep;
                g.setColour (ink);
                drawFittedLabel (g, *this, juce::String (i + 1), cell, juce::Font (13.0f, strong ? juce::Font::bold : juce::Font::plain),
                                 juce::Justification::centred);
            }

            // Continues the grid's end line upwards at the same place and width.
            if (count < 16)
            {
                g.setColour (P::gridBright);
                g.fillRect (juce::Rectangle<float> (stepX (count) - 1.0f, top, 2.0f, headerHeight));
            }
        }

        // Drawn after the clip has ended, because the label sits over the key column.
        g.setColour (P::gridInkDim);
        drawFittedLabel (g, *this, "STEP", { 0.0f, top, 58.0f, headerHeight }, juce::Font (11.0f), juce::Justification::centredRight);
    }
}
