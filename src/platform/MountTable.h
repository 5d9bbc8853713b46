// The kernel's table of mounted file systems (/proc/self/mounts): which device is mounted where,
// as what type. Read as text so tests can hand in a table of their own.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace qarn::platform
{
    /** One mounted file system. device is empty for "no mount" where a record allows it. */
    struct MountEntry
    {
        juce::String device;
        juce::String mountPoint;
        juce::String type;

        bool operator== (const MountEntry&) const = default;
    };

    /** Gives the text of a mount table; the machine's reads /proc/self/mounts. Called on whichever
        thread looks for or ejects a drive. */
    using MountTableReader = std::function<juce::String()>;

    /** The lines of a mount table in order: blank-separated fields device, mount point, type and
        more that are not read; a line with fewer than three fields is left out. Blanks, tabs,
        line feeds and backslashes inside a field are written as octal escapes (\040, \011,
        \012, \134); every backslash followed by three octal digits is decoded, any other
        backslash is kept as it stands. Fields are UTF-8. Any thread. */
    [[nodiscard]] std::vector<MountEntry> parseMountTable (const juce::String& text);

    /** /proc/self/mounts, or an empty text when it cannot be read. Any thread. */
    [[nodiscard]] juce::String readMachineMountTable();
}
