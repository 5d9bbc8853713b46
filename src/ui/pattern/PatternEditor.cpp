// The pattern editor panel's slot commands.
#include "ui/pattern/PatternEditor.h"

#include "domain/NoteEdits.h"
#include "domain/OctaveRows.h"
#include "processor/PluginProcessor.h"
#include "ui/shell/PanelDialog.h"

#include <bit>

namespace qarn::ui
{
    namespace
    {
        using domain::SlotEditState;
        using domain::StepLocks;

        constexpr std::uint32_t stepBits = 0xffffu;   // steps 0-15

        int countSteps (std::uint32_t mask)
        {
            return std::popcount (mask & stepBits);
        }

        std::uint32_t wholeStepMask (const StepLocks& locks)
        {
            return locks.note & locks.accent & locks.slide & locks.tie & locks.octave & stepBits;
        }
    }

    LockCounts PatternEditor::countLocksAndMutes() const
    {
        const auto state = processor.getSlotEditState();
        const auto& locks = state.locks;
        return { countSteps (locks.note), countSteps (locks.octave), countSteps (locks.accent), countSteps (locks.slide),
                 countSteps (locks.tie), countSteps (wholeStepMask (locks)), countSteps (state.muteMask) };
    }

    void PatternEditor::unlockInSlot (int part)
    {
        const auto before = processor.getSlotEditState();
        auto state = before;
        auto& locks = state.locks;

        // Parts 0-4 clear one plane each.
        const std::pair<std::uint32_t StepLocks::*, const char*> planes[] = { { &StepLocks::note, "Unlock notes" },
                                                                              { &StepLocks::octave, "Unlock octaves" },
                                                                              { &StepLocks::accent, "Unlock accents" },
                                                                              { &StepLocks::slide, "Unlock slides" },
                                                                              { &StepLocks::tie, "Unlock ties" } };
        const char* description = nullptr;
        if (part >= 0 && part < 5)
        {
            locks.*planes[part].first = 0;
            description = planes[part].second;
        }
        else if (part == 5)
        {
            const auto whole = wholeStepMask (locks);
            for (std::int32_t step = 0; step < 16; ++step)
                if ((whole >> step) & 1u)
                    locks.setStep (step, false);
            description = "Unlock whole steps";
        }
        else if (part == 6)
        {
            state.muteMask = 0;
            description = "Unmute all steps";
        }
        else if (part == 7)
        {
            locks = {};
            state.muteMask = 0;
            description = "Unlock and unmute everything";
        }
        else
        {
            return;
        }

        if (state != before)
            processor.applyEdit (processor.getEditedPattern(), state, description);
    }

    void PatternEditor::resetInSlot (int part)
    {
        // The lanes and the octave grid act on their own copies: bring them up to date first.
        refresh();
        const auto pattern = processor.getEditedPattern();
        const auto before = processor.getSlotEditState();

        switch (part)
        {
        case 0:
            processor.applyEdit (domain::clearSteps (pattern), before, "Reset notes");
            break;
        case 1:
            accentLane.resetLane();
            break;
        case 2:
            slideLane.resetLane();
            break;
        case 3:
            tieLane.resetLane();
            break;
        case 4:
        {
            auto state = before;
            state.muteMask = 0;
            if (state != before)
                processor.applyEdit (pattern, state, "Unmute all steps");
            break;
        }
        case 5:
            octaveGrid.resetToHomeRow();
            break;
        case 6:
        {
            auto state = before;
            state.locks = {};
            if (state != before)
                processor.applyEdit (pattern, state, "Reset locks");
            break;
        }
        case 7:
        {
            const auto straight = domain::withTriplet (domain::withStepCount (pattern, 16), false);
            if (straight != pattern)
                processor.editPattern (straight, "Reset step count and triplet");
            break;
        }
        default:
            break;
        }
    }

    void PatternEditor::resetPattern()
    {
        const auto pattern = domain::resetToEmpty (processor.getEditedPattern());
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
                               if (safe != nullptr && button == 0)
                                   safe->unlockAllSlots();
                           });
    }

    void PatternEditor::unlockAllSlots()
    {
        const auto current = processor.getCurrentSlot();
        for (int slot = 0; slot < slotCount; ++slot)
        {
            if (slot == current)
                continue;
            processor.setLocks (slot, {});
            processor.setMuteMask (slot, 0);
        }

        auto state = processor.getSlotEditState();
        state.locks = {};
        state.muteMask = 0;
        processor.applyEdit (processor.getEditedPattern(), state, "Unlock and unmute everything");
    }
}
