// The memory grid's whole-slot operations: what each slot holds afterwards, the undo step each
// receiving slot gets and what its undo gives back, the report, and the current slot.
#include "ui/librarian/MemoryGridFixture.h"

#include "domain/NoteEdits.h"

namespace qarn::test
{
    namespace
    {
        using ui::SlotMoveMode;

        // The two scales differ in both numbers, so a scale that stayed behind shows in the
        // comparison.
        const domain::ScaleSpec minorOnA { 9, 0b101101011010 };
        const domain::ScaleSpec majorOnC { 0, 0b101010110101 };

        /** Slot 1-A1: everything set, from the unit with its dump bytes and file texts. */
        SlotFill fullSlot()
        {
            // Each field gets a value that differs from otherSlot()'s, so one that is lost or
            // mixed up on the way shows.
            SlotFill f;
            f.pattern = sketch ("24a 27 - 31s 34 . 36", 7);
            f.mutes = 0b10;
            f.noteLocks = 0b1;
            f.scale = minorOnA;
            f.unset = true;
            f.bands.fill (1);
            // The source holds the slot's own pattern, so the slot counts as unedited. The carried
            // address { 0, 0 } is slot 0's and has to change when the bytes move; the other two
            // pairs travel as they are.
            f.source = SlotSource { SlotOrigin::unit, sketch ("24a 27 - 31s 34 . 36", 7) };
            f.carried = domain::CarriedDumpBytes { { 0, 0 }, { 7, 8 }, { 9, 10 } };
            f.seqTexts = VantorelAudioProcessor::SeqHeaderTexts { L"TD-3-MO", L"2.0.1" };
            return f;
        }

        /** Slot 1-A2: other notes, from a file, no dump bytes. */
        SlotFill otherSlot()
        {
            // The unset flag, the dump bytes and the header texts keep their defaults, so a swap
            // also has to carry their absence into 1-A1.
            SlotFill f;
            f.pattern = sketch ("12 . 15 . 19");
            f.mutes = 0b100;
            f.noteLocks = 0b1000;
            f.scale = majorOnC;
            f.bands.fill (3);
            f.source = SlotSource { SlotOrigin::file, sketch ("12 . 15 . 19") };
            return f;
        }

        /** What a slot holds after another slot's state arrived: everything of it, its mutes and
            locks included, with the carried bytes addressed to the receiving slot. */
        SlotContents arrived (const SlotFill& from, int intoSlot)
        {
            // The header texts are not filled in: they do not travel with a slot, and the
            // receiving slot loses its own, even in a swap.
            SlotContents c;
            c.pattern = from.pattern;
            c.edit.octaveBands = from.bands;
            c.edit.locks.note = from.noteLocks;
            c.edit.muteMask = from.mutes;
            c.scale = from.scale;
            c.scaleUnset = from.unset;
            c.source = from.source;
            c.carriedBytes = from.carried;
            // Only the address is rewritten, and only where there are bytes: slot 1 gives { 0, 1
            // }. A slot without dump bytes passes on none.
            if (c.carriedBytes)
                c.carriedBytes->addressBytes = { static_cast<std::uint8_t> (intoSlot / 16), static_cast<std::uint8_t> (intoSlot % 16) };
            return c;
        }

        /** The slot's own state with every step a rest: no own note, so no unset scale; its locks
            stay and its mutes go with the notes. */
        SlotContents emptied (const SlotFill& own, int slot)
        {
            // Built on arrived() with the slot's own number, so the address comes out unchanged
            // and the header texts are gone. The step count stays, and so does the source record,
            // from which the emptied slot now differs.
            auto c = arrived (own, slot);
            c.pattern = domain::clearSteps (own.pattern);
            c.scaleUnset = false;
            c.edit.muteMask = 0;
            return c;
        }

        // The expected state of a slot the operation did not write to. arrived() is called with 0
        // whichever slot it is, so the address it wrote is replaced by the slot's own bytes, and
        // the header texts are put back.
        SlotContents untouched (const SlotFill& own)
        {
            auto c = arrived (own, 0);
            c.carriedBytes = own.carried;
            c.seqHeaderTexts = own.seqTexts;
            return c;
        }
    }

    class MemorySlotOperations : public MemoryGridTest
    {
    };

