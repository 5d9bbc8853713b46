// The half-band stages: each output is the same sum, in the same order, as the stage it matches.
#include "sound/stomp/HalfBandOversampler.h"

#include "sound/VectorMath.h"

#include <algorithm>

namespace stomp::dsp
{

    namespace
    {

        using qarn::audio::Float4;
        using qarn::audio::loadFloat4;

        /** The even-numbered coefficients below the centre, in summing order, and the centre. */
        void splitDesign (const juce::dsp::FIR::Coefficients<float>& design, std::vector<float>& taps, float& centre, int& history, int& centreAt)
        {
            // In a half-band filter every second coefficient away from the centre is zero, and the
            // rest are symmetric. With 7 coefficients that leaves taps 0 and 2, the centre 3, a
            // history of 3 and centreAt 2.
            const auto* fir = design.getRawCoefficients();
            const auto n = design.getFilterOrder() + 1;   // odd
            const auto half = n / 2;
            taps.clear();
            for (std::size_t k = 0; k < half; k += 2)
                taps.push_back (fir[k]);
            centre = fir[half];
            history = static_cast<int> ((n + 1) / 2) - 1;
            // Only the even places of the original's history hold samples; the centre tap reads one.
            jassert ((half + 1) % 2 == 0);
            centreAt = static_cast<int> ((half + 1) / 2);
        }

        /** Stores, for each i below n, the sum over the taps j of (line[i + j] + line[i + history - j])
            x tap j, added from 0 one tap after the other. */
        template <typename Store>
        void sumTaps (const float* line, int history, const std::vector<float>& taps, int n, Store&& store) noexcept
        {
            const auto numTaps = taps.size();
            int i = 0;
            // Works on eight outputs at once rather than on several taps of one output, so each
            // output still adds its taps in the order of the plain loop below. With n = 20 this
            // covers 0 to 15 and the plain loop the last four.
            for (; i + 8 <= n; i += 8)
            {
                Float4 a {}, b {};
                for (std::size_t j = 0; j < numTaps; ++j)
                {
                    const auto* early = line + i + static_cast<int> (j);
                    const auto* late = line + i + history - static_cast<int> (j);
                    const auto c = taps[j];
                    a += (loadFloat4 (early) + loadFloat4 (late)) * c;
                    b += (loadFloat4 (early + 4) + loadFloat4 (late + 4)) * c;
                }
                for (int lane = 0; lane < 4; ++lane)
                {
                    store (i + lane, a[lane]);
                    store (i + 4 + lane, b[lane]);
                }
            }
            for (; i < n; ++i)
            {
                auto out = 0.0f;
                for (std::size_t j = 0; j < numTaps; ++j)
                    out += (line[i + static_cast<int> (j)] + line[i + history - static_cast<int> (j)]) * taps[j];
                store (i, out);
            }
        }

        /** Keeps the last count values of a line of count + n. */
        void keepTail (std::vector<float>& line, int count, int n) noexcept
        {
            // Source and destination overlap when count exceeds n; copying front to back is right
            // because the destination lies before the source.
            std::copy (line.begin() + n, line.begin() + n + count, line.begin());
        }

    }   // namespace

    // Designs the filters and sizes every buffer for blocks of up to maxBlock samples; the
    // processing calls never resize, so a longer block does not fit. The factor index is held to
    // 1..3 and is the number of doubling stages: 2x, 4x or 8x.
    HalfBandOversampler::HalfBandOversampler (std::size_t channels, int factorIndex, int maxBlock)
        : numChannels (channels)
    {
        using Design = juce::dsp::FilterDesign<float>;
        auto blockAtInput = static_cast<std::size_t> (std::max (maxBlock, 1));
        stages.resize (static_cast<std::size_t> (std::clamp (factorIndex, 1, 3)));

        for (std::size_t n = 0; n < stages.size(); ++n)
        {
            // The parameters juce::dsp::Oversampling gives each stage at maximum quality.
            const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
            const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
            const auto upDesign = Design::designFIRLowpassHalfBandEquirippleMethod (twUp, -90.0f + 10.0f * (float) n);
            const auto downDesign = Design::designFIRLowpassHalfBandEquirippleMethod (twDown, -75.0f + 10.0f * (float) n);

            auto& stage = stages[n];
            splitDesign (*upDesign, stage.upTaps, stage.upCentre, stage.upHistory, stage.upCentreAt);
            int downCentreAt = 0;
            splitDesign (*downDesign, stage.downTaps, stage.downCentre, stage.downHistory, downCentreAt);
            // In samples of the odd line, which holds every second input sample: 7 coefficients
            // give 7 / 2 / 2 + 1 = 2.
            stage.downCentreDelay = static_cast<int> ((downDesign->getFilterOrder() + 1) / 2 / 2) + 1;
            // Each symmetric filter delays by half its order, so this is the up and down delay
            // together, counted at the stage's doubled rate.
            stage.upLatency = static_cast<float> (upDesign->getFilterOrder() + downDesign->getFilterOrder()) * 0.5f;

            const auto block = static_cast<std::size_t> (blockAtInput);
            // Each line holds the samples kept from the last block, followed by room for the new
            // ones.
            stage.upLine.assign (channels, std::vector<float> (block + static_cast<std::size_t> (stage.upHistory), 0.0f));
            stage.downEven.assign (channels, std::vector<float> (block + static_cast<std::size_t> (stage.downHistory), 0.0f));
            stage.downOdd.assign (channels, std::vector<float> (block + static_cast<std::size_t> (stage.downCentreDelay), 0.0f));
            stage.output.setSize (static_cast<int> (channels), static_cast<int> (2 * block));
            // The next stage takes this one's output: with a maxBlock of 512 the three outputs
            // hold 1024, 2048 and 4096 samples.
            blockAtInput *= 2;
        }
    }

