// The effects chain's five-band EQ.
#pragma once

#include <array>
#include <cstdint>

#include "sound/SoundSettings.h"
#include "sound/VectorMath.h"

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

        void prepare (double sampleRate) noexcept;
        /** Clears the sections and the fade; the next process starts at its targets. */
        void resetFilters() noexcept;

        /** Filters n mono samples in place with the EQ fields of s. */
        void process (float* samples, int n, const EffectsSettings& s) noexcept;
        /** True when process would return at once with s: off, faded out, past its first block. */
        [[nodiscard]] bool restsWith (const EffectsSettings& s) const noexcept { return ! snap && mix < 1.0e-5f && ! s.eqOn; }

        /** Runs the sections with the AVX2 forms of their instructions where the processor has
            AVX2 (the default there). Both give the same bits; a request without AVX2 keeps the
            plain forms. */
        void useWideLanes (bool wide) noexcept;
        [[nodiscard]] bool usesWideLanes() const noexcept { return wideLanes; }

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
        /** targetsOf (s), remade only when one of the EQ's fields of s changes (bit for bit). */
        [[nodiscard]] const Bands& keptTargetsOf (const EffectsSettings& s) noexcept;
        void design() noexcept;
        void designShelf (Section& section, double hz, double db, bool high) const noexcept;
        /** Runs m samples (at least 8) through the five sections, in place, as five sections in a
            row would: the sections sit on lanes, two to a vector, and section k works on sample
            t - k while section 0 takes sample t, so each lane makes the same steps as one section
            alone. */
        void runSectionsOnLanes (float* samples, int m) noexcept;

        double fs = 44100.0;
        float glide = 0.0f, fade = 0.0f;   // the bands' step per 32 samples and the fade's per sample
        std::array<Section, 5> sections;   // processing order: low cut, low shelf, mid, high shelf, high cut
        // The sections' coefficients on lanes: section 2 v + l on lane l of vector v, and a sixth
        // lane that passes nothing. Remade by design.
        std::array<std::array<Double2, 5>, 3> laneCoefficients {};   // b0, b1, b2, a1, a2
        bool wideLanes = false;
        Bands smoothed {};
        Bands designedFor {};                                   // the band values the sections hold; equal values give equal sections
        std::array<std::uint32_t, bandCount> targetInputs {};   // the settings' bits keptTargets comes from
        Bands keptTargets {};
        bool targetsKept = false;
        float mix = 0.0f;
        bool snap = true;
    };
}
