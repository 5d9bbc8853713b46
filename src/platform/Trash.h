// Moving a file into the desktop's trash (the freedesktop.org trash: a "files" folder holding
// the trashed items and an "info" folder with one ".trashinfo" file each), so the user's file
// manager can restore it. Nothing is ever deleted: when the move cannot be made, the file stays
// where it was.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qarn::platform
{
    /** What moveToTrash did. moved false: error holds one sentence and the file is untouched. */
    struct [[nodiscard]] TrashOutcome
    {
        bool moved = false;
        /** Where the file went, inside the trash's "files" folder. */
        juce::File trashedFile;
        juce::String error;
    };

    /** One trash folder. Message thread or any other, one call at a time per file; no lock (the
        exclusive creation of the ".trashinfo" file keeps two trashing programs apart). */
    class Trash
    {
    public:
        /** Renames from to to and gives 0, or gives the errno value of the failure. The real form
            never replaces an existing to. */
        using Rename = std::function<int (const juce::File& from, const juce::File& to)>;

        /** trashFolder is the folder holding "files" and "info"; it and they are made, owner-only
            (0700), when missing. An empty rename uses the file system's. */
        explicit Trash (juce::File trashFolder, Rename rename = {});

        /** The home trash: "Trash" in $XDG_DATA_HOME when that is an absolute path, else
            ~/.local/share/Trash. Empty when there is no home folder either. */
        [[nodiscard]] static juce::File homeTrashFolder();

        const juce::File& folder() const noexcept { return trashFolder; }

        /** Moves the file (or link, which is moved itself and not its target) into "files" under
            its own name, or under name.2.ext, name.3.ext and so on when that is taken in "files" or
            "info". First "info/<name>.trashinfo" is created exclusively with "[Trash Info]", the
            original path percent-encoded ("Path=") and "DeletionDate=" with the time as local
            YYYY-MM-DDThh:mm:ss; then the file is renamed. When the rename fails (the file lies on
            another file system, say) that ".trashinfo" is removed again.
            Errors start "Could not move ", the file's path, " to the trash: " and end with the
            reason and ".": "it does not exist", "there is no home folder to keep a trash in",
            "the folder <path> cannot be made (<reason>)", "could not write <path> (<reason>)",
            "it lies on another file system than the trash", "no free name is left in <path>" or
            the system's reason for a failed rename. */
        TrashOutcome moveToTrash (const juce::File& file, juce::Time deletionTime) const;

    private:
        juce::File trashFolder;
        Rename rename;
    };

    /** Moves the file into the home trash, deleted now. */
    TrashOutcome moveToHomeTrash (const juce::File& file);
}
