// "Chainsaw": very high gain into a hard clip, then a fixed resonant EQ scaled by the Teeth knob.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** 20 to 56 dB into tanh and a clamp at +-1, then peaks at 95, 1150 and 3100 Hz and a dip at
        420 Hz, all scaled by the teeth amount; the output scale falls as the teeth rise (0.42 at
        none, 0.42 / 3.2 at full), so the level stays roughly where it was. */
    class ChainsawPedal final : public Pedal
    {
    public:
        void prepare (double newSampleRate) override;
        void reset() override;
        void process (float* left, float* right, int numSamples, float drive, float character) override;

    private:
        ParamSmoother driveGain;
        OnePole highPass[2], clipLowPass[2], outputLowPass[2];
        Biquad teeth[4];
        float designedTeeth = -1.0f;
        float smoothedTeeth = 0.0f;
        float outputScale = 0.3f;
        bool teethFirstBlock = true;
    };

}   // namespace stomp::dsp
