// The octave grid's painting: the label column with the row names, the randomizer's squares and
// the "all" box, the cells of every step and row, locks, the steps past the end, and the keys.
#include "ui/pattern/OctaveGrid.h"

#include "domain/NoteEdits.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/pattern/StepBits.h"

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        /** Low octaves dark, high octaves pale: by row + 1, limited to 0..5. */
        juce::Colour rowColour (int row)
        {
            // The limit keeps the index inside 0..5 before the cast to an unsigned type, which
            // would turn a negative row into a huge number. Row -1 takes entry 0, row 4 takes
            // entry 5, and row 6 also takes 5.
            return P::octaveRows[static_cast<std::size_t> (juce::jlimit (0, 5, row + 1))];
        }

        juce::Font bold (float height)
        {
            // The floor keeps the height above zero: the "all" box passes rh - 2 without a test of
            // its own, and that is negative in a very low grid.
            return { juce::jmax (height, 0.1f), juce::Font::bold };
        }
    }

    void OctaveGrid::paint (juce::Graphics& g)
    {
        g.fillAll (P::gridBackground);
        paintLabels (g);
        paintSteps (g);
    }

    void OctaveGrid::paintLabels (juce::Graphics& g)
    {
        const auto rh = rowHeight();
        const auto lo = lowestRow();
        // Two pixels less than the row, at most 10: a row of 9 gives text of 7, a row of 14 gives
        // 10. At zero or below the name is left out.
        const auto textHeight = juce::jmin (rh - 2.0f, 10.0f);
        for (auto r = lo + 4; r >= lo; --r)
        {
            const auto y = rowTop (r);
            const auto allowed = isAllowed (r);
            if (textHeight > 0.0f)
            {
                g.setColour (P::octaveRowName.withAlpha (allowed ? 1.0f : 0.45f));
                drawFittedLabel (g, *this, rowName (r), { 4.0f, y, 39.0f, rh }, bold (textHeight), juce::Justification::centredRight);
            }

            // A 7 pixel square centred in the row's height: in a row of 13 it starts 3 pixels
            // below the row's top.
            const juce::Rectangle<float> square (47.0f, y + (rh - 7.0f) / 2.0f, 7.0f, 7.0f);
            if (allowed)
            {
                g.setColour (rowColour (r));
                g.fillRect (square);
            }
            // The outline is drawn in both cases. On an allowed row it surrounds the filled
            // square; on the others it is all there is, slightly faded.
            g.setColour (rowColour (r).withAlpha (allowed ? 1.0f : 0.8f));
            g.drawRect (square, 1.5f);

            // The box shows in one row at most, the one under the mouse, and only while Alt is
            // held.
            if (altMode->isAltDown() && r == hoverRow)
            {
                const auto box = allBox (r);
                g.setColour (hoverAll ? P::accent : P::rowKey);
                g.fillRoundedRectangle (box, 2.0f);
                g.setColour (hoverAll ? P::black : P::white);
                drawFittedLabel (g, *this, "all", box, bold (juce::jmin (rh - 2.0f, 9.5f)), juce::Justification::centred);
            }
        }
    }

    void OctaveGrid::paintSteps (juce::Graphics& g)
    {
        const auto h = static_cast<float> (getHeight());
        const auto rh = rowHeight();
        const auto lo = lowestRow();
        const auto c = columns();
        const auto sw = c.stepWidth;

        // Restores the full clip region when the function returns, on every path.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (c.stepAreaClip (h));
        // Painted before the cells, so that they lie over the play column and not under it.
        paintPlayColumn (g, c, playStep, 0.0f, h);

        const auto rows = domain::stepOctaveRows (pattern, octaveBands, scale.root);
        const auto count = domain::playingLength (pattern);
        for (int j = 0; j < 16; ++j)
        {
            // A step counts when its span begins with a real note; rests and spans that begin with
            // a tie do not. In a counting span over steps 4 to 6, step 4 is the first and steps 5
            // and 6 continue it. The pitch of 0 for other steps is a filler that is never read
            // below.
            const auto span = domain::spanContaining (spans, j);
            const auto counting = span && ! span->startsWithTie;
            const auto continues = counting && j != span->first;
            const auto pitch = counting ? domain::clampPitch (span->pitch) : 0;
            const auto row = rows[stepIndex (j)];
            const auto octaveLocked = (locks.octave & stepBit (j)) != 0;

            for (auto r = lo + 4; r >= lo; --r)
            {
                auto cell = cellArea (j, r);
                g.setColour (P::gridRow);
                g.fillRoundedRectangle (cell, 2.0f);

                // A step without a counting note still has a row; it gets an outline there, not a
                // filled cell.
                if (r == row && ! counting)
                {
                    g.setColour (rowColour (r));
                    g.drawRoundedRectangle (cell.reduced (0.75f), 2.0f, 1.5f);
                }
                else if (r == row)
                {
                    auto colour = rowColour (r);
                    if (octaveLocked)
                        colour = lockDimmed (colour);
                    // The cell is stretched to 4 pixels left of its own column while its right
                    // edge stays in place, so the span reads as one bar. The cast picks the 0..255
                    // form of withAlpha; a plain int would fit both overloads equally well.
                    if (continues)
                    {
                        // Joined to the cell of the step before.
                        colour = colour.withAlpha (static_cast<juce::uint8> (140));
                        const auto left = c.stepX (j) - 4.0f;
                        cell = { left, cell.getY(), juce::jmax (cell.getRight() - left, 0.0f), cell.getHeight() };
                    }
                    g.setColour (colour);
                    g.fillRoundedRectangle (cell, 2.0f);

                    // One number for each span, on its first step. A row of 2 pixels or less would
                    // leave no height for the text.
                    if (j == span->first && rh > 2.0f)
                    {
                        // The ink follows the brightness of the row's own colour, not the dimmed
                        // one; a locked step has its own ink whatever the row.
                        const auto ink = octaveLocked ? P::lockedLabel : (rowColour (r).getPerceivedBrightness() > 0.55f ? P::octaveInkOnPale : P::octaveInkOnDark);
                        g.setColour (ink);
                        drawFittedLabel (g, *this, juce::String (r), cell, bold (juce::jmin (rh - 2.0f, 10.0f)), juce::Justification::centred);
                    }
                }
                else if (counting)
                {
                    // The pitch the note would have if moved to this row, 12 semitones for each
                    // row. A note of pitch 40 in row 2 would reach 52 in row 3, which is past 48,
                    // so that cell is marked; row 1 would give 28 and stays plain.
                    const auto reached = pitch + 12 * (r - row);
                    if (reached < 0 || reached > 48)
                        paintOutsideSteps (g, cell);   // an octave the note cannot reach
                }
            }

            if (octaveLocked)
            {
                // Drawn after the five cells so that the hatch covers the whole column, and the
                // badge after the hatch so that it stays readable.
                paintLockHatch (g, { c.stepX (j) + 3.0f, 1.5f, juce::jmax (sw - 6.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f) }, 2.0f);
                paintLockBadge (g, { c.stepX (j) + 3.5f, 2.0f, juce::jmax (sw - 7.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f) }, 3.0f);
            }
            // Comes last to cover cells and lock marks alike. With a playing length of 12, steps
            // 12 to 15 are covered.
            if (j >= count)
                paintOutsideSteps (g, c.column (j, h));
        }
    }

    void OctaveGrid::ArrowKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
    {
        const auto enabled = isEnabled();
        const auto d = static_cast<float> (juce::jmax (getWidth() - 1, 0));
        const auto e = static_cast<float> (juce::jmax (getHeight() - 1, 0));
        // Face, outline and arrow are all placed from this value, so a pressed key moves down by
        // one pixel as a whole.
        const auto top = down ? 1.5f : 0.5f;

        auto face = P::gridKeyFace;
        // Disabled is tested first, so a disabled key does not brighten under the mouse.
        if (! enabled)
            face = face.withMultipliedAlpha (0.5f);
        else if (highlighted)
            face = face.brighter (0.15f);
        g.setColour (face);
        g.fillRoundedRectangle ({ 0.5f, top, d, e }, 3.0f);
        g.setColour (P::gridInkDim.withMultipliedAlpha (enabled ? 1.0f : 0.5f));
        g.drawRoundedRectangle ({ 1.0f, top + 0.5f, juce::jmax (d - 1.0f, 0.0f), juce::jmax (e - 1.0f, 0.0f) }, 3.0f, 1.0f);

        const auto cx = d / 2.0f + 0.5f, cy = e / 2.0f + top;
        // The arrow's width, limited by both sides of the key. With d and e at 20 it is 10 and c
        // is 2.75: for direction 1 the tip lies 2.75 above the centre and the base as far below. A
        // direction of -1 swaps the two.
        const auto m = juce::jmin (0.9f * e, d / 2.0f);
        const auto c = 0.275f * m * static_cast<float> (direction);   // the tip points the key's way
        juce::Path arrow;
        arrow.addTriangle (cx - m / 2.0f, cy + c, cx + m / 2.0f, cy + c, cx, cy - c);
        g.setColour (P::gridInk.withAlpha (static_cast<juce::uint8> (enabled ? 255 : 76)));
        g.fillPath (arrow);
    }
}
