// The pedal board's small control kit: a knob bound to one board parameter with a live value
// text, a text toggle bound to a board switch, a level meter with a falling bar, and the help
// texts of the board-wide parameters. Every control names its parameter by its row (0-39) in
// the board's parameter table. Message thread.
#pragma once

#include "sound/stomp/BoardParams.h"
#include "sound/stomp/Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace stomp::ui
{
    /** The table row of a board index, or null outside 0-39: controls bind only to their own row,
        never to a clamped neighbour. */
    const BoardParamSpec* boardRowOf (int index);

    /** The help text of a board row (clamped into 0-39): the strip's and the board switches' own
        texts, the parameter's name for the slot rows. */
    juce::String boardHelpText (int index);

    /** A label above a rotary dial and the parameter's value text below it, 60 x 84. A double-click
        or an Alt-click returns the dial to the row's default. A knob destroyed in the middle of a
        drag ends the change gesture it opened, so the host never keeps one open. */
    class Knob : public juce::Component
    {
    public:
        Knob (Host& host, int index, const juce::String& label);
        ~Knob() override;

        /** Reads the parameter's value as text; repaints when it changed. */
        void pollValue();

        void setLabel (const juce::String& text);
        /** The dial's tooltip: the text and ".  Double-click: back to the default". */
        void setHelpText (const juce::String& text);
        /** The dial's arc colour; repaints the dial when it changed. */
        void setArcColour (juce::Colour colour);

        juce::Slider& getSlider() noexcept { return slider; }
        const juce::String& getLabel() const noexcept { return label; }
        const juce::String& getValueText() const noexcept { return valueText; }
        int getIndex() const noexcept { return index; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        Host& host;
        int index;
        juce::String label, valueText;
        bool dragging = false;
        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
    };

    /** A text key that toggles a board switch (limiter, DC block). */
    class ToggleText : public juce::TextButton
    {
    public:
        ToggleText (Host& host, int index, const juce::String& caption);
        ~ToggleText() override;

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleText)
    };

    /** A vertical level bar, red above -0.5 dB: it jumps up at once and falls by at most 1.5 dB a
        tick. The bottom of the range shows nothing, 0 dB fills it. */
    class Meter : public juce::Component,
                  public juce::SettableTooltipClient
    {
    public:
        /** source gives a level in dB (a level that is not a number counts as -120). */
        Meter (std::function<float()> source, float rangeDb);
        ~Meter() override;

        /** One step of the ballistics; repaints when the shown level moved by more than 0.05 dB. */
        void tick();

        float getShownLevel() const noexcept { return shown; }

        void paint (juce::Graphics& g) override;

    private:
        std::function<float()> source;
        float range;
        float shown = -120.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
    };
}
