// The Tape pedal's level-dependent saturation.
#include "sound/stomp/TapePedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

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

    void TapePedal::process (float* left, float* right, int numSamples, float drive, float character)
    {
        NoSlotOutput none[2];
        run (left, right, numSamples, drive, character, none);
    }

    void TapePedal::processInto (float* left, float* right, int numSamples, float drive, float character,
                                 SlotOutput (&outputs)[2])
    {
        run (left, right, numSamples, drive, character, outputs);
    }

    template <typename Output>
    void TapePedal::run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        driveGain.setTarget (dbToGain (24.0f * drive));
        wear.setTarget (character);

        for (int start = 0; start < numSamples; start += chunkSize)
            processChunk (left + start, right != nullptr ? right + start : nullptr, std::min (chunkSize, numSamples - start), outputs);
    }

    // In three passes over the chunk, so that the tone filter's power and tangent for one sample do
    // not hold up the saturation of the next: the saturation and its envelope, then every sample's
    // tone coefficient, then the tone filter. The passes run on local copies of the smoothers and
    // filters: the compiler cannot tell that the stores to the samples leave the members alone.
    template <typename Output>
    void TapePedal::processChunk (float* left, float* right, int n, Output (&outputs)[2]) noexcept
    {
        float* const channels[] = { left, right };
        const auto numChannels = right != nullptr ? 2 : 1;
        const auto rate = static_cast<float> (sampleRate);
        const auto log2Darkest = std::log2 (2500.0f / 18000.0f);   // 18 kHz at amount 0, 2.5 kHz at 1

        auto drive = driveGain;
        auto worn = wear;
        auto bump = headBump;
        OnePole follower[] = { envelope[0], envelope[1] };

        for (int i = 0; i < n; ++i)
        {
            const auto g = drive.next();
            const auto w = worn.next();
            if (g != makeupDrive)
            {
                makeup = makeupGain (g, 24.0f, 6.6f) / std::sqrt (g);
                makeupDrive = g;
            }
            chunkMakeup[i] = makeup;

            for (int c = 0; c < numChannels; ++c)
            {
                auto& sample = channels[c][i];
                auto v = bump.process (c, sample) * g;
                v = v / std::sqrt (1.0f + v * v);
                const auto e = follower[c].process (std::abs (v));
                chunkCoefficients[c][i] = std::clamp (0.5f * e + 0.65f * w, 0.0f, 1.0f);
                sample = v;
            }
        }

        driveGain = drive;
        wear = worn;
        headBump = bump;
        envelope[0] = follower[0];
        envelope[1] = follower[1];

        // Four coefficients at a time; the rows hold a whole number of fours, so a chunk's last lanes
        // may work on values left from an earlier chunk, which nothing reads.
        static_assert (chunkSize % 4 == 0);
        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < n; i += 4)
            {
                auto* k = chunkCoefficients[c] + i;
                const auto frequency = 18000.0f * exp2Of (qarn::audio::loadFloat4 (k) * log2Darkest);
                qarn::audio::storeFloat4 (k, OnePole::coefficientsInFloat (frequency, rate));
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            auto tone = toneLowPass[c];
            auto output = outputs[c];
            auto* y = channels[c];
            for (int i = 0; i < n; ++i)
            {
                tone.setCoefficient (chunkCoefficients[c][i]);
                y[i] = output.next (tone.process (y[i]) * chunkMakeup[i]);
            }
            toneLowPass[c] = tone;
            outputs[c] = output;
        }
    }

}   // namespace stomp::dsp