    // Clears the signal memory only; the designs and buffer sizes stay as the constructor made
    // them.
    void HalfBandOversampler::reset() noexcept
    {
        for (auto& stage : stages)
        {
            for (auto* lines : { &stage.upLine, &stage.downEven, &stage.downOdd })
                for (auto& line : *lines)
                    std::fill (line.begin(), line.end(), 0.0f);
            stage.output.clear();
        }
    }

    float HalfBandOversampler::getLatencyInSamples() const noexcept
    {
        auto latency = 0.0f;
        std::size_t order = 1;
        for (const auto& stage : stages)
        {
            // Converts each stage's delay to samples at the outer rate: delays of 60 and 20 count
            // as 60 / 2 + 20 / 4 = 35. The sum need not be a whole number.
            order *= 2;
            latency += stage.upLatency / static_cast<float> (order);
        }
        return latency;
    }

    // Doubles the rate of one channel. Conceptually a zero goes after each input sample, so even
    // outputs meet only the even-numbered taps and odd outputs only the centre tap.
    void HalfBandOversampler::up (Stage& stage, std::size_t channel, const float* input, int n) noexcept
    {
        auto& line = stage.upLine[channel];
        const auto history = stage.upHistory;
        // The factor 2 makes up for the level lost to the inserted zeros.
        for (int i = 0; i < n; ++i)
            line[static_cast<std::size_t> (history + i)] = 2 * input[i];

        auto* out = stage.output.getWritePointer (static_cast<int> (channel));
        sumTaps (line.data(), history, stage.upTaps, n, [out] (int i, float v)
                 { out[i << 1] = v; });
        // With the 7-coefficient example, history 3 and centreAt 2, this reads the input sample
        // one before the current one.
        for (int i = 0; i < n; ++i)
            out[(i << 1) + 1] = line[static_cast<std::size_t> (i + stage.upCentreAt)] * stage.upCentre;

        // Comes last, because it overwrites the start of the line that both loops above read.
        keepTail (line, history, n);
    }

    // Filters and halves the rate of one channel: n is the number of output samples, and input
    // holds 2n. Only the kept outputs are computed, so the even input samples meet the
    // even-numbered taps and the odd ones just the centre tap.
    void HalfBandOversampler::down (Stage& stage, std::size_t channel, const float* input, float* output, int n) noexcept
    {
        auto& even = stage.downEven[channel];
        auto& odd = stage.downOdd[channel];
        const auto history = stage.downHistory;
        const auto delay = stage.downCentreDelay;
        for (int i = 0; i < n; ++i)
        {
            even[static_cast<std::size_t> (history + i)] = input[i << 1];
            odd[static_cast<std::size_t> (delay + i)] = input[(i << 1) + 1];
        }

        sumTaps (even.data(), history, stage.downTaps, n, [output] (int i, float v)
                 { output[i] = v; });
        // Adds to what sumTaps stored, so it has to follow it. Index i lies delay places before
        // the newest odd sample of this step.
        for (int i = 0; i < n; ++i)
            output[i] += odd[static_cast<std::size_t> (i)] * stage.downCentre;

        keepTail (even, history, n);
        keepTail (odd, delay, n);
    }

    // Returns a view of the last stage's own buffer, not a copy. The caller changes the samples in
    // place and processSamplesDown() then reads them from there; the next call overwrites them.
    juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& block) noexcept
    {
        const auto channels = std::min (numChannels, block.getNumChannels());
        auto n = static_cast<int> (block.getNumSamples());

        for (std::size_t c = 0; c < channels; ++c)
            up (stages[0], c, block.getChannelPointer (c), n);
        for (std::size_t s = 1; s < stages.size(); ++s)
        {
            // n is still the previous stage's input length here, so its output is 2n long. A block
            // of 64 through three stages becomes 128, 256 and 512.
            for (std::size_t c = 0; c < channels; ++c)
                up (stages[s], c, stages[s - 1].output.getReadPointer (static_cast<int> (c)), 2 * n);
            n *= 2;
        }

        auto& last = stages.back().output;
        return juce::dsp::AudioBlock<float> (last.getArrayOfWritePointers(), channels, static_cast<std::size_t> (2 * n));
    }

    // Takes its input from the last stage's buffer; the block only receives the result and sets
    // the length, so it needs as many samples as the one given to processSamplesUp().
    void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto channels = std::min (numChannels, block.getNumChannels());
        // The output length of the last stage: for 64 samples and three stages 64 << 2 = 256,
        // halved after each stage.
        auto n = static_cast<int> (block.getNumSamples()) << (stages.size() - 1);

        for (auto s = stages.size() - 1; s > 0; --s)
        {
            // Writes over the previous stage's upsampled signal, which is no longer needed by
            // then.
            for (std::size_t c = 0; c < channels; ++c)
                down (stages[s], c, stages[s].output.getReadPointer (static_cast<int> (c)),
                      stages[s - 1].output.getWritePointer (static_cast<int> (c)), n);
            n /= 2;
        }
        // The first stage stands apart from the loop because it writes to the caller's block
        // instead of to another stage's buffer.
        for (std::size_t c = 0; c < channels; ++c)
            down (stages[0], c, stages[0].output.getReadPointer (static_cast<int> (c)), block.getChannelPointer (c), n);
    }

}   // namespace stomp::dsp
