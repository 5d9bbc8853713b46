// The TB-03's BACKUP folder: the snapshot with its summaries and problems (also for links,
// devices, large and lower-case files), the slot mapping, the dated backups, the safe write,
// finding or asking for the drive, the folder chooser, and the eject with both verdicts.
#include "ui/librarian/Tb03Fixture.h"

#include "librarian/formats/PrmText.h"
#include "support/ZeroFile.h"

#include <sys/stat.h>

using namespace qarn;
using namespace qarn::test;

using Tb03Folders = Tb03Test;

// Slots run 0-63 with sixteen to a group, files 0-95 with twenty-four to a group, so each group's
// last eight files have no slot. Slot 36 is two whole groups and 4 more: 2 * 24 + 4 gives index
// 52, which is file 3_05 and place III-A5.
TEST_F (Tb03Folders, PlacesMapToSlotsAndFileNames)
{
    const struct
    {
        int slot, index;
        const char* file;
        const char* location;
    } cases[] = {
        { 0, 0, "TB03_PTN1_01.PRM", "I-A1" },
        { 15, 15, "TB03_PTN1_16.PRM", "I-B8" },
        { 16, 24, "TB03_PTN2_01.PRM", "II-A1" },
        { 36, 52, "TB03_PTN3_05.PRM", "III-A5" },
        { 63, 87, "TB03_PTN4_16.PRM", "IV-B8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        EXPECT_EQ (tb03IndexOfSlot (c.slot), c.index);
        EXPECT_EQ (tb03PatternFileName (c.index), c.file);
        EXPECT_EQ (tb03LocationOfIndex (c.index), c.location);
    }
    // Indexes 18 and 95 lie in section C, which no slot maps to, so they are checked apart from
    // the table. In index 18 two full rows of eight come before the third place, hence C3.
    EXPECT_EQ (tb03PatternFileName (18), "TB03_PTN1_19.PRM");
    EXPECT_EQ (tb03LocationOfIndex (18), "I-C3");
    EXPECT_EQ (tb03PatternFileName (95), "TB03_PTN4_24.PRM");
}

// Each pattern is written as .PRM text and read again before it is summed up, so these strings
// cover the writer, the reader and the summary at once. Rests and ties are steps but not notes:
// the first case has seven signs, one a rest and one a tie, and counts 5 notes.
TEST_F (Tb03Folders, SummariesCountNotesOverAllSixteenSteps)
{
    auto triplet = sketch ("24 24 24 24 24 24 24 24 24 24 24 24", 12);
    triplet.triplet = true;
    const struct
    {
        domain::Pattern pattern;
        // The step count is the pattern's length and not the number of signs in the sketch: seven
        // signs still give 16 steps. Only the word for the notes has a singular; one step reads "1
        // steps".
        const char* summary;
    } cases[] = {
        { sketch ("24 26 . 28 - 29 30"), "5 notes, 16 steps" },
        { sketch ("24", 1), "1 note, 1 steps" },
        { triplet, "12 notes, 12 steps, triplet" },
        { sketch (""), "0 notes, 16 steps" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tb03PatternSummary (readPrmPattern (prmOf (c.pattern))), c.summary);
}

// The folder starts whole and is then damaged one file at a time, with a different fault at each
// index, so that each line of the problem list can be traced to one cause. Index 5 stays intact
// between the faults, to show that a bad neighbour does not spoil it.
TEST_F (Tb03Folders, AWholeFolderReadsWithoutProblemsAndEveryFaultIsOneLine)
{
    const auto backup = copyOnComputer();
    auto snapshot = readTb03Folder (backup);
    EXPECT_TRUE (snapshot.isWhole());
    EXPECT_EQ (snapshot.trackCount, 7);
    EXPECT_EQ (snapshot.summaries[0], "3 notes, 16 steps");
    EXPECT_EQ (snapshot.texts[5], prmOf (generatedPattern (5)));

    // A copy made where names keep their case is read all the same.
    ASSERT_TRUE (patternFile (backup, 1).moveFileTo (backup.getChildFile ("tb03_ptn1_02.prm")));
    // The renamed file keeps its lower-case name for the rest of the test, so index 1 must also
    // stay out of the problem list further down.
    EXPECT_TRUE (readTb03Folder (backup).isWhole());

    // The link made at index 4 points to this valid pattern. It is still expected as missing,
    // which shows that the snapshot does not follow links out of the folder.
    const auto outside = folder.getChildFile ("outside.PRM");
    ASSERT_TRUE (writeText (outside, prmOf (sketch ("24"))));
    ASSERT_TRUE (backup.getChildFile ("TB03_TRACK7.PRM").deleteFile());
    // The same pattern with CR LF line ends is a file that is there but does not parse. That is a
    // fault of its own kind, "cannot be read" and not "missing".
    ASSERT_TRUE (writeText (patternFile (backup, 2), juce::String (prmOf (sketch ("24"))).replace ("\n", "\r\n").toStdString()));
    ASSERT_TRUE (patternFile (backup, 3).deleteFile() && patternFile (backup, 3).createDirectory().wasOk());
    ASSERT_TRUE (patternFile (backup, 4).deleteFile() && juce::File::createSymbolicLink (patternFile (backup, 4), outside.getFullPathName(), false));
    // One byte above the limit is the smallest size that must be refused. The file holds no
    // pattern either, but the expected problem names the size.
    writeZeroFile (patternFile (backup, 6), maxPrmTextBytes + 1);
    ASSERT_TRUE (patternFile (backup, 7).deleteFile());
    // A plain blocking open of a FIFO without a writer waits for one, so a reader that opened this
    // entry that way would hang the test. It has to be told from a regular file first, and it
    // counts as missing.
    ASSERT_EQ (::mkfifo (patternFile (backup, 7).getFullPathName().toRawUTF8(), 0600), 0);

    // The expected reason is taken from the parser itself, so a new wording of its message does
    // not break this test. What is checked is that the snapshot passes the reason on unchanged
    // behind the file name.
    const auto crError = readPrmPattern (patternFile (backup, 2).loadFileAsString().toStdString()).error;
    snapshot = readTb03Folder (backup);
    EXPECT_FALSE (snapshot.isWhole());
    EXPECT_EQ (snapshot.trackCount, 6);
    // The list follows the file order, patterns first and then tracks, whatever order the faults
    // were made in. The folder, the link and the FIFO all read as missing, because no regular file
    // stands at those names.
    EXPECT_EQ (snapshot.problems, (juce::StringArray { "TB03_PTN1_03.PRM cannot be read: " + juce::String (crError), "TB03_PTN1_04.PRM is missing",
                                                       "TB03_PTN1_05.PRM is missing",
                                                       "TB03_PTN1_07.PRM cannot be read: TB03_PTN1_07.PRM is too large to be a TB-03 pattern file.",
                                                       "TB03_PTN1_08.PRM is missing", "TB03_TRACK7.PRM is missing" }));
    const juce::String expected[] = { "(cannot be read)", "(missing)", "(missing)", "3 notes, 16 steps", "(cannot be read)", "(missing)" };
    for (int index = 2; index < 8; ++index)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (snapshot.summaries[static_cast<std::size_t> (index)], expected[index - 2]);
        // A text is kept only for a file that parsed. The CR LF file could be loaded from the
        // disk, yet its text must be empty, so nobody can open it from the snapshot by mistake.
        EXPECT_EQ (snapshot.texts[static_cast<std::size_t> (index)].empty(), index != 5);
    }
}

TEST_F (Tb03Folders, BackupsAreDatedCopiesInFoldersOfTheirOwn)
{
    const auto backup = copyOnComputer();
    ASSERT_TRUE (backup.getChildFile ("sub/deeper.txt").create().wasOk());
    const auto outside = folder.getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("not the TB-03's"));
    ASSERT_TRUE (juce::File::createSymbolicLink (backup.getChildFile ("link"), outside.getFullPathName(), false));
    // juce::Time counts months from 0, so month 4 is May and the folder names below say 05. The
    // last argument takes the figures as local time, which keeps the names the same in every time
    // zone.
    const auto when = juce::Time (2024, 4, 1, 14, 3, 59, 0, true);

    // All three backups are made for the same second, so the later ones need another name and must
    // never write into an earlier one. The third number is added to the second name, giving "2 3"
    // and not a plain "3".
    const juce::String names[] = { "BACKUP 2024-05-01 14-03-59", "BACKUP 2024-05-01 14-03-59 2", "BACKUP 2024-05-01 14-03-59 2 3" };
    for (const auto& name : names)
    {
        const auto made = backupTb03Folder (backup, backups(), when);
        ASSERT_TRUE (made.ok) << name;
        EXPECT_EQ (made.folder, backups().getChildFile (name));
    }
    // The walk can list the link itself as a file of the source, while a backup leaves links out.
    // Its entry is dropped here so that the rest can be compared as whole maps, names and bytes
    // together.
    auto expected = filesBelow (backup);
    expected.erase ("link");
    EXPECT_EQ (filesBelow (backups().getChildFile (names[2])), expected);
    EXPECT_FALSE (backups().getChildFile (names[2]).getChildFile ("link").exists());
    EXPECT_TRUE (backups().getChildFile (names[2]).getChildFile ("sub/deeper.txt").existsAsFile());

    // A backups path that cannot hold folders: the copy fails and names where it tried.
    const auto blocked = folder.getChildFile ("blocked");
    // This is a file where the backups folder should be, so no folder can be made below it. The
    // result still carries the path that was tried, which the error dialogs show to the user.
    ASSERT_TRUE (blocked.create().wasOk());
    const auto failed = backupTb03Folder (backup, blocked, when);
    EXPECT_FALSE (failed.ok);
    EXPECT_EQ (failed.folder, blocked.getChildFile (names[0]));

    // A folder that is gone copies nothing and fails.
    EXPECT_FALSE (backupTb03Folder (folder.getChildFile ("gone"), backups(), when).ok);
}

