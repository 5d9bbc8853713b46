// Step-column arithmetic and the shared note-grid painters.
#include "ui/pattern/NoteGrid.h"

#include "ui/kit/PanelPalette.h"

#include <cmath>
#include <limits>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        /** A family of parallel 45-degree lines: x = c + slope * y for c = phase + k * period,
            every integer k with first <= c < end. Slope -1 rises to the right, +1 falls. */
        struct Diagonals
        {
            float slope = -1.0f;
            float phase = 0.0f;
            float first = -std::numeric_limits<float>::infinity();
            float end = std::numeric_limits<float>::infinity();
        };

        /** The lines that the hatches describe over the area: from (d, bottom) to (d + height,
            top), or with falling set from (d, top) to (d + height, bottom), for d = left - height,
            every period px while d < right. */
        Diagonals linesOver (juce::Rectangle<float> area, bool falling)
        {
            if (falling)
                return { 1.0f, area.getX() - area.getBottom(), area.getX() - area.getBottom(), area.getRight() - area.getY() };
            return { -1.0f, area.getX() + area.getY(), area.getX() + area.getY(), area.getRight() + area.getBottom() };
        }

        /** Adds to the path the family's lines as segments from the top to the bottom of reach,
            each also cut to reach's x range. */
        void addDiagonals (juce::Path& path, Diagonals lines, int period, float thickness, juce::Rectangle<float> reach)
        {
            const auto p = static_cast<float> (period);
            const auto s = lines.slope;

            // Along a line y = (x - c) * s, as s is +1 or -1; c = x - s * y ranges over these.
            const auto cLo = juce::jmax (lines.first, reach.getX() - juce::jmax (s * reach.getY(), s * reach.getBottom()));
            const auto cHi = reach.getRight() - juce::jmin (s * reach.getY(), s * reach.getBottom());
            for (auto c = lines.phase + p * std::ceil ((cLo - lines.phase) / p); c <= cHi && c < lines.end; c += p)
            {
                const auto xTop = c + s * reach.getY(), xBottom = c + s * reach.getBottom();
                const auto x0 = juce::jmax (reach.getX(), juce::jmin (xTop, xBottom));
                const auto x1 = juce::jmin (reach.getRight(), juce::jmax (xTop, xBottom));
                if (x0 < x1)
                    path.addLineSegment ({ x0, (x0 - c) * s, x1, (x1 - c) * s }, thickness);
            }
        }

        /** The families' lines over the area as paths, each from the area's bottom edge to its
            top edge and cut 2 px beyond its sides, where the clip hides the cut. Each family is
            composited on its own, so crossings show twice, as two separate lines do. */
        void strokeDiagonals (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int period, float thickness,
                              std::initializer_list<Diagonals> families)
        {
            g.setColour (colour);
            for (const auto& lines : families)
            {
                juce::Path path;
                addDiagonals (path, lines, period, thickness, area.expanded (2.0f, 0.0f));
                g.fillPath (path);
            }
        }

        /** strokeDiagonals of one family, inside the current clip, at a fraction of the
            rasterising for large areas. At one device pixel per unit the lines repeat exactly
            every period pixels down the area, so away from its top and bottom edges (where the
            lines end) one strip a few periods high is rasterised once and stacked; the edge
            rows, small areas and other scales get the paths. */
        void fillDiagonals (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, int period, float thickness,
                            Diagonals lines)
        {
            const auto covered = area.getSmallestIntegerContainer();
            const auto stripHeight = 4 * period;
            const auto innerTop = static_cast<int> (std::ceil (area.getY() + 1.0f));
            const auto innerBottom = static_cast<int> (std::floor (area.getBottom() - 1.0f));
            if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || innerBottom - innerTop < 2 * stripHeight)
            {
                strokeDiagonals (g, area, colour, period, thickness, { lines });
                return;
            }

            // The strip's pixel (i, j) stands for the pixel (left + i, innerTop + j).
            const auto origin = juce::Point<int> (covered.getX(), innerTop).toFloat();
            juce::Image strip (juce::Image::ARGB, covered.getWidth(), stripHeight, true, juce::SoftwareImageType());
            {
                juce::Graphics s (strip);
                s.setColour (colour);
                juce::Path path;
                addDiagonals (path, { lines.slope, lines.phase - origin.x + lines.slope * origin.y }, period, thickness,
                              strip.getBounds().toFloat().expanded (2.0f));
                s.fillPath (path);
            }
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (covered.withTop (innerTop).withBottom (innerBottom));
                g.setColour (P::black);   // images draw at the fill's opacity
                for (auto y = innerTop; y < innerBottom; y += stripHeight)
                    g.drawImageAt (strip, covered.getX(), y);
            }

            for (const auto& edge : { covered.withBottom (innerTop), covered.withTop (innerBottom) })
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (edge);
                strokeDiagonals (g, area, colour, period, thickness, { lines });
            }
        }
    }

    StepColumns StepColumns::forRollWidth (float rollWidth) noexcept
    {
        // A NaN width counts as no width.
        const auto gridWidth = rollWidth - keyColumnWidth;
        return { gridWidth > 0.0f ? gridWidth / static_cast<float> (stepCount) : 0.0f };
    }

    float StepColumns::stepX (int step) const noexcept
    {
        return keyColumnWidth + static_cast<float> (step) * stepWidth;
    }

    bool StepColumns::inStepArea (float x) const noexcept
    {
        return hasSteps() && x >= keyColumnWidth && x < right();
    }

    int StepColumns::stepAtX (float x) const noexcept
    {
        if (! hasSteps())
            return 0;

        // Compared as floats first, so that a far-off x never overflows the conversion.
        const auto column = std::floor ((x - keyColumnWidth) / stepWidth);
        if (! (column > 0.0f))
            return 0;
        if (column >= static_cast<float> (stepCount - 1))
            return stepCount - 1;
        return static_cast<int> (column);
    }

    juce::Rectangle<int> StepColumns::playColumnRepaintArea (int step, int viewHeight) const
    {
        if (step < 0 || step >= stepCount)
            return {};
        return { juce::roundToInt (stepX (step) - 2.0f), 0, juce::roundToInt (stepWidth + 4.0f), viewHeight };
    }

    juce::Rectangle<float> StepColumns::column (int step, float viewHeight) const noexcept
    {
        return { stepX (step), 0.0f, stepWidth, juce::jmax (viewHeight, 0.0f) };
    }

    juce::Rectangle<float> StepColumns::cell (int step, float top, float height) const noexcept
    {
        return { stepX (step) + 4.0f, top, juce::jmax (stepWidth - 8.0f, 0.0f), juce::jmax (height, 0.0f) };
    }

    juce::Rectangle<int> StepColumns::stepAreaClip (float viewHeight) const noexcept
    {
        return { static_cast<int> (keyColumnWidth), 0, juce::roundToInt (right() - keyColumnWidth), juce::roundToInt (juce::jmax (viewHeight, 0.0f)) };
    }

    void addPatternToKey (PaintKey& key, const domain::Pattern& pattern)
    {
        key.addBytesOf (pattern.entries).add (pattern.stepCount).add (pattern.triplet);
    }

    void movePlayColumn (juce::Component& view, const StepColumns& columns, int& playStep, int step)
    {
        if (step == playStep)
            return;
        const auto old = playStep;
        playStep = step;
        for (const auto s : { old, step })
            if (s >= 0 && s < StepColumns::stepCount)
                view.repaint (columns.playColumnRepaintArea (s, view.getHeight()));
    }

    void paintPlayColumn (juce::Graphics& g, const StepColumns& columns, int step, float top, float height)
    {
        if (step < 0 || step >= StepColumns::stepCount)
            return;
        g.setColour (P::white.withAlpha (0.07f));
        g.fillRect (juce::Rectangle<float> (columns.stepX (step), top, columns.stepWidth, height));
    }

    juce::Colour lockDimmed (juce::Colour colour)
    {
        return colour.withMultipliedSaturation (0.4f).withMultipliedBrightness (0.55f);
    }

    void paintOutsideSteps (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (P::gridOutside);
        g.fillRect (area);

        // Rising lines every 9 px.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.toNearestInt());
        fillDiagonals (g, area, P::gridOutsideHatch, 9, 1.0f, linesOver (area, false));
    }

    void paintLockHatch (juce::Graphics& g, juce::Rectangle<float> area, float corner)
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path cell;
        cell.addRoundedRectangle (area, corner);
        g.reduceClipRegion (cell);

        // Rising and falling lines every 6 px.
        strokeDiagonals (g, area, P::white.withAlpha (static_cast<juce::uint8> (56)), 6, 1.2f,
                         { linesOver (area, false), linesOver (area, true) });
    }

    void paintLockBadge (juce::Graphics& g, juce::Rectangle<float> area, float corner)
    {
        g.setColour (P::lockRed);
        g.drawRoundedRectangle (area.expanded (1.0f), corner, 1.8f);

        const auto s = juce::jlimit (8.0f, 12.0f, juce::jmin (area.getWidth() / 2.0f, area.getHeight() - 2.0f));
        const juce::Rectangle<float> badge (area.getRight() - s - 2.0f, area.getCentreY() - s / 2.0f, s, s);
        g.setColour (P::lockBadge);
        g.fillRoundedRectangle (badge, 2.0f);

        // The padlock: a shackle over a body, a = 0.6 s, inset 0.2 s from the badge's top left.
        const auto a = 0.6f * s;
        const auto x = badge.getX() + 0.2f * s;
        const auto y = badge.getY() + 0.2f * s;
        g.setColour (P::padlock);

        juce::Path shackle;
        shackle.addCentredArc (x + a / 2.0f, y + 0.42f * a, 0.31f * a, 0.42f * a, 0.0f,
                               -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        g.strokePath (shackle, juce::PathStrokeType (juce::jmax (0.11f * s, 1.0f)));
        g.fillRoundedRectangle (juce::Rectangle<float> (x, y + 0.42f * a, a, 0.58f * a), 1.0f);
    }

    void paintClearLaneCell (juce::Graphics& g, juce::Rectangle<float> cell)
    {
        g.setColour (P::gridLine.brighter (0.3f));
        g.drawRoundedRectangle (cell, 3.0f, 1.0f);
    }

    void paintLaneStepOutside (juce::Graphics& g, const StepColumns& columns, int step, float height)
    {
        paintOutsideSteps (g, { columns.stepX (step) + 1.0f, 0.0f, juce::jmax (columns.stepWidth - 1.0f, 0.0f), juce::jmax (height, 0.0f) });
    }
}
