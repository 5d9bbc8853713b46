// The pedal board's own dark look: colours, keys, the rotary dial, and the editor's typefaces.
// Message thread.
#pragma once

#include "ui/kit/PanelPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace stomp::ui
{
    /** The board view sets it on itself, so that its slot cards and strip controls inherit it.
        A slider's component property "colour" (ARGB as an integer) gives its dial's arc colour. */
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();
        ~LookAndFeel() override;

        /** The default look and feel's face for every font, so the board shows the editor's
            typefaces; the base class's choice when this one is the default. */
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        /** min(13.5, 0.6 x the button's height). */
        juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
        /** The caption placed as JUCE places it and fitted by the panels' rule. */
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };

    /** The board's named colours. */
    using BoardPalette = qarn::ui::PanelPalette::Board;

    /** The component property that holds a slider's arc colour. */
    const juce::Identifier& arcColourProperty();
}
