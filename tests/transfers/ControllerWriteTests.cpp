// Writing one slot through the device controller on the real processor and the simulated
// TD-3-MO: read before, question, write, status reply, read back and verdict; every fault of the
// unit ends in its verdict with the memory untouched; a write that did not verify leaves a
// restore point that a verified restore drops.
#include "ControllerFixture.h"
#include "device/SlotWriteSession.h"

using namespace qarn::test;
using Faults = Td3moSimulator::Faults;
using Status = Td3moSimulator::Status;
using Corruption = Td3moSimulator::Corruption;

namespace
{
    // The ending of a question when no backup is on record. A test that sets a backup folder has
    // to spell out its own text.
    const juce::String commonTail = "After the write the slot is read again and compared byte for byte.\n\nNo backup has been taken this session "
                                    "(\"backup\" makes one).\n\nStop the unit's sequencer first.";

    // Drives single writes and restores. logSince() shows how far a write got, from R for the read
    // alone to RWR for a full round with its read back, and freshStart() lets many faults run one
    // after another in a single test.
    class ControllerWrites : public ControllerFixture
    {
    public:
        ControllerWrites() { makeController(); }

        /** A fresh processor and controller, the unit's slot 5 as it came. */
        void freshStart()
        {
            // The order matters: the controller goes before the processor it works on, and the
            // unit is repaired and plugged in again before the new controller looks for its ports.
            // Queued request faults are not cleared here, so a case must queue no more than its
            // own messages use up.
            controller.reset();
            processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, clock, ports);
            unit.setSlotBytes (5, Td3moSimulator::initialDump (5));
            unit.setSlotFaults (5, {});
            unit.plugIn();
            makeController();
            ASSERT_TRUE (c().unitPortsOpen());
            questions.clear();
        }

        /** What reached the unit since the mark: R a dump request, W a written dump. */
        std::string logSince (std::size_t mark) const
        {
            std::string kinds;
            const auto received = unit.received();
            // One letter per message and no slot number, since these tests follow one slot at a
            // time. A length other than 11 or 123 shows as a question mark, so an unexpected
            // message cannot pass for a request or a write.
            for (auto i = mark; i < received.size(); ++i)
                kinds += received[i].bytes.size() == 11 ? 'R' : received[i].bytes.size() == 123 ? 'W'
                                                                                                : '?';
            return kinds;
        }

        /** Writes memory slot 5 to unit slot 5, answering the question with yes. */
        void writeFive (const std::function<void()>& beforeAnswer = {})
        {
            // Covers writes that end early as well: when the read before fails, no question opens
            // and the helper just returns. The optional callback runs while the question is open,
            // which is the moment to change something between asking and writing.
            c().writeSlot (5, 5);
            ASSERT_TRUE (runUntilQuiet());
            if (c().isQuestionOpen())
            {
                if (beforeAnswer)
                    beforeAnswer();
                answer (true);
                ASSERT_TRUE (runUntilQuiet());
            }
        }
    };
}

