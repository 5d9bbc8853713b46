// The Tape pedal's level-dependent saturation.
#include "sound/stomp/TapePedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp {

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
    drive = std::clamp (drive, 0.0f, 1.0f);
    character = std::clamp (character, 0.0f, 1.0f);

    driveGain.setTarget (dbToGain (24.0f * drive));
    wear.setTarget (character);

    constexpr float darkest = 2500.0f / 18000.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = driveGain.next();
        const auto w = wear.next();
        if (g != makeupDrive)
        {
            makeup = makeupGain (g, 24.0f, 6.6f) / std::sqrt (g);
            makeupDrive = g;
        }

        for (int c = 0; c < 2; ++c)
        {
            auto& sample = c == 0 ? left[i] : right[i];
            auto v = (c == 0 ? headBump.processLeft (sample) : headBump.processRight (sample)) * g;
            v = v / std::sqrt (1.0f + v * v);
            const auto e = envelope[c].process (std::abs (v));
            const auto amount = std::clamp (0.5f * e + 0.65f * w, 0.0f, 1.0f);
            toneLowPass[c].setCutoff (18000.0f * std::pow (darkest, amount), sampleRate);
            sample = toneLowPass[c].process (v) * makeup;
        }
    }
}

} // namespace stomp::dsp
