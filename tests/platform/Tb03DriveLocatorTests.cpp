// Finding the TB-03 drive with a fake mount table and a temporary folder of label links: the
// environment's root, the label, the mount point's name, and what does not count.
#include <gtest/gtest.h>

#include "platform/Tb03DriveLocator.h"
#include "support/ScopedEnvironment.h"
#include "support/TempHome.h"

using namespace qarn::platform;

namespace
{
    struct DriveFixture : public testing::Test
    {
        qarn::test::TempHome home;
        // Members are initialised in the order they are declared, so home has to stay first and
        // dev before labels.
        juce::File dev = home.home().getChildFile ("dev");
        juce::File labels = dev.getChildFile ("disk/by-label");
        juce::File media = home.home().getChildFile ("media/ann");
        juce::String mountTable;

        void SetUp() override
        {
            ASSERT_TRUE (labels.createDirectory());
            ASSERT_TRUE (media.createDirectory());
        }

        /** A stand-in device file and a label link to it, relative as udev makes them. */
        juce::String addDevice (const juce::String& deviceName, const juce::String& label = {})
        {
            const auto device = dev.getChildFile (deviceName);
            // EXPECT rather than ASSERT, because googletest's fatal checks can only be used in
            // functions that return void.
            EXPECT_TRUE (device.replaceWithText (""));
            if (label.isNotEmpty())
            {
                // The target is relative to the link's own folder: from dev/disk/by-label, two
                // steps up lead to dev, so "../../sdb1" is dev/sdb1. The false refuses to
                // overwrite an existing file.
                EXPECT_TRUE (juce::File::createSymbolicLink (labels.getChildFile (label), "../../" + deviceName, false));
            }
            return device.getFullPathName();
        }

        /** A mount point folder, with BACKUP in it when asked. */
        juce::File addMountPoint (const juce::String& name, bool withBackup = true)
        {
            const auto root = media.getChildFile (name);
            EXPECT_TRUE (root.createDirectory());
            if (withBackup)
            {
                EXPECT_TRUE (root.getChildFile ("BACKUP").createDirectory());
            }
            return root;
        }

        void mount (const juce::String& device, const juce::File& root, const juce::String& type)
        {
            // A space would end the field, so it is written as the mount table writes it: "USB
            // DRIVE" becomes "USB\040DRIVE". The parser has to undo this for the roots to compare
            // equal.
            mountTable << device << " " << root.getFullPathName().replace (" ", "\\040") << " " << type << " rw 0 0\n";
        }

        std::optional<Tb03Drive> find (const juce::String& environment = {})
        {
            // Each call builds a new locator whose table source reads the member, so rows added by
            // mount() beforehand are seen.
            return Tb03DriveLocator ({ environment, labels, [this]
                                       { return mountTable; } })
                .find();
        }
    };
}

TEST_F (DriveFixture, ALabelledDriveIsFoundAtItsMountPointWithItsDevice)
{
    for (const auto* label : { "TB-03", "tb-03" })
    {
        SCOPED_TRACE (label);
        // Clears the link of the pass before; otherwise "TB-03" would still be there and could
        // answer for "tb-03".
        labels.deleteRecursively();
        ASSERT_TRUE (labels.createDirectory());
        // Starts the table afresh with a row that has nothing to do with the drive and must be
        // passed over.
        mountTable = "proc /proc proc rw 0 0\n";

        const auto device = addDevice ("sdb1", label);
        // The folder's name is unlike the drive's, so only the label can lead to it.
        const auto root = addMountPoint ("USB DRIVE");
        mount (device, root, "vfat");

        const auto drive = find();
        ASSERT_TRUE (drive.has_value());
        EXPECT_EQ (drive->root, root);
        EXPECT_EQ (drive->backupFolder(), root.getChildFile ("BACKUP"));
        EXPECT_EQ (drive->mount, (MountEntry { device, root.getFullPathName(), "vfat" }));
        root.deleteRecursively();
    }
}

