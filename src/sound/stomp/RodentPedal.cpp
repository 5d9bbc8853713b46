// The Rodent pedal's clipper stage.
#include "sound/stomp/RodentPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    void RodentPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        driveGain.prepare (sampleRate);
        slewRate.prepare (sampleRate);

        for (auto& c : channels)
        {
            c.inputLowPass.setCutoff (inputHighPassHz, sampleRate);
            c.outputLowPass.setCutoff (outputLowPassHz, sampleRate);
        }

        designedBandwidth = -1.0f;
    }

    void RodentPedal::reset()
    {
        driveGain.reset();
        slewRate.reset();

        for (auto& c : channels)
            c.reset();

        designedBandwidth = -1.0f;
    }

    void RodentPedal::Channel::reset() noexcept
    {
        inputLowPass.reset();
        bandwidthLowPass.reset();
        outputLowPass.reset();
        slewed = previousInput = previousSlewed = 0.0f;
    }

    template <typename Output>
    void RodentPedal::run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        const auto gainTarget = dbToGain (6.0f + 54.0f * drive);
        driveGain.setTarget (gainTarget);
        slewRate.setTarget (90000.0f * std::pow (1.0f / 75.0f, character));

        // The bandwidth follows the drive target, not the glide: a 0.5 Hz dead band keeps the
        // tangent out of the sample loop.
        const auto bandwidth = std::clamp (2000000.0f / gainTarget, 2000.0f, 20000.0f);
        if (std::abs (bandwidth - designedBandwidth) > 0.5f)
        {
            for (auto& c : channels)
                c.bandwidthLowPass.setCutoff (bandwidth, sampleRate);
            designedBandwidth = bandwidth;
        }

        const auto perSample = static_cast<float> (1.0 / sampleRate);

        // Locals: the compiler cannot tell that the stores to the samples leave the members alone.
        auto gain = driveGain;
        auto slew = slewRate;
        Channel state[] = { channels[0], channels[1] };
        Output output[] = { outputs[0], outputs[1] };

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = gain.next();
            const auto step = slew.next() * perSample;
            left[i] = output[0].next (state[0].process (left[i], g, step));
            if (right != nullptr)
                right[i] = output[1].next (state[1].process (right[i], g, step));
        }

        outputs[0] = output[0];
        outputs[1] = output[1];

        driveGain = gain;
        slewRate = slew;
        channels[0] = state[0];
        if (right != nullptr)
            channels[1] = state[1];
    }

    float RodentPedal::Channel::process (float x, float gain, float step) noexcept
    {
        const auto h = x - inputLowPass.process (x);
        const auto y = bandwidthLowPass.process (h * gain);

        // Slew limiter. When the input crosses the slewed value within this sample and ends more than
        // one step beyond it on the other side, the limiter runs towards the earlier input for the
        // part of the sample before the crossing and back for the rest.
        const auto d0 = previousInput - slewed;
        const auto d1 = y - slewed;
        if ((d0 > step && d1 < -step) || (d0 < -step && d1 > step))
        {
            const auto signedStep = d0 > 0.0f ? step : -step;
            slewed += (2.0f * d0 / (d0 - d1) - 1.0f) * signedStep;
        }
        else
        {
            slewed += std::clamp (std::clamp (y, -8.0f, 8.0f) - slewed, -step, step);
        }
        previousInput = y;

        // Hard clip through the antiderivative, in double: in float the difference quotient loses
        // enough digits near the dead band to step past the rails.
        const auto a = static_cast<double> (slewed);
        const auto q = static_cast<double> (previousSlewed);
        double clipped;
        if (std::abs (a - q) > 0.0001)
            clipped = std::clamp ((hardClipIntegral (a) - hardClipIntegral (q)) / (a - q), -1.0, 1.0);
        else
            clipped = std::clamp ((a + q) * 0.5, -1.0, 1.0);
        previousSlewed = slewed;

        return outputLowPass.process (static_cast<float> (clipped)) * 0.42f;
    }

    template class PedalRunningSlotOutput<RodentPedal>;
}   // namespace stomp::dsp
