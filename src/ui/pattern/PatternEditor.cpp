// The pattern editor panel's slot commands.
#include "ui/pattern/PatternEditor.h"

#include "domain/NoteEdits.h"
#include "domain/OctaveRows.h"
#include "domain/SlotParts.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelDialog.h"

namespace qarn::ui
{
    using domain::ResetPart;
    using domain::SlotEditState;
    using domain::UnlockPart;

    domain::LockCounts PatternEditor::countLocksAndMutes() const
    {
        return domain::countLocksAndMutes (processor.getSlotEditState());
    }

    // Works on a copy of the slot's edit state and compares it with the original, so a part that
    // is already clear leaves no undo step. The pattern is handed back as it is, because applyEdit
    // takes pattern and state together.
    void PatternEditor::unlockInSlot (UnlockPart part)
    {
        const auto before = processor.getSlotEditState();
        if (const auto state = domain::unlocked (before, part); state != before)
            processor.applyEdit (processor.getEditedPattern(), state, domain::unlockDescription (part));
    }

    void PatternEditor::resetInSlot (ResetPart part)
    {
        // The lanes and the octave grid act on their own copies: bring them up to date first.
        refresh();
        // Both are read after the refresh, which may write corrected octave bands to the slot. A
        // state taken earlier would put the old bands back with the edit.
        const auto pattern = processor.getEditedPattern();
        const auto before = processor.getSlotEditState();

        switch (part)
        {
        case ResetPart::notes:
            // Passing the state unchanged keeps locks, mutes and octave bands while the steps are
            // cleared.
            processor.applyEdit (domain::clearSteps (pattern), before, "Reset notes");
            break;
        case ResetPart::accents:
            accentLane.resetLane();
            break;
        case ResetPart::slides:
            slideLane.resetLane();
            break;
        case ResetPart::ties:
            tieLane.resetLane();
            break;
        case ResetPart::mutes:
        {
            auto state = before;
            state.muteMask = 0;
            if (state != before)
                processor.applyEdit (pattern, state, "Unmute all steps");
            break;
        }
        case ResetPart::octaves:
            octaveGrid.resetToHomeRow();
            break;
        case ResetPart::locks:
        {
            auto state = before;
            state.locks = {};
            if (state != before)
                processor.applyEdit (pattern, state, "Reset locks");
            break;
        }
        case ResetPart::stepCountAndTriplet:
        {
            // Both changes go into one pattern, so a single undo brings both back: 12 steps in
            // triplets become 16 straight, and one undo returns them.
            const auto straight = domain::withTriplet (domain::withStepCount (pattern, 16), false);
            if (straight != pattern)
                processor.editPattern (straight, "Reset step count and triplet");
            break;
        }
        }
    }

    void PatternEditor::resetPattern()
    {
        const auto pattern = domain::resetToEmpty (processor.getEditedPattern());
        // A default state stands for no locks, no mutes and unset octave bands, so nothing of the
        // old state is carried over.
        processor.applyEdit (pattern, SlotEditState {}, "Reset");
        processor.setSlotScaleUnset (processor.getCurrentSlot(), false);
    }

    void PatternEditor::confirmUnlockAllSlots()
    {
        PanelDialog::show (this, "Unlock and unmute every slot?",
                           "Every lock and every mute in all 64 slots goes. In the slot you are editing this can be undone; in the "
                           "others it cannot.",
                           { "Unlock all 64", "Cancel" },
                           [safe = juce::Component::SafePointer<PatternEditor> (this)] (int button)
                           {
                               // The panel may be deleted before the question is answered; the
                               // pointer is then null and the answer is dropped. Button 0 is the
                               // first in the list, "Unlock all 64"; any other result changes
                               // nothing.
                               if (safe != nullptr && button == 0)
                                   safe->unlockAllSlots();
                           });
    }

    void PatternEditor::unlockAllSlots()
    {
        const auto current = processor.getCurrentSlot();
        for (int slot = 0; slot < slotCount; ++slot)
        {
            // The current slot is left for the edit after the loop. Cleared here, its locks and
            // mutes would already be gone when that edit is made, and undo could not bring them
            // back.
            if (slot == current)
                continue;
            processor.setLocks (slot, {});
            processor.setMuteMask (slot, 0);
        }

        auto state = processor.getSlotEditState();
        // Only these two fields are replaced, so the slot's octave bands go through the edit
        // unchanged.
        state.locks = {};
        state.muteMask = 0;
        processor.applyEdit (processor.getEditedPattern(), state, "Unlock and unmute everything");
    }
}
