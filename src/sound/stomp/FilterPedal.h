// "Filter": a resonant low-pass.
#pragma once

#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** A trapezoidal state-variable low-pass. The first knob is the resonance (Q 0.7071 to 10), the
        second the cutoff (60 Hz to 18 kHz, never above 0.48 x the rate); both glide per sample, so the
        filter takes one tangent per sample. */
    class FilterPedal final : public PedalRunningSlotOutput<FilterPedal>
    {
    public:
        void prepare (double newSampleRate) override;
        void reset() override;

    private:
        friend class PedalRunningSlotOutput<FilterPedal>;
        template <typename Output>
        void run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept;

        ParamSmoother cutoffHz, damping;
        float c1[2] {}, c2[2] {};
        float g = 0.0f, k = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float designedCutoff = -1.0f;   // the cutoff g was made for (Hz; -1: none)
    };

    extern template class PedalRunningSlotOutput<FilterPedal>;

}   // namespace stomp::dsp
