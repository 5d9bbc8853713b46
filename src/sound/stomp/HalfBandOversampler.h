// Oversampling by 2, 4 or 8 in cascaded half-band FIR stages, four outputs at a time.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstddef>
#include <vector>

namespace stomp::dsp
{

    /** juce::dsp::Oversampling<float> with filterHalfBandFIREquiripple at maximum quality and
        without the integer-latency delay, sample for sample: the same filter designs, and every
        output summed in the same order, so the results are bit for bit equal. It differs in how it
        gets there: the history sits in one line after which each block is appended, instead of
        being shifted by one sample per output, and four neighbouring outputs are summed at once,
        one per vector lane. Each stage doubles the rate; stage 0 runs at the base rate.

        Threads: the constructor (it allocates) on the message thread; reset(), processSamplesUp()
        and processSamplesDown() on the audio thread, where nothing allocates. */
    class HalfBandOversampler
    {
    public:
        /** channels: 1 or 2; factorIndex 1..3 for 2x, 4x, 8x; maxBlock: the largest base-rate
            block processSamplesUp() is given. */
        HalfBandOversampler (std::size_t channels, int factorIndex, int maxBlock);

        /** Clears every stage's history. */
        void reset() noexcept;

        /** The latency in base-rate samples, as juce::dsp::Oversampling reports it without the
            integer-latency delay. */
        [[nodiscard]] float getLatencyInSamples() const noexcept;

        /** Upsamples the first channels of block (at most maxBlock samples) and returns the
            oversampled block, which stays valid and may be changed in place until the next
            processSamplesUp(). */
        [[nodiscard]] juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept;

        /** Downsamples the block last returned by processSamplesUp() into block (the same number
            of base-rate samples as went up). */
        void processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept;

    private:
        /** One 2x stage. The history lines hold the last taps - 1 values before the block's own:
            for upsampling the doubled inputs, for downsampling the even-numbered oversampled
            inputs, and for the downsampling's centre tap the odd-numbered ones. */
        struct Stage
        {
            std::vector<float> upTaps, downTaps;   // the even-numbered coefficients, in summing order
            float upCentre = 0.0f, downCentre = 0.0f;
            int upHistory = 0, upCentreAt = 0, downHistory = 0, downCentreDelay = 0;
            float upLatency = 0.0f;   // (up order + down order) / 2, at this stage's input rate
            std::vector<std::vector<float>> upLine, downEven, downOdd;
            juce::AudioBuffer<float> output;   // this stage's oversampled samples
        };

        void up (Stage& stage, std::size_t channel, const float* input, int n) noexcept;
        void down (Stage& stage, std::size_t channel, const float* input, float* output, int n) noexcept;

        std::size_t numChannels;
        std::vector<Stage> stages;
    };

}   // namespace stomp::dsp
