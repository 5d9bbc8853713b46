// The unit strip at the right of the pattern editor's top band, in its least form: the
// "pattern", "bank" and "midi" keys with their fly-outs, whose rows reach the pattern editor's
// file and unit actions through fourteen hooks, and the label of the slot being edited.
#pragma once

#include "ui/shell/LampButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** The band through which the user reaches the hardware and the pattern memory. In this form
        it holds the three fly-out keys stacked in a column and shows the current slot's label
        beside them; the transfers with the TD-3-MO and the memory grid are not part of it yet.

        The pattern editor panel builds one strip, owns it, fills its hooks once after
        construction and calls updateForCurrentSlot after every change broadcast of the
        processor. An empty hook does nothing. Threads: message thread only. */
    class UnitStrip : public juce::Component
    {
    public:
        /** The action hooks, each run by one fly-out row (showUnitMenu). */
        std::function<void()> onOpenPattern, onSaveSyx, onSaveSeq, onSaveVntr, onSaveMemory, onShowMidiMap, onExportMidi,
            onExportAllMidi, onImportMidi, onSavePrm, onOpenFromTb03, onSaveToTb03, onReadAllFromTb03, onSendAllToTb03;

        explicit UnitStrip (VantorelAudioProcessor& processor);
        ~UnitStrip() override;

        /** Brings the slot label up to date with the processor's current slot; repaints only when
            it changed. */
        void updateForCurrentSlot();

        /** The label of the slot shown, "1-A1" to "4-B8". */
        const juce::String& getSlotCaption() const noexcept { return slotCaption; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        VantorelAudioProcessor& processor;

    public:
        /** The fly-out keys; a click opens the fly-out and never toggles the lamp. */
        LampButton patternKey { "pattern" }, bankKey { "bank" }, midiKey { "midi" };

    private:
        juce::String slotCaption;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitStrip)
    };

    /** Opens one of the strip's fly-outs next to its key, as a menu: 0 the bank fly-out ("save
        memory...", the TB-03's "read all" and "send all"), 1 the pattern fly-out (open, save,
        MIDI files and the TB-03's pattern rows), 2 the midi fly-out ("MIDI map..."). A chosen row
        runs its hook once the menu has closed, while the strip still exists; any other which
        does nothing. */
    void showUnitMenu (UnitStrip& strip, int which);
}
