// MIDI clock to its targets: which targets it opens, what each pass sends and how long it waits
// on a manual clock, targets that come and go, and the clock thread's start and stop.
#include <gtest/gtest.h>

#include "device/ClockSender.h"
#include "platform/Clock.h"
#include "platform/VirtualMidiPorts.h"

using qarn::device::ClockSender;
using qarn::device::PatternPortSender;
using qarn::device::SenderWait;
using qarn::platform::ManualClock;
using qarn::platform::VirtualMidiPorts;
using Targets = std::vector<qarn::SessionState::ClockTarget>;

namespace
{
    // A quarter note lasts 500 ms at 120 bpm and MIDI clock divides it into 24 ticks.
    constexpr double tickMsAt120 = 60000.0 / 120.0 / 24.0;   // 20.833 ms

    // Runs the sender by hand on a manual clock and virtual ports, so time moves only when a test
    // moves it. Members are declared in order of dependence: the sender refers to all the others,
    // is built last and destroyed first.
    struct ClockFixture : testing::Test
    {
        ClockFixture()
        {
            ports.plugOutput ("TD-3-MO", "td3-out");
            ports.plugOutput ("Drum machine", "extra-1");
            ports.plugOutput ("TB-03", "tb03-out");
            // The link holds the TD-3 output from the start, which is why that port counts one
            // opening before the sender does anything.
            EXPECT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));
        }

        /** Stands in for the audio thread: a block starts now at that position. */
        void publish (double ppq, double bpm = 120.0, bool playing = true)
        {
            // Stamps the block with the manual clock's present time, so set the clock first and
            // publish afterwards.
            qarn::writeClockSnapshot (snapshot, { playing, ppq, bpm, clock.nowMs() });
        }

        std::vector<std::uint8_t> bytesAt (const juce::String& identifier) const
        {
            std::vector<std::uint8_t> bytes;
            // The first byte is enough, as the clock messages expected here (FA, F8 and FC) are
            // one byte long.
            for (const auto& sent : ports.sentTo (identifier))
                bytes.push_back (sent.message.getRawData()[0]);
            return bytes;
        }

        std::vector<double> timesAt (const juce::String& identifier) const
        {
            std::vector<double> times;
            for (const auto& sent : ports.sentTo (identifier))
                times.push_back (sent.timeMs);
            return times;
        }

        /** Plays from ppq at 120 for ms milliseconds as the clock thread and an audio thread with
            blocks of 10 ms would: a pass after every quarter of a millisecond, a block whenever
            10 ms have passed. */
        void play (double ppq, double ms)
        {
            const auto start = clock.nowMs();
            // The end is not included: 100 ms makes steps 0 to 399, with the last pass at 99.75
            // ms.
            for (int step = 0; step * 0.25 < ms; ++step)
            {
                const auto elapsed = step * 0.25;
                clock.set (start + elapsed);
                // 40 steps of 0.25 ms are 10 ms. At 120 bpm a position gains one quarter note per
                // 500 ms, so the block at 20 ms stands 0.04 further on. The block is published
                // before the pass that reads it.
                if (step % 40 == 0)
                    publish (ppq + elapsed / 500.0);
                (void) sender.runPass();
            }
        }

        ManualClock clock;
        VirtualMidiPorts ports { clock };
        qarn::device::DeviceConnection link { clock, ports };
        qarn::ClockTransportSnapshot snapshot;
        PatternPortSender tb03 { clock, ports, PatternPortSender::Passes::calledByOwner };
        ClockSender sender { snapshot, link, tb03, clock, ports };
    };
}

TEST_F (ClockFixture, ReservedTargetsOpenNothingAndARepeatedListKeepsItsOutputs)
{
    sender.setTargets ({ { "@td3", "TD-3-MO midi out" }, { "@tb03", "TB-03" }, { "", "nothing" } });
    EXPECT_EQ (ports.timesOpened ("td3-out"), 1) << "only the link opened the unit's output";
    EXPECT_EQ (ports.timesOpened ("tb03-out"), 0);

    const Targets withExtra { { "@td3", "TD-3-MO midi out" }, { "extra-1", "Drum machine" } };
    sender.setTargets (withExtra);
    // The same list a second time must neither close nor reopen the output, so the count of
    // openings stays at 1.
    sender.setTargets (withExtra);
    EXPECT_EQ (ports.timesOpened ("extra-1"), 1);
    EXPECT_EQ (ports.openPorts ("extra-1"), 1);

    sender.setTargets ({ { "@td3", "TD-3-MO midi out" } });
    EXPECT_EQ (ports.openPorts ("extra-1"), 0) << "a target no longer listed closes its output";
}

