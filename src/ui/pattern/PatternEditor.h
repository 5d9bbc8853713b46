// The pattern editor panel: the transport bar, the unit strip, the piano roll, the octave grid,
// the step lanes, the mute lane and the tools panel laid out in one panel with its steps control
// and lamps; the panel edits; the slot commands that reset one part of the current slot, unlock
// or unmute it, count its locks and mutes, reset the whole pattern, and unlock and unmute all 64
// slots; and the librarian's pattern file actions, which it owns and the unit strip runs.
// Message thread.
#pragma once

#include "domain/SlotParts.h"
#include "ui/kit/LampButton.h"
#include "ui/librarian/PatternFileActions.h"
#include "ui/librarian/UnitStrip.h"
#include "ui/pattern/MuteLane.h"
#include "ui/pattern/OctaveGrid.h"
#include "ui/pattern/PianoRoll.h"
#include "ui/pattern/StepLane.h"
#include "ui/pattern/ToolsPanel.h"
#include "ui/pattern/TransportBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** The large panel that edits the pattern of the current memory slot. It owns and lays out
        the transport bar, the unit strip, the piano roll, the octave grid, the accent, slide and
        tie lanes, the mute lane and the tools panel, with its own steps control and the triplet,
        daw sync (plug-in) or clock out (standalone), and midi out lamps.

        The views own no pattern data: after every change broadcast of the processor the panel
        copies the current slot's pattern, tool settings, octave rows, locks and mutes into them
        (refresh), and every 16 ms while a play column shows it moves the play column in all of them. It reads and changes
        the slots only through the processor's operations. Every command that changes the current
        slot is one undo step in its history; one that would change nothing records nothing. The
        play position and the recording state come from the processor's atomic getters, which the
        audio thread and the pump write. Threads: message thread only; every processor call takes
        the main lock inside. */
    class PatternEditor : public juce::Component,
                          public juce::ChangeListener,
                          public juce::Timer
    {
        VantorelAudioProcessor& processor;                      // first: every child is built with it
        std::shared_ptr<AltMode> altMode = AltMode::shared();   // the unit strip's Alt news

    public:
        /** Builds and wires every child, refreshes once and starts the 16 ms tick. The lamp of
            the daw sync or clock out row is chosen here, once, from the wrapper type. */
        explicit PatternEditor (VantorelAudioProcessor& processor);
        /** Stops listening to the processor first; the children go in reverse order. */
        ~PatternEditor() override;

        /** Set by the editor window: opens the MIDI map overlay. The unit strip's midi fly-out
            runs it; empty, nothing opens. */
        std::function<void()> onShowMidiMap;

        //==============================================================================
        /** Pushes the current slot into every view, each of which does nothing for a value it
            already holds; writes the computed octave rows of the note spans back to the slot
            (no undo step) when they differ from the stored bands. */
        void refresh();
        /** The processor's news refreshes; the Alt watcher's puts the unit strip in or out of Alt mode. */
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;
        /** The 16 ms tick: the play column of every view (the next step-record step while
            stopped and step recording), every 15th tick the clock-out lamp brought in line
            with the processor's switch, and every 4th the transport bar's and the tools panel's
            polls (their own timers do not run in the panel). While no play column shows, the
            tick rests at 66 ms and counts as four. */
        void timerCallback() override;
        /** The tick while a play column shows, and while none does: the transport bar's and the
            tools panel's poll. */
        static constexpr int playingTickMs = 16, restingTickMs = 66;

        void resized() override;
        void paint (juce::Graphics& g) override;
        /** A thin divider at the roll's key-column edge across the octave, roll and lane frames. */
        void paintOverChildren (juce::Graphics& g) override;

        //==============================================================================
        // Panel edits, each one undo step when it changes something.

        /** Every step a rest (step count and triplet kept), every lock and mute off, octave bands
            kept, as "Clear"; then the slot's scale no longer counts as unset. */
        void clearPattern();
        /** clearPattern with every octave band unset as well, as "Clear, octaves too". */
        void clearPatternAndOctaves();
        /** Flips the triplet flag only, as "Triplet on" or "Triplet off". */
        void toggleTriplet();
        /** The steps control's value as the step count (at most 16), as "Set step count to " + n;
            0 or below and the current count do nothing. Steps past the count keep their contents. */
        void applyStepCount();
        /** Flips the tool settings' fold to scale. */
        void toggleFoldScale();

        //==============================================================================
        // The panel's controls and views, in the order they are built.

        /** Never shown and never placed: MIDI-learn targets that a controller presses. undo and
            redo are enabled exactly while the current slot can undo or redo. */
        juce::TextButton undoButton { "undo" }, redoButton { "redo" }, clearButton { "clear" }, resetButton { "reset" };
        LampButton tripletButton { "triplet" };
        LampButton dawSyncButton { "daw sync" };     // shown only in a plug-in
        LampButton clockOutButton { "clock out" };   // shown only in the standalone program
        int clockTicks = 0;                          // ticks of the clock-out lamp's re-sync
        int childPolls = 0;                          // ticks of the transport bar's and tools panel's polls
        LampButton midiOutButton { "midi out" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> midiOutAttachment, dawSyncAttachment;
        juce::Slider stepsSlider { juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft };
        TransportBar transportBar { processor };
        UnitStrip unitStrip { processor };
        PianoRoll roll { processor };
        OctaveGrid octaveGrid { processor, roll };
        StepLane accentLane { processor, roll, StepLane::accents };
        StepLane slideLane { processor, roll, StepLane::slides };
        StepLane tieLane { processor, roll, StepLane::ties };
        MuteLane muteLane { processor, roll };
        ToolsPanel toolsPanel { processor };

        /** The librarian's file actions on the processor's slots, with their dialogs over this
            panel and their menus next to the unit strip; the strip's file hooks and the
            transport bar's recordings run them. */
        PatternFileActions fileActions { processor, *this, unitStrip };

        /** Filled by resized: the x of the top band's three separators, its height, and the
            octave, roll and lane frames in that order. */
        std::vector<int> topSeparators;
        int topHeight = 0;
        std::vector<juce::Rectangle<int>> frames;

        //==============================================================================
        // Slot commands.

        domain::LockCounts countLocksAndMutes() const;

        /** The part cleared by the rules of domain::unlocked, as one undo step named by
            domain::unlockDescription; nothing to clear records nothing. */
        void unlockInSlot (domain::UnlockPart part);

        /** The part given back its starting value, as one undo step; one that changes nothing
            records nothing. The pattern lanes and the octave grid reset their own part. */
        void resetInSlot (domain::ResetPart part);

        /** One undo step "Reset": every step a rest, 16 steps, straight, octave bands unset, locks
            and mutes cleared; then the slot's scale no longer counts as unset. */
        void resetPattern();

        /** Asks over this panel, and unlocks all 64 slots on "Unlock all 64". */
        void confirmUnlockAllSlots();

        /** Clears every lock and mute of all 64 slots: the other slots without an undo step (their
            octave bands stay), the current one as one undo step. */
        void unlockAllSlots();

    private:
        void buildChildren();
        void markLearnTargets();
        void layOutTopBand (int width);
        void layOutViews (int width, int height);
        /** The lamp of the daw sync or clock out row: whichever the wrapper shows. */
        LampButton& syncOrClockLamp() noexcept;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditor)
    };
}
