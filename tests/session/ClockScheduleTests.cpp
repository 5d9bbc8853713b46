// MIDI clock from the published transport: bar-line starts, one F8 per tick, stops on jumps,
// staleness and the end of play.
#include <gtest/gtest.h>

#include "session/ClockSchedule.h"

#include <cmath>
#include <limits>
#include <vector>

using qarn::ClockSchedule;
using qarn::ClockTransport;

namespace
{
    // The MIDI real-time bytes for start, clock and stop.
    constexpr std::uint8_t FA = 0xfa, F8 = 0xf8, FC = 0xfc;

    /** One pass of the schedule at nowMs, as a list of bytes. */
    std::vector<std::uint8_t> pass (ClockSchedule& schedule, const ClockTransport& transport, double nowMs, double delayMs = 0.0)
    {
        // The schedule fills a fixed buffer and returns how many bytes count, so only the first n
        // are copied out.
        ClockSchedule::Bytes bytes {};
        const auto n = schedule.clockBytes (transport, nowMs, delayMs, bytes);
        return { bytes.begin(), bytes.begin() + n };
    }

    std::vector<std::uint8_t> clocks (std::size_t count)
    {
        // Round brackets matter: braces would build a list of two bytes, the count and F8.
        return std::vector<std::uint8_t> (count, F8);
    }

    // At 120 quarters a minute a quarter lasts 500 ms and a tick 500 / 24 ms.
    constexpr double quarterMs = 500.0;
    constexpr double tickMs = quarterMs / 24.0;

    ClockTransport playingFrom (double ppq, double timeMs = 10000.0)
    {
        return { true, ppq, 120.0, timeMs };
    }

    /** What the audio thread of a transport that started at start has published by nowMs: the
        snapshot of a block that began 5 ms earlier. */
    ClockTransport publishedBy (const ClockTransport& start, double nowMs)
    {
        // Every snapshot lies on the straight line through start, so the schedule must carry it
        // forward 5 ms to find the present position. For 1250 ms after a start at 5.5 the block is
        // at 1245 ms and position 7.99, and the 5 ms add the last 0.01.
        const auto blockMs = nowMs - 5.0;
        return playingFrom (start.ppqPosition + (blockMs - start.timeMs) / quarterMs, blockMs);
    }
}

