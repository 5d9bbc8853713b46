// Finding the TB-03's USB drive: the volume labelled "TB-03" with the folder "BACKUP" at its
// root, where the TB-03 keeps its patterns. On Linux a drive has no letter and JUCE names no
// volume labels, so the drive is found through the labels udev lists in /dev/disk/by-label and
// the mount table; "/Volumes/TB-03" is where macOS mounts it and is not looked at here.
#pragma once

#include "platform/MountTable.h"

#include <optional>

namespace qarn::platform
{
    /** The TB-03 drive that was found. */
    struct Tb03Drive
    {
        /** The drive's root folder; it holds BACKUP. */
        juce::File root;
        /** The mount whose mount point is the root; an empty device when the root is a plain
            folder given in the environment, which cannot be ejected. */
        MountEntry mount;

        juce::File backupFolder() const { return root.getChildFile ("BACKUP"); }

        bool operator== (const Tb03Drive&) const = default;
    };

    /** Looks for the drive, in this order, and takes the first root that holds a folder BACKUP:
        1. the environment's root (VANTOREL_TB03_ROOT), when it is an absolute path;
        2. each entry of the label folder whose name (with udev's \xHH escapes decoded) is
           "TB-03" ignoring case, in name order: the device its link leads to, at each mount
           point the mount table gives for that device;
        3. each "vfat" or "exfat" mount in the mount table whose mount point's last folder is
           named "TB-03" ignoring case, in table order.
        A drive that is plugged in but not mounted yet is not found. No folder the user chose
        counts: a copy of a BACKUP folder on the computer is never taken for the drive, which the
        transfers tell apart from such a copy. Nothing is cached: every find() reads the disk
        again. Any thread; the message thread calls it every 500 ms while the connect dialog
        waits, and it reads one small folder and the mount table. */
    class Tb03DriveLocator
    {
    public:
        struct Sources
        {
            /** The environment variable VANTOREL_TB03_ROOT, empty when unset. */
            juce::String environmentRoot;
            juce::File labelFolder;
            MountTableReader readMountTable;
        };

        explicit Tb03DriveLocator (Sources sources);

        /** The machine's: VANTOREL_TB03_ROOT from the environment as it is now,
            /dev/disk/by-label and /proc/self/mounts. */
        [[nodiscard]] static Sources machineSources();

        [[nodiscard]] std::optional<Tb03Drive> find() const;

        static constexpr const char* environmentVariable = "VANTOREL_TB03_ROOT";

    private:
        Sources sources;
    };

    /** The child of folder with that name: the exact name when an item of that name exists,
        else the first item (in byte order of the names) whose name equals it ignoring case, as a
        copy made on a file system that keeps case may have it. When neither exists, the exact
        child, which does not exist. An empty File for a name that is not one item's name (empty,
        "." or "..", or holding "/"). Only the folder's own list of names is read; no link is
        followed. Any thread. */
    [[nodiscard]] juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name);
}
