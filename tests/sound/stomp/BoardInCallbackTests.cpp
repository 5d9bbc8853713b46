// The pedal board in the audio callback: where it sits between the voice, the effects and the
// kick, the latency prepareToPlay reports, and the audio thread's rules with the board on.
#include "processor/PlaybackFixture.h"

#include "sound/stomp/BoardParams.h"
#include "support/AllocationCounter.h"

using Wrapper = juce::AudioProcessor::WrapperType;

namespace
{

    /** A pattern and a kick on every beat, the host playing at 120 bpm. */
    void playPatternAndKick (Playback& board)
    {
        board.pattern ("24a 26s 28 31 . 33a 24s 36 - 26 28a 30 31s 33 35 36", 16);
        board.set ("kickOn", 1.0f);
        board.head.play (0.0, 120.0);
    }

    // Records whole blocks, so the result can be longer than asked: 48000 samples in blocks of 512
    // give 94 blocks, or 48128 samples.
    std::vector<float> recordLeft (Playback& board, int samples, int blockSize)
    {
        std::vector<float> left;
        for (int done = 0; done < samples; done += blockSize)
        {
            // Each run is a single block, copied out before the next run reuses the buffer.
            board.run (blockSize, blockSize);
            const auto* channel = board.buffer.getReadPointer (0);
            left.insert (left.end(), channel, channel + blockSize);
        }
        return left;
    }

    // Sets parameters only. Tests that need the routing in place from the first sample call
    // prepareToPlay afterwards.
    void setBoard (Playback& board, bool on, int split, int oversampling)
    {
        board.set ("stompOn", on ? 1.0f : 0.0f);
        board.set ("stompSplit", static_cast<float> (split));
        board.set ("stompOversampling", static_cast<float> (oversampling));
    }

}   // namespace

TEST (BoardInCallback, AnEmptyBoardAfterTheFilterDelaysVoiceAndKickAlikeByItsLatency)
{
    for (const auto oversampling : { 1, 2, 3 })
    {
        SCOPED_TRACE (oversampling);
        // Indexed by the oversampling setting, in samples. The loop starts at 1, so the entry for
        // 0 only keeps the index aligned.
        const int latency[] = { 0, 49, 60, 65 };
        const auto delay = static_cast<std::size_t> (latency[oversampling]);

        // Two identical setups, one with the board left off as the reference.
        Playback off (Wrapper::wrapperType_VST3), on (Wrapper::wrapperType_VST3);
        for (auto* board : { &off, &on })
            playPatternAndKick (*board);
        setBoard (on, true, 0, oversampling);
        on.p().prepareToPlay (48000.0, 512);   // takes the board's routing at once, without a fade
        EXPECT_EQ (on.p().getLatencySamples(), latency[oversampling]);

        const auto dry = recordLeft (off, 48000, 512);
        const auto late = recordLeft (on, 48000, 512);
        // Makes sure there is something to hear; two silent recordings would pass the comparisons
        // below.
        ASSERT_GT (*std::max_element (dry.begin(), dry.end()), 0.05f);
        for (std::size_t i = 0; i < delay; ++i)
            ASSERT_EQ (late[i], 0.0f) << i;
        // At a latency of 49, late[49] must equal dry[0] exactly. The recording holds voice and
        // kick mixed, so a kick delayed by a different amount than the voice would show up as a
        // mismatch.
        for (std::size_t i = 0; i + delay < dry.size(); ++i)
            ASSERT_EQ (late[i + delay], dry[i]) << i;
    }
}

