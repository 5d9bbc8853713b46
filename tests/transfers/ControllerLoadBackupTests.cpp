// Loading a backup through the device controller: a .vntr memory file with each slot's scale,
// bands and mutes, or a file of pattern dumps placed by their addresses; one question, one undo
// step per slot, every refusal leaving the memory as it was, and nothing sent to the unit, also
// while its ports are closed; a file chosen while a transfer runs or a question is open is
// refused, and a write that waited for another question asks once that one closes.
#include "ControllerFixture.h"

#include "librarian/formats/PatternFileRead.h"
#include "librarian/formats/VntrFile.h"
#include "support/ZeroFile.h"

using namespace qarn;
using namespace qarn::test;

namespace
{
    // The two address bytes are what the loader places a dump by: slot = group * 16 + number, so {
    // 2, 1 } lands in slot 33 and { 3, 15 } in slot 63. Values outside 0 to 3 and 0 to 15 are
    // passed on purpose by some tests and still have to encode, because value() throws when the
    // encoder returns no bytes.
    Bytes dumpTo (const domain::Pattern& pattern, std::uint8_t group, std::uint8_t number)
    {
        domain::CarriedDumpBytes carried;
        carried.addressBytes = { group, number };
        // The memory file test looks for these same two bytes in slot 10 after the load, so a
        // change here has to be made there too.
        carried.headBytes = { 0x00, 0x01 };
        return domain::encodePatternDump (pattern, carried).bytes.value();
    }

    // The dumps are laid end to end with nothing between them, so the loader has to find where one
    // stops and the next begins.
    Bytes joined (std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());
        return all;
    }

    // With std::nullopt the entry has hasSlot false and slot 0. That 0 is a filler and not the
    // first slot; hasSlot alone tells the two cases apart.
    VntrPatternEntry entryFor (const Bytes& dump, std::optional<int> slot)
    {
        VntrPatternEntry entry;
        entry.dump = dump;
        entry.hasSlot = slot.has_value();
        entry.slot = slot.value_or (0);
        return entry;
    }

    // Starts with a space because the tests append it straight after the full stop of the summary.
    const juce::String undoSentence = " Each slot's Ctrl+Z undoes it there. Nothing was sent to the unit.";
    const juce::String busySentence = "Busy: wait for the current operation to finish.";

    // Gives each test a running controller and an existing folder under the fixture's temporary
    // home. Tests that need to look at the open question call loadBackup themselves; the others go
    // through load, which answers it at once.
    class ControllerLoadBackup : public ControllerFixture
    {
    public:
        ControllerLoadBackup()
        {
            makeController();
            folder.createDirectory();
        }

        // Empty content takes its own branch because JUCE's replaceWithData deletes the file when
        // given zero bytes; deleting and then creating leaves a real file of length 0. A failed
        // write is reported by EXPECT_TRUE but does not stop the test.
        juce::File write (const juce::String& name, const Bytes& bytes) const
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (bytes.empty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));
            return file;
        }

        /** Loads the file and answers the question, when one comes, with accepted. */
        void load (const juce::File& file, bool accepted = true)
        {
            // The questions list keeps earlier, already answered questions, so a new one is
            // recognised by the count growing. A refused file, or one that changes nothing, adds
            // none, and then there is nothing to answer.
            const auto asked = questions.size();
            c().loadBackup (file.getFullPathName());
            if (questions.size() > asked)
                answer (accepted);
            dispatchPendingMessages();
        }

        // The initialiser reads the fixture's home, which is ready by then because a base class is
        // constructed before the members of the class derived from it.
        juce::File folder = home.home().getChildFile ("backups");
    };
}

