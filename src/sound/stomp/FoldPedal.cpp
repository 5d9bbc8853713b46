// The Fold pedal's wave folder.
#include "sound/stomp/FoldPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp {

void FoldPedal::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    driveGain.prepare (sampleRate);
    folds.prepare (sampleRate);

    for (auto& lp : dcLowPass)
        lp.setCutoff (15.0, sampleRate);
}

void FoldPedal::reset()
{
    driveGain.reset();
    folds.reset();

    for (auto& lp : dcLowPass)
        lp.reset();
}

void FoldPedal::process (float* left, float* right, int numSamples, float drive, float character)
{
    drive = std::clamp (drive, 0.0f, 1.0f);
    character = std::clamp (character, 0.0f, 1.0f);

    driveGain.setTarget (dbToGain (30.0f * drive));
    folds.setTarget (1.0f + 5.0f * character);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = driveGain.next() * (pi * 0.5f);
        const auto f = folds.next();
        const auto whole = std::clamp (static_cast<int> (f), 1, 6);
        const auto partial = std::clamp (f - static_cast<float> (whole), 0.0f, 1.0f);

        for (int c = 0; c < 2; ++c)
        {
            auto& sample = c == 0 ? left[i] : right[i];
            auto y = std::sin (sample * m);

            for (int k = 1; k < whole; ++k)
                y = std::sin (pi * y);

            if (partial > 0.0f && whole < 6)
                y += (std::sin (pi * y) - y) * partial;

            sample = dcLowPass[c].processHighPass (y) * 0.5f;
        }
    }
}

} // namespace stomp::dsp