// The plain successful write, checked message by message on both sides of the question.
TEST_F (ControllerWrites, AWriteReadsFirstAsksThenWritesAndReadsBack)
{
    // The pattern made for 7 goes into slot 0 so that it differs from what the unit holds there;
    // an equal pattern would end as nothing to write, without a question.
    fillSlot (0, memoryPattern (7));
    c().writeCurrentSlot();
    // The texts are in place as soon as the call returns, before the unit has answered.
    EXPECT_EQ (c().statusText(), "Write to group 1, pattern 1: reading the slot first...");
    EXPECT_EQ (c().progressText(), "Writing...");
    ASSERT_TRUE (runUntilQuiet());

    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Write to the TD-3-MO?");
    EXPECT_EQ (questions[0].okText, "Write");
    EXPECT_EQ (questions[0].text, "Send the editor's pattern (memory slot group 1, pattern 1) to the same slot on the unit.\n\nThis REPLACES what the "
                                  "unit holds in group 1, pattern 1 now.\n\n" +
                                      commonTail);
    EXPECT_EQ (c().statusText(), "Write to group 1, pattern 1: waiting for you to confirm...");
    EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::WritingSlot) << "no other transfer while the question is open";
    EXPECT_EQ (receivedBytes(), (std::vector<Bytes> { requestFor (0) })) << "only the read before the write so far";

    const auto memoryBefore = memory();
    answer (true);
    ASSERT_TRUE (runUntilQuiet());

    const auto written = writeOf (memoryPattern (7), 0);
    // The whole exchange is compared, so an extra or repeated message would fail here just as a
    // missing one would.
    EXPECT_EQ (receivedBytes(), (std::vector<Bytes> { requestFor (0), written, requestFor (0) }));
    EXPECT_EQ (c().statusText(), "Verified: group 1, pattern 1 now holds this pattern, read back byte for byte. (the unit replied 01 00 00 (LIKELY "
                                 "\"accepted\").)");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_EQ (unit.slotBytes (0), written);
    // Verification updates what the processor knows about the unit, its dump and the slot's
    // source, while the patterns in memory stay as they were.
    EXPECT_EQ (p().unitDumpOf (0), written);
    EXPECT_EQ (p().getSlotSource (0)->origin, qarn::SlotOrigin::unit);
    EXPECT_EQ (memory(), memoryBefore);
    EXPECT_FALSE (c().hasRestorePoint());
}

// A no and a missing confirm callback end the same way: the read before has been sent and nothing
// after it.
TEST_F (ControllerWrites, ADeclinedWriteSendsOnlyTheReadBefore)
{
    fillSlot (0, memoryPattern (7));
    c().writeCurrentSlot();
    ASSERT_TRUE (runUntilQuiet());
    answer (false);
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_EQ (c().statusText(), "Cancelled: nothing was written.");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_EQ (receivedBytes(), (std::vector<Bytes> { requestFor (0) }));
    EXPECT_EQ (unit.slotBytes (0), Td3moSimulator::initialDump (0));

    // Without a way to ask, a write never goes ahead.
    c().confirm = nullptr;
    // The run still goes as far as the question; with no callback set, that counts as a no.
    c().writeCurrentSlot();
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_EQ (c().statusText(), "Cancelled: nothing was written.");
    EXPECT_EQ (unit.slotBytes (0), Td3moSimulator::initialDump (0));
}

