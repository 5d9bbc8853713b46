// The audio callback as a host drives it: pattern notes at their exact samples for 16ths and
// triplets in any block size, host MIDI before the sequencer at the same sample, the switch to a
// queued slot at the pattern's end, the passes the recorder counts, offline rendering, the
// preview's fade, the kick on the host's beat and output buses of any width.
#include "PlaybackFixture.h"

#include <cmath>

using Wrapper = juce::AudioProcessor::WrapperType;
using qarn::PatternPlayState;

namespace
{
    /** The first sample at or after a step position: the player's rule. */
    std::int64_t sampleOfStep (double step, double samplesPerStep)
    {
        // The small amount taken off keeps a product that rounding left just above a whole number
        // from moving to the next sample. A real fraction still rounds up: 0.5 * 5512.5 = 2756.25
        // gives 2757.
        return static_cast<std::int64_t> (std::ceil (step * samplesPerStep - 1e-6));
    }

    // Drops note-offs and other messages, for tests that care just about where notes start.
    std::vector<HeardMidi> noteOns (const std::vector<HeardMidi>& all)
    {
        std::vector<HeardMidi> ons;
        for (const auto& m : all)
            if (m.isNoteOn())
                ons.push_back (m);
        return ons;
    }
}

TEST (AudioCallback, PatternNotesLandOnTheirSamplesForSixteenthsAndTripletsInAnyBlockSize)
{
    // 36 on step 0, 38 on step 2, 40 on step 3 tied over step 4; six steps a pass.
    struct Expected
    {
        // Position in steps from the start of a pass, with the raw status byte: 0x90 is a note-on
        // and 0x80 a note-off, both on channel 1.
        double step;
        int status;
        int note;
    };
    // The numbers in the pattern text below are decimal and sound 12 higher: 24 gives 36. An
    // untied note ends half a step after it starts; the tie carries 40 from step 3 through step 4,
    // so it ends at 4.5.
    const Expected pass[] = {
        { 0.0, 0x90, 36 },
        { 0.5, 0x80, 36 },
        { 2.0, 0x90, 38 },
        { 2.5, 0x80, 38 },
        { 3.0, 0x90, 40 },
        { 4.5, 0x80, 40 },
    };

    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto triplet : { false, true })
            for (const auto blockSize : { 1, 64, 512 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << (triplet ? "triplets" : "16ths") << ", blocks of " << blockSize);
                Playback rig (Wrapper::wrapperType_Standalone, rate, 512);
                rig.pattern ("24 . 26 28 - .", 6, triplet);
                rig.p().setPatternPlayState (PatternPlayState::playing);

                // At 120 BPM a quarter lasts half a second, which is 22050 samples at 44.1 kHz.
                // Four steps a quarter give 5512.5, so some steps fall between samples and the
                // rounding rule matters.
                const auto samplesPerStep = rate * 60.0 / 120.0 / (triplet ? 3.0 : 4.0);   // 5512.5 .. 8000
                // Stops short of step 12, where a third pass would add another note-on. The last
                // event expected is the note-off at step 10.5.
                const auto length = sampleOfStep (12.0, samplesPerStep) - 1;               // two passes
                const auto out = rig.run (length, blockSize);

                std::vector<HeardMidi> expected;
                for (const auto offset : { 0.0, 6.0 })
                    for (const auto& e : pass)
                        expected.push_back (heard (sampleOfStep (e.step + offset, samplesPerStep),
                                                   { static_cast<std::uint8_t> (e.status), static_cast<std::uint8_t> (e.note),
                                                     static_cast<std::uint8_t> (e.status == 0x90 ? 80 : 0) }));
                // Comparing the whole list also catches extra, doubled or reordered events at
                // block edges.
                EXPECT_EQ (out, expected);
            }
}

TEST (AudioCallback, AHostEventComesBeforeASequencerEventAtTheSameSample)
{
    Playback rig (Wrapper::wrapperType_VST3);
    rig.pattern ("24");
    rig.set ("incomingMidi", 2.0f);           // pass through
    rig.head.play (-10.0 / 24000.0, 120.0);   // step 0 falls on sample 10

    // The host's note is on channel 2, hence status 0x91, which tells it from the sequencer's note
    // on channel 1.
    const auto out = rig.block (512, { { 10, juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100) } });
    const auto ons = noteOns (out);
    ASSERT_EQ (ons.size(), 2u) << testing::PrintToString (out);
    EXPECT_EQ (ons[0], heard (10, { 0x91, 60, 100 })) << "the host's note first";
    EXPECT_EQ (ons[1], heard (10, { 0x90, 36, 80 }));
}

