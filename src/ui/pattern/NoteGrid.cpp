// Step-column arithmetic and the shared note-grid painters.
#include "ui/pattern/NoteGrid.h"

#include <cmath>

namespace qarn::ui
{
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

    void paintPlayColumn (juce::Graphics& g, const StepColumns& columns, int step, float top, float height)
    {
        if (step < 0 || step >= StepColumns::stepCount)
            return;
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.fillRect (juce::Rectangle<float> (columns.stepX (step), top, columns.stepWidth, height));
    }

    juce::Colour lockDimmed (juce::Colour colour)
    {
        return colour.withMultipliedSaturation (0.4f).withMultipliedBrightness (0.55f);
    }

    void paintOutsideSteps (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (juce::Colour (0xcc141518));
        g.fillRect (area);

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (juce::Colour (0xff3a3c42));
        const auto h = area.getHeight();
        for (auto d = area.getX() - h; d < area.getRight(); d += 9.0f)
            g.drawLine (d, area.getBottom(), d + h, area.getY(), 1.0f);
    }

    void paintLockHatch (juce::Graphics& g, juce::Rectangle<float> area, float corner)
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path cell;
        cell.addRoundedRectangle (area, corner);
        g.reduceClipRegion (cell);
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (56)));

        const auto h = area.getHeight();
        for (auto d = area.getX() - h; d < area.getRight(); d += 6.0f)
        {
            g.drawLine (d, area.getBottom(), d + h, area.getY(), 1.2f);
            g.drawLine (d, area.getY(), d + h, area.getBottom(), 1.2f);
        }
    }

    void paintLockBadge (juce::Graphics& g, juce::Rectangle<float> area, float corner)
    {
        g.setColour (juce::Colour (0xffff3b30));
        g.drawRoundedRectangle (area.expanded (1.0f), corner, 1.8f);

        const auto s = juce::jlimit (8.0f, 12.0f, juce::jmin (area.getWidth() / 2.0f, area.getHeight() - 2.0f));
        const juce::Rectangle<float> badge (area.getRight() - s - 2.0f, area.getCentreY() - s / 2.0f, s, s);
        g.setColour (juce::Colour (0xe0141518));
        g.fillRoundedRectangle (badge, 2.0f);

        // The padlock: a shackle over a body, a = 0.6 s, inset 0.2 s from the badge's top left.
        const auto a = 0.6f * s;
        const auto x = badge.getX() + 0.2f * s;
        const auto y = badge.getY() + 0.2f * s;
        g.setColour (juce::Colour (0xffe8e8e8));

        juce::Path shackle;
        shackle.addCentredArc (x + a / 2.0f, y + 0.42f * a, 0.31f * a, 0.42f * a, 0.0f,
                               -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        g.strokePath (shackle, juce::PathStrokeType (juce::jmax (0.11f * s, 1.0f)));
        g.fillRoundedRectangle (juce::Rectangle<float> (x, y + 0.42f * a, a, 0.58f * a), 1.0f);
    }
}
