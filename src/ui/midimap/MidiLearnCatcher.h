// The learn catcher: a transparent layer over the whole editor that opens the learn menu for a
// right-click on a learnable control and boxes every showing control whose target is being
// learned. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** Takes only a right-button press over a learnable control (one marked with setMidiTarget,
        or a child of one); every other mouse event reaches the controls beneath it. A LampButton
        with its own right-click action keeps it.

        The owner (the editor) builds one with itself as root, adds it as its top child and keeps
        its bounds equal to its own. It holds no learn state: what it draws follows the
        processor's learn target, whoever started or ended the learning.

        Learn menu ids: 1 learn (again), 2 forget the mapping (enabled when there is one), 3 stop
        learning (in place of 1 while this target is learned), 4 "MIDI map..."; a control's own
        items (MenuExtras) from 1000. An answer after the catcher is gone does nothing for 1-4;
        the control's own items need only the control. */
    class MidiLearnCatcher : public juce::Component,
                             public juce::ChangeListener
    {
    public:
        static constexpr int learnId = 1, forgetId = 2, stopId = 3, openMapId = 4, firstExtraId = 1000;

        MidiLearnCatcher (VantorelAudioProcessor& processor, juce::Component& root);
        ~MidiLearnCatcher() override;

        /** Asks the owner to open the MIDI map; empty until the owner sets it. */
        std::function<void()> onOpenMidiMap;

        /** The learnable control under the point (in the catcher's coordinates): the first marked
            component from the one the root finds there up to (not including) the root, when it
            is showing; else none. */
        juce::Component* findTargetAt (juce::Point<int> point);

        /** The learn menu for the control, shown at it. */
        void showLearnMenu (juce::Component& control);

        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

        /** Repaints when the learn target changed since the last time, else nothing. */
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        void learnMenuChosen (int id, const juce::String& target, const juce::String& name);

        VantorelAudioProcessor& processor;
        juce::Component& root;
        juce::String lastLearnTarget;
        bool busy = false;   // set while the tree is searched: the catcher's own hit test answers no

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnCatcher)
    };
}
