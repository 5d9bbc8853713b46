// The diode ladder's cutoff terms four at a time. Built with AVX2 (and without fused
// multiply-add, so every lane rounds as the two-lane form does); the ladder calls it only where
// the processor has AVX2. Nothing here is shared with the code built for the baseline: the only
// functions are made for the four-lane type.
#include "sound/DiodeLadderTerms.h"

namespace qarn::audio
{
    namespace
    {
        using Double4 = double __attribute__ ((vector_size (32)));
    }

    int cutoffTermsFourAtATime (const float* cutoffHz, DiodeLadder::CutoffTerms* terms, int n, const CutoffTermsRate& rate) noexcept
    {
        int j = 0;
        for (; j + 3 < n; j += 4)
        {
            const auto t = cutoffTermLanes (Double4 { cutoffHz[j], cutoffHz[j + 1], cutoffHz[j + 2], cutoffHz[j + 3] }, rate);
            for (int lane = 0; lane < 4; ++lane)
                terms[j + lane] = { t.c[lane], t.i0[lane], t.i1[lane], t.i2[lane], t.i3[lane],
                                    t.z0[lane], t.z1[lane], t.z2[lane], t.z3[lane], t.z4[lane] };
        }
        return j;
    }
}
