// Reading the unit through the device controller, on the real processor and the simulated
// TD-3-MO: one slot with its undo step, Read all with its question, Backup into a timestamped
// folder, and every way a read fails leaving the memory as it was.
#include "ControllerFixture.h"
#include "support/ScopedEnvironment.h"

#include <random>

using namespace qarn::test;
using Faults = Td3moSimulator::Faults;
using Corruption = Td3moSimulator::Corruption;

namespace
{
    // Most tests here compare the memory before and after a read. The helpers build expected error
    // texts from the real decoder, so the tests pin down the sentence around the error and not the
    // decoder's wording.
    class ControllerReads : public ControllerFixture
    {
    public:
        ControllerReads() { makeController(); }

        juce::File backupParent() const { return home.home().getChildFile ("chosen"); }

        static juce::String decoderSentence (Bytes bytes)
        {
            return juce::String (qarn::domain::decodePatternDump (bytes.data(), bytes.size()).error);
        }

        /** The dump the simulator sends for the slot with the corruption the decoder refuses. */
        static Bytes refusedDump (int slot)
        {
            // Has to stay the same change as the simulator makes for Corruption::refusedByDecoder.
            // The expected status is built from this copy, so if the two drift apart the decoder
            // may give different reasons and the failed read test breaks.
            auto bytes = Td3moSimulator::initialDump (slot);
            bytes[12] = 0x10;
            return bytes;
        }
    };
}

TEST_F (ControllerReads, OneSlotGoesIntoTheCurrentMemorySlotAsOneUndoStep)
{
    p().selectSlot (5);
    // Gives the slot something other than what the unit holds, so the read makes a visible change
    // and undo has a pattern to bring back.
    fillSlot (5, memoryPattern (3));
    c().readCurrentSlot();
    // Texts count from 1 while slots count from 0: slot 5 is group 5 / 16 + 1 = 1, pattern 5 % 16
    // + 1 = 6.
    EXPECT_EQ (c().statusText(), "Reading group 1, pattern 6 from the unit...");
    // Checked before any turn has run, so the status and the state are set by the call itself and
    // not by the first reply.
    EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::ReadingSlot);

    // The read goes to the slot it started from, whatever is selected meanwhile.
    p().selectSlot (6);
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_EQ (c().statusText(), "Read group 1, pattern 6 from the unit. Ctrl+Z undoes it.");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_EQ (p().getSlotPattern (5), located (Td3moSimulator::initialPattern (5), 5));
    EXPECT_EQ (p().unitDumpOf (5), Td3moSimulator::initialDump (5));
    ASSERT_TRUE (p().getSlotSource (5).has_value());
    EXPECT_EQ (p().getSlotSource (5)->origin, qarn::SlotOrigin::unit);
    EXPECT_EQ (p().getSlotCarriedBytes (5)->addressBytes, (std::array<std::uint8_t, 2> { 0, 5 }));
    // Exactly one request went out: selecting slot 6 in between neither redirected the read nor
    // started another.
    EXPECT_EQ (receivedBytes(), (std::vector<Bytes> { requestFor (5) }));

    // Slot 6 is still selected, and undo acts on the selected slot's history, so slot 5 has to be
    // selected again first.
    p().selectSlot (5);
    EXPECT_EQ (p().undoText(), "Read from unit");
    ASSERT_TRUE (p().undo());
    EXPECT_EQ (p().getSlotPattern (5), located (memoryPattern (3), 5));
}

