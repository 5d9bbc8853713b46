// The page over the whole editor that lists the MIDI mappings. In this form it shows its title
// and closes on Escape or a click; the owner deletes it in onClose. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VantorelAudioProcessor;
class VantorelAudioProcessorEditor;

namespace qarn::ui
{
    class MidiMapOverlay : public juce::Component
    {
    public:
        MidiMapOverlay (VantorelAudioProcessor& processor, VantorelAudioProcessorEditor& editor);
        ~MidiMapOverlay() override;

        /** Set by the owner, which deletes the overlay in it; always called from a posted call. */
        std::function<void()> onClose;

        /** Posts the call of onClose; nothing when the overlay is gone by then. */
        void closeAsync();

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        bool keyPressed (const juce::KeyPress& key) override;

    private:
        VantorelAudioProcessor& processor;
        VantorelAudioProcessorEditor& editor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapOverlay)
    };
}