TEST_F (ControllerLoadBackup, AMemoryFilePutsEachEntryIntoItsSlotWithItsScaleBandsAndMutes)
{
    // Five entries go into the file and two can be placed. This one is the first for slot 3 and
    // has a scale, bands and mutes that all differ from the plain entries built by entryFor.
    auto scaled = entryFor (dumpTo (memoryPattern (1), 0, 3), 3);
    scaled.root = 4;
    scaled.mask = 0x0ab5;
    scaled.hasScale = true;
    scaled.octaves = bands (1);
    scaled.muteMask = std::bitset<16> (0b100);
    auto damaged = entryFor (dumpTo (memoryPattern (5), 0, 7), 7);
    // Cuts the 123-byte dump down to 60 bytes, so the entry names a valid slot but its pattern
    // cannot be decoded.
    damaged.dump.resize (60);
    const auto file = write ("memory.vntr", writeVntrFile ({ scaled, entryFor (dumpTo (memoryPattern (2), 0, 10), 10), entryFor (dumpTo (memoryPattern (3), 0, 0), std::nullopt),
                                                             entryFor (dumpTo (memoryPattern (4), 0, 3), 3), damaged }));
    // Taken before the load, since it serves twice: to show that the open question has changed
    // nothing, and as the state each slot's undo has to return to.
    const auto before = memory();

    c().loadBackup (file.getFullPathName());
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Load backup?");
    EXPECT_EQ (questions[0].okText, "Load");
    EXPECT_TRUE (questions[0].text.startsWith ("Put 2 pattern(s) from\n" + file.getFullPathName() + "\ninto the pattern memory?\n\n2 slot(s) will change"));
    EXPECT_EQ (memory(), before);
    answer (true);
    dispatchPendingMessages();

    // The 3 left out are the entry without a slot, the second entry for slot 3 and the shortened
    // dump. In a memory file a repeated slot is counted, unlike in a file of bare dumps.
    EXPECT_EQ (c().statusText(), "Loaded 2 pattern(s) from " + file.getFullPathName() + " into the memory, with their scales. 3 could not be placed and were left out." + undoSentence);
    EXPECT_FALSE (c().statusIsError());
    // Pattern 1 and not pattern 4: when two entries name the same slot, the first in the file
    // wins.
    EXPECT_EQ (p().getSlotPattern (3), located (memoryPattern (1), 3));
    EXPECT_EQ (p().getSlotPattern (10), located (memoryPattern (2), 10));
    EXPECT_EQ (p().getSlotScale (3), (SlotScale (domain::ScaleSpec { 4, 0x0ab5 })));
    EXPECT_EQ (p().getOctaveBands (3), bands (1));
    EXPECT_EQ (p().getMuteMask (3), 0b100u);
    EXPECT_EQ (p().getSlotCarriedBytes (10)->headBytes, (std::array<std::uint8_t, 2> { 0, 1 }));
    EXPECT_EQ (p().getSlotSource (10)->origin, qarn::SlotOrigin::file);
    EXPECT_TRUE (receivedBytes().empty());

    // One step per slot, in that slot's own history.
    for (const auto slot : { 3, 10 })
    {
        SCOPED_TRACE (slot);
        // Undo works on the selected slot's history, so the slot has to be selected first.
        p().selectSlot (slot);
        EXPECT_EQ (p().undoText(), "Load backup");
        ASSERT_TRUE (p().undo());
        EXPECT_EQ (p().getSlotPattern (slot), before[static_cast<std::size_t> (slot)]);
        // No step is left after one undo, so for slot 3 the pattern, scale, bands and mutes went
        // in as a single step.
        EXPECT_FALSE (p().canUndo());
    }
}

TEST_F (ControllerLoadBackup, DumpsGoToTheSlotsTheirAddressesNameWhateverTheExtension)
{
    // A second dump for slot 5 is passed over uncounted; address 04 00 names no slot.
    const auto file = write ("backup.SYX", joined ({ dumpTo (memoryPattern (1), 0, 5), dumpTo (memoryPattern (2), 2, 1), dumpTo (memoryPattern (3), 0, 5), dumpTo (memoryPattern (4), 4, 0), { 0x01 } }));
    // Set beforehand so the check after the load can tell that slot 5 did not keep its old scale.
    // Bare dumps bring no scale, which is also why this summary lacks the words about scales.
    p().setSlotScale (5, domain::ScaleSpec { 2, 0x0fff });

    load (file);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_TRUE (questions[0].text.startsWith ("Put 2 pattern(s) from\n" + file.getFullPathName() + "\ninto the pattern memory?\n\n2 slot(s)"));
    EXPECT_EQ (c().statusText(), "Loaded 2 pattern(s) from " + file.getFullPathName() + " into the memory. 1 dump(s) had no valid slot and were left out." + undoSentence);
    EXPECT_EQ (p().getSlotPattern (5), located (memoryPattern (1), 5));
    EXPECT_EQ (p().getSlotPattern (33), located (memoryPattern (2), 33));
    EXPECT_NE (p().getSlotScale (5), (SlotScale (domain::ScaleSpec { 2, 0x0fff })));
    EXPECT_EQ (p().getSlotCarriedBytes (33)->addressBytes, (std::array<std::uint8_t, 2> { 2, 1 }));
    EXPECT_EQ (p().getSlotSource (33)->origin, qarn::SlotOrigin::file);

    // The same file again changes nothing: no question, and the summary all the same.
    c().setStatus ("other", false);
    // The status was just overwritten with "other", so finding the summary again proves that this
    // second load wrote it. The question count stays at 1 from the first load.
    load (file);
    EXPECT_EQ (questions.size(), 1u);
    EXPECT_EQ (c().statusText(), "Loaded 2 pattern(s) from " + file.getFullPathName() + " into the memory. 1 dump(s) had no valid slot and were left out." + undoSentence);
}