TEST_F (ControllerReads, ReadingWhatTheSlotAlreadyHoldsKeepsItsScale)
{
    // Puts in the very pattern the unit will send, so the read finds nothing to change in the
    // slot.
    fillSlot (2, Td3moSimulator::initialPattern (2));
    const qarn::SlotScale scale = qarn::domain::ScaleSpec { 3, 0x0ad5 };
    p().setSlotScale (2, scale);
    p().selectSlot (2);

    c().readCurrentSlot();
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_EQ (c().statusText(), "Read group 1, pattern 3 from the unit. Ctrl+Z undoes it.");
    EXPECT_EQ (p().getSlotScale (2), scale);
    // Although the pattern stayed the same, the read still counts: the unit's dump is remembered
    // and the slot's source becomes the unit.
    EXPECT_EQ (p().unitDumpOf (2), Td3moSimulator::initialDump (2));
    EXPECT_EQ (p().getSlotSource (2)->origin, qarn::SlotOrigin::unit);
}

TEST_F (ControllerReads, AFailedReadOfOneSlotSaysWhyAndChangesNothing)
{
    // Each row is one way for the reply to slot 4 to go wrong. The addresses 00 05 and 01 04 are
    // valid ones, for slots 5 and 20, so these rows show that a well-formed dump is refused as
    // well when it is not the one asked for.
    const struct
    {
        const char* name;
        Faults faults;
        // A function and not a string, so the expected text is built when the row is checked.
        std::function<juce::String()> status;
    } cases[] = {
        { "no reply", { .silent = true }, []
          { return "Nothing read from group 1, pattern 5: " + timeoutSentence (4) + " The editor is unchanged."; } },
        { "the cable pulled", { .unplugOnRequest = true }, []
          { return "Nothing read from group 1, pattern 5: " + timeoutSentence (4) + " The editor is unchanged."; } },
        { "a dump the decoder refuses", { .corruption = Corruption::refusedByDecoder }, []
          { return "Nothing loaded: the unit's reply for group 1, pattern 5 did not decode (" + decoderSentence (refusedDump (4)) + "). The editor is unchanged."; } },
        { "another slot's address", { .addressBytes = std::array<std::uint8_t, 2> { 0x00, 0x05 } }, []
          { return juce::String ("Nothing loaded: asked for group 1, pattern 5 but the reply is addressed to 00 05. The editor is unchanged."); } },
        { "another group's address", { .addressBytes = std::array<std::uint8_t, 2> { 0x01, 0x04 } }, []
          { return juce::String ("Nothing loaded: asked for group 1, pattern 5 but the reply is addressed to 01 04. The editor is unchanged."); } },
    };

    fillSlot (4, memoryPattern (9));
    p().selectSlot (4);
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // One row pulls the cable, so the rows after it need the connection set up again before
        // they can test their own fault.
        reconnect();
        unit.addRequestFaults (row.faults);
        const auto before = memory();

        c().readCurrentSlot();
        ASSERT_TRUE (runUntilQuiet());

        EXPECT_EQ (c().statusText(), row.status());
        EXPECT_TRUE (c().statusIsError());
        EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle);
        // The failed slot stays on record after the run has gone back to Idle.
        EXPECT_EQ (c().readSlot(), 4);
        EXPECT_EQ (memory(), before);
        // A refused reply must leave no trace in what the processor knows of the unit, or the slot
        // could later be taken as matching it.
        EXPECT_FALSE (p().unitDumpOf (4).has_value());
        EXPECT_FALSE (p().getSlotSource (4).has_value());
    }
}

//==============================================================================
// Read all

