// The one look and feel of every editor in the process, its process-wide holder, and the lamp,
// key-cap and key-body drawing that the lamp button, the dialog and the tabs share.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace qarn::ui
{
    /** The component property that tints a text button's key: the ARGB colour as hexadecimal
        text (juce::String::toHexString of the ARGB value). Absent, empty or alpha 0: no tint. */
    const juce::Identifier& keyTintProperty();

    /** A round indicator lamp of the given diameter (pixels), lit or not. */
    void drawLamp (juce::Graphics& g, juce::Point<float> centre, float diameter, bool on);

    /** The small dark key cap of the lamp button; drawn 1 pixel lower when down. */
    void drawKeyCap (juce::Graphics& g, juce::Rectangle<float> r, bool down, bool over);

    /** The light key body of text buttons and combo boxes. alpha multiplies every colour; a tint
        whose alpha is not zero is mixed into both gradient ends at 28 %. */
    void drawKeyBody (juce::Graphics& g, juce::Rectangle<float> r, bool down, bool over, float alpha,
                      juce::Colour tint);

    /** A text button's caption as JUCE places it (indented from the rounded ends, centred, up to
        two lines) in its text colour, drawn by the fitting rule of the panel helpers; both the
        panel look and the pedal board's look draw their captions with it. */
    void drawTextButtonCaption (juce::Graphics& g, juce::TextButton& button, const juce::Font& font);

    /** Light keys, dark caps, lamps, the knob ring, grooved tabs and the embedded Inter faces.
        Every font made with JUCE's default sans-serif name resolves to Inter Regular, or Inter
        Bold when bold; a face that failed to load falls back to JUCE's own choice.
        Threads: message thread. */
    class PanelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PanelLookAndFeel();
        ~PanelLookAndFeel() override;

        //==============================================================================
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                            bool isMouseOver, bool isMouseDown) override;
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;

        void drawLabel (juce::Graphics&, juce::Label&) override;

        /** The slider's text box as JUCE builds it, and while it is being typed in, the text and
            caret in the box's own ink rather than the look's ink for labels being edited. */
        juce::Label* createSliderTextBox (juce::Slider&) override;

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

        int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
        void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
        void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

        void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
        int getCallOutBoxBorderSize (const juce::CallOutBox&) override;

        /** The embedded faces: 0 regular, 1 bold; null when one could not be made. */
        juce::Typeface::Ptr getEmbeddedTypeface (int index) const { return typefaces[static_cast<std::size_t> (index & 1)]; }

    private:
        std::array<juce::Typeface::Ptr, 2> typefaces;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLookAndFeel)
    };

    /** Owns a PanelLookAndFeel and makes it JUCE's default for as long as it lives. Construction
        and destruction clear JUCE's typeface cache, so that fonts resolve again through the look
        and feel in force. Message thread. */
    class PanelLookAndFeelInstall
    {
    public:
        PanelLookAndFeelInstall();
        ~PanelLookAndFeelInstall();

        PanelLookAndFeel& get() noexcept { return *lookAndFeel; }

    private:
        std::unique_ptr<PanelLookAndFeel> lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE (PanelLookAndFeelInstall)
    };

    /** The process-wide install: the live one, or a new one when none is held. Each editor keeps
        the pointer for its whole life, so the look exists exactly while an editor does. */
    std::shared_ptr<PanelLookAndFeelInstall> sharedPanelLookAndFeel();
}
