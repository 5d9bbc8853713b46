// The small panel beside the synth panel: the preview synth on or off, the reference kick with
// its style, decay and level, and the keys that open the effects and the pedal board over the
// editor (a right-click switches them in or out). Message thread.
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
    /** Owns no state: every key and knob is bound to a processor parameter or calls an editor
        operation, and the lamps follow the parameters whatever moves them. A parameter the
        processor lacks leaves its control unbound; without a pedal board there is no pedals key. */
    class MonitorStrip : public juce::Component
    {
    public:
        /** A titled part of the strip, as the last layout placed it. */
        struct Section
        {
            juce::String title;
            juce::Rectangle<int> area;
        };

        explicit MonitorStrip (VantorelAudioProcessor& processor);
        ~MonitorStrip() override;

        /** Set by the editor window: the fx key's click opens or closes the effects overlay, the
            pedals key's the pedal-board overlay. Empty, the click does nothing. */
        std::function<void()> onToggleEffects, onTogglePedalboard;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The effects key; the editor cuts its lamp-and-text area out of its veil. */
        LampButton& getFxKey() noexcept { return fxKey; }
        /** The pedals key; a child of the strip only with a pedal board. */
        LampButton& getPedalsKey() noexcept { return pedalsKey; }
        LampButton& getSynthKey() noexcept { return synthKey; }
        LampButton& getKickKey() noexcept { return kickKey; }
        LampButton& get808Key() noexcept { return key808; }
        LampButton& get909Key() noexcept { return key909; }
        Knob& getDecayKnob() noexcept { return decayKnob; }
        Knob& getLevelKnob() noexcept { return levelKnob; }
        const std::vector<Section>& getSections() const noexcept { return sections; }

    private:
        VantorelAudioProcessor& processor;
        LampButton fxKey { "fx" };
        std::unique_ptr<juce::ParameterAttachment> fxBypassAttachment;
        LampButton pedalsKey { "pedals" };
        std::unique_ptr<juce::ParameterAttachment> stompOnAttachment;
        LampButton synthKey { "synth" };
        LampButton kickKey { "kick" };
        LampButton key808 { "808" };
        LampButton key909 { "909" };
        Knob decayKnob;
        Knob levelKnob;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> previewOnAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> kickOnAttachment;
        std::unique_ptr<juce::ParameterAttachment> kickStyleAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> decayAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> levelAttachment;
        std::vector<Section> sections;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonitorStrip)
    };
}