// The write reports success or failure through its return value alone, so both ends are checked:
// after true the file holds the text exactly, and after false what stood in its place is still
// there.
TEST_F (Tb03Folders, TheSafeWriteHoldsExactlyTheTextOrSaysItFailed)
{
    const auto file = folder.getChildFile ("TB03_PTN1_01.PRM");
    const auto text = prmOf (sketch ("24 26"));
    EXPECT_TRUE (writeTb03File (file, text));
    EXPECT_EQ (file.loadFileAsString().toStdString(), text);

    // A folder (not empty) in the file's place cannot be replaced.
    const auto blocked = folder.getChildFile ("TB03_PTN1_02.PRM");
    // Creating "inside" also makes the folder around it, so a folder that is not empty now has the
    // pattern file's name. Such a folder cannot be replaced by renaming a file over it, which
    // makes this a failure that does not depend on access rights.
    ASSERT_TRUE (blocked.getChildFile ("inside").create().wasOk());
    EXPECT_FALSE (writeTb03File (blocked, text));
    EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
}

// The callback runs before withTb03Folder returns, so the result can be checked without pumping
// messages. The folder is also remembered as the last one used, which is where a later chooser
// starts.
TEST_F (Tb03Folders, AMountedDriveIsUsedAtOnceWithoutADialog)
{
    const auto backup = plugDrive();
    juce::File got;
    panel->fileActions.withTb03Folder ([&] (juce::File f)
                                       { got = f; });
    EXPECT_EQ (got, backup);
    EXPECT_EQ (panel->fileActions.lastTb03Folder, backup);
    EXPECT_TRUE (noDialog());
}

