// The external drag seam and the private folder its files are written to.
#include "ui/librarian/ExternalDrag.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace qarn::ui
{
    namespace
    {
        class JuceExternalDrag final : public ExternalFileDrag
        {
        public:
            void start (const juce::File& file) override
            {
                juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, nullptr, nullptr);
            }
        };
    }

    ExternalFileDrag& ExternalFileDrag::active()
    {
        if (auto* replacement = platform::Replacement<ExternalFileDrag>::current())
            return *replacement;
        static JuceExternalDrag juceDrag;
        return juceDrag;
    }

    void dragFileOut (const juce::File& file)
    {
        ExternalFileDrag::active().start (file);
    }

    juce::File privateDragFolder (const juce::File& temporaryFolder)
    {
        const auto folder = temporaryFolder.getChildFile ("Vantorel drag");
#if JUCE_WINDOWS
        // The user's own temporary folder: nobody else writes there.
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return {};
        return folder;
#else
        // The temporary folder is shared: another user could have put a link or an open folder
        // of their own under this name, to redirect or read what is written into it.
        const auto path = folder.getFullPathName().toRawUTF8();
        if (::mkdir (path, S_IRWXU) != 0 && errno != EEXIST)
            return {};

        struct stat info
        {
        };
        if (::lstat (path, &info) != 0)
            return {};
        if (! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            return {};
        return folder;
#endif
    }
}
