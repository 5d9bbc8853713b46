// Send all through the device controller on the real processor and the simulated TD-3-MO: the
// automatic backup first, one question for every differing slot, the writes in ascending order,
// the stop at the first slot that does not verify, and every way it ends with nothing written.
#include "ControllerFixture.h"
#include "support/ScopedEnvironment.h"

using namespace qarn::test;
using Faults = Td3moSimulator::Faults;

namespace
{
    // Splits a run at its question: readPhase() goes as far as the question and answer() carries
    // on from there. The tests then compare three things: the controller's texts, the log of
    // messages that reached the unit, and the bytes its slots end up with.
    class ControllerSendAll : public ControllerFixture
    {
    public:
        ControllerSendAll() { makeController(); }

        /** Runs the reading phase up to the question, or to its end. */
        void readPhase()
        {
            // A failing ASSERT leaves just this helper, not the test that called it, so a test
            // that goes on to index the questions checks their number itself first.
            c().sendAll();
            ASSERT_TRUE (runUntilQuiet());
        }

        /** The one automatic backup folder, once it is there. */
        juce::File automaticBackup() const
        {
            const auto folders = qarn::device::defaultBackupFolder().findChildFiles (juce::File::findDirectories, false);
            // No folder, or more than one, gives an empty File, so a leftover backup makes the
            // path checks fail instead of matching the wrong run. A test that runs several reading
            // phases has to delete the earlier folder before it asks for the path.
            return folders.size() == 1 ? folders[0] : juce::File();
        }

        /** The messages after the 64 reads of the reading phase that followed the mark: R a dump
            request, W a written dump, each with its slot. */
        std::vector<std::string> writePhaseLog (std::size_t mark = 0) const
        {
            std::vector<std::string> log;
            const auto received = unit.received();
            // With fewer than 64 messages since the mark the loop does not run and the log is
            // empty. With 70 messages and a mark of 0 it lists the last six, two whole slot
            // writes.
            for (auto i = mark + 64; i < received.size(); ++i)
            {
                // Only the length tells the kinds apart: 11 bytes is a request and anything else
                // counts as a write. The slot comes from two bytes, so 1 and 3 give 1 * 16 + 3 =
                // slot 19.
                const auto& bytes = received[i].bytes;
                log.push_back ((bytes.size() == 11 ? "R" : "W") + std::to_string (bytes[8] * 16 + bytes[9]));
            }
            return log;
        }

        // The log expected when slots are written in full: the read before, the write and the read
        // back. { 10, 11 } gives R10 W10 R10 R11 W11 R11. The order of the list is kept, so
        // comparing against it also checks the order of the run.
        static std::vector<std::string> writesOf (std::initializer_list<int> slots)
        {
            std::vector<std::string> log;
            for (const auto slot : slots)
                for (const auto* kind : { "R", "W", "R" })
                    log.push_back (kind + std::to_string (slot));
            return log;
        }
    };
}

