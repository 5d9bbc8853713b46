// The effects chain's five-band EQ.
#include "sound/EffectsEq.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "sound/DspMath.h"

namespace qarn::audio
{

// The sections also run on a four-double vector, inlined into the AVX2 kernel only (see
// VectorMath.h). The compiler reports template instances after the end of the file, so the note
// stays off for the whole file.
#pragma GCC diagnostic ignored "-Wpsabi"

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

        // The five sections on lanes, two to a vector (see EffectsEq::runSectionsOnLanes): each
        // vector's five coefficients and its two states, and the samples filtered in place.
        struct SectionLanes
        {
            const std::array<Double2, 5>* coefficients;   // b0, b1, b2, a1, a2 of vector v
            std::array<Double2, 2>* states;               // z1, z2 of vector v
            float* samples;
            int m;   // at least 8
        };

        [[gnu::always_inline]] inline void runSectionLanes (const SectionLanes& w) noexcept
        {
            const auto* c = w.coefficients;
            auto* samples = w.samples;
            const auto m = w.m;
            std::array<Double2, 3> z1 { w.states[0][0], w.states[1][0], w.states[2][0] };
            std::array<Double2, 3> z2 { w.states[0][1], w.states[1][1], w.states[2][1] };
            // Each vector's outputs of the step before: section 2 v + l's on lane l.
            std::array<Double2, 3> o {};
            const auto stepLanes = [&] (double x) noexcept
            {
                const std::array<Double2, 3> in { __builtin_shufflevector (Double2 { x, x }, o[0], 0, 2), __builtin_shufflevector (o[0], o[1], 1, 2), __builtin_shufflevector (o[1], Double2 {}, 1, 2) };
                for (size_t v = 0; v < 3; ++v)
                {
                    const auto out = c[v][0] * in[v] + z1[v];
                    z1[v] = c[v][1] * in[v] - c[v][3] * out + z2[v];
                    z2[v] = c[v][2] * in[v] - c[v][4] * out;
                    o[v] = out;
                }
            };
            // The first four steps and the last four have lanes without a sample (section k before
            // sample 0 or past sample m - 1): those keep their states. Lane k is idle in step t < 4
            // when k > t, and in step m + d when k <= d.
            const auto stepSomeLanes = [&] (double x, const std::array<Bits2, 3>& idle) noexcept
            {
                const auto before1 = z1, before2 = z2;
                stepLanes (x);
                for (size_t v = 0; v < 3; ++v)
                {
                    z1[v] = (Double2) (((Bits2) before1[v] & idle[v]) | ((Bits2) z1[v] & ~idle[v]));
                    z2[v] = (Double2) (((Bits2) before2[v] & idle[v]) | ((Bits2) z2[v] & ~idle[v]));
                }
            };
            constexpr auto all = ~0ull;
            constexpr std::array<std::array<Bits2, 3>, 4> idleFilling { { { Bits2 { 0, all }, Bits2 { all, all }, Bits2 { all, all } },
                                                                          { Bits2 { 0, 0 }, Bits2 { all, all }, Bits2 { all, all } },
                                                                          { Bits2 { 0, 0 }, Bits2 { 0, all }, Bits2 { all, all } },
                                                                          { Bits2 { 0, 0 }, Bits2 { 0, 0 }, Bits2 { all, all } } } };
            constexpr std::array<std::array<Bits2, 3>, 4> idleEmptying { { { Bits2 { all, 0 }, Bits2 { 0, 0 }, Bits2 { 0, 0 } },
                                                                           { Bits2 { all, all }, Bits2 { 0, 0 }, Bits2 { 0, 0 } },
                                                                           { Bits2 { all, all }, Bits2 { all, 0 }, Bits2 { 0, 0 } },
                                                                           { Bits2 { all, all }, Bits2 { all, all }, Bits2 { 0, 0 } } } };
            for (int t = 0; t < 4; ++t)
                stepSomeLanes ((double) samples[t], idleFilling[(size_t) t]);
            // Section 4's output of step t is sample t - 4's; the sample itself was read at step t - 4.
            for (int t = 4; t < m; ++t)
            {
                stepLanes ((double) samples[t]);
                samples[t - 4] = static_cast<float> (o[2][0]);
            }
            for (int d = 0; d < 4; ++d)
            {
                stepSomeLanes (0.0, idleEmptying[(size_t) d]);
                samples[m + d - 4] = static_cast<float> (o[2][0]);
            }
            for (size_t v = 0; v < 3; ++v)
                w.states[v] = { z1[v], z2[v] };
        }

        void runSectionLanesPlain (const SectionLanes& w) noexcept
        {
            runSectionLanes (w);
        }