    TEST_F (MemorySlotOperations, EachOperationMovesWholeSlotsAndEachUndoGivesTheWholeStateBack)
    {
        // One operation on 1-A1 (A) and 1-A2 (B) with what must hold afterwards. `current` is the
        // slot selected at the end: paste, cut and clear leave it at 9, while move, copy to and
        // swap select their target.
        struct Case
        {
            const char* name;
            std::function<void (ui::MemoryGrid&)> run;
            SlotContents slotA, slotB;
            juce::String undoA, undoB;   // empty: the slot got no step
            std::vector<juce::String> reports;
            int current;
        };
        const auto a = fullSlot();
        const auto b = otherSlot();
        const std::vector<Case> cases {
            { "paste", [] (ui::MemoryGrid& g)
              { g.copySlot (0); g.pasteSlot (1); },
              untouched (a),
              arrived (a, 1),
              "",
              "Paste",
              { "Copied 1-A1. Paste with Ctrl+V or the right-click menu.", "Pasted 1-A1 into 1-A2. Ctrl+Z in that slot undoes it." },
              9 },
            { "cut", [] (ui::MemoryGrid& g)
              { g.cutSlot (0); },
              emptied (a, 0),
              untouched (b),
              "Cut",
              "",
              { "Copied 1-A1. Paste with Ctrl+V or the right-click menu.", "Cut 1-A1: it is now empty, and the pattern is ready to paste. Ctrl+Z in that slot undoes it." },
              9 },
            { "clear", [] (ui::MemoryGrid& g)
              { g.clearSlot (0); },
              emptied (a, 0),
              untouched (b),
              "Clear",
              "",
              { "Cleared 1-A1 (every step a rest; its step count and triplet stay). Ctrl+Z in that slot undoes it." },
              9 },
            { "move", [] (ui::MemoryGrid& g)
              { g.moveSlot (0, 1, SlotMoveMode::move); },
              emptied (a, 0),
              arrived (a, 1),
              "Move away",
              "Move here",
              { "Moved 1-A1 to 1-A2. Each slot's Ctrl+Z undoes its half." },
              1 },
            { "copy to", [] (ui::MemoryGrid& g)
              { g.moveSlot (0, 1, SlotMoveMode::copy); },
              untouched (a),
              arrived (a, 1),
              "",
              "Copy here",
              { "Copied 1-A1 to 1-A2. Ctrl+Z in 1-A2 undoes it." },
              1 },
            { "swap", [] (ui::MemoryGrid& g)
              { g.moveSlot (0, 1, SlotMoveMode::swap); },
              arrived (b, 0),
              arrived (a, 1),
              "Swap",
              "Swap",
              { "Swapped 1-A1 and 1-A2. Each slot's Ctrl+Z undoes its half." },
              1 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Slot 9 takes no part, so a change of the current slot can be noticed. Both slots are
            // filled anew each round because the redo at the end of the round before left them
            // changed.
            processor().selectSlot (9);
            fill (0, a);
            fill (1, b);
            const auto beforeA = contentsOf (0);
            const auto beforeB = contentsOf (1);
            // Stops the test if the fill itself did not take, as the comparisons with the earlier
            // state would then mean nothing.
            ASSERT_EQ (beforeA, untouched (a));
            messages.clear();

            c.run (*grid);

            EXPECT_EQ (messages, c.reports);
            EXPECT_EQ (processor().getCurrentSlot(), c.current);
            EXPECT_EQ (contentsOf (0), c.slotA);
            EXPECT_EQ (contentsOf (1), c.slotB);
            // A slot that was emptied still counts as filled: it holds a pattern of rests.
            EXPECT_TRUE (processor().isSlotFilled (0) && processor().isSlotFilled (1));

            // Each receiving slot's newest step is the operation's, and undoes all of it.
            const std::pair<int, juce::String> undos[] = { { 0, c.undoA }, { 1, c.undoB } };
            for (const auto& [slot, name] : undos)
            {
                if (name.isEmpty())
                    continue;
                // undo() takes no slot and works on the current one, so undoTextOf() has to come
                // first: it leaves its slot selected. The redo loop below selects the slot itself.
                EXPECT_EQ (undoTextOf (slot), name);
                EXPECT_TRUE (processor().undo());
                EXPECT_EQ (contentsOf (slot), slot == 0 ? beforeA : beforeB);
            }
            // Both slots are compared once more, so an undo that reached into the other slot would
            // show.
            EXPECT_EQ (contentsOf (0), beforeA);
            EXPECT_EQ (contentsOf (1), beforeB);

            // Redo brings the operation's result back, whole.
            for (const auto& [slot, name] : undos)
            {
                if (name.isEmpty())
                    continue;
                processor().selectSlot (slot);
                EXPECT_TRUE (processor().redo());
                EXPECT_EQ (contentsOf (slot), slot == 0 ? c.slotA : c.slotB);
            }
        }
    }

    TEST_F (MemorySlotOperations, ASlotPairThatIsNoMoveChangesNothingAndSaysNothing)
    {
        processor().selectSlot (9);
        fill (0, fullSlot());
        const auto before = contentsOf (0);
        const auto undoBefore = undoTextOf (0);
        // undoTextOf() has moved the selection, and the check below expects 9.
        processor().selectSlot (9);

        // Slots run from 0 to 63. The pairs cover a slot with itself, at both ends of the range,
        // and an index outside it on either side.
        const std::pair<int, int> pairs[] = { { 0, 0 }, { 0, 64 }, { 64, 0 }, { -1, 0 }, { 63, 63 } };
        for (const auto mode : { SlotMoveMode::move, SlotMoveMode::copy, SlotMoveMode::swap })
            for (const auto& [from, to] : pairs)
                grid->moveSlot (from, to, mode);
        for (const auto slot : { -1, 64 })
        {
            grid->clearSlot (slot);
            grid->copySlot (slot);
            grid->cutSlot (slot);
            grid->pasteSlot (slot);
        }
        grid->pasteSlot (3);   // the clipboard is empty

        EXPECT_TRUE (messages.empty());
        EXPECT_EQ (processor().getCurrentSlot(), 9);
        EXPECT_FALSE (grid->clipboard().has_value());
        EXPECT_FALSE (processor().isSlotFilled (3) || processor().isSlotFilled (63));
        EXPECT_EQ (contentsOf (0), before);
        EXPECT_EQ (undoTextOf (0), undoBefore);
    }

    TEST_F (MemorySlotOperations, TheClipboardKeepsWhatWasCopiedAndTheUnsetScaleNeedsANoteOfItsOwn)
    {
        processor().selectSlot (9);
        auto a = fullSlot();
        fill (0, a);
        grid->copySlot (0);
        // Changed after the copy: the clipboard has to hold the state it took, not read the slot
        // again when pasting.
        processor().setSlotPattern (0, sketch ("40 41 42"), "Paint notes");

        grid->pasteSlot (2);
        EXPECT_EQ (contentsOf (2).pattern, a.pattern);

        // Pasting back into the copied slot restores it there and names it twice.
        grid->pasteSlot (0);
        EXPECT_EQ (messages.back(), "Pasted 1-A1 into 1-A1. Ctrl+Z in that slot undoes it.");
        EXPECT_EQ (contentsOf (0).pattern, a.pattern);

        // Only ties and rests: the unset flag does not travel.
        a.pattern = sketch ("- - .");
        fill (4, a);
        // Slot 4 was filled with the flag but has no note of its own, so slot 5 does not get it.
        // Slot 0, restored with its notes by the paste above, hands the flag on to slot 6.
        grid->moveSlot (4, 5, SlotMoveMode::copy);
        EXPECT_FALSE (processor().isSlotScaleUnset (5));
        grid->moveSlot (0, 6, SlotMoveMode::copy);
        EXPECT_TRUE (processor().isSlotScaleUnset (6));
    }

    TEST_F (MemorySlotOperations, SwapWithTheCopiedSlotSwapsWhatTheTwoHoldNow)
    {
        processor().selectSlot (9);
        fill (0, fullSlot());
        fill (1, otherSlot());
        grid->copySlot (0);
        // Slot 0 and the clipboard now differ, so the result tells which one the swap used: the
        // clipboard only says which slot was copied.
        processor().setSlotPattern (0, sketch ("40 41 42"), "Paint notes");
        const auto nowA = contentsOf (0);

        grid->swapWithCopiedSlot (0);   // the copied slot itself: nothing
        // The one message is the copy's own.
        EXPECT_EQ (messages.size(), 1u);

        grid->swapWithCopiedSlot (1);
        EXPECT_EQ (contentsOf (1).pattern, nowA.pattern);
        EXPECT_EQ (messages.back(), "Swapped 1-A1 and 1-A2. Each slot's Ctrl+Z undoes its half.");
    }
}
