// "Rodent": a hard clipper behind a bandwidth-limited, slew-limited op-amp gain stage.
#pragma once

#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** Drive sets the op-amp gain (6 to 60 dB) and with it the stage's bandwidth, from 20 kHz down to
        2 kHz (a 2 MHz gain-bandwidth product). Character is the slew limit, from 90000 down to 1200
        units per second. The clipper is anti-aliased through its antiderivative, so its output stays
        within -1..1 and the pedal's within +-0.42. */
    class RodentPedal final : public PedalRunningSlotOutput<RodentPedal>
    {
    public:
        /** The corners of the high-pass in front of the op-amp stage and of the low-pass behind the
            clipper, in Hz. */
        static constexpr double inputHighPassHz = 55.0, outputLowPassHz = 7500.0;

        void prepare (double newSampleRate) override;
        void reset() override;

    private:
        friend class PedalRunningSlotOutput<RodentPedal>;
        template <typename Output>
        void run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept;

        struct Channel
        {
            OnePole inputLowPass, bandwidthLowPass, outputLowPass;
            float slewed = 0.0f, previousInput = 0.0f, previousSlewed = 0.0f;

            void reset() noexcept;
            float process (float x, float gain, float step) noexcept;
        };

        ParamSmoother driveGain, slewRate;
        Channel channels[2];
        float designedBandwidth = -1.0f;
    };

    extern template class PedalRunningSlotOutput<RodentPedal>;

}   // namespace stomp::dsp
