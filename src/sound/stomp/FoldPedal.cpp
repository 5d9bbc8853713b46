// The Fold pedal's wave folder.
#include "sound/stomp/FoldPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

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

    template <typename Output>
    void FoldPedal::run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        driveGain.setTarget (dbToGain (30.0f * drive));
        folds.setTarget (1.0f + 5.0f * character);

        // In AVX-512 where there is any: its registers hold the folds' constants and longer vectors.
        withRegisters (
            wide, [&]() __attribute__ ((always_inline)) {
                for (int start = 0; start < numSamples; start += chunkSize)
                    processChunk (left + start, right != nullptr ? right + start : nullptr, std::min (chunkSize, numSamples - start), outputs);
            });
    }

    // Each fold runs over the whole chunk before the next one. A sample's folds depend on each other,
    // but neighbouring samples do not, so this way the processor works on many samples at once; every
    // sample still goes through exactly the same steps. While every argument of the first fold is
    // within sinPiNear's reach (always, but for a runaway signal), every later one is too (a sine
    // stays within +-1), and passes that every sample takes run without a test per sample: the
    // compiler then handles several samples per instruction.
    template <typename Output>
    __attribute__ ((always_inline)) inline void FoldPedal::processChunk (float* left, float* right, int n, Output (&outputs)[2]) noexcept
    {
        int mostFolds = 1, fewestFolds = 6;
        bool anyPartial = false, allPartial = true;
        const auto glideStep = [&] (int i)
        {
            chunkDrive[i] = driveGain.next() * 0.5f;   // sin(x pi/2 m) = sinPi(x m / 2)
            const auto f = folds.next();
            const auto whole = std::clamp (static_cast<int> (f), 1, 6);
            chunkWhole[i] = whole;
            chunkPartial[i] = std::clamp (f - static_cast<float> (whole), 0.0f, 1.0f);
            mostFolds = std::max (mostFolds, whole);
            fewestFolds = std::min (fewestFolds, whole);
            const auto partial = chunkPartial[i] > 0.0f && whole < 6;
            anyPartial = anyPartial || partial;
            allPartial = allPartial && partial;
        };

        if (driveGain.isSettled() && folds.isSettled())
        {
            // Both glides at rest: every sample of the chunk gets the first one's values.
            glideStep (0);
            std::fill (chunkDrive + 1, chunkDrive + n, chunkDrive[0]);
            std::fill (chunkWhole + 1, chunkWhole + n, chunkWhole[0]);
            std::fill (chunkPartial + 1, chunkPartial + n, chunkPartial[0]);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                glideStep (i);
        }

        const auto numChannels = right != nullptr ? 2 : 1;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* y = c == 0 ? left : right;

            float argument[chunkSize];
            auto allNear = true;
            for (int i = 0; i < n; ++i)
            {
                argument[i] = y[i] * chunkDrive[i];
                allNear &= std::abs (argument[i]) < sinPiNearLimit;
            }

            if (allNear)
            {
                for (int i = 0; i < n; ++i)
                    y[i] = sinPiNear (argument[i]);
                for (int k = 1; k < fewestFolds; ++k)
                    for (int i = 0; i < n; ++i)
                        y[i] = sinPiNear (y[i]);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    y[i] = sinPi (argument[i]);
                for (int k = 1; k < fewestFolds; ++k)
                    for (int i = 0; i < n; ++i)
                        y[i] = sinPi (y[i]);
            }

            for (int k = fewestFolds; k < mostFolds; ++k)
                for (int i = 0; i < n; ++i)
                    if (k < chunkWhole[i])
                        y[i] = sinPi (y[i]);

            if (allPartial && allNear)
            {
                for (int i = 0; i < n; ++i)
                    y[i] += (sinPiNear (y[i]) - y[i]) * chunkPartial[i];
            }
            else if (anyPartial)
            {
                for (int i = 0; i < n; ++i)
                    if (chunkPartial[i] > 0.0f && chunkWhole[i] < 6)
                        y[i] += (sinPi (y[i]) - y[i]) * chunkPartial[i];
            }

            // On local copies: the compiler cannot tell that the stores to y leave the members alone.
            auto dcLow = dcLowPass[c];
            auto output = outputs[c];
            for (int i = 0; i < n; ++i)
                y[i] = output.next (dcLow.processHighPass (y[i]) * 0.5f);
            dcLowPass[c] = dcLow;
            outputs[c] = output;
        }
    }

    template class PedalRunningSlotOutput<FoldPedal>;
}   // namespace stomp::dsp
