// The Tape pedal's level-dependent saturation.
#include "sound/stomp/TapePedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace stomp::dsp
{

    void TapePedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        driveGain.prepare (sampleRate);
        wear.prepare (sampleRate);

        for (auto& e : envelope)
            e.setCutoff (30.0, sampleRate);

        designBiquad (headBump, BiquadType::peak, 75.0, 0.9, 2.0, sampleRate);
    }

    void TapePedal::reset()
    {
        driveGain.reset();
        wear.reset();

        for (int c = 0; c < 2; ++c)
        {
            toneLowPass[c].reset();
            envelope[c].reset();
        }

        headBump.resetState();
    }

    template <typename Output>
    void TapePedal::run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        driveGain.setTarget (dbToGain (24.0f * drive));
        wear.setTarget (character);

        // In AVX-512's thirty-two registers where there are any, which hold the stages' states.
        withRegisters (
            wide, [&]() __attribute__ ((always_inline)) {
                for (int start = 0; start < numSamples; start += chunkSize)
                {
                    const auto n = std::min (chunkSize, numSamples - start);
                    float* const channels[] = { left + start, right != nullptr ? right + start : nullptr };
                    if (right != nullptr)
                        processChunk<2> (channels, n, outputs);
                    else
                        processChunk<1> (channels, n, outputs);
                }
            });
    }

    // In three stages, so that the tone filter's power and tangent for one sample do not hold up the
    // saturation of the next: the saturation and its envelope, every sample's tone coefficient, four
    // at a time, and the tone filter. The stages run on local copies of the smoothers and filters:
    // the compiler cannot tell that the stores to the samples leave the members alone.
    template <int numChannels, typename Output>
    __attribute__ ((always_inline)) inline void TapePedal::processChunk (float* const (&channels)[2], int n, Output (&outputs)[2]) noexcept
    {
        const auto rate = static_cast<float> (sampleRate);
        const auto log2Darkest = std::log2 (2500.0f / 18000.0f);   // 18 kHz at amount 0, 2.5 kHz at 1

        auto drive = driveGain;
        auto worn = wear;
        auto bump = headBump;
        auto lastDrive = makeupDrive, lastMakeup = makeup;
        OnePole follower[] = { envelope[0], envelope[1] };
        OnePole tone[] = { toneLowPass[0], toneLowPass[1] };
        Output output[] = { outputs[0], outputs[1] };
        // Each channel's last four amounts, the latest in the last lane: a whole four goes to the
        // coefficients from the register, where reading back four single stores would stall.
        qarn::audio::Float4 amounts[2] {};

        // The tone filter takes each sample a whole four after its saturation, when its coefficient
        // is ready: one loop runs both, so that the saturation's recursions and the filter's overlap.
        // The rows of coefficients hold a whole number of fours, so a chunk's last lanes may work on
        // values left from an earlier chunk, which nothing reads.
        constexpr int lag = 4;
        static_assert (chunkSize % 4 == 0);
        for (int t = 0; t < n + lag; ++t)
        {
            if (t < n)
            {
                const auto g = drive.next();
                const auto w = worn.next();
                if (g != lastDrive)
                {
                    lastMakeup = makeupGain (g, 24.0f, 6.6f) / std::sqrt (g);
                    lastDrive = g;
                }
                chunkMakeup[t] = lastMakeup;

                for (int c = 0; c < numChannels; ++c)
                {
                    auto& sample = channels[c][t];
                    auto v = bump.process (c, sample) * g;
                    v = v / std::sqrt (1.0f + v * v);
                    const auto e = follower[c].process (std::abs (v));
                    const auto amount = std::clamp (0.5f * e + 0.65f * w, 0.0f, 1.0f);
                    chunkCoefficients[c][t] = amount;
                    amounts[c] = __builtin_shufflevector (amounts[c], amounts[c], 1, 2, 3, 3);
                    amounts[c][3] = amount;
                    sample = v;
                }

                if ((t & 3) == 3 || t == n - 1)   // four amounts in, or the chunk's last
                {
                    for (int c = 0; c < numChannels; ++c)
                    {
                        auto* k = chunkCoefficients[c] + (t & ~3);
                        const auto lanes = (t & 3) == 3 ? amounts[c] : qarn::audio::loadFloat4 (k);
                        const auto frequency = 18000.0f * exp2Of (lanes * log2Darkest);
                        qarn::audio::storeFloat4 (k, OnePole::coefficientsInFloat (frequency, rate));
                    }
                }
            }

            if (const int j = t - lag; j >= 0)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    auto& sample = channels[c][j];
                    tone[c].setCoefficient (chunkCoefficients[c][j]);
                    sample = output[c].next (tone[c].process (sample) * chunkMakeup[j]);
                }
            }
        }

        driveGain = drive;
        wear = worn;
        headBump = bump;
        makeupDrive = lastDrive;
        makeup = lastMakeup;
        for (int c = 0; c < 2; ++c)
        {
            envelope[c] = follower[c];
            toneLowPass[c] = tone[c];
            outputs[c] = output[c];
        }
    }

    template class PedalRunningSlotOutput<TapePedal>;
}   // namespace stomp::dsp
