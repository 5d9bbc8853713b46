// Ejecting a drive through a scripted udisksctl, a fake mount table and a fake block folder:
// both verdicts, the 20 s budget on the manual clock, device paths that never reach a command,
// and verdicts that reach only a callback still there.
#include <gtest/gtest.h>

#include "platform/DriveEjector.h"
#include "platform/ScriptedProgramRunner.h"
#include "support/TempHome.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>

using namespace qarn::platform;

namespace
{
    // The mount point holds a blank on purpose: it must come out readable in the sentences,
    // although the table below spells it differently.
    const MountEntry drive { "/dev/sdb1", "/media/ann/TB 03", "vfat" };
    // The mount table writes a blank as the octal escape \040, so "TB\04003" is "TB", the escape
    // and then "03". It has to be decoded to match the entry above.
    const juce::String driveLine = "/dev/sdb1 /media/ann/TB\\04003 vfat rw,nosuid 0 0\n";
    // These mounts stay in the table after an eject. The verdict therefore hangs on the drive's
    // own line, not on the table being empty.
    const juce::String otherLines = "/dev/sda2 / ext4 rw 0 0\nproc /proc proc rw 0 0\n";

    struct EjectFixture : public testing::Test
    {
        qarn::test::TempHome home;
        ManualClock clock;
        ScriptedProgramRunner runner;
        // Uses home in its initializer, so it has to be declared after it.
        juce::File blockFolder = home.home().getChildFile ("sys/class/block");

        // ejectAsync reads the table from another thread while the test or a scripted answer may
        // be changing it. Reads and later changes of the text go through this lock.
        std::mutex tableLock;
        juce::String table = otherLines + driveLine;

        // Declared last so that it is destroyed first: the ejector holds on to the runner and the
        // clock, and its table reader uses the lock and the text above.
        std::unique_ptr<DriveEjector> ejector;

        void SetUp() override
        {
            // sdb1 is a partition of sdb, sdc a whole disk, as the kernel lists them.
            const auto devices = home.home().getChildFile ("sys/devices/usb1");
            ASSERT_TRUE (devices.getChildFile ("sdb/sdb1").createDirectory());
            // The partition file is what marks sdb1 as a part of a disk. sdb and sdc have none and
            // so stand for whole disks.
            ASSERT_TRUE (devices.getChildFile ("sdb/sdb1/partition").replaceWithText ("1\n"));
            ASSERT_TRUE (devices.getChildFile ("sdc").createDirectory());
            ASSERT_TRUE (blockFolder.createDirectory());
            // The target is relative to the folder that holds the link: two steps up from
            // sys/class/block is sys, and from there the path leads to devices/usb1/sdb/sdb1. The
            // folder around sdb1 is sdb, which is how the disk can be found.
            ASSERT_TRUE (juce::File::createSymbolicLink (blockFolder.getChildFile ("sdb1"), "../../devices/usb1/sdb/sdb1", false));
            ASSERT_TRUE (juce::File::createSymbolicLink (blockFolder.getChildFile ("sdb"), "../../devices/usb1/sdb", false));
            ASSERT_TRUE (juce::File::createSymbolicLink (blockFolder.getChildFile ("sdc"), "../../devices/usb1/sdc", false));
            makeEjector();
        }

        // Separate from SetUp because a test that destroys the ejector needs a fresh one on the
        // same runner, clock and folder.
        void makeEjector()
        {
            auto readTable = [this]
            {
                const std::scoped_lock hold (tableLock);
                return table;
            };
            ejector = std::make_unique<DriveEjector> (runner, clock, readTable, blockFolder);
        }

        void setTable (const juce::String& text)
        {
            const std::scoped_lock hold (tableLock);
            table = text;
        }

        /** udisksctl's answer that unmounted the drive after takingMs. */
        ScriptedProgramRunner::Answer unmounts (double takingMs = 100.0)
        {
            // An answer is a result plus something to do while the command runs. Here that moves
            // the clock and takes the drive's line out of the table, the two things the ejector
            // goes by afterwards: time left and whether the drive is still mounted.
            return { ScriptedProgramRunner::ran (0, "Unmounted /dev/sdb1.\n"), [this, takingMs]
                     {
                         clock.advance (takingMs);
                         setTable (otherLines);
                     } };
        }

        std::vector<juce::StringArray> commands() const
        {
            std::vector<juce::StringArray> result;
            for (const auto& call : runner.calls())
                result.push_back (call.arguments);
            return result;
        }
    };

    using Commands = std::vector<juce::StringArray>;
}

