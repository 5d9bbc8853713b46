// The pedal board's own dark look: colours, keys, the rotary dial, and the editor's typefaces.
// Message thread.
#pragma once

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
        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };

    /** The board's named colours. */
    struct BoardPalette
    {
        static inline const juce::Colour background { 0xff13161b };   // the board, dark ink on light keys
        static inline const juce::Colour accent { 0xffe07a5f };       // default arcs, drop target
        static inline const juce::Colour text { 0xffe6e9ee };
        static inline const juce::Colour labelText { 0xff9aa3af };
        static inline const juce::Colour muted { 0xff5f6773 };   // disabled texts, captions, no pedal
        static inline const juce::Colour track { 0xff2c323c };   // dial tracks, meter wells, lamp off
        static inline const juce::Colour key { 0xff20252d };
        static inline const juce::Colour body { 0xff23282f };   // dial bodies
        static inline const juce::Colour line { 0xff2a303a };   // outlines
        static inline const juce::Colour card { 0xff191d23 };   // cards and strip
        static inline const juce::Colour green { 0xff6fcf97 };
        static inline const juce::Colour red { 0xffd97b6c };
        static inline const juce::Colour before { 0xffeea338 };   // the FILTER bar and the pedals before it
        static inline const juce::Colour after { 0xff8fb8e8 };
    };

    /** The component property that holds a slider's arc colour. */
    const juce::Identifier& arcColourProperty();
}
