// "Tape": a saturation that darkens the harder it is hit and the more worn the tape is.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** A +2 dB head bump at 75 Hz, then 0 to 24 dB into a soft x / sqrt(1 + x^2) curve. A 30 Hz
        envelope of the saturated level and the wear knob together pull the top from 18 kHz down to
        2.5 kHz. The makeup keeps the level near where it started; at drive 0 it is exactly 1. */
    class TapePedal final : public PedalRunningSlotOutput<TapePedal>
    {
    public:
        void prepare (double newSampleRate) override;
        void reset() override;

    private:
        ParamSmoother driveGain, wear;
        OnePole toneLowPass[2], envelope[2];
        Biquad headBump;
        float makeupDrive = -1.0f, makeup = 1.0f;   // the drive the makeup was made for (-1: none)

        // The chunk in hand: each sample's makeup and each channel's tone coefficient.
        static constexpr int chunkSize = 64;
        float chunkMakeup[chunkSize] {};
        float chunkCoefficients[2][chunkSize] {};

        friend class PedalRunningSlotOutput<TapePedal>;
        template <typename Output>
        void run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept;
        template <int numChannels, typename Output>
        void processChunk (float* const (&channels)[2], int n, Output (&outputs)[2]) noexcept;
    };

    extern template class PedalRunningSlotOutput<TapePedal>;

}   // namespace stomp::dsp
