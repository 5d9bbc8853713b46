// The amp pedal against a plain sample-by-sample form of the same amp, built from the pedal's own
// model constants: the pedal reorders its work across samples for speed, and every output sample
// must still equal the plain form's bit for bit, for every model, knob move, block size, channel
// count and rate.
#include <gtest/gtest.h>

#include "sound/stomp/AmpPedal.h"
#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace stomp::dsp
{
    namespace
    {

        /** The amp one sample at a time through every stage, in the order the pedal defines. */
        class PlainAmp
        {
        public:
            // The filters and sag coefficients are worked out once for this rate, so an instance
            // serves a single model at a single rate. The tone shelf is the exception: its gain
            // follows the character knob, so process() designs it.
            PlainAmp (const AmpModel& ampModel, double rate)
                : model (ampModel),
                  sampleRate (rate)
            {
                stageGain.prepare (rate);
                // The one-pole filters keep one object per channel, while the biquads take the
                // channel as an argument. All four stages are set up even when the model runs
                // fewer.
                for (int c = 0; c < 2; ++c)
                {
                    inputHighPass[c].setCutoff (model.inputHighPassHz, rate);
                    for (int s = 0; s < 4; ++s)
                    {
                        stageHighPass[s][c].setCutoff (model.stageHighPassHz, rate);
                        stageLowPass[s][c].setCutoff (model.stageLowPassHz, rate);
                    }
                }
                designBiquad (preEq, BiquadType::peak, model.preEqHz, model.preEqQ, model.preEqDb, rate);
                designBiquad (mid1, BiquadType::peak, model.mid1Hz, AmpPedal::mid1Q, model.mid1Db, rate);
                designBiquad (mid2, BiquadType::peak, model.mid2Hz, AmpPedal::mid2Q, model.mid2Db, rate);
                designBiquad (postHighPass, BiquadType::highPass, model.postHighPassHz, AmpPedal::postHighPassQ, 0.0, rate);
                designBiquad (presence, BiquadType::peak, model.presenceHz, AmpPedal::presenceQ, model.presenceDb, rate);
                designBiquad (cabinet1, BiquadType::lowPass, model.cabinetHz, AmpPedal::cabinetQ, 0.0, rate);
                designBiquad (cabinet2, BiquadType::lowPass, AmpPedal::cabinet2Ratio * model.cabinetHz, AmpPedal::cabinet2Q, 0.0, rate);
                // One-pole step sizes: after the given time the envelope has covered about 63
                // percent of a jump. For a time of 0.1 s at 48000 Hz the step is 1 - exp(-1/4800),
                // about 0.00021. The sum is done in double and narrowed last, since the
                // exponential lies so close to 1 that float would lose most of the digits.
                sagAttack = static_cast<float> (1.0 - std::exp (-1.0 / (rate * AmpPedal::sagAttackSeconds)));
                sagRelease = static_cast<float> (1.0 - std::exp (-1.0 / (rate * AmpPedal::sagReleaseSeconds)));
            }

            // Knob values are worked out once per block, the stage gain once per sample. The
            // samples are replaced in place. A null right pointer means one channel, and channel
            // 1's filters and envelope then stay as they were.
            void process (float* left, float* right, int n, float drive, float character)
            {
                drive = std::clamp (drive, 0.0f, 1.0f);
                character = std::clamp (character, 0.0f, 1.0f);
                // Keeps the stage index inside the four filters per channel and the divisor below
                // from being zero.
                const auto stages = std::clamp (model.stages, 1, 4);
                // The knob picks a total gain in dB, which is shared equally between the stages
                // because gains in series add up in dB. A range of 0 to 60 dB at drive 0.5 with
                // three stages gives 30 / 3 = 10 dB each.
                stageGain.setTarget (dbToGain ((model.gainMinDb + (model.gainMaxDb - model.gainMinDb) * drive) / static_cast<float> (stages)));

                // Maps 0..1 to minus and plus the tone range, so a character of 0.5 is a flat
                // shelf at 0 dB.
                const auto toneDb = (2.0f * character - 1.0f) * AmpPedal::toneRangeDb;
                // The first block takes the knob's value at once instead of gliding up from 0 dB.
                // Later blocks smooth with the block's length as an input, so a comparison holds
                // only if both amps receive the signal cut into the same blocks.
                smoothedToneDb = firstBlock ? toneDb : blockSmooth (smoothedToneDb, toneDb, n, sampleRate);
                firstBlock = false;
                // Compares with the gain last designed, not with the previous block's, so a slow
                // glide of tiny steps still adds up to a redesign. Until then the old coefficients
                // stay in use, and the pedal has to redesign on the same blocks to match.
                if (std::abs (smoothedToneDb - designedToneDb) > AmpPedal::toneRedesignDb)
                {
                    designBiquad (tone, BiquadType::highShelf, AmpPedal::toneShelfHz, AmpPedal::toneShelfQ, smoothedToneDb, sampleRate);
                    designedToneDb = smoothedToneDb;
                }

                // What a shaping stage puts out for a zero input. Subtracting it after the curve
                // makes tanh(0 * gain + bias) - tanh(bias) exactly 0, so the bias bends the curve
                // without adding a constant to silence.
                const auto biasOffset = hyperbolicTangent (model.bias);
                for (int i = 0; i < n; ++i)
                {
                    // Taken once per sample, before either channel. Taking it inside sample()
                    // would advance the smoother twice per sample in stereo and give the two
                    // channels different gains.
                    const auto gain = stageGain.next();
                    left[i] = sample (0, left[i], gain, biasOffset, stages);
                    if (right != nullptr)
                        right[i] = sample (1, right[i], gain, biasOffset, stages);
                }
            }

        private:
            // Carries one sample of channel c through the whole chain. Each call advances that
            // channel's filters and envelope, so samples must arrive in order and once each.
            float sample (int c, float x, float gain, float biasOffset, int stages)
            {
                auto y = preEq.process (c, inputHighPass[c].processHighPass (x));
                // Within a stage the order is high-pass, gain and bias, curve, offset removal,
                // low-pass. Each stage feeds the next, so one sample passes all of them before the
                // following sample starts.
                for (int s = 0; s < stages; ++s)
                    y = stageLowPass[s][c].process (hyperbolicTangent (stageHighPass[s][c].processHighPass (y) * gain + model.bias) - biasOffset);
                // Nested calls run from the inside out: mid1, then mid2, then the tone shelf.
                // Another order could round differently and break the bit-for-bit match.
                y = tone.process (c, mid2.process (c, mid1.process (c, y)));

                const auto level = std::abs (y);
                // The envelope moves a fraction of the way to the rectified level, with the attack
                // step while the level is above it and the release step otherwise. It starts at
                // zero and so never goes negative.
                sagEnvelope[c] += (level - sagEnvelope[c]) * (level > sagEnvelope[c] ? sagAttack : sagRelease);
                // Uses the envelope just updated, so a sample already lowers its own drive. With a
                // sag of 1 and an envelope of 1 the divisor is 2 and the drive is halved; at
                // silence it is 1 and the full drive applies.
                y = hyperbolicTangent (y * model.powerDrive / (sagEnvelope[c] * model.sag + 1.0f));

                y = cabinet2.process (c, cabinet1.process (c, presence.process (c, postHighPass.process (c, y))));
                return y * model.outputGain;
            }

            AmpModel model;
            double sampleRate;
            ParamSmoother stageGain;
            // For the stage filters the first index is the stage and the second the channel.
            OnePole inputHighPass[2], stageHighPass[4][2], stageLowPass[4][2];
            Biquad preEq, mid1, mid2, tone, postHighPass, presence, cabinet1, cabinet2;
            float sagEnvelope[2] {};
            float sagAttack, sagRelease;
            // The designed gain starts at 100 dB, far from a usual shelf setting, so that the
            // first block sees a large difference and designs the shelf before it is used.
            float designedToneDb = 100.0f, smoothedToneDb = 0.0f;
            bool firstBlock = true;
        };

        /** A 110 Hz saw with noise, then a full-scale burst, DC, silence and the saw again. */
        std::vector<float> testSignal (double rate, std::size_t length, unsigned seed)
        {
            // A fixed seed makes the signal repeatable: the test calls this again with the same
            // arguments to get the unprocessed input back.
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
            std::vector<float> s (length);
            double phase = 0.0;
            for (std::size_t i = 0; i < length; ++i)
            {
                // The eighth of the signal this sample falls in, 0 to 7. Multiplying first keeps
                // the integer division useful: with 96000 samples, part 2 covers samples 24000 to
                // 35999.
                const auto part = 8 * i / length;
                const auto saw = static_cast<float> (phase - 0.5);
                // The phase advances in every part, including those that don't use the saw, and is
                // wrapped back to 0..1. The saw therefore returns in step after the silence.
                phase += 110.0 / rate;
                phase -= std::floor (phase);
                // The burst changes sign every 37 samples, a square wave with a period of 74
                // samples.
                if (part == 2)
                    s[i] = (i / 37) % 2 == 0 ? 1.0f : -1.0f;   // full scale
                else if (part == 3)
                    s[i] = 0.7f;   // DC
                else if (part == 4)
                    s[i] = 0.0f;
                else
                    s[i] = 0.6f * saw + noise (rng);
            }
            return s;
        }

        // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, and a
        // NaN matches only a NaN with the same bits. The copy through memcpy avoids reading a
        // float through a pointer to another type.
        std::uint32_t bitsOf (float x)
        {
            std::uint32_t b;
            std::memcpy (&b, &x, sizeof b);
            return b;
        }

        struct Knobs
        {
            float drive, character;
        };

        // Block b uses knobs[b % knobs.size()], so the list must hold at least one entry.
        struct Case
        {
            const char* name;
            double rate;
            int blockSize;
            bool stereo;
            std::vector<Knobs> knobs;   // one per block, taken in turn
        };

        TEST (AmpPedal, EveryOutputSampleEqualsThePlainSampleBySampleAmp)
        {
            const AmpModel* models[] = { &tweedAmp, &chimeAmp, &stackAmp, &leadAmp, &modernAmp };
            const std::vector<Knobs> steady { { 0.6f, 0.5f } };
            const std::vector<Knobs> moving { { 0.0f, 0.0f }, { 0.3f, 0.2f }, { 1.0f, 1.0f }, { 1.0f, 0.7f }, { 0.5f, 0.0f }, { 0.9f, 0.5f } };
            const std::vector<Knobs> beyond { { -0.5f, 1.5f }, { 2.0f, -1.0f }, { 0.7f, 0.45f } };   // clamped to 0..1
            const Case cases[] = {
                { "steady", 48000.0, 64, true, steady },
                { "moving, single samples", 44100.0, 1, true, moving },
                { "moving, odd blocks", 44100.0, 7, true, moving },
                { "moving, one channel", 96000.0, 32, false, moving },
                { "moving", 192000.0, 333, true, moving },
                { "beyond the knob range", 192000.0, 512, false, beyond },
                { "moving, highest rate", 384000.0, 512, true, moving },
                { "steady, highest rate", 384000.0, 64, false, steady },
            };

            // Both forms of the sample loop, where this processor has the registers for the wide one.
            for (const auto wide : { false, true })
            {
                // Passes over the wide form on a processor without the registers, so the test
                // still checks the other form there.
                if (wide && ! hasWideRegisters())
                    continue;
                for (const auto* model : models)
                {
                    for (const auto& c : cases)
                    {
                        SCOPED_TRACE (testing::Message() << (wide ? "AVX-512, " : "SSE2, ") << "stages " << model->stages << ", gain "
                                                         << model->gainMaxDb << " dB, " << c.name << ", " << c.rate << " Hz, blocks of " << c.blockSize);
                        // Two seconds at the lower rates make each eighth of the signal 250 ms
                        // long, so the envelope has time to fall during the silent part.
                        const auto seconds = c.rate <= 48000.0 ? 2.0 : 0.5;   // the sag's release is 120 ms
                        const auto length = static_cast<std::size_t> (c.rate * seconds);
                        auto left = testSignal (c.rate, length, 1);
                        auto right = testSignal (c.rate, length, 2);
                        // Both amps overwrite their buffers, so the plain one gets its own copy
                        // before anything is processed.
                        auto plainLeft = left, plainRight = right;

                        AmpPedal pedal (*model);
                        pedal.useWideRegisters (wide);
                        // Confirms that the form asked for is the one that will run; otherwise
                        // both passes could test the same loop and still succeed.
                        ASSERT_EQ (pedal.usesWideRegisters(), wide);
                        pedal.prepare (c.rate);
                        pedal.reset();
                        PlainAmp plain (*model, c.rate);

                        std::size_t block = 0;
                        for (std::size_t start = 0; start < length; start += static_cast<std::size_t> (c.blockSize), ++block)
                        {
                            // The last block may be short: 96000 samples in blocks of 333 leave 96
                            // after 288 full blocks.
                            const auto n = static_cast<int> (std::min (static_cast<std::size_t> (c.blockSize), length - start));
                            const auto& k = c.knobs[block % c.knobs.size()];
                            pedal.process (left.data() + start, c.stereo ? right.data() + start : nullptr, n, k.drive, k.character);
                            plain.process (plainLeft.data() + start, c.stereo ? plainRight.data() + start : nullptr, n, k.drive, k.character);
                        }

                        // Differences are counted and reported once per case, with the earliest
                        // position, rather than as one failure per sample. With one channel the
                        // right buffers are compared too, though neither amp was given them.
                        std::size_t mismatches = 0, first = length;
                        for (std::size_t i = 0; i < length; ++i)
                        {
                            if (bitsOf (left[i]) != bitsOf (plainLeft[i]) || bitsOf (right[i]) != bitsOf (plainRight[i]))
                            {
                                ++mismatches;
                                first = std::min (first, i);
                            }
                        }
                        EXPECT_EQ (mismatches, 0u) << "first at sample " << first;
                        // The signal really went through the amp, and the untouched right channel stayed put.
                        EXPECT_NE (bitsOf (left[length / 16]), bitsOf (testSignal (c.rate, length, 1)[length / 16]));
                        if (! c.stereo)
                        {
                            EXPECT_EQ (right, testSignal (c.rate, length, 2));
                        }
                    }
                }
            }
        }

    }   // namespace
}   // namespace stomp::dsp
