// The half-band oversampler against juce::dsp::Oversampling, the plain form it must equal bit for
// bit, and its audio-thread allocation rule.
#include <gtest/gtest.h>

#include "sound/stomp/HalfBandOversampler.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

    using Reference = juce::dsp::Oversampling<float>;

    /** Noise with loud peaks and a sine, so every tap and both signs are exercised. */
    std::vector<float> testSignal (std::size_t length, unsigned seed)
    {
        // Seeded, so each channel's signal is the same on every run.
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> s (length);
        // The peaks come every 97 samples, which is 3 * 32 + 1, so in blocks of 32 each lands one
        // place later than the last and in time reaches every position.
        for (std::size_t i = 0; i < length; ++i)
            s[i] = 0.5f * noise (random) + 0.4f * static_cast<float> (std::sin (0.03 * static_cast<double> (i))) + (i % 97 == 0 ? 3.0f : 0.0f);
        return s;
    }

    /** Runs both through the same blocks, changing the oversampled samples in place between up and
        down (as the pedals do), and expects every up and down sample to be the same bits. */
    void expectSame (std::size_t channels, int factorIndex, const std::vector<int>& blocks)
    {
        // Both oversamplers are sized for this many samples, so no entry in the block patterns may
        // exceed 32.
        constexpr int maxBlock = 32;
        // The factor is an exponent: 1, 2 and 3 mean 2, 4 and 8 times the rate. The last two
        // arguments ask for the maximum quality filters and for no extra delay to round the
        // latency to a whole number.
        Reference reference (channels, static_cast<std::size_t> (factorIndex), Reference::filterHalfBandFIREquiripple, true, false);
        reference.initProcessing (maxBlock);
        stomp::dsp::HalfBandOversampler fast (channels, factorIndex, maxBlock);
        EXPECT_EQ (fast.getLatencyInSamples(), reference.getLatencyInSamples());

        std::vector<std::vector<float>> a, b;
        for (std::size_t c = 0; c < channels; ++c)
        {
            // Each channel gets its own seed; with equal signals, swapped channels would go
            // unnoticed.
            a.push_back (testSignal (4000, static_cast<unsigned> (c + 1)));
            b.push_back (a.back());
        }

        std::size_t start = 0;
        // Stops well before the end of the 4000 samples: a block starts at 3799 at the latest and
        // adds at most 32, so the pointers stay inside the vectors.
        for (int pass = 0; start < 3800; ++pass)
        {
            // Resets in mid-signal, when the filters hold history from 40 blocks. Anything one
            // side fails to clear shows up in the blocks that follow.
            if (pass == 40)
            {
                reference.reset();
                fast.reset();
            }
            const auto n = static_cast<std::size_t> (blocks[static_cast<std::size_t> (pass) % blocks.size()]);
            std::vector<float*> pa, pb;
            for (std::size_t c = 0; c < channels; ++c)
            {
                pa.push_back (a[c].data() + start);
                pb.push_back (b[c].data() + start);
            }
            // These blocks point into a and b rather than holding copies, so the way down writes
            // its result over the input just read.
            juce::dsp::AudioBlock<float> blockA (pa.data(), channels, n), blockB (pb.data(), channels, n);

            auto upA = reference.processSamplesUp (blockA);
            auto upB = fast.processSamplesUp (blockB);
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
            for (std::size_t c = 0; c < channels; ++c)
                for (std::size_t i = 0; i < upA.getNumSamples(); ++i)
                {
                    // Compares the bytes, so even 0.0 against -0.0 is a failure.
                    ASSERT_EQ (std::memcmp (upA.getChannelPointer (c) + i, upB.getChannelPointer (c) + i, sizeof (float)), 0)
                        << "up, channel " << c << ", block at " << start << ", sample " << i;
                    // Computed once and written to both, so the way down starts from identical
                    // input and a difference there belongs to the down filters. The curve also
                    // adds new high harmonics for them to remove.
                    const auto shaped = std::tanh (3.0f * upA.getChannelPointer (c)[i]);
                    upA.getChannelPointer (c)[i] = upB.getChannelPointer (c)[i] = shaped;
                }

            reference.processSamplesDown (blockA);
            fast.processSamplesDown (blockB);
            for (std::size_t c = 0; c < channels; ++c)
                ASSERT_EQ (std::memcmp (pa[c], pb[c], n * sizeof (float)), 0) << "down, channel " << c << ", block at " << start;
            start += n;
        }
    }

}   // namespace

TEST (HalfBandOversampler, EqualsJuceOversamplingBitForBitAtEveryFactorChannelCountAndBlockSize)
{
    // Full blocks, single samples, and mixes of odd and even lengths that make the block size
    // change from call to call.
    const std::vector<std::vector<int>> blockPatterns { { 32 }, { 1 }, { 7, 32, 13, 1, 25 }, { 5, 8, 9, 16, 31 } };
    for (std::size_t channels : { 1u, 2u })
        for (int factorIndex = 1; factorIndex <= 3; ++factorIndex)
            for (const auto& blocks : blockPatterns)
            {
                SCOPED_TRACE (testing::Message() << channels << " channels, index " << factorIndex << ", first block " << blocks[0]);
                expectSame (channels, factorIndex, blocks);
            }
}

TEST (HalfBandOversampler, ProcessingAndResetAllocateNothing)
{
    // The largest setup in these tests: two channels, 8 times the rate and full blocks of 32.
    stomp::dsp::HalfBandOversampler oversampler (2, 3, 32);
    std::vector<float> left (32, 0.25f), right (32, -0.25f);
    float* channels[] = { left.data(), right.data() };
    juce::dsp::AudioBlock<float> block (channels, 2, 32);

    // Starts counting after the oversampler, buffers and block exist, so their own allocations are
    // left out.
    const qarn::test::AllocationScope counter;
    auto up = oversampler.processSamplesUp (block);
    up.getChannelPointer (0)[0] = 0.5f;
    oversampler.processSamplesDown (block);
    oversampler.reset();
    EXPECT_EQ (counter.count(), 0u);
}