TEST_F (Tb03Folders, TheConnectDialogFollowsTheDriveAndContinuesOnceItIsThere)
{
    int calls = 0;
    juce::File got;
    panel->fileActions.withTb03Folder ([&] (juce::File f)
                                       {
                               ++calls;
                               got = f; });
    ASSERT_NE (dialog(), nullptr);
    // The pointer is kept so that the test can call pollStatus itself instead of waiting for the
    // 500 ms interval. It is valid only until a button is answered; after that the dialog has to
    // be fetched anew.
    auto* connect = dialog();
    EXPECT_EQ (connect->getTitle(), "Connect the TB-03");
    EXPECT_EQ (connect->getButtonTexts(), (juce::StringArray { "Continue", "Choose a folder...", "Cancel" }));
    EXPECT_TRUE (connect->getMessage().startsWith ("The TB-03 is not connected as a drive."));
    EXPECT_TRUE (connect->getMessage().contains ("(in your file manager)"));
    EXPECT_EQ (connect->getStatusPollInterval(), 500);
    EXPECT_EQ (connect->getStatusText(), "TB-03 drive: not loaded yet (waiting for it...)");
    EXPECT_FALSE (connect->getButton (0)->isEnabled());

    const auto backup = plugDrive();
    connect->pollStatus();
    EXPECT_EQ (connect->getStatusText(), "TB-03 drive: LOADED (" + backup.getFullPathName() + ")");
    EXPECT_TRUE (connect->getButton (0)->isEnabled());
    writeSnapshot (board, "tb03-connect-800x400");

    // The state must follow the drive both ways. A Continue button that stayed enabled after the
    // drive had gone would lead to a folder that is no longer there.
    unplugDrive();
    connect->pollStatus();
    EXPECT_FALSE (connect->getButton (0)->isEnabled());

    // Continue looks again: gone, the dialog comes anew; there, then gets the folder.
    answer (0);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (calls, 0);
    // Only the mount line is set again, because the BACKUP folder made by plugDrive is still on
    // the disk. Unplugging in this fixture empties the mount table and deletes no files.
    mountTable.set (mountLine);
    answer (0);
    // Exactly one call after two presses of Continue: the request outlives the dialog that found
    // no drive, and the second dialog does not add another.
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (got, backup);

    // Cancel calls nothing.
    unplugDrive();
    panel->fileActions.withTb03Folder ([&] (juce::File)
                                       { ++calls; });
    answer (2);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (noDialog());
}