TEST_F (ControllerLoadBackup, TheSummaryKeepsThePathAsItIsAndRewritesOnlyTheUndoSentence)
{
    // A folder whose name holds the macOS key's name is not a shortcut text.
    const auto cmds = folder.getChildFile ("Cmds");
    ASSERT_TRUE (cmds.createDirectory());
    const auto syx = cmds.getChildFile ("Cmd.syx");
    // 123 is the length of one encoded dump. The vector from dumpTo is a temporary, but it lives
    // until the whole expression has been evaluated, so data() stays valid during the write.
    ASSERT_TRUE (syx.replaceWithData (dumpTo (memoryPattern (1), 0, 2).data(), 123));
    const auto vntr = cmds.getChildFile ("all.vntr");
    const auto container = writeVntrFile ({ entryFor (dumpTo (memoryPattern (2), 0, 4), 4) });
    ASSERT_TRUE (vntr.replaceWithData (container.data(), container.size()));

    load (syx);
    EXPECT_EQ (c().statusText(), "Loaded 1 pattern(s) from " + syx.getFullPathName() + " into the memory." + undoSentence);
    EXPECT_TRUE (questions.back().text.startsWith ("Put 1 pattern(s) from\n" + syx.getFullPathName() + "\n"));

    load (vntr);
    // The entry has no scale of its own, yet the summary mentions scales: the wording follows the
    // kind of file and not what its entries hold.
    EXPECT_EQ (c().statusText(), "Loaded 1 pattern(s) from " + vntr.getFullPathName() + " into the memory, with their scales." + undoSentence);
}

TEST_F (ControllerLoadBackup, EveryRefusalSaysNothingLoadedAndLeavesTheMemoryAsItWas)
{
    const auto huge = folder.getChildFile ("huge.syx");
    // One byte over the limit, the smallest file that must be refused for its size.
    writeZeroFile (huge, maxPatternFileBytes + 1);
    const auto notVntr = Bytes { 'V', 'N', 'T', 'R', 9 };
    // The expected text takes the reader's own error for the same bytes, so rewording that error
    // does not break this test.
    const auto vntrError = juce::String (readVntrFile (notVntr).error);
    const auto gone = folder.getChildFile ("gone.vntr").getFullPathName();

    // Building this table also writes the files its rows name, so they are all on disk before the
    // loop starts. In the last row the address { 0, 16 } must be refused and not carried over into
    // slot 16, which { 1, 0 } names.
    const struct
    {
        const char* name;
        juce::String path;
        juce::String status;
    } cases[] = {
        { "missing file", gone, "Nothing loaded: could not read " + gone + "." },
        { "not a full path", "backups/x.syx", "Nothing loaded: could not read backups/x.syx." },
        { "too large", huge.getFullPathName(), "Nothing loaded: huge.syx is too large to be a pattern file." },
        { "damaged container", write ("bad.vntr", notVntr).getFullPathName(), "Nothing loaded: bad.vntr could not be read (" + vntrError + ")." },
        { "no entry with a slot", write ("loose.vntr", writeVntrFile ({ entryFor (dumpTo (memoryPattern (1), 0, 1), std::nullopt) })).getFullPathName(),
          "Nothing loaded: loose.vntr holds no patterns saved from a memory slot." },
        { "no dumps", write ("words.syx", { 'h', 'i' }).getFullPathName(), "Nothing loaded: words.syx holds no pattern dumps addressed to a slot." },
        { "empty", write ("empty.bin", {}).getFullPathName(), "Nothing loaded: empty.bin holds no pattern dumps addressed to a slot." },
        { "only bad addresses", write ("far.syx", joined ({ dumpTo (memoryPattern (1), 4, 0), dumpTo (memoryPattern (2), 0, 16) })).getFullPathName(),
          "Nothing loaded: far.syx holds no pattern dumps addressed to a slot (2 without a valid slot)." },
    };
    const auto before = memory();
    for (const auto& refusal : cases)
    {
        SCOPED_TRACE (refusal.name);
        c().loadBackup (refusal.path);
        // Anything the load may have posted gets its turn here; without it a late question or
        // change could slip past the checks below.
        dispatchPendingMessages();
        EXPECT_EQ (c().statusText(), refusal.status);
        EXPECT_TRUE (c().statusIsError());
        EXPECT_TRUE (questions.empty());
        EXPECT_EQ (memory(), before);
    }

    // Cancelled at the question.
    load (write ("one.syx", dumpTo (memoryPattern (1), 0, 1)), false);
    EXPECT_EQ (c().statusText(), "Nothing loaded: cancelled.");
    EXPECT_EQ (memory(), before);
    // A declined load must not leave an empty undo step behind in the selected slot either.
    EXPECT_FALSE (p().canUndo());
}

