// "Glitch": the signal XORed bit by bit with a copy of itself from a moment ago.
#pragma once

#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/Pedal.h"

#include <cstdint>
#include <vector>

namespace stomp::dsp
{

    /** Each sample, clamped to +-1 after 0 to 24 dB of drive, is quantised to 11 bits and XORed with
        the sample from 0.02 to 3 ms before (at least one sample). The rings are sized once by
        allocate() for the highest rate the chain can run at; a rate change only changes the delay in
        samples. Before allocate() the pedal leaves its input untouched. */
    class GlitchPedal final : public Pedal
    {
    public:
        void allocate (double maxSampleRate, int maxBlockSize) override;
        void prepare (double newSampleRate) override;
        void reset() override;
        void process (float* left, float* right, int numSamples, float drive, float character) override;

        /** The ring length in samples (a power of two). */
        [[nodiscard]] int ringSize() const noexcept { return static_cast<int> (rings[0].size()); }

    private:
        ParamSmoother driveGain;
        std::vector<float> rings[2];
        std::int32_t mask = 15;
        std::int32_t writePosition = 0;
        float scaleDrive = -1.0f, scale = 0.0f;   // the drive the output scale was made for (-1: none)
    };

}   // namespace stomp::dsp
