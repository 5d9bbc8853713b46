// The topology-preserving one-pole filter the pedals build their tone and coupling stages from.
#pragma once

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    /** Zero-delay-feedback one-pole: process() gives the low-pass output, and x - process(x) the
        high-pass. Stable for any cutoff up to 0.49 x the rate, where setCutoff() clamps it. */
    class OnePole
    {
    public:
        /** Cutoff in Hz, clamped to 1 .. 0.49 x rate. Costs one tangent. */
        void setCutoff (double frequency, double sampleRate) noexcept
        {
            g = coefficientFor (frequency, sampleRate);
        }

        /** The coefficient for a cutoff, so that filters sharing one cutoff pay for one tangent. */
        [[nodiscard]] static float coefficientFor (double frequency, double sampleRate) noexcept
        {
            const auto f = std::clamp (frequency, 1.0, 0.49 * sampleRate);
            const auto t = std::tan (3.14159265358979323846 * f / sampleRate);
            return static_cast<float> (t / (1.0 + t));
        }

        /** The same in float, for cutoffs that move every sample (one float tangent). */
        [[nodiscard]] static float coefficientInFloat (float frequency, float sampleRate) noexcept
        {
            const auto f = std::clamp (frequency, 1.0f, 0.49f * sampleRate);
            const auto t = std::tan (3.14159265358979323846f * f / sampleRate);
            return t / (1.0f + t);
        }

        /** The same for four cutoffs at once, each lane bit for bit the float form's result. */
        [[nodiscard]] static qarn::audio::Float4 coefficientsInFloat (qarn::audio::Float4 frequency, float sampleRate) noexcept
        {
            using qarn::audio::Float4;
            const auto highest = 0.49f * sampleRate;
            const Float4 upper = highest < frequency ? highest : frequency;   // std::clamp's choices, NaN passing
            const Float4 f = frequency < 1.0f ? 1.0f : upper;
            const Float4 t = tangentOf (3.14159265358979323846f * f / sampleRate);
            return t / (1.0f + t);
        }

        void setCoefficient (float newG) noexcept { g = newG; }

        /** Audio thread. One sample through the low-pass. */
        float process (float x) noexcept
        {
            const auto v = (x - state) * g;
            const auto lp = v + state;
            state = lp + v;
            return lp;
        }

        /** Audio thread. One sample through the high-pass (the input less the low-pass). */
        float processHighPass (float x) noexcept { return x - process (x); }

        void reset() noexcept { state = 0.0f; }

    private:
        float state = 0.0f;
        float g = 0.0f;
    };

}   // namespace stomp::dsp
