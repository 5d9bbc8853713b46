// The settings folder, its options and the one-time move of older settings files.
#include <gtest/gtest.h>

#include "storage/SettingsFolder.h"
#include "storage/StorageTestFiles.h"
#include "support/TempHome.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    // The move tests use a lock of their own process, so that they never wait for a real program
    // or for a test in another process holding the real one or theirs.
    const juce::String testLock = "Vantorel_Tests_SettingsMove_" + juce::String (static_cast<int> (getpid()));

    /** The move on a manual clock that a pause moves on: nothing here waits for real. */
    struct MoveClock
    {
        // The move gets this clock and pause() together, so the time it reads and the time it
        // spends pausing come from the same place. The clock stands still unless something
        // advances it.
        qarn::platform::ManualClock clock;
        int pauses = 0;

        std::function<void (int)> pause()
        {
            // The returned function captures this, so the MoveClock has to outlive the call that
            // uses it. The tests keep it as a local variable beside that call.
            return [this] (int ms)
            {
                ++pauses;
                // The clock moves on by exactly the pause asked for, so a loop that compares the
                // time with a deadline comes to its end without sleeping.
                clock.advance (static_cast<double> (ms));
            };
        }
    };

    // The flag comes from the caller, so that two calls can share it like two callers in one
    // process.
    void move (std::atomic<bool>& attempted)
    {
        MoveClock time;
        // The limit of 1000 ms is not used up here: the lock is free, so the first try succeeds
        // and the pause count stays 0.
        qarn::runSettingsMove (attempted, testLock, 1000, time.clock, time.pause());
        EXPECT_EQ (time.pauses, 0) << "nothing else holds the test's lock";
    }

    // Each call brings a fresh flag, so a test that calls this twice gets two real runs, not one
    // run and one skipped call.
    void moveOnce()
    {
        std::atomic<bool> attempted { false };
        move (attempted);
    }

    class SettingsMoveTest : public testing::Test
    {
    protected:
        // Members are initialised in the order of their declaration, and each path below is built
        // from the ones above it. The temporary home therefore has to stay first.
        qarn::test::TempHome home;
        juce::File config = home.configHome();
        // This is just a path; nothing creates the folder here, so a test can tell whether the
        // move made it.
        juce::File settings = config.getChildFile ("Kalvex/Vantorel");
        juce::File oldData = config.getChildFile ("Vantorel/Data");
        juce::File oldStandalone = config.getChildFile ("Vantorel/Vantorel.settings");
    };

    /** A second process that holds an inter-process lock until it is told to let go. */
    class LockHolder
    {
    public:
        // Two pipes link the processes: the child reports through toParent whether it got the
        // lock, then waits on toChild for the byte that ends it. If a pipe cannot be made, holding
        // stays false and child stays -1, so release() does nothing.
        explicit LockHolder (const char* lockName)
        {
            if (pipe (toParent) != 0 || pipe (toChild) != 0)
                return;

            child = fork();

            if (child == 0)
            {
                // The child keeps its own copy of the writing end of toChild, so the read below
                // would not see an end of file if the parent died. The alarm's signal ends the
                // process in that case.
                alarm (60);   // never outlives a test that forgot it
                juce::InterProcessLock lock (lockName);
                // A timeout of 0 means one try without waiting, so a lock that is already taken is
                // reported at once as 'n'.
                const char held = lock.enter (0) ? 'y' : 'n';
                (void) ! write (toParent[1], &held, 1);
                // This read blocks, and the lock stays held for as long as it does. The value of
                // the byte does not matter, just its arrival.
                char letGo = 0;
                (void) ! read (toChild[0], &letGo, 1);
                lock.exit();
                // _exit skips the exit handlers and the flushing of output buffers, which the
                // child copied from the test program at the fork. A plain exit could print
                // buffered test output twice.
                _exit (0);
            }

            char held = 0;
            // The read waits for the child's report, so the lock is already taken when the
            // constructor returns. child > 0 must be tested first: after a failed fork nobody
            // would write, and the read would block.
            holding = child > 0 && read (toParent[0], &held, 1) == 1 && held == 'y';
        }

        // A failed ASSERT leaves the test early; the child is still let go and collected here.
        ~LockHolder() { release(); }

        void release()
        {
            // This covers a child that was never started and one already released, so the
            // destructor may follow an explicit release().
            if (child <= 0)
                return;
            const char letGo = 'x';
            (void) ! write (toChild[1], &letGo, 1);
            int status = 0;
            // Waiting for the child's end means that the lock is free when release() returns, and
            // leaves no zombie process behind.
            waitpid (child, &status, 0);
            // This marks the holder as released, so a second call neither writes to the closed
            // pipes nor waits again.
            child = -1;
            for (int fd : { toParent[0], toParent[1], toChild[0], toChild[1] })
                close (fd);
        }

        bool holding = false;

    private:
        int toParent[2] {}, toChild[2] {};
        pid_t child = -1;
    };
}

