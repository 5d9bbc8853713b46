// Step-column arithmetic and the shared note-grid painters.
#include "ui/pattern/NoteGrid.h"

#include "ui/kit/PanelPalette.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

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

        // The lock hatch: lines rising and falling every 6 px, 1.2 wide, white at alpha 56.
        constexpr int hatchPeriod = 6;
        constexpr float hatchThickness = 1.2f;
        const juce::Colour hatchColour = P::white.withAlpha (static_cast<juce::uint8> (56));

        /** x mod period in [0, period), in 1/256 px: the rasteriser's own precision. */
        int hatchPhase (float x)
        {
            const auto steps = hatchPeriod * 256;
            const auto q = static_cast<int> (std::lround (static_cast<double> (x) * 256.0)) % steps;
            return q < 0 ? q + steps : q;
        }

        /** One period of both hatch families for the phases (in 1/256 px): the tile's pixel (i, j)
            stands for every pixel (i + 6a, j + 6b) from the tile's anchor, where the rising lines
            are x + y = rising + 6k and the falling ones x - y = falling + 6k. Each family is
            composited on its own, as when the lines are drawn. Kept for the process; a few dozen
            phases occur. Message thread. */
        const juce::Image& hatchTile (int rising, int falling)
        {
            static std::map<std::uint32_t, juce::Image> tiles;
            const auto key = (static_cast<std::uint32_t> (rising) << 16) | static_cast<std::uint32_t> (falling);
            if (const auto found = tiles.find (key); found != tiles.end())
                return found->second;
            if (tiles.size() > 512)
                tiles.clear();

            juce::Image tile (juce::Image::ARGB, hatchPeriod, hatchPeriod, true, juce::SoftwareImageType());
            {
                juce::Graphics t (tile);
                t.setColour (hatchColour);
                const auto reach = tile.getBounds().toFloat().expanded (2.0f);
                for (const auto& lines : { Diagonals { -1.0f, static_cast<float> (rising) / 256.0f },
                                           Diagonals { 1.0f, static_cast<float> (falling) / 256.0f } })
                {
                    juce::Path path;
                    addDiagonals (path, lines, hatchPeriod, hatchThickness, reach);
                    t.fillPath (path);
                }
            }
            return tiles.emplace (key, std::move (tile)).first->second;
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
        juce::Path cell;
        cell.addRoundedRectangle (area, corner);
        const auto lines = { linesOver (area, false), linesOver (area, true) };

        // The lines end at the cell's top and bottom edges, so the rows there are drawn as lines;
        // between them, at one device pixel per unit, the lines repeat every period pixels and
        // the cell is filled from one period of them. Other scales get the lines throughout.
        const auto covered = area.getSmallestIntegerContainer();
        const auto innerTop = static_cast<int> (std::ceil (area.getY() + 1.0f));
        const auto innerBottom = static_cast<int> (std::floor (area.getBottom() - 1.0f));
        const auto tiled = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && innerBottom > innerTop;
        const auto drawLines = [&] (juce::Rectangle<int> rows)
        {
            juce::Graphics::ScopedSaveState saved (g);
            if (g.reduceClipRegion (rows) && g.reduceClipRegion (cell))
                strokeDiagonals (g, area, hatchColour, hatchPeriod, hatchThickness, lines);
        };
        if (! tiled)
        {
            drawLines (covered);
            return;
        }

        drawLines (covered.withBottom (innerTop));
        drawLines (covered.withTop (innerBottom));

        juce::Graphics::ScopedSaveState saved (g);
        if (! g.reduceClipRegion (covered.withTop (innerTop).withBottom (innerBottom)))
            return;
        // The tile's anchor: a whole pixel, so that its pixels fall on the device's.
        const auto ax = std::floor (area.getX()), ay = std::floor (area.getY());
        const auto& tile = hatchTile (hatchPhase (area.getX() + area.getY() - ax - ay), hatchPhase (area.getX() - area.getBottom() - ax + ay));
        g.setTiledImageFill (tile, static_cast<int> (ax), static_cast<int> (ay), 1.0f);
        g.fillPath (cell);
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
