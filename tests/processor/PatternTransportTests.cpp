// The pattern's transport: the standalone program's own clock, a plug-in following the host or
// locked to its step grid, the play state's moves between armed and playing, and what a state
// restore does to it.
#include "CountingNotices.h"
#include "processor/PatternTransport.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qarn::ClockMode;
using qarn::PatternPlayState;

namespace
{
    // At this rate the default block of 480 samples lasts 10 ms, which is 0.02 quarters at 120
    // BPM, 0.015 at 90 and 0.01 at 60. The positions expected below are built from these steps.
    constexpr double rate = 48000.0;

    /** The transport as a plug-in or the standalone program makes it, over its own tempo and
        "playPattern" parameters, read block by block from a play head the test moves. */
    struct TransportRig
    {
        explicit TransportRig (bool plugin)
            : transport (plugin, plugin ? PatternPlayState::armed : PatternPlayState::stopped, &tempo, &playPattern, lock,
                         session, notices)
        {
            // The sample rate has to be known before the first block is read, since the own clock
            // turns sample counts into quarters with it.
            transport.prepare (rate);
        }

        juce::AudioParameterFloat tempo { juce::ParameterID { "tempo", 1 }, "Tempo", { 40.0f, 240.0f, 0.1f }, 120.0f };
        // On by default, so a plug-in rig follows its host unless a test switches this off.
        juce::AudioParameterBool playPattern { juce::ParameterID { "playPattern", 1 }, "Play Pattern", true };
        juce::CriticalSection lock;
        qarn::SessionState session;
        qarn::test::CountingNotices notices;
        qarn::test::FakePlayHead head;
        // Declared last because members are built in order of declaration: everything handed to
        // the transport exists before it and outlives it.
        qarn::PatternTransport transport;
    };

    // Reads one block and only then moves the play head on by the same number of samples, so the
    // result describes the start of the block. Advancing first would shift every host position by
    // one block.
    qarn::BlockTransport next (TransportRig& rig, int n = 480, bool triplet = false)
    {
        auto t = rig.transport.readTransport (&rig.head, n, triplet);
        rig.head.advance (n, rate);
        return t;
    }
}

TEST (PatternTransport, TheStandaloneProgramRunsItsOwnClockFromZeroAndReanchorsOnATempoChange)
{
    TransportRig rig (false);
    rig.transport.setPatternPlayState (PatternPlayState::playing);

    for (int block = 0; block < 5; ++block)
    {
        const auto t = next (rig);
        SCOPED_TRACE (block);
        EXPECT_TRUE (t.playing);
        // The position is that of the block's first sample: block 0 gives 0.0 and block 4 gives
        // 0.08, leaving the clock at 0.10 when the loop ends.
        EXPECT_NEAR (t.ppqPosition, 0.02 * block, 1e-12);
        EXPECT_EQ (t.bpm, 120.0);
        EXPECT_FALSE (t.looping);
    }
    EXPECT_EQ (rig.transport.getClockMode(), ClockMode::ownClock);
    EXPECT_EQ (rig.transport.getClockTempo(), 120.0);

    // 60 BPM from here on: no jump, then half the pace.
    rig.tempo = 60.0f;
    // The five blocks at 120 BPM ended at 0.10, and the new tempo must count from there. Working
    // out the whole elapsed time at 60 BPM would give 0.05 instead, a jump backwards.
    EXPECT_NEAR (next (rig).ppqPosition, 0.10, 1e-12);
    EXPECT_NEAR (next (rig).ppqPosition, 0.11, 1e-12);
    EXPECT_NEAR (next (rig).bpm, 60.0, 1e-9);

    // A stop forgets the position: playing again starts at quarter 0.
    rig.transport.setPatternPlayState (PatternPlayState::stopped);
    const auto stopped = next (rig);
    EXPECT_FALSE (stopped.playing);
    // A stopped block reports 120 even though the tempo parameter still stands at 60.
    EXPECT_EQ (stopped.bpm, 120.0);
    EXPECT_EQ (rig.transport.getClockMode(), ClockMode::notPlaying);
    EXPECT_EQ (rig.transport.getClockTempo(), 0.0);
    rig.transport.setPatternPlayState (PatternPlayState::playing);
    EXPECT_EQ (next (rig).ppqPosition, 0.0);
}

