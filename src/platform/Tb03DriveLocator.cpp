// Finding the TB-03 drive on Linux.
#include "platform/Tb03DriveLocator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace qarn::platform
{
    namespace
    {
        namespace fs = std::filesystem;

        constexpr const char* driveLabel = "TB-03";

        /** The path with every link and "..", or the path as given when it cannot be resolved. */
        std::string resolved (const std::string& path)
        {
            // With an error_code, canonical reports a missing file or a loop of links here instead
            // of throwing.
            std::error_code error;
            const auto result = fs::canonical (path, error);
            return error ? path : result.string();
        }

        /** udev writes characters it does not keep in a link's name as \xHH. */
        juce::String decodedLabel (const std::string& name)
        {
            std::string bytes;

            for (std::size_t i = 0; i < name.size(); ++i)
            {
                // Two hex digits must follow, so stoi below cannot throw; an incomplete escape is
                // copied as it stands. In "TB\x2d03" the backslash at index 2 gives byte 0x2d,
                // "-", and i moves to 5, so the loop goes on at the "0" and the result is "TB-03".
                if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit (static_cast<unsigned char> (name[i + 2])) && std::isxdigit (static_cast<unsigned char> (name[i + 3])))
                {
                    bytes += static_cast<char> (std::stoi (name.substr (i + 2, 2), nullptr, 16));
                    i += 3;
                }
                else
                {
                    bytes += name[i];
                }
            }

            // Decoded as UTF-8 only once all bytes are collected, because one character may be
            // spread over several escapes.
            return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
        }

        /** The names in a folder, in byte order; none when it cannot be listed. */
        std::vector<std::string> namesIn (const juce::File& folder)
        {
            std::vector<std::string> names;
            std::error_code error;
            // A folder that cannot be opened sets error, so the loop does not run. An error on the
            // way ends it and keeps the names read so far.
            fs::directory_iterator entries (folder.getFullPathName().toStdString(), error);

            for (; ! error && entries != fs::directory_iterator(); entries.increment (error))
                names.push_back (entries->path().filename().string());

            // A directory is listed in no particular order; sorting makes the choice among several
            // matches repeatable.
            std::sort (names.begin(), names.end());
            return names;
        }

        std::optional<juce::File> rootHoldingBackup (const juce::String& path)
        {
            // Turns away an empty path as well, so an unset environment root ends here.
            if (! path.startsWithChar ('/'))
                return std::nullopt;

            const juce::File root (path);

            if (! root.getChildFile ("BACKUP").isDirectory())
                return std::nullopt;

            return root;
        }
    }

    Tb03DriveLocator::Tb03DriveLocator (Sources s)
        : sources (std::move (s))
    {
    }

    Tb03DriveLocator::Sources Tb03DriveLocator::machineSources()
    {
        // The text is copied at once, so a later change to the environment shows only in Sources
        // made after it.
        const auto* environment = std::getenv (environmentVariable);
        return { environment != nullptr ? juce::String (juce::CharPointer_UTF8 (environment)) : juce::String(),
                 juce::File ("/dev/disk/by-label"), readMachineMountTable };
    }

    std::optional<Tb03Drive> Tb03DriveLocator::find() const
    {
        // Read once per call, so every step below judges the same mounts. An empty reader is not
        // called, as calling an empty std::function throws.
        const auto mounts = parseMountTable (sources.readMountTable ? sources.readMountTable() : juce::String());

        if (auto root = rootHoldingBackup (sources.environmentRoot))
        {
            // The root may be given through a link, while the mount table names real folders, so
            // the resolved path is compared. The drive returned still carries the root as it was
            // given.
            const auto rootPath = resolved (root->getFullPathName().toStdString());
            const auto mount = std::find_if (mounts.begin(), mounts.end(), [&] (const MountEntry& entry)
                                             { return entry.mountPoint.toStdString() == rootPath; });
            return Tb03Drive { *root, mount != mounts.end() ? *mount : MountEntry {} };
        }

        for (const auto& name : namesIn (sources.labelFolder))
        {
            if (! decodedLabel (name).equalsIgnoreCase (driveLabel))
                continue;

            // The label is a link such as "../../sdb1"; resolving it gives the device's own path,
            // "/dev/sdb1", to compare with the mount table.
            const auto device = resolved (sources.labelFolder.getFullPathName().toStdString() + "/" + name);

            for (const auto& mount : mounts)
            {
                const auto mountDevice = mount.device.toStdString();

                // The plain comparison comes first and saves a disk lookup. Only a device starting
                // with "/" is resolved, since a name such as "tmpfs" would be looked up below the
                // working folder.
                if (mountDevice != device && (! mount.device.startsWithChar ('/') || resolved (mountDevice) != device))
                    continue;

                // A mount without BACKUP does not end the search: the same device may be mounted
                // elsewhere too, and another label may match.
                if (auto root = rootHoldingBackup (mount.mountPoint))
                    return Tb03Drive { *root, mount };
            }
        }

        // Reached when no label led to a mounted root with BACKUP, for example when the label
        // folder does not exist.
        for (const auto& mount : mounts)
        {
            if (mount.type != "vfat" && mount.type != "exfat")
                continue;

            // The whole last folder name must match: "/media/user/tb-03" passes,
            // "/media/user/TB-03 copy" does not.
            if (! mount.mountPoint.fromLastOccurrenceOf ("/", false, false).equalsIgnoreCase (driveLabel))
                continue;

            if (auto root = rootHoldingBackup (mount.mountPoint))
                return Tb03Drive { *root, mount };
        }

        return std::nullopt;
    }

    juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name)
    {
        // A name is one item of the folder, never a path that could lead out of it.
        if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
            return {};

        const auto folderPath = folder.getFullPathName();
        // Joined by hand because getChildFile takes a name starting with "~" for an absolute path.
        const auto exact = juce::File (folderPath + "/" + name);
        struct stat info
        {
        };

        // lstat looks at the item itself, so a link whose target is gone still counts as existing.
        if (::lstat (exact.getFullPathName().toRawUTF8(), &info) == 0)
            return exact;

        // The names come sorted by byte and capitals sort before small letters, so with "Backup"
        // and "backup" both present, a search for "BACKUP" gives "Backup".
        for (const auto& entry : namesIn (folder))
        {
            const auto entryName = juce::String::fromUTF8 (entry.data(), static_cast<int> (entry.size()));

            if (entryName.equalsIgnoreCase (name))
                return juce::File (folderPath + "/" + entryName);
        }

        return exact;
    }
}
