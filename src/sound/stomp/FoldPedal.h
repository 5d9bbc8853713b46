// "Fold": a sine wave folder with one to six folds.
#pragma once

#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** The input, driven by 0 to 30 dB, is shaped into sin(pi/2 x) and folded again with sin(pi y)
        until the fold count (1 + 5 x character) is reached; a fractional count blends in one partial
        fold. A 15 Hz high-pass takes out the offset the folds leave, and the level is halved. */
    class FoldPedal final : public PedalRunningSlotOutput<FoldPedal>
    {
    public:
        void prepare (double newSampleRate) override;
        void reset() override;

    private:
        static constexpr int chunkSize = 64;

        friend class PedalRunningSlotOutput<FoldPedal>;
        template <typename Output>
        void run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept;
        template <typename Output>
        void processChunk (float* left, float* right, int n, Output (&outputs)[2]) noexcept;

        ParamSmoother driveGain, folds;
        OnePole dcLowPass[2];

        // The glides of the chunk in hand: half the drive gain, whole folds and the partial fold.
        float chunkDrive[chunkSize] {};
        int chunkWhole[chunkSize] {};
        float chunkPartial[chunkSize] {};
    };

    extern template class PedalRunningSlotOutput<FoldPedal>;

}   // namespace stomp::dsp
