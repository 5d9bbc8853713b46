// The Push pedal's boost and peak.
#include "sound/stomp/PushPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    // Applies a smoothed gain and a resonant peak to each sample; drive sets the strength of both,
    // character places the peak. prepare and reset mark the peak's design as stale with -1, which
    // the clamped knobs cannot reach, so the next process call designs it for the current sample
    // rate. The knobs are smoothed once per block.
    void PushPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        boost.prepare (sampleRate);
        designedDrive = designedFrequency = -1.0f;
    }

    void PushPedal::reset()
    {
        boost.reset();
        peak.resetState();
        firstBlock = true;
        designedDrive = designedFrequency = -1.0f;
    }

    void PushPedal::process (float* left, float* right, int numSamples, float drive, float character)
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        boost.setTarget (dbToGain (12.0f * drive));

        // The first block after a reset takes the knobs as they stand instead of gliding from
        // earlier values.
        if (firstBlock)
        {
            smoothedDrive = drive;
            smoothedFrequency = character;
            firstBlock = false;
        }
        else
        {
            smoothedDrive = blockSmooth (smoothedDrive, drive, numSamples, sampleRate);
            smoothedFrequency = blockSmooth (smoothedFrequency, character, numSamples, sampleRate);
        }

        if (std::abs (smoothedDrive - designedDrive) > 0.0001f || std::abs (smoothedFrequency - designedFrequency) > 0.0001f)
        {
            designedDrive = smoothedDrive;
            designedFrequency = smoothedFrequency;
            // Equal knob steps give equal frequency ratios: character 0.5 lands at 150 x
            // sqrt(33.3), about 866 Hz, and drive 0.5 gives a 9 dB peak.
            designBiquad (peak, BiquadType::peak, 150.0 * std::pow (5000.0 / 150.0, static_cast<double> (smoothedFrequency)),
                          1.4, 18.0 * smoothedDrive, sampleRate);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = boost.next();
            left[i] = g * peak.processLeft (left[i]);
            if (right != nullptr)
                right[i] = g * peak.processRight (right[i]);
        }
    }

}   // namespace stomp::dsp
