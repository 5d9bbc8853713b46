// Four or eight floats (or two or four doubles) handled as one value, and the exponential and
// tanh on them: the drive stage shapes many values at once with these, the kick shapes its
// samples, and the voice works out several samples' filter coefficients at once. The eight-float
// and four-double forms are one register only where the processor has AVX2: they are used only
// inside functions built for it and chosen at run time (see processorHasAvx2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// A function taking or giving an eight-float value is always inlined into one built for AVX2,
// where the lanes are one register; none is ever called with them as arguments, so the warning
// that such a call would pass them differently without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qarn::audio
{
    // The compiler's vector extension: arithmetic and comparisons work lane by lane, a
    // comparison gives a lane mask of all ones or all zeros, mask ? a : b picks per lane, and a
    // cast between vectors of the same size keeps the bits. On x86-64 the 16-byte forms are SSE2
    // registers.
    using Float4 = float __attribute__ ((vector_size (16)));
    using Bits4 = std::uint32_t __attribute__ ((vector_size (16)));
    using Double2 = double __attribute__ ((vector_size (16)));
    using Bits2 = std::uint64_t __attribute__ ((vector_size (16)));
    using Float8 = float __attribute__ ((vector_size (32)));
    using Bits8 = std::uint32_t __attribute__ ((vector_size (32)));
    using Double4 = double __attribute__ ((vector_size (32)));
    using Bits4x64 = std::uint64_t __attribute__ ((vector_size (32)));

    /** The lane count and the same-sized vector of unsigned lanes of each lane type. */
    template <typename V>
    struct LaneTraits;
    template <>
    struct LaneTraits<Float4>
    {
        using Bits = Bits4;
        using Lane = float;
        static constexpr std::size_t lanes = 4;
    };
    template <>
    struct LaneTraits<Float8>
    {
        using Bits = Bits8;
        using Lane = float;
        static constexpr std::size_t lanes = 8;
    };
    template <>
    struct LaneTraits<Double2>
    {
        using Bits = Bits2;
        using Lane = double;
        static constexpr std::size_t lanes = 2;
    };
    template <>
    struct LaneTraits<Double4>
    {
        using Bits = Bits4x64;
        using Lane = double;
        static constexpr std::size_t lanes = 4;
    };

    template <typename V>
    concept FloatLanes = std::is_same_v < typename LaneTraits<V>::Lane,
    float > ;
    template <typename V>
    concept DoubleLanes = std::is_same_v < typename LaneTraits<V>::Lane,
    double > ;

    /** V's lanes from p (unaligned). */
    template <FloatLanes V>
    [[nodiscard, gnu::always_inline]] inline V loadLanes (const float* p) noexcept
    {
        V v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    template <FloatLanes V>
    [[gnu::always_inline]] inline void storeLanes (float* p, const V& v) noexcept
    {
        std::memcpy (p, &v, sizeof v);
    }

    [[nodiscard]] inline Float4 loadFloat4 (const float* p) noexcept
    {
        return loadLanes<Float4> (p);
    }

    inline void storeFloat4 (float* p, Float4 v) noexcept
    {
        storeLanes (p, v);
    }

    template <FloatLanes V>
    [[nodiscard, gnu::always_inline]] inline V absOf (const V& v) noexcept
    {
        using Bits = typename LaneTraits<V>::Bits;
        return (V) ((Bits) v & 0x7fffffffu);
    }

    namespace detail
    {
        template <typename V, typename Function, std::size_t... lane>
        [[nodiscard, gnu::always_inline]] inline V eachLaneOf (const V& v, Function& f, std::index_sequence<lane...>) noexcept
        {
            return V { f (v[lane])... };
        }
    }

    /** f applied to each lane (for the library functions that have no lane form). */
    template <FloatLanes V, typename Function>
    [[nodiscard, gnu::always_inline]] inline V eachLane (const V& v, Function&& f) noexcept
    {
        return detail::eachLaneOf (v, f, std::make_index_sequence<LaneTraits<V>::lanes> {});
    }

    /** e^x lane by lane for |x| up to about 700: the power of two is split off and the rest,
        within ln 2 / 2 of 0, goes through the exponential series to x^11. The relative error
        stays below 1e-14, so a float made from the result nearly always equals the float of
        the exact value. Arguments outside the range give meaningless results. Every width
        takes the same steps, so every lane gives the same bits. */
    template <DoubleLanes V>
    [[nodiscard, gnu::always_inline]] inline V expLanes (const V& x) noexcept
    {
        using Bits = typename LaneTraits<V>::Bits;
        constexpr double log2e = 1.4426950408889634;
        constexpr double shifter = 6755399441055744.0;           // 1.5 x 2^52: adding it rounds to a whole number
        constexpr double ln2High = 6.93147180369123816490e-01;   // ln 2 in two parts; n x ln2High is exact
        constexpr double ln2Low = 1.90821492927058770002e-10;
        const V shifted = x * log2e + shifter;
        const V n = shifted - shifter;
        const V r = (x - n * ln2High) - n * ln2Low;
        const V r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const V series = ((1.0 + r) + r2 * (1.0 / 2.0 + r * (1.0 / 6.0))) + r4 * ((1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0))) + r8 * ((1.0 / 40320.0 + r * (1.0 / 362880.0)) + r2 * (1.0 / 3628800.0 + r * (1.0 / 39916800.0)));
        // n sits in the low bits of shifted; moved into the exponent field it makes 2^n.
        const Bits twoToN = ((Bits) shifted << 52) + 0x3ff0000000000000ull;
        return series * (V) twoToN;
    }

    /** tanh lane by lane in double: (e^2a - 1) / (e^2a + 1) for a = |x| held at 40 (beyond 20
        the result is 1 to double precision), x itself below 1e-6, and the sign of x: the cases
        of tanhDouble, and like it within 1e-10 of the exact value. A value that is not a number
        stays one. */
    template <DoubleLanes V>
    [[nodiscard, gnu::always_inline]] inline V tanhLanes (const V& x) noexcept
    {
        using Bits = typename LaneTraits<V>::Bits;
        const Bits sign = (Bits) x & 0x8000000000000000ull;
        const V a = (V) ((Bits) x & 0x7fffffffffffffffull);
        const V held = a > 40.0 ? 40.0 : a;
        const V e = expLanes (held + held);
        V t = (e - 1.0) / (e + 1.0);
        t = a < 1.0e-6 ? a : t;
        return (V) ((Bits) t | sign);
    }

    /** e^y lane by lane for 0 <= y <= 20: the power of two is split off and the rest, within
        ln 2 / 2 of 0, goes through the exponential series to y^7 (within a float step). */
    template <FloatLanes V>
    [[nodiscard, gnu::always_inline]] inline V expOfSmall (const V& y) noexcept
    {
        using Bits = typename LaneTraits<V>::Bits;
        const V shifted = y * 1.44269504f + 12582912.0f;   // 1.5 x 2^23: adding it rounds to a whole number
        const V n = shifted - 12582912.0f;
        const V r = (y - n * 0.693359375f) - n * -2.12194440e-4f;   // ln 2 in two parts; n x 0.693359375 is exact
        const V series = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
        const Bits twoToN = ((Bits) shifted << 23) + 0x3f800000u;   // n moved into the exponent field
        return series * (V) twoToN;
    }

    /** tanh lane by lane, within 1.2 float steps of the exact value: below |x| = 0.7 the tanh
        series to x^21, above it 1 - 2 / (e^2|x| + 1) with |x| held at 10 (where tanh rounds to 1),
        and the sign of x. A value that is not a number stays one. */
    template <FloatLanes V>
    [[nodiscard, gnu::always_inline]] inline V tanhOf (const V& x) noexcept
    {
        using Bits = typename LaneTraits<V>::Bits;
        const V a = absOf (x);
        const V s = a * a;
        // the tanh series' coefficients of x^21, x^19, .., x^3, rounded once to float
        constexpr float c21 = (float) (18888466084.0 / 194896477400625.0), c19 = (float) (-443861162.0 / 1856156927625.0);
        constexpr float c17 = (float) (6404582.0 / 10854718875.0), c15 = (float) (-929569.0 / 638512875.0);
        constexpr float c13 = (float) (21844.0 / 6081075.0), c11 = (float) (-1382.0 / 155925.0), c9 = (float) (62.0 / 2835.0);
        constexpr float c7 = (float) (-17.0 / 315.0), c5 = (float) (2.0 / 15.0), c3 = (float) (-1.0 / 3.0);
        const V series = ((((((((c21 * s + c19) * s + c17) * s + c15) * s + c13) * s + c11) * s + c9) * s + c7) * s + c5) * s + c3;
        const V small = a + a * s * series;
        const V held = a < 10.0f ? a : 10.0f;
        const V large = 1.0f - 2.0f / (expOfSmall (held + held) + 1.0f);
        const V t = a >= 0.7f ? large : small;
        return (V) ((Bits) t | ((Bits) x & 0x80000000u));
    }

    /** The same tanh for one float (the curves' fixed offsets, so silence shapes to 0). */
    [[nodiscard]] inline float tanhOf (float x) noexcept
    {
        return tanhOf (Float4 { x, x, x, x })[0];
    }

    /** True when the processor runs AVX2 code, asked once. Safe from static constructors too:
        the processor is asked first. */
    [[nodiscard]] inline bool processorHasAvx2() noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        static const bool has = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
        }();
        return has;
#else
        return false;
#endif
    }

    /** True when the processor runs AVX-512's forms on 128-bit registers (AVX512F and AVX512VL),
        asked once. */
    [[nodiscard]] inline bool processorHasAvx512Vl() noexcept
    {
#if defined(__x86_64__) && defined(__GNUC__)
        static const bool has = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
        }();
        return has;
#else
        return false;
#endif
    }

    /** Two floats and two 32-bit integers, the halves that a Double2 converts to and from. */
    using Float2 = float __attribute__ ((vector_size (8)));
    using Int2 = std::int32_t __attribute__ ((vector_size (8)));

    // Sixteen floats as one value: one register only where the processor has AVX-512, so used only
    // inside functions built for it and chosen at run time (see processorHasAvx512Vl).
    using Float16 = float __attribute__ ((vector_size (64)));
    using Bits16 = std::uint32_t __attribute__ ((vector_size (64)));
    template <>
    struct LaneTraits<Float16>
    {
        using Bits = Bits16;
        using Lane = float;
        static constexpr std::size_t lanes = 16;
    };
}

#pragma GCC diagnostic pop
