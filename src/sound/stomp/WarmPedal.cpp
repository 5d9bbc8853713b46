// The Warm pedal's split soft clipper.
#include "sound/stomp/WarmPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    void WarmPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        driveGain.prepare (sampleRate);
        toneHz.prepare (sampleRate);

        for (int c = 0; c < 2; ++c)
        {
            lowSplit[c].setCutoff (250.0, sampleRate);
            clipLowPass[c].setCutoff (5500.0, sampleRate);
        }

        // Tone targets lie between 900 and 9000, so -1 matches none of them and the coefficient is
        // made again for the new rate.
        coefficientTone = -1.0f;
    }

    void WarmPedal::reset()
    {
        driveGain.reset();
        toneHz.reset();

        for (int c = 0; c < 2; ++c)
        {
            lowSplit[c].reset();
            clipLowPass[c].reset();
            toneLowPass[c].reset();
        }
    }

    void WarmPedal::process (float* left, float* right, int numSamples, float drive, float character)
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        // 6 dB at drive 0, 24 dB at 0.5 and 42 dB at 1.
        driveGain.setTarget (dbToGain (6.0f + 36.0f * drive));
        // 900 Hz at 0, about 2846 Hz at 0.5 and 9000 Hz at 1: equal knob steps give equal
        // frequency ratios.
        toneHz.setTarget (900.0f * std::pow (10.0f, character));

        float* const channels[] = { left, right };
        const auto numChannels = right != nullptr ? 2 : 1;

        for (int i = 0; i < numSamples; ++i)
        {
            // Both smoothers advance once per sample, outside the channel loop, so the two
            // channels share one gain and one tone.
            const auto g = driveGain.next();
            const auto tone = toneHz.next();
            if (tone != coefficientTone)   // the tangent only while the tone glides
            {
                toneCoefficient = OnePole::coefficientFor (tone, sampleRate);
                coefficientTone = tone;
            }
            const auto toneCoeff = toneCoefficient;

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = channels[c][i];
                toneLowPass[c].setCoefficient (toneCoeff);
                const auto lows = lowSplit[c].process (x);
                // Only what remains above the 250 Hz split is driven into the curve; the lows
                // reach the output through the unclipped half of x below.
                const auto y = clipLowPass[c].process (hyperbolicTangent ((x - lows) * g));
                channels[c][i] = toneLowPass[c].process (0.5f * x + y) * 0.55f;
            }
        }
    }

}   // namespace stomp::dsp
