// The diode ladder's cutoff terms four at a time. Built with AVX2 (and without fused
// multiply-add, so every lane rounds as the two-lane form does); the ladder calls it only where
// the processor has AVX2. Nothing here is shared with the code built for the baseline: the only
// functions are made for the four-lane type.
#include "sound/DiodeLadderTerms.h"

#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace qarn::audio
{
    namespace
    {
        using Double4 = double __attribute__ ((vector_size (32)));
        using Terms = DiodeLadder::CutoffTerms;
        // c, z0 .. z4 and the sixteen of w, in this order and nothing between them
        static_assert (std::is_standard_layout_v<Terms> && sizeof (Terms) == 22 * sizeof (double));

        [[gnu::always_inline]] inline void storeAt (Terms* terms, std::size_t field, const void* from, std::size_t bytes) noexcept
        {
            std::memcpy (reinterpret_cast<unsigned char*> (terms) + field * sizeof (double), from, bytes);
        }

        /** Four fields of four samples, held field by field (a lane per sample), written sample by
            sample from field `field` on: a 4 x 4 transposition. */
        [[gnu::always_inline]] inline void storeFour (Double4 a, Double4 b, Double4 c, Double4 d, Terms* terms, std::size_t field) noexcept
        {
            const auto ab02 = _mm256_unpacklo_pd ((__m256d) a, (__m256d) b), ab13 = _mm256_unpackhi_pd ((__m256d) a, (__m256d) b);
            const auto cd02 = _mm256_unpacklo_pd ((__m256d) c, (__m256d) d), cd13 = _mm256_unpackhi_pd ((__m256d) c, (__m256d) d);
            const auto row0 = _mm256_permute2f128_pd (ab02, cd02, 0x20), row1 = _mm256_permute2f128_pd (ab13, cd13, 0x20);
            const auto row2 = _mm256_permute2f128_pd (ab02, cd02, 0x31), row3 = _mm256_permute2f128_pd (ab13, cd13, 0x31);
            storeAt (terms, field, &row0, sizeof row0);
            storeAt (terms + 1, field, &row1, sizeof row1);
            storeAt (terms + 2, field, &row2, sizeof row2);
            storeAt (terms + 3, field, &row3, sizeof row3);
        }

        /** The same for two fields. */
        [[gnu::always_inline]] inline void storeTwo (Double4 a, Double4 b, Terms* terms, std::size_t field) noexcept
        {
            const auto ab02 = _mm256_unpacklo_pd ((__m256d) a, (__m256d) b), ab13 = _mm256_unpackhi_pd ((__m256d) a, (__m256d) b);
            const auto row0 = _mm256_castpd256_pd128 (ab02), row1 = _mm256_castpd256_pd128 (ab13);
            const auto row2 = _mm256_extractf128_pd (ab02, 1), row3 = _mm256_extractf128_pd (ab13, 1);
            storeAt (terms, field, &row0, sizeof row0);
            storeAt (terms + 1, field, &row1, sizeof row1);
            storeAt (terms + 2, field, &row2, sizeof row2);
            storeAt (terms + 3, field, &row3, sizeof row3);
        }
    }

    int cutoffTermsFourAtATime (const float* cutoffHz, Terms* terms, int n, const CutoffTermsRate& rate) noexcept
    {
        int j = 0;
        for (; j + 3 < n; j += 4)
        {
            const auto t = cutoffTermLanes (Double4 { cutoffHz[j], cutoffHz[j + 1], cutoffHz[j + 2], cutoffHz[j + 3] }, rate);
            auto* const to = terms + j;
            storeFour (t.c, t.z0, t.z1, t.z2, to, 0);
            storeFour (t.z3, t.z4, t.w[0], t.w[1], to, 4);
            storeFour (t.w[2], t.w[3], t.w[4], t.w[5], to, 8);
            storeFour (t.w[6], t.w[7], t.w[8], t.w[9], to, 12);
            storeFour (t.w[10], t.w[11], t.w[12], t.w[13], to, 16);
            storeTwo (t.w[14], t.w[15], to, 20);
        }
        return j;
    }
}