// Follows a whole run that succeeds, from the first status text through the backup and the
// question to the bytes in the unit.
TEST_F (ControllerSendAll, TwentyDifferingSlotsAreAskedForOnceAndWrittenInAscendingOrder)
{
    for (int slot = 0; slot < 20; ++slot)
        fillSlot (slot, memoryPattern (slot));
    fillSlot (40, Td3moSimulator::initialPattern (40));   // the same on both sides: never written

    c().sendAll();
    // Both texts are checked before any message is processed, so sendAll() has to set them before
    // it returns, with the first slot already counted as 1 of 64.
    EXPECT_EQ (c().statusText(), "Send all: reading all 64 slots first (saved as an automatic backup).");
    EXPECT_EQ (c().progressText(), "Send all, reading the unit: 1 of 64");
    ASSERT_TRUE (runUntilQuiet());

    const auto folder = automaticBackup();
    ASSERT_TRUE (folder.isDirectory());
    EXPECT_TRUE (folder.getFileName().startsWith ("before_send_all_")) << folder.getFullPathName();
    // 64 slots of 123 bytes each make 7872, so the file holds a full dump of the unit.
    EXPECT_EQ (folder.getChildFile ("all.syx").getSize(), 7872);
    // The folder is on record while the question is still open, so it stays known whatever the
    // answer is.
    EXPECT_EQ (p().getLastBackupFolder(), folder.getFullPathName());

    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Send all to the TD-3-MO?");
    EXPECT_EQ (questions[0].okText, "Write 20");
    // The list names 16 slots and sums up the rest: 20 - 16 = 4 more. Slots count from 0 in the
    // code and from 1 in the text, so slot 15 is the last one named, as group 1, pattern 16.
    EXPECT_EQ (questions[0].text,
               "Write 20 patterns from the memory to the unit, each to its own slot:\n\n"
               "group 1, pattern 1, group 1, pattern 2, group 1, pattern 3, group 1, pattern 4, group 1, pattern 5, group 1, pattern 6, "
               "group 1, pattern 7, group 1, pattern 8, group 1, pattern 9, group 1, pattern 10, group 1, pattern 11, group 1, pattern 12, "
               "group 1, pattern 13, group 1, pattern 14, group 1, pattern 15, group 1, pattern 16, and 4 more\n\n"
               "These slots differ from what the unit holds now; every other slot is left alone. Slots never loaded or edited here are never "
               "sent.\n\nEach slot is read again just before its write, written, then read back and compared byte for byte. The first one that "
               "does not match stops the run.\n\nThe unit as it was a moment ago is saved in:\n" +
                   folder.getFullPathName() + "\n\nStop the unit's sequencer first.");
    EXPECT_EQ (c().statusText(), "Send all: 20 slot(s) differ. Waiting for you to confirm...");
    // Unlike a single write, which keeps its run state while it asks, Send all is Idle here.
    // Things can therefore change before the answer comes, and the yes has to check again whether
    // it may write.
    EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle);
    EXPECT_TRUE (writePhaseLog().empty());

    answer (true);
    EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::SendAllWriting);
    EXPECT_EQ (c().statusText(), "Send all: group 1, pattern 1 (1 of 20)...");
    EXPECT_EQ (c().progressText(), "Send all: writing 1 of 20");
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_EQ (c().statusText(), "Send all complete: 20 of 20 written and verified. The unit before: " + folder.getFullPathName());
    EXPECT_FALSE (c().statusIsError());
    // Sixty messages, three for each of the twenty slots. Slot 40 is missing from them, which is
    // the real proof that it was left alone: its bytes would look the same after a write of the
    // same pattern.
    EXPECT_EQ (writePhaseLog(), writesOf ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 }));
    for (int slot = 0; slot < 20; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (unit.slotBytes (slot), writeOf (memoryPattern (slot), slot));
        // After a verified write the processor must hold exactly the bytes the unit now holds as
        // its record of that slot, and name the unit as the slot's source.
        EXPECT_EQ (p().unitDumpOf (slot), unit.slotBytes (slot));
        EXPECT_EQ (p().getSlotSource (slot)->origin, qarn::SlotOrigin::unit);
    }
    EXPECT_EQ (unit.slotBytes (40), Td3moSimulator::initialDump (40));
    EXPECT_EQ (folder.getChildFile ("group1_pattern01.syx").getSize(), 123) << "the backup holds the unit as it was";
}