TEST_F (ClockFixture, StartsOnTheBarLineSendsOneTickEvery20Point833MsAndStopsOnce)
{
    sender.setTargets ({ { "@td3", "TD-3-MO midi out" }, { "@tb03", "TB-03" }, { "extra-1", "Drum machine" } });
    const auto start = clock.nowMs();
    // Ticks fall due at 0, 20.8, 41.7, 62.5 and 83.3 ms; the sixth, at 104.2 ms, lies beyond the
    // end.
    play (0.0, 100.0);

    EXPECT_EQ (bytesAt ("extra-1"), (std::vector<std::uint8_t> { 0xfa, 0xf8, 0xf8, 0xf8, 0xf8, 0xf8 }))
        << "FA and the F8 of the bar line at once, then ticks 1 to 4";
    const auto times = timesAt ("extra-1");
    ASSERT_EQ (times.size(), 6u);
    EXPECT_EQ (times[0], start);
    EXPECT_EQ (times[1], start);
    // Index 0 is the FA and index 1 the bar line's F8, so tick n is found at n + 1. Passes are
    // 0.25 ms apart, which bounds how late a tick can be: tick 1, due at 20.833 ms, goes out at
    // 21.0.
    for (std::size_t tick = 1; tick < 5; ++tick)
    {
        SCOPED_TRACE (tick);
        const auto due = start + static_cast<double> (tick) * tickMsAt120;
        EXPECT_GE (times[tick + 1], due);
        EXPECT_LT (times[tick + 1], due + 0.25) << "in the first pass at or after its time";
    }

    EXPECT_EQ (bytesAt ("td3-out"), bytesAt ("extra-1")) << "the unit gets every byte through the link";
    EXPECT_TRUE (bytesAt ("tb03-out").empty()) << "the TB-03 sender has no open output";

    publish (2.0, 120.0, false);
    EXPECT_EQ (sender.runPass(), SenderWait::forMs (4)) << "stopped: look again in 4 ms";
    EXPECT_EQ (bytesAt ("extra-1").back(), 0xfc);
    // The count is taken after the FC, so another pass on a stopped transport and finishPasses can
    // both be shown to add no second one.
    const auto count = bytesAt ("extra-1").size();
    (void) sender.runPass();
    sender.finishPasses();
    EXPECT_EQ (bytesAt ("extra-1").size(), count) << "a second stop sends nothing";
}

TEST_F (ClockFixture, EachPassWaitsForTheNextTickInWholeMillisecondsOfAtMostFour)
{
    sender.setTargets ({ { "extra-1", "Drum machine" } });
    EXPECT_EQ (sender.runPass(), SenderWait::forMs (4)) << "nothing published yet: idle";

    publish (0.0);
    EXPECT_EQ (sender.runPass(), SenderWait::forMs (4)) << "the next tick 20.8 ms away";
    ASSERT_EQ (bytesAt ("extra-1").size(), 2u);

    // The expected sleeps are the time left less 1 ms, rounded down and held to 4: 4.5 ms gives 3
    // and 5.5 ms gives 4. Below about 1.5 ms the pass yields instead, so that a sleep does not
    // overrun the tick.
    const struct
    {
        double leftMs;
        SenderWait wait;
    } cases[] = {
        { 5.5, SenderWait::forMs (4) },
        { 4.5, SenderWait::forMs (3) },   // fractions dropped
        { 2.01, SenderWait::forMs (1) },
        { 1.9, SenderWait::forMs (0) },
        { 1.51, SenderWait::forMs (0) },
        { 1.49, SenderWait::yield() },
        { 0.1, SenderWait::yield() },
    };
    // The clock has not moved since the block was published on the bar line, so the next tick is
    // one interval from now.
    const auto tickDue = clock.nowMs() + tickMsAt120;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.leftMs);
        clock.set (tickDue - c.leftMs);
        EXPECT_EQ (sender.runPass(), c.wait);
        // Still just the FA and the first F8: a pass before the tick is due sends nothing.
        EXPECT_EQ (bytesAt ("extra-1").size(), 2u);
    }

    clock.set (tickDue);
    EXPECT_EQ (sender.runPass(), SenderWait::forMs (4)) << "the tick went out; the next is a tick away";
    EXPECT_EQ (bytesAt ("extra-1").size(), 3u);
}

