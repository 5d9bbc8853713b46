// Flushing a written file, and the folder entry that names it, through to the disk: a safe write
// puts the bytes in place, then calls these before it reads them back or reports success.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn::platform
{
    /** fsync of the file, then of the folder that holds it, so that both its bytes and its name
        survive a loss of power or a pulled USB cable. Empty on success, else one sentence:
        "Could not flush ", the path, " to the disk: " and the system's reason, ended by ".".
        Blocks until the disk has answered; any thread but the audio thread. */
    [[nodiscard]] juce::String flushFileToDisk (const juce::File& file);

    /** fsync of a folder alone: after a rename or a removal in it. Same sentence. */
    [[nodiscard]] juce::String flushFolderToDisk (const juce::File& folder);
}