TEST_F (ControllerReads, ReadAllAsksOnceThenFillsEverySlotWithItsOwnUndoStep)
{
    fillSlot (0, memoryPattern (1));
    c().readAll();
    EXPECT_EQ (c().statusText(), "Read all: reading all 64 patterns from the unit, one at a time.");
    ASSERT_TRUE (runUntilQuiet());

    std::vector<Bytes> asked;
    for (int slot = 0; slot < 64; ++slot)
        asked.push_back (requestFor (slot));
    // Compares the whole list, so the slots must be asked for in order, each once, with no other
    // message in between.
    EXPECT_EQ (receivedBytes(), asked);

    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Read all from the unit?");
    // All 64 count as changed: slot 0 holds a test pattern, and the remaining slots do not yet
    // hold what the simulator sends.
    EXPECT_EQ (questions[0].text, "Put all 64 patterns read from the unit just now\ninto the pattern memory?\n\n64 slot(s) will change, edits there "
                                  "included. Each can be undone in its own slot (select it, then Ctrl+Z). Nothing is sent to the unit.");
    EXPECT_EQ (questions[0].okText, "Load");
    EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle) << "idle while the question is open";
    EXPECT_EQ (p().getSlotPattern (0), located (memoryPattern (1), 0)) << "nothing changes before the answer";
    // What the unit holds is recorded as the replies come in, apart from the question, which
    // decides about the memory alone.
    EXPECT_EQ (p().unitDumpOf (63), Td3moSimulator::initialDump (63)) << "but the processor knows the unit";

    answer (true);
    EXPECT_EQ (c().statusText(), "Read all 64 patterns from the unit into the memory. Each slot's Ctrl+Z undoes it there.");
    EXPECT_FALSE (c().statusIsError());
    for (int slot = 0; slot < 64; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (p().getSlotPattern (slot), located (Td3moSimulator::initialPattern (slot), slot));
        EXPECT_TRUE (p().isSlotFilled (slot));
        EXPECT_EQ (p().getSlotSource (slot)->origin, qarn::SlotOrigin::unit);
    }
    // The undo step carries the name of this action, different from "Read from unit" for a single
    // slot.
    EXPECT_EQ (p().undoText(), "Read all");

    // Again: nothing changes now, so no question.
    questions.clear();
    // The second run reads the same patterns the memory now holds. The list was cleared first, so
    // an empty list means no question was asked this time.
    c().readAll();
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (c().statusText(), "Read all 64 patterns from the unit into the memory. Each slot's Ctrl+Z undoes it there.");
}

TEST_F (ControllerReads, ADeclinedReadAllLoadsNothingButTheUnitStaysKnown)
{
    c().readAll();
    ASSERT_TRUE (runUntilQuiet());
    // Taken while the question is open, so the comparison shows that declining changes nothing.
    const auto before = memory();
    answer (false);

    EXPECT_EQ (c().statusText(), "Nothing loaded: cancelled.");
    // Declining is the user's own choice and is not shown as an error, unlike a failed read.
    EXPECT_FALSE (c().statusIsError());
    EXPECT_EQ (memory(), before);
    EXPECT_EQ (p().unitDumpOf (17), Td3moSimulator::initialDump (17));
}

TEST_F (ControllerReads, ReadAllChangesNothingUnlessEverySlotWasRead)
{
    unit.setSlotFaults (30, { .silent = true });
    const auto before = memory();
    c().readAll();
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (c().statusText(), "Read all: only 63 of 64 slots could be read, so the memory is unchanged. Check the cable and the MIDI ports, then try again.");
    EXPECT_TRUE (c().statusIsError());
    EXPECT_EQ (memory(), before);
    // The silent slot was asked once and the run went on past it to slot 63: a single timeout
    // neither stops Read all nor causes a second request.
    EXPECT_EQ (receivedBytes().size(), 64u);
    EXPECT_FALSE (p().unitDumpOf (30).has_value());
    EXPECT_EQ (p().unitDumpOf (29), Td3moSimulator::initialDump (29));
    EXPECT_EQ (p().unitDumpOf (31), Td3moSimulator::initialDump (31));
}

