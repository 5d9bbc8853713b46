// A slot's whole contents written as one undo step: what it stores, what the audio thread gets,
// and what undo and redo give back together.
#include "CountingNotices.h"
#include "processor/SlotMemory.h"

#include <gtest/gtest.h>

namespace
{
    using qarn::SlotContents;

    // Fills the parts of a slot with values unlike those of an untouched one, so a part that is
    // not stored, undone or redone shows up in a single comparison. Base 20 puts notes 20 to 23 on
    // steps 0 to 3; another base gives contents that differ.
    SlotContents contentsFrom (int base)
    {
        SlotContents c;
        c.pattern = qarn::domain::makeEmptyPattern();
        for (std::size_t i = 0; i < 4; ++i)
            c.pattern.entries[i] = { static_cast<std::uint8_t> (base + static_cast<int> (i)), 0, 0, 0, 0 };
        c.edit.octaveBands.fill (2);
        c.edit.locks.accent = 0b11;
        c.edit.muteMask = 0b100;
        c.scale = qarn::domain::ScaleSpec { 4, 0b101010110101 };
        c.scaleUnset = true;
        c.source = qarn::SlotSource { qarn::SlotOrigin::file, c.pattern };
        c.carriedBytes = qarn::domain::CarriedDumpBytes { { 1, 2 }, { 3, 4 }, { 5, 6 } };
        c.seqHeaderTexts = std::pair<std::wstring, std::wstring> { L"TD-3-MO", L"2.0.1" };
        return c;
    }

    /** Without the pattern's location, which the slot sets. */
    SlotContents unplaced (SlotContents c)
    {
        // The parameter is a copy, so the caller's contents keep their location. The source holds
        // a pattern of its own, which needs the same treatment.
        c.pattern.location.reset();
        if (c.source)
            c.source->pattern.location.reset();
        return c;
    }

    /** The unset-scale flags the scales per slot keep, as plain bits. */
    class UnsetBits final : public qarn::SlotMemory::ScaleUnsetFlags
    {
    public:
        bool isSlotScaleUnset (int slot) const override { return ((bits >> slot) & 1u) != 0; }
        void setSlotScaleUnset (int slot, bool unset) override
        {
            // The one must be 64 bits wide, as a plain int could not reach slots 32 to 63. Slot 5
            // gives 32. The slot has to lie in 0 to 63, since a wider shift is undefined.
            const auto bit = std::uint64_t { 1 } << slot;
            bits = unset ? (bits | bit) : (bits & ~bit);
        }

        std::uint64_t bits = 0;
    };

    class SlotContentsWrites : public testing::Test
    {
    protected:
        SlotContentsWrites()
        {
            slots.setScaleUnsetFlags (&unset);
            const juce::ScopedLock hold (lock);
            slots.publishEditedPatternLocked();
        }

        juce::CriticalSection lock;
        qarn::SessionState session;
        qarn::test::CountingNotices notices;
        std::atomic<double> playPosition { -1.0 };
        // Declared above the slots, which are handed its address, so it is destroyed after them.
        UnsetBits unset;
        qarn::SlotMemory slots { lock, session, notices, playPosition };
    };
}

TEST_F (SlotContentsWrites, TheCurrentSlotTakesEverythingAsOneStepThatUndoAndRedoGiveBackTogether)
{
    const auto before = unplaced (slots.getSlotContents (0));
    const auto published = slots.publications();
    // Taking clears what the set-up reported, so the checks after the write see only that write.
    notices.takeChanges();
    notices.takeDirty();

    slots.setSlotContents (0, contentsFrom (20), "Paste");
    EXPECT_EQ (unplaced (slots.getSlotContents (0)), contentsFrom (20));
    EXPECT_GT (slots.publications(), published) << "the audio thread plays the new pattern";
    EXPECT_TRUE (notices.takeDirty());
    EXPECT_TRUE (notices.takeChanges());
    EXPECT_TRUE (slots.isSlotFilled (0));
    EXPECT_EQ (slots.undoText(), "Paste");

    // A later step without the slot's context leaves scale, source and bytes where they are.
    auto painted = slots.getEditedPattern();
    // Step 8 is empty in the pasted contents, which fill steps 0 to 3, so this is a real change
    // and makes a second undo step above the paste.
    painted.entries[8].note = 40;
    slots.editPattern (painted, "Paint notes");
    ASSERT_TRUE (slots.undo());
    EXPECT_EQ (unplaced (slots.getSlotContents (0)), contentsFrom (20));

    // The first undo took back only the painted note; this one takes back the paste, with its
    // scale, source and bytes.
    ASSERT_TRUE (slots.undo());
    EXPECT_EQ (unplaced (slots.getSlotContents (0)), before);
    ASSERT_TRUE (slots.redo());
    EXPECT_EQ (unplaced (slots.getSlotContents (0)), contentsFrom (20));
}

TEST_F (SlotContentsWrites, EqualContentsRecordNothingAndSlotsOutsideTheMemoryAreIgnored)
{
    slots.setSlotContents (5, contentsFrom (30), "Paste");
    ASSERT_TRUE (slots.isSlotFilled (5));
    // Kept to show that slot 64 is ignored and not pulled back to the last slot, 63.
    const auto last = slots.getSlotContents (63);
    notices.takeChanges();
    notices.takeDirty();

    // The new contents name no location while the stored ones have the slot's, and they still
    // count as equal. A step recorded here would show below as "Paste again".
    slots.setSlotContents (5, contentsFrom (30), "Paste again");
    slots.setSlotContents (64, contentsFrom (40), "Paste");
    slots.setSlotContents (-1, contentsFrom (40), "Paste");
    EXPECT_FALSE (notices.takeChanges());
    EXPECT_FALSE (notices.takeDirty());
    EXPECT_EQ (slots.getSlotContents (63), last);
    EXPECT_FALSE (slots.isSlotFilled (63));

    // Slot 5 was written while another slot was current, so it is selected before its undo steps
    // are looked at. One undo must then use them up.
    slots.selectSlot (5);
    EXPECT_EQ (slots.undoText(), "Paste");
    ASSERT_TRUE (slots.undo());
    EXPECT_FALSE (slots.canUndo());
}
