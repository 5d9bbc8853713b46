// The block transport: the standalone program's own clock, a plug-in following the host or
// locked to its step grid, the play state's moves between armed and playing, and host play
// heads that make no sense.
#include "PlaybackFixture.h"

#include <cmath>
#include <limits>

using Wrapper = juce::AudioProcessor::WrapperType;
using qarn::PatternPlayState;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double quartersPerSampleAt120 = 120.0 / 60.0 / rate;

    qarn::BlockTransport next (Playback& rig, int n = 480, bool triplet = false)
    {
        auto t = ProcessorTestAccess::readTransport (rig.p(), n, triplet);
        rig.head.advance (n, rig.sampleRate);
        return t;
    }
}

TEST (Transport, TheStandaloneProgramRunsItsOwnClockFromZeroAndReanchorsOnATempoChange)
{
    Playback rig (Wrapper::wrapperType_Standalone, rate, 480);
    rig.p().setPatternPlayState (PatternPlayState::playing);

    for (int block = 0; block < 5; ++block)
    {
        const auto t = next (rig);
        SCOPED_TRACE (block);
        EXPECT_TRUE (t.playing);
        EXPECT_NEAR (t.ppqPosition, 0.02 * block, 1e-12);
        EXPECT_EQ (t.bpm, 120.0);
        EXPECT_FALSE (t.looping);
    }
    EXPECT_EQ (rig.p().getClockMode(), 2);
    EXPECT_EQ (rig.p().getClockTempo(), 120.0);

    // 60 BPM from here on: no jump, then half the pace.
    rig.set ("tempo", 60.0f);
    EXPECT_NEAR (next (rig).ppqPosition, 0.10, 1e-12);
    EXPECT_NEAR (next (rig).ppqPosition, 0.11, 1e-12);
    EXPECT_NEAR (next (rig).bpm, 60.0, 1e-9);

    // A stop forgets the position: playing again starts at quarter 0.
    rig.p().setPatternPlayState (PatternPlayState::stopped);
    const auto stopped = next (rig);
    EXPECT_FALSE (stopped.playing);
    EXPECT_EQ (stopped.bpm, 120.0);
    EXPECT_EQ (rig.p().getClockMode(), 0);
    EXPECT_EQ (rig.p().getClockTempo(), 0.0);
    rig.p().setPatternPlayState (PatternPlayState::playing);
    EXPECT_EQ (next (rig).ppqPosition, 0.0);
}

TEST (Transport, APlugInFollowingTheHostPlaysWhileTheHostPlaysAndAUserStopStays)
{
    Playback rig (Wrapper::wrapperType_VST3, rate, 480);
    ASSERT_EQ (rig.p().getPatternPlayState(), PatternPlayState::armed);
    EXPECT_FALSE (next (rig).playing) << "armed, the host stands still";

    rig.head.play (16.5, 90.0);
    const auto playing = next (rig);
    EXPECT_EQ (rig.p().getPatternPlayState(), PatternPlayState::playing);
    EXPECT_TRUE (playing.playing);
    EXPECT_EQ (playing.ppqPosition, 16.5);
    EXPECT_EQ (playing.bpm, 90.0);
    EXPECT_TRUE (rig.p().isHostPlaying());
    EXPECT_EQ (rig.p().getHostTempo(), 90.0);
    EXPECT_EQ (rig.p().getClockMode(), 1);
    EXPECT_NEAR (next (rig).ppqPosition, 16.5 + 480 * 1.5 / rate, 1e-12) << "the host's positions";

    rig.head.stop();
    EXPECT_FALSE (next (rig).playing);
    EXPECT_EQ (rig.p().getPatternPlayState(), PatternPlayState::armed);

    rig.p().setPatternPlayState (PatternPlayState::stopped);
    rig.head.play (0.0, 120.0);
    EXPECT_FALSE (next (rig).playing);
    EXPECT_EQ (rig.p().getPatternPlayState(), PatternPlayState::stopped) << "the host never overrides a stop";
    EXPECT_TRUE (ProcessorTestAccess::session (rig.p()).patternStopped);
}

TEST (Transport, APlugInThatIgnoresTheHostLocksItsOwnClockToTheHostsStepGrid)
{
    Playback rig (Wrapper::wrapperType_VST3, rate, 480);
    rig.set ("playPattern", 0.0f);
    rig.p().setPatternPlayState (PatternPlayState::playing);

    // Started while the host stands still: the own clock from quarter 0.
    EXPECT_EQ (next (rig).ppqPosition, 0.0);
    EXPECT_NEAR (next (rig).ppqPosition, 0.02, 1e-12);
    EXPECT_NEAR (next (rig).ppqPosition, 0.04, 1e-12);   // the own clock stands at 0.06 after this

    // The host starts at 10.13: the own position is moved onto the host's grid of 16ths, and
    // both run on together.
    rig.head.play (10.13, 120.0);
    const auto locked = next (rig);
    EXPECT_TRUE (locked.playing);
    const auto offset = locked.ppqPosition - 10.13;
    EXPECT_NEAR (offset / 0.25, std::round (offset / 0.25), 1e-9) << "a whole number of steps";
    EXPECT_NEAR (locked.ppqPosition, 10.13 + (0.25 - 10.25), 1e-9) << "own 0.06 -> step 1, host 10.13 -> step 41";
    EXPECT_EQ (rig.p().getClockMode(), 2);
    EXPECT_NEAR (next (rig).ppqPosition, locked.ppqPosition + 0.02, 1e-9);

    // The host jumps back to 2.0: the own position goes on where it was, rounded to a step.
    const auto ownBeforeJump = locked.ppqPosition + 0.04;
    rig.head.play (2.0, 120.0);
    const auto afterJump = next (rig);
    const auto newOffset = afterJump.ppqPosition - 2.0;
    EXPECT_NEAR (newOffset / 0.25, std::round (newOffset / 0.25), 1e-9);
    EXPECT_NEAR (afterJump.ppqPosition, ownBeforeJump, 0.125 + 1e-9);
}