TEST_F (ControllerReads, AReplyNamingAnotherSlotIsNeverTakenForTheSlotAskedFor)
{
    // Slot 9's answer is slot 8's dump: a late answer to the request before it looks like that.
    unit.setSlotFaults (9, { .dumpOfSlot = 8 });
    // Slot 20 has the address 01 04, so this reply claims to be for slot 36.
    unit.setSlotFaults (20, { .addressBytes = std::array<std::uint8_t, 2> { 0x02, 0x04 } });
    fillSlot (9, memoryPattern (5));

    c().readAll();
    ASSERT_TRUE (runUntilQuiet());
    ASSERT_EQ (questions.size(), 1u);
    // 64 slots less the two with a wrong address.
    EXPECT_TRUE (questions[0].text.contains ("\n\n62 slot(s) will change")) << questions[0].text;
    answer (true);

    // A dump with another slot's address is counted as one that did not decode, even when its
    // content is sound. Unlike a missing reply, it does not stop the remaining slots from being
    // loaded.
    EXPECT_EQ (c().statusText(), "Read all 64 patterns from the unit into the memory. 2 did not decode and were left as they were. Each "
                                 "slot's Ctrl+Z undoes it there.");
    EXPECT_EQ (p().getSlotPattern (9), located (memoryPattern (5), 9));
    EXPECT_EQ (p().getSlotPattern (20), located (qarn::domain::makeEmptyPattern(), 20));
    EXPECT_EQ (p().getSlotPattern (8), located (Td3moSimulator::initialPattern (8), 8));
    EXPECT_FALSE (p().unitDumpOf (9).has_value());
    EXPECT_FALSE (p().unitDumpOf (20).has_value());
}

//==============================================================================
// Backup

TEST_F (ControllerReads, ABackupWritesATimestampedFolderAndLeavesTheMemoryAlone)
{
    const auto before = memory();
    c().backup (backupParent().getFullPathName());
    EXPECT_EQ (c().statusText(), "Backup: reading all 64 patterns, one at a time. Nothing on the unit changes.");
    // The progress already names the first slot before any reply has come, so it counts the slot
    // being read and not those finished.
    EXPECT_EQ (c().progressText(), "Backup: 1 of 64");
    ASSERT_TRUE (runUntilQuiet());

    const auto folders = backupParent().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    const auto folder = folders[0];
    // The question marks are escaped because two of them followed by a dash form a trigraph in
    // older C++ and could be turned into another character.
    EXPECT_TRUE (folder.getFileName().matchesWildcard ("backup_\?\?\?\?-\?\?-\?\?_\?\?-\?\?-\?\?", false)) << folder.getFileName();
    EXPECT_EQ (c().statusText(), "Backup complete: all 64 patterns saved to " + folder.getFullPathName());
    EXPECT_FALSE (c().statusIsError());
    EXPECT_EQ (p().getLastBackupFolder(), folder.getFullPathName());
    // 64 single pattern files plus all.syx and summary.txt.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 66);
    // 64 dumps of 123 bytes each, joined with nothing added: 64 * 123 = 7872.
    EXPECT_EQ (folder.getChildFile ("all.syx").getSize(), 7872);
    EXPECT_EQ (folder.getChildFile ("group4_pattern16.syx").getSize(), 123);
    EXPECT_EQ (memory(), before);
    EXPECT_TRUE (questions.empty());
}

TEST_F (ControllerReads, ABackupNameThatIsTakenGetsASuffixAndTheEarlierFolderIsUntouched)
{
    // Every name the next seconds could give is taken, so the backup must add "_2".
    const auto now = juce::Time::getCurrentTime();
    juce::StringArray taken;
    // The name comes from the clock, so the names from now to 29 seconds ahead are all taken. A
    // backup that chose its name later than that would find a free one and the "_2" would be
    // missing.
    for (int s = 0; s < 30; ++s)
    {
        const auto name = "backup_" + (now + juce::RelativeTime::seconds (s)).formatted ("%Y-%m-%d_%H-%M-%S");
        ASSERT_TRUE (backupParent().getChildFile (name).createDirectory());
        // A marker in each earlier folder; the last loop reads it back to show that none was
        // written into.
        ASSERT_TRUE (backupParent().getChildFile (name).getChildFile ("summary.txt").replaceWithText ("earlier"));
        taken.add (name);
    }

    c().backup (backupParent().getFullPathName());
    ASSERT_TRUE (runUntilQuiet());

    const auto path = p().getLastBackupFolder();
    const auto made = juce::File (path);
    EXPECT_TRUE (made.getFileName().endsWith ("_2")) << path;
    // Without its last two characters, the "_2", the name must be one of those taken, so the
    // suffix was added to a real clash.
    EXPECT_TRUE (taken.contains (made.getFileName().dropLastCharacters (2))) << path;
    EXPECT_EQ (made.getChildFile ("all.syx").getSize(), 7872);
    for (const auto& name : taken)
        EXPECT_EQ (backupParent().getChildFile (name).getChildFile ("summary.txt").loadFileAsString(), "earlier") << name;
}