TEST_F (EjectFixture, UnmountsThenPowersTheDiskOff)
{
    runner.answer (unmounts());
    runner.answer ({ ScriptedProgramRunner::ran (0), {} });

    EXPECT_EQ (ejector->eject (drive), (EjectVerdict { true, {} }));
    EXPECT_EQ (commands(), (Commands { { "udisksctl", "unmount", "-b", "/dev/sdb1" }, { "udisksctl", "power-off", "-b", "/dev/sdb" } }));
    EXPECT_EQ (runner.calls()[0].timeLimitMs, 20000.0);
    // The unmount took 100 ms on the manual clock, so 20000 - 100 = 19900 ms are left for
    // power-off.
    EXPECT_EQ (runner.calls()[1].timeLimitMs, 19900.0);
}

TEST_F (EjectFixture, TheDiskToPowerOffComesFromTheBlockFolder)
{
    const struct
    {
        const char* device;
        const char* disk;
    } cases[] = {
        { "/dev/sdb1", "/dev/sdb" },
        { "/dev/sdc", "/dev/sdc" },               // a whole disk
        { "/dev/mmcblk0p1", "/dev/mmcblk0p1" },   // not listed: udisksctl finds its drive
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        const MountEntry mounted { c.device, "/media/ann/TB-03", "vfat" };
        setTable (otherLines + c.device + " /media/ann/TB-03 vfat rw 0 0\n");
        runner.answer (unmounts());
        // Power-off fails in every round, yet the verdict stays ejected: once the drive is
        // unmounted it can be pulled out.
        runner.answer ({ ScriptedProgramRunner::ran (1, "Error powering off drive\n"), {} });   // best effort only

        EXPECT_TRUE (ejector->eject (mounted).ejected);
        // The runner keeps its calls across the rounds, so the last one is this round's power-off.
        EXPECT_EQ (runner.calls().back().arguments, juce::StringArray ({ "udisksctl", "power-off", "-b", c.disk }));
    }
}

TEST_F (EjectFixture, ADriveStillMountedIsNotEjectedAndNotPoweredOff)
{
    // The table is left as it is, so the drive counts as mounted. Of the two lines of output, the
    // first alone goes into the sentence.
    runner.answer ({ ScriptedProgramRunner::ran (1, "Error unmounting /dev/sdb1: GDBus.Error: target is busy\n(more)\n"), {} });

    EXPECT_EQ (ejector->eject (drive),
               (EjectVerdict { false, "The drive is still mounted at /media/ann/TB 03 (udisksctl: Error unmounting /dev/sdb1: GDBus.Error: target is busy)." }));
    EXPECT_EQ (runner.calls().size(), 1u);

    // This time udisksctl reports success but the drive's line is still there. The table has the
    // last word, and without output there is nothing to quote in brackets.
    runner.answer ({ ScriptedProgramRunner::ran (0), {} });
    EXPECT_EQ (ejector->eject (drive).reason, "The drive is still mounted at /media/ann/TB 03.");
}

TEST_F (EjectFixture, WithoutUdisksctlTheVerdictIsNotEjected)
{
    // A result with an error and started left as it was stands for a program that could not be
    // run. Its error becomes the reason word for word.
    ProgramResult missing;
    missing.error = "udisksctl is not installed.";
    runner.answer ({ missing, {} });

    EXPECT_EQ (ejector->eject (drive), (EjectVerdict { false, "udisksctl is not installed." }));
}

TEST_F (EjectFixture, BothRunsShareTwentySeconds)
{
    // Unmounting took all but half a second: power-off gets what is left.
    runner.answer (unmounts (19500.0));
    runner.answer ({ ScriptedProgramRunner::ran (0), {} });
    EXPECT_TRUE (ejector->eject (drive).ejected);
    // 20000 - 19500 = 500 ms.
    EXPECT_EQ (runner.calls()[1].timeLimitMs, 500.0);

    // Unmounting took all of it: no power-off, and still ejected.
    setTable (otherLines + driveLine);
    // The clock already stands 19500 ms further on from the first eject, so this passes only if
    // the budget is counted from the start of each eject. After 20000 more nothing is left for a
    // second command.
    runner.answer (unmounts (20000.0));
    EXPECT_TRUE (ejector->eject (drive).ejected);
    // Two calls from the first eject and the unmount of this one.
    EXPECT_EQ (runner.calls().size(), 3u);

    // The limit passed while udisksctl ran and the drive stayed.
    setTable (otherLines + driveLine);
    // Started but with no exit and no error: the result of a program that was stopped at its time
    // limit.
    ProgramResult stopped;
    stopped.started = true;
    runner.answer ({ stopped, [this]
                     { clock.advance (20000.0); } });
    EXPECT_EQ (ejector->eject (drive), (EjectVerdict { false, "udisksctl did not finish within 20 seconds." }));
    EXPECT_EQ (runner.calls().size(), 4u);
}

