// A slot's whole contents written as one undo step: what it stores, what the audio thread gets,
// and what undo and redo give back together.
#include "ProcessorFixture.h"

#include "processor/SlotContents.h"

namespace
{
    using qarn::SlotContents;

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
        c.source = qarn::SlotSource { 2, c.pattern };
        c.carriedBytes = qarn::domain::CarriedDumpBytes { { 1, 2 }, { 3, 4 }, { 5, 6 } };
        c.seqHeaderTexts = std::pair<std::wstring, std::wstring> { L"TD-3-MO", L"2.0.1" };
        return c;
    }

    /** Without the pattern's location, which the slot sets. */
    SlotContents unplaced (SlotContents c)
    {
        c.pattern.location.reset();
        if (c.source)
            c.source->pattern.location.reset();
        return c;
    }

    using SlotContentsWrites = ProcessorFixture;
}

TEST_F (SlotContentsWrites, TheCurrentSlotTakesEverythingAsOneStepThatUndoAndRedoGiveBackTogether)
{
    const auto before = unplaced (p().getSlotContents (0));
    const auto published = ProcessorTestAccess::publications (p());
    forgetNotices();

    p().setSlotContents (0, contentsFrom (20), "Paste");
    EXPECT_EQ (unplaced (p().getSlotContents (0)), contentsFrom (20));
    EXPECT_GT (ProcessorTestAccess::publications (p()), published) << "the audio thread plays the new pattern";
    EXPECT_TRUE (markedDirty());
    EXPECT_TRUE (broadcast());
    EXPECT_TRUE (p().isSlotFilled (0));
    EXPECT_EQ (p().undoText(), "Paste");

    // A later step without the slot's context leaves scale, source and bytes where they are.
    auto painted = p().getEditedPattern();
    painted.entries[8].note = 40;
    p().editPattern (painted, "Paint notes");
    ASSERT_TRUE (p().undo());
    EXPECT_EQ (unplaced (p().getSlotContents (0)), contentsFrom (20));

    ASSERT_TRUE (p().undo());
    EXPECT_EQ (unplaced (p().getSlotContents (0)), before);
    ASSERT_TRUE (p().redo());
    EXPECT_EQ (unplaced (p().getSlotContents (0)), contentsFrom (20));
}

TEST_F (SlotContentsWrites, EqualContentsRecordNothingAndSlotsOutsideTheMemoryAreIgnored)
{
    p().setSlotContents (5, contentsFrom (30), "Paste");
    ASSERT_TRUE (p().isSlotFilled (5));
    const auto last = p().getSlotContents (63);
    forgetNotices();

    p().setSlotContents (5, contentsFrom (30), "Paste again");
    p().setSlotContents (64, contentsFrom (40), "Paste");
    p().setSlotContents (-1, contentsFrom (40), "Paste");
    EXPECT_FALSE (broadcast());
    EXPECT_FALSE (markedDirty());
    EXPECT_EQ (p().getSlotContents (63), last);
    EXPECT_FALSE (p().isSlotFilled (63));

    p().selectSlot (5);
    EXPECT_EQ (p().undoText(), "Paste");
    ASSERT_TRUE (p().undo());
    EXPECT_FALSE (p().canUndo());
}
