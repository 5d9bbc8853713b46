// The Filter pedal's state-variable low-pass.
#include "sound/stomp/FilterPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp {

void FilterPedal::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    cutoffHz.prepare (sampleRate);
    damping.prepare (sampleRate);
}

void FilterPedal::reset()
{
    cutoffHz.reset();
    damping.reset();

    for (int c = 0; c < 2; ++c)
        c1[c] = c2[c] = 0.0f;
}

void FilterPedal::process (float* left, float* right, int numSamples, float drive, float character)
{
    drive = std::clamp (drive, 0.0f, 1.0f);
    character = std::clamp (character, 0.0f, 1.0f);

    const auto q = 0.7071f * std::pow (14.142272f, drive);
    damping.setTarget (1.0f / q);
    cutoffHz.setTarget (60.0f * std::pow (300.0f, character));

    const auto rate = static_cast<float> (sampleRate);
    float* const channels[] = { left, right };

    for (int i = 0; i < numSamples; ++i)
    {
        const auto f = std::clamp (cutoffHz.next(), 5.0f, 0.48f * rate);
        k = damping.next();
        g = std::tan (pi * f / rate);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;

        for (int c = 0; c < 2; ++c)
        {
            const auto d = channels[c][i] - c2[c];
            const auto band = a1 * c1[c] + a2 * d;
            const auto low = c2[c] + a2 * c1[c] + a3 * d;
            c1[c] = 2.0f * band - c1[c];
            c2[c] = 2.0f * low - c2[c];
            channels[c][i] = low;
        }
    }
}

} // namespace stomp::dsp
