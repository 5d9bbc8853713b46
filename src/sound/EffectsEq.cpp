// The effects chain's five-band EQ.
#include "sound/EffectsEq.h"

#include <algorithm>
#include <cmath>

#include "sound/DspMath.h"

namespace qarn::audio
{

    namespace
    {
        void setNormalised (std::array<double, 6> c, double& b0, double& b1, double& b2, double& a1, double& a2) noexcept
        {
            // c = { b0, b1, b2, a0, a1, a2 }
            b0 = c[0] / c[3];
            b1 = c[1] / c[3];
            b2 = c[2] / c[3];
            a1 = c[4] / c[3];
            a2 = c[5] / c[3];
        }
    }

    EffectsEq::EffectsEq() noexcept
    {
        smoothed = targetsOf (EffectsSettings {});
    }

    void EffectsEq::resetFilters() noexcept
    {
        for (auto& s : sections)
            s.z1 = s.z2 = 0.0;
        mix = 0.0f;
        snap = true;
    }

    EffectsEq::Bands EffectsEq::targetsOf (const EffectsSettings& s) noexcept
    {
        Bands t {};
        t[lowCutHz] = std::log (limit (s.eqLowCutHz, 10.0f, 2000.0f));
        t[highCutHz] = std::log (limit (s.eqHighCutHz, 500.0f, 22000.0f));
        t[lowShelfHz] = std::log (limit (s.eqLowShelfHz, 20.0f, 1000.0f));
        t[lowShelfDb] = limit (s.eqLowShelfDb, -24.0f, 24.0f);
        t[midHz] = std::log (limit (s.eqMidHz, 40.0f, 16000.0f));
        t[midDb] = limit (s.eqMidDb, -24.0f, 24.0f);
        t[midQ] = std::log (limit (s.eqMidQ, 0.1f, 16.0f));
        t[highShelfHz] = std::log (limit (s.eqHighShelfHz, 500.0f, 16000.0f));
        t[highShelfDb] = limit (s.eqHighShelfDb, -24.0f, 24.0f);
        return t;
    }

    void EffectsEq::designShelf (Section& section, double hz, double db, bool high) const noexcept
    {
        const auto w = twoPi * std::min (hz, 0.45 * fs) / fs;
        const auto cw = std::cos (w);
        const auto A = std::pow (10.0, db / 40.0);
        const auto twoRootAAlpha = std::sqrt (2.0) * std::sin (w) * std::sqrt (A);   // slope 1
        const auto sign = high ? -1.0 : 1.0;
        setNormalised ({ A * ((A + 1.0) - sign * (A - 1.0) * cw + twoRootAAlpha),
                         sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * cw),
                         A * ((A + 1.0) - sign * (A - 1.0) * cw - twoRootAAlpha),
                         (A + 1.0) + sign * (A - 1.0) * cw + twoRootAAlpha,
                         -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * cw),
                         (A + 1.0) + sign * (A - 1.0) * cw - twoRootAAlpha },
                       section.b0, section.b1, section.b2, section.a1, section.a2);
    }

    void EffectsEq::design() noexcept
    {
        designedFor = smoothed;
        const auto omega = [this] (float logHz)
        { return twoPi * std::min ((double) std::exp (logHz), 0.45 * fs) / fs; };

        {   // low cut: second-order high-pass, Q 0.7071
            const auto w = omega (smoothed[lowCutHz]);
            const auto cw = std::cos (w);
            const auto alpha = std::sin (w) / 1.41421356;
            auto& s = sections[0];
            setNormalised ({ (1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha },
                           s.b0, s.b1, s.b2, s.a1, s.a2);
        }
        designShelf (sections[1], std::exp ((double) smoothed[lowShelfHz]), smoothed[lowShelfDb], false);
        {   // mid: peaking
            const auto w = omega (smoothed[midHz]);
            const auto cw = std::cos (w);
            const auto alpha = std::sin (w) / (2.0 * std::exp ((double) smoothed[midQ]));
            const auto A = std::pow (10.0, (double) smoothed[midDb] / 40.0);
            auto& s = sections[2];
            setNormalised ({ 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A },
                           s.b0, s.b1, s.b2, s.a1, s.a2);
        }
        designShelf (sections[3], std::exp ((double) smoothed[highShelfHz]), smoothed[highShelfDb], true);
        {   // high cut: second-order low-pass, Q 0.7071
            const auto w = omega (smoothed[highCutHz]);
            const auto cw = std::cos (w);
            const auto alpha = std::sin (w) / 1.41421356;
            auto& s = sections[4];
            setNormalised ({ (1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha },
                           s.b0, s.b1, s.b2, s.a1, s.a2);
        }
    }

    void EffectsEq::process (float* samples, int n, const EffectsSettings& s) noexcept
    {
        const auto onTarget = s.eqOn ? 1.0f : 0.0f;
        // Off and faded out after the first block: the bands are not needed.
        if (! snap && mix < 1.0e-5f && ! s.eqOn)
            return;
        const auto targets = targetsOf (s);
        if (snap)
        {
            smoothed = targets;
            mix = onTarget;
            snap = false;
            design();
        }
        if (mix < 1.0e-5f && ! s.eqOn)
            return;

        const auto glide = static_cast<float> (1.0 - std::exp (-32.0 / (0.03 * fs)));
        const auto fade = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * fs)));
        for (int start = 0; start < n; start += 32)
        {
            for (size_t b = 0; b < bandCount; ++b)
                smoothed[b] += (targets[b] - smoothed[b]) * glide;
            if (smoothed != designedFor)   // once the bands have settled the sections stay as they are
                design();

            // The sections and the fade live in locals through these 32 samples, so they stay in registers.
            auto live = sections;
            auto fading = mix;
            const auto end = std::min (n, start + 32);
            for (int i = start; i < end; ++i)
            {
                auto y = (double) samples[i];
                for (auto& section : live)
                    y = section.tick (y);
                fading += (onTarget - fading) * fade;
                samples[i] += (static_cast<float> (y) - samples[i]) * fading;
            }
            sections = live;
            mix = fading;
        }
    }

}   // namespace qarn::audio
