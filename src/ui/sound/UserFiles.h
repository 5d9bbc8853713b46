// What the preset and calibration menus do with the user's own files: move one into the trash,
// and show their folder. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui
{
    /** Moves the file into the desktop's trash. A path that is empty, or that names nothing or a
        folder, is left alone. When the move fails the file stays where it is and an in-window
        message "Not deleted" at the anchor gives the reason, which names the file's path. Returns
        whether the file went. */
    bool moveUserFileToTrash (juce::Component* anchor, const juce::File& file);

    /** Makes the folder when it is missing and shows it in the file manager; nothing for an empty
        path or a folder that cannot be made. */
    void showUserFolder (const juce::File& folder);
}