// A folder picked by hand serves one transfer and is not a drive. Were it taken for one later, the
// dialog would show a copy on the computer as the loaded TB-03, and the user would think the
// device had been written.
TEST_F (Tb03Folders, AFolderChosenInTheConnectDialogIsNeverTakenForTheDrive)
{
    // A copy's parent picked once: used for that transfer only.
    const auto stick = folder.getChildFile ("stick");
    const auto copy = makeBackupFolder (stick.getChildFile ("BACKUP"));
    juce::File got;
    const auto use = [&] (juce::File f)
    { got = f; };
    panel->fileActions.withTb03Folder (use);
    answer (1);
    choose (stick);
    ASSERT_EQ (got, copy);

    // The next transfer asks again, and the drive alone shows as loaded.
    got = juce::File();
    panel->fileActions.withTb03Folder (use);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getStatusText(), "TB-03 drive: not loaded yet (waiting for it...)");
    EXPECT_FALSE (dialog()->getButton (0)->isEnabled());
    // Asked directly, the search gives an empty File although a folder has just been used. It goes
    // by the mount table and not by the last folder.
    EXPECT_EQ (panel->fileActions.findTb03Drive(), juce::File());
    answer (2);
    EXPECT_EQ (got, juce::File());

    const auto backup = plugDrive();
    panel->fileActions.withTb03Folder (use);
    EXPECT_EQ (got, backup);
    EXPECT_TRUE (noDialog());
}

TEST_F (Tb03Folders, AChosenDriveRootGivesItsBackupFolderAndAPatternFolderItself)
{
    const auto copy = copyOnComputer();
    const auto root = folder.getChildFile ("stick");
    const auto inRoot = makeBackupFolder (root.getChildFile ("BACKUP"));
    // An empty BACKUP folder inside a folder that has patterns itself is the trap here: the
    // patterns must win over the name. The other two cases are a root with patterns only in its
    // BACKUP folder, and a folder with neither, which is used as picked.
    ASSERT_TRUE (copy.getChildFile ("BACKUP").createDirectory().wasOk());

    const struct
    {
        juce::File picked, used;
    } cases[] = { { root, inRoot }, { copy, copy }, { folder.getChildFile ("plain"), folder.getChildFile ("plain") } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.picked.getFullPathName());
        c.picked.createDirectory();
        juce::File got;
        panel->fileActions.withTb03Folder ([&] (juce::File f)
                                           { got = f; });
        answer (1);
        ASSERT_FALSE (choosers.asked.empty());
        const auto& request = choosers.asked.back().request;
        EXPECT_EQ (request.title, "Choose the TB-03's BACKUP folder (on the TB-03 drive)");
        EXPECT_NE (request.flags & juce::FileBrowserComponent::canSelectDirectories, 0);
        choose (c.picked);
        EXPECT_EQ (got, c.used);
        EXPECT_EQ (panel->fileActions.lastTb03Folder, c.used);
    }
    // The chooser starts at the last folder used; cancelled, it calls nothing.
    int calls = 0;
    panel->fileActions.chooseTb03Folder ([&] (juce::File)
                                         { ++calls; });
    // The last case's folder is the one remembered, so the chooser opens there. An empty answer
    // stands for a cancelled chooser.
    EXPECT_EQ (choosers.asked.back().request.folder, cases[2].used);
    choosers.answer ({});
    UiDriver::pumpPending();
    EXPECT_EQ (calls, 0);
}

