// The parts of one slot that the reset and unlock commands act on, and the rules of unlocking:
// what each part clears and how many steps it would change.
#pragma once

#include "domain/StepLocks.h"

#include <cstdint>

namespace qarn::domain
{
    /** What one unlock command clears in a slot. The pattern and the octave bands always stay. */
    enum class UnlockPart
    {
        notes,        // the note lock plane
        octaves,      // the octave lock plane
        accents,      // the accent lock plane
        slides,       // the slide lock plane
        ties,         // the tie lock plane
        wholeSteps,   // every step locked in all five planes, unlocked in all five
        mutes,        // every step unmuted
        everything    // all five planes and the mutes
    };

    /** What one reset command gives back its starting value in a slot. */
    enum class ResetPart
    {
        notes,                // every step a rest (locked steps too; their locks stay)
        accents,              // accents off except on steps whose accent lock is set
        slides,               // slides off except on steps whose slide lock is set
        ties,                 // ties off except on steps whose tie lock is set
        mutes,                // every step unmuted
        octaves,              // every step in the home octave row
        locks,                // every lock cleared
        stepCountAndTriplet   // 16 steps, straight
    };

    /** The steps 0-15 of one slot counted per lock plane, whole-step locks and mutes: each field
        counts exactly the steps that unlocking its part would change. */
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

        /** The steps locked in any plane, counted once per plane. */
        [[nodiscard]] int locks() const noexcept { return notes + octaves + accents + slides + ties; }
    };

    [[nodiscard]] LockCounts countLocksAndMutes (const SlotEditState& state) noexcept;

    /** The state with the part cleared; octave bands stay. A value outside the enumeration
        changes nothing. */
    [[nodiscard]] SlotEditState unlocked (SlotEditState state, UnlockPart part) noexcept;

    /** The name of the undo step that unlocks the part: "Unlock notes", "Unlock octaves",
        "Unlock accents", "Unlock slides", "Unlock ties", "Unlock whole steps", "Unmute all steps"
        or "Unlock and unmute everything"; empty for a value outside the enumeration. */
    [[nodiscard]] const char* unlockDescription (UnlockPart part) noexcept;
}
