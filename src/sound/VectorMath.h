// Four floats (or two doubles) handled as one value, and the exponential and tanh on them: the
// drive stage shapes four values at once with these, and the voice works out two samples' filter
// coefficients at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace qarn::audio
{
    // The compiler's vector extension: arithmetic and comparisons work lane by lane, a
    // comparison gives a lane mask of all ones or all zeros, mask ? a : b picks per lane, and a
    // cast between vectors of the same size keeps the bits. On x86-64 these are SSE2 registers.
    using Float4 = float __attribute__ ((vector_size (16)));
    using Bits4 = std::uint32_t __attribute__ ((vector_size (16)));
    using Double2 = double __attribute__ ((vector_size (16)));
    using Bits2 = std::uint64_t __attribute__ ((vector_size (16)));

    [[nodiscard]] inline Float4 loadFloat4 (const float* p) noexcept
    {
        Float4 v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    inline void storeFloat4 (float* p, Float4 v) noexcept
    {
        std::memcpy (p, &v, sizeof v);
    }

    [[nodiscard]] inline Float4 absOf (Float4 v) noexcept
    {
        return (Float4) ((Bits4) v & 0x7fffffffu);
    }

    /** f applied to each lane (for the library functions that have no lane form). */
    template <typename Function>
    [[nodiscard]] inline Float4 eachLane (Float4 v, Function&& f) noexcept
    {
        return Float4 { f (v[0]), f (v[1]), f (v[2]), f (v[3]) };
    }

    /** e^x lane by lane for |x| up to about 700: the power of two is split off and the rest,
        within ln 2 / 2 of 0, goes through the exponential series to x^11. The relative error
        stays below 1e-14, so a float made from the result nearly always equals the float of
        the exact value. Arguments outside the range give meaningless results. */
    [[nodiscard]] inline Double2 expLanes (Double2 x) noexcept
    {
        constexpr double log2e = 1.4426950408889634;
        constexpr double shifter = 6755399441055744.0;           // 1.5 x 2^52: adding it rounds to a whole number
        constexpr double ln2High = 6.93147180369123816490e-01;   // ln 2 in two parts; n x ln2High is exact
        constexpr double ln2Low = 1.90821492927058770002e-10;
        const Double2 shifted = x * log2e + shifter;
        const Double2 n = shifted - shifter;
        const Double2 r = (x - n * ln2High) - n * ln2Low;
        const Double2 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const Double2 series = ((1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0))) + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0))) + r8 * ((1.0 / 40320.0 + r * (1.0 / 362880.0)) + r2 * (1.0 / 3628800.0 + r * (1.0 / 39916800.0)));
        // n sits in the low bits of shifted; moved into the exponent field it makes 2^n.
        const Bits2 twoToN = ((Bits2) shifted << 52) + 0x3ff0000000000000ull;
        return series * (Double2) twoToN;
    }

    /** tanh lane by lane in double: (e^2a - 1) / (e^2a + 1) for a = |x| held at 40 (beyond 20
        the result is 1 to double precision), x itself below 1e-6, and the sign of x: the cases
        of tanhDouble, and like it within 1e-10 of the exact value. A value that is not a number
        stays one. */
    [[nodiscard]] inline Double2 tanhLanes (Double2 x) noexcept
    {
        const Bits2 sign = (Bits2) x & 0x8000000000000000ull;
        const Double2 a = (Double2) ((Bits2) x & 0x7fffffffffffffffull);
        const Double2 held = a > 40.0 ? 40.0 : a;
        const Double2 e = expLanes (held + held);
        Double2 t = (e - 1.0) / (e + 1.0);
        t = a < 1.0e-6 ? a : t;
        return (Double2) ((Bits2) t | sign);
    }

    /** e^y lane by lane for 0 <= y <= 20: the power of two is split off and the rest, within
        ln 2 / 2 of 0, goes through the exponential series to y^7 (within a float step). */
    [[nodiscard]] inline Float4 expOfSmall (Float4 y) noexcept
    {
        const Float4 shifted = y * 1.44269504f + 12582912.0f;   // 1.5 x 2^23: adding it rounds to a whole number
        const Float4 n = shifted - 12582912.0f;
        const Float4 r = (y - n * 0.693359375f) - n * -2.12194440e-4f;   // ln 2 in two parts; n x 0.693359375 is exact
        const Float4 series = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
        const Bits4 twoToN = ((Bits4) shifted << 23) + 0x3f800000u;   // n moved into the exponent field
        return series * (Float4) twoToN;
    }

    /** tanh of four floats, within 1.2 float steps of the exact value: below |x| = 0.7 the tanh
        series to x^21, above it 1 - 2 / (e^2|x| + 1) with |x| held at 10 (where tanh rounds to 1),
        and the sign of x. A value that is not a number stays one. */
    [[nodiscard]] inline Float4 tanhOf (Float4 x) noexcept
    {
        const Float4 a = absOf (x);
        const Float4 s = a * a;
        // the tanh series' coefficients of x^21, x^19, .., x^3, rounded once to float
        constexpr float c21 = (float) (18888466084.0 / 194896477400625.0), c19 = (float) (-443861162.0 / 1856156927625.0);
        constexpr float c17 = (float) (6404582.0 / 10854718875.0), c15 = (float) (-929569.0 / 638512875.0);
        constexpr float c13 = (float) (21844.0 / 6081075.0), c11 = (float) (-1382.0 / 155925.0), c9 = (float) (62.0 / 2835.0);
        constexpr float c7 = (float) (-17.0 / 315.0), c5 = (float) (2.0 / 15.0), c3 = (float) (-1.0 / 3.0);
        const Float4 series = ((((((((c21 * s + c19) * s + c17) * s + c15) * s + c13) * s + c11) * s + c9) * s + c7) * s + c5) * s + c3;
        const Float4 small = a + a * s * series;
        const Float4 held = a < 10.0f ? a : 10.0f;
        const Float4 large = 1.0f - 2.0f / (expOfSmall (held + held) + 1.0f);
        const Float4 t = a >= 0.7f ? large : small;
        return (Float4) ((Bits4) t | ((Bits4) x & 0x80000000u));
    }

    /** The same tanh for one float (the curves' fixed offsets, so silence shapes to 0). */
    [[nodiscard]] inline float tanhOf (float x) noexcept
    {
        return tanhOf (Float4 { x, x, x, x })[0];
    }
}