TEST_F (ControllerLoadBackup, LoadsWhileTheUnitsPortsAreClosedButNotWhileATransferRuns)
{
    const auto file = write ("two.syx", joined ({ dumpTo (memoryPattern (1), 0, 0), dumpTo (memoryPattern (2), 3, 15) }));
    const auto before = memory();

    // A file chosen while a Backup reads the unit is refused as the strip refuses a busy unit.
    c().backup (home.home().getChildFile ("unit").getFullPathName());
    turn();
    // The refusal below means something only while the transfer is really running, so the test
    // stops here if it is not.
    ASSERT_EQ (c().runState(), DeviceRunState::BackingUp);
    load (file);
    EXPECT_EQ (c().statusText(), busySentence);
    EXPECT_TRUE (c().statusIsError());
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (memory(), before);
    EXPECT_EQ (c().runState(), DeviceRunState::BackingUp);
    // Lets the interrupted-looking Backup run to its end: the refused load must not have cost it a
    // slot or changed its final message.
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_TRUE (c().statusText().startsWith ("Backup complete: all 64 patterns saved to ")) << c().statusText();
    EXPECT_EQ (memory(), before);

    c().chooseInput (-1);
    c().chooseOutput (-1);
    // Confirms that choosing -1 for both ports left the unit unreachable before the load is tried.
    ASSERT_FALSE (c().unitPortsOpen());
    const auto closed = write ("closed.syx", dumpTo (memoryPattern (3), 1, 2));
    load (closed);
    // Address { 1, 2 } is slot 1 * 16 + 2 = 18.
    EXPECT_EQ (p().getSlotPattern (18), located (memoryPattern (3), 18));
    EXPECT_EQ (c().statusText(), "Loaded 1 pattern(s) from " + closed.getFullPathName() + " into the memory." + undoSentence);
}

TEST_F (ControllerLoadBackup, AFileChosenDuringAWriteIsRefusedInEitherPhaseAndTheWriteStillVerifies)
{
    // The write is the one a mapped "send" starts while the file chooser is up; the chooser's
    // answer arrives while the write reads its slot, or while the write's question is open.
    const auto file = write ("one.syx", dumpTo (memoryPattern (4), 0, 9));
    for (const auto whileAsking : { false, true })
    {
        SCOPED_TRACE (whileAsking ? "while the write asks" : "while the write reads its slot");
        questions.clear();
        // The two rounds write different patterns, 8 and then 7, so the unit's bytes checked in
        // the second round cannot be left over from the first.
        fillSlot (5, memoryPattern (whileAsking ? 7 : 8));
        const auto before = memory();

        c().writeSlot (5, 5);
        // Running until quiet takes the write as far as its open question, while a single turn of
        // zero length leaves it still reading its slot. Both phases report WritingSlot, so the
        // number of questions is what tells them apart.
        if (whileAsking)
            ASSERT_TRUE (runUntilQuiet());
        else
            turn (0.0);
        ASSERT_EQ (c().runState(), DeviceRunState::WritingSlot);
        ASSERT_EQ (questions.size(), whileAsking ? 1u : 0u);

        c().loadBackup (file.getFullPathName());
        EXPECT_EQ (c().statusText(), busySentence);
        EXPECT_TRUE (c().statusIsError());
        EXPECT_EQ (questions.size(), whileAsking ? 1u : 0u) << "the load asks nothing";
        EXPECT_EQ (memory(), before);

        // In the reading phase this brings the write on to its question; in the asking phase that
        // question is already open. Either way exactly one is waiting afterwards.
        ASSERT_TRUE (runUntilQuiet());
        ASSERT_EQ (questions.size(), 1u);
        EXPECT_EQ (questions[0].title, "Write to the TD-3-MO?");
        answer (true);
        ASSERT_TRUE (runUntilQuiet());
        EXPECT_EQ (c().runState(), DeviceRunState::Idle);
        EXPECT_TRUE (c().statusText().startsWith ("Verified: group 1, pattern 6 now holds this pattern")) << c().statusText();
        EXPECT_EQ (unit.slotBytes (5), writeOf (memoryPattern (whileAsking ? 7 : 8), 5));
        EXPECT_EQ (memory(), before);
    }

    // Idle again, the same file loads.
    questions.clear();
    load (file);
    EXPECT_EQ (p().getSlotPattern (9), located (memoryPattern (4), 9));
}

