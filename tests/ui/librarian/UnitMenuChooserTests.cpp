// The bank fly-out's two file choosers: where a backup goes and which backup to load, their start
// folders (also without a documents folder), what their answers start, and answers that come
// after the editor closed or after a later chooser replaced theirs.
#include "UnitMenusFixture.h"

#include "device/UnitReadRun.h"
#include "platform/UserFolders.h"
#include "support/ScopedEnvironment.h"

namespace qarn::test
{
    namespace
    {
        using device::DeviceRunState;

        // Both titles are compared whole with the request's title, so a change of wording in the
        // interface fails these tests until it is made here too.
        constexpr auto backupTitle = "Choose where to save the backup (a new folder is made inside it)";
        constexpr auto loadTitle = "Load into the memory: a .vntr memory file, a backup's all.syx, or any .syx of pattern dumps";

        // Each test drives the real strip, reads the request that the newest chooser was opened
        // with, then supplies the answer itself, so no native file dialog is needed.
        class UnitMenuChooserTest : public UnitMenusFixture
        {
        protected:
            /** Opens the bank fly-out and clicks the row; the chooser it shows is the newest asked. */
            const TestFileChoosers::Asked& chooseFromBank (const juce::String& row)
            {
                // The list that open returns is not needed, because keyOf searches the one being
                // shown. A row that is not there fails the test in keyOf, which hands back a
                // stand-by key.
                open (0);
                click (keyOf (row));
                UiDriver::pumpPending();
                // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be
                // used in a function that returns one.
                EXPECT_FALSE (choosers.asked.empty());
                return choosers.asked.back();
            }

            /** A file of one pattern dump addressed to slot 3, as a backup's all.syx holds them. */
            juce::File backupFile()
            {
                const auto file = home.home().getChildFile ("all.syx");
                const auto dump = Td3moSimulator::initialDump (3);
                EXPECT_TRUE (file.replaceWithData (dump.data(), dump.size()));
                return file;
            }
        };
    }

