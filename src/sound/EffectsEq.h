// The effects chain's five-band EQ.
#pragma once

#include <array>

#include "sound/SoundSettings.h"

namespace qarn::audio
{
    /** Low cut, low shelf, mid peak, high shelf and high cut in series, as second-order sections
        in double. Band settings glide over 30 ms (redesigned every 32 samples) and switching the
        EQ on or off fades over 20 ms. While on, both cut filters stay in the path even at their
        widest settings. Threads: audio thread only; prepare while the audio is stopped. */
    class EffectsEq
    {
    public:
        EffectsEq() noexcept;

        void prepare (double sampleRate) noexcept { fs = sampleRate; }
        /** Clears the sections and the fade; the next process starts at its targets. */
        void resetFilters() noexcept;

        /** Filters n mono samples in place with the EQ fields of s. */
        void process (float* samples, int n, const EffectsSettings& s) noexcept;

    private:
        struct Section
        {
            double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;

            double tick (double in) noexcept
            {
                const auto out = b0 * in + z1;
                z1 = b1 * in - a1 * out + z2;
                z2 = b2 * in - a2 * out;
                return out;
            }
        };

        enum Band
        {
            lowCutHz,
            highCutHz,
            lowShelfHz,
            lowShelfDb,
            midHz,
            midDb,
            midQ,
            highShelfHz,
            highShelfDb,
            bandCount
        };
        using Bands = std::array<float, bandCount>;   // frequencies and Q as natural logarithms

        [[nodiscard]] static Bands targetsOf (const EffectsSettings& s) noexcept;
        void design() noexcept;
        void designShelf (Section& section, double hz, double db, bool high) const noexcept;

        double fs = 44100.0;
        std::array<Section, 5> sections;   // processing order: low cut, low shelf, mid, high shelf, high cut
        Bands smoothed {};
        Bands designedFor {};   // the band values the sections hold; equal values give equal sections
        float mix = 0.0f;
        bool snap = true;
    };
}
