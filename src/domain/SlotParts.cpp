// The rules of unlocking one slot.
#include "domain/SlotParts.h"

#include <bit>

namespace qarn::domain
{
    namespace
    {
        constexpr std::uint32_t stepBits = 0xffffu;   // steps 0-15

        // Masks before counting, so bits above step 15 never add to a count.
        int countSteps (std::uint32_t mask) noexcept
        {
            return std::popcount (mask & stepBits);
        }

        // A bit survives only when all five planes have it: note 0x0007 with the other four at
        // 0x0006 leaves steps 1 and 2. A further plane would have to join this expression.
        std::uint32_t wholeStepMask (const StepLocks& locks) noexcept
        {
            return locks.note & locks.accent & locks.slide & locks.tie & locks.octave & stepBits;
        }
    }

    LockCounts countLocksAndMutes (const SlotEditState& state) noexcept
    {
        const auto& locks = state.locks;
        // The values fill LockCounts by position, so their order must follow its field
        // declarations. All are int, and a swapped pair would still compile.
        return { countSteps (locks.note), countSteps (locks.octave), countSteps (locks.accent), countSteps (locks.slide),
                 countSteps (locks.tie), countSteps (wholeStepMask (locks)), countSteps (state.muteMask) };
    }

    // The state is taken by value: the changes go into this copy, which is returned, and the
    // caller's own state stays as it was.
    SlotEditState unlocked (SlotEditState state, UnlockPart part) noexcept
    {
        auto& locks = state.locks;
        switch (part)
        {
        case UnlockPart::notes: locks.note = 0; break;
        case UnlockPart::octaves: locks.octave = 0; break;
        case UnlockPart::accents: locks.accent = 0; break;
        case UnlockPart::slides: locks.slide = 0; break;
        case UnlockPart::ties: locks.tie = 0; break;
        case UnlockPart::wholeSteps:
        {
            // Steps locked in only some planes keep those locks. With note at 0x0003 and the other
            // four at 0x0001, step 0 is cleared in all five and step 1 keeps its note lock.
            const auto whole = wholeStepMask (locks);
            for (std::int32_t step = 0; step < 16; ++step)
                if ((whole >> step) & 1u)
                    locks.setStep (step, false);
            break;
        }
        case UnlockPart::mutes: state.muteMask = 0; break;
        case UnlockPart::everything:
            // locks refers into state, so this assignment resets the planes in the copy being
            // returned.
            locks = {};
            state.muteMask = 0;
            break;
        }
        return state;
    }

    const char* unlockDescription (UnlockPart part) noexcept
    {
        switch (part)
        {
        case UnlockPart::notes: return "Unlock notes";
        case UnlockPart::octaves: return "Unlock octaves";
        case UnlockPart::accents: return "Unlock accents";
        case UnlockPart::slides: return "Unlock slides";
        case UnlockPart::ties: return "Unlock ties";
        case UnlockPart::wholeSteps: return "Unlock whole steps";
        case UnlockPart::mutes: return "Unmute all steps";
        case UnlockPart::everything: return "Unlock and unmute everything";
        }
        // Reached only by a value outside the enumeration. Like the texts above, it is a string
        // literal, so the pointer stays valid and must not be freed.
        return "";
    }
}
