// "Push": a clean boost with a resonant peak.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** 0 to 12 dB of broadband boost and a Q 1.4 peak of 0 to 18 dB more, from 150 Hz to 5 kHz. At
        drive 0 the pedal is transparent. The peak is redesigned only when a knob moves by more than
        0.0001 after its per-block smoothing. */
    class PushPedal final : public Pedal
    {
    public:
        void prepare (double newSampleRate) override;
        void reset() override;
        void process (float* left, float* right, int numSamples, float drive, float character) override;

    private:
        ParamSmoother boost;
        Biquad peak;
        float designedDrive = -1.0f, designedFrequency = -1.0f;
        float smoothedDrive = 0.0f, smoothedFrequency = 0.0f;
        bool firstBlock = true;
    };

}   // namespace stomp::dsp
