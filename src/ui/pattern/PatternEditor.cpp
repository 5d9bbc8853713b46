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
        using domain::Pattern;
        using domain::SlotEditState;
        using domain::StepLocks;

        constexpr std::uint32_t stepBits = 0xffffu;   // steps 0-15
        constexpr std::int32_t homeRow = 2;

        int countSteps (std::uint32_t mask)
        {
            return std::popcount (mask & stepBits);
        }

        std::uint32_t wholeStepMask (const StepLocks& locks)
        {
            return locks.note & locks.accent & locks.slide & locks.tie & locks.octave & stepBits;
        }

        /** Puts step j in octave row r: a note sounding there moves by whole octaves with its
            whole span, which takes the row; a note that would leave C0-C4 stays where it is,
            bands included. A step without a note of its own only takes the row. */
        void assignStepToRow (Pattern& pattern, domain::OctaveBands& bands, std::int32_t j, std::int32_t r, std::int32_t root)
        {
            const auto rows = domain::stepOctaveRows (pattern, bands, root);
            const auto spans = domain::noteSpans (pattern);
            const auto span = domain::spanContaining (spans, j);

            if (! span || span->startsWithTie)
            {
                bands[static_cast<size_t> (j)] = static_cast<std::int8_t> (r);
                return;
            }

            const auto pitch = domain::clampPitch (span->pitch);
            const auto moved = pitch + 12 * (r - rows[static_cast<size_t> (span->first)]);
            if (moved < 0 || moved > 48)
                return;
            if (moved != pitch)
                pattern = domain::moveNote (pattern, span->first, span->first, moved);
            for (auto s = span->first; s <= juce::jmin (span->last, 15); ++s)
                bands[static_cast<size_t> (s)] = static_cast<std::int8_t> (r);
        }

        bool laneFlagAt (const Pattern& pattern, int part, std::int32_t step)
        {
            const auto s = domain::unpackSteps (pattern)[static_cast<size_t> (step)];
            if (part == 3)
                return s.state == domain::StepState::tie;
            return s.state == domain::StepState::note && (part == 1 ? s.accent != 0 : s.slide != 0);
        }
    }

    PatternEditor::PatternEditor (VantorelAudioProcessor& owner)
        : processor (owner)
    {
    }

    PatternEditor::~PatternEditor() = default;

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
        const auto pattern = processor.getEditedPattern();
        const auto before = processor.getSlotEditState();

        switch (part)
        {
        case 0:
            processor.applyEdit (domain::clearSteps (pattern), before, "Reset notes");
            break;
        case 1:
        case 2:
        case 3:
            resetLane (part);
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
            resetToHomeRow();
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

    void PatternEditor::resetLane (int part)
    {
        const auto pattern = processor.getEditedPattern();
        const auto locks = processor.getSlotEditState().locks;
        const auto laneLocks = part == 1 ? locks.accent : part == 2 ? locks.slide
                                                                    : locks.tie;

        auto result = pattern;
        for (std::int32_t step = 0; step < 16; ++step)
        {
            if (((laneLocks >> step) & 1u) != 0 || ! laneFlagAt (result, part, step))
                continue;
            result = part == 1   ? domain::setAccent (result, step, false)
                     : part == 2 ? domain::setSlide (result, step, false)
                                 : domain::setTie (result, step, false);
        }

        if (result != pattern)
            processor.editPattern (result, part == 1 ? "Reset accents" : part == 2 ? "Reset slides"
                                                                                   : "Reset ties");
    }

    void PatternEditor::resetToHomeRow()
    {
        auto pattern = processor.getEditedPattern();
        auto state = processor.getSlotEditState();
        const auto root = processor.getToolSettings().scaleRoot;

        for (std::int32_t step = 0; step < 16; ++step)
            assignStepToRow (pattern, state.octaveBands, step, homeRow, root);
        processor.applyEdit (pattern, state, "Octaves to the home row");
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