// Fills the question with all its optional parts at once: mutes, a different target slot, a unit
// slot already known, a low note and a backup.
TEST_F (ControllerWrites, TheQuestionNamesBothSlotsTheMutedStepsLowNotesAndTheLastBackup)
{
    // Memory slot 5: notes on steps 1, 3 and 7, the first below C1, steps 3 and 7 muted.
    auto pattern = qarn::domain::makeEmptyPattern();
    // Rest flags belong to steps, but notes are stored in the order they sound. Entries 0, 1 and 2
    // therefore hold the notes of steps 1, 3 and 7.
    for (const auto step : { 0, 2, 6 })
        pattern.entries[static_cast<std::size_t> (step)].rest = 0;
    pattern.entries[0].note = 5;
    pattern.entries[1].note = 30;
    pattern.entries[2].note = 33;
    fillSlot (5, pattern);
    p().setMuteMask (5, (1u << 2) | (1u << 6));

    // The unit's slot 9 is known from a read.
    p().selectSlot (9);
    c().readCurrentSlot();
    ASSERT_TRUE (runUntilQuiet());
    // The path is set directly and no backup is run; the question just quotes it in place of the
    // line about no backup.
    p().setLastBackupFolder ("/music/backup_2024-03-05_07-08-09");
    const auto sourceOfNine = p().getSlotSource (9);
    ASSERT_TRUE (sourceOfNine.has_value());

    int pickedFor = -1;
    // The callback gets the memory slot and a function to hand the target to. It answers at once
    // with slot 9, and pickedFor starts at -1 so that a call for slot 5 can be told from no call
    // at all.
    c().chooseTarget = [&pickedFor] (int memorySlot, std::function<void (int)> chosen)
    {
        pickedFor = memorySlot;
        chosen (9);
    };
    p().selectSlot (5);
    c().writeCurrentSlot();
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_EQ (pickedFor, 5);
    ASSERT_EQ (questions.size(), 1u);
    // Of the notes 5, 30 and 33 only the first counts as below C1. Mask bits 2 and 6 appear as
    // steps 3 and 7, and unit slot 9 as group 1, pattern 10.
    EXPECT_EQ (questions[0].text,
               "MUTED STEPS ARE WRITTEN AS RESTS: steps 3, 7. The unit gets the pattern as you hear it, so those notes are not on the unit. In "
               "Vantorel they stay, muted (unmute them to hear them again).\n\n"
               "Send the editor's pattern (memory slot group 1, pattern 6) to group 1, pattern 10 on the unit. Vantorel's own group 1, pattern 10 "
               "is not changed.\n\n"
               "The unit still holds what this session last read from or wrote to that slot.\n\n"
               "1 note(s) are below C1. SynthTribe does not go that low, and whether the unit stores and plays them as notes is UNKNOWN. The "
               "read-back will show whether it keeps the bytes; listen to the unit to hear what it plays.\n\n"
               "After the write the slot is read again and compared byte for byte.\n\n"
               "Backup taken this session: /music/backup_2024-03-05_07-08-09\n\nStop the unit's sequencer first.");

    answer (true);
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_EQ (unit.slotBytes (9), writeOf (p().getSlotPatternWithMutes (5), 9)) << "written as heard, muted steps as rests";
    EXPECT_EQ (c().statusText(), "Verified: group 1, pattern 10 now holds this pattern, read back byte for byte. (the unit replied 01 00 00 "
                                 "(LIKELY \"accepted\").)");
    // Memory slot 9 still holds its own pattern, not the one now in the unit's slot 9, so its
    // source must not change.
    EXPECT_EQ (p().getSlotSource (9), sourceOfNine) << "a write to another slot marks no source";
}

