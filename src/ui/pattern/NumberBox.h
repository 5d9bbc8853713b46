// The small integer control of the tools column: a dark field showing 0..100 in amber, changed
// by a vertical drag, the wheel, typed entry, Alt-click (back to its default) and MIDI.
#pragma once

#include "midimap/LearnTargets.h"
#include "platform/Clock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    /** An integer box 0..100. A drag and a run of MIDI values are each reported as one gesture
        (start and end callbacks), so that the owner can write live and make one undo step at
        the end; a MIDI run ends 400 ms after its last value, read on the given clock. An
        interaction that begins with Ctrl (Cmd in the help texts) held sends its changes to
        onSetAll instead of onChange. Threads: message thread. */
    class NumberBox : public juce::Component,
                      public juce::SettableTooltipClient,
                      public midi::Controllable,
                      public juce::Timer
    {
    public:
        /** initialValue is also the default that Alt-click restores; callers pass 0..100. */
        explicit NumberBox (int initialValue, const platform::Clock& clock = platform::Clock::machine());
        ~NumberBox() override;

        std::function<void (int)> onChange;     // after an ordinary change, with the new value
        std::function<void()> onGestureStart;   // a drag first changed the value, or a MIDI run began
        std::function<void()> onGestureEnd;     // that drag was released, or the MIDI run ended
        std::function<void (int)> onSetAll;     // replaces onChange while Ctrl began the interaction
        std::function<void()> onMidiChange;     // after every value that arrived by MIDI

        /** The value shown, 0..100 after any change. Read it; change it through setValue. */
        int value;

        /** Clamps to 0..100; on a change repaints and calls onSetAll or onChange. */
        void setValue (int newValue);
        /** Clamps to 0..100 and repaints on a change; calls nothing. */
        void setValueSilently (int newValue);
        void setDimmed (bool shouldBeDimmed);
        bool isDimmed() const noexcept { return dimmed; }

        /** Opens typed entry (digits only, at most three) unless it is open. */
        void beginTextEdit();
        /** Closes typed entry; with commit a non-empty text sets the value. */
        void endTextEdit (bool commit);
        juce::TextEditor* getTextEditor() const noexcept { return editor.get(); }

        bool isInMidiGesture() const noexcept { return midiGesture; }

        /** value 0..1 (controller value / 127); press is not used. */
        void setFromMidi (float value, bool press) override;

        /** Ends a MIDI run once 400 ms have passed since its last value; else waits on. */
        void timerCallback() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        /** A box shows "-" while disabled, so a change of its own or a parent's enablement
            repaints it at once; typed entry on a box that turns disabled closes unchanged. */
        void enablementChanged() override;

    private:
        bool ctrlHeld (const juce::MouseEvent& e) const;

        int defaultValue;
        bool dimmed = false;
        bool ctrlGesture = false;
        bool dragging = false;
        bool gestureStarted = false;
        int dragStartValue = 0;
        float wheelRemainder = 0.0f;
        std::unique_ptr<juce::TextEditor> editor;
        bool midiGesture = false;
        const platform::Clock& clock;
        double lastMidiMs = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberBox)
    };
}
