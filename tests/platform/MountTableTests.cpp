// The mount table's lines and escapes.
#include <gtest/gtest.h>

#include "platform/MountTable.h"

using qarn::platform::MountEntry;
using qarn::platform::parseMountTable;

TEST (MountTable, ReadsDeviceMountPointAndTypeWithTheirEscapesDecoded)
{
    // Two lines must vanish: the empty one and "only two", which has too few fields. The fifth
    // mount line begins with blanks and holds a real tab, so both separate fields. "\08" stays as
    // written because 8 is no octal digit, as does a backslash with nothing after it. The last
    // line has no newline and still counts.
    const auto entries = parseMountTable (
        "sysfs /sys sysfs rw,nosuid 0 0\n"
        "/dev/sdb1 /media/ann/TB-03 vfat rw,uid=1000 0 0\n"
        "/dev/sdc1 /media/ann/My\\040Drive\\011tab\\012line\\134slash exfat rw 0 0\n"
        "\n"
        "only two\n"
        "   /dev/sdd1\t/mnt/x\text4   rw 0 0   \n"
        "/dev/sde1 /mnt/not\\08octal\\ vfat rw 0 0\n"
        "/dev/sdf1 /mnt/\\303\\251t\\303\\251 vfat rw 0 0");

    // The octal pair 303 251 is the two UTF-8 bytes of one letter, so the escapes must become
    // bytes before the text is decoded.
    const std::vector<MountEntry> expected {
        { "sysfs", "/sys", "sysfs" },
        { "/dev/sdb1", "/media/ann/TB-03", "vfat" },
        { "/dev/sdc1", "/media/ann/My Drive\ttab\nline\\slash", "exfat" },
        { "/dev/sdd1", "/mnt/x", "ext4" },
        { "/dev/sde1", "/mnt/not\\08octal\\", "vfat" },
        { "/dev/sdf1", juce::String (juce::CharPointer_UTF8 ("/mnt/\xc3\xa9t\xc3\xa9")), "vfat" },
    };

    EXPECT_EQ (entries, expected);
}

TEST (MountTable, TheMachinesTableHasTheRootFileSystem)
{
    const auto entries = parseMountTable (qarn::platform::readMachineMountTable());

    EXPECT_TRUE (std::any_of (entries.begin(), entries.end(), [] (const MountEntry& entry)
                              { return entry.mountPoint == "/"; }));
}
