// fsync of files and folders.
#include "platform/FileSync.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qarn::platform
{
    namespace
    {
        juce::String flush (const juce::File& item, int openFlags)
        {
            const auto path = item.getFullPathName();
            const auto failure = [&path] (int error)
            { return "Could not flush " + path + " to the disk: " + systemErrorText (error) + "."; };

            // A default-constructed File has an empty path; it is reported like a missing file.
            if (path.isEmpty())
                return failure (ENOENT);

            // Reading access is enough for fsync, so the item is not opened for writing.
            const int fd = ::open (path.toRawUTF8(), openFlags | O_RDONLY | O_CLOEXEC);

            if (fd < 0)
                return failure (errno);

            int error = 0;

            while (::fsync (fd) != 0)
                if (errno != EINTR)
                {
                    // Saved at once, because close() may overwrite errno. An interrupted fsync
                    // (EINTR) is simply tried again.
                    error = errno;
                    break;
                }

            ::close (fd);
            return error == 0 ? juce::String() : failure (error);
        }
    }

    juce::String flushFileToDisk (const juce::File& file)
    {
        // A failure here ends the work, so the folder is flushed only once the file's bytes are on
        // the disk.
        if (auto error = flush (file, 0); error.isNotEmpty())
            return error;

        return flushFolderToDisk (file.getParentDirectory());
    }

    juce::String flushFolderToDisk (const juce::File& folder)
    {
        // O_DIRECTORY makes the open fail when the path names something other than a folder.
        return flush (folder, O_DIRECTORY);
    }
}