// Muted steps count as rests both when slots are compared and when they are written. Slot 2 must
// drop out for that reason, and slot 7 must bring both warnings into the question.
TEST_F (ControllerSendAll, OneDifferingSlotIsNamedInTheSingularWithItsMutedStepsAndLowNotes)
{
    // Slot 2 differs from the unit only in a step that is muted here: as heard, it is the same.
    auto onUnit = qarn::domain::makeEmptyPattern();
    onUnit.entries[0] = { 30, 0, 0, 0, 0 };
    onUnit.entries[1] = { 32, 1, 0, 0, 0 };
    onUnit.stepCount = 4;
    unit.setSlotBytes (2, writeOf (onUnit, 2));
    auto inMemory = onUnit;
    // Memory now has a note on step 3 where the unit has a rest. Bit 2 of the mute mask silences
    // that same step, so the two patterns are equal as heard.
    inMemory.entries[2].rest = 0;
    fillSlot (2, inMemory);
    p().setMuteMask (2, 1u << 2);

    // Slot 7: a note below C1 on step 1, step 2 muted.
    auto seven = memoryPattern (7);
    // Note 3 is under the limit the question warns about, and it is the one note counted in "1
    // note(s) in 1 of these slots".
    seven.entries[0].note = 3;
    fillSlot (7, seven);
    // Bit n of the mask stands for step n + 1, so bit 1 shows up in the question as step 2.
    p().setMuteMask (7, 1u << 1);

    readPhase();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].okText, "Write 1");
    const auto folder = automaticBackup().getFullPathName();
    // The warnings cover just the slots about to be written: slot 2 has a muted step too, but it
    // is not named.
    EXPECT_EQ (questions[0].text,
               "Write 1 pattern from the memory to the unit, each to its own slot:\n\ngroup 1, pattern 8\n\n"
               "These slots differ from what the unit holds now; every other slot is left alone. Slots never loaded or edited here are never "
               "sent.\n\nEach slot is read again just before its write, written, then read back and compared byte for byte. The first one that "
               "does not match stops the run.\n\nThe unit as it was a moment ago is saved in:\n" +
                   folder + "\n\nStop the unit's sequencer first.\n\nMUTED STEPS are written as RESTS, as you hear them: group 1, pattern 8 (step 2). On "
                            "the unit those notes are gone; in Vantorel they stay, muted.\n\n1 note(s) in 1 of these slots are below C1. SynthTribe does "
                            "not go that low, and whether the unit stores and plays them as notes is UNKNOWN. The read-backs will show whether it keeps "
                            "the bytes.");
    EXPECT_EQ (c().statusText(), "Send all: 1 slot(s) differ. Waiting for you to confirm...");

    answer (true);
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_EQ (c().statusText(), "Send all complete: 1 of 1 written and verified. The unit before: " + folder);
    EXPECT_EQ (writePhaseLog(), writesOf ({ 7 }));
    // The expected bytes come from the pattern with its mutes applied. The plain memory pattern
    // would still have the muted note in it.
    EXPECT_EQ (unit.slotBytes (7), writeOf (p().getSlotPatternWithMutes (7), 7));
}

// Comparing needs the reading phase, so the 64 reads and the backup happen even though there turns
// out to be nothing to write. The first slot, the last and one between them are filled.
TEST_F (ControllerSendAll, AUnitThatHoldsEveryPatternAlreadyIsLeftAloneWithoutAQuestion)
{
    for (const auto slot : { 0, 17, 63 })
        fillSlot (slot, Td3moSimulator::initialPattern (slot));
    readPhase();

    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (c().statusText(), "Send all: the unit already holds every pattern in memory. Nothing written. (The unit as read is saved in " + automaticBackup().getFullPathName() + ".)");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_TRUE (writePhaseLog().empty());
}