TEST (PatternTransport, APlugInFollowingTheHostPlaysWhileTheHostPlaysAndAUserStopStays)
{
    TransportRig rig (true);
    ASSERT_EQ (rig.transport.getPatternPlayState(), PatternPlayState::armed);
    EXPECT_FALSE (next (rig).playing) << "armed, the host stands still";

    rig.head.play (16.5, 90.0);
    // Reading the block is what moves the state from armed to playing; the test sets no state
    // itself, so the state is checked only after this call.
    const auto playing = next (rig);
    EXPECT_EQ (rig.transport.getPatternPlayState(), PatternPlayState::playing);
    EXPECT_TRUE (playing.playing);
    EXPECT_EQ (playing.ppqPosition, 16.5);
    EXPECT_EQ (playing.bpm, 90.0);
    EXPECT_TRUE (rig.transport.isHostPlaying());
    EXPECT_EQ (rig.transport.getHostTempo(), 90.0);
    EXPECT_EQ (rig.transport.getClockMode(), ClockMode::hostTransport);
    // 90 BPM is 1.5 quarters a second, so 10 ms later the host stands at 16.515.
    EXPECT_NEAR (next (rig).ppqPosition, 16.5 + 480 * 1.5 / rate, 1e-12) << "the host's positions";

    rig.head.stop();
    // The fall back to armed also happens while a block is read. Armed rather than stopped means
    // that the next host start plays again.
    EXPECT_FALSE (next (rig).playing);
    EXPECT_EQ (rig.transport.getPatternPlayState(), PatternPlayState::armed);

    rig.transport.setPatternPlayState (PatternPlayState::stopped);
    rig.head.play (0.0, 120.0);
    EXPECT_FALSE (next (rig).playing);
    EXPECT_EQ (rig.transport.getPatternPlayState(), PatternPlayState::stopped) << "the host never overrides a stop";
    EXPECT_TRUE (rig.session.patternStopped);
}

TEST (PatternTransport, APlugInThatIgnoresTheHostLocksItsOwnClockToTheHostsStepGrid)
{
    TransportRig rig (true);
    // With this off, the host's start no longer drives the play state, but its position still sets
    // the grid the own clock is locked to.
    rig.playPattern = false;
    rig.transport.setPatternPlayState (PatternPlayState::playing);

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
    // Both positions are taken up to their next step: 0.06 to 0.25 and 10.13 to 10.25. The offset
    // is then -10.0, or -40 steps, and the block starts at 0.13, so own clock and host are each
    // 0.12 short of a step.
    EXPECT_NEAR (locked.ppqPosition, 10.13 + (0.25 - 10.25), 1e-9) << "own 0.06 -> step 1, host 10.13 -> step 41";
    EXPECT_EQ (rig.transport.getClockMode(), ClockMode::ownClock);
    EXPECT_NEAR (next (rig).ppqPosition, locked.ppqPosition + 0.02, 1e-9);

    // The host jumps back to 2.0: the own position goes on where it was, rounded to a step.
    const auto ownBeforeJump = locked.ppqPosition + 0.04;
    rig.head.play (2.0, 120.0);
    const auto afterJump = next (rig);
    const auto newOffset = afterJump.ppqPosition - 2.0;
    EXPECT_NEAR (newOffset / 0.25, std::round (newOffset / 0.25), 1e-9);
    // Half a step is the most that rounding to the nearest step may move the position. The host's
    // 2.0 lies on a step, so the result must be a multiple of 0.25, and only 0.25 itself is close
    // enough to 0.17.
    EXPECT_NEAR (afterJump.ppqPosition, ownBeforeJump, 0.125 + 1e-9);
}