TEST_F (DriveFixture, TheMountTableMayNameTheDeviceThroughAnotherLink)
{
    const auto device = addDevice ("sdb1", "TB-03");
    // The table names this link while the label points to the device by another. They match only
    // once both are followed to dev/sdb1.
    const auto byUuid = dev.getChildFile ("disk/by-uuid/1234-ABCD");
    ASSERT_TRUE (byUuid.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File::createSymbolicLink (byUuid, "../../sdb1", false));
    const auto root = addMountPoint ("drive");
    // ext4 is accepted here: the file system type matters when a mount is recognised by its name,
    // not when the label matches.
    mount (byUuid.getFullPathName(), root, "ext4");

    const auto drive = find();
    ASSERT_TRUE (drive.has_value());
    EXPECT_EQ (drive->root, root);
    // The entry keeps the device as the table spells it, not the file it resolves to.
    EXPECT_EQ (drive->mount.device, byUuid.getFullPathName());
}

TEST_F (DriveFixture, ALabelledDriveWithoutBackupOrNotMountedIsNotTheTb03)
{
    // Three near misses: sdc1 has the label but no mount, sdd1 has label and mount but no BACKUP,
    // and sde1 has mount and BACKUP but the wrong label and folder name.
    const auto unmounted = addDevice ("sdc1", "TB-03");
    const auto empty = addDevice ("sdd1", "tb-03");
    mount (empty, addMountPoint ("empty", false), "vfat");
    mount (addDevice ("sde1", "OTHER"), addMountPoint ("other"), "vfat");

    EXPECT_FALSE (find().has_value());
    juce::ignoreUnused (unmounted);
}