// Two ways to fail at the third slot, one after its write was sent and one before. Only the first
// leaves something to restore, and neither may touch the slots that follow.
TEST_F (ControllerSendAll, AStopAtTheThirdOfFiveSaysHowManyWereWrittenAndStartsNoFourth)
{
    const auto readBeforeOfTheThird = [] (ControllerSendAll& t)
    {
        // The reading phase's 64 requests, then two whole writes of three messages each.
        for (int i = 0; i < 64 + 6; ++i)
            t.unit.addRequestFaults ({});
        t.unit.addRequestFaults ({ .silent = true });
    };

    // The verdict is the middle part of the final status. The log lists what reached the unit
    // after the reading phase, so the second row ends at R12 with no W12.
    const struct
    {
        const char* name;
        std::function<void (ControllerSendAll&)> fault;
        juce::String verdict;
        bool restorePoint;
        std::vector<std::string> log;
    } cases[] = {
        { "the third does not read back as written", [] (ControllerSendAll& t)
          { t.unit.setSlotFaults (12, { .ignoreWrite = true }); },
          "MISMATCH: the slot does not read back as sent. (the unit replied 01 00 00 (LIKELY \"accepted\").)", true, writesOf ({ 10, 11, 12 }) },
        { "the third's read before gets no reply", readBeforeOfTheThird, "Nothing was written: the slot is untouched.", false, { "R10", "W10", "R10", "R11", "W11", "R11", "R12" } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // The controller works on the processor, so it has to go before the processor is replaced.
        controller.reset();
        processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, clock, ports);
        // The simulated unit is shared by the rows, so slots written in the row before must be put
        // back. Otherwise they would already match memory and no longer count as differing.
        for (int slot = 0; slot < 64; ++slot)
            unit.setSlotBytes (slot, Td3moSimulator::initialDump (slot));
        makeController();
        questions.clear();
        // With the previous row's folder gone, automaticBackup() finds exactly one again.
        qarn::device::defaultBackupFolder().deleteRecursively();
        const auto mark = unit.received().size();

        for (int slot = 10; slot < 15; ++slot)
            fillSlot (slot, memoryPattern (slot));
        // Faults are queued before the first read because the count of 70 starts there; any
        // message sent in between would shift the silent reply to another slot.
        row.fault (*this);
        readPhase();
        ASSERT_EQ (questions.size(), 1u);
        answer (true);
        ASSERT_TRUE (runUntilQuiet());

        // Slots 10 and 11 are the two that were verified, and slot 12 is the one called pattern
        // 13. The restore hint names the same slot 1-B5: A1 to A8 are slots 0 to 7, so B5 is 8 + 4
        // = 12.
        juce::String expected = "Send all STOPPED at group 1, pattern 13: " + row.verdict + " 2 of 5 were written and verified before it.";
        if (row.restorePoint)
            expected << " \"restore 1-B5\" puts that slot back.";
        expected << " The unit before: " << automaticBackup().getFullPathName();
        EXPECT_EQ (c().statusText(), expected);
        EXPECT_TRUE (c().statusIsError());
        EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle);
        EXPECT_EQ (c().hasRestorePoint(), row.restorePoint);

        EXPECT_EQ (writePhaseLog (mark), row.log);
        EXPECT_EQ (unit.slotBytes (13), Td3moSimulator::initialDump (13));
        EXPECT_EQ (unit.slotBytes (14), Td3moSimulator::initialDump (14));
        // Stopping undoes nothing: a slot verified before the stop keeps its new pattern.
        EXPECT_EQ (unit.slotBytes (11), writeOf (memoryPattern (11), 11));
        // A slot fault stays in force until it is cleared, so it would otherwise carry over into
        // the next row.
        unit.setSlotFaults (12, {});
    }
}

// Three ways to end without a write after a full reading phase: a no, a yes that can no longer be
// carried out, and no way to ask.
TEST_F (ControllerSendAll, ADeclinedOrNoLongerReadySendAllWritesNothing)
{
    fillSlot (3, memoryPattern (3));
    readPhase();
    answer (false);
    EXPECT_EQ (c().statusText(), "Send all cancelled. Nothing written.");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_TRUE (automaticBackup().getChildFile ("summary.txt").existsAsFile()) << "the automatic backup stays";
    EXPECT_TRUE (writePhaseLog().empty());

    // Yes, but the unit's output was closed while the question was open: the guard holds again.
    qarn::device::defaultBackupFolder().deleteRecursively();
    const auto mark = unit.received().size();
    questions.clear();
    readPhase();
    ASSERT_EQ (questions.size(), 1u);
    c().chooseOutput (-1);
    answer (true);
    turn();
    EXPECT_EQ (c().statusText(), "Send all cancelled. Nothing written.");
    // The text is the same as after a no. Only the error flag tells the user that the run was
    // refused although the answer was yes.
    EXPECT_TRUE (c().statusIsError()) << "the yes could not be carried out";
    EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle);
    // The 64 reads are all that arrived; not even the first slot's read before was sent after the
    // answer.
    EXPECT_EQ (unit.received().size(), mark + 64);
    EXPECT_EQ (unit.slotBytes (3), Td3moSimulator::initialDump (3));

    // Without a way to ask, nothing is written either.
    reconnect();
    c().confirm = nullptr;
    readPhase();
    EXPECT_EQ (c().statusText(), "Send all cancelled. Nothing written.");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_EQ (unit.slotBytes (3), Td3moSimulator::initialDump (3));
}

