// The 64-slot read run: which slot comes next, the stop after three failures in a row, each
// slot's note, which replies count as the slot's dump, the backup folder it writes, and where
// backup folders go.
#include <gtest/gtest.h>

#include "UnitDumps.h"
#include "device/UnitReadRun.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

#include <ctime>

using qarn::device::UnitReadRun;
using qarn::test::Bytes;
using qarn::test::sketch;
using qarn::test::unitDump;

namespace
{
    // 5 March 2024 7:08:09 and 17:30:02, UTC.
    constexpr juce::int64 morningMs = 1709622489000;
    // Exactly 37313000 ms (10:21:53) after the morning instant, so still the same day. The pair
    // covers a one-digit and a two-digit hour: the summary prints 7:08:09 without padding, while
    // folder names use 07-08-09.
    constexpr juce::int64 eveningMs = 1709659802000;

    // Holds no line feed, so a failed slot still takes one line of the summary. The run puts "NOT
    // BACKED UP: " in front and must leave the rest of the text as it is.
    const juce::String timeoutSentence = "No reply within 3000 ms. Sent F0 00 20 32 00 01 0A 77 00 00 F7 to \"TD-3-MO\", listening on "
                                         "\"TD-3-MO\" for a pattern dump (F0 00 20 32 00 01 0A 78 ...). The unit may not answer this "
                                         "message, or may be on another port.";

    /** Local time is UTC while it lives, so that dates and times read the same on every machine. */
    class UtcTimeZone
    {
    public:
        // Members are built before a constructor's body runs, so TZ already holds UTC0 when tzset
        // reads it.
        UtcTimeZone() { tzset(); }

    private:
        // Must stay declared above zone: members are destroyed in reverse order, so zone restores
        // TZ first and the tzset here then picks up the restored value. A tzset in the outer
        // class's destructor body would run too early, while TZ is still UTC0.
        struct ReadZoneAgain
        {
            ~ReadZoneAgain() { tzset(); }
        } readAgainAfterRestore;   // destroyed after zone has put the old TZ back
        qarn::test::ScopedEnvironment zone { "TZ", "UTC0" };
    };

    /** A pattern that differs from slot to slot, so that a file holding another slot's reply shows. */
    Bytes dumpForSlot (int slot)
    {
        // The length runs from 1 to 16 within a group: slot 0 has 1 step, slot 17 has 2, slot 63
        // has 16. Slots 0 and 16 share a pattern, and only the address bytes tell their dumps
        // apart.
        auto pattern = sketch ("36 - . 40a 41s", 1 + slot % 16);
        pattern.triplet = slot % 2 == 1;
        // Splits the slot number as the run does: slot 17 becomes group 1, pattern 1, both counted
        // from 0.
        return unitDump (pattern, slot / 16, slot % 16);
    }

    /** Records S (the slot's own dump) and F (a time-out) in order. */
    void play (UnitReadRun& run, const std::string& script)
    {
        // Each letter answers one request. A script must not hold an S once the run has finished a
        // full pass, because next is then 64 and no such slot exists to make a dump for.
        for (char step : script)
        {
            // next is read afresh at every step, so an S after some failures still delivers the
            // dump of the slot being asked for. In "FFS" the S brings slot 2's dump.
            if (step == 'S')
                run.storeReply (dumpForSlot (run.next));
            else
                run.recordFailure (timeoutSentence);
        }
    }

    std::string repeated (char step, int count)
    {
        return std::string (static_cast<std::size_t> (count), step);
    }

    juce::StringArray linesOf (const juce::File& file)
    {
        // Text that ends in a line feed gives one more, empty entry: 71 line feeds make 72 lines.
        // The summary tests count on this.
        juce::StringArray lines;
        lines.addTokens (file.loadFileAsString(), "\n", "");
        return lines;
    }