// The same report ends in two ways, depending on whether the folder is on a mounted drive.
// Choosing to save more must run no program at all, only remind the user that the drive is still
// connected.
TEST_F (Tb03Folders, AWriteIntoTheDriveOffersTheEjectAndIntoACopyEndsInSaved)
{
    const auto copy = copyOnComputer();
    panel->fileActions.offerTb03Eject (copy, "The report.");
    EXPECT_TRUE (showsOne ("Saved", "The report."));
    closeDialogs();

    const auto backup = plugDrive();
    panel->fileActions.offerTb03Eject (backup, "The report.");
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Saved to the TB-03");
    EXPECT_EQ (dialog()->getMessage(), "The report.\n\nEject the TB-03 drive now, so the TB-03 can load what was saved? Or save more patterns to it first.");
    EXPECT_EQ (dialog()->getButtonTexts(), (juce::StringArray { "Eject the TB-03", "Save more first" }));
    answer (1);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "The TB-03 is still connected");
    EXPECT_TRUE (runner.calls().empty());
}

TEST_F (Tb03Folders, TheEjectRunsOffTheMessageThreadAndPostsEitherVerdict)
{
    const auto backup = plugDrive();
    // The first answer also empties the mount table, as a real unmount would. This runs on the
    // ejector's thread while the test goes on, which is why the table is kept behind a lock.
    runner.answer ({ platform::ScriptedProgramRunner::ran (0), [this]
                     { unplugDrive(); } });
    runner.answer ({ platform::ScriptedProgramRunner::ran (0), {} });

    panel->fileActions.ejectTb03Drive (backup);
    EXPECT_TRUE (noDialog());   // the verdict comes later, posted from the ejector's thread
    // runNext blocks until the ejector has posted its verdict and then runs it on this thread. The
    // recorded calls are read only after it, when the ejector has finished its work.
    posted.runNext();
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "TB-03 ejected: now load the patterns");
    const auto calls = runner.calls();
    ASSERT_EQ (calls.size(), 2u);
    // Unmount has to come before power-off, and both name the device from the mount line, not the
    // folder.
    EXPECT_EQ (calls[0].arguments, (juce::StringArray { "udisksctl", "unmount", "-b", "/dev/sdz1" }));
    EXPECT_EQ (calls[1].arguments, (juce::StringArray { "udisksctl", "power-off", "-b", "/dev/sdz1" }));
    closeDialogs();

    // Still mounted after udisksctl: the steps by hand, with what went wrong.
    mountTable.set (mountLine);
    // The exit code is 1 and nothing takes the mount line away, so the verdict is a failure. The
    // message joins where the drive is still mounted with what the program printed.
    runner.answer ({ platform::ScriptedProgramRunner::ran (1, "target is busy"), {} });
    panel->fileActions.ejectTb03Drive (backup);
    posted.runNext();
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Not ejected");
    EXPECT_EQ (dialog()->getMessage(), "The TB-03 drive could not be ejected (something may still be using it). Eject it yourself (in your file manager), "
                                       "then on the TB-03: press [TAP], wait until its lights stop blinking, and switch it off and on.\n\nThe drive is "
                                       "still mounted at " +
                                           driveRoot.getFullPathName() + " (udisksctl: target is busy).");
}

TEST_F (Tb03Folders, WithoutUdisksctlOrOffADriveNothingIsEjected)
{
    const auto backup = plugDrive();
    // A program that could not be started gives an error text and no run at all. That text must
    // reach the user as it is, after the steps for ejecting by hand.
    platform::ProgramResult missing;
    missing.error = "udisksctl is not installed.";
    runner.answer ({ missing, {} });
    panel->fileActions.ejectTb03Drive (backup);
    posted.runNext();
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTitle(), "Not ejected");
    EXPECT_TRUE (dialog()->getMessage().endsWith ("\n\nudisksctl is not installed."));
    closeDialogs();

    // A folder on the computer has no drive of its own: nothing runs.
    panel->fileActions.ejectTb03Drive (copyOnComputer());
    posted.runNext();
    ASSERT_NE (dialog(), nullptr);
    EXPECT_TRUE (dialog()->getMessage().endsWith ("\n\nThe folder is not on a drive of its own, so there is nothing to eject."));
    // The one call is left over from the first half. The folder on the computer got its verdict
    // without a program being started, but still by way of a posted call.
    EXPECT_EQ (runner.calls().size(), 1u);
}

TEST_F (Tb03Folders, AClosedPanelGetsNoVerdict)
{
    const auto backup = plugDrive();
    runner.answer ({ platform::ScriptedProgramRunner::ran (0), [this]
                     { unplugDrive(); } });
    panel->fileActions.ejectTb03Drive (backup);
    // The panel goes away while the eject is under way, and the verdict arrives afterwards. The
    // posted call must notice that and do nothing; touching the panel here would be a use after it
    // was destroyed.
    panel.reset();
    posted.runNext();
    EXPECT_TRUE (noDialog());
}