// One row per fault, all for slot 5. Failures before the write leave the slot untouched with no
// restore point; failures after it leave a restore point; and an odd status reply is only
// reported, because the read back decides.
TEST_F (ControllerWrites, EachFaultOfTheUnitEndsInItsVerdictAndNoMemorySlotChanges)
{
    const juce::String untouched = "Nothing was written: the slot is untouched.";
    // Ends with an open bracket, which the rows close with their own account of the unit's status
    // reply.
    const juce::String verified = "Verified: group 1, pattern 6 now holds this pattern, read back byte for byte. (";
    const juce::String restoreHint = " \"restore 1-A6\" puts the slot back.";
    const auto written = writeOf (memoryPattern (7), 5);

    // setUp runs before the write starts and beforeAnswer while the question is open; either may
    // be empty. unitWritten tells whether the slot ends up with exactly the bytes sent, so it is
    // false when the unit stores them changed.
    const struct
    {
        const char* name;
        std::function<void (ControllerWrites&)> setUp;
        std::function<void (ControllerWrites&)> beforeAnswer;
        juce::String status;
        bool error;
        bool restorePoint;
        std::string log;
        bool unitWritten;
    } cases[] = {
        { "no reply to the read before", [] (ControllerWrites& t)
          { t.unit.addRequestFaults ({ .silent = true }); },
          {},
          untouched,
          true,
          false,
          "R",
          false },
        { "a read before that does not decode", [] (ControllerWrites& t)
          { t.unit.addRequestFaults ({ .corruption = Corruption::refusedByDecoder }); },
          {},
          untouched,
          true,
          false,
          "R",
          false },
        { "a read before naming another slot",
          [] (ControllerWrites& t)
          { t.unit.addRequestFaults ({ .addressBytes = std::array<std::uint8_t, 2> { 0x00, 0x04 } }); },
          {},
          untouched,
          true,
          false,
          "R",
          false },
        { "the slot changed on the unit since it was read",
          [] (ControllerWrites& t)
          {
              // The read gives the session a known state of the slot but also loads the unit's
              // pattern into memory slot 5, so the test pattern has to be filled in again
              // afterwards. Only then does the slot change on the unit, behind the controller's
              // back.
              t.p().selectSlot (5);
              t.c().readCurrentSlot();
              ASSERT_TRUE (t.runUntilQuiet());
              t.fillSlot (5, memoryPattern (7));
              t.unit.changeSlot (5);
          },
          {},
          untouched + " The slot changed since Vantorel last read or wrote it: read it first.",
          true,
          false,
          "R",
          false },
        { "the unit says not accepted but stores it", [] (ControllerWrites& t)
          { t.unit.setSlotFaults (5, { .status = Status::notAccepted }); },
          {},
          verified + "the unit replied 01 00 01 (LIKELY \"NOT accepted\").)",
          false,
          false,
          "RWR",
          true },
        { "no status reply", [] (ControllerWrites& t)
          { t.unit.setSlotFaults (5, { .status = Status::none }); },
          {},
          verified + "no status reply.)",
          false,
          false,
          "RWR",
          true },
        { "a status code not seen before", [] (ControllerWrites& t)
          { t.unit.setSlotFaults (5, { .status = Status::code05 }); },
          {},
          verified + "the unit replied 01 00 05 (a status code not seen before).)",
          false,
          false,
          "RWR",
          true },
        { "a status reply of twelve bytes", [] (ControllerWrites& t)
          { t.unit.setSlotFaults (5, { .status = Status::twelveBytes }); },
          {},
          verified + "the unit replied with something unexpected: F0 00 20 32 00 01 0A 01 00 00 00 F7.)",
          false,
          false,
          "RWR",
          true },
        { "the write ignored", [] (ControllerWrites& t)
          { t.unit.setSlotFaults (5, { .ignoreWrite = true }); },
          {},
          "MISMATCH: the slot does not read back as sent. (the unit replied 01 00 00 (LIKELY \"accepted\").)" + restoreHint,
          true,
          true,
          "RWR",
          false },
        { "the write stored changed", [] (ControllerWrites& t)
          { t.unit.setSlotFaults (5, { .changeOnStore = true }); },
          {},
          "MISMATCH: the slot does not read back as sent. (the unit replied 01 00 00 (LIKELY \"accepted\").)" + restoreHint,
          true,
          true,
          "RWR",
          false },
        { "no reply to the read back", [] (ControllerWrites& t)
          {
              // The read before and the write take the two normal entries, so the silence falls on
              // the read back. The unit has stored the pattern by then, but the controller has no
              // way to know, hence UNKNOWN.
              t.unit.addRequestFaults ({});
              t.unit.addRequestFaults ({});
              t.unit.addRequestFaults ({ .silent = true });
          },
          {},
          "UNKNOWN: the slot may or may not have changed. Read it to check." + restoreHint,
          true,
          true,
          "RWR",
          true },
        { "the cable pulled as the write arrives", [] (ControllerWrites& t)
          {
              // The second entry meets the write itself: it arrives and is logged, giving RW, but
              // the slot keeps its old bytes and no read back can follow.
              t.unit.addRequestFaults ({});
              t.unit.addRequestFaults ({ .unplugOnRequest = true });
          },
          {},
          "UNKNOWN: the slot may or may not have changed. Read it to check." + restoreHint,
          true,
          true,
          "RW",
          false },
        { "the output closed before the answer", {}, [] (ControllerWrites& t)
          { t.c().chooseOutput (-1); },
          untouched,
          true,
          false,
          "R",
          false },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        freshStart();
        fillSlot (5, memoryPattern (7));
        // An empty std::function tests as false; calling it would throw.
        if (row.setUp)
            row.setUp (*this);
        // Memory and mark are taken after setUp, because one row reads the slot there. That read
        // changes memory and adds a message, and neither belongs to the write under test.
        const auto before = memory();
        const auto mark = unit.received().size();

        writeFive ([&]
                   { if (row.beforeAnswer) row.beforeAnswer (*this); });

        EXPECT_EQ (c().statusText(), row.status);
        EXPECT_EQ (c().statusIsError(), row.error);
        EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle);
        EXPECT_EQ (c().hasRestorePoint(), row.restorePoint);
        EXPECT_EQ (c().restoreButtonText(), row.restorePoint ? "restore 1-A6" : "restore");
        EXPECT_EQ (logSince (mark), row.log);
        EXPECT_EQ (memory(), before);
        // When the read back is lost, the unit holds the written bytes and yet the row is an
        // error. The check after this one then makes sure that the processor does not claim to
        // know them.
        EXPECT_EQ (unit.slotBytes (5) == written, row.unitWritten);
        // The processor takes the written bytes as the unit's only after a verified write.
        EXPECT_EQ (p().unitDumpOf (5) == std::optional<Bytes> (written), ! row.error);
    }
}

