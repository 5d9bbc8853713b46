// The memory grid's slot menu, its drags onto slots with the ghost and the hint, and the drag of
// a slot out of the window as a MIDI file into a folder nobody else can redirect.
#include "ui/librarian/MemoryGridFixture.h"

#include "librarian/formats/MidiExport.h"
#include "ui/librarian/ExternalDrag.h"

#include <sys/stat.h>

namespace qarn::test
{
    namespace
    {
        /** Records the files handed to the desktop's drag and drop. */
        class RecordingDrag final : public ui::ExternalFileDrag
        {
        public:
            void start (const juce::File& file) override { started.push_back (file); }

            std::vector<juce::File> started;
            // Declared after the list of files, so it is constructed last and destroyed first,
            // while the recorder's list still exists.
            ui::ExternalFileDrag::ScopedUse use { *this };
        };
    }

    class MemoryGridGestures : public MemoryGridTest
    {
    protected:
        // The point is in the grid's own coordinates, as the driver's calls on the grid expect.
        juce::Point<int> centreOf (int slot) const { return grid->slotRect (slot).getCentre().roundToInt(); }

        // The path is read from the grid, so this must not be called once a test has reset the
        // grid.
        juce::File dragFolder() const { return grid->temporaryFolder.getChildFile ("Vantorel drag"); }

        RecordingDrag drags;
    };

