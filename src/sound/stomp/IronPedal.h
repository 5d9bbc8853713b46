// "Iron": saturation of the lows only, below an adjustable crossover.
#pragma once

#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** Three one-pole low-passes at the core frequency (60 to 500 Hz) take out the lows; they are
        pushed through tanh (0 to 26 dB) and added back to the untouched rest. Content well above the
        core passes unchanged but for the makeup gain. */
    class IronPedal final : public Pedal
    {
    public:
        void prepare (double newSampleRate) override;
        void reset() override;
        void process (float* left, float* right, int numSamples, float drive, float character) override;

    private:
        ParamSmoother driveGain, coreHz;
        OnePole lowPasses[2][3];
        float coefficientCore = -1.0f, coreCoefficient = 0.0f;   // -1: none made yet
        float makeupDrive = -1.0f, makeup = 1.0f, inverseRoot = 1.0f;
    };

}   // namespace stomp::dsp
