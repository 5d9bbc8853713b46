// The preview synth's panel: waveform, retrig and invert lamps, the glide, cutoff, resonance,
// env mod, decay and accent knobs, the level fader, and the "options" lamp of the filter and
// distortion page. Message thread.
#pragma once

#include "ui/kit/Knob.h"
#include "ui/kit/LampButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** Every control is bound to a parameter of the processor and learnable, except the options
        lamp. The knobs show which of them the hardware follows in controller mode (rings and
        tooltips, polled every 250 ms). The panel owns no sound state. */
    class SynthPanel : public juce::Component,
                       public juce::SettableTooltipClient,
                       private juce::Timer
    {
    public:
        /** A laid-out section; its bounds span the panel's full height. */
        struct Section
        {
            juce::String name;
            juce::Rectangle<int> bounds;
        };

        explicit SynthPanel (VantorelAudioProcessor& processor);
        ~SynthPanel() override;

        /** Set by the editor window: opens or closes the filter and distortion page. The options
            lamp, the knobs' menu item and a press in the filter section while the page is open
            run it; empty, nothing opens. */
        std::function<void()> onToggleSoundModel;

        /** The "filter" section with its top 4 px higher (height never below 0); empty before
            the first layout. The editor keeps it bright while the filter and distortion page is
            open. */
        juce::Rectangle<int> filterSectionBounds() const;

        /** The editor tells the panel whether the filter and distortion page is open; the
            options lamp shows it. */
        void setSoundModelPageOpen (bool open);

        void paint (juce::Graphics& g) override;
        void resized() override;
        /** While the page is open, a press in the filter section closes it. */
        void mouseDown (const juce::MouseEvent& e) override;
        /** The 250 ms poll: the cutoff text after a sound-model change, the controller rings. */
        void timerCallback() override;

        LampButton& getSawLamp() noexcept { return saw; }
        LampButton& getSquareLamp() noexcept { return square; }
        LampButton& getRetrigLamp() noexcept { return retrig; }
        LampButton& getInvertLamp() noexcept { return invert; }
        LampButton& getOptionsLamp() noexcept { return options; }
        Knob& getGlideKnob() noexcept { return glide; }
        Knob& getCutoffKnob() noexcept { return cutoff; }
        Knob& getResonanceKnob() noexcept { return resonance; }
        Knob& getEnvModKnob() noexcept { return envMod; }
        Knob& getDecayKnob() noexcept { return decay; }
        Knob& getAccentKnob() noexcept { return accent; }
        Fader& getLevelFader() noexcept { return level; }
        const std::vector<Section>& getSections() const noexcept { return sections; }
        juce::Rectangle<int> getWaveformBracket() const noexcept { return waveformBracket; }
        bool isSoundModelPageOpen() const noexcept { return soundModelPageOpen; }

    private:
        void toggleSoundModel();
        void addKnob (juce::Slider& slider, const juce::String& parameterId);
        const Section* findSection (const juce::String& name) const;

        VantorelAudioProcessor& processor;
        LampButton saw { "saw" }, square { "square" };
        LampButton retrig { "retrig" }, invert { "invert" };
        juce::Rectangle<int> waveformBracket;
        std::unique_ptr<juce::ParameterAttachment> waveformAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> retrigAttachment, invertAttachment;
        Knob glide, cutoff, resonance, envMod, decay, accent;
        Fader level;
        std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
        std::vector<Section> sections;
        int lastModelChangeCount = 0;
        LampButton options { "options" };
        bool soundModelPageOpen = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPanel)
    };
}