    TEST_F (MemoryGridGestures, TheSlotMenuOffersWhatTheSlotAndTheClipboardAllow)
    {
        OnDesktop shown (board);
        driver.click (*grid, centreOf (0), UiDriver::right);
        ASSERT_EQ (menus.shown.size(), 1u);
        const auto& first = menus.shown.back();
        EXPECT_TRUE (first.row ("Slot 1-A1  (group 1, pattern 1)")->header);

        struct Row
        {
            const char* text;
            int id;
            bool enabled;
            const char* keys;
        };
        // No pattern has been set in this slot and nothing copied: Paste and Swap are off and
        // carry no slot name yet. The ids matter as much as the texts, since the later answers in
        // this test are given by id.
        const Row fresh[] = { { "Edit this slot", 1, false, "" }, { "Copy", 2, true, "[Ctrl+C]" }, { "Cut", 3, true, "[Ctrl+X]" }, { "Paste", 4, false, "[Ctrl+V]" }, { "Swap with the copied slot", 5, false, "" }, { "Clear", 6, false, "[Delete]" } };
        const auto items = first.items();
        ASSERT_EQ (items.size(), std::size (fresh));
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].text, fresh[i].text);
            EXPECT_EQ (items[i].id, fresh[i].id);
            EXPECT_EQ (items[i].enabled, fresh[i].enabled) << fresh[i].text;
            EXPECT_EQ (items[i].rightText, fresh[i].keys);
        }
        // JUCE reports a dismissed menu as 0, which is why the real items start at 1.
        menus.choose (0);
        EXPECT_TRUE (messages.empty()) << "a dismissed menu does nothing";

        // The clipboard copied from 2-B4.
        processor().setSlotPattern (27, sketch ("24 26"), "Fill");
        // Slot numbers start at 0, with 16 to a group and 8 to a letter: 27 = 16 + 8 + 3, so it is
        // the fourth slot of 2-B.
        grid->copySlot (27);
        driver.click (*grid, centreOf (27), UiDriver::right);
        EXPECT_TRUE (menus.shown.back().row ("Paste 2-B4")->enabled);
        // This menu was opened on the copied slot itself, which cannot be swapped with itself; on
        // slot 0 below the same item is on.
        EXPECT_FALSE (menus.shown.back().row ("Swap with the copied slot")->enabled);
        EXPECT_TRUE (menus.shown.back().row ("Edit this slot")->enabled);
        EXPECT_TRUE (menus.shown.back().row ("Clear")->enabled);
        const auto said = messages.size();
        menus.choose (99);   // no such item
        EXPECT_EQ (messages.size(), said);

        driver.click (*grid, centreOf (0), UiDriver::right);
        ASSERT_TRUE (menus.shown.back().row ("Swap with 2-B4").has_value());
        EXPECT_TRUE (menus.shown.back().row ("Swap with 2-B4")->enabled);
        menus.choose (5);
        EXPECT_EQ (messages.back(), "Swapped 2-B4 and 1-A1. Each slot's Ctrl+Z undoes its half.");
        // Slot 0 had no pattern before, so finding the copied entries there shows that the swap
        // reached the processor and not just the message.
        EXPECT_EQ (processor().getSlotPattern (0).entries, sketch ("24 26").entries);

        // The grid gone before the answer: nothing.
        driver.click (*grid, centreOf (5), UiDriver::right);
        grid.reset();
        // The id 6 is Clear. The answer arrives after the grid that opened the menu is destroyed,
        // so the callback may not count on the grid being there.
        menus.choose (6);
        EXPECT_FALSE (processor().isSlotFilled (5));
    }

    TEST_F (MemoryGridGestures, AWiggleIsAClickAndADragMovesCopiesOrSwapsByTheKeysHeldAtRelease)
    {
        OnDesktop shown (board);
        processor().setSlotPattern (0, sketch ("24 26 28"), "Fill");
        processor().setSlotPattern (1, sketch ("31"), "Fill");
        // The patterns were set straight on the processor, so the grid's views are brought up to
        // date before the drags begin.
        grid->refreshSlotViews();

        driver.press (*grid, centreOf (1));
        // Four pixels are still too few to start a drag, so the release counts as a click and
        // makes slot 1 current.
        driver.dragTo (*grid, centreOf (1) + juce::Point<int> (4, 0));
        EXPECT_FALSE (grid->isDragging());
        EXPECT_EQ (grid->pressedSlotNow(), 1) << "the pressed highlight shows until release";
        driver.release (*grid, centreOf (1) + juce::Point<int> (4, 0));
        EXPECT_EQ (grid->pressedSlotNow(), -1);
        EXPECT_EQ (processor().getCurrentSlot(), 1);
        EXPECT_TRUE (messages.empty());

        // Alt over 1-A3 offers a copy; Alt let go first drops a move.
        driver.press (*grid, centreOf (0));
        driver.holdKeys (UiDriver::alt);
        driver.dragTo (*grid, centreOf (2));
        ASSERT_NE (grid->ghost(), nullptr);
        EXPECT_EQ (grid->ghost()->caption, "copy");
        EXPECT_EQ (grid->ghost()->label, "1-A1");
        // The ghost is a child of the board and not of the grid, so it is not confined to the
        // grid's area.
        EXPECT_EQ (grid->ghost()->getParentComponent(), &board);
        EXPECT_EQ (messages.back(), "Drop to copy 1-A1 to 1-A3  (Alt held)");
        writeSnapshot (*grid->ghost(), "memory-grid-ghost");

        driver.holdKeys (0);
        driver.dragTo (*grid, centreOf (0));
        EXPECT_EQ (grid->ghost()->caption, "") << "back over the dragged slot";
        EXPECT_EQ (messages.back(), "Drop to copy 1-A1 to 1-A3  (Alt held)") << "the last hint stays";
        driver.holdKeys (UiDriver::alt);
        driver.dragTo (*grid, centreOf (2));
        // The key is let go with no further mouse move, so the last hint still says copy. The
        // release has to read the keys again for the drop to become a move.
        driver.holdKeys (0);
        driver.release (*grid, centreOf (2));
        EXPECT_EQ (messages.back(), "Moved 1-A1 to 1-A3. Each slot's Ctrl+Z undoes its half.");
        EXPECT_EQ (processor().getSlotPattern (2).entries, sketch ("24 26 28").entries);
        // The current slot was 1 since the click; it follows the dropped pattern to its new place.
        EXPECT_EQ (processor().getCurrentSlot(), 2);
        EXPECT_EQ (grid->ghost()->getParentComponent(), nullptr) << "removed, kept for the next drag";

        // Shift swaps; a drop on the gap does nothing.
        driver.press (*grid, centreOf (1), UiDriver::shift);
        driver.dragTo (*grid, centreOf (2));
        EXPECT_EQ (messages.back(), "Drop to swap 1-A2 and 1-A3  (Shift held)");
        driver.release (*grid, centreOf (2));
        // Slot 1 held "31" and slot 2 the three moved notes, so finding those three in slot 1
        // shows that the patterns changed places.
        EXPECT_EQ (processor().getSlotPattern (1).entries, sketch ("24 26 28").entries);
        const auto before = messages.size();
        driver.press (*grid, centreOf (7));
        // The point lies between two slots. With no slot under the mouse there is neither a hint
        // nor a result, so the number of messages stays the same.
        driver.dragTo (*grid, { 176, 5 });
        driver.release (*grid, { 176, 5 });
        EXPECT_EQ (messages.size(), before);
        EXPECT_TRUE (drags.started.empty());

        // The grid gone in the middle of a drag takes its ghost with it.
        driver.press (*grid, centreOf (3));
        driver.dragTo (*grid, centreOf (5));
        ASSERT_EQ (grid->ghost()->getParentComponent(), &board);
        grid.reset();
        // Deleting the grid does not remove the ghost by itself, since the two are siblings on the
        // board. A count of 0 shows that both are gone.
        EXPECT_EQ (board.getNumChildComponents(), 0);
        // The button is let go over the board because the grid no longer exists to receive it.
        driver.release (board, { 100, 10 });
    }

    TEST_F (MemoryGridGestures, ACopiedSlotLeavesAsAMidiFileWithoutItsMutedStep)
    {
        processor().setSlotPattern (0, sketch ("24a 26 - 28s 31"), "Fill");
        // Bit 0 is step 1, so 0b1000 is step 4. The dash takes up step 3, which puts the 28 on
        // that step.
        processor().setMuteMask (0, 0b1000);   // the 28 on step 4
        // The mute was set on slot 0 alone and the export is made from slot 1, so the copy has to
        // carry the mutes along with the notes.
        grid->moveSlot (0, 1, ui::SlotMoveMode::copy);
        grid->dragSlotOutAsMidi (1);
        ASSERT_EQ (drags.started.size(), 1u);

        juce::FileInputStream in (dragFolder().getChildFile ("Vantorel 1-A2.mid"));
        juce::MidiFile midi;
        ASSERT_TRUE (in.openedOk() && midi.readFrom (in));
        std::vector<int> notes;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* event : *midi.getTrack (t))
                if (event->message.isNoteOn())
                    notes.push_back (event->message.getNoteNumber());
        // The sketch's numbers come out 12 higher as MIDI notes: 24 becomes 36, 26 becomes 38 and
        // 31 becomes 43. The muted 28 would have been 40.
        EXPECT_EQ (notes, (std::vector<int> { 36, 38, 43 })) << "C2, D2 and G2; the muted E2 stays out";
    }

    TEST_F (MemoryGridGestures, PastTheWindowsEdgeTheSlotLeavesAsAMidiFile)
    {
        OnDesktop shown (board);
        processor().setSlotPattern (0, sketch ("24a 26 - 28s"), "Fill");
        processor().setMuteMask (0, 0b100);
        grid->refreshSlotViews();

        driver.press (*grid, centreOf (0));
        driver.dragTo (*grid, centreOf (1));
        driver.dragTo (*grid, centreOf (2));
        // The grid sits at the board's left edge, so x -6 is outside the window as well. The file
        // is handed over during this move, with the button still down.
        driver.dragTo (*grid, { -6, 10 });
        ASSERT_EQ (drags.started.size(), 1u);
        const auto file = dragFolder().getChildFile ("Vantorel 1-A1.mid");
        EXPECT_EQ (drags.started[0], file);
        EXPECT_EQ (messages.back(), "Dragging 1-A1 as MIDI: drop it on a track in your DAW.");
        EXPECT_FALSE (grid->isDragging());

        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        const auto tempo = static_cast<double> (processor().getParameterTree().getRawParameterValue ("tempo")->load());
        // The expected bytes come from the same writer, given the slot's label, its pattern with
        // the mutes applied and the current tempo, so a difference in any of these fails the
        // comparison.
        EXPECT_EQ (written, writeMidiFile ({ MidiExportEntry { "1-A1", processor().getSlotPatternWithMutes (0) } }, tempo));

        struct stat info
        {
        };
        // Unlike stat, lstat does not follow a link, so the mode read is that of the folder's own
        // entry. The mask keeps the permission bits and drops the file type.
        ASSERT_EQ (::lstat (dragFolder().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << "made for this user alone";

        // Coming back and letting go drops nothing on the grid.
        driver.dragTo (*grid, centreOf (3));
        driver.release (*grid, centreOf (3));
        EXPECT_FALSE (processor().isSlotFilled (3));
        // The count is still 1: moving back over the grid and letting go does not start a second
        // export.
        EXPECT_EQ (drags.started.size(), 1u);
    }

    TEST_F (MemoryGridGestures, ADragFolderOthersCouldRedirectOrReadIsNotWrittenInto)
    {
        processor().setSlotPattern (4, sketch ("24"), "Fill");
        const auto elsewhere = home.home().getChildFile ("elsewhere");
        elsewhere.createDirectory();
        const auto folderPath = dragFolder().getFullPathName();
        const auto expected = "Could not write " + dragFolder().getChildFile ("Vantorel 1-A5.mid").getFullPathName() + " to drag it out.";

        // Each case puts something different at the folder's path before the export. The chmod
        // after mkdir is needed because the process's umask takes bits away from the mode given to
        // mkdir: 0777 under a umask of 022 would give 0755.
        const std::pair<const char*, std::function<void()>> cases[] = {
            { "a link", [&]
              { ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), folderPath.toRawUTF8()), 0); } },
            { "open to others", [&]
              { ASSERT_EQ (::mkdir (folderPath.toRawUTF8(), 0777), 0); ::chmod (folderPath.toRawUTF8(), 0777); } },
            { "a file", [&]
              { dragFolder().replaceWithText ("x"); } },
        };
        // After each case both unlink and rmdir are called: the first removes the link or the
        // file, the second the directory, and the call that does not fit simply fails. The path is
        // then free for the next case.
        for (const auto& [name, make] : cases)
        {
            SCOPED_TRACE (name);
            make();
            grid->dragSlotOutAsMidi (4);
            EXPECT_EQ (messages.back(), expected);
            EXPECT_TRUE (drags.started.empty());
            // A write through the link would have ended up in this folder.
            EXPECT_FALSE (elsewhere.getChildFile ("Vantorel 1-A5.mid").exists());
            ::unlink (folderPath.toRawUTF8());
            ::rmdir (folderPath.toRawUTF8());
        }

        // With nothing left at the path the same slot is exported, so the refusals came from what
        // stood there and not from the slot.
        grid->dragSlotOutAsMidi (4);
        EXPECT_EQ (messages.back(), "Dragging 1-A5 as MIDI: drop it on a track in your DAW.");
        // Slots run from 0 to 63, so 64 and -1 are the nearest numbers outside; both are ignored
        // and the count stays at the one file above.
        grid->dragSlotOutAsMidi (64);
        grid->dragSlotOutAsMidi (-1);
        EXPECT_EQ (drags.started.size(), 1u);
    }
}
