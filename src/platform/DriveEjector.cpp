// Ejecting drives through udisksctl.
#include "platform/DriveEjector.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qarn::platform
{
    // Shared by the ticket, the worker thread and the posted call, so the lock and the callback
    // slot last until the final one of them lets go. The ejector keeps only a weak pointer.
    struct DriveEjector::Ticket::Delivery
    {
        // Recursive: a callback may destroy its own ticket, which takes the lock again.
        std::recursive_mutex lock;
        std::function<void (EjectVerdict)> onVerdict;

        void deliver (const EjectVerdict& verdict)
        {
            // Held while the callback runs, which is what makes a cancel() on another thread wait
            // for its return.
            const std::scoped_lock hold (lock);

            // The callback is moved to a local first: if it destroys its own ticket, cancel()
            // clears the member and not the function that is executing.
            if (auto callback = std::move (onVerdict))
            {
                // A moved-from std::function has an unspecified state, so it is emptied
                // explicitly; a second delivery then does nothing.
                onVerdict = nullptr;
                callback (verdict);
            }
        }
    };

    namespace
    {
        constexpr const char* udisksctl = "udisksctl";

        bool isPlainNameCharacter (juce::juce_wchar c)
        {
            // ASCII ranges only, so an accented letter is refused, which a Unicode letter test
            // would accept.
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == ':' || c == '@' || c == '-';
        }

        EjectVerdict notEjected (const juce::String& reason)
        {
            return { false, reason };
        }
    }

    bool isPlainDevicePath (const juce::String& path)
    {
        if (! path.startsWith ("/dev/"))
            return false;

        // Doubled and trailing slashes produce empty names, which the loop refuses: "/dev//sda"
        // splits into "" and "sda", "/dev/sda/" into "sda" and "".
        const auto names = juce::StringArray::fromTokens (path.substring (5), "/", "");

        // "/dev/" alone leaves no text to split, and the loop below would accept it without
        // checking anything.
        if (names.isEmpty())
            return false;

        for (const auto& name : names)
        {
            if (name.isEmpty() || name == "." || name == "..")
                return false;

            for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
                if (! isPlainNameCharacter (*c))
                    return false;
        }

        return true;
    }

    bool isWindowsDriveName (const juce::String& text)
    {
        // The exact length rules out longer forms such as "E:\" and makes both index reads valid.
        if (text.length() != 2 || text[1] != ':')
            return false;

        const auto letter = text[0];
        return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    }

    DriveEjector::DriveEjector (ProgramRunner& r, const Clock& c, MountTableReader reader, juce::File folder)
        : runner (r),
          clock (c),
          readMountTable (std::move (reader)),
          blockFolder (std::move (folder))
    {
    }

    DriveEjector::~DriveEjector()
    {
        // Set before the join, because the runner and eject() both look at this flag; joining
        // first could wait for the rest of the time limit.
        abandon = true;

        if (worker.joinable())
            worker.join();

        // Verdicts already posted find their callback gone.
        for (const auto& d : deliveries)
            if (const auto delivery = d.lock())
            {
                const std::scoped_lock hold (delivery->lock);
                delivery->onVerdict = nullptr;
            }
    }

    bool DriveEjector::isMounted (const juce::String& mountPoint) const
    {
        // The table is read anew on each call, since eject() compares the state before and after
        // the unmount. The mount point has to match exactly, with no tolerance for a trailing
        // slash.
        for (const auto& entry : parseMountTable (readMountTable ? readMountTable() : juce::String()))
            if (entry.mountPoint == mountPoint)
                return true;

        return false;
    }

    // With the default folder, "/dev/sdb1" is looked up as /sys/class/block/sdb1, whose link
    // resolves to a path ending in "sdb/sdb1"; the parent's name gives "/dev/sdb". Whenever a step
    // fails, the device itself is returned.
    juce::String DriveEjector::diskOf (const juce::String& device) const
    {
        // A partition's entry in the block folder holds a file "partition" and links into its
        // disk's folder; a whole disk has none and is its own disk.
        namespace fs = std::filesystem;
        const auto entry = blockFolder.getChildFile (device.fromLastOccurrenceOf ("/", false, false));

        if (! entry.getChildFile ("partition").existsAsFile())
            return device;

        std::error_code error;
        // The overload with an error code reports a broken link through error instead of throwing.
        const auto real = fs::canonical (entry.getFullPathName().toStdString(), error);

        if (error)
            return device;

        const auto disk = "/dev/" + juce::String (real.parent_path().filename().string());
        return isPlainDevicePath (disk) ? disk : device;
    }

    EjectVerdict DriveEjector::eject (const MountEntry& drive)
    {
        if (drive.device.isEmpty() || drive.mountPoint.isEmpty())
            return notEjected ("The folder is not on a drive of its own, so there is nothing to eject.");

        if (! isPlainDevicePath (drive.device))
            return notEjected ("The drive's device name \"" + drive.device + "\" is not a plain device path, so it was not ejected.");

        // This return also skips the power-off: a drive that was unmounted earlier is left
        // powered.
        if (! isMounted (drive.mountPoint))
            return { true, {} };

        // One deadline covers both programs: if the unmount takes 5000 ms, the power-off gets the
        // remaining 15000 ms.
        const double deadline = clock.nowMs() + timeLimitMs;
        const auto unmount = runner.run ({ udisksctl, "unmount", "-b", drive.device }, deadline - clock.nowMs(), abandon);

        if (! unmount.started)
            return notEjected (unmount.error);

        // Tested before the mount table, so that a stopped eject is reported as stopped and not as
        // a time-out.
        if (abandon)
            return notEjected ("The eject was stopped.");

        // The mount table decides, not the program's outcome: an unmount that ran out of time
        // still counts as ejected if the mount point has gone.
        if (isMounted (drive.mountPoint))
        {
            if (! unmount.finished)
                return notEjected ("udisksctl did not finish within 20 seconds.");

            // Only the first line of the output goes into the reason, which has to stay one
            // sentence.
            const auto said = unmount.output.trim().upToFirstOccurrenceOf ("\n", false, false).trim();
            return notEjected ("The drive is still mounted at " + drive.mountPoint + (said.isEmpty() ? juce::String() : " (udisksctl: " + said + ")") + ".");
        }

        // By now the drive is unmounted, so running out of time, an abandon or a failed power-off
        // leaves the verdict at ejected.
        if (const auto left = deadline - clock.nowMs(); left > 0.0 && ! abandon)
            if (const auto disk = diskOf (drive.device); isPlainDevicePath (disk))
                juce::ignoreUnused (runner.run ({ udisksctl, "power-off", "-b", disk }, left, abandon));

        return { true, {} };
    }

    DriveEjector::Ticket& DriveEjector::Ticket::operator= (Ticket&& other) noexcept
    {
        if (this != &other)
        {
            // The ticket being replaced closes its own callback first, as its destructor would;
            // the self-assignment test keeps a ticket from cancelling itself.
            cancel();
            delivery = std::move (other.delivery);
        }
        return *this;
    }

    void DriveEjector::Ticket::cancel()
    {
        // The local pointer keeps the lock's owner alive until the lock is released, and leaves
        // the ticket empty, so a second cancel() does nothing.
        if (auto d = std::move (delivery))
        {
            const std::scoped_lock hold (d->lock);
            d->onVerdict = nullptr;
        }
    }

    void DriveEjector::postToMessageThread (std::function<void()> function)
    {
        juce::MessageManager::callAsync (std::move (function));
    }

    DriveEjector::Ticket DriveEjector::ejectAsync (const MountEntry& drive, std::function<void (EjectVerdict)> onVerdict, Post post)
    {
        auto delivery = std::make_shared<Ticket::Delivery>();
        delivery->onVerdict = std::move (onVerdict);
        Ticket ticket (delivery);

        // Drops the entries whose ticket and posted call have both gone, so the list does not grow
        // with every eject.
        deliveries.erase (std::remove_if (deliveries.begin(), deliveries.end(), [] (const auto& d)
                                          { return d.expired(); }),
                          deliveries.end());
        deliveries.push_back (delivery);

        if (running)
        {
            post ([delivery]
                  { delivery->deliver (notEjected ("An eject is already running.")); });
            return ticket;
        }

        // Assigning to a std::thread that is still joinable ends the process. The wait is short,
        // as the old thread has at most its verdict left to post.
        if (worker.joinable())
            worker.join();   // finished: running is false

        // Set here and not in the thread, so that a second call sees it even before the worker has
        // begun.
        running = true;
        auto work = [this, drive, delivery, post = std::move (post)]
        {
            const auto verdict = eject (drive);
            // Cleared first, so a callback may start the next eject.
            running = false;
            post ([delivery, verdict]
                  { delivery->deliver (verdict); });
        };
        // The work uses this object through a plain pointer, which stays valid because the
        // destructor joins the thread.
        worker = std::thread (std::move (work));
        return ticket;
    }
}
