// Eight floats or four doubles handled as one value, with the lane functions of VectorMath.h on
// them: the drive stage's oversampler and the kick run on these where the processor has AVX2
// (chosen at run time).
#pragma once

#include <cstdint>
#include <cstring>

#include "sound/VectorMath.h"

// Every function on eight lanes is always inlined into a function built for AVX2, where the lanes
// are one register; none is ever called with them as arguments, so the warning that such a call
// would pass them differently without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qarn::audio
{
    using Float8 = float __attribute__ ((vector_size (32)));
    using Bits8 = std::uint32_t __attribute__ ((vector_size (32)));

    /** V's lanes from p (unaligned): a Float4 or a Float8. */
    template <typename V>
    [[nodiscard, gnu::always_inline]] inline V loadLanes (const float* p) noexcept
    {
        V v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    template <typename V>
    [[gnu::always_inline]] inline void storeLanes (float* p, const V& v) noexcept
    {
        std::memcpy (p, &v, sizeof v);
    }

    [[nodiscard, gnu::always_inline]] inline Float8 absOf (const Float8& v) noexcept
    {
        return (Float8) ((Bits8) v & 0x7fffffffu);
    }

    template <typename Function>
    [[nodiscard, gnu::always_inline]] inline Float8 eachLane (const Float8& v, Function&& f) noexcept
    {
        return Float8 { f (v[0]), f (v[1]), f (v[2]), f (v[3]), f (v[4]), f (v[5]), f (v[6]), f (v[7]) };
    }

    /** expOfSmall of VectorMath.h on eight lanes, step for step, so every lane gives its bits. */
    [[nodiscard, gnu::always_inline]] inline Float8 expOfSmall (const Float8& y) noexcept
    {
        const Float8 shifted = y * 1.44269504f + 12582912.0f;
        const Float8 n = shifted - 12582912.0f;
        const Float8 r = (y - n * 0.693359375f) - n * -2.12194440e-4f;
        const Float8 series = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
        const Bits8 twoToN = ((Bits8) shifted << 23) + 0x3f800000u;
        return series * (Float8) twoToN;
    }

    /** tanhOf of VectorMath.h on eight lanes, step for step, so every lane gives its bits. */
    [[nodiscard, gnu::always_inline]] inline Float8 tanhOf (const Float8& x) noexcept
    {
        const Float8 a = absOf (x);
        const Float8 s = a * a;
        constexpr float c21 = (float) (18888466084.0 / 194896477400625.0), c19 = (float) (-443861162.0 / 1856156927625.0);
        constexpr float c17 = (float) (6404582.0 / 10854718875.0), c15 = (float) (-929569.0 / 638512875.0);
        constexpr float c13 = (float) (21844.0 / 6081075.0), c11 = (float) (-1382.0 / 155925.0), c9 = (float) (62.0 / 2835.0);
        constexpr float c7 = (float) (-17.0 / 315.0), c5 = (float) (2.0 / 15.0), c3 = (float) (-1.0 / 3.0);
        const Float8 series = ((((((((c21 * s + c19) * s + c17) * s + c15) * s + c13) * s + c11) * s + c9) * s + c7) * s + c5) * s + c3;
        const Float8 small = a + a * s * series;
        const Float8 held = a < 10.0f ? a : 10.0f;
        const Float8 large = 1.0f - 2.0f / (expOfSmall (held + held) + 1.0f);
        const Float8 t = a >= 0.7f ? large : small;
        return (Float8) ((Bits8) t | ((Bits8) x & 0x80000000u));
    }

    using Double4 = double __attribute__ ((vector_size (32)));
    using Bits4x64 = std::uint64_t __attribute__ ((vector_size (32)));

    /** expLanes of VectorMath.h on four doubles, step for step, so every lane gives its bits. */
    [[nodiscard, gnu::always_inline]] inline Double4 expLanes (const Double4& x) noexcept
    {
        constexpr double log2e = 1.4426950408889634;
        constexpr double shifter = 6755399441055744.0;
        constexpr double ln2High = 6.93147180369123816490e-01;
        constexpr double ln2Low = 1.90821492927058770002e-10;
        const Double4 shifted = x * log2e + shifter;
        const Double4 n = shifted - shifter;
        const Double4 r = (x - n * ln2High) - n * ln2Low;
        const Double4 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const Double4 series = ((1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0))) + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0))) + r8 * ((1.0 / 40320.0 + r * (1.0 / 362880.0)) + r2 * (1.0 / 3628800.0 + r * (1.0 / 39916800.0)));
        const Bits4x64 twoToN = ((Bits4x64) shifted << 52) + 0x3ff0000000000000ull;
        return series * (Double4) twoToN;
    }

    /** tanhLanes of VectorMath.h on four doubles, step for step, so every lane gives its bits. */
    [[nodiscard, gnu::always_inline]] inline Double4 tanhLanes (const Double4& x) noexcept
    {
        const Bits4x64 sign = (Bits4x64) x & 0x8000000000000000ull;
        const Double4 a = (Double4) ((Bits4x64) x & 0x7fffffffffffffffull);
        const Double4 held = a > 40.0 ? 40.0 : a;
        const Double4 e = expLanes (held + held);
        Double4 t = (e - 1.0) / (e + 1.0);
        t = a < 1.0e-6 ? a : t;
        return (Double4) ((Bits4x64) t | sign);
    }

    /** True when the processor runs AVX2 code. Safe from static constructors too: the processor
        is asked first. */
    [[nodiscard]] inline bool processorHasAvx2() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2");
    }
}

#pragma GCC diagnostic pop
