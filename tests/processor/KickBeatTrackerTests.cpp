// The kick's beats: each whole quarter once, on its sample, whatever the block size; host loops,
// jumps and transports that make no sense.
#include <gtest/gtest.h>

#include "PlayingTransport.h"

#include "processor/KickBeatTracker.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using qarn::BlockTransport;
using qarn::KickBeatTracker;

namespace
{
    constexpr std::int32_t capacity = KickBeatTracker::maxHitsPerBlock;

    std::vector<std::int64_t> track (KickBeatTracker& tracker, const BlockTransport& t, std::int64_t from)
    {
        std::int32_t offsets[capacity];
        const auto n = tracker.beatsInBlock (t, offsets, capacity);
        EXPECT_LE (n, capacity);
        std::vector<std::int64_t> hits;
        for (std::int32_t i = 0; i < n; ++i)
        {
            EXPECT_GE (offsets[i], 0);
            EXPECT_LT (offsets[i], std::max (t.numSamples, 1));
            hits.push_back (from + offsets[i]);
        }
        return hits;
    }

    /** A steady run from startPpq in blocks; the hits as samples from the start. */
    std::vector<std::int64_t> run (double startPpq, double bpm, double sampleRate, std::int64_t total, std::int32_t block)
    {
        KickBeatTracker tracker;
        std::vector<std::int64_t> hits;
        const auto qps = bpm / 60.0 / sampleRate;
        for (std::int64_t s = 0; s < total; s += block)
        {
            const auto n = static_cast<std::int32_t> (std::min<std::int64_t> (block, total - s));
            for (const auto h : track (tracker, blockAt (startPpq + static_cast<double> (s) * qps, n, bpm, sampleRate), s))
                hits.push_back (h);
        }
        return hits;
    }
}

