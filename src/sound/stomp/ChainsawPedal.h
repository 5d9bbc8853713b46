// "Chainsaw": very high gain into a hard clip, then a fixed resonant EQ scaled by the Teeth knob.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

#include <array>

namespace stomp::dsp
{

    /** 20 to 56 dB into tanh and a clamp at +-1, then peaks at 95, 1150 and 3100 Hz and a dip at
        420 Hz, all scaled by the teeth amount; the output scale falls as the teeth rise (0.42 at
        none, 0.42 / 3.2 at full), so the level stays roughly where it was. */
    class ChainsawPedal final : public Pedal
    {
    public:
        /** One of the teeth: a peak at hz with its Q and its gain in dB at full teeth. */
        struct Tooth
        {
            double hz, q, fullDb;
        };
        static constexpr std::array<Tooth, 4> teethSections { { { 95.0, 0.9, 13.0 }, { 420.0, 1.0, -7.0 }, { 1150.0, 1.3, 17.0 }, { 3100.0, 1.0, 9.0 } } };
        /** The output scale is outputScaleAtNoTeeth / (1 + teethScaleFall x teeth). */
        static constexpr float outputScaleAtNoTeeth = 0.42f, teethScaleFall = 2.2f;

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