TEST_F (ControllerLoadBackup, WhileTheLoadQuestionIsOpenASendIsRefusedAndWorksOnceItIsAnswered)
{
    fillSlot (5, memoryPattern (8));
    const auto file = write ("one.syx", dumpTo (memoryPattern (4), 0, 9));
    // Called directly and not through load, which would answer the question this test needs to
    // keep open.
    c().loadBackup (file.getFullPathName());
    ASSERT_EQ (questions.size(), 1u);
    ASSERT_TRUE (c().isBusy());

    // The other order: the file first, then the mapped "send".
    c().writeSlot (5, 5);
    dispatchPendingMessages();
    // The controller is busy because of the question although its run state is Idle, so code that
    // guards a transfer has to ask isBusy and not look at the run state alone.
    EXPECT_EQ (c().runState(), DeviceRunState::Idle);
    EXPECT_TRUE (receivedBytes().empty());

    answer (true);
    dispatchPendingMessages();
    EXPECT_EQ (p().getSlotPattern (9), located (memoryPattern (4), 9));
    EXPECT_FALSE (c().isBusy());

    c().writeSlot (5, 5);
    ASSERT_TRUE (runUntilQuiet());
    // The count includes the load's question, already answered; the second one belongs to this
    // write.
    ASSERT_EQ (questions.size(), 2u);
    answer (true);
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_EQ (unit.slotBytes (5), writeOf (memoryPattern (8), 5));
    EXPECT_EQ (c().runState(), DeviceRunState::Idle);
}

TEST_F (ControllerLoadBackup, AWriteThatReachesItsQuestionWhileAnotherIsOpenAsksWhenThatOneCloses)
{
    fillSlot (5, memoryPattern (8));
    device::MemoryLoadEntry entry;
    entry.slot = 9;
    entry.pattern = memoryPattern (4);

    // A question opened while the write reads its slot: the write waits for it.
    c().writeSlot (5, 5);
    turn (0.0);
    // Opens a memory question directly, because loadBackup would be refused while the write is
    // running.
    c().offerToMemory ({ entry }, "Load backup", "Load backup?", "1 pattern(s) from\nsomewhere", "Loaded.");
    ASSERT_EQ (questions.size(), 1u);
    // Twenty turns give the write time to finish reading and want its question. The count staying
    // at 1 while the state is still WritingSlot shows that it is held back and not dropped.
    for (int i = 0; i < 20; ++i)
        turn();
    EXPECT_EQ (questions.size(), 1u) << "one question at a time";
    EXPECT_EQ (c().runState(), DeviceRunState::WritingSlot);

    answer (true);
    dispatchPendingMessages();
    EXPECT_EQ (p().getSlotPattern (9), located (memoryPattern (4), 9));
    ASSERT_EQ (questions.size(), 2u) << "the write asks once the other question closed";
    EXPECT_EQ (questions[1].title, "Write to the TD-3-MO?");
    EXPECT_TRUE (c().isQuestionOpen());
    answer (true);
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_EQ (c().runState(), DeviceRunState::Idle);
    EXPECT_EQ (unit.slotBytes (5), writeOf (memoryPattern (8), 5));

    // Two open questions are two: answering one leaves the controller busy.
    entry.pattern = memoryPattern (5);
    // Slot 9 now holds pattern 4, so pattern 5 is a real change and brings a question. The braces
    // copy the entry, so moving it to slot 10 afterwards does not affect this first offer.
    c().offerToMemory ({ entry }, "Load backup", "Load backup?", "a", "Loaded.");
    entry.slot = 10;
    c().offerToMemory ({ entry }, "Load backup", "Load backup?", "b", "Loaded.");
    ASSERT_EQ (questions.size(), 4u);
    // The result callback is called by index to close the older question while the newer stays
    // open. A plain open or closed flag would be cleared here too early.
    questions[2].result (false);
    EXPECT_TRUE (c().isQuestionOpen());
    EXPECT_TRUE (c().isBusy());
    questions[3].result (false);
    EXPECT_FALSE (c().isQuestionOpen());
    EXPECT_FALSE (c().isBusy());
}