    TEST_F (UnitMenuChooserTest, BackupChooserStartsInTheBackupFolderAndStartsABackupOnlyForAFolder)
    {
        // Must come before openEditor, as the strip's controller looks for the unit's ports when
        // the editor opens.
        plugUnitIn();
        openEditor();
        const auto backups = device::defaultBackupFolder();
        ASSERT_NE (backups, juce::File());
        // The folder has to be missing here, or the check in the loop that asking for a backup
        // makes it would prove nothing.
        ASSERT_FALSE (backups.exists());

        const auto chosenFolder = home.home().getChildFile ("elsewhere");
        ASSERT_TRUE (chosenFolder.createDirectory());
        const auto plainFile = home.home().getChildFile ("notes.txt");
        ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));

        // The case that starts a backup must stay last: its run is still going when the loop ends,
        // and a case after it would find BackingUp where it expects Idle.
        const struct
        {
            const char* name;
            juce::Array<juce::File> answer;
            bool starts;
        } cases[] = {
            { "cancelled", {}, false },
            { "a plain file", { plainFile }, false },
            { "a folder that does not exist", { home.home().getChildFile ("gone") }, false },
            { "an existing folder", { chosenFolder }, true },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            // Counted afresh for each case, so that only messages sent from here on can break the
            // comparison below.
            const auto sentBefore = unit->received().size();
            const auto& asked = chooseFromBank ("save backup...");
            EXPECT_EQ (asked.request.title, backupTitle);
            EXPECT_EQ (asked.request.folder, backups);
            EXPECT_TRUE (backups.isDirectory()) << "made when missing";
            EXPECT_TRUE (asked.request.patterns.isEmpty());
            // The flags are a bit mask: a non-zero result means the bit is set, so this chooser
            // takes folders and, by the next check, no files.
            EXPECT_NE (asked.request.flags & juce::FileBrowserComponent::canSelectDirectories, 0);
            EXPECT_EQ (asked.request.flags & juce::FileBrowserComponent::canSelectFiles, 0);

            choosers.answer (c.answer);
            UiDriver::pumpPending();
            // Only posted messages have been handled. The clock has not advanced and the unit has
            // not been settled, as turn() would do, so a backup that started is still under way.
            EXPECT_EQ (controller().runState(), c.starts ? DeviceRunState::BackingUp : DeviceRunState::Idle);
            if (! c.starts)
            {
                EXPECT_EQ (unit->received().size(), sentBefore);
                EXPECT_TRUE (plainFile.existsAsFile());
            }
        }

        // The backup lands in a new folder inside the one chosen.
        ASSERT_TRUE (runUntilQuiet());
        // The search is not recursive, so the new folder must lie directly inside the chosen one.
        const auto made = chosenFolder.findChildFiles (juce::File::findDirectories, false, "backup_*");
        EXPECT_EQ (made.size(), 1);
    }

    TEST_F (UnitMenuChooserTest, LoadChooserStartsInTheBackupsAndAsksBeforeLoading)
    {
        // No unit is plugged in: the chooser and the question after it must appear without one.
        openEditor();
        // Without a Backups folder the chooser starts in the documents folder.
        ASSERT_FALSE (device::defaultBackupFolder().exists());
        {
            const auto& asked = chooseFromBank ("load backup...");
            EXPECT_EQ (asked.request.title, loadTitle);
            EXPECT_EQ (asked.request.patterns, "*.vntr;*.syx");
            EXPECT_EQ (asked.request.folder, userDocumentsFolder());
            EXPECT_NE (asked.request.flags & juce::FileBrowserComponent::canSelectFiles, 0);
            EXPECT_FALSE (device::defaultBackupFolder().exists()) << "loading makes no folder";
            // An empty answer stands for a cancelled chooser, after which no question may open.
            choosers.answer ({});
        }
        EXPECT_TRUE (dialogs().empty());

        // With the folder now present, the same row must start there instead of in the documents
        // folder.
        ASSERT_TRUE (device::defaultBackupFolder().createDirectory());
        const auto& asked = chooseFromBank ("load backup...");
        EXPECT_EQ (asked.request.folder, device::defaultBackupFolder());
        choosers.answer ({ backupFile() });
        UiDriver::pumpPending();
        ASSERT_EQ (dialogs().size(), 1u);
        EXPECT_EQ (dialogs().front()->getTitle(), "Load backup?");
        EXPECT_EQ (dialogs().front()->getButtonTexts(), juce::StringArray ({ "Load", "Cancel" }));
    }

    TEST_F (UnitMenuChooserTest, LoadChooserAnsweredAfterTheEditorClosedDoesNothing)
    {
        openEditor();
        // Slot 3 is the one the dump in backupFile() is addressed to, so a load that went through
        // would show up here.
        const auto before = processor().getSlotPattern (3);
        chooseFromBank ("load backup...");
        const auto file = backupFile();
        closeEditor();
        EXPECT_TRUE (choosers.asked.back().closed()) << "the strip takes its chooser with it";

        // The callback runs after the strip is gone, so it must not touch the editor. The
        // processor is still there to be compared.
        choosers.answer ({ file });
        UiDriver::pumpPending();
        EXPECT_EQ (processor().getSlotPattern (3), before);
    }

    TEST_F (UnitMenuChooserTest, AChooserThatALaterOneReplacedIsClosedAndItsAnswerCountsForNothing)
    {
        plugUnitIn();
        openEditor();
        // An existing folder is an answer that would start a backup from a live chooser, so
        // staying Idle can only come from the replacement.
        const auto folder = home.home().getChildFile ("target");
        ASSERT_TRUE (folder.createDirectory());

        chooseFromBank ("save backup...");
        chooseFromBank ("load backup...");
        ASSERT_EQ (choosers.asked.size(), 2u);
        EXPECT_TRUE (choosers.asked[0].closed());
        EXPECT_FALSE (choosers.asked[1].closed());

        // The older chooser answers last: it was replaced, so no backup starts.
        choosers.answer ({});
        // answer() takes no index, so the older chooser is answered by calling the callback from a
        // copy of its entry.
        auto first = choosers.asked[0];
        first.onResult ({ folder });
        UiDriver::pumpPending();
        EXPECT_EQ (controller().runState(), DeviceRunState::Idle);
        // This covers everything since the unit was plugged in, so opening the editor and both
        // choosers must send nothing either.
        EXPECT_TRUE (unit->received().empty());
    }

    TEST_F (UnitMenuChooserTest, WithoutADocumentsFolderTheChoosersStartNowhereAndMakeNothing)
    {
        plugUnitIn();
        openEditor();
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();
        // The folder may already exist where the tests are run, so its state is noted and compared
        // at the end rather than required to be absent.
        const auto strayBefore = workingFolder.getChildFile ("Vantorel").exists();

        // HOME changes after the editor has opened, so the choosers must look the folder up when
        // their row is clicked. A relative path is the risk: resolved against the working folder,
        // it would leave folders there.
        ScopedEnvironment relativeHome ("HOME", "not-a-full-path");
        ASSERT_EQ (userDocumentsFolder(), juce::File());
        for (const auto* row : { "save backup...", "load backup..." })
        {
            SCOPED_TRACE (row);
            const auto& asked = chooseFromBank (row);
            EXPECT_EQ (asked.request.folder, juce::File());
            // Cancelled before the next row is clicked, so neither chooser is replaced by the
            // other.
            choosers.answer ({});
        }
        EXPECT_EQ (workingFolder.getChildFile ("Vantorel").exists(), strayBefore);
        EXPECT_FALSE (workingFolder.getChildFile ("not-a-full-path").exists());
        EXPECT_EQ (controller().runState(), DeviceRunState::Idle);
    }
}
