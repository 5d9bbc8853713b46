// The unlock rules of one slot: what each part clears, what it leaves, and the counts that say
// how many steps each part would change.
#include <gtest/gtest.h>

#include "domain/SlotParts.h"

#include <bit>

using namespace qarn::domain;

namespace
{
    /** Step 0 locked in all five planes, step 1 in note and tie, step 2 in slide; steps 7 and 9
        muted; one octave band set. */
    SlotEditState lockedState()
    {
        SlotEditState state;
        state.locks = { 0b011, 0b001, 0b101, 0b011, 0b001 };   // note, accent, slide, tie, octave
        state.muteMask = (1u << 7) | (1u << 9);
        state.octaveBands[3] = 1;
        return state;
    }
}

TEST (SlotParts, EachUnlockPartClearsWhatItsCountCounts)
{
    const auto before = lockedState();
    const auto counts = countLocksAndMutes (before);
    EXPECT_EQ (counts, (LockCounts { 2, 1, 1, 2, 2, 1, 2 }));
    EXPECT_EQ (counts.locks(), 8);

    const struct
    {
        UnlockPart part;
        StepLocks locks;
        std::uint32_t mutes;
        int counted;
    } cases[] = {
        { UnlockPart::notes, { 0b000, 0b001, 0b101, 0b011, 0b001 }, before.muteMask, counts.notes },
        { UnlockPart::octaves, { 0b011, 0b001, 0b101, 0b011, 0b000 }, before.muteMask, counts.octaves },
        { UnlockPart::accents, { 0b011, 0b000, 0b101, 0b011, 0b001 }, before.muteMask, counts.accents },
        { UnlockPart::slides, { 0b011, 0b001, 0b000, 0b011, 0b001 }, before.muteMask, counts.slides },
        { UnlockPart::ties, { 0b011, 0b001, 0b101, 0b000, 0b001 }, before.muteMask, counts.ties },
        // Only step 0 is locked in all five: step 1's two locks and step 2's one stay.
        { UnlockPart::wholeSteps, { 0b010, 0b000, 0b100, 0b010, 0b000 }, before.muteMask, counts.wholeSteps },
        { UnlockPart::mutes, before.locks, 0, counts.muted },
        { UnlockPart::everything, {}, 0, counts.locks() + counts.muted },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (unlockDescription (c.part));
        const auto after = unlocked (before, c.part);
        EXPECT_EQ (after.locks, c.locks);
        EXPECT_EQ (after.muteMask, c.mutes);
        EXPECT_EQ (after.octaveBands, before.octaveBands) << "the octave bands stay";

        // The count of a part is the number of steps its unlock changes, plane by plane.
        const auto changedPlanes = [] (const SlotEditState& a, const SlotEditState& b)
        {
            const auto bits = [] (std::uint32_t x)
            { return std::popcount (x & 0xffffu); };
            return bits (a.locks.note ^ b.locks.note) + bits (a.locks.octave ^ b.locks.octave) + bits (a.locks.accent ^ b.locks.accent) + bits (a.locks.slide ^ b.locks.slide) + bits (a.locks.tie ^ b.locks.tie) + bits (a.muteMask ^ b.muteMask);
        };
        if (c.part == UnlockPart::wholeSteps)
            EXPECT_EQ (changedPlanes (before, after), 5 * c.counted) << "a whole step is five locks";
        else
            EXPECT_EQ (changedPlanes (before, after), c.counted);
    }
}

TEST (SlotParts, NamesEveryPartAndChangesNothingOutsideTheEnumeration)
{
    const struct
    {
        UnlockPart part;
        const char* description;
    } names[] = { { UnlockPart::notes, "Unlock notes" },
                  { UnlockPart::octaves, "Unlock octaves" },
                  { UnlockPart::accents, "Unlock accents" },
                  { UnlockPart::slides, "Unlock slides" },
                  { UnlockPart::ties, "Unlock ties" },
                  { UnlockPart::wholeSteps, "Unlock whole steps" },
                  { UnlockPart::mutes, "Unmute all steps" },
                  { UnlockPart::everything, "Unlock and unmute everything" } };
    for (const auto& n : names)
        EXPECT_STREQ (unlockDescription (n.part), n.description);

    for (const auto value : { -1, 8, 99 })
    {
        const auto part = static_cast<UnlockPart> (value);
        EXPECT_EQ (unlocked (lockedState(), part), lockedState());
        EXPECT_STREQ (unlockDescription (part), "");
    }
    EXPECT_EQ (countLocksAndMutes ({}), LockCounts {});
}