// A reply is matched by the slot it names as well as by its pattern. Judged by pattern alone, slot
// 9 would look equal and be skipped.
TEST_F (ControllerSendAll, AReplyNamingAnotherSlotCountsAsDifferingAndTheSlotIsWrittenAfterItsOwnRead)
{
    // Slot 9's answer in the reading phase is slot 8's dump, which is what memory slot 9 holds.
    for (int i = 0; i < 9; ++i)
        unit.addRequestFaults ({});
    unit.addRequestFaults ({ .dumpOfSlot = 8 });
    fillSlot (9, Td3moSimulator::initialPattern (8));

    readPhase();
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_TRUE (questions[0].text.startsWith ("Write 1 pattern from the memory to the unit, each to its own slot:\n\ngroup 1, pattern 10\n\n"))
        << questions[0].text;
    answer (true);
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_EQ (c().statusText(), "Send all complete: 1 of 1 written and verified. The unit before: " + automaticBackup().getFullPathName());
    EXPECT_EQ (unit.slotBytes (9), writeOf (Td3moSimulator::initialPattern (8), 9));
    EXPECT_EQ (writePhaseLog(), writesOf ({ 9 }));
}

// Goes through the obstacles in the order a run meets them: empty memory, no place for a backup, a
// folder that cannot be made, and an incomplete read. Each part checks how many messages the unit
// had received by then.
TEST_F (ControllerSendAll, NothingIsWrittenUnlessTheWholeUnitIsSavedFirst)
{
    // Despite its name this is no fixed mark: each call counts the messages again, and the total
    // grows from 0 to 64 to 128 through the test.
    const auto mark = [this]
    { return unit.received().size(); };

    // An empty memory: nothing even read.
    c().sendAll();
    EXPECT_EQ (c().statusText(), "Send all: no memory slot holds a pattern yet (read, load or edit one first). Nothing sent.");
    EXPECT_TRUE (c().statusIsError());
    turn();
    EXPECT_EQ (mark(), 0u);

    fillSlot (6, memoryPattern (6));
    {
        // The relative path lasts for this block only, because the parts below need a backup
        // folder that can be found.
        ScopedEnvironment noHome ("HOME", "not/absolute");
        c().sendAll();
        EXPECT_EQ (c().statusText(), "Send all stopped, nothing written: the automatic backup could not be saved: the documents folder could not be found.");
        EXPECT_TRUE (c().statusIsError());
        turn();
        EXPECT_EQ (mark(), 0u) << "nothing is asked of the unit";
    }

    // A backup folder that cannot be made.
    const auto backups = qarn::device::defaultBackupFolder();
    ASSERT_TRUE (backups.getParentDirectory().createDirectory());
    // A plain file now sits where the backup folder belongs, so no folder can be created beneath
    // it.
    ASSERT_TRUE (backups.replaceWithText ("in the way"));
    readPhase();
    EXPECT_TRUE (c().statusText().startsWith ("Send all stopped, nothing written: the automatic backup could not be saved: Could not create the "
                                              "backup folder " +
                                              backups.getFullPathName() + "/before_send_all_"))
        << c().statusText();
    EXPECT_TRUE (questions.empty());
    // This failure shows up only when saving, after all 64 reads, while the missing documents
    // folder was noticed before the first one.
    EXPECT_EQ (mark(), 64u);
    EXPECT_EQ (p().getLastBackupFolder(), "");
    ASSERT_TRUE (backups.deleteFile());

    // A reading phase with a slot that never answers.
    unit.setSlotFaults (40, { .silent = true });
    readPhase();
    // One silent slot does not end the reading: the other 63 are still read and saved, but a
    // partial backup is not enough to go on to the question.
    EXPECT_EQ (c().statusText(), "Send all stopped, nothing written: only 63 of 64 slots could be read. What was read is in " + automaticBackup().getFullPathName());
    EXPECT_TRUE (c().statusIsError());
    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (mark(), 128u);
    EXPECT_EQ (unit.slotBytes (6), Td3moSimulator::initialDump (6));
    // The incomplete folder stays on disk, but it must not be recorded as the last backup.
    EXPECT_EQ (p().getLastBackupFolder(), "");
}