TEST_F (ClockFixture, ADelayMakesEveryByteThatMuchLater)
{
    sender.setTargets ({ { "extra-1", "Drum machine" } });
    sender.delayMs = 100.0;
    const auto start = clock.nowMs();
    // 150 ms leaves room for the start and the ticks due at 100, 120.8 and 141.7 ms, hence at
    // least four bytes.
    play (0.0, 150.0);

    const auto times = timesAt ("extra-1");
    ASSERT_GE (times.size(), 4u);
    EXPECT_EQ (bytesAt ("extra-1")[0], 0xfa);
    for (std::size_t i = 1; i < times.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Index 1 is the bar line's tick, so byte i is due i - 1 intervals after the delayed
        // start: byte 3 at 100 + 41.7 ms.
        const auto due = start + 100.0 + static_cast<double> (i - 1) * tickMsAt120;
        EXPECT_GE (times[i], due);
        EXPECT_LT (times[i], due + 0.25);
    }
}

TEST_F (ClockFixture, AStaleTransportStopsTheClockAfter250Ms)
{
    sender.setTargets ({ { "extra-1", "Drum machine" } });
    const auto published = clock.nowMs();
    publish (0.0);
    (void) sender.runPass();

    // The audio thread publishes no more: the clock runs on from the last block for 250 ms.
    clock.set (published + 250.0);
    (void) sender.runPass();
    // 250 / 20.833 is 12, so the twelfth tick falls due at exactly 250 ms. One pass catches up on
    // all of them, after the FA and F8 of the first.
    EXPECT_EQ (bytesAt ("extra-1").size(), 2u + 12u) << "250 ms old still counts: twelve more ticks";
    EXPECT_EQ (bytesAt ("extra-1").back(), 0xf8);

    // Half a millisecond past the limit is enough for the sender to treat the transport as stopped
    // and send FC.
    clock.set (published + 250.5);
    EXPECT_EQ (sender.runPass(), SenderWait::forMs (4));
    EXPECT_EQ (bytesAt ("extra-1").back(), 0xfc);
    EXPECT_EQ (sender.runPass(), SenderWait::forMs (4)) << "and it keeps looking every 4 ms";
}

TEST_F (ClockFixture, TheTb03TargetGetsBytesOnlyWhileItsSenderIsActive)
{
    sender.setTargets ({ { "@tb03", "TB-03" } });
    publish (0.0);
    (void) sender.runPass();
    EXPECT_TRUE (bytesAt ("tb03-out").empty());

    // The start went by while this sender had no port, so the next pass brings it a lone F8 and no
    // FA.
    ASSERT_TRUE (tb03.setPort ({ "TB-03", "tb03-out" }));
    clock.advance (tickMsAt120);
    // One tick is 20.833 / 500 = 1/24 of a quarter note, so position and clock advance together.
    publish (tickMsAt120 / 500.0);
    (void) sender.runPass();
    EXPECT_EQ (bytesAt ("tb03-out"), (std::vector<std::uint8_t> { 0xf8 }));

    tb03.stop();
    clock.advance (tickMsAt120);
    publish (2.0 * tickMsAt120 / 500.0);
    (void) sender.runPass();
    EXPECT_EQ (bytesAt ("tb03-out").size(), 1u) << "a stopped sender closed its output";
}

