// The pattern editor panel: the slot commands that reset one part of the current slot, unlock or
// unmute it, count its locks and mutes, reset the whole pattern, and unlock and unmute all 64
// slots. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** The steps 0-15 of the current slot counted per lock plane, whole-step locks and mutes. Field
        k counts exactly what PatternEditor::unlockInSlot (k) unlocks or unmutes, for k 0 to 6. */
    struct LockCounts
    {
        int notes = 0;
        int octaves = 0;
        int accents = 0;
        int slides = 0;
        int ties = 0;
        int wholeSteps = 0;   // steps set in all five planes
        int muted = 0;

        bool operator== (const LockCounts&) const noexcept = default;
    };

    /** Reads and changes the slots only through the processor's operations. Every command that
        changes the current slot is one undo step in its history; one that would change nothing
        records nothing. */
    class PatternEditor : public juce::Component
    {
    public:
        explicit PatternEditor (VantorelAudioProcessor& processor);
        ~PatternEditor() override;

        LockCounts countLocksAndMutes() const;

        /** 0 notes, 1 octaves, 2 accents, 3 slides, 4 ties: that lock plane cleared; 5 every step
            locked in all five planes unlocked in all five; 6 every step unmuted; 7 all five planes
            and the mutes cleared. The pattern and the octave bands stay. Other parts: nothing. */
        void unlockInSlot (int part);

        /** 0 every step a rest (locked steps too; their locks stay); 1, 2, 3 the accents, slides or
            ties off except on steps whose lane lock is set; 4 every step unmuted; 5 every step in
            the home octave row; 6 every lock cleared; 7 16 steps, straight. Other parts: nothing. */
        void resetInSlot (int part);

        /** One undo step "Reset": every step a rest, 16 steps, straight, octave bands unset, locks
            and mutes cleared; then the slot's scale no longer counts as unset. */
        void resetPattern();

        /** Asks over this panel, and unlocks all 64 slots on "Unlock all 64". */
        void confirmUnlockAllSlots();

        /** Clears every lock and mute of all 64 slots: the other slots without an undo step (their
            octave bands stay), the current one as one undo step. */
        void unlockAllSlots();

    private:
        void resetLane (int part);
        void resetToHomeRow();

        VantorelAudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditor)
    };
}