TEST_F (ControllerReads, ABackupThatCannotBeSavedSaysSoWhereverItFails)
{
    const auto blocker = home.home().getChildFile ("not-a-folder");
    // A plain file where the parent folder should be, so no folder can be created below it.
    ASSERT_TRUE (blocker.replaceWithText ("a file"));

    c().backup (blocker.getFullPathName());
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_TRUE (c().statusText().startsWith ("Backup NOT saved: Could not create the backup folder " + blocker.getFullPathName() + "/backup_"))
        << c().statusText();
    EXPECT_TRUE (c().statusIsError());
    EXPECT_EQ (p().getLastBackupFolder(), "");
    EXPECT_EQ (blocker.loadFileAsString(), "a file");
    // The failure comes only after the reading, and the dumps already received are not thrown away
    // with it.
    EXPECT_EQ (p().unitDumpOf (40), Td3moSimulator::initialDump (40)) << "what was read is still known";

    // Where no full path is given, nothing is asked of the unit at all.
    const auto received = unit.received().size();
    c().backup ("relative/folder");
    EXPECT_EQ (c().statusText(), "Backup NOT saved: \"relative/folder\" is not a full folder path.");
    EXPECT_TRUE (c().statusIsError());
    {
        // The changed HOME lives only inside these braces. With no folder given the backup needs
        // the documents folder, which cannot be found from a home that is not an absolute path.
        ScopedEnvironment noHome ("HOME", "not/absolute");
        c().backup ({});
        EXPECT_EQ (c().statusText(), "Backup NOT saved: the documents folder could not be found.");
        EXPECT_TRUE (c().statusIsError());
    }
    // One turn lets out anything the two refused calls might have queued, so that the unchanged
    // count below means something.
    turn();
    EXPECT_EQ (unit.received().size(), received);
    EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle);
}

TEST_F (ControllerReads, ABackupWhoseFirstThreeSlotsTimeOutStopsAndStillWritesItsSummary)
{
    for (const auto slot : { 0, 1, 2 })
        unit.setSlotFaults (slot, { .silent = true });

    c().backup ({});
    ASSERT_TRUE (runUntilQuiet());

    // Three requests and no more: slots 3 to 63 are not asked for once the first three have timed
    // out, and none of the three is tried twice.
    EXPECT_EQ (receivedBytes(), (std::vector<Bytes> { requestFor (0), requestFor (1), requestFor (2) }));
    const auto folders = qarn::device::defaultBackupFolder().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (c().statusText(), "Backup INCOMPLETE: 0 of 64 saved to " + folders[0].getFullPathName() + ". See summary.txt there.");
    EXPECT_TRUE (c().statusIsError());
    EXPECT_TRUE (folders[0].getChildFile ("summary.txt").existsAsFile());
    // The folder and the summary are made even with nothing saved, but the joined file is left
    // out.
    EXPECT_FALSE (folders[0].getChildFile ("all.syx").exists());
    EXPECT_EQ (p().getLastBackupFolder(), "") << "only a complete backup counts";
}

