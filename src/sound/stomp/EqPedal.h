// "EQ": three bands, the high band on the slot's third knob.
#pragma once

#include "sound/stomp/Biquad.h"
#include "sound/stomp/Pedal.h"

namespace stomp::dsp
{

    /** A low shelf at 120 Hz and a mid peak at 1 kHz (each +-12 dB, flat at the knob's middle) and a
        high shelf at 5 kHz set in dB by setLevel (-24 to +12). The high gain survives reset(); each band
        is redesigned only when its per-block smoothed gain moves by more than 0.001 dB. */
    class EqPedal final : public PedalRunningSlotOutput<EqPedal>
    {
    public:
        /** The low, mid and high band: the kind of section, its frequency in Hz and its Q. */
        struct BandDesign
        {
            BiquadType type;
            double frequency, q;
        };
        static constexpr BandDesign bandDesigns[3] {
            { BiquadType::lowShelf, 120.0, 0.7071 },
            { BiquadType::peak, 1000.0, 0.7 },
            { BiquadType::highShelf, 5000.0, 0.7071 }
        };

        void prepare (double newSampleRate) override;
        void reset() override;
        void setLevel (float levelDb) override;

    private:
        friend class PedalRunningSlotOutput<EqPedal>;
        template <typename Output>
        void run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept;

        enum Band
        {
            low,
            mid,
            high,
            numBands
        };

        Biquad sections[numBands];
        float highGainDb = 0.0f;
        float designedDb[numBands] { 100.0f, 100.0f, 100.0f };
        float smoothedDb[numBands] {};
        bool firstBlock = true;
    };

    extern template class PedalRunningSlotOutput<EqPedal>;

}   // namespace stomp::dsp
