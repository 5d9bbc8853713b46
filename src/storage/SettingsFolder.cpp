// The settings folder and the one-time settings move.
#include "storage/SettingsFolder.h"

#include "platform/UserFolders.h"

namespace qarn
{
    namespace
    {
        const char* const settingsSubFolder = "Kalvex/Vantorel";

        juce::File settingsFolderPath()
        {
            const auto data = userApplicationDataFolder();
            return data == juce::File() ? juce::File() : data.getChildFile (settingsSubFolder);
        }
    }

    juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = applicationName;
        options.folderName = settingsSubFolder;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;

#if JUCE_LINUX || JUCE_BSD
        // JUCE puts folderName directly under the home folder on Linux; an absolute folder name
        // is taken as it stands, which places the file in the XDG configuration folder.
        const auto folder = settingsFolderPath();

        if (folder == juce::File())
            options.doNotSave = true;
        else
            options.folderName = folder.getFullPathName();
#endif

        return options;
    }

    juce::File settingsFolder()
    {
#if JUCE_LINUX || JUCE_BSD
        const auto folder = settingsFolderPath();
#else
        const auto folder = settingsOptions ("Vantorel").getDefaultFile().getParentDirectory();
#endif

        if (folder != juce::File())
            (void) folder.createDirectory();

        return folder;
    }

    std::unique_ptr<SettingsFile> openSettingsFile (const juce::String& applicationName)
    {
        if (settingsFolder() == juce::File())
            return nullptr;

        return std::make_unique<SettingsFile> (settingsOptions (applicationName).getDefaultFile());
    }

    juce::File legacySettingsDataFolder()
    {
        const auto data = userApplicationDataFolder();
        return data == juce::File() ? juce::File() : data.getChildFile ("Vantorel").getChildFile ("Data");
    }

    juce::File legacyStandaloneSettingsFile()
    {
        const auto data = userApplicationDataFolder();
        return data == juce::File() ? juce::File() : data.getChildFile ("Vantorel").getChildFile ("Vantorel.settings");
    }

    void moveLegacySettings (const platform::Clock& clock)
    {
        static std::atomic<bool> attempted { false };
        runSettingsMove (attempted, settingsMoveLockName, settingsMoveWaitMs, clock, [] (int ms)
                         { juce::Thread::sleep (ms); });
    }

    void runSettingsMove (std::atomic<bool>& attempted, const juce::String& lockName, int waitMs,
                          const platform::Clock& clock, const std::function<void (int)>& pauseMs)
    {
        if (attempted.exchange (true))
            return;

        juce::InterProcessLock lock (lockName);

        // Tried without a wait of JUCE's own, so that the time waited is read on the clock.
        const auto start = clock.nowMs();
        while (! lock.enter (0))
        {
            if (clock.nowMs() - start >= static_cast<double> (waitMs))
            {
                attempted = false;   // another process holds the move; a later call tries again
                return;
            }
            pauseMs (settingsMoveRetryMs);
        }

        const auto folder = settingsFolder();
        const auto oldData = legacySettingsDataFolder();
        const auto oldStandalone = legacyStandaloneSettingsFile();

        if (folder != juce::File())
        {
            if (oldData != juce::File() && oldData.isDirectory())
                for (const auto& file : oldData.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*",
                                                                juce::File::FollowSymlinks::no))
                    (void) moveSettingsFile (file, folder.getChildFile (file.getFileName()));

            (void) moveSettingsFile (oldStandalone, folder.getChildFile ("Standalone.settings"));
        }

        if (oldData != juce::File())
        {
            removeEmptyFolder (oldData);
            removeEmptyFolder (oldData.getParentDirectory());
        }

        lock.exit();
    }

    bool moveSettingsFile (const juce::File& source, const juce::File& target)
    {
        if (source.getFullPathName().isEmpty() || ! source.existsAsFile())
            return true;

        // The file already in the settings folder wins; the old one stays where it is.
        if (target.getFullPathName().isEmpty() || target.exists())
            return false;

        if (source.moveFileTo (target))
            return true;

        if (source.copyFileTo (target) && target.getSize() == source.getSize())
        {
            (void) source.deleteFile();   // the file lies at the target either way
            return true;
        }

        // Only a file can have reached the target, which did not exist before: remove it
        // without touching anything else.
        if (target.existsAsFile())
            (void) target.deleteFile();

        return false;
    }

    void removeEmptyFolder (const juce::File& folder)
    {
        if (folder.getFullPathName().isEmpty() || ! folder.isDirectory() || folder.isSymbolicLink())
            return;

        // rmdir refuses a folder that holds anything, so even a file that appears after the
        // listing is never removed with it.
        if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
            (void) folder.deleteFile();
    }
}