// The unit stores something other than what was sent, so the old bytes, the new ones and the
// stored ones all differ, and a restore has real work to do.
TEST_F (ControllerWrites, AWriteThatDidNotVerifyIsPutBackByAVerifiedRestore)
{
    fillSlot (5, memoryPattern (7));
    unit.setSlotFaults (5, { .changeOnStore = true });
    writeFive();
    ASSERT_TRUE (c().hasRestorePoint());
    const auto changed = unit.slotBytes (5);
    // Copied out because the restore point is gone once the restore has been verified, while the
    // checks further down still need its time and bytes.
    const auto saved = *c().restorePoint().saved;
    EXPECT_EQ (saved.before, Td3moSimulator::initialDump (5));
    // Only the shape is fixed, two characters between each colon, since the value depends on when
    // the test runs.
    EXPECT_TRUE (saved.time.matchesWildcard ("\?\?:\?\?:\?\?", false)) << saved.time;

    // What the restore shows as changing back is the session's own account of it.
    qarn::device::SlotWriteSession expected (0, 5, saved.before);
    expected.handleReply (changed);
    ASSERT_EQ (expected.phase, qarn::device::SlotWriteSession::Phase::AwaitConfirm);

    // The fault must be cleared first, or the restore's own write would be stored changed as well.
    unit.setSlotFaults (5, {});
    questions.clear();
    c().restoreLastWrite();
    ASSERT_TRUE (runUntilQuiet());
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].text, "Restore group 1, pattern 6 to exactly what it held before the write at " + saved.time + ".\n\nWhat changes back, as the unit will play it:\n" + juce::String (expected.changeText()) + "\n\n" + commonTail);
    answer (true);
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_EQ (c().statusText(), "Restored: group 1, pattern 6 holds exactly what it held before the write, read back byte for byte. (the unit replied "
                                 "01 00 00 (LIKELY \"accepted\").)");
    EXPECT_FALSE (c().statusIsError());
    // The bytes are those the unit had at the start, not a pattern encoded again from memory.
    EXPECT_EQ (unit.slotBytes (5), Td3moSimulator::initialDump (5));
    EXPECT_FALSE (c().hasRestorePoint());
    EXPECT_EQ (c().restoreButtonText(), "restore");
    EXPECT_EQ (p().unitDumpOf (5), Td3moSimulator::initialDump (5));
}