TEST (SettingsOptions, PutTheFileInTheXdgConfigFolder)
{
    qarn::test::TempHome home;
    const auto options = qarn::settingsOptions ("Vantorel");

    EXPECT_EQ (options.applicationName, "Vantorel");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

    const auto folder = home.configHome().getChildFile ("Kalvex/Vantorel");
    // The file's name is the application name plus the suffix, so the two names used here share
    // one folder without sharing a file.
    EXPECT_EQ (options.getDefaultFile(), folder.getChildFile ("Vantorel.settings"));
    EXPECT_EQ (qarn::settingsOptions ("Standalone").getDefaultFile(), folder.getChildFile ("Standalone.settings"));

    // Asking for the options must not create anything. This check has to come before
    // settingsFolder(), which makes the folder as it returns it.
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (qarn::settingsFolder(), folder);
    EXPECT_TRUE (folder.isDirectory());

    // A settings file opened with the options saves where they say.
    auto file = qarn::openSettingsFile ("Vantorel");
    ASSERT_NE (file, nullptr);
    // A changed value is what gives saveIfNeeded() something to write. With no change it also
    // returns true but writes no file, which is why the file itself is checked too.
    file->setValue ("showTooltips", true);
    EXPECT_TRUE (file->saveIfNeeded());
    EXPECT_TRUE (folder.getChildFile ("Vantorel.settings").existsAsFile());
}

TEST (SettingsOptions, FollowTheXdgRuleForTheConfigFolder)
{
    qarn::test::TempHome home;
    const auto defaultFolder = home.home().getChildFile (".config/Kalvex/Vantorel");

    // A null xdg stands for a variable that is not set at all, as opposed to one set to an empty
    // text. Both must lead to the default folder.
    const struct
    {
        const char* name;
        const char* xdg;
        juce::File folder;
    } cases[] = {
        { "unset", nullptr, defaultFolder },
        { "empty", "", defaultFolder },
        { "relative, which the rule ignores", "relative/config", defaultFolder },
        { "absolute", "/tmp/vantorel-xdg-test", juce::File ("/tmp/vantorel-xdg-test/Kalvex/Vantorel") },
        // Not whole UTF-8: read as unset, never copied past its end (the sanitizer build sees that).
        { "broken UTF-8", "/tmp/\xf0xdg", defaultFolder },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.xdg == nullptr)
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", c.xdg, 1);

        // The options are fetched again in each round, so this also shows that the folder follows
        // the environment as it is now and is not remembered from an earlier call.
        EXPECT_EQ (qarn::settingsOptions ("Vantorel").getDefaultFile().getParentDirectory(), c.folder);
    }
    juce::File ("/tmp/vantorel-xdg-test").deleteRecursively();
}

TEST (SettingsOptions, WithoutAHomeNothingIsSaved)
{
    qarn::test::TempHome home;
    // With this variable gone the config folder can come from HOME alone, which the next line
    // empties.
    unsetenv ("XDG_CONFIG_HOME");
    setenv ("HOME", "", 1);

    EXPECT_TRUE (qarn::settingsOptions ("Vantorel").doNotSave);
    // An empty juce::File is the answer for "no folder", so a caller has to test for it before
    // building a path on it.
    EXPECT_EQ (qarn::settingsFolder(), juce::File());
    EXPECT_EQ (qarn::openSettingsFile ("Vantorel"), nullptr);
    EXPECT_EQ (qarn::legacySettingsDataFolder(), juce::File());

    std::atomic<bool> attempted { false };
    move (attempted);   // finds nothing to do and writes nothing
    // Appending "Kalvex" to an empty config path would give /Kalvex, at the root of the file
    // system. That is the stray folder looked for here.
    EXPECT_FALSE (juce::File ("/Kalvex").exists());

    // A home that is not whole UTF-8 counts as none.
    setenv ("HOME", "/tmp/\xf0home", 1);
    // The byte 0xF0 opens a sequence of four bytes in UTF-8, but the letter h after it cannot
    // continue one, so the path is malformed.
    EXPECT_TRUE (qarn::settingsOptions ("Vantorel").doNotSave);
    EXPECT_EQ (qarn::settingsFolder(), juce::File());
}

