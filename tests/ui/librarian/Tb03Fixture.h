// The fixture of the TB-03 transfer tests: the pattern editor panel with a fake drive (a mount
// table and a label folder of its own), a scripted udisksctl, a fixed local time, and a builder
// of whole BACKUP folders.
#pragma once

#include "ui/librarian/FileActionsFixture.h"

#include "domain/PatternSketch.h"
#include "librarian/Tb03Folder.h"
#include "librarian/formats/Tb03Pattern.h"
#include "platform/ScriptedProgramRunner.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace qarn::test
{
    /** The pattern a generated folder holds at index 0-95: three notes from a pitch of its own. */
    inline domain::Pattern generatedPattern (int index)
    {
        const auto p = 12 + index % 30;
        return sketch (std::to_string (p) + " " + std::to_string (p + 2) + " . " + std::to_string (p + 4) + "a");
    }

    inline std::string prmOf (const domain::Pattern& pattern)
    {
        const auto written = writePrmPattern (pattern);
        EXPECT_TRUE (written.error.empty()) << written.error;
        return written.text;
    }

    /** Written by one thread (the ejector's) and read by others. */
    class SharedText
    {
    public:
        juce::String get() const
        {
            const std::scoped_lock hold (lock);
            return text;
        }
        void set (const juce::String& t)
        {
            const std::scoped_lock hold (lock);
            text = t;
        }

    private:
        mutable std::mutex lock;
        juce::String text;
    };

    /** Calls posted from another thread, run on the test's thread when it asks for them. */
    class PostedCalls
    {
    public:
        void post (std::function<void()> call)
        {
            {
                const std::scoped_lock hold (lock);
                calls.push_back (std::move (call));
            }
            arrived.notify_all();
        }

        /** Waits until a call has been posted (the other thread's work is done then), and runs it. */
        void runNext()
        {
            std::unique_lock hold (lock);
            arrived.wait (hold, [this]
                          { return ! calls.empty(); });
            auto call = std::move (calls.front());
            calls.pop_front();
            hold.unlock();
            call();
        }

    private:
        std::mutex lock;
        std::condition_variable arrived;
        std::deque<std::function<void()>> calls;
    };

    class Tb03Test : public FileActionsTest
    {
    protected:
        Tb03Test()
        {
            labels.createDirectory();
            media.createDirectory();
            panel->fileActions.tb03Sources = { {}, labels, [this]
                                               { return mountTable.get(); } };
            panel->fileActions.tb03Ejector = std::make_unique<platform::DriveEjector> (
                runner, ejectClock, [this]
                { return mountTable.get(); },
                home.home().getChildFile ("block"));
            panel->fileActions.tb03EjectPost = [this] (std::function<void()> call)
            { posted.post (std::move (call)); };
            panel->fileActions.currentTime = []
            { return juce::Time (2024, 4, 1, 14, 3, 59, 0, true); };
        }

        ~Tb03Test() override { panel.reset(); }

        /** The text's bytes as they stand (replaceWithText would turn line feeds into CR LF). */
        static bool writeText (const juce::File& file, const std::string& text) { return file.replaceWithData (text.data(), text.size()); }

        /** A whole BACKUP folder of generated patterns and seven track files. */
        juce::File makeBackupFolder (const juce::File& backup)
        {
            EXPECT_TRUE (backup.createDirectory().wasOk());
            for (int index = 0; index < tb03PatternFiles; ++index)
                EXPECT_TRUE (writeText (backup.getChildFile (tb03PatternFileName (index)), prmOf (generatedPattern (index))));
            for (int track = 1; track <= tb03TrackFiles; ++track)
                EXPECT_TRUE (backup.getChildFile ("TB03_TRACK" + juce::String (track) + ".PRM").replaceWithText ("TRACK\n"));
            return backup;
        }

        /** The drive mounted as a vfat file system named TB-03, with a whole BACKUP folder. */
        juce::File plugDrive()
        {
            const auto backup = makeBackupFolder (driveRoot.getChildFile ("BACKUP"));
            mountTable.set (mountLine);
            return backup;
        }

        void unplugDrive() { mountTable.set ({}); }

        /** A copy of a BACKUP folder on the computer. */
        juce::File copyOnComputer() { return makeBackupFolder (folder.getChildFile ("copy")); }

        juce::File patternFile (const juce::File& backup, int index) const { return backup.getChildFile (tb03PatternFileName (index)); }

        /** Every slot holding its TB-03 place's pattern. */
        void fillMemoryFromFolder()
        {
            for (int slot = 0; slot < 64; ++slot)
                processor().setSlotPattern (slot, generatedPattern (tb03IndexOfSlot (slot)), "Set up");
        }

        /** The paths and bytes of every file below the folder. */
        static std::map<juce::String, Bytes> filesBelow (const juce::File& root)
        {
            std::map<juce::String, Bytes> files;
            for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
                files[entry.getFile().getRelativePathFrom (root)] = contentsOf (entry.getFile());
            return files;
        }

        juce::File backups() const { return qarn::vantorelDocumentsFolder().getChildFile ("TB-03 backups"); }
        juce::File firstBackup() const { return backups().getChildFile ("BACKUP 2024-05-01 14-03-59"); }

        void answer (int button)
        {
            ASSERT_NE (dialog(), nullptr);
            dialog()->buttonPressed (button);
            UiDriver::pumpPending();
        }

        void chooseItem (int id)
        {
            menus.choose (id);
            UiDriver::pumpPending();
        }

        juce::File labels = home.home().getChildFile ("labels");
        juce::File media = home.home().getChildFile ("media");
        juce::File driveRoot = media.getChildFile ("TB-03");
        juce::String mountLine = "/dev/sdz1 " + driveRoot.getFullPathName() + " vfat rw 0 0\n";
        SharedText mountTable;
        platform::ScriptedProgramRunner runner;
        platform::ManualClock ejectClock;
        PostedCalls posted;
    };
}