TEST_F (ClockFixture, AnUnpluggedTargetGetsNothingUntilARescanFindsItAgain)
{
    sender.setTargets ({ { "extra-1", "Drum machine" }, { "late-1", "Not yet plugged" } });
    EXPECT_EQ (ports.openPorts ("late-1"), 0);
    // A listed device that is missing, and was missing before, is no change.
    EXPECT_FALSE (sender.rescanTargets()) << "nothing came or went";

    ports.unplug ("extra-1");
    ports.plugOutput ("Late", "late-1");
    // One rescan handles both directions: it closes the output that went and opens the one that
    // came.
    EXPECT_TRUE (sender.rescanTargets());
    EXPECT_EQ (ports.openPorts ("extra-1"), 0);
    EXPECT_EQ (ports.openPorts ("late-1"), 1);

    // Ticks at 0 and 20.8 ms fit into the 30 ms.
    play (0.0, 30.0);
    EXPECT_EQ (bytesAt ("late-1"), (std::vector<std::uint8_t> { 0xfa, 0xf8, 0xf8 }));
    EXPECT_TRUE (bytesAt ("extra-1").empty());

    ports.plugOutput ("Drum machine", "extra-1");
    EXPECT_TRUE (sender.rescanTargets());
    // Goes on from position 0.06, where the first 30 ms ended. Only the tick at 41.7 ms falls in
    // this stretch, as the next is due at 62.5, so each target gets one more byte.
    play (30.0 / 500.0, 30.0);
    EXPECT_EQ (bytesAt ("extra-1"), (std::vector<std::uint8_t> { 0xf8 })) << "a target that comes back joins the running clock";
    EXPECT_EQ (bytesAt ("late-1").size(), 4u);
}

TEST_F (ClockFixture, ATargetCountsAsOpenUntilARescanFindsItsDeviceGone)
{
    sender.setTargets ({ { "@td3", "TD-3-MO midi out" }, { "@tb03", "TB-03" }, { "extra-1", "Drum machine" }, { "late-1", "Not yet plugged" } });
    // Asks about the four targets and one identifier that is never listed, so each check below
    // compares the whole picture at once.
    const auto openness = [this]
    {
        std::vector<bool> open;
        for (const auto* identifier : { "@td3", "@tb03", "extra-1", "late-1", "never-listed" })
            open.push_back (sender.isTargetOpen (identifier));
        return open;
    };
    EXPECT_EQ (openness(), (std::vector<bool> { true, true, true, false, false })) << "the reserved targets always count as open";

    ports.unplug ("extra-1");
    // The answer reflects the last look at the ports, so pulling the plug alone does not change
    // it.
    EXPECT_EQ (openness(), (std::vector<bool> { true, true, true, false, false })) << "nothing looked yet";
    ports.plugOutput ("Late", "late-1");
    ASSERT_TRUE (sender.rescanTargets());
    EXPECT_EQ (openness(), (std::vector<bool> { true, true, false, true, false }));

    ports.plugOutput ("Drum machine", "extra-1");
    ASSERT_TRUE (sender.rescanTargets());
    EXPECT_EQ (openness(), (std::vector<bool> { true, true, true, true, false }));

    // An empty list drops the ordinary targets, while a reserved one counts as open even when it
    // is not listed.
    sender.setTargets ({});
    EXPECT_FALSE (sender.isTargetOpen ("extra-1")) << "no longer a target";
    EXPECT_TRUE (sender.isTargetOpen ("@td3"));
}

// The clock's own thread runs the same passes and sends FC as it ends. The waits only give a
// thread that runs late on a loaded machine time to catch up; no decision depends on how fast
// it runs.
TEST_F (ClockFixture, ItsOwnThreadStartsWithTheTransportAndSendsOneStopByteWhenDisabled)
{
    sender.setTargets ({ { "extra-1", "Drum machine" } });
    // Published before the thread starts, so that its first pass finds a playing transport on the
    // bar line.
    publish (0.0);
    sender.setEnabled (true);
    EXPECT_TRUE (sender.isEnabled());
    // Waits for the FA and the F8, giving up after 10 seconds. Without it the sender could be
    // disabled before it had sent anything.
    ASSERT_TRUE (ports.waitForSent ("extra-1", 2, 10000));

    sender.setEnabled (false);
    EXPECT_FALSE (sender.isEnabled());
    // The bytes are read straight after setEnabled (false), so the FC must have gone out by the
    // time that call returns.
    EXPECT_EQ (bytesAt ("extra-1"), (std::vector<std::uint8_t> { 0xfa, 0xf8, 0xfc }))
        << "the clock stood still, so no tick came between start and stop";

    sender.setEnabled (false);
    EXPECT_EQ (bytesAt ("extra-1").size(), 3u) << "a second stop sends nothing";
}
