// The transparent layer over the whole editor that will catch the clicks of MIDI learn. In this
// form it takes no clicks at all and paints nothing: everything under it works as usual. Message
// thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VantorelAudioProcessor;

namespace qarn::ui
{
    class MidiLearnCatcher : public juce::Component,
                             private juce::ChangeListener
    {
    public:
        /** Registers with the processor's change broadcast; root is the editor it lies over. */
        MidiLearnCatcher (VantorelAudioProcessor& processor, juce::Component& root);
        ~MidiLearnCatcher() override;

        /** Asks the owner to open the MIDI map. */
        std::function<void()> onOpenMidiMap;

        bool hitTest (int x, int y) override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override {}

        VantorelAudioProcessor& processor;
        juce::Component& root;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnCatcher)
    };
}
