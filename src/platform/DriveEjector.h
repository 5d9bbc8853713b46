// Ejecting a USB drive on Linux through udisksctl: unmount the file system, then power the disk
// off so it can be unplugged (or, for the TB-03, so the unit can load its BACKUP folder).
#pragma once

#include "platform/MountTable.h"
#include "platform/ProgramRunner.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qarn::platform
{
    /** ejected false: reason holds one sentence on why the drive is still there. */
    struct [[nodiscard]] EjectVerdict
    {
        bool ejected = false;
        juce::String reason;

        bool operator== (const EjectVerdict&) const = default;
    };

    /** A device path that may be handed to a program: "/dev/" and then names of the letters,
        digits and "._+:@-" only, separated by single "/", none of them "." or "..". Nothing
        outside the system's device folder, no blank, quote or shell character, and no text that
        a program could read as an option. */
    [[nodiscard]] bool isPlainDevicePath (const juce::String& path);

    /** A Windows drive name as a command may carry it: one letter A-Z or a-z and a colon
        ("E:"), nothing before or after. */
    [[nodiscard]] bool isWindowsDriveName (const juce::String& text);

    /** Ejects drives, one at a time. The verdict: ejected when the mount point has left the
        mount table. Threads: eject() blocks, so it runs off the message thread; ejectAsync()
        and the destructor are called on one owner thread (the message thread). */
    class DriveEjector
    {
    public:
        /** Everything an eject may take: both udisksctl runs together, in ms on the clock. */
        static constexpr double timeLimitMs = 20000.0;

        /** runner, clock and the reader must outlive the ejector. blockFolder is the kernel's
            list of block devices (/sys/class/block), where a partition finds its disk. */
        DriveEjector (ProgramRunner& runner, const Clock& clock, MountTableReader readMountTable,
                      juce::File blockFolder = juce::File ("/sys/class/block"));

        /** Abandons a running eject (its program is killed) and waits for its thread; a verdict
            not delivered yet is never delivered. */
        ~DriveEjector();

        /** Runs "udisksctl unmount -b <device>", and when the mount point has then left the
            mount table, "udisksctl power-off -b <disk>" as a best effort (its outcome does not
            change the verdict). Nothing runs when the device is not a plain device path, and a
            mount point that is not in the mount table counts as ejected at once. Reasons: "The
            folder is not on a drive of its own, so there is nothing to eject.", "The drive's
            device name \"<device>\" is not a plain device path, so it was not ejected.", the
            runner's sentence ("udisksctl is not installed."), "udisksctl did not finish within 20
            seconds.", "The eject was stopped." and "The drive is still mounted at <mount point>"
            followed by " (udisksctl: <its first line of output>)" when it said something, and ".". */
        EjectVerdict eject (const MountEntry& drive);

        /** Keeps a verdict's way to its callback open. Destroying it, or cancel(), closes it: the
            callback is then never called; when it is running on another thread at that moment,
            cancel() waits for it to return. The callback may destroy its own ticket. */
        class Ticket
        {
        public:
            Ticket() = default;
            ~Ticket() { cancel(); }
            Ticket (Ticket&&) noexcept = default;
            Ticket& operator= (Ticket&& other) noexcept;

            void cancel();

        private:
            friend class DriveEjector;
            struct Delivery;
            explicit Ticket (std::shared_ptr<Delivery> d)
                : delivery (std::move (d)) {}
            std::shared_ptr<Delivery> delivery;
        };

        /** Hands a function to the thread that must run it. */
        using Post = std::function<void (std::function<void()>)>;

        /** Posts to the message thread (juce::MessageManager::callAsync); with no message
            manager the function is dropped. */
        static void postToMessageThread (std::function<void()> function);

        /** eject() on the ejector's own thread; its verdict is handed to post, and onVerdict gets
            it there unless the ticket has gone. While an eject runs, another one is not started:
            its verdict "An eject is already running." is posted at once. */
        [[nodiscard]] Ticket ejectAsync (const MountEntry& drive, std::function<void (EjectVerdict)> onVerdict, Post post = postToMessageThread);

    private:
        ProgramRunner& runner;
        const Clock& clock;
        MountTableReader readMountTable;
        juce::File blockFolder;

        std::atomic<bool> abandon { false };
        std::atomic<bool> running { false };
        std::thread worker;
        std::vector<std::weak_ptr<Ticket::Delivery>> deliveries;   // owner thread only

        bool isMounted (const juce::String& mountPoint) const;
        juce::String diskOf (const juce::String& device) const;

        DriveEjector (const DriveEjector&) = delete;
        DriveEjector& operator= (const DriveEjector&) = delete;
    };
}