TEST_F (EjectFixture, OnlyAPlainDevicePathReachesACommand)
{
    // A plain path is /dev/ followed by parts that are not empty, not "." and not "..", made of
    // ASCII letters, digits and a few marks such as - _ . + : @. Blanks, line ends, quotes,
    // backslashes and shell signs rule it out, and so does a slash at the end.
    const struct
    {
        const char* device;
        bool plain;
    } cases[] = {
        { "/dev/sdb1", true },
        { "/dev/mapper/luks-0f3c_a.b+c:d@e", true },
        { "/dev/disk/by-label/TB-03", true },
        { "sdb1", false },
        { "dev/sdb1", false },
        { "/dev/", false },
        { "/dev", false },
        { "/dev//sdb1", false },
        { "/dev/sdb1/", false },
        { "/dev/../etc/passwd", false },
        { "/dev/./sdb1", false },
        { "/dev/sdb1 --no-user-interaction", false },
        { "/dev/sdb1;reboot", false },
        { "/dev/$(reboot)", false },
        { "/dev/`id`", false },
        { "/dev/sdb1\n", false },
        { "/dev/sdb\\1", false },
        { "/dev/'sdb1'", false },
        { "/home/ann/dev/sdb1", false },
        { "-b", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        EXPECT_EQ (isPlainDevicePath (c.device), c.plain);

        if (! c.plain)
        {
            // The refusal comes before the mount table decides anything: "/dev/sdb1/" is not
            // listed there, and would otherwise pass for a drive already gone.
            const auto verdict = ejector->eject ({ c.device, drive.mountPoint, "vfat" });
            EXPECT_EQ (verdict, (EjectVerdict { false, "The drive's device name \"" + juce::String (c.device) + "\" is not a plain device path, so it was not ejected." }));
        }
    }

    // The plain paths were judged but not ejected in this test, so no call at all may have been
    // made.
    EXPECT_TRUE (runner.calls().empty());
    // An accented letter is still a letter to Unicode, but not one a plain path may hold.
    // CharPointer_UTF8 is needed because a juce::String made from a bare char pointer expects
    // ASCII.
    EXPECT_FALSE (isPlainDevicePath (juce::String (juce::CharPointer_UTF8 ("/dev/sd\xc3\xa9"))));
}

TEST_F (EjectFixture, APlainFolderOrAMountAlreadyGoneRunsNothing)
{
    // An entry with empty texts stands for a folder without a drive of its own.
    EXPECT_EQ (ejector->eject ({ {}, {}, {} }), (EjectVerdict { false, "The folder is not on a drive of its own, so there is nothing to eject." }));

    // With the line gone from the table there is nothing left to unmount, so the verdict is
    // ejected, without a reason and without a command.
    setTable (otherLines);
    EXPECT_EQ (ejector->eject (drive), (EjectVerdict { true, {} }));
    EXPECT_TRUE (runner.calls().empty());
}

TEST (WindowsDriveName, OnlyALetterAndAColon)
{
    // Exactly two characters pass, a letter of either case and a colon. One character more on
    // either side is refused, even a single blank or the usual backslash.
    const struct
    {
        const char* text;
        bool drive;
    } cases[] = {
        { "E:", true },
        { "z:", true },
        { "E", false },
        { ":", false },
        { "", false },
        { "E:\\", false },
        { "EE:", false },
        { "1:", false },
        { "E:;", false },
        { " E:", false },
        { "E:')", false },
        { "\\\\?\\E:", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (isWindowsDriveName (c.text), c.drive);
    }

    // Two characters with a colon at the end, but the letter is outside A to Z.
    EXPECT_FALSE (isWindowsDriveName (juce::String (juce::CharPointer_UTF8 ("\xc3\x89:"))));
}

namespace
{
    /** Holds what the ejector posts until the test runs it, as a message thread would. */
    class PostedCalls
    {
    public:
        // The function handed out keeps a pointer to this object, which must therefore outlive the
        // last post. The tests see to it by waiting for the posts they expect before they end.
        DriveEjector::Post post()
        {
            return [this] (std::function<void()> call)
            {
                const std::scoped_lock hold (lock);
                calls.push_back (std::move (call));
                arrived.notify_all();
            };
        }

        /** Waits for the count'th posted call; false when none came in a minute (a fault, never
            a slow machine: the eject itself takes no time). */
        bool waitFor (std::size_t count)
        {
            std::unique_lock hold (lock);
            // The condition is checked before sleeping and after each wake-up, so a call posted
            // before the wait began is not missed. It counts what is queued now, not what runAll
            // has already taken out.
            return arrived.wait_for (hold, std::chrono::minutes (1), [&]
                                     { return calls.size() >= count; });
        }

        void runAll()
        {
            std::deque<std::function<void()>> now;
            {
                const std::scoped_lock hold (lock);
                // Takes the queue out under the lock and runs it afterwards without. A callback
                // that posts again would otherwise block on the lock; this way its call waits for
                // the next runAll.
                now.swap (calls);
            }
            for (auto& call : now)
                call();
        }

    private:
        std::mutex lock;
        std::condition_variable arrived;
        std::deque<std::function<void()>> calls;
    };
}

TEST_F (EjectFixture, TheVerdictIsPostedToItsCallback)
{
    PostedCalls posted;
    std::vector<EjectVerdict> verdicts;
    runner.answer (unmounts());
    runner.answer ({ ScriptedProgramRunner::ran (0), {} });

    auto ticket = ejector->ejectAsync (
        drive, [&] (EjectVerdict v)
        { verdicts.push_back (v); },
        posted.post());
    ASSERT_TRUE (posted.waitFor (1));
    EXPECT_TRUE (verdicts.empty());   // nothing reaches the callback before the post runs

    posted.runAll();
    EXPECT_EQ (verdicts, (std::vector<EjectVerdict> { { true, {} } }));
}

TEST_F (EjectFixture, AGoneTicketOrEjectorGetsNoVerdict)
{
    for (const bool dropEjector : { false, true })
    {
        SCOPED_TRACE (dropEjector ? "ejector gone" : "ticket gone");
        PostedCalls posted;
        int verdicts = 0;
        runner.answer (unmounts());
        runner.answer ({ ScriptedProgramRunner::ran (0), {} });

        auto ticket = ejector->ejectAsync (
            drive, [&] (EjectVerdict)
            { ++verdicts; },
            posted.post());
        // The verdict has been posted but not run when the ticket or the ejector goes. Whether
        // anyone still wants it must therefore be judged when the posted call runs, not when it is
        // posted.
        ASSERT_TRUE (posted.waitFor (1));

        if (dropEjector)
            ejector.reset();
        else
            ticket.cancel();

        posted.runAll();
        EXPECT_EQ (verdicts, 0);
        // Both rounds need a working ejector and a mounted drive at their start, and the scripted
        // unmount has taken the drive's line away.
        makeEjector();
        setTable (otherLines + driveLine);
    }
}

TEST_F (EjectFixture, ASecondEjectWhileOneRunsIsRefusedAndACallbackMayDropItsTicket)
{
    PostedCalls posted;
    std::promise<void> entered, release;
    // Shared, because the answer's function has to be copyable to fit into a std::function, and a
    // plain std::future can only be moved.
    auto released = release.get_future().share();
    runner.answer ({ ScriptedProgramRunner::ran (0), [&, released]
                     {
                         // Tells the test that the first eject is inside its unmount, then holds
                         // it there until the test lets go.
                         entered.set_value();
                         released.wait();
                         setTable (otherLines);
                     } });
    runner.answer ({ ScriptedProgramRunner::ran (0), {} });

    std::vector<juce::String> order;
    DriveEjector::Ticket first, second;
    // The owner lets go of its ticket inside the callback.
    const auto onFirst = [&] (EjectVerdict v)
    {
        order.push_back (v.ejected ? "first: ejected" : "first: " + v.reason);
        // Destroys the ticket whose callback is running at this moment, so the ejector must not
        // rely on that ticket once the callback has been called.
        first = {};
    };
    first = ejector->ejectAsync (drive, onFirst, posted.post());
    // Without this wait the second eject could be asked for before the first one has reached its
    // command.
    entered.get_future().wait();

    second = ejector->ejectAsync (
        drive, [&] (EjectVerdict v)
        { order.push_back ("second: " + v.reason); },
        posted.post());
    // Comes after the second request, so the refusal is posted while the first eject is still
    // held. The order expected below rests on that.
    release.set_value();

    ASSERT_TRUE (posted.waitFor (2));
    posted.runAll();
    EXPECT_EQ (order, (std::vector<juce::String> { "second: An eject is already running.", "first: ejected" }));
    // Both calls belong to the first eject, its unmount and its power-off; the refused one ran
    // nothing.
    EXPECT_EQ (runner.calls().size(), 2u);
}