        // The same steps with sections 0 to 3 on the four lanes of one vector and section 4 on
        // its own, without fused multiply-adds, so both give the same bits.
        [[gnu::target ("avx2")]] void runSectionLanesWithAvx2 (const SectionLanes& w) noexcept
        {
            const auto* c = w.coefficients;
            // Filled in place, not returned by a lambda: a lambda here is not built for AVX2, and a
            // four-double vector returned from it would not come back the way this function takes it.
            Double4 b0, b1, b2, a1, a2;
            Double4* const fields[] = { &b0, &b1, &b2, &a1, &a2 };
            for (size_t k = 0; k < 5; ++k)
                *fields[k] = Double4 { c[0][k][0], c[0][k][1], c[1][k][0], c[1][k][1] };
            const auto lastB0 = c[2][0][0], lastB1 = c[2][1][0], lastB2 = c[2][2][0], lastA1 = c[2][3][0], lastA2 = c[2][4][0];
            Double4 z1 { w.states[0][0][0], w.states[0][0][1], w.states[1][0][0], w.states[1][0][1] };
            Double4 z2 { w.states[0][1][0], w.states[0][1][1], w.states[1][1][0], w.states[1][1][1] };
            auto lastZ1 = w.states[2][0][0], lastZ2 = w.states[2][1][0];
            auto* samples = w.samples;
            const auto m = w.m;
            // The four sections' outputs of the step before, turned one lane on: section 3's on
            // lane 0, where section 0 takes the new sample instead.
            Double4 turned {};
            auto lastOut = 0.0;
            const auto stepFour = [&] (double x) noexcept
            {
                const auto in = __builtin_shufflevector (turned, Double4 { x, x, x, x }, 4, 1, 2, 3);
                const auto out = b0 * in + z1;
                z1 = b1 * in - a1 * out + z2;
                z2 = b2 * in - a2 * out;
                turned = __builtin_shufflevector (out, out, 3, 0, 1, 2);
            };
            const auto stepLast = [&] (double in) noexcept
            {
                const auto out = lastB0 * in + lastZ1;
                lastZ1 = lastB1 * in - lastA1 * out + lastZ2;
                lastZ2 = lastB2 * in - lastA2 * out;
                lastOut = out;
            };
            const auto stepSomeOfFour = [&] (double x, const Bits4x64& idle) noexcept
            {
                const auto before1 = z1, before2 = z2;
                stepFour (x);
                z1 = (Double4) (((Bits4x64) before1 & idle) | ((Bits4x64) z1 & ~idle));
                z2 = (Double4) (((Bits4x64) before2 & idle) | ((Bits4x64) z2 & ~idle));
            };
            constexpr auto all = ~0ull;
            constexpr std::array<Bits4x64, 4> idleFilling { { { 0, all, all, all }, { 0, 0, all, all }, { 0, 0, 0, all }, { 0, 0, 0, 0 } } };
            constexpr std::array<Bits4x64, 4> idleEmptying { { { all, 0, 0, 0 }, { all, all, 0, 0 }, { all, all, all, 0 }, { all, all, all, all } } };
            // Section 4 takes section 3's output of the step before, from step 4 on.
            for (int t = 0; t < 4; ++t)
                stepSomeOfFour ((double) samples[t], idleFilling[(size_t) t]);
            for (int t = 4; t < m; ++t)
            {
                const auto fromThird = turned[0];
                stepFour ((double) samples[t]);
                stepLast (fromThird);
                samples[t - 4] = static_cast<float> (lastOut);
            }
            for (int d = 0; d < 4; ++d)
            {
                const auto fromThird = turned[0];
                stepSomeOfFour (0.0, idleEmptying[(size_t) d]);
                stepLast (fromThird);
                samples[m + d - 4] = static_cast<float> (lastOut);
            }
            w.states[0] = { Double2 { z1[0], z1[1] }, Double2 { z2[0], z2[1] } };
            w.states[1] = { Double2 { z1[2], z1[3] }, Double2 { z2[2], z2[3] } };
            w.states[2] = { Double2 { lastZ1, 0.0 }, Double2 { lastZ2, 0.0 } };
        }
    }

    EffectsEq::EffectsEq() noexcept
        : wideLanes (processorHasAvx2())
    {
        smoothed = targetsOf (EffectsSettings {});
        prepare (fs);
    }

    void EffectsEq::useWideLanes (bool wide) noexcept
    {
        wideLanes = wide && processorHasAvx2();
    }

    void EffectsEq::prepare (double sampleRate) noexcept
    {
        fs = sampleRate;
        glide = static_cast<float> (1.0 - std::exp (-32.0 / (0.03 * fs)));
        fade = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * fs)));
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

    const EffectsEq::Bands& EffectsEq::keptTargetsOf (const EffectsSettings& s) noexcept
    {
        const std::array<float, bandCount> inputs { s.eqLowCutHz, s.eqHighCutHz, s.eqLowShelfHz, s.eqLowShelfDb, s.eqMidHz, s.eqMidDb, s.eqMidQ, s.eqHighShelfHz, s.eqHighShelfDb };
        const auto bits = std::bit_cast<std::array<std::uint32_t, bandCount>> (inputs);
        if (! targetsKept || bits != targetInputs)
        {
            keptTargets = targetsOf (s);
            targetInputs = bits;
            targetsKept = true;
        }
        return keptTargets;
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
        for (size_t v = 0; v < laneCoefficients.size(); ++v)
        {
            const auto& lo = sections[2 * v];
            const auto hi = 2 * v + 1 < sections.size() ? sections[2 * v + 1] : Section { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
            laneCoefficients[v] = { Double2 { lo.b0, hi.b0 }, Double2 { lo.b1, hi.b1 }, Double2 { lo.b2, hi.b2 }, Double2 { lo.a1, hi.a1 }, Double2 { lo.a2, hi.a2 } };
        }
    }

    void EffectsEq::runSectionsOnLanes (float* samples, int m) noexcept
    {
        // z1 and z2 of every section on the same lanes as the coefficients, the sixth lane's at 0.
        std::array<std::array<Double2, 2>, 3> states;
        for (size_t v = 0; v < states.size(); ++v)
            for (size_t l = 0; l < 2; ++l)
            {
                const auto k = 2 * v + l;
                states[v][0][l] = k < sections.size() ? sections[k].z1 : 0.0;
                states[v][1][l] = k < sections.size() ? sections[k].z2 : 0.0;
            }
        const SectionLanes lanes { laneCoefficients.data(), states.data(), samples, m };
        if (wideLanes)
            runSectionLanesWithAvx2 (lanes);
        else
            runSectionLanesPlain (lanes);
        for (size_t k = 0; k < sections.size(); ++k)
        {
            sections[k].z1 = states[k / 2][0][k % 2];
            sections[k].z2 = states[k / 2][1][k % 2];
        }
    }

    void EffectsEq::process (float* samples, int n, const EffectsSettings& s) noexcept
    {
        const auto onTarget = s.eqOn ? 1.0f : 0.0f;
        // Off and faded out after the first block: the bands are not needed.
        if (restsWith (s))
            return;
        const auto& targets = keptTargetsOf (s);
        if (snap)
        {
            smoothed = targets;
            mix = onTarget;
            snap = false;
            design();
        }
        if (mix < 1.0e-5f && ! s.eqOn)
            return;

        // A step that leaves a value's bits as they are leaves them so for every later step: bands
        // at rest keep their sections for the whole block, and a fade at rest keeps its gain.
        const auto bitsOf = [] (float v)
        { return std::bit_cast<std::uint32_t> (v); };
        auto bandsAtRest = smoothed == designedFor;
        for (size_t b = 0; b < bandCount; ++b)
            bandsAtRest = bandsAtRest && bitsOf (smoothed[b] + (targets[b] - smoothed[b]) * glide) == bitsOf (smoothed[b]);
        const auto fadeAtRest = bitsOf (mix + (onTarget - mix) * fade) == bitsOf (mix);

        // m samples through the sections and into the fade, the sections' outputs kept apart.
        const auto filter = [&] (float* x, int m)
        {
            std::array<float, 256> filtered;
            std::copy (x, x + m, filtered.begin());
            if (m >= 8)
                runSectionsOnLanes (filtered.data(), m);
            else
            {
                // The sections live in locals through these samples, so they stay in registers.
                auto live = sections;
                for (int i = 0; i < m; ++i)
                {
                    auto y = (double) filtered[(size_t) i];
                    for (auto& section : live)
                        y = section.tick (y);
                    filtered[(size_t) i] = static_cast<float> (y);
                }
                sections = live;
            }
            if (fadeAtRest)
            {
                const auto gain = mix;
                for (int i = 0; i < m; ++i)
                    x[i] += (filtered[(size_t) i] - x[i]) * gain;
            }
            else
            {
                auto fading = mix;
                for (int i = 0; i < m; ++i)
                {
                    fading += (onTarget - fading) * fade;
                    x[i] += (filtered[(size_t) i] - x[i]) * fading;
                }
                mix = fading;
            }
        };

        if (bandsAtRest)
        {
            for (int start = 0; start < n; start += 256)
                filter (samples + start, std::min (256, n - start));
            return;
        }
        for (int start = 0; start < n; start += 32)
        {
            for (size_t b = 0; b < bandCount; ++b)
                smoothed[b] += (targets[b] - smoothed[b]) * glide;
            if (smoothed != designedFor)   // once the bands have settled the sections stay as they are
                design();
            filter (samples + start, std::min (32, n - start));
        }
    }

}   // namespace qarn::audio