TEST (AudioCallback, AQueuedSlotStartsExactlyWhereThePlayingPatternEnds)
{
    // Converts sample offsets to the host's position in quarters: half a second per quarter at 48
    // kHz is 24000 samples.
    constexpr double qps = 1.0 / 24000.0;   // quarters per sample at 120 BPM and 48 kHz
    const struct
    {
        const char* name;
        int blockSize;
        double blockStart;
        double loopStart, loopEnd;   // 0, 0: no loop
        // Sample numbers count from the start of the block under test. The 16 steps last 4
        // quarters. From 3.7, step 15 (3.75) is 0.05 * 24000 = 1200 samples away, its end 3000
        // later, and the boundary 0.3 * 24000 = 7200 away. In the loop case the wrap at 200 goes
        // back to 3.99, and 0.01 of a quarter is 240 more, so 440.
        std::vector<HeardMidi> expected;
    } cases[] = {
        { "the boundary at sample 100 of a 512-sample block", 512, 4.0 - 100 * qps, 0, 0, { heard (100, { 0x90, 40, 80 }) } },
        { "the old pattern's last step before it", 8192, 3.7, 0, 0, { heard (1200, { 0x90, 42, 80 }), heard (4200, { 0x80, 42, 0 }), heard (7200, { 0x90, 40, 80 }) } },
        { "a host loop that wraps at sample 200, the boundary after the wrap", 512, 5.5 - 200 * qps, 3.99, 5.5, { heard (440, { 0x90, 40, 80 }) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Playback rig (Wrapper::wrapperType_VST3, 48000.0, 8192);
        rig.pattern ("24 . . . . . . . . . . . . . . 30");
        // Slot 5 sounds note 40, which the first pattern does not contain, so each note heard
        // tells which slot played it.
        rig.p().setSlotPattern (5, qarn::test::sketch ("28"), "Load pattern");
        // With this set, a request made during playback waits for the end of the pattern instead
        // of switching at once.
        rig.p().setChangeAtEnd (true);

        // One block before, so that the pattern plays when the slot is asked for.
        rig.head.play (c.blockStart - c.blockSize * qps, 120.0);
        if (c.loopEnd > c.loopStart)
            rig.head.loop (c.loopStart, c.loopEnd);
        rig.run (c.blockSize, c.blockSize);
        ASSERT_GE (rig.p().getPlayPosition(), 0.0);
        rig.p().requestSlot (5);
        ASSERT_EQ (rig.p().getCurrentSlot(), 0) << "queued, not switched";

        // The rig counts samples over all its runs, so the first block's length is taken off to
        // compare with positions inside the second.
        const auto start = rig.elapsed;
        auto out = rig.run (c.blockSize, c.blockSize);
        for (auto& m : out)
            m.sample -= start;
        EXPECT_EQ (notesOnly (out), c.expected);

        // The audio thread has already played the new slot, but the current slot is updated on
        // this tick, so the two can differ for a moment.
        rig.p().pumpTick();
        EXPECT_EQ (rig.p().getCurrentSlot(), 5) << "the pump makes the slot the audio thread took current";
    }
}

TEST (AudioCallback, RecordingCountsOnePassPerLoopAndMarksALateStart)
{
    const struct
    {
        const char* name;
        double startSteps;
        // Whether the first pass counts as whole: a start 0.4 steps late still does, one 0.6 steps
        // late does not.
        std::uint8_t firstWhole;
    } cases[] = {
        { "from the pattern's start", 0.0, 1 },
        { "0.4 steps in", 0.4, 1 },
        { "0.6 steps in", 0.6, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Playback rig (Wrapper::wrapperType_VST3);
        rig.pattern ("24 . 26 .", 4);   // one quarter a pass: 24000 samples
        // Four steps make a quarter, so dividing by 4 turns steps into the host's position.
        rig.head.play (c.startSteps / 4.0, 120.0);
        rig.p().startRecording();

        // 66000 samples are 2.75 quarters. Even the latest start, 0.15 quarters in, ends at 2.9,
        // so exactly two passes end and the third stays open.
        rig.run (24000 * 3 - 6000, 512);
        const auto events = ProcessorTestAccess::takeUiEvents (rig.p());
        ASSERT_EQ (events.size(), 2u) << "one event per pass that ended";
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (events[i].type, qarn::UiEvent::loopPassed);
            EXPECT_EQ (events[i].loopCount, static_cast<std::int32_t> (i));
            // A late start affects the first pass alone; the second was recorded from its
            // beginning.
            EXPECT_EQ (events[i].wholeLoop, i == 0 ? c.firstWhole : 1);
        }
    }
}

TEST (AudioCallback, ANonRealTimeHostOrFasterThanRealTimeRenderingCountsAsOffline)
{
    {
        SCOPED_TRACE ("the host says so");
        Playback rig (Wrapper::wrapperType_VST3);
        EXPECT_FALSE (rig.p().isRenderingOffline());
        // Read before the block runs, so that the second is measured from the time the block was
        // processed at, whatever the run adds to the clock.
        const auto seen = rig.clock.nowMs();
        rig.p().setNonRealtime (true);
        rig.run (512, 512);
        // The host's flag is off again before the check, so the answer must come from the time
        // remembered at the block.
        rig.p().setNonRealtime (false);
        rig.clock.set (seen + 999.0);
        EXPECT_TRUE (rig.p().isRenderingOffline()) << "for a second after the block";
        rig.clock.set (seen + 1000.0);
        EXPECT_FALSE (rig.p().isRenderingOffline());
    }
    {
        SCOPED_TRACE ("ten times real time");
        Playback rig (Wrapper::wrapperType_VST3);
        // The clock is now moved by hand. Otherwise it would keep pace with the audio, and
        // rendering would look like real time.
        rig.clockFollowsAudio = false;
        const auto tenTimesRealTime = [&rig]
        {
            rig.run (512, 512);   // 10.7 ms of audio in 1.07 ms
            rig.clock.advance (512.0 * 1000.0 / rig.sampleRate / 10.0);
        };
        // The 94th block starts after 93 * 1.067 = 99.2 ms, still inside the window; the next one
        // starts after 94 * 1.067 = 100.3 ms.
        for (int block = 0; block < 94; ++block)
            tenTimesRealTime();
        EXPECT_FALSE (rig.p().isRenderingOffline()) << "within the first 100 ms of a window only the host's word counts";

        tenTimesRealTime();   // the window is 100.3 ms old as this block starts
        EXPECT_TRUE (rig.p().isRenderingOffline());
    }
    {
        SCOPED_TRACE ("real time");
        Playback rig (Wrapper::wrapperType_VST3);
        // 300 ms in all, long enough for the 100 ms window to end and the speed to be judged.
        for (int block = 0; block < 30; ++block)
            rig.run (480, 480);   // 10 ms of audio in 10 ms
        EXPECT_FALSE (rig.p().isRenderingOffline());
    }
}

TEST (AudioCallback, TurningThePreviewOffFadesTheVoiceOverOneBlockWhileTheKickGoesOn)
{
    Playback rig (Wrapper::wrapperType_VST3);
    rig.block (512, { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } });
    // Lets the voice sound for a few blocks first, so that there is a level to fade from.
    rig.run (512 * 4, 512);
    ASSERT_GT (rig.buffer.getMagnitude (0, 0, 512), 0.01f);

    rig.set ("previewOn", 0.0f);
    rig.run (512, 512);
    // The fade starts from a sounding sample and reaches exactly zero on the last one, so the
    // voice is not cut off with a click.
    EXPECT_NE (rig.buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (rig.buffer.getSample (0, 511), 0.0f);
    rig.run (512, 512);
    EXPECT_EQ (rig.buffer.getMagnitude (0, 512), 0.0f) << "and stays silent";

    rig.set ("kickOn", 1.0f);
    rig.head.play (0.0, 120.0);
    rig.run (512, 512);
    EXPECT_GT (rig.buffer.getMagnitude (0, 512), 0.01f) << "the kick still sounds";
}

TEST (AudioCallback, TheKickFollowsTheHostsBeatWhileThePatternIsStopped)
{
    Playback rig (Wrapper::wrapperType_VST3);
    rig.p().setPatternPlayState (PatternPlayState::stopped);
    // With the preview off and the pattern stopped, the kick is the one source left in the buffer.
    rig.set ("previewOn", 0.0f);
    rig.set ("kickOn", 1.0f);
    // A short decay lets the first kick die away before the second beat, or the silence check
    // before it would fail.
    rig.set ("kickDecay", 50.0f);
    rig.head.play (0.0, 120.0);

    juce::AudioBuffer<float> recorded (1, 48000);
    // 96 blocks of 500 samples make one second, which is two beats at 120 BPM. The second beat, at
    // 24000, is the start of block 48.
    for (int block = 0; block < 48000 / 500; ++block)
    {
        rig.run (500, 500);
        // The rig's buffer holds just the latest block, so each one is copied out before the next
        // run.
        recorded.copyFrom (0, block * 500, rig.buffer, 0, 0, 500);
    }

    for (const auto beat : { 0, 24000 })
    {
        SCOPED_TRACE (beat);
        // Nothing comes before the first beat, and beat - 100 would be a negative start there.
        if (beat > 0)
        {
            EXPECT_LT (recorded.getMagnitude (0, beat - 100, 100), 1.0e-5f) << "silent before the beat";
        }
        EXPECT_GT (recorded.getMagnitude (0, beat, 240), 0.01f) << "a kick on the beat";
    }
}

TEST (AudioCallback, AMonoBusRunsWithoutARightChannelAndWiderBusesCopyTheFirst)
{
    for (const auto channels : { 1, 2, 4 })
    {
        SCOPED_TRACE (channels);
        Playback rig (Wrapper::wrapperType_VST3, 48000.0, 512, channels);
        rig.block (512, { { 0, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100) } });
        rig.run (2048, 512);
        EXPECT_GT (rig.buffer.getMagnitude (0, 0, 512), 0.0f);
        // Starts at the third channel, so it compares something in the four-channel case alone;
        // one and two channels check that the run works and makes sound.
        for (int c = 2; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (rig.buffer.getSample (c, i), rig.buffer.getSample (0, i)) << "channel " << c;
    }
}

TEST (AudioCallback, ABufferWithoutChannelsStillRunsTheSequencerAndTheMidi)
{
    Playback rig (Wrapper::wrapperType_Standalone, 48000.0, 512, 0);
    rig.pattern ("24 . 26");
    rig.p().setPatternPlayState (PatternPlayState::playing);
    // Step 2 falls on sample 2 * 6000 = 12000, so 12001 samples are the fewest that include it.
    const auto out = rig.run (12001, 512);
    EXPECT_EQ (noteOns (out), (std::vector<HeardMidi> { heard (0, { 0x90, 36, 80 }), heard (12000, { 0x90, 38, 80 }) }));
    EXPECT_GE (rig.p().getPlayPosition(), 0.0);
}

TEST (AudioCallback, ANewPrepareMidNoteEndsTheNoteAndTimesTheStepsAtTheNewRate)
{
    Playback rig (Wrapper::wrapperType_Standalone, 44100.0, 512);
    // Tied over four steps, the note lasts 3.5 steps, so it is still sounding when the rate
    // changes after 1000 samples.
    rig.pattern ("24 - - -");
    rig.p().setPatternPlayState (PatternPlayState::playing);
    EXPECT_EQ (rig.run (1000, 500), (std::vector<HeardMidi> { heard (0, { 0x90, 36, 80 }) }));

    // The host changes the rate between two blocks: the pattern starts again, timed at 96 kHz.
    rig.p().prepareToPlay (96000.0, 512);
    // The rig keeps its own copy of the rate, which must follow the processor's by hand.
    rig.sampleRate = 96000.0;
    // The old note ends before the same note starts again on the same sample; the other order
    // would silence the new one. At 96 kHz a step is 12000 samples, so the new note ends 3.5 *
    // 12000 = 42000 later.
    EXPECT_EQ (rig.run (43000, 512), (std::vector<HeardMidi> { heard (1000, { 0x80, 36, 0 }), heard (1000, { 0x90, 36, 80 }),
                                                               heard (1000 + 42000, { 0x80, 36, 0 }) }));
    EXPECT_GE (rig.p().getPlayPosition(), 0.0);

    rig.p().setPatternPlayState (PatternPlayState::stopped);
    rig.run (512, 512);
    EXPECT_EQ (rig.p().getPlayPosition(), -1.0) << "-1 while the pattern does not play";

    // A prepare that resets the player mid-note, with nothing to follow: the note still ends.
    rig.p().setPatternPlayState (PatternPlayState::playing);
    const auto start = rig.elapsed;
    // One event means that the note has started and not yet ended, which is the state the next
    // prepare has to meet.
    ASSERT_EQ (notesOnly (rig.run (512, 512)).size(), 1u);
    rig.p().prepareToPlay (96000.0, 512);
    rig.p().setPatternPlayState (PatternPlayState::stopped);
    // The note-off comes on the first sample of the next block, although the player was reset and
    // then stopped; without it the receiving instrument would hold the note.
    EXPECT_EQ (rig.run (512, 512), (std::vector<HeardMidi> { heard (start + 512, { 0x80, 36, 0 }) }));
}
