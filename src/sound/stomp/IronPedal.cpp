// The Iron pedal's low-band saturation.
#include "sound/stomp/IronPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    void IronPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        driveGain.prepare (sampleRate);
        coreHz.prepare (sampleRate);
        // No core frequency can equal -1, so the next sample recomputes the filter coefficient,
        // which depends on the rate. The cached makeup depends on the gain alone and survives a
        // rate change.
        coefficientCore = -1.0f;
    }

    void IronPedal::reset()
    {
        driveGain.reset();
        coreHz.reset();

        for (auto& channel : lowPasses)
            for (auto& lp : channel)
                lp.reset();
    }

    void IronPedal::process (float* left, float* right, int numSamples, float drive, float character)
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        driveGain.setTarget (dbToGain (26.0f * drive));
        // Equal knob steps multiply the frequency by equal ratios: 0 gives 60 Hz, 0.5 about 173 Hz
        // and 1 gives 500 Hz.
        coreHz.setTarget (60.0f * std::pow (500.0f / 60.0f, character));

        float* const channels[] = { left, right };
        const auto numChannels = right != nullptr ? 2 : 1;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = driveGain.next();
            const auto core = coreHz.next();

            // Tangent, logarithm and power only while the knobs glide.
            if (core != coefficientCore)
            {
                coreCoefficient = OnePole::coefficientFor (core, sampleRate);
                coefficientCore = core;
            }
            // One comparison guards both values because both derive from g; makeupDrive must be
            // updated together with them.
            if (g != makeupDrive)
            {
                makeup = makeupGain (g, 26.0f, 8.5f);
                inverseRoot = 1.0f / std::sqrt (g);
                makeupDrive = g;
            }
            const auto coeff = coreCoefficient;

            for (int c = 0; c < numChannels; ++c)
            {
                auto& lp = lowPasses[c];
                for (auto& stage : lp)
                    stage.setCoefficient (coeff);

                const auto x = channels[c][i];
                const auto lows = lp[2].process (lp[1].process (lp[0].process (x)));
                // Subtracting the lows from the input leaves the untouched rest. At full drive g
                // is about 20 and inverseRoot about 0.22: quiet lows rise about 4.5 times, while
                // loud ones level off near 0.22 before the makeup.
                channels[c][i] = (x - lows + hyperbolicTangent (g * lows) * inverseRoot) * makeup;
            }
        }
    }

}   // namespace stomp::dsp
