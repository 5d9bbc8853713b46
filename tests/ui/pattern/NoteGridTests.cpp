// The shared note-grid painters against the drawing they stand for, one line at a time: the
// hatch past the step count and the lock hatch, at fractional places and sizes, at scale 1 and
// on a scaled display.
#include <gtest/gtest.h>

#include "ui/kit/PanelPalette.h"
#include "ui/pattern/NoteGrid.h"

#include <cstdlib>

using namespace qarn::ui;

namespace
{
    using P = PanelPalette;

    /** The steps past the end as described: a dim fill, then a 1-px line from (d, bottom) to
        (d + height, top) for d from left - height, every 9 px, inside the area rounded. */
    void outsideStepsLineByLine (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (P::gridOutside);
        g.fillRect (area);
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (P::gridOutsideHatch);
        for (auto d = area.getX() - area.getHeight(); d < area.getRight(); d += 9.0f)
            g.drawLine (d, area.getBottom(), d + area.getHeight(), area.getY(), 1.0f);
    }

    /** The lock hatch as described: two 1.2-px lines per 6 px inside the rounded cell. */
    void lockHatchLineByLine (juce::Graphics& g, juce::Rectangle<float> area, float corner)
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path cell;
        cell.addRoundedRectangle (area, corner);
        g.reduceClipRegion (cell);
        g.setColour (P::white.withAlpha (static_cast<juce::uint8> (56)));
        const auto h = area.getHeight();
        for (auto d = area.getX() - h; d < area.getRight(); d += 6.0f)
        {
            g.drawLine (d, area.getBottom(), d + h, area.getY(), 1.2f);
            g.drawLine (d, area.getY(), d + h, area.getBottom(), 1.2f);
        }
    }

    template <typename Paint>
    juce::Image painted (int w, int h, float scale, Paint paint)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (w) * scale), juce::roundToInt (static_cast<float> (h) * scale), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (P::gridRow);
        paint (g);
        return image;
    }

    /** The largest and the mean difference of a colour channel between two images. */
    std::pair<int, double> differences (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;
        double sum = 0.0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
                worst = juce::jmax (worst, d);
                sum += d;
            }
        return { worst, sum / (a.getWidth() * a.getHeight()) };
    }
}

TEST (NoteGridPainters, HatchAsTheirLinesWouldAtAnyPlaceAndScale)
{
    const juce::Rectangle<float> areas[] = {
        { 834.5f, 26.0f, 251.5f, 275.0f },   // the last four steps of a 1086-px roll
        { 10.3f, 5.7f, 62.875f, 21.15f },
        { 81.5f, 280.85f, 122.75f, 19.15f },   // a locked two-step note
        { 3.5f, 2.0f, 40.0f, 9.0f },
        { 0.0f, 0.0f, 143.0f, 118.0f },
    };
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
        for (const auto& area : areas)
        {
            SCOPED_TRACE (area.toString() + " at scale " + juce::String (scale));
            const auto w = static_cast<int> (area.getRight()) + 4, h = static_cast<int> (area.getBottom()) + 4;

            // The rasteriser places each line's corners to 1/256 px, so two drawings of one
            // line at different places differ by a few levels of coverage: no pixel by much,
            // and on average by less than one level.
            const auto compare = [] (const juce::Image& a, const juce::Image& b)
            {
                const auto [worst, mean] = differences (a, b);
                EXPECT_LE (worst, 12);
                EXPECT_LT (mean, 0.5);
            };

            const auto outside = painted (w, h, scale, [&] (juce::Graphics& g)
                                          { paintOutsideSteps (g, area); });
            const auto outsideLines = painted (w, h, scale, [&] (juce::Graphics& g)
                                               { outsideStepsLineByLine (g, area); });
            compare (outside, outsideLines);

            const auto hatch = painted (w, h, scale, [&] (juce::Graphics& g)
                                        { paintLockHatch (g, area, 3.0f); });
            const auto hatchLines = painted (w, h, scale, [&] (juce::Graphics& g)
                                             { lockHatchLineByLine (g, area, 3.0f); });
            compare (hatch, hatchLines);
        }
}

TEST (NoteGridPainters, TheLockHatchGivesBackTheColourItFound)
{
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    paintLockHatch (g, { 2.0f, 2.0f, 30.0f, 14.0f }, 3.0f);
    g.fillRect (38, 18, 2, 2);
    EXPECT_EQ (image.getPixelAt (39, 19), juce::Colours::red);
}
