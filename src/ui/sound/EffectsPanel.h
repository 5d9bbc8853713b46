// The effects of the preview synth (distortion, delay and a five-band EQ, all on the synth only),
// their header with the switch for all of them, the current effects preset and its keys, and the
// overlay that holds them on a card over the editor's lower area. Message thread.
#pragma once

#include "ui/kit/Knob.h"
#include "ui/kit/LampButton.h"
#include "ui/sound/CardOverlay.h"
#include "ui/sound/SoundModelPage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** Owns no sound state: every knob, lamp and the type box is bound to a parameter, and a
        250 ms poll shows what changes elsewhere (the preset status, the distortion's 303 mode).
        A parameter the processor lacks leaves its control unbound. It draws no background. */
    class EffectsPanel : public juce::Component,
                         private juce::Timer
    {
    public:
        explicit EffectsPanel (VantorelAudioProcessor& processor);
        ~EffectsPanel() override;

        /** Set by the owner; the close key calls it from a posted call while the panel exists. */
        std::function<void()> onClose;
        /** Set by the editor window: opens or closes the filter and distortion page, from the
            knobs' menu item and a right-click on the 303 lamp; empty, nothing opens. */
        std::function<void()> onToggleSoundModel;

        /** The poll: the preset label, then the 303 mode (the 303 lamp, and the pre filter lamp
            disabled while it is on); each only when it differs from what is shown. */
        void timerCallback() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        LampButton& get303Lamp() noexcept { return lamp303; }
        LampButton& getEffectsLamp() noexcept { return effectsLamp; }
        LampButton& getDistortionLamp() noexcept { return distortionLamp; }
        LampButton& getPreFilterLamp() noexcept { return preFilterLamp; }
        LampButton& getDelayLamp() noexcept { return delayLamp; }
        LampButton& getPingPongLamp() noexcept { return pingPongLamp; }
        LampButton& getEqLamp() noexcept { return eqLamp; }
        juce::ComboBox& getTypeBox() noexcept { return typeBox; }
        juce::TextButton& getPresetsKey() noexcept { return presetsKey; }
        juce::TextButton& getResetKey() noexcept { return resetKey; }
        juce::TextButton& getCloseKey() noexcept { return closeKey; }
        juce::Label& getTitle() noexcept { return title; }
        juce::Label& getPresetLabel() noexcept { return presetLabel; }

        /** The 17 knobs in the order distortion (drive, tone, mix), delay (time, feedback, mix,
            high-pass, low-pass), EQ (low cut to high cut). */
        std::vector<Knob*> getKnobs();

        juce::Rectangle<int> getDistortionBox() const noexcept { return distortionBox; }
        juce::Rectangle<int> getDelayBox() const noexcept { return delayBox; }
        juce::Rectangle<int> getEqBox() const noexcept { return eqBox; }

    private:
        void toggleSoundModel();

        using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
        using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

        void placeKnobs (std::initializer_list<Knob*> knobs, int x, int y, int width, int height);

        // In this order, so that each binding is destroyed before the control it is bound to.
        bool shown303 = false;
        LampButton lamp303 { "303" };
        VantorelAudioProcessor& processor;
        juce::TextButton presetsKey { "presets" };
        juce::TextButton resetKey { "reset" };
        juce::TextButton closeKey { "x" };
        juce::Label title;
        juce::Label presetLabel;
        LampButton effectsLamp { "on" };
        std::unique_ptr<juce::ParameterAttachment> effectsBinding;
        LampButton distortionLamp { "on" };
        LampButton delayLamp { "on" };
        LampButton pingPongLamp { "ping-pong" };
        LampButton preFilterLamp { "pre filter" };
        SoundModelPage::ChoiceBox typeBox;
        Knob drive, tone, distortionMix;
        Knob delayTime, feedback, delayMix, highPass, lowPass;
        LampButton eqLamp { "on" };
        Knob lowCut, lowFreq, lowGain, midFreq, midGain, midQ, highFreq, highGain, highCut;
        std::unique_ptr<ButtonAttachment> eqLampBinding;
        juce::Rectangle<int> eqBox;
        std::vector<std::unique_ptr<SliderAttachment>> knobBindings;
        std::vector<std::unique_ptr<ButtonAttachment>> lampBindings;
        std::unique_ptr<juce::ComboBoxParameterAttachment> typeBinding;
        juce::Rectangle<int> distortionBox, delayBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsPanel)
    };

    /** The effects panel on a card 306 px high, over a veil that closes it when clicked. */
    class EffectsOverlay : public CardOverlay
    {
    public:
        explicit EffectsOverlay (VantorelAudioProcessor& processor);
        ~EffectsOverlay() override;

        EffectsPanel& getPanel() noexcept { return panel; }

        void resized() override;

    private:
        EffectsPanel panel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsOverlay)
    };
}
