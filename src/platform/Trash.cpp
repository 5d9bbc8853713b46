// The freedesktop.org home trash.
#include "platform/Trash.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qarn::platform
{
    namespace
    {
        /** The longest file name most Linux file systems take, in bytes (NAME_MAX). */
        constexpr std::size_t longestNameBytes = 255;
        constexpr const char* infoSuffix = ".trashinfo";
        /** Names tried before giving up: far more than a trash ever needs. */
        constexpr int mostNamesTried = 10000;

        std::string utf8Of (const juce::String& text)
        {
            return text.toStdString();
        }

        bool exists (const std::string& path)
        {
            struct stat info
            {
            };
            return ::lstat (path.c_str(), &info) == 0;
        }

        /** Makes every missing folder of the absolute path, each owner-only. Empty on success,
            else the sentence's reason. */
        juce::String makeFolders (const std::string& path)
        {
            for (std::size_t end = 1; end <= path.size(); ++end)
            {
                if (end < path.size() && path[end] != '/')
                    continue;

                const auto prefix = path.substr (0, end);
                struct stat info
                {
                };

                if (::stat (prefix.c_str(), &info) == 0)
                {
                    if (! S_ISDIR (info.st_mode))
                        return "the folder " + juce::String (path) + " cannot be made (" + juce::String (prefix) + " is not a folder)";
                    continue;
                }

                if (::mkdir (prefix.c_str(), S_IRWXU) == 0)
                    ::chmod (prefix.c_str(), S_IRWXU);   // mkdir's mode passes through the umask
                else if (errno != EEXIST)
                    return "the folder " + juce::String (path) + " cannot be made (" + systemErrorText (errno) + ")";
            }

            return {};
        }

        /** The path with every byte but letters, digits, "/" and the unreserved marks of RFC 2396
            written as %XX, as URLs escape them. */
        std::string percentEncoded (const std::string& path)
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            std::string result;

            for (const char c : path)
            {
                const auto byte = static_cast<unsigned char> (c);
                const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || std::string_view ("/-_.!~*'()").find (c) != std::string_view::npos;

                if (plain)
                {
                    result += c;
                }
                else
                {
                    result += '%';
                    result += hex[byte >> 4];
                    result += hex[byte & 0x0f];
                }
            }

            return result;
        }

        /** The file's name for the attempt'th try: the name itself, then name.2.ext and so on. The
            stem is shortened, whole characters at a time, so that the ".trashinfo" file's name
            still fits the file system. */
        std::string candidateName (const juce::String& name, int attempt)
        {
            // A leading dot belongs to the stem (".hidden" has no extension).
            const int dot = name.lastIndexOfChar ('.');
            auto stem = dot > 0 ? name.substring (0, dot) : name;
            const auto extension = dot > 0 ? name.substring (dot) : juce::String();
            const auto counter = attempt > 1 ? "." + juce::String (attempt) : juce::String();

            const auto bytes = [&]
            { return (stem + counter + extension).getNumBytesAsUTF8() + std::strlen (infoSuffix); };

            while (bytes() > longestNameBytes && stem.isNotEmpty())
                stem = stem.dropLastCharacters (1);

            return utf8Of (stem + counter + extension);
        }

        bool writeAll (int fd, const std::string& text)
        {
            std::size_t done = 0;

            while (done < text.size())
            {
                const auto written = ::write (fd, text.data() + done, text.size() - done);

                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return false;

                done += static_cast<std::size_t> (written);
            }

            return true;
        }

        /** rename(2) that never replaces an existing target where the file system can promise it;
            where it cannot (RENAME_NOREPLACE unsupported), the caller has already checked that the
            target is free. */
        int renameWithoutReplacing (const juce::File& from, const juce::File& to)
        {
            const auto source = utf8Of (from.getFullPathName());
            const auto target = utf8Of (to.getFullPathName());

            if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
                return 0;

            if (errno != EINVAL && errno != ENOSYS)
                return errno;

            return ::rename (source.c_str(), target.c_str()) == 0 ? 0 : errno;
        }

        juce::File absoluteFolder (const char* path)
        {
            return path != nullptr && path[0] == '/' ? juce::File (juce::CharPointer_UTF8 (path)) : juce::File();
        }
    }

    Trash::Trash (juce::File folder, Rename renameFunction)
        : trashFolder (std::move (folder)),
          rename (renameFunction ? std::move (renameFunction) : Rename (renameWithoutReplacing))
    {
    }

    juce::File Trash::homeTrashFolder()
    {
        if (auto dataHome = absoluteFolder (std::getenv ("XDG_DATA_HOME")); dataHome != juce::File())
            return dataHome.getChildFile ("Trash");

        auto home = absoluteFolder (std::getenv ("HOME"));

        if (home == juce::File())
            if (const auto* account = ::getpwuid (::getuid()))
                home = absoluteFolder (account->pw_dir);

        return home == juce::File() ? juce::File() : home.getChildFile (".local/share/Trash");
    }

    TrashOutcome Trash::moveToTrash (const juce::File& file, juce::Time deletionTime) const
    {
        const auto fail = [&file] (const juce::String& reason)
        { return TrashOutcome { false, {}, "Could not move " + file.getFullPathName() + " to the trash: " + reason + "." }; };

        const auto source = utf8Of (file.getFullPathName());

        if (source.empty() || ! exists (source))
            return fail ("it does not exist");

        if (trashFolder == juce::File())
            return fail ("there is no home folder to keep a trash in");

        const auto filesFolder = utf8Of (trashFolder.getFullPathName()) + "/files";
        const auto infoFolder = utf8Of (trashFolder.getFullPathName()) + "/info";

        for (const auto& folder : { filesFolder, infoFolder })
            if (auto problem = makeFolders (folder); problem.isNotEmpty())
                return fail (problem);

        const auto info = "[Trash Info]\nPath=" + percentEncoded (source) + "\nDeletionDate=" + utf8Of (deletionTime.formatted ("%Y-%m-%dT%H:%M:%S")) + "\n";

        for (int attempt = 1; attempt <= mostNamesTried; ++attempt)
        {
            const auto name = candidateName (file.getFileName(), attempt);
            const auto infoPath = infoFolder + "/" + name + infoSuffix;
            const auto trashedPath = filesFolder + "/" + name;

            const int fd = ::open (infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);

            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return fail ("could not write " + juce::String (infoPath) + " (" + systemErrorText (errno) + ")");

            // The name is this program's now; a leftover item in "files" without its info still
            // holds it, and must never be replaced.
            if (exists (trashedPath))
            {
                ::close (fd);
                ::unlink (infoPath.c_str());
                continue;
            }

            const bool written = writeAll (fd, info);
            const int writeError = errno;

            if (::close (fd) != 0 || ! written)
            {
                ::unlink (infoPath.c_str());
                return fail ("could not write " + juce::String (infoPath) + " (" + systemErrorText (written ? errno : writeError) + ")");
            }

            const auto trashed = juce::File (juce::String (trashedPath));
            const int renameError = rename (file, trashed);

            if (renameError == 0)
                return { true, trashed, {} };

            ::unlink (infoPath.c_str());

            if (renameError == EEXIST || renameError == ENOTEMPTY)
                continue;

            return fail (renameError == EXDEV ? juce::String ("it lies on another file system than the trash")
                                              : systemErrorText (renameError));
        }

        return fail ("no free name is left in " + juce::String (filesFolder));
    }

    TrashOutcome moveToHomeTrash (const juce::File& file)
    {
        return Trash (Trash::homeTrashFolder()).moveToTrash (file, juce::Time::getCurrentTime());
    }
}