// Two restores that write nothing new or cannot be checked. The first may drop the restore point
// because the old bytes were seen in the slot; the second must keep it.
TEST_F (ControllerWrites, AFailedRestoreKeepsTheRestorePointAndARestoreOfWhatIsThereHasNothingToDo)
{
    fillSlot (5, memoryPattern (7));
    // An ignored write reads back as a mismatch and leaves a restore point, even though the slot
    // never changed.
    unit.setSlotFaults (5, { .ignoreWrite = true });
    writeFive();
    ASSERT_TRUE (c().hasRestorePoint());

    // The unit ignored the write, so it still holds what the restore would put back.
    unit.setSlotFaults (5, {});
    const auto mark = unit.received().size();
    questions.clear();
    c().restoreLastWrite();
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_TRUE (questions.empty()) << "no question for nothing to do";
    EXPECT_EQ (c().statusText(), "Nothing to restore: the slot already holds what it held before the write.");
    EXPECT_FALSE (c().statusIsError());
    // The read before is enough to see that the slot already holds the saved bytes, so no write
    // follows.
    EXPECT_EQ (logSince (mark), "R");
    EXPECT_FALSE (c().hasRestorePoint()) << "the slot holds its old bytes: nothing is left to restore";

    // A restore whose read-back never comes leaves the restore point as it was.
    freshStart();
    fillSlot (5, memoryPattern (7));
    // Here the slot has to really change. With an ignored write the restore would again find
    // nothing to do and never reach its read back.
    unit.setSlotFaults (5, { .changeOnStore = true });
    writeFive();
    ASSERT_TRUE (c().hasRestorePoint());
    const auto point = *c().restorePoint().saved;
    unit.setSlotFaults (5, {});
    // Queued after the first write has finished, so the entries meet the restore's own messages:
    // read, write, and a read back that gets no reply.
    unit.addRequestFaults ({});
    unit.addRequestFaults ({});
    unit.addRequestFaults ({ .silent = true });
    c().restoreLastWrite();
    ASSERT_TRUE (runUntilQuiet());
    answer (true);
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_EQ (c().statusText(), "UNKNOWN: the slot may or may not have changed. Read it to check. \"restore 1-A6\" puts the slot back.");
    ASSERT_TRUE (c().hasRestorePoint());
    // The restore read the slot before writing and found the changed bytes. Had those replaced the
    // saved ones, the original contents would be lost and a later restore would put back the wrong
    // pattern.
    EXPECT_EQ (c().restorePoint().saved->before, point.before);
    EXPECT_EQ (c().restorePoint().saved->time, point.time);
}

// The read before shows that the pattern is already there, so the write ends without a question or
// a W in the log.
TEST_F (ControllerWrites, WritingWhatTheSlotHoldsHasNothingToDoAndRecordsTheSlot)
{
    fillSlot (5, Td3moSimulator::initialPattern (5));
    const auto mark = unit.received().size();
    c().writeSlot (5, 5);
    ASSERT_TRUE (runUntilQuiet());

    EXPECT_TRUE (questions.empty());
    EXPECT_EQ (c().statusText(), "Nothing to write: the slot already holds exactly this pattern.");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_EQ (logSince (mark), "R");
    // That one read is enough for the processor to know the slot: its dump is on record just as
    // after a verified write.
    EXPECT_EQ (p().unitDumpOf (5), Td3moSimulator::initialDump (5));
}

TEST_F (ControllerWrites, WritesOutsideTheSlotsStartNothing)
{
    // Valid slots run from 0 to 63. Each pair breaks one side of the range, just below it or just
    // past it, and keeps the other side valid, so both arguments need their own check.
    for (const auto& [memorySlot, unitSlot] : { std::pair { -1, 0 }, std::pair { 0, 64 }, std::pair { 64, 3 }, std::pair { 3, -1 } })
    {
        SCOPED_TRACE (juce::String (memorySlot) + " to " + juce::String (unitSlot));
        const auto status = c().statusText();
        c().writeSlot (memorySlot, unitSlot);
        // Gives any work that was wrongly queued a chance to run before the status and run state
        // are compared.
        turn();
        EXPECT_EQ (c().statusText(), status);
        EXPECT_EQ (c().runState(), qarn::device::DeviceRunState::Idle);
    }
    // No mark is needed: this test sends nothing valid, so the unit's whole log has to be empty
    // after all four pairs.
    EXPECT_TRUE (unit.received().empty());
}
