// Small conversions and curves shared by the pedals and the chain engine.
#pragma once

#include "sound/VectorMath.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace stomp::dsp
{

    constexpr float pi = 3.14159265358979323846f;

    /** Whether the processor and the system offer AVX-512 with its forms for 128-bit vectors, whose
        thirty-two registers let the longest sample loops keep their state out of memory. Code for
        them is built beside the plain SSE2 code and chosen at run time. */
    [[nodiscard]] inline bool hasWideRegisters() noexcept
    {
        return qarn::audio::processorHasAvx512Vl();
    }

    namespace detail
    {
        /** body() built for AVX-512. body must be always_inline, so that all of it is built so; the
            files that use this are compiled without fused multiply-adds, so every operation rounds
            as in the plain build. */
        template <typename Body>
#if defined(__x86_64__) && defined(__GNUC__)
        __attribute__ ((target ("avx512f,avx512vl"), noinline))
#endif
        void
        inWideRegisters (Body& body) noexcept
        {
            body();
        }
    }   // namespace detail

    /** Runs body (an always_inline lambda) in its AVX-512 build when wide, else in the plain one. */
    template <typename Body>
    inline void withRegisters (bool wide, Body&& body) noexcept
    {
        if (wide)
            detail::inWideRegisters (body);
        else
            body();
    }

    /** dB to linear gain; -96 dB and below is exactly silence. */
    [[nodiscard]] inline float dbToGain (float db) noexcept
    {
        return db <= -96.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
    }

    /** Antiderivative of clamping to +-1, for the anti-aliased hard clipper. */
    [[nodiscard]] inline double hardClipIntegral (double u) noexcept
    {
        const auto a = std::abs (u);
        return a <= 1.0 ? u * u * 0.5 : a - 0.5;
    }

    /** Output compensation of a saturating stage: up to maxDb as the drive gain g rises through
        rangeDb, following a square-root curve so that the first dB of drive are compensated most. */
    [[nodiscard]] inline float makeupGain (float g, float rangeDb, float maxDb) noexcept
    {
        const auto r = std::clamp (20.0f * std::log10 (std::max (1.0f, g)) / rangeDb, 0.0f, 1.0f);
        return std::pow (10.0f, std::sqrt (r) * maxDb / 20.0f);
    }

    /** The 5 ms smoothing of a per-block value, applied once for a block of n samples. */
    [[nodiscard]] inline float blockSmooth (float current, float target, int n, double rate) noexcept
    {
        const auto amount = 1.0 - std::exp (-static_cast<double> (n) / (rate * 0.005));
        return current + (target - current) * static_cast<float> (amount);
    }

    /** x held to +-limit; NaN passes through. The choices of std::clamp (x, -limit, limit). */
    [[nodiscard]] inline float holdWithin (float x, float limit) noexcept
    {
        return std::min (std::max (x, -limit), limit);
    }

    /** The same on every lane of a vector of floats, with the same result as the float form. */
    template <typename Lanes>
    [[nodiscard]] inline Lanes holdWithin (Lanes x, float limit) noexcept
    {
#if defined(__SSE__)
        // maxps (a, b) is a > b ? a : b and minps (a, b) is a < b ? a : b, NaN in b included: the
        // choices below in one step each, where the compiler otherwise builds them from a comparison
        // and three logic steps on the amp's feedback.
        if constexpr (std::is_same_v<Lanes, qarn::audio::Float4>)
            return (Lanes) _mm_min_ps (_mm_set1_ps (limit), _mm_max_ps (_mm_set1_ps (-limit), (__m128) x));
#endif
        const Lanes low = x < -limit ? -limit : x;   // std::max (x, -limit)
        return limit < low ? limit : low;            // std::min (low, limit)
    }

    /** tanh to float precision (within 4e-7 of the true value) as a 13/6 minimax rational: no library
        call and no branch, so the saturating pedals, which call it once or more per sample and channel,
        stay cheap. Beyond +-7.9 the result is +-1 in float anyway; NaN stays NaN. Value is a float or
        a vector of floats (qarn::audio::Float4): every lane then gets the float's result bit for bit. */
    template <typename Value>
    [[nodiscard]] inline Value hyperbolicTangentOf (Value x) noexcept
    {
        const Value v = holdWithin (x, 7.90531110763549805f);
        const Value v2 = v * v;

        Value p = v2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
        p = p * v2 - 8.60467152213735e-11f;
        p = p * v2 + 5.12229709037114e-08f;
        p = p * v2 + 1.48572235717979e-05f;
        p = p * v2 + 6.37261928875436e-04f;
        p = p * v2 + 4.89352455891786e-03f;

        Value q = v2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
        q = q * v2 + 2.26843463243900e-03f;
        q = q * v2 + 4.89352518554385e-03f;

        return v * p / q;
    }

    /** tan x of four floats, each lane bit for bit std::tan of its float. For magnitudes from 2^-13
        to 0.6744, where the C library's float tangent needs no argument reduction, its polynomial
        runs on the lanes, operation for operation in float (the tone filters ask for cutoffs up to
        0.3 of the rate there at 4x and above). Any other lane is handed to std::tan. */
    [[nodiscard]] inline qarn::audio::Float4 tangentOf (qarn::audio::Float4 x) noexcept
    {
        using qarn::audio::Float4;
        using Lanes = std::int32_t __attribute__ ((vector_size (16)));

        const Float4 z = x * x;
        const Float4 s = z * x;
        const Float4 w = z * z;
        Float4 p = w * 2.590730582596734e-05f + 7.14072521077469e-05f;
        p = p * w + 2.464631397742778e-04f;
        p = p * w + 1.45620945841074e-03f;
        p = p * w + 8.863239549100399e-03f;
        p = p * w + 5.396825447678566e-02f;
        Float4 q = w * -1.8558637748355977e-05f + 7.817944424459711e-05f;
        q = q * w + 5.880412645637989e-04f;
        q = q * w + 3.5920790396630764e-03f;
        q = q * w + 2.1869488060474396e-02f;
        q = q * w + 1.3333334028720856e-01f;
        const Float4 r = (p * z + q) * s * z;
        Float4 t = x + (s * 3.333333432674408e-01f + r);

        const Lanes magnitude = (Lanes) x & 0x7fffffff;
        const Lanes inReach = (magnitude > 0x38ffffff) & (magnitude <= 0x3f2ca13f);
        if ((inReach[0] & inReach[1] & inReach[2] & inReach[3]) == 0)
            for (int k = 0; k < 4; ++k)
                if (inReach[k] == 0)
                    t[k] = std::tan (x[k]);
        return t;
    }

    namespace detail
    {
        /** 2^(j/32) for j = 0..31, each less j x 2^47 in its bits: adding the shifted whole number of
            the argument's 32nds puts 2^(k/32) together from one entry and an exponent step. */
        inline constexpr auto twoToTheThirtySecondths = []
        {
            constexpr double powers[] = {
                0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
                0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
                0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
                0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
                0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
                0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
                0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
                0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0
            };
            std::array<std::uint64_t, 32> table {};
            for (std::uint64_t j = 0; j < 32; ++j)
                table[j] = std::bit_cast<std::uint64_t> (powers[j]) - (j << 47);
            return table;
        }();

        /** 2^x of two doubles that come from floats below 128 in magnitude: 2^(k/32) from the table
            times a cubic in the rest r (|r| <= 1/64), the steps of the C library's float exp2 without
            fused multiply-adds. */
        [[nodiscard]] inline qarn::audio::Double2 exp2OfFloats (qarn::audio::Double2 x) noexcept
        {
            using qarn::audio::Bits2;
            using qarn::audio::Double2;
            constexpr double shifter = 0x1.8p+47;   // 1.5 x 2^52 / 32: adding it rounds to 32nds
            const Double2 shifted = x + shifter;
            const Bits2 k = (Bits2) shifted;
            const Double2 r = x - (shifted - shifter);
            Bits2 scale { twoToTheThirtySecondths[k[0] & 31], twoToTheThirtySecondths[k[1] & 31] };
            scale += k << 47;
            const Double2 z = 0x1.c6af84b912394p-5 * r + 0x1.ebfce50fac4f3p-3;
            const Double2 r2 = r * r;
            Double2 y = 0x1.62e42ff0c52d6p-1 * r + 1.0;
            y = z * r2 + y;
            return y * (Double2) scale;
        }
    }   // namespace detail

    /** 2^x of four floats, each lane bit for bit std::exp2 of its float: below 128 in magnitude the
        lanes take the C library's steps in double (which match its fused form on every float there),
        any other lane, NaN included, is handed to std::exp2. */
    [[nodiscard]] inline qarn::audio::Float4 exp2Of (qarn::audio::Float4 x) noexcept
    {
        using qarn::audio::Double2;
        using qarn::audio::Float2;
        using qarn::audio::Float4;
        using Lanes = std::int32_t __attribute__ ((vector_size (16)));

        const Double2 low = __builtin_convertvector(__builtin_shufflevector (x, x, 0, 1), Double2);
        const Double2 high = __builtin_convertvector(__builtin_shufflevector (x, x, 2, 3), Double2);
        const Float2 lowResult = __builtin_convertvector(detail::exp2OfFloats (low), Float2);
        const Float2 highResult = __builtin_convertvector(detail::exp2OfFloats (high), Float2);
        Float4 e = __builtin_shufflevector (lowResult, highResult, 0, 1, 2, 3);

        const Lanes inReach = ((Lanes) x & 0x7fffffff) < 0x43000000;
        if ((inReach[0] & inReach[1] & inReach[2] & inReach[3]) == 0)
            for (int k = 0; k < 4; ++k)
                if (inReach[k] == 0)
                    e[k] = std::exp2 (x[k]);
        return e;
    }

    [[nodiscard]] inline float hyperbolicTangent (float x) noexcept
    {
        return hyperbolicTangentOf (x);
    }

    /** sin(pi u) for any float u, to float precision (within 3e-7): the argument is reduced to the
        nearest half period and a Taylor series to the 13th power covers +-pi/2 (the first term left
        out is below 1e-9). The folder calls it up to seven times per sample and channel, so the
        reduction stays in integer arithmetic rather than calling into libm. */
    [[nodiscard]] float sinPiOfLarge (float u) noexcept;

    /** The largest magnitude sinPiNear() takes: 2^22, where a float's fraction has run out. */
    inline constexpr float sinPiNearLimit = 4194304.0f;

    /** sin(pi u) for |u| below sinPiNearLimit; anything else (NaN included) is undefined. It takes no
        branch, so a loop of them runs on several samples at once. */
    [[nodiscard]] inline float sinPiNear (float u) noexcept
    {
        const auto k = static_cast<int> (u + std::copysign (0.5f, u));   // the nearest whole number
        const auto r = (u - static_cast<float> (k)) * pi;                // -pi/2 .. pi/2
        const auto r2 = r * r;

        auto p = 1.0f / 6227020800.0f;   // 1/13!
        p = p * r2 - 1.0f / 39916800.0f;
        p = p * r2 + 1.0f / 362880.0f;
        p = p * r2 - 1.0f / 5040.0f;
        p = p * r2 + 1.0f / 120.0f;
        p = p * r2 - 1.0f / 6.0f;
        p = p * r2 + 1.0f;

        // Odd half periods change the sign. A product with +-1 is exact, and unlike a choice between
        // r p and -r p it leaves the processor nothing to guess about a signal's next sample.
        return r * p * static_cast<float> (1 - 2 * (k & 1));
    }

    [[nodiscard]] inline float sinPi (float u) noexcept
    {
        if (! (std::abs (u) < sinPiNearLimit))   // 2^22 and beyond, infinities and NaN: too rare to matter
            return sinPiOfLarge (u);
        return sinPiNear (u);
    }

    /** Equal within one float epsilon of the larger magnitude (or within the smallest normal float);
        values that are not finite are equal only when identical. */
    [[nodiscard]] inline bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min() || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

}   // namespace stomp::dsp