TEST (Transport, APlugInStartedWhileTheHostStandsStillRunsFromTheHostsPosition)
{
    const struct
    {
        const char* name;
        bool hostGivesTempo;
        double expectedBpm;
    } cases[] = {
        { "at the host's tempo", true, 100.0 },
        { "at the own tempo when the host gives none", false, 120.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Playback rig (Wrapper::wrapperType_VST3, rate, 480);
        rig.head.info.setPpqPosition (8.0);
        if (c.hostGivesTempo)
            rig.head.info.setBpm (100.0);
        rig.p().setPatternPlayState (PatternPlayState::playing);

        const auto first = next (rig);
        EXPECT_TRUE (first.playing);
        EXPECT_EQ (first.ppqPosition, 8.0);
        EXPECT_EQ (first.bpm, c.expectedBpm);
        EXPECT_NEAR (next (rig).ppqPosition, 8.0 + 480 * c.expectedBpm / 60.0 / rate, 1e-12);
        EXPECT_EQ (rig.p().getClockMode(), 2);
    }
}

TEST (Transport, TheHostsLoopCountsOnlyWithAnEndAfterItsStart)
{
    const struct
    {
        const char* name;
        double start, end;
        bool looping;
    } cases[] = {
        { "a loop", 4.0, 8.0, true },
        { "zero length", 4.0, 4.0, false },
        { "end before start", 8.0, 4.0, false },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 8.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Playback rig (Wrapper::wrapperType_VST3, rate, 480);
        rig.head.play (5.0, 120.0);
        rig.head.loop (c.start, c.end);
        const auto t = next (rig);
        EXPECT_TRUE (t.playing);
        EXPECT_EQ (t.looping, c.looping);
    }
}

TEST (Transport, EachBlockPublishesItsTransportForTheClockThread)
{
    Playback rig (Wrapper::wrapperType_VST3, rate, 480);
    rig.head.play (3.0, 150.0);
    const auto blockStart = rig.clock.nowMs();
    rig.run (480, 480);
    const auto published = qarn::readClockSnapshot (ProcessorTestAccess::clockSnapshot (rig.p()));
    EXPECT_TRUE (published.playing);
    EXPECT_EQ (published.ppqPosition, 3.0);
    EXPECT_EQ (published.bpm, 150.0);
    EXPECT_EQ (published.timeMs, blockStart) << "the block's first sample on the processor's clock";

    rig.head.stop();
    rig.run (480, 480);
    const auto idle = qarn::readClockSnapshot (ProcessorTestAccess::clockSnapshot (rig.p()));
    EXPECT_FALSE (idle.playing);
    EXPECT_EQ (idle.bpm, 120.0);
}

TEST (Transport, PlayHeadsThatMakeNoSenseNeverStallOrLeaveANoteHanging)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        bool position;
        double ppq;
        double bpm;
        bool loop;
        double loopStart, loopEnd;
    } cases[] = {
        { "no position at all", false, 0.0, 120.0, false, 0, 0 },
        { "negative position", true, -7.3, 120.0, false, 0, 0 },
        { "huge position", true, 1.0e15, 120.0, false, 0, 0 },
        { "position not a number", true, nan, 120.0, false, 0, 0 },
        { "infinite position", true, inf, 120.0, false, 0, 0 },
        { "tempo 0", true, 0.0, 0.0, false, 0, 0 },
        { "tempo 999", true, 0.0, 999.0, false, 0, 0 },
        { "tempo not a number", true, 0.0, nan, false, 0, 0 },
        { "loop of zero length", true, 3.9, 120.0, true, 4.0, 4.0 },
        { "tiny loop", true, 4.0, 120.0, true, 4.0, 4.0 + 1.0e-9 },
    };
    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 64, 512 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << blockSize);
            Playback rig (Wrapper::wrapperType_VST3, rate, 512);
            rig.pattern ("24 . 26s 28 - 30a");
            rig.head.givesPosition = c.position;
            rig.head.play (c.ppq, c.bpm);
            if (c.loop)
                rig.head.loop (c.loopStart, c.loopEnd);

            auto heard = rig.run (12000, blockSize);
            rig.head.stop();
            const auto tail = rig.run (2048, blockSize);
            heard.insert (heard.end(), tail.begin(), tail.end());

            int sounding = 0;
            for (const auto& m : heard)
            {
                if (m.isNoteOn())
                    ++sounding;
                else if (m.isNoteOff())
                    sounding = std::max (0, sounding - 1);
            }
            EXPECT_EQ (sounding, 0) << "every note that went out ended";
        }
    }
}
