/*
 * Draws the mark of MIDI learn on a control: boxAround grows the control's bounds, and
 * drawLearning fills and outlines that box, then calls drawLabel so the text lies on top.
 */
#include "ui/midimap/LearnColours.h"

#include "ui/kit/PanelPalette.h"

#include <cmath>

namespace qarn::ui::learn
{
    juce::Rectangle<float> boxAround (juce::Rectangle<int> b)
    {
        // Bounds of 60 by 20 at (10, 10) give 64 by 24 at (8, 8); a width of -10 gives 0, not -6.
        return juce::Rectangle<int> (b.getX() - 2, b.getY() - 2, juce::jmax (0, b.getWidth() + 4), juce::jmax (0, b.getHeight() + 4)).toFloat();
    }

    juce::Font labelFont()
    {
        return { juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold };
    }

    juce::Rectangle<float> labelBox (juce::Rectangle<float> box, const juce::String& text)
    {
        const auto width = std::ceil (labelFont().getStringWidthFloat (text)) + 8.0f;
        // A box bottom of 34 puts the label from 21 to 36, so it hangs 2 below the box.
        return { box.getX(), box.getBottom() - 13.0f, width, 15.0f };
    }

    void drawLabel (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text, juce::Colour fill)
    {
        const auto label = labelBox (box, text);
        g.setColour (fill);
        g.fillRoundedRectangle (label, 3.0f);
        g.setColour (PanelPalette::white);
        g.setFont (labelFont());
        g.drawText (text, label, juce::Justification::centred, false);
    }

    void drawLearning (juce::Graphics& g, juce::Rectangle<float> box, juce::uint8 fillAlpha)
    {
        g.setColour (PanelPalette::learnHighlight.withAlpha (fillAlpha));
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (PanelPalette::learnHighlight);
        g.drawRoundedRectangle (box, 4.0f, 2.5f);
        drawLabel (g, box, learningText, PanelPalette::learnHighlight);
    }
}
