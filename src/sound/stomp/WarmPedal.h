// "Warm": a soft clip of the mids that leaves the lows clean.
#pragma once

#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** The input less its lows below 250 Hz goes through tanh (6 to 42 dB of drive) and a 5.5 kHz
        low-pass; half of the clean input is added back before the tone low-pass (900 Hz to 9 kHz), so a
        signal the clipper does not see leaves at 0.275 x its level. */
    class WarmPedal final : public Pedal
    {
    public:
        void prepare (double newSampleRate) override;
        void reset() override;
        void process (float* left, float* right, int numSamples, float drive, float character) override;

    private:
        ParamSmoother driveGain, toneHz;
        OnePole lowSplit[2], clipLowPass[2], toneLowPass[2];
        float coefficientTone = -1.0f;   // the tone the coefficient below was made for (-1: none)
        float toneCoefficient = 0.0f;
    };

}   // namespace stomp::dsp
