// The Chainsaw pedal's clipper and teeth EQ.
#include "sound/stomp/ChainsawPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    // Drives the signal through a high-pass into a saturating clip, then through four resonant
    // sections and a closing low-pass. prepare() sets everything that depends on the sample rate,
    // so it has to run before process(). Both prepare() and reset() put designedTeeth out of the
    // knob's 0..1 range, which makes the next process() design the teeth again. The knob is
    // smoothed once per block, the drive gain once per sample.
    void ChainsawPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        driveGain.prepare (sampleRate);

        for (int c = 0; c < 2; ++c)
        {
            highPass[c].setCutoff (90.0, sampleRate);
            clipLowPass[c].setCutoff (9000.0, sampleRate);
            outputLowPass[c].setCutoff (9500.0, sampleRate);
        }

        designedTeeth = -1.0f;
    }

    void ChainsawPedal::reset()
    {
        driveGain.reset();

        for (int c = 0; c < 2; ++c)
        {
            highPass[c].reset();
            clipLowPass[c].reset();
            outputLowPass[c].reset();
        }

        for (auto& t : teeth)
            t.resetState();

        // The next block takes the knob's value directly instead of gliding from the one left
        // before the reset.
        teethFirstBlock = true;
        designedTeeth = -1.0f;
    }

    void ChainsawPedal::process (float* left, float* right, int numSamples, float drive, float character)
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        driveGain.setTarget (dbToGain (20.0f + 36.0f * drive));

        if (teethFirstBlock)
        {
            smoothedTeeth = character;
            teethFirstBlock = false;
        }
        else
        {
            smoothedTeeth = blockSmooth (smoothedTeeth, character, numSamples, sampleRate);
        }

        const auto e = smoothedTeeth;
        if (std::abs (e - designedTeeth) > 0.0001f)
        {
            for (size_t k = 0; k < teethSections.size(); ++k)
                designBiquad (teeth[k], BiquadType::peak, teethSections[k].hz, teethSections[k].q, teethSections[k].fullDb * e, sampleRate);
            // Half teeth give 0.42 / (2.2 x 0.5 + 1) = 0.2.
            outputScale = outputScaleAtNoTeeth / (teethScaleFall * e + 1.0f);
            designedTeeth = e;
        }

        const auto numChannels = right != nullptr ? 2 : 1;

        for (int i = 0; i < numSamples; ++i)
        {
            // One step per sample, shared by both channels; a step per channel would make stereo
            // glide twice as fast. The 0.25 here and the 4 after the low-pass cancel for small
            // signals, so the clamp starts once the filtered tanh passes 0.25.
            const auto g = driveGain.next() * 0.25f;

            for (int c = 0; c < numChannels; ++c)
            {
                auto& sample = c == 0 ? left[i] : right[i];
                const auto h = highPass[c].processHighPass (sample);
                auto y = clipLowPass[c].process (hyperbolicTangent (h * g));
                y = std::clamp (4.0f * y, -1.0f, 1.0f);

                for (auto& t : teeth)
                    y = c == 0 ? t.processLeft (y) : t.processRight (y);

                sample = outputLowPass[c].process (y) * outputScale;
            }
        }
    }

}   // namespace stomp::dsp