TEST_F (DriveFixture, AFatMountNamedTb03IsFoundWithoutALabel)
{
    // No label link is made in this test and /dev/sdz1 is only text in the table, so the mount
    // point's name and type must decide. The name has to match as a whole, in either case.
    const struct
    {
        const char* name;
        const char* folder;
        const char* type;
        bool withBackup;
        bool found;
    } cases[] = {
        { "vfat", "TB-03", "vfat", true, true },
        { "exfat, small letters", "tb-03", "exfat", true, true },
        { "no BACKUP", "TB-03", "vfat", false, false },
        { "ext4", "TB-03", "ext4", true, false },
        { "a longer name", "TB-03-old", "vfat", true, false },
        { "a name before it", "my TB-03", "vfat", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first and third cases share the folder TB-03. Without this, the BACKUP of the first
        // would still be there and the third would be found.
        media.deleteRecursively();
        mountTable.clear();
        const auto root = addMountPoint (c.folder, c.withBackup);
        mount ("/dev/sdz1", root, c.type);

        const auto drive = find();
        EXPECT_EQ (drive.has_value(), c.found);
        if (drive)
        {
            EXPECT_EQ (*drive, (Tb03Drive { root, { "/dev/sdz1", root.getFullPathName(), c.type } }));
        }
    }
}

TEST_F (DriveFixture, AFolderNamedLikeTheDriveThatIsNoMountIsNotTheDrive)
{
    // "/Volumes/TB-03/BACKUP" is where macOS mounts the drive; here it is any folder.
    const auto lookalike = home.home().getChildFile ("Volumes/TB-03");
    // Both lookalikes have the right name and a BACKUP folder, so what rules them out is that the
    // table has no row for either.
    ASSERT_TRUE (lookalike.getChildFile ("BACKUP").createDirectory());
    ASSERT_TRUE (media.getChildFile ("TB-03/BACKUP").createDirectory());
    mountTable = "/dev/sda2 / ext4 rw 0 0\n";

    EXPECT_FALSE (find().has_value());
}

TEST_F (DriveFixture, TheEnvironmentsRootComesFirst)
{
    // This drive matches by label and by name, so it is what the search falls back on when the
    // environment's root is refused.
    const auto labelled = addMountPoint ("TB-03");
    mount (addDevice ("sdb1", "TB-03"), labelled, "vfat");

    const auto fromEnvironment = home.home().getChildFile ("copy from the environment");
    const auto withoutBackup = home.home().getChildFile ("no backup here");
    // Creating BACKUP creates its parent too. The other folder exists as well, so it is refused
    // for lacking BACKUP and not for being absent.
    for (const auto& folder : { fromEnvironment.getChildFile ("BACKUP"), withoutBackup })
        ASSERT_TRUE (folder.createDirectory());

    // An unusable value is no error; the search just goes on. The relative path names a folder
    // that does exist below the temporary home, and it is still passed over.
    const struct
    {
        const char* name;
        juce::String environment;
        juce::File root;
    } cases[] = {
        { "environment", fromEnvironment.getFullPathName(), fromEnvironment },
        { "environment without BACKUP", withoutBackup.getFullPathName(), labelled },
        { "relative path", "copy from the environment", labelled },
        { "missing folder", "/no/such/folder", labelled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto drive = find (c.environment);
        ASSERT_TRUE (drive.has_value());
        EXPECT_EQ (drive->root, c.root);
    }

    // A root that is a mount point keeps its mount, so it can be ejected; a plain folder has none.
    EXPECT_EQ (find (labelled.getFullPathName())->mount.type, "vfat");
    EXPECT_EQ (find (fromEnvironment.getFullPathName())->mount, MountEntry {});
}

TEST_F (DriveFixture, TheMachineSourcesReadTheEnvironment)
{
    const auto root = home.home().getChildFile ("TB-03 copy");
    ASSERT_TRUE (root.getChildFile ("BACKUP").createDirectory());
    // Has to be set before machineSources() is called, as the value is read there.
    const qarn::test::ScopedEnvironment environment (Tb03DriveLocator::environmentVariable, root.getFullPathName().toRawUTF8());

    const auto sources = Tb03DriveLocator::machineSources();

    EXPECT_EQ (sources.environmentRoot, root.getFullPathName());
    EXPECT_EQ (sources.labelFolder, juce::File ("/dev/disk/by-label"));
    // This runs against the machine's real mount table, but the environment's root is tried first,
    // so a drive that happens to be plugged in cannot change the result.
    EXPECT_EQ (Tb03DriveLocator (sources).find()->root, root);
}

TEST (FindChildIgnoringCase, ExactNameFirstThenAnyCaseElseTheMissingExactChild)
{
    qarn::test::TempHome home;
    const auto folder = home.home().getChildFile ("BACKUP");
    ASSERT_TRUE (folder.createDirectory());
    // Names differing only in case must exist side by side, so this needs a file system that tells
    // case apart.
    for (const auto* name : { "TB03_PTN1_01.PRM", "tb03_ptn1_01.prm", "tb03_ptn1_02.prm", "Tb03_Ptn1_03.prm", "tb03_ptn1_03.PRM" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (name));
    ASSERT_TRUE (folder.getChildFile ("tb03_track1.prm").createDirectory());

    // In the third row "Tb03_Ptn1_03.prm" wins over "tb03_ptn1_03.PRM" because capital T is byte
    // 0x54 and small t is 0x74, whatever order the folder is read in.
    const struct
    {
        const char* wanted;
        const char* found;
    } cases[] = {
        { "TB03_PTN1_01.PRM", "TB03_PTN1_01.PRM" },
        { "TB03_PTN1_02.PRM", "tb03_ptn1_02.prm" },
        { "TB03_PTN1_03.PRM", "Tb03_Ptn1_03.prm" },   // the first in byte order
        { "TB03_TRACK1.PRM", "tb03_track1.prm" },     // a folder is found too; the reader judges it
        { "TB03_PTN4_24.PRM", "TB03_PTN4_24.PRM" },   // none: the exact child, missing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wanted);
        EXPECT_EQ (findChildIgnoringCase (folder, c.wanted), folder.getChildFile (c.found));
    }

    // A caller learns that nothing matched from exists(), not from an empty File.
    EXPECT_FALSE (findChildIgnoringCase (folder, "TB03_PTN4_24.PRM").exists());
    // A folder that is missing is handled in the same way as one without a match.
    EXPECT_EQ (findChildIgnoringCase (folder.getChildFile ("missing"), "A"), folder.getChildFile ("missing/A"));

    // None of these is the plain name of a child: some stand for the folder itself or its parent,
    // others contain a path. They give an empty File, so a lookup cannot lead out of the folder.
    for (const auto* notAName : { "", ".", "..", "../BACKUP", "sub/TB03_PTN1_01.PRM" })
    {
        SCOPED_TRACE (notAName);
        EXPECT_EQ (findChildIgnoringCase (folder, notAName), juce::File());
    }
}