TEST_F (ControllerReads, ABackupKeepsAMisaddressedReplyWithAWarningOnEachWrongAddressByte)
{
    // Slot 9 belongs at address 00 09, so both bytes are wrong here and each should get its own
    // warning.
    unit.setSlotFaults (9, { .addressBytes = std::array<std::uint8_t, 2> { 0x01, 0x08 } });
    c().backup ({});
    ASSERT_TRUE (runUntilQuiet());

    // The last backup folder is recorded only for a complete backup, so a usable path here shows
    // that a wrong address does not make one incomplete.
    const auto folder = juce::File (p().getLastBackupFolder());
    ASSERT_TRUE (folder.isDirectory()) << c().statusText();
    juce::StringArray lines;
    lines.addLines (folder.getChildFile ("summary.txt").loadFileAsString());
    // Index 16 is where slot 9's line falls in the summary; adding or removing lines above it
    // means changing this number.
    EXPECT_TRUE (lines[16].startsWith ("group 1, pattern 10 123 bytes, address 01 08, 10 steps, ")) << lines[16];
    // The bytes are counted from 0: f0, six more head bytes and the command 78 fill 0 to 7, so the
    // two address bytes are 8 and 9.
    EXPECT_TRUE (lines[16].endsWith (" WARNING: byte 8 is 01, expected 00. WARNING: byte 9 is 08, expected 09.")) << lines[16];
    EXPECT_EQ (folder.getChildFile ("group1_pattern10.syx").getSize(), 123) << "kept byte for byte";
    EXPECT_FALSE (p().unitDumpOf (9).has_value()) << "but not as the unit's dump of the slot";
}

//==============================================================================
// Bad input

TEST_F (ControllerReads, RepliesOfAnyLengthAndContentNeverChangeAMemorySlotTheyDoNotDecodeInto)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random (16);
    for (int slot = 0; slot < 48; ++slot)
    {
        // A message the link takes for a pattern dump: the unit's head, command 78, then noise.
        Bytes bytes { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x78 };
        // 0 to 199 bytes of noise, so the messages run from 9 bytes, just head and end, to 208,
        // both shorter and longer than a real dump of 123.
        const auto length = static_cast<std::size_t> (random() % 200);
        // Kept below 80 hex, since in MIDI a higher value is a status byte and would break off the
        // message before its end.
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back (static_cast<std::uint8_t> (random() % 0x80));
        bytes.push_back (0xf7);
        unit.setSlotBytes (slot, bytes);
    }
    fillSlot (3, memoryPattern (3));
    const auto before = memory();

    c().readAll();
    ASSERT_TRUE (runUntilQuiet());
    // Slots 48 to 63 still send proper dumps that differ from the memory, and those are what the
    // question is about.
    if (! questions.empty())
        answer (true);

    EXPECT_TRUE (c().statusText().startsWith ("Read all 64 patterns from the unit into the memory. 48 did not decode")) << c().statusText();
    for (int slot = 0; slot < 48; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (p().getSlotPattern (slot), before[static_cast<std::size_t> (slot)]);
        EXPECT_FALSE (p().unitDumpOf (slot).has_value());
    }
    // The bad replies before them must not keep the last 16 slots from loading.
    for (int slot = 48; slot < 64; ++slot)
        EXPECT_EQ (p().getSlotPattern (slot), located (Td3moSimulator::initialPattern (slot), slot));

    // The same replies are kept as they came by a backup.
    c().backup ({});
    ASSERT_TRUE (runUntilQuiet());
    const auto folder = juce::File (p().getLastBackupFolder());
    juce::MemoryBlock kept;
    // File names count from 1, so group1_pattern06 is slot 5, one of those that sent noise.
    ASSERT_TRUE (folder.getChildFile ("group1_pattern06.syx").loadFileAsData (kept));
    const auto expected = unit.slotBytes (5);
    EXPECT_EQ (Bytes (static_cast<const std::uint8_t*> (kept.getData()), static_cast<const std::uint8_t*> (kept.getData()) + kept.getSize()), expected);
}