    Bytes bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        // ASSERT_TRUE cannot be used in a function that returns a value, so a file that cannot be
        // read is reported here and the caller's comparison still runs, on whatever was loaded.
        EXPECT_TRUE (file.loadFileAsData (block)) << file.getFullPathName();
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        // Looks at this folder only, not below it, and leaves out hidden entries. A test that must
        // notice a hidden leftover has to count without ignoreHiddenFiles.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles))
            names.add (entry.getFile().getFileName());
        // Directory iteration promises no order, so both sides of a comparison are sorted the same
        // way, by case.
        names.sort (false);
        return names;
    }

    // For tests that touch the disk or check dates. Folder names and summaries show local time, so
    // the zone is fixed for as long as each test runs.
    struct BackupFolder : testing::Test
    {
        // Only builds the path. A test that needs the folder beforehand creates it, and the others
        // leave that to writeBackupFolder.
        juce::File scratch() const { return home.home().getChildFile ("scratch"); }

        qarn::test::TempHome home;
        UtcTimeZone utc;
    };
}

TEST (UnitReadRun, SlotTextCountsGroupAndPatternFromOne)
{
    const struct
    {
        int group, pattern;
        const char* text;
    } cases[] = { { 0, 0, "group 1, pattern 1" }, { 1, 5, "group 2, pattern 6" }, { 3, 15, "group 4, pattern 16" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (qarn::device::slotText (c.group, c.pattern), c.text);
        // Both functions take numbers counted from 0 and must give the same text: (3, 15) is
        // "group 4, pattern 16".
        EXPECT_EQ (qarn::device::slotTextStd (c.group, c.pattern), c.text);
    }
}

TEST (UnitReadRun, AsksForTheSlotsInOrderUntilFinished)
{
    // An empty folder is enough here, since answers are recorded in memory and files are written
    // only by writeBackupFolder.
    UnitReadRun run (juce::File(), morningMs);
    EXPECT_EQ (run.startedMs, morningMs);
    EXPECT_EQ (run.nextRequest(), (UnitReadRun::Request { 0, 0 }));

    // Fills slots 0 to 16, which leaves slot 17 next: 17 / 16 is 1 and 17 % 16 is 1.
    play (run, repeated ('S', 17));
    EXPECT_EQ (run.nextRequest(), (UnitReadRun::Request { 1, 1 })) << "slot 17 is group 1, pattern 1 counted from 0";

    // 17 + 46 = 63 answers, so only the last slot is left: 63 / 16 is 3 and 63 % 16 is 15.
    play (run, repeated ('S', 46));
    EXPECT_EQ (run.nextRequest(), (UnitReadRun::Request { 3, 15 }));
    play (run, "S");
    EXPECT_TRUE (run.finished);
    EXPECT_FALSE (run.nextRequest().has_value());
}

TEST (UnitReadRun, StopsAtTheThirdFailureInARow)
{
    const struct
    {
        const char* name;
        std::string script;
        // An early stop leaves next on the slot that failed third, not the one after it: "FFF"
        // ends with next 2. Two failures at the end do not stop the run, so next goes on to 64.
        int next, stored, failed, failuresInARow;
        // stoppedEarly follows from three failures in a row, even when no slot is left to skip.
        // With 61 stored replies and then "FFF", the third failure is slot 63, and the run counts
        // as stopped early with next at 63.
        bool finished, stoppedEarly;
    } cases[] = {
        { "every request times out", "FFF", 2, 0, 3, 3, true, true },
        { "a stored reply starts the count again", "FFSFF", 5, 1, 4, 2, false, false },
        { "then a third failure in a row stops", "FFSFFF", 5, 1, 5, 3, true, true },
        { "every slot answers", repeated ('S', 64), 64, 64, 0, 0, true, false },
        { "the last two slots fail", repeated ('S', 62) + "FF", 64, 62, 2, 2, true, false },
        { "the last slot is the third failure", repeated ('S', 61) + "FFF", 63, 61, 3, 3, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitReadRun run (juce::File(), morningMs);
        play (run, c.script);

        EXPECT_EQ (run.next, c.next);
        EXPECT_EQ (run.stored, c.stored);
        EXPECT_EQ (run.failed, c.failed);
        EXPECT_EQ (run.failuresInARow, c.failuresInARow);
        EXPECT_EQ (run.finished, c.finished);
        EXPECT_EQ (run.stoppedEarly, c.stoppedEarly);

        int tried = 0;
        for (int slot = 0; slot < UnitReadRun::slotCount; ++slot)
        {
            const auto& entry = run.entries[static_cast<std::size_t> (slot)];
            // Slots below next have been answered. After an early stop the slot at next was tried
            // as well, because next did not move past it: for "FFF" these are slots 0, 1 and 2.
            const bool expectTried = slot < run.next || (slot == run.next && run.stoppedEarly);
            EXPECT_EQ (entry.tried, expectTried) << "slot " << slot;
            tried += entry.tried ? 1 : 0;

            // A tried slot without a reply is a failed one, and its note carries the reason it was
            // given.
            if (entry.tried && ! entry.reply)
            {
                EXPECT_EQ (entry.note, "NOT BACKED UP: " + timeoutSentence) << "slot " << slot;
            }
            if (entry.reply)
            {
                EXPECT_EQ (*entry.reply, dumpForSlot (slot)) << "slot " << slot;
            }
        }
        // Each tried slot is counted once, as stored or as failed: "FFSFF" gives 1 + 4 = 5.
        EXPECT_EQ (tried, run.stored + run.failed);
    }
}

TEST (UnitReadRun, AFinishedRunIgnoresFurtherAnswers)
{
    // The two ways to finish: stopped by failures, with next at 2, and a full pass, with next at
    // 64.
    for (const auto& script : { std::string ("FFF"), repeated ('S', 64) })
    {
        SCOPED_TRACE (script.size());
        UnitReadRun run (juce::File(), morningMs);
        play (run, script);
        const auto next = run.next, stored = run.stored, failed = run.failed;
        // After a full pass next is 64, one past the last entry, so the index is held at 63. After
        // "FFF" it is 2, the slot a late answer would change.
        const auto lastNote = run.entries[static_cast<std::size_t> (std::min (next, 63))].note;

        // A well-formed dump, so it is the finished state that keeps it out and not its content.
        run.storeReply (dumpForSlot (0));
        run.recordFailure ("late");

        EXPECT_EQ (run.next, next);
        EXPECT_EQ (run.stored, stored);
        EXPECT_EQ (run.failed, failed);
        EXPECT_EQ (run.entries[static_cast<std::size_t> (std::min (next, 63))].note, lastNote);
        EXPECT_TRUE (run.finished);
    }
}

TEST (UnitReadRun, EachReplyIsKeptWithItsNoteAndOnlyTheSlotsOwnDumpCountsAsItsDump)
{
    // Slot 4 is group 0, pattern 4. Its pattern: note, tie, rest, note, note and three rests.
    auto straight = sketch ("36 - . 40a 41s", 8);
    auto triplet = straight;
    triplet.triplet = true;
    // The address sits in bytes 8 and 9, counted from 0, and reads 00 04 here. The cases below
    // change one of them at a time.
    const auto own = unitDump (straight, 0, 4);
    // The shortest reply that reaches both address bytes, at indexes 8 and 9. It is too short to
    // decode, yet both address warnings are still expected, whereas the 5-byte reply has no
    // address to warn about.
    Bytes tenBytes { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x78, 0x03, 0x09 };

    const struct
    {
        const char* name;
        Bytes reply;
        // Steps count the whole pattern length, but notes leave out ties and rests: the sketch has
        // notes 36, 40a and 41s among 8 steps, hence "8 steps, 3 notes". Warnings about the
        // address come last, after the decoding result.
        const char* note;
        // True only if the reply decodes and both address bytes match. A reply can thus be stored
        // and counted while slotDump still gives nothing.
        bool slotsDump;
    } cases[] = {
        { "the slot's own dump", own, "123 bytes, address 00 04, 8 steps, 3 notes.", true },
        { "a triplet pattern", unitDump (triplet, 0, 4), "123 bytes, address 00 04, 8 steps, 3 notes, triplet.", true },
        { "pattern byte names another slot", unitDump (straight, 0, 5),
          "123 bytes, address 00 05, 8 steps, 3 notes. WARNING: byte 9 is 05, expected 04.", false },
        { "group byte names another slot", unitDump (straight, 1, 4),
          "123 bytes, address 01 04, 8 steps, 3 notes. WARNING: byte 8 is 01, expected 00.", false },
        { "no dump at all", { 0xf0, 0x00, 0x20, 0x32, 0xf7 }, "5 bytes, kept as received but did not decode: Pattern dump: expected 123 bytes, got 5.", false },
        { "an empty reply", {}, "0 bytes, kept as received but did not decode: Pattern dump: expected 123 bytes, got 0.", false },
        { "a short reply addressed elsewhere", tenBytes,
          "10 bytes, kept as received but did not decode: Pattern dump: expected 123 bytes, got 10."
          " WARNING: byte 8 is 03, expected 00. WARNING: byte 9 is 09, expected 04.",
          false },
        { "a status reply in full length", qarn::test::with (own, 7, 0x01),
          "123 bytes, kept as received but did not decode: Pattern dump: does not start F0 00 20 32 00 01 0A 78"
          " (starts F0 00 20 32 00 01 0A 01).",
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UnitReadRun run (juce::File(), morningMs);
        // Slots 0 to 3 are filled first, so that the reply under test lands in slot 4.
        play (run, "SSSS");

        run.storeReply (c.reply);

        const auto& entry = run.entries[4];
        EXPECT_TRUE (entry.tried);
        // Compared as an optional, because an empty reply is still a reply: it must be a present
        // value of no bytes, unlike the missing reply of a failed slot.
        EXPECT_EQ (entry.reply, std::optional<Bytes> (c.reply)) << "kept byte for byte";
        EXPECT_EQ (entry.note, c.note);
        EXPECT_EQ (run.stored, 5) << "counted as backed up";
        EXPECT_EQ (run.next, 5);
        EXPECT_EQ (run.slotDump (4).has_value(), c.slotsDump);
        if (c.slotsDump)
        {
            EXPECT_EQ (*run.slotDump (4), c.reply);
        }
    }
}

TEST (UnitReadRun, SlotDumpIsNothingWithoutAReplyOrOutsideTheSlots)
{
    UnitReadRun run (juce::File(), morningMs);
    // Slot 0 is stored, slot 1 fails and slot 2 is left untried, which gives one slot in each
    // state.
    play (run, "SF");
    EXPECT_TRUE (run.slotDump (0).has_value());
    EXPECT_FALSE (run.slotDump (1).has_value()) << "failed";
    EXPECT_FALSE (run.slotDump (2).has_value()) << "not tried";
    EXPECT_FALSE (run.slotDump (-1).has_value());
    EXPECT_FALSE (run.slotDump (64).has_value());
}

TEST (UnitReadRun, RepliesOfAnyLengthAndContentAreKeptWithoutHarm)
{
    // The fixed seed gives the same replies on every run, so a failure can be repeated.
    juce::Random random (16);
    UnitReadRun run (juce::File(), morningMs);
    for (int slot = 0; slot < UnitReadRun::slotCount; ++slot)
    {
        // Lengths run from 0 to 299, on both sides of the 123 bytes of a real dump.
        Bytes reply (static_cast<std::size_t> (random.nextInt (300)));
        for (auto& byte : reply)
            byte = static_cast<std::uint8_t> (random.nextInt (256));
        // Gives every third slot's reply the start byte of a MIDI system exclusive message, which
        // random bytes would seldom have. The length check also keeps index 0 in range.
        if (slot % 3 == 0 && reply.size() > 9)
            reply[0] = 0xf0;

        run.storeReply (reply);
        EXPECT_EQ (run.entries[static_cast<std::size_t> (slot)].reply, std::optional<Bytes> (reply));
        EXPECT_TRUE (run.entries[static_cast<std::size_t> (slot)].note.startsWith (juce::String (reply.size()) + " bytes, "));
    }
    EXPECT_TRUE (run.finished);
    // Undecodable replies do not count as failures, so they cannot add up to an early stop.
    EXPECT_EQ (run.stored, 64);
}

TEST_F (BackupFolder, ACompletePassWritesEverySlotAllSyxAndTheSummary)
{
    const auto folder = scratch().getChildFile ("backup_2024-03-05_07-08-09");
    UnitReadRun run (folder, morningMs);
    play (run, repeated ('S', 64));

    ASSERT_TRUE (run.writeBackupFolder (eveningMs).wasOk());

    juce::StringArray expectedNames { "all.syx", "summary.txt" };
    Bytes all;
    for (int slot = 0; slot < 64; ++slot)
    {
        // The pattern number has two digits so that names sort in slot order within a group: slot
        // 17 is group2_pattern02.syx.
        const auto name = "group" + juce::String (slot / 16 + 1) + "_pattern" + juce::String (slot % 16 + 1).paddedLeft ('0', 2) + ".syx";
        expectedNames.add (name);
        EXPECT_EQ (bytesOf (folder.getChildFile (name)), dumpForSlot (slot)) << name;
        const auto reply = dumpForSlot (slot);
        all.insert (all.end(), reply.begin(), reply.end());
    }
    expectedNames.sort (false);
    EXPECT_EQ (namesIn (folder), expectedNames);
    EXPECT_TRUE (expectedNames.contains ("group1_pattern01.syx") && expectedNames.contains ("group4_pattern16.syx"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles), 66);
    // Counted again with hidden entries included. 64 slot files, all.syx and summary.txt make 66,
    // so a hidden leftover would raise only this number.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 66) << "no temporary file is left";

    // 64 dumps of 123 bytes each, with nothing between them.
    EXPECT_EQ (folder.getChildFile ("all.syx").getSize(), 7872);
    EXPECT_EQ (bytesOf (folder.getChildFile ("all.syx")), all);

    const auto summary = bytesOf (folder.getChildFile ("summary.txt"));
    ASSERT_FALSE (summary.empty());
    EXPECT_EQ (summary.back(), '\n');
    // Seven lines of heading, the last one blank, and one line for each of the 64 slots.
    EXPECT_EQ (std::count (summary.begin(), summary.end(), '\n'), 71);
    EXPECT_EQ (std::count (summary.begin(), summary.end(), '\r'), 0);
    // 0xEF would be the first byte of a UTF-8 byte-order mark.
    EXPECT_NE (summary.front(), 0xef) << "no byte-order mark";

    const auto lines = linesOf (folder.getChildFile ("summary.txt"));
    ASSERT_EQ (lines.size(), 72);   // the text after the final line feed is empty
    EXPECT_EQ (lines[0], "Vantorel backup of a TD-3-MO");
    EXPECT_EQ (lines[1], "Started  5 Mar 2024 7:08:09");
    EXPECT_EQ (lines[2], "Finished 5 Mar 2024 17:30:02");
    EXPECT_EQ (lines[3], "Complete run.");
    EXPECT_EQ (lines[4], "64 of 64 patterns backed up, 0 failed, 0 not tried.");
    EXPECT_EQ (lines[5], "Every reply is stored exactly as the unit sent it. all.syx holds them in slot order.");
    EXPECT_EQ (lines[6], "");
    EXPECT_EQ (lines[7], "group 1, pattern 1  123 bytes, address 00 00, 1 steps, 1 notes.");
    EXPECT_EQ (lines[8], "group 1, pattern 2  123 bytes, address 00 01, 2 steps, 1 notes, triplet.");
    EXPECT_EQ (lines[70], "group 4, pattern 16 123 bytes, address 03 0F, 16 steps, 3 notes, triplet.");
    EXPECT_EQ (lines[71], "");
}

TEST_F (BackupFolder, ARunThatStoppedEarlyWritesOnlyItsSummary)
{
    const auto folder = scratch().getChildFile ("backup_2024-03-05_07-08-09");
    UnitReadRun run (folder, morningMs);
    play (run, "FFF");

    ASSERT_TRUE (run.writeBackupFolder (eveningMs).wasOk());

    EXPECT_EQ (namesIn (folder), juce::StringArray { "summary.txt" }) << "no slot file and no all.syx";
    const auto lines = linesOf (folder.getChildFile ("summary.txt"));
    ASSERT_EQ (lines.size(), 72);
    EXPECT_EQ (lines[3], "INCOMPLETE: the run stopped early (see below).");
    // The three numbers add up to 64: 0 + 3 + 61.
    EXPECT_EQ (lines[4], "0 of 64 patterns backed up, 3 failed, 61 not tried.");
    EXPECT_EQ (lines[7], "group 1, pattern 1  NOT BACKED UP: " + timeoutSentence);
    EXPECT_EQ (lines[9], "group 1, pattern 3  NOT BACKED UP: " + timeoutSentence);
    EXPECT_EQ (lines[10], "group 1, pattern 4  not tried");
    EXPECT_EQ (lines[70], "group 4, pattern 16 not tried");
}

TEST_F (BackupFolder, AFolderThatCannotBeMadeWritesNothing)
{
    // A file stands where the parent folder should be.
    const auto blocker = scratch().getChildFile ("blocker");
    ASSERT_TRUE (scratch().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("keep"));

    const auto folder = blocker.getChildFile ("backup_2024-03-05_07-08-09");
    UnitReadRun run (folder, morningMs);
    // A full run, so there is plenty to write and only the folder stands in the way.
    play (run, repeated ('S', 64));

    const auto result = run.writeBackupFolder (eveningMs);
    EXPECT_EQ (result.getErrorMessage(), "Could not create the backup folder " + folder.getFullPathName());
    EXPECT_EQ (blocker.loadFileAsString(), "keep");
    EXPECT_EQ (namesIn (scratch()), juce::StringArray { "blocker" });
}

TEST_F (BackupFolder, ARunWithoutAFolderWritesNothingAnywhere)
{
    const auto workingFolder = scratch().getChildFile ("cwd");
    ASSERT_TRUE (workingFolder.createDirectory());
    // An empty folder path could turn into the working folder or the root once a file name is
    // added. The test moves to an empty working folder so that stray files would show there.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (workingFolder.setAsCurrentWorkingDirectory());

    UnitReadRun run (juce::File(), morningMs);
    play (run, repeated ('S', 64));
    const auto result = run.writeBackupFolder (eveningMs);

    // Put back before the checks, with no ASSERT since the move that could return early and leave
    // later tests in this folder.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (namesIn (workingFolder).isEmpty());
    EXPECT_FALSE (juce::File ("/summary.txt").exists());
    EXPECT_FALSE (juce::File ("/all.syx").exists());
}

TEST_F (BackupFolder, AnEarlierBackupInTheSameFolderIsNeverOverwritten)
{
    const auto folder = scratch().getChildFile ("backup_2024-03-05_07-08-09");

    // An empty folder of that name is fine.
    ASSERT_TRUE (folder.createDirectory());
    // Slots 0 and 1 are stored, then slots 2 to 4 fail, so this backup holds two slot files,
    // all.syx and the summary.
    UnitReadRun first (folder, morningMs);
    play (first, "SSFFF");
    ASSERT_TRUE (first.writeBackupFolder (eveningMs).wasOk());
    const auto firstSummary = folder.getChildFile ("summary.txt").loadFileAsString();

    // Another run that chose the same name before the first one made it.
    UnitReadRun second (folder, eveningMs);
    // Slot 0 is stored again, so its file name is already taken. The write has to stop there,
    // before the summary, whose start time would differ from the first run's.
    play (second, "SFFF");
    const auto result = second.writeBackupFolder (eveningMs);

    EXPECT_EQ (result.getErrorMessage(), "Could not write " + folder.getChildFile ("group1_pattern01.syx").getFullPathName());
    EXPECT_EQ (bytesOf (folder.getChildFile ("group1_pattern01.syx")), dumpForSlot (0));
    EXPECT_EQ (folder.getChildFile ("summary.txt").loadFileAsString(), firstSummary);
    EXPECT_EQ (namesIn (folder), (juce::StringArray { "all.syx", "group1_pattern01.syx", "group1_pattern02.syx", "summary.txt" }));
}

TEST_F (BackupFolder, ANewFolderPathIsTimestampedAndNeverNamesOneThatExists)
{
    const auto when = juce::Time (morningMs);
    const auto parent = scratch().getFullPathName();

    // Only picks a free name. The folder appears when a run writes into it, so asking twice before
    // that gives the same name twice.
    const auto first = qarn::device::newBackupFolderPath ("backup_", parent, when);
    EXPECT_EQ (first, scratch().getChildFile ("backup_2024-03-05_07-08-09"));
    EXPECT_FALSE (first.exists()) << "not made here";
    EXPECT_EQ (qarn::device::newBackupFolderPath ("before_send_all_", parent, when), scratch().getChildFile ("before_send_all_2024-03-05_07-08-09"));

    // A run into the first name, then a second in the same second: "_2".
    UnitReadRun run (first, morningMs);
    play (run, repeated ('S', 64));
    ASSERT_TRUE (run.writeBackupFolder (eveningMs).wasOk());
    const auto second = qarn::device::newBackupFolderPath ("backup_", parent, when);
    EXPECT_EQ (second, scratch().getChildFile ("backup_2024-03-05_07-08-09_2"));

    // A file takes a name as much as a folder; each try adds its suffix to the first name.
    ASSERT_TRUE (second.replaceWithText ("x"));
    EXPECT_EQ (qarn::device::newBackupFolderPath ("backup_", parent, when), scratch().getChildFile ("backup_2024-03-05_07-08-09_3"));
}

TEST_F (BackupFolder, BackupsGoUnderTheDocumentsFolderOrNowhere)
{
    const auto expected = home.home().getChildFile ("Documents/Vantorel/Backups");
    EXPECT_EQ (qarn::device::defaultBackupFolder(), expected);
    EXPECT_EQ (qarn::device::newBackupFolderPath ("before_send_all_", "", juce::Time (eveningMs)),
               expected.getChildFile ("before_send_all_2024-03-05_17-30-02"));
    // Refused with an empty file, which a run then treats as having no folder and reports as a
    // failure when asked to write.
    EXPECT_EQ (qarn::device::newBackupFolderPath ("backup_", "relative/folder", juce::Time (eveningMs)), juce::File())
        << "a relative parent would land in the working folder";

    for (const char* unusableHome : { "", "relative/home" })
    {
        SCOPED_TRACE (unusableHome);
        // Lives for one pass of the loop, so HOME is put back before the next value is tried.
        qarn::test::ScopedEnvironment badHome ("HOME", unusableHome);
        EXPECT_EQ (qarn::device::defaultBackupFolder(), juce::File());
        EXPECT_EQ (qarn::device::newBackupFolderPath ("backup_", "", juce::Time (eveningMs)), juce::File());
        // An absolute parent does not depend on HOME. Only the parent is compared, as the
        // timestamped name is checked above.
        EXPECT_EQ (qarn::device::newBackupFolderPath ("backup_", scratch().getFullPathName(), juce::Time (eveningMs)).getParentDirectory(), scratch())
            << "a chosen folder still works";
    }
}
