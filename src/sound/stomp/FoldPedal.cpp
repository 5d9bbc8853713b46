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

    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (left + start, right + start, std::min (chunkSize, numSamples - start));
}

// Each fold runs over the whole chunk before the next one. A sample's folds depend on each other,
// but neighbouring samples do not, so this way the processor works on many samples at once; every
// sample still goes through exactly the same steps.
void FoldPedal::processChunk (float* left, float* right, int n) noexcept
{
    int mostFolds = 1;
    for (int i = 0; i < n; ++i)
    {
        chunkDrive[i] = driveGain.next() * 0.5f;   // sin(x pi/2 m) = sinPi(x m / 2)
        const auto f = folds.next();
        const auto whole = std::clamp (static_cast<int> (f), 1, 6);
        chunkWhole[i] = whole;
        chunkPartial[i] = std::clamp (f - static_cast<float> (whole), 0.0f, 1.0f);
        mostFolds = std::max (mostFolds, whole);
    }

    for (int c = 0; c < 2; ++c)
    {
        auto* y = c == 0 ? left : right;

        for (int i = 0; i < n; ++i)
            y[i] = sinPi (y[i] * chunkDrive[i]);

        for (int k = 1; k < mostFolds; ++k)
            for (int i = 0; i < n; ++i)
                if (k < chunkWhole[i])
                    y[i] = sinPi (y[i]);

        for (int i = 0; i < n; ++i)
            if (chunkPartial[i] > 0.0f && chunkWhole[i] < 6)
                y[i] += (sinPi (y[i]) - y[i]) * chunkPartial[i];

        for (int i = 0; i < n; ++i)
            y[i] = dcLowPass[c].processHighPass (y[i]) * 0.5f;
    }
}

} // namespace stomp::dsp
