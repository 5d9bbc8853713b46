// The effects behind the preview voice: drive, EQ and a tempo-synced delay.
#include "sound/EffectsChain.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <cmath>
#include <type_traits>
#include <xmmintrin.h>

#include "sound/DistortionKinds.h"
#include "sound/DspMath.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{

// The curves and the oversampler below also run on eight and sixteen lanes, inlined into the AVX2
// and AVX-512 kernels only (see VectorMath.h). The compiler reports template instances after the end of the file, so the
// note stays off for the whole file.
#pragma GCC diagnostic ignored "-Wpsabi"
    namespace
    {
        constexpr double delayMemorySeconds = 6.5;

        /** True when every sample is +0 (bit patterns: a -0 counts as sound). */
        [[gnu::always_inline]] inline bool allPlusZeroLoop (const float* x, int n) noexcept
        {
            std::uint32_t bits = 0;
            for (int i = 0; i < n; ++i)
                bits |= std::bit_cast<std::uint32_t> (x[i]);
            return bits == 0;
        }

        [[gnu::target ("avx2")]] bool allPlusZeroWithAvx2 (const float* x, int n) noexcept
        {
            return allPlusZeroLoop (x, n);
        }

        bool allPlusZero (const float* x, int n) noexcept
        {
            return processorHasAvx2() ? allPlusZeroWithAvx2 (x, n) : allPlusZeroLoop (x, n);
        }

        [[nodiscard]] Float4 sqrtOf (Float4 v) noexcept
        {
            return (Float4) _mm_sqrt_ps ((__m128) v);
        }

        /** limit (v, lo, hi) on each lane: a lane that is not a number gives lo. */
        [[nodiscard]] Float4 limitOf (Float4 v, float lo, float hi) noexcept
        {
            const Float4 held = v > hi ? hi + Float4 {} : v;
            return v >= lo ? held : lo + Float4 {};
        }
        const float tenToPoint6 = std::pow (10.0f, 0.6f);

        // The shapers' fixed offsets, through the same tanh as the curves, so silence maps to 0.
        const float tanhOf0p1 = tanhOf (0.1f);
        const float tanhOf0p35 = tanhOf (0.35f);
        const float tanhOf0p05 = tanhOf (0.05f);

        // The waveshaper of kind K for input x at gain g (y = x g), on four or eight inputs at once:
        // one phase of the oversampler's samples or the low bands of samples (each lane with its own
        // gain), or points of a level table. Every lane gives what the curve gives for its own input
        // alone.
        template <int K, typename V, typename G>
        [[gnu::always_inline]] inline V curveOf (const V& x, const G& g) noexcept
        {
            const auto y = x * g;
            if constexpr (K == 0)
                return tanhOf (y + 0.1f) - tanhOf0p1;
            else if constexpr (K == 1)
                return tanhOf (y >= 0.0f ? y : y / 0.75f) * (y >= 0.0f ? 1.0f : 0.75f);
            else if constexpr (K == 2)
                return tanhOf (y + 0.35f) - tanhOf0p35 + 0.15f * y / (absOf (y) + 1.0f);
            else if constexpr (K == 3)
                return y > 1.0f ? 1.0f : (y >= -1.0f ? y : -1.0f);
            else if constexpr (K == 4)
            {
                const auto q = tanhOf (y >= 0.0f ? y : 1.25f * y) * (y >= 0.0f ? 1.0f : 0.8f);
                const auto ax = absOf (x);
                return ax < 0.002f ? q * ax / 0.002f : q;
            }
            else if constexpr (K == 5)
                return eachLane (y, [] (float v)
                                 { return std::sin (v); });
            else if constexpr (K == 6)
            {
                const auto q = tanhOf (y);
                return 0.5f * (absOf (q) - 0.5f) + 0.5f * q;
            }
            else if constexpr (K == 8)
                return y / (absOf (y) + 1.0f);
            else if constexpr (K == 9)
                return eachLane (static_cast<float> (pi) * tanhOf (0.5f * y), [] (float v)
                                 { return std::sin (v); });
            else if constexpr (K == 10)
                return tanhOf (y);
            else if constexpr (K == 11)
            {
                const auto y2 = y * y;
                const auto y4 = y2 * y2;
                return y / eachLane (1.0f + y4 * y4, [] (float v)
                                     { return std::pow (v, 0.125f); });
            }
            else if constexpr (K == 12)
                return y / eachLane (y * y + 1.0f, [] (float v)
                                     { return std::sqrt (v); });
            else if constexpr (K == 13)
                return tanhOf (y + 0.05f) - tanhOf0p05 + 0.05f * y;
            else if constexpr (K == 14)
            {
                // Lanes whose r is below 1e-4 skip the crossover notch (their other result is unused).
                const auto r = 0.375f * (1.0f - 1.0f / g) * tenToPoint6 / (tenToPoint6 - 1.0f);
                const V rs = r + V {};
                const auto notched = y - rs * tanhOf (y / rs);
                return tanhOf (rs >= 1.0e-4f ? notched : y);
            }
            else if constexpr (K == 16)
            {
                const auto q = tanhOf (y);
                return 0.5f * (eachLane (q * q + 1.0e-4f, [] (float v)
                                         { return std::sqrt (v); }) +
                               q) +
                       0.3f * q;
            }
            else if constexpr (K == 17)
            {
                const auto c = x / 0.35f;
                const auto held = c > 1.0f ? 1.0f : (c >= -1.0f ? c : -1.0f);
                return 0.35f * (held + (g - 1.0f) / (tenToPoint6 - 1.0f) * (0.6f * (4.0f * held * held * held - 3.0f * held) + 0.8f * (2.0f * held * held - 1.0f)));
            }
            else
                return y;   // crush (7) and slew (15): the stage itself quantises or slews
        }

        // Calls visit with std::integral_constant<int, k>, so a loop inside visit runs one curve.
        template <typename Visit>
        void withKind (int k, Visit&& visit) noexcept
        {
            switch (k)
            {
            case 0: visit (std::integral_constant<int, 0> {}); break;
            case 1: visit (std::integral_constant<int, 1> {}); break;
            case 2: visit (std::integral_constant<int, 2> {}); break;
            case 3: visit (std::integral_constant<int, 3> {}); break;
            case 4: visit (std::integral_constant<int, 4> {}); break;
            case 5: visit (std::integral_constant<int, 5> {}); break;
            case 6: visit (std::integral_constant<int, 6> {}); break;
            case 7: visit (std::integral_constant<int, 7> {}); break;
            case 8: visit (std::integral_constant<int, 8> {}); break;
            case 9: visit (std::integral_constant<int, 9> {}); break;
            case 10: visit (std::integral_constant<int, 10> {}); break;
            case 11: visit (std::integral_constant<int, 11> {}); break;
            case 12: visit (std::integral_constant<int, 12> {}); break;
            case 13: visit (std::integral_constant<int, 13> {}); break;
            case 14: visit (std::integral_constant<int, 14> {}); break;
            case 15: visit (std::integral_constant<int, 15> {}); break;
            case 16: visit (std::integral_constant<int, 16> {}); break;
            default: visit (std::integral_constant<int, 17> {}); break;
            }
        }

        // One chunk of the oversampler: up by four, the shapers, and down again. Lane k of a vector
        // is sample j + k of one phase, so every tap is a plain load, and each lane adds its
        // products in the order a sample's own sums take: every width gives the same bits.
        struct OversamplerWork
        {
            const float* input;       // chunk sample i's input at input[i], the 15 before it in front
            int m;                    // samples in the chunk
            const int* oversampled;   // chunk index of every sample that is oversampled, in order
            int count;
            // Per oversampled sample (a vector's width past count readable): the shaper's gain,
            // the band below 120 Hz and its gain, and the slew limiter's constants; while the
            // drive rests (held) the gains and constants are the same for every sample and only
            // the held ones below are read.
            const float* gains;
            const float* lows;
            const float* lowGains;
            const float* slewD;
            const float* slewE;
            bool held;
            float heldGain, heldLowGain;
            SlewConstants heldSlew;
            float* slewState;
            int kind;
            bool lowBand;   // the band below 120 Hz is shaped apart
            const std::array<float, 16>* upTaps;
            const std::array<float, 16>* downTaps;
            std::array<float*, 4> phaseLines;   // where this chunk's values go, behind the 16 kept
            float* sums;                        // out: each sample's decimated output
            float* lowParts;                    // out: its shaped low band
        };

        template <typename V, int K, bool held>
        [[gnu::always_inline]] inline void shapeOversampledWith (const OversamplerWork& w) noexcept
        {
            constexpr int W = (int) (sizeof (V) / sizeof (float));
            if constexpr (K == slewKind)
            {
                // The limiter runs through the upsampled values in time order.
                for (int j = 0; j < w.count; ++j)
                {
                    const auto slew = held ? w.heldSlew : SlewConstants { w.slewD[j], w.slewE[j] };
                    for (int p = 0; p < 4; ++p)
                    {
                        auto& v = w.phaseLines[(size_t) p][j];
                        *w.slewState = slewStep (*w.slewState, v, slew);
                        v = *w.slewState;
                    }
                }
            }
            else
            {
                for (int p = 0; p < 4; ++p)
                    for (int j = 0; j < w.count; j += W)
                    {
                        auto* at = w.phaseLines[(size_t) p] + j;
                        if constexpr (held)
                            storeLanes (at, curveOf<K> (loadLanes<V> (at), w.heldGain));
                        else
                            storeLanes (at, curveOf<K> (loadLanes<V> (at), loadLanes<V> (w.gains + j)));
                    }
            }
            if (w.lowBand)
                for (int j = 0; j < w.count; j += W)
                {
                    if constexpr (held)
                        storeLanes (w.lowParts + j, curveOf<K> (loadLanes<V> (w.lows + j), w.heldLowGain));
                    else
                        storeLanes (w.lowParts + j, curveOf<K> (loadLanes<V> (w.lows + j), loadLanes<V> (w.lowGains + j)));
                }
        }

        template <typename V, int K>
        [[gnu::always_inline]] inline void shapeOversampled (const OversamplerWork& w) noexcept
        {
            if (w.held)
                shapeOversampledWith<V, K, true> (w);
            else
                shapeOversampledWith<V, K, false> (w);
        }

        template <typename V>
        [[gnu::always_inline]] inline void runOversampler (const OversamplerWork& w) noexcept
        {
            constexpr int W = (int) (sizeof (V) / sizeof (float));
            constexpr int spreadLength = 32 + 16;
            static_assert (W <= 16);

            // Up: phase p of chunk sample i is 4 x the sum over t < 16 of tap 4 t + p times input i - t.
            // Every sample of the chunk goes straight into the phase lines when all are oversampled;
            // otherwise the chunk is upsampled apart and the oversampled ones are picked from it.
            // Each input vector is loaded once for the four phases' sums, which take their taps in
            // the same order as one phase alone. (The work's fields are read once: the stores
            // could reach them as far as the compiler knows.)
            const auto direct = w.count == w.m;
            const float* const input = w.input;
            const auto* const up = w.upTaps;
            const auto m = w.m;
            alignas (32) std::array<std::array<float, spreadLength>, 4> spread;
            std::array<float*, 4> outs;
            for (size_t p = 0; p < 4; ++p)
                outs[p] = direct ? w.phaseLines[p] : spread[p].data();
            for (int i = 0; i < m; i += W)
            {
                V sum0 {}, sum1 {}, sum2 {}, sum3 {};
                for (int t = 0; t < 16; ++t)
                {
                    const auto in = loadLanes<V> (input + i - t);
                    sum0 += loadLanes<V> (up[4 * t].data()) * in;
                    sum1 += loadLanes<V> (up[4 * t + 1].data()) * in;
                    sum2 += loadLanes<V> (up[4 * t + 2].data()) * in;
                    sum3 += loadLanes<V> (up[4 * t + 3].data()) * in;
                }
                storeLanes (outs[0] + i, sum0 * 4.0f);
                storeLanes (outs[1] + i, sum1 * 4.0f);
                storeLanes (outs[2] + i, sum2 * 4.0f);
                storeLanes (outs[3] + i, sum3 * 4.0f);
            }
            if (! direct)
                for (int p = 0; p < 4; ++p)
                    for (int j = 0; j < w.count; ++j)
                        w.phaseLines[(size_t) p][j] = spread[(size_t) p][(size_t) w.oversampled[j]];

            switch (w.kind)
            {
            case 0: shapeOversampled<V, 0> (w); break;
            case 1: shapeOversampled<V, 1> (w); break;
            case 2: shapeOversampled<V, 2> (w); break;
            case 3: shapeOversampled<V, 3> (w); break;
            case 4: shapeOversampled<V, 4> (w); break;
            case 5: shapeOversampled<V, 5> (w); break;
            case 6: shapeOversampled<V, 6> (w); break;
            case 7: shapeOversampled<V, 7> (w); break;
            case 8: shapeOversampled<V, 8> (w); break;
            case 9: shapeOversampled<V, 9> (w); break;
            case 10: shapeOversampled<V, 10> (w); break;
            case 11: shapeOversampled<V, 11> (w); break;
            case 12: shapeOversampled<V, 12> (w); break;
            case 13: shapeOversampled<V, 13> (w); break;
            case 14: shapeOversampled<V, 14> (w); break;
            case 15: shapeOversampled<V, 15> (w); break;
            case 16: shapeOversampled<V, 16> (w); break;
            default: shapeOversampled<V, 17> (w); break;
            }

            // Down: sample j's output is the 64 newest upsampled values against the reversed taps,
            // in eight running sums; sum L takes the taps 8 u + L, all of phase L mod 4.
            // The sums are formed pair by pair, in the order the tree adds them.
            const auto* const down = w.downTaps;
            const auto lines = w.phaseLines;
            float* const sums = w.sums;
            const auto count = w.count;
            for (int j = 0; j < count; j += W)
            {
                const auto partial = [&] (int L, V& sum)
                {
                    const auto* line = lines[(size_t) (L % 4)] + j - 15 + L / 4;
                    sum = V {};
                    for (int u = 0; u < 8; ++u)
                        sum += loadLanes<V> (down[8 * u + L].data()) * loadLanes<V> (line + 2 * u);
                };
                V p0, p1, p2, p3, p4, p5, p6, p7;
                partial (0, p0);
                partial (1, p1);
                partial (2, p2);
                partial (3, p3);
                const auto low = (p0 + p1) + (p2 + p3);
                partial (4, p4);
                partial (5, p5);
                partial (6, p6);
                partial (7, p7);
                const auto high = (p4 + p5) + (p6 + p7);
                storeLanes (sums + j, low + high);
            }
        }

        void runOversamplerOnFourLanes (const OversamplerWork& w) noexcept
        {
            runOversampler<Float4> (w);
        }

        [[gnu::target ("avx2")]] void runOversamplerOnEightLanes (const OversamplerWork& w) noexcept
        {
            runOversampler<Float8> (w);
        }

        // AVX-512 brings fused multiply-adds along, which round differently: they stay off. Only
        // GCC turns them off for the inlined curves too, so other compilers keep eight lanes.
#if defined(__GNUC__) && ! defined(__clang__)
        constexpr bool sixteenLanesBuilt = true;
        [[gnu::target ("avx512f"), gnu::optimize ("fp-contract=off")]] void runOversamplerOnSixteenLanes (const OversamplerWork& w) noexcept
        {
            runOversampler<Float16> (w);
        }
#else
        constexpr bool sixteenLanesBuilt = false;
        void runOversamplerOnSixteenLanes (const OversamplerWork& w) noexcept
        {
            runOversamplerOnEightLanes (w);
        }
#endif
    }

    float distortionCurve (int k, float x, float g) noexcept
    {
        float y = x;
        withKind (std::clamp (k, 0, 17), [&] (auto kind)
                  { y = curveOf<decltype (kind)::value> (Float4 { x, x, x, x }, g)[0]; });
        return y;
    }

    SlewConstants slewConstants (float driveAmount, double fs) noexcept
    {
        const auto t = limit (driveAmount, 0.0f, 1.0f);
        return { std::pow (10.0f, -1.1f * t),
                 static_cast<float> (std::pow (10.0, -1.52 * t) * 20000.0 * twoPi * 0.3 / (4.0 * fs)) };
    }

    float slewStep (float state, float target, SlewConstants c) noexcept
    {
        const auto diff = target - state;
        return state + c.d * diff / (std::abs (diff) * c.d / c.e + 1.0f);
    }

    float crushLevels (float driveAmount) noexcept
    {
        return std::exp2 (16.0f - 13.0f * driveAmount - 1.0f);
    }

    double crushHoldSamples (float driveAmount) noexcept
    {
        return 15.0 * driveAmount + 1.0;
    }

    float delayFeedbackHighPassHz (float position) noexcept
    {
        return 20.0f * std::pow (100.0f, limit (position, 0.0f, 1.0f));
    }

    float delayFeedbackLowPassHz (float position) noexcept
    {
        return 500.0f * std::pow (40.0f, limit (position, 0.0f, 1.0f));
    }

    double delayTailSeconds (const EffectsSettings& s, double bpm) noexcept
    {
        if (! s.delayOn)
            return 0.0;
        const auto delaySeconds = limit (s.delayBeats, 0.0, 1.0e6) * 60.0 / limit (bpm, 20.0, 400.0);
        const auto lengthSeconds = std::min (delaySeconds, delayMemorySeconds);
        // Every delay scales an echo by the feedback, so after the first echo it takes
        // ln(1e-3) / ln(fb) delays to fall by 60 dB. Ping-pong repeats each left echo on the right
        // one delay later, and the feedback filters ring on for up to about 0.1 s after the last.
        const auto fb = (double) limit (s.delayFeedback, 0.0f, 0.9f);
        const auto repeats = fb > 1.0e-3 ? std::ceil (std::log (1.0e-3) / std::log (fb)) : 0.0;
        return lengthSeconds * (repeats + 1.0 + (s.delayPingPong ? 1.0 : 0.0)) + 0.1;
    }

    EffectsChain::EffectsChain()
    {
        useWideLanes (true);
        keepRateCoefficients();
        reset();
    }

    void EffectsChain::keepRateCoefficients() noexcept
    {
        const auto fs = static_cast<float> (sampleRate);
        mixCoef = 1.0f - std::exp (-1.0f / (DriveTuning::mixFadeSeconds * fs));
        driveCoef = 1.0f - std::exp (-1.0f / (DriveTuning::driveFadeSeconds * fs));
        delayFadeCoef = 1.0f - std::exp (-1.0f / (0.02f * fs));
        delayTimeCoef = onePoleFromTime (0.05, sampleRate);
        toneKept = highPassKept = lowPassKept = {};
        glideBlockLength = -1;
    }

    float EffectsChain::KeptCoefficient::of (float value, double fs, double (*hzOf) (float)) noexcept
    {
        const auto bits = std::bit_cast<std::uint32_t> (value);
        if (! valid || bits != valueBits)
        {
            valueBits = bits;
            valid = true;
            coefficient = static_cast<float> (onePoleFromHz (hzOf (value), fs));
        }
        return coefficient;
    }

    void EffectsChain::prepare (double rate, bool withDelay)
    {
        sampleRate = usableSampleRate (rate);
        keepRateCoefficients();
        if (withDelay)
        {
            const auto length = static_cast<size_t> (std::floor (sampleRate * delayMemorySeconds)) + 8;
            delayLeft.assign (length, 0.0f);
            delayRight.assign (length, 0.0f);
        }
        else
        {
            delayLeft = {};
            delayRight = {};
        }
        designFir();
        if (curvesRate != sampleRate)
        {
            // The level tables follow the rate alone: a host that prepares again at the same rate
            // keeps them.
            buildCurves();
            curvesRate = sampleRate;
        }
        eq.prepare (sampleRate);
        eq.resetFilters();
        prepareFilters();
        c120 = static_cast<float> (onePoleFromHz (DriveTuning::bandSplitHz, sampleRate));
        c200ms = static_cast<float> (onePoleFromTime (DriveTuning::levelSeconds, sampleRate));
        c1500 = static_cast<float> (onePoleFromHz (DriveTuning::emphasisHz, sampleRate));
        reset();
    }

    void EffectsChain::prepareFilters() noexcept
    {
        c720 = static_cast<float> (onePoleFromHz (DriveTuning::pedalOdPreHz, sampleRate));
        c1200 = static_cast<float> (onePoleFromHz (DriveTuning::pedalDistPreHz, sampleRate));
    }

    void EffectsChain::clearDelay() noexcept
    {
        std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
        std::fill (delayRight.begin(), delayRight.end(), 0.0f);
        feedbackHighPass = feedbackLowPass = 0.0f;
    }

    void EffectsChain::reset() noexcept
    {
        clearDelay();
        historyLine = {};
        phaseLines = {};
        emphasisState = deemphasisState = 0.0f;
        toneState = dcIn = dcOut = lowSplit1 = lowSplit2 = 0.0f;
        inSquare = outSquare = 0.0f;
        preState = postState = slewState = 0.0f;
        crushHeld = 0.0f;
        crushCounter = 0.0;
        allPassIn = allPassOut = 0.0f;
        dryRing = {};
        dryIndex = 0;
        restingSilent = false;
        passedSerial = 0;
        writeIndex = 0;
        levelGain = 1.0f;
        kept = {};
        emphasis = emphasisTarget;
        mix = drive = 0.0f;
        snapDrive = true;
        delayOnGain = dryGain = wetGain = 0.0f;
        currentDelay = -1.0;
        delayHasContent = false;
        snapDelay = true;
        eq.resetFilters();
    }

    void EffectsChain::designFir() noexcept
    {
        double sum = 0.0;
        std::array<double, 64> h {};
        for (size_t n = 0; n < h.size(); ++n)
        {
            const auto t = (double) n - 31.5;
            const auto window = 0.42 - 0.5 * std::cos (twoPi * (double) n / 63.0) + 0.08 * std::cos (2.0 * twoPi * (double) n / 63.0);
            h[n] = std::sin (0.2 * pi * t) / (pi * t) * window;
            sum += h[n];
        }
        for (size_t n = 0; n < h.size(); ++n)
            fir[n] = static_cast<float> (h[n] / sum);
        for (size_t n = 0; n < h.size(); ++n)
        {
            upTaps[n].fill (fir[n]);
            downTaps[n].fill (fir[63 - n]);
        }
    }

    void EffectsChain::buildCurves() noexcept
    {
        constexpr int points = 512;
        std::array<float, points> ramp {};
        double rampSquares = 0.0;
        for (int i = 0; i < points; ++i)
        {
            ramp[(size_t) i] = 0.3f * (2.0f * (float) i / (float) points - 1.0f);
            rampSquares += (double) ramp[(size_t) i] * ramp[(size_t) i];
        }

        std::array<float, points> shaped {};
        for (int k = 0; k < 18; ++k)
        {
            for (int j = 0; j <= 32; ++j)
            {
                const auto a = (float) j / 32.0f;
                if (k == crushKind)
                {
                    const auto levels = crushLevels (a);
                    for (size_t i = 0; i < points; ++i)
                        shaped[i] = std::round (ramp[i] * levels) / levels;
                }
                else if (k == slewKind)
                {
                    // A 110 Hz ramp at four times the rate, once to settle, then once more to sample.
                    const auto c = slewConstants (a, sampleRate);
                    const auto count = std::max (8, (int) std::floor (4.0 * sampleRate / 110.0));
                    const auto target = [count] (int u)
                    { return 0.3f * (2.0f * (float) u / (float) count - 1.0f); };
                    float state = 0.0f;
                    for (int u = 0; u < count; ++u)
                        state = slewStep (state, target (u), c);
                    for (int i = 0; i < points; ++i)
                    {
                        const auto from = (int) std::floor ((double) i * count / points);
                        const auto to = (int) std::floor ((double) (i + 1) * count / points);
                        for (int u = from; u < to; ++u)
                            state = slewStep (state, target (u), c);
                        shaped[(size_t) i] = state;
                    }
                }
                else
                {
                    const auto g = gainFromDb (a * distortionKindTable[(size_t) k].maxDriveDb);
                    withKind (k, [&] (auto kindConstant)
                              {
                    for (size_t i = 0; i < points; i += 4)
                        storeFloat4 (shaped.data() + i, curveOf<decltype (kindConstant)::value> (loadFloat4 (ramp.data() + i), g)); });
                }

                double mean = 0.0;
                for (auto o : shaped)
                    mean += o;
                mean /= points;
                double variance = 0.0;
                for (auto o : shaped)
                    variance += (o - mean) * (o - mean);
                makeup[(size_t) k][(size_t) j] = static_cast<float> (limit (std::sqrt (rampSquares / std::max (variance, 1.0e-12)), 0.05, 4.0));
            }
        }
    }

    void EffectsChain::useWideLanes (bool wide) noexcept
    {
        useOversamplerLanes (wide ? 16 : 4);
        eq.useWideLanes (wide);
    }

    void EffectsChain::useOversamplerLanes (int lanes) noexcept
    {
        oversamplerLanes = lanes >= 16 && sixteenLanesBuilt && processorHasAvx512Vl() ? 16 : lanes >= 8 && processorHasAvx2() ? 8
                                                                                                                              : 4;
    }

    float EffectsChain::makeupGain (int k, float x) const noexcept
    {
        const auto& row = makeup[(size_t) std::clamp (k, 0, 17)];
        const auto p = 32.0f * limit (x, 0.0f, 1.0f);
        const auto i = std::min ((int) p, 31);
        return row[(size_t) i] + (p - (float) i) * (row[(size_t) i + 1] - row[(size_t) i]);
    }

    void EffectsChain::updateDrive (const EffectsSettings& s, bool enabled) noexcept
    {
        mixTarget = s.distOn && enabled ? 1.0f : 0.0f;
        driveTarget = limit (s.drive, 0.0f, 1.0f);
        kind = std::clamp ((int) s.distType, 0, 17);
        distortion303 = s.distortion303;

        toneCoef = toneKept.of (limit (s.distTone, 0.0f, 1.0f), sampleRate, [] (float tone)
                                { return DriveTuning::toneLowestHz * std::pow (DriveTuning::toneSpan, (double) tone); });
        wetTarget = limit (s.distMix, 0.0f, 1.0f);
        emphasisTarget = s.distortionVoicing >= 2 ? DriveTuning::emphasis : 0.0f;

        preCoef = 0.0f;
        postCoef = 1.0f;
        switch (kind)
        {
        case pedalOdKind:
            preCoef = c720;
            postCoef = static_cast<float> (onePoleFromHz (DriveTuning::pedalOdPostHz, sampleRate));
            break;
        case pedalDistKind: preCoef = c1200; break;
        case mufflerKind:
            postCoef = static_cast<float> (onePoleFromHz (DriveTuning::mufflerPostHz * std::pow (10.0, DriveTuning::mufflerPostFall * (double) driveTarget), sampleRate));
            break;
        case deskKind: postCoef = static_cast<float> (onePoleFromHz (DriveTuning::deskPostHz, sampleRate)); break;
        default: break;
        }

        if (snapDrive)
        {
            drive = driveTarget;
            mix = mixTarget;
            wet = wetTarget;
            emphasis = emphasisTarget;
            snapDrive = false;
        }
    }

    float EffectsChain::shapeSample (float x, float inputScale) noexcept
    {
        shapeBlock (&x, 1, inputScale);
        return x;
    }

    void EffectsChain::shapeBlock (float* samples, int n, float inputScale) noexcept
    {
        // Silence through the stage at rest skips every chunk alike: the skip of them all at once.
        if (n > 0 && keepsZeroAtZero (inputScale) && offAndSilent (samples, n))
        {
            dryIndex = (dryIndex + n) & 31;
            return;
        }
        for (int start = 0; start < n; start += chunkSize)
            shapeChunk (samples + start, std::min (chunkSize, n - start), inputScale);
    }

    void EffectsChain::keepGainsFor (float D) noexcept
    {
        const auto& row = distortionKindTable[(size_t) kind];
        const auto slew = slewConstants (kind == slewKind ? D : 0.0f, sampleRate);
        kept.drive = D;
        kept.kind = kind;
        kept.gain = gainFromDb (D * row.maxDriveDb);
        kept.lowGain = gainFromDb (D * row.lowBandShare * row.maxDriveDb);
        kept.makeup = makeupGain (kind, D);
        kept.lowMakeup = makeupGain (kind, D * row.lowBandShare);
        kept.slewD = slew.d;
        kept.slewE = slew.e;
        kept.crushLevels = crushLevels (D);
        kept.crushHold = crushHoldSamples (D);
    }

    // The samples of a chunk go through the stage in passes: the smoothing, the dry path and every
    // filter in front of the oversampler, in sample order; the upsampling, the shaping (which keeps
    // no state, except the slew limiter) and the decimation, on many values at once; every filter
    // behind the shaper, in sample order; and the level and the mix. Each filter sees the same
    // samples in the same order as when one sample at a time goes through the whole stage.
    bool EffectsChain::fadesAtRest() const noexcept
    {
        // Each check is the step the sample loop takes, so at rest means at rest for the whole chunk.
        return stepLeavesUnchanged (mix, mixTarget, mixCoef) && stepLeavesUnchanged (drive, driveTarget, driveCoef) && stepLeavesUnchanged (wet, wetTarget, driveCoef) && stepLeavesUnchanged (emphasis, emphasisTarget, driveCoef) && (emphasisTarget != 0.0f || ! (emphasis < DriveTuning::emphasisEnd) || emphasis == 0.0f);
    }

    bool EffectsChain::offAndAtRest() const noexcept
    {
        return mixTarget == 0.0f && ! (mix > DriveTuning::mixEnd) && fadesAtRest();
    }

    bool EffectsChain::filtersRestOnSilence() const noexcept
    {
        // The all-pass and the band split's second pole at +0, and the first pole where a step on
        // silence leaves both poles as they are: it stalls a hair above 0 once its step underflows
        // (with denormals flushed, as the audio callback runs), and never reaches 0.
        const auto bitsOf = [] (float v)
        { return std::bit_cast<std::uint32_t> (v); };
        if ((bitsOf (allPassIn) | bitsOf (allPassOut) | bitsOf (lowSplit2)) != 0)
            return false;
        const auto split1 = lowSplit1 + (0.0f - lowSplit1) * c120;
        const auto split2 = lowSplit2 + (split1 - lowSplit2) * c120;
        return bitsOf (split1) == bitsOf (lowSplit1) && bitsOf (split2) == bitsOf (lowSplit2);
    }

    bool EffectsChain::offAndSilent (const float* x, int m) noexcept
    {
        if (! offAndAtRest())
            return false;
        // The input and the dry path all exactly +0 (bit patterns, so a -0 takes the plain path) and
        // the band split at rest: the loop would write +0 over +0 and move the ring on. The filters
        // go first: while a signal runs they move, and the rest is not looked at.
        if (! filtersRestOnSilence() || ! allPlusZero (x, m))
            return false;
        // The skip leaves the lines as they are, so once they were all +0 they stay so while it
        // runs: they are looked at again only after a chunk ran through the stage.
        if (! restingSilent)
            restingSilent = allPlusZero (dryRing.data(), (int) dryRing.size()) && allPlusZero (historyLine.data(), historyKept);
        return restingSilent;
    }

    void EffectsChain::shapeChunk (float* __restrict x, int m, float inputScale) noexcept
    {
        if (keepsZeroAtZero (inputScale) && offAndSilent (x, m))
        {
            // Off and silent: what the loop below does then, without the loop.
            dryIndex = (dryIndex + m) & 31;
            return;
        }
        restingSilent = false;
        // The dry path's step (the sample into the ring, out of it dryDelaySamples later and through
        // the all-pass) and the band split's, on the caller's locals.
        const auto dryStep = [this] (float xi, int& ring, float& apIn, float& apOut)
        {
            dryRing[(size_t) ring] = xi;
            const auto r = dryRing[(size_t) ((ring - DriveTuning::dryDelaySamples) & 31)];
            ring = (ring + 1) & 31;
            const auto dry = DriveTuning::allPassCoef * r + apIn - DriveTuning::allPassCoef * apOut;
            apIn = r;
            apOut = dry;
            return dry;
        };
        const auto splitStep = [c = c120] (float v, float& split1, float& split2)
        {
            split1 += (v - split1) * c;
            split2 += (split1 - split2) * c;
        };

        if (offAndAtRest())
        {
            // Off with every fade at rest: the sample loop below would only run the dry path, the
            // band split and the oversampler's history, so the drive comes on warm.
            auto apIn = allPassIn, apOut = allPassOut, split1 = lowSplit1, split2 = lowSplit2;
            auto ring = dryIndex;
            for (int i = 0; i < m; ++i)
            {
                dryStep (x[i], ring, apIn, apOut);
                const auto v = x[i] * inputScale;
                splitStep (v, split1, split2);
                historyLine[(size_t) (historyKept + i)] = v - split2;
            }
            allPassIn = apIn;
            allPassOut = apOut;
            lowSplit1 = split1;
            lowSplit2 = split2;
            dryIndex = ring;
            std::copy (historyLine.begin() + m, historyLine.begin() + m + historyKept, historyLine.begin());
            return;
        }

        // The fades' step, as every sample takes it.
        const auto stepFades = [this] (float& smoothMix, float& smoothDrive, float& smoothWet, float& smoothEmphasis)
        {
            smoothMix += (mixTarget - smoothMix) * mixCoef;
            smoothDrive += (driveTarget - smoothDrive) * driveCoef;
            smoothWet += (wetTarget - smoothWet) * driveCoef;
            smoothEmphasis += (emphasisTarget - smoothEmphasis) * driveCoef;
            if (emphasisTarget == 0.0f && smoothEmphasis < DriveTuning::emphasisEnd)
                smoothEmphasis = 0.0f;
        };

        // While the fades rest, one step gives what every sample's step gives (a value it leaves
        // equal it leaves bit for bit, once a -0 or a flushed value has become +0), so a kind other
        // than crush drives every sample of the chunk with the same gains: the passes below take
        // them once instead of per sample.
        auto heldMix = mix, heldDrive = drive, heldWet = wet, heldEmphasis = emphasis;
        stepFades (heldMix, heldDrive, heldWet, heldEmphasis);
        const auto fadesHeld = kind != crushKind && (heldMix > DriveTuning::mixEnd || mixTarget > 0.0f) && fadesAtRest();

        const auto shapeDriven = [&] (auto heldConstant)
        {
            constexpr bool atRest = decltype (heldConstant)::value;
            // Per driven sample, in order: the stage's mix and wet gains, the dry reference, the scaled
            // input, the makeup gains, the emphasis, and (crush) the held value with its makeup; per
            // oversampled sample the shaper's gains, the band below 120 Hz and the slew constants.
            // Held fades fill only the dry references, the inputs and the low band, and every
            // sample is driven and oversampled. Every array has room for a vector's lanes past the
            // last sample.
            using Lanes = std::array<float, chunkSize + 16>;
            Lanes mixes, wets, dryRefs, inputs, makeups, lowMakeups, emphases, helds;
            Lanes gains, lows, lowGains, slewDs, slewEs;
            std::array<int, chunkSize> driven;        // chunk index of every sample the stage shapes, in order
            std::array<int, chunkSize> oversampled;   // and of those of them that go through the oversampler
            int drivenCount = 0, oversampledCount = 0;

            // 1. Smoothing, dry path, band split, emphasis; the oversampler's input for every sample.
            // (The states live in locals through the loop, so they stay in registers.)
            auto smoothMix = mix, smoothDrive = drive, smoothWet = wet, smoothEmphasis = emphasis;
            auto apIn = allPassIn, apOut = allPassOut, split1 = lowSplit1, split2 = lowSplit2;
            auto pre = preState, emph = emphasisState, held = crushHeld;
            auto counter = crushCounter;
            auto ring = dryIndex;
            if constexpr (atRest)
            {
                smoothMix = heldMix, smoothDrive = heldDrive, smoothWet = heldWet, smoothEmphasis = heldEmphasis;
                if (smoothDrive != kept.drive || kind != kept.kind)
                    keepGainsFor (smoothDrive);
                const auto emphasisOn = smoothEmphasis > 0.0f, pedal = kind == pedalOdKind || kind == pedalDistKind;
                const auto emphasisGain = smoothEmphasis + 1.0f;
                for (int i = 0; i < m; ++i)
                {
                    const auto xi = x[i];
                    dryRefs[(size_t) i] = dryStep (xi, ring, apIn, apOut);
                    const auto v = xi * inputScale;
                    inputs[(size_t) i] = v;
                    splitStep (v, split1, split2);
                    auto w = distortion303 ? v : v - split2;
                    if (pedal)
                    {
                        pre += (w - pre) * preCoef;
                        w = (w - pre) + (kind == pedalOdKind ? DriveTuning::pedalOdLowShare * w : w);
                    }
                    emph += (w - emph) * c1500;
                    historyLine[(size_t) (historyKept + i)] = emphasisOn ? (w - emph) * emphasisGain + emph : w;
                    lows[(size_t) i] = split2;
                }
                drivenCount = oversampledCount = m;
            }
            else
            {
                for (int i = 0; i < m; ++i)
                {
                    stepFades (smoothMix, smoothDrive, smoothWet, smoothEmphasis);

                    const auto xi = x[i];
                    const auto dry = dryStep (xi, ring, apIn, apOut);

                    const auto v = xi * inputScale;
                    auto& historyIn = historyLine[(size_t) (historyKept + i)];
                    if (! (smoothMix > DriveTuning::mixEnd || mixTarget > 0.0f))
                    {
                        // Off: the band split and the oversampler's history keep running, so the drive
                        // comes on warm; the sample passes unchanged.
                        splitStep (v, split1, split2);
                        historyIn = v - split2;
                        continue;
                    }

                    if (smoothDrive != kept.drive || kind != kept.kind)
                        keepGainsFor (smoothDrive);
                    const auto d = (size_t) drivenCount++;
                    driven[d] = i;
                    mixes[d] = smoothMix;
                    wets[d] = smoothWet;
                    dryRefs[d] = kind == crushKind ? xi : dry;
                    inputs[d] = v;
                    makeups[d] = kept.makeup;
                    lowMakeups[d] = kept.lowMakeup;
                    emphases[d] = smoothEmphasis;

                    if (kind == crushKind)
                    {
                        // From 16 bits at drive 0 down to 3 bits at drive 1, held for 1 to 16 samples.
                        historyIn = v;
                        counter += 1.0;
                        if (counter >= kept.crushHold)
                        {
                            counter -= kept.crushHold;
                            held = std::round (v * kept.crushLevels) / kept.crushLevels;
                        }
                        helds[d] = held * kept.makeup;
                        continue;
                    }

                    splitStep (v, split1, split2);
                    // With the 303 distortion the whole signal goes on; otherwise the band below 120 Hz is
                    // shaped apart, once and without oversampling.
                    auto w = distortion303 ? v : v - split2;
                    if (kind == pedalOdKind || kind == pedalDistKind)
                    {
                        pre += (w - pre) * preCoef;
                        w = (w - pre) + (kind == pedalOdKind ? DriveTuning::pedalOdLowShare * w : w);
                    }
                    emph += (w - emph) * c1500;
                    historyIn = smoothEmphasis > 0.0f ? (w - emph) * (smoothEmphasis + 1.0f) + emph : w;
                    const auto o = (size_t) oversampledCount++;
                    oversampled[o] = i;
                    gains[o] = kept.gain;
                    lows[o] = split2;
                    lowGains[o] = kept.lowGain;
                    slewDs[o] = kept.slewD;
                    slewEs[o] = kept.slewE;
                }
            }
            mix = smoothMix;
            drive = smoothDrive;
            wet = smoothWet;
            emphasis = smoothEmphasis;
            allPassIn = apIn;
            allPassOut = apOut;
            lowSplit1 = split1;
            lowSplit2 = split2;
            preState = pre;
            emphasisState = emph;
            crushHeld = held;
            crushCounter = counter;
            dryIndex = ring;
            if (drivenCount == 0)
            {
                std::copy (historyLine.begin() + m, historyLine.begin() + m + historyKept, historyLine.begin());
                return;
            }

            // What every sample's gains are while the fades are held.
            const auto makeupHeld = kept.makeup, lowMakeupHeld = kept.lowMakeup;
            const auto perSample = [] (const Lanes& values, float heldValue, size_t j)
            {
                if constexpr (atRest)
                    return heldValue;
                else
                    return values[j];
            };

            // 2. Up by four (polyphase, 16 taps a phase), the shapers on every phase and on the band
            // below 120 Hz, and down through the same 64 taps. (A chunk of a kind other than crush
            // oversamples every sample it drives.)
            Lanes sums, lowParts;
            if (oversampledCount > 0)
            {
                for (size_t o = (size_t) oversampledCount; o < (size_t) oversampledCount + 16; ++o)
                {
                    if constexpr (! atRest)
                        gains[o] = lowGains[o] = 1.0f;
                    lows[o] = 0.0f;
                }
                const OversamplerWork work { historyLine.data() + historyKept, m, oversampled.data(), oversampledCount, gains.data(), lows.data(), lowGains.data(), slewDs.data(), slewEs.data(), atRest, kept.gain, kept.lowGain, { kept.slewD, kept.slewE }, &slewState, kind, ! distortion303, upTaps.data(), downTaps.data(), { phaseLines[0].data() + phaseKept, phaseLines[1].data() + phaseKept, phaseLines[2].data() + phaseKept, phaseLines[3].data() + phaseKept }, sums.data(), lowParts.data() };
                if (oversamplerLanes == 16)
                    runOversamplerOnSixteenLanes (work);
                else if (oversamplerLanes == 8)
                    runOversamplerOnEightLanes (work);
                else
                    runOversamplerOnFourLanes (work);
            }

            // 3. Every filter behind the shaper, the level compensation's measures on the way.
            Lanes outs, squaresIn, squaresOut;
            auto deemph = deemphasisState, post = postState, tone = toneState, blockIn = dcIn, blockOut = dcOut;
            auto squareIn = inSquare, squareOut = outSquare;
            for (size_t j = 0; j < (size_t) drivenCount; ++j)
            {
                float b;
                if (! atRest && kind == crushKind)
                    b = helds[j];
                else
                {
                    const auto sum = sums[j] * perSample (makeups, makeupHeld, j);
                    deemph += (sum - deemph) * c1500;
                    const auto lowPart = distortion303 ? 0.0f : lowParts[j] * perSample (lowMakeups, lowMakeupHeld, j);
                    const auto emphasisHere = perSample (emphases, smoothEmphasis, j);
                    b = (emphasisHere > 0.0f ? (sum - deemph) / (emphasisHere + 1.0f) + deemph : sum) + lowPart;
                    post += (b - post) * postCoef;
                    b = post;
                }

                tone += (b - tone) * toneCoef;
                const auto out = tone - blockIn + DriveTuning::dcBlockPole * blockOut;
                blockIn = tone;
                blockOut = out;
                outs[j] = out;

                if (! distortion303)
                {
                    squareIn += (inputs[j] * inputs[j] - squareIn) * c200ms;
                    squareOut += (out * out - squareOut) * c200ms;
                    squaresIn[j] = squareIn;
                    squaresOut[j] = squareOut;
                }
            }
            deemphasisState = deemph;
            postState = post;
            toneState = tone;
            dcIn = blockIn;
            dcOut = blockOut;
            inSquare = squareIn;
            outSquare = squareOut;

            const auto groups = (size_t) (drivenCount + 3) / 4 * 4;
            if (! distortion303)
            {
                // Level compensation against the stage's input, frozen while either side is silent:
                // the measures' ratios four at a time (held to the limits), then the gain from sample
                // to sample.
                for (size_t j = (size_t) drivenCount; j < groups; ++j)
                    squaresIn[j] = squaresOut[j] = 1.0f;
                Lanes ratios;
                for (size_t j = 0; j < groups; j += 4)
                    storeFloat4 (ratios.data() + j, limitOf (sqrtOf (loadFloat4 (squaresIn.data() + j) / loadFloat4 (squaresOut.data() + j)), DriveTuning::levelLowest, DriveTuning::levelHighest));
                auto gain = levelGain;
                for (size_t j = 0; j < (size_t) drivenCount; ++j)
                {
                    if (squaresIn[j] > DriveTuning::levelFloor && squaresOut[j] > DriveTuning::levelFloor)
                        gain += (ratios[j] - gain) * c200ms;
                    outs[j] *= gain;
                }
                levelGain = gain;
            }

            // 4. Into the signal: dry and wet shares, then the stage's mix; four at a time when the
            // stage drives every sample of the chunk (always when the fades rest).
            if (atRest || drivenCount == m)
            {
                for (size_t j = (size_t) drivenCount; j < groups; ++j)
                {
                    outs[j] = dryRefs[j] = 0.0f;
                    if constexpr (! atRest)
                        wets[j] = mixes[j] = 0.0f;
                }
                std::array<float, chunkSize + 8> in;
                std::copy (x, x + m, in.begin());
                std::fill (in.begin() + m, in.begin() + (long) groups, 0.0f);
                const auto wetsAt = [&] (size_t j)
                {
                    if constexpr (atRest)
                        return Float4 {} + smoothWet;
                    else
                        return loadFloat4 (wets.data() + j);
                };
                const auto mixesAt = [&] (size_t j)
                {
                    if constexpr (atRest)
                        return Float4 {} + smoothMix;
                    else
                        return loadFloat4 (mixes.data() + j);
                };
                for (size_t j = 0; j < groups; j += 4)
                {
                    const auto xs = loadFloat4 (in.data() + j);
                    const auto dryRef = loadFloat4 (dryRefs.data() + j);
                    storeFloat4 (in.data() + j, xs + ((dryRef + (loadFloat4 (outs.data() + j) / inputScale - dryRef) * wetsAt (j)) - xs) * mixesAt (j));
                }
                std::copy (in.begin(), in.begin() + m, x);
            }
            else
            {
                for (size_t j = 0; j < (size_t) drivenCount; ++j)
                {
                    auto& xi = x[driven[j]];
                    xi += ((dryRefs[j] + (outs[j] / inputScale - dryRefs[j]) * wets[j]) - xi) * mixes[j];
                }
            }

            // The newest inputs and outputs stay at the front of the lines for the next chunk.
            std::copy (historyLine.begin() + m, historyLine.begin() + m + historyKept, historyLine.begin());
            for (auto& line : phaseLines)
                std::copy (line.begin() + oversampledCount, line.begin() + oversampledCount + phaseKept, line.begin());
        };
        if (fadesHeld)
            shapeDriven (std::true_type {});
        else
            shapeDriven (std::false_type {});
    }

    double EffectsChain::targetDelayFor (const EffectsSettings& s, double bpm) const noexcept
    {
        return limit (s.delayBeats * 60.0 / limit (bpm, 20.0, 400.0) * sampleRate, 1.0, (double) delayLeft.size() - 4.0);
    }

    void EffectsChain::passIdleDelay (const float* left, float* right, int n, double targetDelay) noexcept
    {
        if (right != nullptr)
            std::copy (left, left + n, right);
        writeIndex = (int) (((long long) writeIndex + n) % (long long) delayLeft.size());
        if (n != glideBlockLength)
        {
            glideBlockLength = n;
            glideOverBlock = std::pow (1.0 - delayTimeCoef, (double) n);
        }
        currentDelay = targetDelay + (currentDelay - targetDelay) * glideOverBlock;
    }

    bool EffectsChain::restsThrough (const float* left, int n, const EffectsSettings& s) const noexcept
    {
        // What the whole pass checks on its way through, for settings it already took: the drive's
        // skip (its lines found at rest before), the EQ's and the idle delay's.
        if (! (restingSilent && offAndAtRest() && eq.restsWith (s) && ! s.delayOn && ! delayHasContent && ! snapDelay && currentDelay >= 0.0 && dryGain == 1.0f && wetGain == 0.0f && delayOnGain == 0.0f))
            return false;
        return filtersRestOnSilence() && allPlusZero (left, n);
    }

    void EffectsChain::process (float* left, float* right, int n, const EffectsSettings& s, double bpm, std::uint64_t settingsSerial) noexcept
    {
        if (settingsSerial != 0 && settingsSerial == passedSerial && ! delayLeft.empty() && n >= 1 && left != nullptr && restsThrough (left, n, s))
        {
            // The whole pass with these settings would take every stage's skip.
            dryIndex = (dryIndex + n) & 31;
            passIdleDelay (left, right, n, targetDelayFor (s, bpm));
            return;
        }
        process (left, right, n, s, bpm);
        passedSerial = settingsSerial;
    }

    void EffectsChain::process (float* left, float* right, int n, const EffectsSettings& s, double bpm) noexcept
    {
        passedSerial = 0;
        if (delayLeft.empty() || n < 1 || left == nullptr)
            return;

        const auto fs = sampleRate;
        const auto fade = delayFadeCoef;
        updateDrive (s, ! s.distPre);

        const auto fb = limit (s.delayFeedback, 0.0f, 0.9f);
        const auto mixBits = std::bit_cast<std::uint32_t> (s.delayMix), feedbackBits = std::bit_cast<std::uint32_t> (fb);
        if (! mixGains.valid || mixBits != mixGains.mixBits || feedbackBits != mixGains.feedbackBits)
        {
            const auto theta = limit (s.delayMix, 0.0f, 1.0f) * static_cast<float> (pi) / 2.0f;
            mixGains = { mixBits, feedbackBits, true, std::cos (theta), std::sqrt (1.0f - 0.8f * fb * fb) * std::sin (theta) };
        }
        const auto dryTarget = s.delayOn ? mixGains.dry : 1.0f;
        const auto wetGainTarget = s.delayOn ? mixGains.wet : 0.0f;
        const auto onTarget = s.delayOn ? 1.0f : 0.0f;
        if (snapDelay)
        {
            dryGain = dryTarget;
            wetGain = wetGainTarget;
            delayOnGain = onTarget;
        }

        const auto length = (int) delayLeft.size();
        const auto targetDelay = targetDelayFor (s, bpm);
        if (currentDelay < 0.0 || snapDelay)
            currentDelay = targetDelay;
        snapDelay = false;

        const auto hpCoef = highPassKept.of (s.delayHighPass, fs, [] (float position)
                                             { return (double) delayFeedbackHighPassHz (position); });
        const auto lpCoef = lowPassKept.of (s.delayTone, fs, [] (float position)
                                            { return (double) delayFeedbackLowPassHz (position); });
        const auto timeCoef = delayTimeCoef;

        shapeBlock (left, n, 1.0f);

        eq.process (left, n, s);

        // A delay that is off, faded and emptied passes the block on unchanged: skip the lines and
        // only move on their write position and the time glide as the loop below would.
        if (! s.delayOn && ! delayHasContent && dryGain == 1.0f && wetGain == 0.0f && delayOnGain == 0.0f)
        {
            passIdleDelay (left, right, n, targetDelay);
            return;
        }

        const auto pingPongGain = std::sqrt (1.0f + fb * fb);
        // The states live in locals through the loop, so they stay in registers; the lines are
        // never the caller's buffers.
        float* __restrict lineL = delayLeft.data();
        float* __restrict lineR = delayRight.data();
        auto onGain = delayOnGain, dry = dryGain, wetG = wetGain;
        auto delay = currentDelay;
        auto highPassed = feedbackHighPass, lowPassed = feedbackLowPass;
        auto at = writeIndex;

        // A fade or glide whose step leaves its value as it is (bit for bit) keeps that value for
        // the whole block, so the loop then takes the values as they stand and their products once.
        const auto stepRests = [] (auto value, auto target, auto coef)
        {
            using Bits = std::conditional_t<sizeof (value) == 4, std::uint32_t, std::uint64_t>;
            return std::bit_cast<Bits> (value + (target - value) * coef) == std::bit_cast<Bits> (value);
        };
        const auto settled = stepRests (onGain, onTarget, fade) && stepRests (dry, dryTarget, fade) && stepRests (wetG, wetGainTarget, fade) && stepRests (delay, targetDelay, timeCoef);
        const auto feedGain = s.delayPingPong ? fb * fb : fb;
        const auto wetPingPong = wetG * pingPongGain;

        // The feedback filters' step on what goes into the left line; a value that is not finite
        // clears them and writes 0.
        const auto filterFeedback = [&] (float w)
        {
            highPassed += (w - highPassed) * hpCoef;
            w -= highPassed;
            lowPassed += (w - lowPassed) * lpCoef;
            w = lowPassed;
            if (! std::isfinite (w))
            {
                w = 0.0f;
                highPassed = lowPassed = 0.0f;
            }
            return w;
        };

        // One sample's outputs from its dry part and its reads, with the wet gain of both sides.
        const auto emit = [&] (auto pingPongTag, auto stereoTag, int i, float dryPart, float wetPart, float readL, float readR)
        {
            float outL, outR;
            if constexpr (decltype (pingPongTag)::value)
            {
                outL = dryPart + wetPart * readL;
                outR = dryPart + wetPart * readR;
            }
            else
            {
                outL = outR = dryPart + wetPart * readL;
            }
            if constexpr (decltype (stereoTag)::value)
            {
                left[i] = outL;
                right[i] = outR;
            }
            else
            {
                left[i] = 0.5f * (outL + outR);
            }
        };

        // The loop for one combination of settled, ping-pong and a right output, each fixed for
        // the block.
        const auto run = [&] (auto settledTag, auto pingPongTag, auto stereoTag)
        {
            constexpr bool atRest = decltype (settledTag)::value;
            constexpr bool pingPong = decltype (pingPongTag)::value;
            for (int i = 0; i < n; ++i)
            {
                const auto x = left[i];
                if constexpr (! atRest)
                {
                    onGain += (onTarget - onGain) * fade;
                    dry += (dryTarget - dry) * fade;
                    wetG += (wetGainTarget - wetG) * fade;
                    delay += (targetDelay - delay) * timeCoef;
                }

                auto pos = (double) at - delay;
                while (pos < 0.0)
                    pos += length;
                const auto a = std::min ((int) pos, length - 1);
                const auto b = a + 1 < length ? a + 1 : 0;
                const auto frac = static_cast<float> (pos - a);
                const auto readL = lineL[a] + (lineL[b] - lineL[a]) * frac;
                const auto readR = pingPong ? lineR[a] + (lineR[b] - lineR[a]) * frac : 0.0f;

                lineL[at] = filterFeedback (x * onGain + feedGain * (pingPong ? readR : readL));
                lineR[at] = pingPong ? (std::isfinite (readL) ? readL : 0.0f) : 0.0f;
                if (++at == length)
                    at = 0;

                const auto wetPart = pingPong ? (atRest ? wetPingPong : wetG * pingPongGain) : wetG;
                emit (pingPongTag, stereoTag, i, dry * x, wetPart, readL, readR);
            }
        };
        // At rest with the read position more than a chunk away from the write position on both
        // sides, no sample of a chunk reads what the chunk writes: the loop then goes in passes,
        // the reads first (four at a time where four neighbours lie in a row), then the feedback
        // filters from sample to sample, then the outputs, each sample's values as the loop above
        // gives them.
        constexpr int passChunk = 64;
        const auto readsAhead = delay >= passChunk + 2.0 && delay <= (double) (length - passChunk - 2);
        const auto runInPasses = [&] (auto pingPongTag, auto stereoTag)
        {
            constexpr bool pingPong = decltype (pingPongTag)::value;
            for (int start = 0; start < n; start += passChunk)
            {
                const auto m = std::min (passChunk, n - start);
                std::array<int, passChunk> from;
                std::array<float, passChunk> fracs, readsL, readsR, written;
                // Two samples at a time in double: the write positions (whole numbers, so exact),
                // one length added where the read position falls before the line's start (once is
                // enough: the delay is shorter than the line), and the whole part, held at
                // length - 1 (the same as holding the position there first, as it is not negative).
                const Double2 lengths { (double) length, (double) length }, lasts = lengths - 1.0;
                auto to = (double) at + Double2 { 0.0, 1.0 };
                for (int j = 0; j < m; j += 2, to += 2.0)
                {
                    const auto wrapped = to - (Double2) ((Bits2) (to >= lengths) & (Bits2) lengths);
                    auto pos = wrapped - delay;
                    pos += (Double2) ((Bits2) (pos < 0.0) & (Bits2) lengths);
                    const auto a = __builtin_convertvector(pos < lasts ? pos : lasts, Int2);
                    std::memcpy (from.data() + j, &a, sizeof a);
                    const auto frac = __builtin_convertvector(pos - __builtin_convertvector(a, Double2), Float2);
                    std::memcpy (fracs.data() + j, &frac, sizeof frac);
                }
                const auto readOne = [&] (int j)
                {
                    const auto a = from[(size_t) j];
                    const auto b = a + 1 < length ? a + 1 : 0;
                    const auto frac = fracs[(size_t) j];
                    readsL[(size_t) j] = lineL[a] + (lineL[b] - lineL[a]) * frac;
                    if constexpr (pingPong)
                        readsR[(size_t) j] = lineR[a] + (lineR[b] - lineR[a]) * frac;
                };
                int j = 0;
                for (; j + 4 <= m; j += 4)
                {
                    const auto a = from[(size_t) j];
                    if (from[(size_t) j + 1] == a + 1 && from[(size_t) j + 2] == a + 2 && from[(size_t) j + 3] == a + 3 && a + 4 < length)
                    {
                        const auto frac = loadFloat4 (fracs.data() + j);
                        const auto l0 = loadFloat4 (lineL + a);
                        storeFloat4 (readsL.data() + j, l0 + (loadFloat4 (lineL + a + 1) - l0) * frac);
                        if constexpr (pingPong)
                        {
                            const auto r0 = loadFloat4 (lineR + a);
                            storeFloat4 (readsR.data() + j, r0 + (loadFloat4 (lineR + a + 1) - r0) * frac);
                        }
                    }
                    else
                    {
                        for (int k = j; k < j + 4; ++k)
                            readOne (k);
                    }
                }
                for (; j < m; ++j)
                    readOne (j);

                const auto* x = left + start;
                const auto& fed = pingPong ? readsR : readsL;
                for (int i = 0; i < m; ++i)
                    written[(size_t) i] = x[i] * onGain + feedGain * fed[(size_t) i];
                for (int i = 0; i < m; ++i)
                    written[(size_t) i] = filterFeedback (written[(size_t) i]);
                // Into the lines in the runs the ring's end leaves: the left line what the filters
                // gave, the right one (ping-pong) each finite left read.
                for (int i = 0; i < m;)
                {
                    const auto inRing = std::min (m - i, length - at);
                    std::copy (written.begin() + i, written.begin() + i + inRing, lineL + at);
                    if constexpr (pingPong)
                        for (int k = 0; k < inRing; ++k)
                        {
                            const auto readL = readsL[(size_t) (i + k)];
                            lineR[at + k] = std::isfinite (readL) ? readL : 0.0f;
                        }
                    else
                        std::fill (lineR + at, lineR + at + inRing, 0.0f);
                    i += inRing;
                    at += inRing;
                    if (at == length)
                        at = 0;
                }

                for (int i = 0; i < m; ++i)
                    emit (pingPongTag, stereoTag, start + i, dry * left[start + i], pingPong ? wetPingPong : wetG,
                          readsL[(size_t) i], pingPong ? readsR[(size_t) i] : 0.0f);
            }
        };
        const auto runOne = [&] (auto settledTag, auto pingPongTag, auto stereoTag)
        {
            if constexpr (decltype (settledTag)::value)
                if (readsAhead)
                {
                    runInPasses (pingPongTag, stereoTag);
                    return;
                }
            run (settledTag, pingPongTag, stereoTag);
        };
        const auto withStereo = [&] (auto settledTag, auto pingPongTag)
        {
            if (right != nullptr)
                runOne (settledTag, pingPongTag, std::true_type {});
            else
                runOne (settledTag, pingPongTag, std::false_type {});
        };
        const auto withPingPong = [&] (auto settledTag)
        {
            if (s.delayPingPong)
                withStereo (settledTag, std::true_type {});
            else
                withStereo (settledTag, std::false_type {});
        };
        if (settled)
            withPingPong (std::true_type {});
        else
            withPingPong (std::false_type {});
        delayOnGain = onGain;
        dryGain = dry;
        wetGain = wetG;
        currentDelay = delay;
        feedbackHighPass = highPassed;
        feedbackLowPass = lowPassed;
        writeIndex = at;

        if (! s.delayOn && delayOnGain < 1.0e-4f && wetGain < 1.0e-4f)
        {
            if (delayHasContent)
                clearDelay();
            delayHasContent = false;
            // The fades end here (a step of less than 1e-4 on the dry side, and none on the wet side
            // now that the lines are empty), so later blocks can pass the signal on untouched.
            dryGain = 1.0f;
            wetGain = delayOnGain = 0.0f;
        }
        else
        {
            delayHasContent = true;
        }
    }

}   // namespace qarn::audio