TEST (BoardInCallback, SlotsBeforeTheFilterRunInsideTheVoice)
{
    Playback off (Wrapper::wrapperType_Standalone), on (Wrapper::wrapperType_Standalone);
    // Both setups get the pedal and the same pattern, so the board's switch and routing are what
    // set them apart.
    for (auto* board : { &off, &on })
    {
        board->set ("stompSlot1Type", 2.0f);   // "Chainsaw"
        board->p().setPatternPlayState (qarn::PatternPlayState::playing);
        board->pattern ("24 24 24 24 24 24 24 24 24 24 24 24 24 24 24 24", 16);
    }
    // A split of 6 puts all six slots before the filter. They then form one group, which costs one
    // oversampler's latency, 60 samples at setting 2.
    setBoard (on, true, 6, 2);
    on.p().prepareToPlay (48000.0, 512);
    EXPECT_EQ (on.p().getLatencySamples(), 60);

    const auto plain = recordLeft (off, 24000, 512);
    const auto boarded = recordLeft (on, 24000, 512);
    // The mean absolute difference per sample, so the threshold doesn't depend on the length of
    // the recording.
    double difference = 0.0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        difference += std::abs (static_cast<double> (plain[i]) - boarded[i]);
    EXPECT_GT (difference / static_cast<double> (plain.size()), 0.01) << "the chainsaw is heard";
}

TEST (BoardInCallback, PrepareReportsTheLatencyAndAReleaseLeavesTheBoardClean)
{
    Playback board (Wrapper::wrapperType_VST3);
    EXPECT_EQ (board.p().getLatencySamples(), 0);

    setBoard (board, true, 3, 3);
    board.p().prepareToPlay (44100.0, 256);
    // A split of 3 leaves slots on both sides of the filter, and each side adds its own
    // oversampling latency: 2 * 65 = 130 samples.
    EXPECT_EQ (board.p().getLatencySamples(), 130);

    playPatternAndKick (board);
    board.run (4096, 256);
    // Releases after the board has processed sound, then prepares again with the same parameters.
    // The output after this second start must still be finite.
    board.p().releaseResources();
    board.p().prepareToPlay (44100.0, 256);
    board.run (4096, 256);
    board.checkFinite();
}

TEST (BoardInCallback, TheCallbackAllocatesNothingWithTheBoardOnWhateverItsRouting)
{
    Playback board (Wrapper::wrapperType_VST3, 48000.0, 512);
    playPatternAndKick (board);
    const int types[] = { 11, 7, 3, 2, 5, 15 };
    // Fills all six slots, finding each type parameter's id through the row table instead of
    // spelling out the names.
    for (int s = 0; s < 6; ++s)
        board.set (stomp::boardParamTable[static_cast<std::size_t> (stomp::boardRow::ofSlot (s, stomp::boardRow::slotType))].id,
                   static_cast<float> (types[s]));
    setBoard (board, true, 3, 2);
    board.set ("stompLowKeep", 120.0f);
    board.set ("stompGate", -50.0f);
    board.p().prepareToPlay (48000.0, 512);

    // Allocated at 8192 samples, above the largest block used, so the setSize calls below, which
    // ask to avoid reallocating, only change the visible length.
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    std::size_t allocations = 0;
    // The split steps through 0 to 6 and the oversampling setting rises every seven rounds: round
    // 10 has split 3 and setting 1. The board is switched off whenever the split reaches 6, so
    // switching on and off is covered too.
    for (int round = 0; round < 24; ++round)
    {
        // The routing moves between blocks, as a host's automation or a panel moves it.
        setBoard (board, round % 7 != 6, round % 7, (round / 7) % 4);
        // 4096 is larger than the 512 samples announced to prepareToPlay, so blocks beyond the
        // prepared size must not allocate either.
        for (const auto n : { 1, 64, 333, 512, 4096 })
        {
            buffer.setSize (2, n, false, false, true);
            midi.clear();
            // Opened after the buffers are ready, so the count covers processBlock alone.
            qarn::test::AllocationScope scope;
            board.p().processBlock (buffer, midi);
            // The first round is run but not counted; whatever is allocated on first use there
            // doesn't fail the test.
            if (round > 0)
                allocations += scope.count();
        }
    }
    EXPECT_EQ (allocations, 0u);
}
