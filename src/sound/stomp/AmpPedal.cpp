// The amp model's signal path.
#include "sound/stomp/AmpPedal.h"

#include "sound/VectorMath.h"
#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace stomp::dsp
{

    AmpPedal::AmpPedal (const AmpModel& ampModel)
        : model (ampModel) {}

    void AmpPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        stageGain.prepare (sampleRate);

        for (auto& highPass : inputHighPass)
            highPass.setCutoff (model.inputHighPassHz, sampleRate);
        stageHighPassCoefficient = OnePole::coefficientFor (model.stageHighPassHz, sampleRate);
        stageLowPassCoefficient = OnePole::coefficientFor (model.stageLowPassHz, sampleRate);

        designBiquad (sections[preEq], BiquadType::peak, model.preEqHz, model.preEqQ, model.preEqDb, sampleRate);
        designBiquad (sections[mid1], BiquadType::peak, model.mid1Hz, mid1Q, model.mid1Db, sampleRate);
        designBiquad (sections[mid2], BiquadType::peak, model.mid2Hz, mid2Q, model.mid2Db, sampleRate);
        designBiquad (sections[postHighPass], BiquadType::highPass, model.postHighPassHz, postHighPassQ, 0.0, sampleRate);
        designBiquad (sections[presence], BiquadType::peak, model.presenceHz, presenceQ, model.presenceDb, sampleRate);
        designBiquad (sections[cabinet1], BiquadType::lowPass, model.cabinetHz, cabinetQ, 0.0, sampleRate);
        designBiquad (sections[cabinet2], BiquadType::lowPass, cabinet2Ratio * model.cabinetHz, cabinet2Q, 0.0, sampleRate);

        sagAttack = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * sagAttackSeconds)));
        sagRelease = static_cast<float> (1.0 - std::exp (-1.0 / (sampleRate * sagReleaseSeconds)));
        designedToneDb = 100.0f;
    }

    void AmpPedal::reset()
    {
        stageGain.reset();

        for (int c = 0; c < 2; ++c)
        {
            inputHighPass[c].reset();
            std::fill (std::begin (stageHighPassState[c]), std::end (stageHighPassState[c]), 0.0f);
            std::fill (std::begin (stageLowPassState[c]), std::end (stageLowPassState[c]), 0.0f);
            sagEnvelope[c] = 0.0f;
        }

        for (auto& s : sections)
            s.resetState();

        toneFirstBlock = true;
        designedToneDb = 100.0f;
    }

    template <typename Output>
    void AmpPedal::run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        const auto stages = std::clamp (model.stages, 1, 4);
        const auto totalDb = model.gainMinDb + (model.gainMaxDb - model.gainMinDb) * drive;
        stageGain.setTarget (dbToGain (totalDb / static_cast<float> (stages)));

        const auto toneDb = (2.0f * character - 1.0f) * toneRangeDb;
        if (toneFirstBlock)
        {
            smoothedToneDb = toneDb;
            toneFirstBlock = false;
        }
        else
        {
            smoothedToneDb = blockSmooth (smoothedToneDb, toneDb, numSamples, sampleRate);
        }

        if (std::abs (smoothedToneDb - designedToneDb) > toneRedesignDb)
        {
            designBiquad (sections[tone], BiquadType::highShelf, toneShelfHz, toneShelfQ, smoothedToneDb, sampleRate);
            designedToneDb = smoothedToneDb;
        }

        const auto biasOffset = hyperbolicTangent (model.bias);

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const auto n = std::min (chunkSize, numSamples - start);
            // In AVX-512's thirty-two registers where there are any: the passes keep far more
            // filter states than SSE2's sixteen hold.
            withRegisters (
                wide, [&]() __attribute__ ((always_inline)) {
                    processChannel<true> (left + start, 0, n, biasOffset, stages, outputs[0]);
                    if (right != nullptr)
                        processChannel<false> (right + start, 1, n, biasOffset, stages, outputs[1]);
                });
        }
    }

    namespace
    {

        using qarn::audio::Float4;
        using Lanes = std::int32_t __attribute__ ((vector_size (16)));   // lane masks and lane numbers

        /** Passes between one gain stage's lane and the next, a power of two. Longer spacings let a
            sample's way through one stage overlap more passes, but lengthen the pipeline's filling and
            draining at every chunk's ends; on the six-amp board 2 is faster than 4 or 8. */
        constexpr int stageSpacing = 2;

        /** {x, v[0], v[1], v[2]}: every lane takes its left neighbour's value and the first lane x. */
        inline Float4 shiftIn (Float4 v, float x) noexcept
        {
            // One shuffle within v and a move into the first lane: the shortest way on the filters'
            // feedback, where a shuffle of two vectors takes several steps.
            Float4 shifted = __builtin_shufflevector (v, v, 0, 0, 1, 2);
            shifted[0] = x;
            return shifted;
        }

        /** The lanes whose sample (pass t less offset less lane x spacing) lies in the chunk of n. */
        inline Lanes activeLanes (int t, int offset, int spacing, int n) noexcept
        {
            const Lanes sample = t - offset - Lanes { 0, 1, 2, 3 } * spacing;
            return (sample >= 0) & (sample < n);
        }

        /** Four biquad sections of one channel in the lanes, each a pass behind the one before. */
        struct SectionLanes
        {
            Float4 b0, b1, b2, a1, a2, s1, s2, out {};

            SectionLanes (const Biquad* const (&chain)[4], int channel) noexcept
            {
                for (int k = 0; k < 4; ++k)
                {
                    const auto& s = *chain[k];
                    b0[k] = s.b0;
                    b1[k] = s.b1;
                    b2[k] = s.b2;
                    a1[k] = s.a1;
                    a2[k] = s.a2;
                    s1[k] = channel == 0 ? s.s1Left : s.s1Right;
                    s2[k] = channel == 0 ? s.s2Left : s.s2Right;
                }
            }

            void storeState (Biquad* const (&chain)[4], int channel) const noexcept
            {
                for (int k = 0; k < 4; ++k)
                {
                    (channel == 0 ? chain[k]->s1Left : chain[k]->s1Right) = s1[k];
                    (channel == 0 ? chain[k]->s2Left : chain[k]->s2Right) = s2[k];
                }
            }

            /** The first lane takes x, every other lane its neighbour's output of the pass before; with
                masked, only the active lanes move on. The same operations as Biquad on every lane. */
            template <bool masked>
            void step (float x, Lanes active) noexcept
            {
                const Float4 in = shiftIn (out, x);
                out = b0 * in + s1;
                const Float4 next1 = b1 * in - a1 * out + s2;
                const Float4 next2 = b2 * in - a2 * out;
                if constexpr (masked)
                {
                    s1 = active ? next1 : s1;
                    s2 = active ? next2 : s2;
                }
                else
                {
                    s1 = next1;
                    s2 = next2;
                }
            }
        };

    }   // namespace

    // Sample by sample, one sample's chain of five tanh and sixteen recursive filters is far too
    // long for the processor to overlap with the next one's, and every filter's feedback waits for
    // its last output. So the parts of the amp run as a pipeline over the chunk: in pass t the input
    // filters take sample t, the gain stages (one per lane of a vector, each stageSpacing samples
    // behind the one before) samples a little older, then the three mid sections (one per lane),
    // the power stage (its tanh four samples at a time), the four output sections (one per lane) and
    // the slot's output ever older ones, all in place in y. Every filter still sees its samples in order through the
    // same operations, so the result is bit for bit that of the amp run one sample at a time, but the
    // recursions of one pass no longer wait for each other. Filling and draining the pipeline at the
    // chunk's ends, only the lanes whose sample lies in the chunk move on. The filters live in locals
    // during the run: the compiler cannot tell that the stores to the samples leave the members alone.
    template <bool advanceGains, typename Output>
    __attribute__ ((always_inline)) inline void AmpPedal::processChannel (float* y, int channel, int n, float biasOffset, int stages, Output& output) noexcept
    {
        const auto c = static_cast<size_t> (channel);
        float* const gains = chunkGains;
        auto glide = stageGain;
        auto highPass = inputHighPass[c];
        auto preSection = sections[preEq];

        Float4 stageHigh = qarn::audio::loadFloat4 (stageHighPassState[c]);
        Float4 stageLow = qarn::audio::loadFloat4 (stageLowPassState[c]);
        const auto highG = stageHighPassCoefficient, lowG = stageLowPassCoefficient;
        const auto bias = model.bias;
        // The lanes' outputs and gains of the last stageSpacing passes, the latest first. They move
        // down by one every pass rather than being picked by the pass's number, so they stay in
        // registers instead of going through memory on the stages' feedback.
        Float4 stageOut[stageSpacing] {}, stageGains[stageSpacing] {};

        Biquad through;   // the mid chain's unused fourth lane
        Biquad* const midChain[] = { &sections[mid1], &sections[mid2], &sections[tone], &through };
        Biquad* const postChain[] = { &sections[postHighPass], &sections[presence], &sections[cabinet1], &sections[cabinet2] };
        SectionLanes mid (midChain, channel), post (postChain, channel);

        // The power stage's envelope runs sample by sample, but its tanh and division, which the
        // envelope does not wait for, run on four samples at once: the arguments gather in the lanes,
        // the latest first, and every fourth sample (and the chunk's last) the four results go to
        // one half of powerOut, which the output sections read a batch later.
        constexpr int powerBatch = 4;
        Float4 powerIn {}, powerDivisor {};
        alignas (16) float powerOut[2 * powerBatch] {};
        auto envelope = sagEnvelope[c];
        const auto attack = sagAttack, release = sagRelease;
        const auto powerDrive = model.powerDrive, sag = model.sag;
        const auto outputGain = model.outputGain;
        auto slotOutput = output;

        // The pass in which each part takes a sample, counted from the pass of the input filters.
        const int stagesFrom = 1;
        const int stagesLast = stagesFrom + (stages - 1) * stageSpacing;
        const int midFrom = stagesLast + 1;
        const int sagAt = midFrom + 3;
        const int postFrom = sagAt + powerBatch;
        const int span = postFrom + 3;

        const auto inChunk = [n] (int j)
        { return j >= 0 && j < n; };

        const auto pass = [&](int t, auto edgeTag) __attribute__ ((always_inline))
        {
            constexpr bool edge = decltype (edgeTag)::value;

            if (! edge || t < n)
            {
                if constexpr (advanceGains)
                    gains[t] = glide.next();
                y[t] = preSection.process (channel, highPass.processHighPass (y[t]));
            }

            {
                const int j = t - stagesFrom;
                const bool take = ! edge || inChunk (j);
                const Float4 x = shiftIn (stageOut[stageSpacing - 1], take ? y[j] : 0.0f);
                const Float4 g = shiftIn (stageGains[stageSpacing - 1], take ? gains[j] : 0.0f);
                const Float4 v = (x - stageHigh) * highG;
                const Float4 highLow = v + stageHigh;
                const Float4 nextHigh = highLow + v;
                const Float4 shaped = hyperbolicTangentOf ((x - highLow) * g + bias) - biasOffset;
                const Float4 w = (shaped - stageLow) * lowG;
                const Float4 out = w + stageLow;
                const Float4 nextLow = out + w;
                if constexpr (edge)
                {
                    const auto active = activeLanes (t, stagesFrom, stageSpacing, n);
                    stageHigh = active ? nextHigh : stageHigh;
                    stageLow = active ? nextLow : stageLow;
                }
                else
                {
                    stageHigh = nextHigh;
                    stageLow = nextLow;
                }
                for (int k = stageSpacing - 1; k > 0; --k)
                {
                    stageOut[k] = stageOut[k - 1];
                    stageGains[k] = stageGains[k - 1];
                }
                stageOut[0] = out;
                stageGains[0] = g;
                if (const int done = t - stagesLast; ! edge || inChunk (done))
                    y[done] = out[stages - 1];
            }

            {
                const int j = t - midFrom;
                mid.step<edge> (! edge || inChunk (j) ? y[j] : 0.0f, edge ? activeLanes (t, midFrom, 1, n) : Lanes {});
                if (const int done = j - 2; ! edge || inChunk (done))
                    y[done] = mid.out[2];
            }

            if (const int j = t - sagAt; ! edge || inChunk (j))
            {
                const auto level = std::abs (y[j]);
                envelope += (level - envelope) * (level > envelope ? attack : release);
                powerIn = shiftIn (powerIn, y[j]);
                powerDivisor = shiftIn (powerDivisor, envelope * sag + 1.0f);

                if (const int place = j & (powerBatch - 1); place == powerBatch - 1 || (edge && j == n - 1))
                {
                    if constexpr (edge)
                    {
                        for (int k = place; k < powerBatch - 1; ++k)   // the chunk's last four are not all there
                        {
                            powerIn = shiftIn (powerIn, 0.0f);
                            powerDivisor = shiftIn (powerDivisor, 1.0f);
                        }
                    }
                    qarn::audio::storeFloat4 (powerOut + (j & powerBatch), hyperbolicTangentOf (powerIn * powerDrive / powerDivisor));
                }
            }

            {
                const int j = t - postFrom;
                post.step<edge> (! edge || inChunk (j) ? powerOut[(j & powerBatch) + powerBatch - 1 - (j & (powerBatch - 1))] : 0.0f,
                                 edge ? activeLanes (t, postFrom, 1, n) : Lanes {});
                if (const int done = j - 3; ! edge || inChunk (done))
                    y[done] = slotOutput.next (post.out[3] * outputGain);
            }
        };

        const std::true_type edge;
        const std::false_type inside;
        if (n > span)
        {
            for (int t = 0; t < span; ++t)
                pass (t, edge);
            for (int t = span; t < n; ++t)
                pass (t, inside);
            for (int t = n; t < n + span; ++t)
                pass (t, edge);
        }
        else
        {
            for (int t = 0; t < n + span; ++t)
                pass (t, edge);
        }

        if constexpr (advanceGains)
            stageGain = glide;
        inputHighPass[c] = highPass;
        sections[preEq] = preSection;
        qarn::audio::storeFloat4 (stageHighPassState[c], stageHigh);
        qarn::audio::storeFloat4 (stageLowPassState[c], stageLow);
        mid.storeState (midChain, channel);
        post.storeState (postChain, channel);
        sagEnvelope[c] = envelope;
        output = slotOutput;
    }

    template class PedalRunningSlotOutput<AmpPedal>;
}   // namespace stomp::dsp