// A bar here is four quarters or 96 ticks, so 4.02 is tick 96.48, close enough to bar 4 to start
// on it. FA goes first, followed at once by the F8 of the bar line's own tick.
TEST (ClockSchedule, StartsAtOnceWhenLessThanATickPastABarLine)
{
    const struct
    {
        const char* name;
        double ppq;
    } cases[] = { { "bar line 0", 0.0 }, { "0.48 ticks past bar 4", 4.02 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockSchedule schedule;
        const auto transport = playingFrom (c.ppq);
        EXPECT_EQ (pass (schedule, transport, transport.timeMs), (std::vector<std::uint8_t> { FA, F8 }));
        EXPECT_TRUE (schedule.isStarted());
        EXPECT_EQ (pass (schedule, transport, transport.timeMs + 1.0), clocks (0)) << "one F8 per tick, not per pass";
    }
}

TEST (ClockSchedule, WaitsForTheNextBarLineOtherwise)
{
    ClockSchedule schedule;
    const auto transport = playingFrom (5.5);
    // 5.5 is tick 132 and the next bar line is 8, tick 192: 60 ticks or 1250 ms away.
    const auto barEight = transport.timeMs + 2.5 * quarterMs;

    EXPECT_TRUE (pass (schedule, transport, transport.timeMs).empty());
    // Anchored means that the start tick is chosen; started comes only once FA is sent. In
    // between, nextTickTime already gives the time of the start.
    EXPECT_TRUE (schedule.isAnchored());
    EXPECT_DOUBLE_EQ (schedule.nextTickTime (transport, 0.0), barEight);
    EXPECT_TRUE (pass (schedule, publishedBy (transport, barEight - 1.0), barEight - 1.0).empty());
    EXPECT_EQ (pass (schedule, publishedBy (transport, barEight), barEight), (std::vector<std::uint8_t> { FA, F8 }));
}

TEST (ClockSchedule, TicksComeEvery20Point833MsAt120)
{
    ClockSchedule schedule;
    const auto transport = playingFrom (0.0);
    ASSERT_EQ (pass (schedule, transport, transport.timeMs).size(), 2u);

    // Refreshed for each tick, because 48 ticks take 1000 ms and a snapshot left that old would
    // count as stale and stop the clock.
    auto latest = transport;
    for (int k = 1; k <= 48; ++k)
    {
        SCOPED_TRACE (k);
        const auto due = schedule.nextTickTime (latest, 0.0);
        // k begins at 1 because tick 0 went out with the start. Each due time is measured from the
        // start, so a small error per tick would add up and show.
        ASSERT_NEAR (due, transport.timeMs + k * tickMs, 1e-6);
        latest = publishedBy (transport, due);
        EXPECT_EQ (pass (schedule, latest, due), clocks (1));
    }
}

TEST (ClockSchedule, ADelayMakesEveryByteThatMuchLater)
{
    const auto transport = playingFrom (0.0);
    ClockSchedule plain, delayed;
    ASSERT_EQ (pass (plain, transport, transport.timeMs).size(), 2u);

    EXPECT_TRUE (pass (delayed, transport, transport.timeMs, 100.0).empty());
    EXPECT_TRUE (pass (delayed, transport, transport.timeMs + 99.0, 100.0).empty());
    EXPECT_EQ (pass (delayed, transport, transport.timeMs + 100.0, 100.0), (std::vector<std::uint8_t> { FA, F8 }));
    // Both schedules have sent tick 0 and now wait for tick 1, at 20.83 ms and 120.83 ms after the
    // transport's time.
    EXPECT_NEAR (delayed.nextTickTime (transport, 100.0), plain.nextTickTime (transport, 0.0) + 100.0, 1e-9);
}

// Distances count from the last tick sent, 96. Landing on 120 leaves 97 to 120 to send, 24 clocks,
// while 121 is too far and restarts. Landing on 94 sends nothing until the position has passed 96
// again; 93 is too far back. After a restart FC stands alone here, as neither 121 nor 93 is just
// past a bar line.
TEST (ClockSchedule, JumpsWithinTheWindowCatchUpAndLargerOnesRestart)
{
    const struct
    {
        const char* name;
        double ticks;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        { "forward 24 ticks: a burst", 24.0, clocks (24) },
        { "back 2 ticks: holds", -2.0, {} },
        { "forward 25 ticks: stop, then wait for bar 8", 25.0, { FC } },
        { "back 3 ticks: stop, then wait for bar 4", -3.0, { FC } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockSchedule schedule;
        const auto start = playingFrom (4.0);
        ASSERT_EQ (pass (schedule, start, start.timeMs).size(), 2u);   // started on tick 96

        // The next block's snapshot says the host moved by the given number of ticks.
        const auto jumped = playingFrom (4.0 + c.ticks / 24.0, start.timeMs + 10.0);
        EXPECT_EQ (pass (schedule, jumped, jumped.timeMs), c.bytes);
    }
}

TEST (ClockSchedule, AfterAJumpItStartsOnTheBarLineItLandedJustPast)
{
    ClockSchedule schedule;
    const auto start = playingFrom (4.0);
    ASSERT_EQ (pass (schedule, start, start.timeMs).size(), 2u);

    // 16.01 is tick 384.24, less than a tick past bar 16, so the new start needs no wait. FC must
    // still come first to end the old run.
    const auto jumped = playingFrom (16.01, start.timeMs + 10.0);
    EXPECT_EQ (pass (schedule, jumped, jumped.timeMs), (std::vector<std::uint8_t> { FC, FA, F8 }));
}

TEST (ClockSchedule, AnOverdueStartSendsAtMost28BytesAPassAndTheRestLater)
{
    ClockSchedule schedule;
    const auto transport = playingFrom (5.5);
    ASSERT_TRUE (pass (schedule, transport, transport.timeMs).empty());   // anchored on tick 192

    // The thread was held up: 30 ticks past the start tick by the time it looks again.
    const auto lateMs = 2.5 * quarterMs + 30.0 * tickMs + 0.5;
    const auto fresh = playingFrom (5.5 + lateMs / quarterMs, transport.timeMs + lateMs);
    auto first = std::vector<std::uint8_t> { FA, F8 };
    const auto burst = clocks (26);
    first.insert (first.end(), burst.begin(), burst.end());
    // Ticks 192 to 222 are 31 clocks, with FA 32 bytes. The first pass sends FA and 27 clocks up
    // to tick 218, and the second, at the same time, sends 219 to 222. Being 30 ticks late does
    // not count as a jump, since nothing had been started yet.
    EXPECT_EQ (pass (schedule, fresh, fresh.timeMs), first);
    EXPECT_EQ (pass (schedule, fresh, fresh.timeMs), clocks (4));
}

TEST (ClockSchedule, StopsOnceWhenPlayEndsOrTheSnapshotGoesStale)
{
    const auto transport = playingFrom (0.0);
    {
        SCOPED_TRACE ("play ends");
        ClockSchedule schedule;
        ASSERT_EQ (pass (schedule, transport, transport.timeMs).size(), 2u);
        auto stopped = transport;
        stopped.playing = false;
        EXPECT_EQ (pass (schedule, stopped, transport.timeMs + 5.0), (std::vector<std::uint8_t> { FC }));
        EXPECT_TRUE (pass (schedule, stopped, transport.timeMs + 10.0).empty());
        // -1 stands for no tick to wait for.
        EXPECT_EQ (schedule.nextTickTime (stopped, 0.0), -1.0);
    }
    {
        SCOPED_TRACE ("no snapshot for 260 ms");
        ClockSchedule schedule;
        ASSERT_EQ (pass (schedule, transport, transport.timeMs).size(), 2u);
        // About 12 ticks fell due in these 260 ms, which is within the catch-up window, yet no F8
        // is sent: the snapshot's age decides before any tick is counted.
        EXPECT_EQ (pass (schedule, transport, transport.timeMs + 260.0), (std::vector<std::uint8_t> { FC }));
        EXPECT_TRUE (pass (schedule, transport, transport.timeMs + 270.0).empty());
        EXPECT_FALSE (schedule.isStarted());
        EXPECT_FALSE (schedule.isAnchored());
    }
    {
        SCOPED_TRACE ("the thread ends");
        ClockSchedule schedule;
        ClockSchedule::Bytes bytes {};
        // FC is owed only after an FA, so stopping an idle schedule writes nothing, and neither
        // does a second stop.
        EXPECT_EQ (schedule.stop (bytes), 0);
        ASSERT_EQ (pass (schedule, transport, transport.timeMs).size(), 2u);
        ASSERT_EQ (schedule.stop (bytes), 1);
        EXPECT_EQ (bytes[0], FC);
        EXPECT_EQ (schedule.stop (bytes), 0);
    }
}

// Each case spoils one value and keeps the others fit for an immediate start: position 0 is a bar
// line and the snapshot is 0 ms old. A tick number from the last two positions would not fit an
// integer, so they must be turned away before any conversion.
TEST (ClockSchedule, AGarbledTransportCountsAsStopped)
{
    const struct
    {
        const char* name;
        ClockTransport transport;
    } cases[] = {
        { "tempo 0", { true, 0.0, 0.0, 10000.0 } },
        { "tempo not a number", { true, 0.0, std::nan (""), 10000.0 } },
        { "position infinite", { true, std::numeric_limits<double>::infinity(), 120.0, 10000.0 } },
        { "position past any tick count", { true, 1.0e300, 120.0, 10000.0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockSchedule schedule;
        EXPECT_TRUE (pass (schedule, c.transport, 10000.0).empty());
        EXPECT_FALSE (schedule.isStarted());
    }
}