//==============================================================================
TEST_F (SettingsMoveTest, WithNothingOldItOnlyMakesTheSettingsFolder)
{
    moveOnce();
    EXPECT_TRUE (settings.isDirectory());
    // The exact list also shows that the move does not create the old Vantorel folder while
    // looking into it.
    EXPECT_EQ (qarn::test::treeBelow (config), (juce::StringArray { "Kalvex", "Kalvex/Vantorel" }));
}

TEST_F (SettingsMoveTest, CarriesTheOldFilesAcrossAndRemovesTheEmptiedFolders)
{
    qarn::test::writeBytes (oldData.getChildFile ("Vantorel.settings"), "<PROPERTIES/>");
    qarn::test::writeBytes (oldData.getChildFile ("Default calibration.vntrcal"), "calibration");
    qarn::test::writeBytes (oldData.getChildFile ("Shared MIDI mapping.xml"), "mapping");
    // Two old files are called Vantorel.settings, one in Data and this one above it. It arrives as
    // Standalone.settings, so that both fit into the one new folder.
    qarn::test::writeBytes (oldStandalone, "standalone");

    moveOnce();

    EXPECT_EQ (settings.getChildFile ("Vantorel.settings").loadFileAsString(), "<PROPERTIES/>");
    EXPECT_EQ (settings.getChildFile ("Default calibration.vntrcal").loadFileAsString(), "calibration");
    EXPECT_EQ (settings.getChildFile ("Shared MIDI mapping.xml").loadFileAsString(), "mapping");
    EXPECT_EQ (settings.getChildFile ("Standalone.settings").loadFileAsString(), "standalone");
    EXPECT_FALSE (oldData.exists());
    // The outer folder can go only when Data and the standalone file have both left it, so this
    // check depends on the whole move.
    EXPECT_FALSE (oldData.getParentDirectory().exists());
}

TEST_F (SettingsMoveTest, LooksForOldFilesOnlyInTheConfigFolderNeverInTheHomeFolder)
{
    EXPECT_EQ (qarn::legacySettingsDataFolder(), oldData);
    EXPECT_EQ (qarn::legacyStandaloneSettingsFile(), oldStandalone);

    // Where JUCE's Linux defaults would have put the old files: folders of the user's own.
    const auto homeVantorel = home.home().getChildFile ("Vantorel");
    // The folder is left empty on purpose: a move that looked in the home folder would find it
    // ready for removal.
    homeVantorel.getChildFile ("Data").createDirectory();
    qarn::test::writeBytes (home.home().getChildFile (".Vantorel/Vantorel.settings"), "someone else's");

    moveOnce();

    EXPECT_TRUE (homeVantorel.getChildFile ("Data").isDirectory());
    EXPECT_EQ (home.home().getChildFile (".Vantorel/Vantorel.settings").loadFileAsString(), "someone else's");
    EXPECT_FALSE (settings.getChildFile ("Standalone.settings").exists());
}

TEST_F (SettingsMoveTest, KeepsWhatIsAlreadyInTheSettingsFolderAndTheOldTwin)
{
    qarn::test::writeBytes (settings.getChildFile ("Vantorel.settings"), "new");
    qarn::test::writeBytes (oldData.getChildFile ("Vantorel.settings"), "old");
    qarn::test::writeBytes (oldData.getChildFile ("Shared MIDI mapping.xml"), "mapping");

    moveOnce();

    // An existing file wins over the old one, and the old one is not deleted either. The clash
    // does not stop the mapping file beside it from moving.
    EXPECT_EQ (settings.getChildFile ("Vantorel.settings").loadFileAsString(), "new");
    EXPECT_EQ (oldData.getChildFile ("Vantorel.settings").loadFileAsString(), "old");
    EXPECT_EQ (settings.getChildFile ("Shared MIDI mapping.xml").loadFileAsString(), "mapping");
    EXPECT_TRUE (oldData.isDirectory());
}