TEST (KickBeatTracker, HitsEveryQuarterOnItsSampleInAnyBlockSize)
{
    const struct
    {
        const char* name;
        double startPpq, bpm, sampleRate;
    } cases[] = {
        { "120 BPM at 48 kHz from 0", 0.0, 120.0, 48000.0 },
        { "133 BPM at 44.1 kHz from mid-beat", 2.37, 133.0, 44100.0 },
        { "a count-in from quarter -2", -2.0, 120.0, 44100.0 },
        { "999 BPM", 0.5, 999.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        const auto qps = c.bpm / 60.0 / c.sampleRate;
        const auto total = static_cast<std::int64_t> (6.0 / qps);
        std::vector<std::int64_t> expected;
        for (auto beat = std::ceil (c.startPpq); beat < c.startPpq + static_cast<double> (total) * qps; beat += 1.0)
        {
            const auto sample = static_cast<std::int64_t> (std::ceil ((beat - c.startPpq) / qps - 0.000001));
            if (sample < total)
                expected.push_back (sample);
        }
        for (const auto block : { 1, 64, 512, 4800 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            EXPECT_EQ (run (c.startPpq, c.bpm, c.sampleRate, total, block), expected);
        }
    }
}

TEST (KickBeatTracker, MatchesTheWorkedExamples)
{
    // A block at quarter 0.9 of 0.2 quarters holds beat 1 halfway in.
    KickBeatTracker tracker;
    EXPECT_EQ (track (tracker, blockAt (0.9, 4800), 0), (std::vector<std::int64_t> { 2400 }));

    // A beat on a block boundary belongs to the later block's first sample, once.
    KickBeatTracker onBoundary;
    EXPECT_TRUE (track (onBoundary, blockAt (1.5, 12000), 0).empty());
    EXPECT_EQ (track (onBoundary, blockAt (2.0, 512), 0), (std::vector<std::int64_t> { 0 }));
    EXPECT_TRUE (track (onBoundary, blockAt (2.0 + 512.0 / 24000.0, 512), 0).empty());

    // Starting half a sample past a beat still hits it; a sample and a half past does not.
    KickBeatTracker halfPast;
    EXPECT_EQ (track (halfPast, blockAt (3.0 + 0.5 / 24000.0, 512), 0), (std::vector<std::int64_t> { 0 }));
    KickBeatTracker wellPast;
    EXPECT_TRUE (track (wellPast, blockAt (3.0 + 1.5 / 24000.0, 512), 0).empty());
}

TEST (KickBeatTracker, FollowsHostLoopsAndJumps)
{
    // A loop of two whole quarters wraps inside a block: the beat at the loop start comes at the
    // wrap and nothing is doubled.
    auto looped = blockAt (1.99, 512);
    looped.looping = true;
    looped.loopStartPpq = 0.0;
    looped.loopEndPpq = 2.0;
    KickBeatTracker tracker;
    EXPECT_TRUE (track (tracker, blockAt (1.9, 2400), 0).empty());
    EXPECT_EQ (track (tracker, looped, 0), (std::vector<std::int64_t> { 240 }));
    auto after = blockAt (512.0 / 24000.0 - 0.01, 512);
    after.looping = true;
    after.loopEndPpq = 2.0;
    EXPECT_TRUE (track (tracker, after, 0).empty());

    // A loop of two and a half quarters wraps onto beat 0 as well: the position moved, so the
    // beat counts afresh.
    looped.loopEndPpq = 2.5;
    looped.ppqPosition = 2.49;
    KickBeatTracker uneven;
    EXPECT_TRUE (track (uneven, blockAt (2.39, 2400), 0).empty());
    EXPECT_EQ (track (uneven, looped, 0), (std::vector<std::int64_t> { 240 }));

    // A jump back onto a beat hits it again at once.
    KickBeatTracker jumped;
    EXPECT_EQ (track (jumped, blockAt (1.0, 512), 0), (std::vector<std::int64_t> { 0 }));
    EXPECT_EQ (track (jumped, blockAt (1.0, 512), 0), (std::vector<std::int64_t> { 0 }));
}

TEST (KickBeatTracker, GivesNothingForTransportsThatMakeNoSense)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        BlockTransport t;
    } cases[] = {
        { "stopped", BlockTransport {} },
        { "no samples", blockAt (1.0, 0) },
        { "tempo 0", blockAt (1.0, 512, 0.0) },
        { "tempo not a number", blockAt (1.0, 512, nan) },
        { "sample rate 0", blockAt (1.0, 512, 120.0, 0.0) },
        { "position not a number", blockAt (nan, 512) },
        { "position 1e12", blockAt (1e12, 512) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KickBeatTracker tracker;
        EXPECT_EQ (track (tracker, blockAt (0.5, 512), 0).size(), 0u);
        EXPECT_TRUE (track (tracker, c.t, 0).empty());
        // The tracker was reset: the next good block on a beat hits it.
        EXPECT_EQ (track (tracker, blockAt (1.0, 512), 0), (std::vector<std::int64_t> { 0 }));
    }
}

TEST (KickBeatTracker, StaysBoundedWhenABlockHoldsMoreBeatsThanFit)
{
    // A block of 2^31 - 1 samples at 999 BPM holds 745,000 quarters: 16 hits are written and the
    // rest are passed over at once, so the next block gives only its own beats.
    KickBeatTracker tracker;
    std::int32_t offsets[capacity + 1];
    offsets[capacity] = -99;
    const auto huge = blockAt (0.0, std::numeric_limits<std::int32_t>::max(), 999.0, 48000.0);
    EXPECT_EQ (tracker.beatsInBlock (huge, offsets, capacity), capacity);
    EXPECT_EQ (offsets[capacity], -99);

    const auto qps = 999.0 / 60.0 / 48000.0;
    const auto end = static_cast<double> (huge.numSamples) * qps;
    std::vector<std::int64_t> expected;
    for (auto beat = std::ceil (end); beat < end + 4800.0 * qps; beat += 1.0)
        expected.push_back (static_cast<std::int64_t> (std::ceil ((beat - end) / qps - 0.000001)));
    EXPECT_EQ (track (tracker, blockAt (end, 4800, 999.0, 48000.0), 0), expected);
}

TEST (KickBeatTracker, AllocatesNothing)
{
    KickBeatTracker tracker;
    std::int32_t offsets[capacity];
    auto looped = blockAt (1.99, 512);
    looped.looping = true;
    looped.loopEndPpq = 2.0;

    qarn::test::AllocationScope scope;
    std::int32_t hits = 0;
    for (int i = 0; i < 1000; ++i)
        hits += tracker.beatsInBlock (blockAt (i * 512.0 / 24000.0, 512), offsets, capacity);
    hits += tracker.beatsInBlock (looped, offsets, capacity);
    hits += tracker.beatsInBlock (BlockTransport {}, offsets, capacity);
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_GT (hits, 0);
}
