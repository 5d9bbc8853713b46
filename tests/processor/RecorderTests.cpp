// The recorder on its own: the audio side's pass marks in any block size, the passes a take
// keeps, and the events that belong to no take.
#include "CountingNotices.h"
#include "domain/PatternSketch.h"
#include "processor/Recorder.h"

#include <gtest/gtest.h>

using qarn::RecordMode;
using qarn::UiEvent;

namespace
{
    constexpr double rate = 48000.0;
    // At 120 BPM a quarter lasts half a second, which is 24000 samples at 48 kHz. playBlocks puts
    // the same rate and tempo into each transport, so these values must change together.
    constexpr int samplesPerQuarter = 24000;   // 120 BPM

    /** The recorder over a slot memory of its own; the test stands in for the audio thread. */
    struct RecorderRig
    {
        RecorderRig()
        {
            // The publishing call expects its caller to hold the lock the slots were built with.
            const juce::ScopedLock hold (lock);
            slots.publishEditedPatternLocked();
        }

        /** The audio side over samples of a playing transport from a quarter on, in blocks. */
        void playBlocks (const qarn::domain::Pattern& pattern, double fromPpq, int samples, int blockSize)
        {
            for (int done = 0; done < samples; done += blockSize)
            {
                qarn::BlockTransport t;
                t.playing = true;
                t.bpm = 120.0;
                t.sampleRate = rate;
                t.numSamples = std::min (blockSize, samples - done);
                // Worked out from the samples done instead of a running sum, so rounding errors
                // cannot pile up over many small blocks. With blocks of 500 from 0.2, the second
                // block starts at 0.2 + 500 / 24000.
                t.ppqPosition = fromPpq + static_cast<double> (done) / samplesPerQuarter;
                recorder.trackLoopsAtBlockStart (pattern, t, 0.0);
                recorder.trackLoopsAtBlockEnd();
            }
        }

        // Members are built in this order and destroyed in reverse. The slots take the lock,
        // session, notices and play position, and the recorder takes the slots, so each must stand
        // below what it is given.
        juce::CriticalSection lock;
        qarn::SessionState session;
        qarn::test::CountingNotices notices;
        std::atomic<double> playPosition { -1.0 };
        qarn::SlotMemory slots { lock, session, notices, playPosition };
        qarn::Recorder recorder { slots, notices };
    };

    UiEvent passEnded (bool whole)
    {
        // Braces refuse to narrow an int known only at run time, hence the cast.
        return { UiEvent::loopPassed, static_cast<std::uint8_t> (whole ? 1 : 0), 0, 0.0, 0, 0 };
    }
}

TEST (Recorder, TheAudioSideMarksEveryPassOnceWhateverTheBlockSize)
{
    const auto pattern = qarn::test::sketch ("24 . 26 .", 4);   // a pass is one quarter
    const struct
    {
        const char* name;
        double fromPpq;
        std::uint8_t firstWhole;
    } starts[] = {
        { "from the pattern's start", 0.0, 1 },
        { "0.8 steps in: the first pass is not whole", 0.2, 0 },
    };
    // From 0.0, passes end at samples 24000, 48000 and 72000. Blocks of 24000 put each end exactly
    // on a block edge, where a mark could be lost or given twice; blocks of 30000 are longer than
    // a pass and hold an end somewhere inside.
    for (const auto& start : starts)
        for (const auto blockSize : { 64, 500, 24000, 30000 })
        {
            SCOPED_TRACE (testing::Message() << start.name << ", blocks of " << blockSize);
            RecorderRig rig;
            rig.recorder.startRecording();
            // Runs just past the end of the third pass. From 0.2 that is 2.8 quarters, 67200
            // samples, plus 10; the extra samples keep a value rounded down from stopping short of
            // the end.
            const auto untilThirdEnd = static_cast<int> ((3.0 - start.fromPpq) * samplesPerQuarter) + 10;
            rig.playBlocks (pattern, start.fromPpq, untilThirdEnd, blockSize);

            const auto events = rig.recorder.takeWaitingEvents();
            ASSERT_EQ (events.size(), 3u);
            for (std::size_t i = 0; i < events.size(); ++i)
            {
                EXPECT_EQ (events[i].type, UiEvent::loopPassed);
                EXPECT_EQ (events[i].loopCount, static_cast<std::int32_t> (i));
                EXPECT_EQ (events[i].wholeLoop, i == 0 ? start.firstWhole : 1);
            }
        }

    RecorderRig idle;
    idle.playBlocks (pattern, 0.0, 3 * samplesPerQuarter, 512);
    EXPECT_TRUE (idle.recorder.takeWaitingEvents().empty()) << "no take, no marks";
}

TEST (Recorder, ATakeOfPassesKeepsEachDistinctPassAndLeavesOutAFirstPassThatWasNotWhole)
{
    RecorderRig rig;
    rig.slots.setEditedPattern (qarn::test::sketch ("24"));
    rig.recorder.setRecordMode (RecordMode::passes);
    rig.recorder.startRecording();

    for (const auto whole : { false, true, true })
        rig.recorder.postUiEvent (passEnded (whole));
    // A mark has no pattern in it, so the three are drained while the edited pattern is still
    // "24", before the edit below.
    rig.recorder.drainRecordEvents();
    EXPECT_EQ (rig.recorder.getRecordCount(), 1) << "two whole passes of the same pattern";

    rig.slots.setEditedPattern (qarn::test::sketch ("26"));
    rig.recorder.postUiEvent (passEnded (true));
    // The last mark was not drained, so the second pass is in the result only because stopping
    // applies it first.
    const auto passes = rig.recorder.stopRecording();
    EXPECT_EQ (rig.recorder.getRecordCount(), 2);
    ASSERT_EQ (passes.size(), 2u);
    EXPECT_EQ (passes[0].entries[0].note, 24);
    EXPECT_EQ (passes[1].entries[0].note, 26);
}

TEST (Recorder, EventsOfNoTakeAreThrownAwayAndTheModeStaysWhileRecording)
{
    RecorderRig rig;
    rig.recorder.setRecordMode (RecordMode::step);

    // Posted just as the last take ended: it belongs to no take.
    rig.recorder.postUiEvent ({ UiEvent::noteOn, 1, 0, 0.0, 50, 90 });
    rig.recorder.startRecording();
    rig.recorder.drainRecordEvents();
    // Had the early note 50 been taken, step 0 would hold 38 and the position would be 1.
    EXPECT_EQ (rig.slots.getEditedPattern(), qarn::initialSlotPattern (0));
    EXPECT_EQ (rig.recorder.getStepRecordPosition(), 0);

    rig.recorder.setRecordMode (RecordMode::overdub);
    EXPECT_EQ (rig.recorder.getRecordMode(), RecordMode::step);

    rig.recorder.postUiEvent ({ UiEvent::noteOn, 1, 0, 0.0, 40, 90 });
    rig.recorder.stopRecording();   // a stop applies what still waits
    // Notes are stored 12 below the MIDI number: 40 becomes 28, on step 0 because the take has
    // written nothing before it.
    EXPECT_EQ (rig.slots.getEditedPattern().entries[0].note, 28);
    EXPECT_EQ (rig.slots.undoText(), "Step record");
}