TEST_F (SettingsMoveTest, NeverRemovesAFolderThatStillHoldsSomething)
{
    // Hidden files are not moved, and they keep their folder: nothing the user keeps there is lost.
    qarn::test::writeBytes (oldData.getChildFile (".hidden-note"), "keep me");
    qarn::test::writeBytes (oldData.getChildFile ("Vantorel.settings"), "settings");
    // Subfolders are not carried across either, so this one stays in the old place with its
    // contents.
    qarn::test::writeBytes (oldData.getChildFile ("Backups/backup_1/all.syx"), "dump");
    qarn::test::writeBytes (config.getChildFile ("Vantorel/.other-hidden"), "keep me too");

    moveOnce();

    EXPECT_TRUE (settings.getChildFile ("Vantorel.settings").existsAsFile());
    EXPECT_FALSE (settings.getChildFile (".hidden-note").exists());
    EXPECT_EQ (oldData.getChildFile (".hidden-note").loadFileAsString(), "keep me");
    EXPECT_EQ (oldData.getChildFile ("Backups/backup_1/all.syx").loadFileAsString(), "dump");
    EXPECT_EQ (config.getChildFile ("Vantorel/.other-hidden").loadFileAsString(), "keep me too");

    // Once only the hidden file is left, the folder still stays.
    oldData.getChildFile ("Backups").deleteRecursively();
    // The settings file left in the first run and Backups is now gone, so this run finds the
    // hidden file alone in the folder.
    moveOnce();
    EXPECT_EQ (oldData.getChildFile (".hidden-note").loadFileAsString(), "keep me");
}

TEST_F (SettingsMoveTest, RunsOncePerProcess)
{
    std::atomic<bool> attempted { false };
    move (attempted);
    // The flag is set although there was nothing to move: it records that the move ran, not that
    // it carried something.
    EXPECT_TRUE (attempted);

    // An old file that turns up after the first run stays where it is, because the second call
    // sees the flag and does nothing.
    qarn::test::writeBytes (oldStandalone, "later");
    move (attempted);
    EXPECT_TRUE (oldStandalone.existsAsFile());
    EXPECT_FALSE (settings.getChildFile ("Standalone.settings").exists());
}

TEST_F (SettingsMoveTest, WaitsAtMostFiveSecondsForAnotherProcessAndTriesAgainLater)
{
    qarn::test::writeBytes (oldStandalone, "standalone");

    // This name differs from testLock, so the lock held here does not get in the way of move().
    const auto lockName = testLock + "_held";
    LockHolder other (lockName.toRawUTF8());
    // If the other process did not hold the lock, the checks on waiting below would say nothing,
    // so the test stops here.
    ASSERT_TRUE (other.holding);

    MoveClock time;
    // The wait is measured as a difference, so the test does not depend on the time at which the
    // clock starts.
    const auto start = time.clock.nowMs();
    std::atomic<bool> attempted { false };
    qarn::runSettingsMove (attempted, lockName, qarn::settingsMoveWaitMs, time.clock, time.pause());

    EXPECT_EQ (time.clock.nowMs() - start, 5000.0) << "tried every 10 ms until 5 s had passed";
    // 5000 ms in steps of 10 ms make 500 pauses.
    EXPECT_EQ (time.pauses, 500);
    EXPECT_FALSE (attempted) << "a call that did not get the lock leaves the next call free to try";
    EXPECT_TRUE (oldStandalone.existsAsFile());
    // Even the new folder is missing, so nothing is touched before the lock is held.
    EXPECT_FALSE (settings.exists());

    other.release();
    // The count still stands at 500 from the first call, and the check below is about the second
    // call alone.
    time.pauses = 0;
    // The same flag is passed again. Had the failed call set it, this one would return without
    // moving the file.
    qarn::runSettingsMove (attempted, lockName, qarn::settingsMoveWaitMs, time.clock, time.pause());
    EXPECT_EQ (time.pauses, 0);
    EXPECT_TRUE (attempted);
    EXPECT_EQ (settings.getChildFile ("Standalone.settings").loadFileAsString(), "standalone");
    EXPECT_FALSE (oldStandalone.exists());
}