TEST (PatternTransport, APlugInStartedWhileTheHostStandsStillRunsFromTheHostsPosition)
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
        TransportRig rig (true);
        // Only the position is set and the head is never told to play, so the host stands still at
        // quarter 8 and gives a tempo only where the case adds one.
        rig.head.info.setPpqPosition (8.0);
        if (c.hostGivesTempo)
            rig.head.info.setBpm (100.0);
        rig.transport.setPatternPlayState (PatternPlayState::playing);

        const auto first = next (rig);
        EXPECT_TRUE (first.playing);
        EXPECT_EQ (first.ppqPosition, 8.0);
        EXPECT_EQ (first.bpm, c.expectedBpm);
        // One block is about 0.0167 quarters at 100 BPM and 0.02 at 120. The host supplies just
        // the starting point; the own clock does the counting.
        EXPECT_NEAR (next (rig).ppqPosition, 8.0 + 480 * c.expectedBpm / 60.0 / rate, 1e-12);
        EXPECT_EQ (rig.transport.getClockMode(), ClockMode::ownClock);
    }
}

TEST (PatternTransport, TheHostsLoopCountsOnlyWithAnEndAfterItsStart)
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
        TransportRig rig (true);
        rig.head.play (5.0, 120.0);
        rig.head.loop (c.start, c.end);
        const auto t = next (rig);
        // A loop that is turned down costs only the looping; the host's playback still counts.
        EXPECT_TRUE (t.playing);
        EXPECT_EQ (t.looping, c.looping);
    }
}

TEST (PatternTransport, AStopIsKeptInTheSessionAndMarksTheHostDirtyOnlyWhenItChanges)
{
    TransportRig rig (false);
    rig.transport.setPatternPlayState (PatternPlayState::playing);
    EXPECT_FALSE (rig.session.patternStopped);
    // Taking the mark also clears it, so each check sees just the calls made since the one before.
    EXPECT_FALSE (rig.notices.takeDirty()) << "a new session is not stopped";

    rig.transport.setPatternPlayState (PatternPlayState::stopped);
    EXPECT_TRUE (rig.session.patternStopped);
    EXPECT_TRUE (rig.notices.takeDirty());
    // Stopping again changes nothing in the session, so the host must not be told of a change.
    rig.transport.setPatternPlayState (PatternPlayState::stopped);
    EXPECT_FALSE (rig.notices.takeDirty());

    rig.transport.setPatternPlayState (static_cast<PatternPlayState> (3));
    EXPECT_EQ (rig.transport.getPatternPlayState(), PatternPlayState::stopped) << "no such state";
}

TEST (PatternTransport, ARestoredStateStopsOrLeavesAPlugInWaitingForItsHost)
{
    // A saved stop wins over whatever was going on. Without one, only a stopped plug-in changes:
    // it goes to armed to wait for its host. The standalone program has no host to wait for and
    // stays stopped, and a pattern that is playing is not interrupted.
    const struct
    {
        const char* name;
        bool plugin;
        PatternPlayState before;
        bool savedStopped;
        PatternPlayState after;
    } cases[] = {
        { "stopped session", true, PatternPlayState::playing, true, PatternPlayState::stopped },
        { "plug-in stopped by the user", true, PatternPlayState::stopped, false, PatternPlayState::armed },
        { "plug-in playing", true, PatternPlayState::playing, false, PatternPlayState::playing },
        { "standalone stopped", false, PatternPlayState::stopped, false, PatternPlayState::stopped },
        { "standalone playing", false, PatternPlayState::playing, false, PatternPlayState::playing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TransportRig rig (c.plugin);
        rig.transport.setPatternPlayState (c.before);
        rig.transport.restorePlayState (c.savedStopped);
        // No block is read in between, so the new state has to come from the restore itself.
        EXPECT_EQ (rig.transport.getPatternPlayState(), c.after);
    }
}