//==============================================================================
TEST_F (SettingsMoveTest, MovingOneFile)
{
    const auto source = qarn::test::writeBytes (home.home().getChildFile ("a/source"), "data");
    const auto target = home.home().getChildFile ("b/target");
    target.getParentDirectory().createDirectory();

    // True means that nothing stands in the way, not that a file was moved. A missing source, an
    // empty path and a folder all count as nothing to do.
    EXPECT_TRUE (qarn::moveSettingsFile (home.home().getChildFile ("missing"), target)) << "nothing to move";
    EXPECT_TRUE (qarn::moveSettingsFile (juce::File(), target));
    EXPECT_TRUE (qarn::moveSettingsFile (home.home(), target)) << "a folder is not a settings file";
    EXPECT_FALSE (target.exists());

    const auto occupied = qarn::test::writeBytes (home.home().getChildFile ("b/occupied"), "mine");
    // False tells the caller that the source is still there because the target name is taken. Both
    // files keep their contents.
    EXPECT_FALSE (qarn::moveSettingsFile (source, occupied));
    EXPECT_EQ (occupied.loadFileAsString(), "mine");
    EXPECT_TRUE (source.existsAsFile());

    const auto folderTarget = home.home().getChildFile ("b/folder");
    folderTarget.createDirectory();
    // A folder with the target's name blocks the move just as a file does, and it is not replaced
    // even though it is empty.
    EXPECT_FALSE (qarn::moveSettingsFile (source, folderTarget));
    EXPECT_TRUE (folderTarget.isDirectory());

    // The successful move comes last because it uses up the source, which the refusals above still
    // needed.
    EXPECT_TRUE (qarn::moveSettingsFile (source, target));
    EXPECT_EQ (target.loadFileAsString(), "data");
    EXPECT_FALSE (source.exists());

    // Across file systems where the temporary folder is one of its own.
    const juce::File shm ("/dev/shm");
    if (shm.isDirectory())
    {
        // The process number in the name keeps test processes that run at the same time from using
        // the same file in this shared folder.
        const auto elsewhere = qarn::test::writeBytes (shm.getChildFile ("vantorel-move-test-" + juce::String (getpid())), "far");
        const auto arrived = home.home().getChildFile ("b/arrived");
        EXPECT_TRUE (qarn::moveSettingsFile (elsewhere, arrived));
        EXPECT_EQ (arrived.loadFileAsString(), "far");
        EXPECT_FALSE (elsewhere.exists());
        // This cleans up after a failed move, since the checks above do not stop the test. After a
        // successful one there is nothing left to delete.
        elsewhere.deleteFile();
    }
}

TEST_F (SettingsMoveTest, RemovingAFolderOnlyWhenEmpty)
{
    const auto empty = home.home().getChildFile ("empty");
    empty.createDirectory();
    qarn::removeEmptyFolder (empty);
    EXPECT_FALSE (empty.exists());

    const auto hidden = home.home().getChildFile ("hidden");
    qarn::test::writeBytes (hidden.getChildFile (".dot"), "x");
    // The hidden file counts as content, although many folder listings leave such files out.
    qarn::removeEmptyFolder (hidden);
    EXPECT_TRUE (hidden.getChildFile (".dot").existsAsFile());

    const auto nested = home.home().getChildFile ("nested");
    nested.getChildFile ("inner").createDirectory();
    // An empty subfolder is content too: the function does not work its way down. A nested pair
    // has to be removed from the inside out.
    qarn::removeEmptyFolder (nested);
    EXPECT_TRUE (nested.getChildFile ("inner").isDirectory());

    const auto file = qarn::test::writeBytes (home.home().getChildFile ("plain"), "x");
    // A path that names a file is left alone, and so the function does not serve as a general
    // delete.
    qarn::removeEmptyFolder (file);
    EXPECT_TRUE (file.existsAsFile());
    qarn::removeEmptyFolder (juce::File());
}
