// The diode ladder's cutoff terms, on a double or lane by lane on a vector of doubles.
#pragma once

#include "sound/DiodeLadder.h"
#include "sound/DspMath.h"

namespace qarn::audio
{
    /** What the terms need of the ladder besides the cutoff. */
    struct CutoffTermsRate
    {
        double sampleRate, piOverRate;
        double highPass, highPassPivot;   // h = tan (pi fh / fs) and 1 / (1 + h)
    };

    template <typename T>
    struct CutoffTermLanes
    {
        T c, z0, z1, z2, z3, z4;
        T w[16];

        /** The terms of one lane. */
        [[nodiscard, gnu::always_inline]] DiodeLadder::CutoffTerms lane (int n) const noexcept
        {
            DiodeLadder::CutoffTerms t { c[n], z0[n], z1[n], z2[n], z3[n], z4[n], {} };
            for (size_t k = 0; k < 16; ++k)
                t.w[k] = w[k][n];
            return t;
        }
    };

    // With the trapezoidal step w = 1 / (2 fs), w wc = tan (pi fc / fs) =: c and w wh =: h, and
    // (I - wA) x_new = (I + wA) x_old + w b (input + prevInput) reads
    //   row 0:  d x0 - 2c x1 + K x3 - K x4 = q0 + beta       (d = 1 + 2c, K = 2 c g k)
    //   row 1: -c x0 + d x1 - c x2 = q1,  row 2: -c x1 + d x2 - c x3 = q2,  row 3: -c x2 + d x3 = q3
    //   row 4: -h x3 + (1 + h) x4 = q4
    // where q is (I + wA) x_old without the feedback and beta = c g (input + prevInput) - K (x3 - x4)
    // of x_old. Without the feedback terms K the matrix M0 is tridiagonal in x0..x3 with x4 hanging
    // off x3; the feedback only adds K (x3 - x4) to row 0. So with y = M0^-1 q and z = M0^-1 e0 the
    // solution is x = y + (beta - K dd) z, where dd = x3 - x4 solves dd = yd + (beta - K dd) zd.
    // This is the exact solution the full elimination finds (its pivots are the diagonal ones); the
    // two agree to double rounding.
    //
    // Lane by lane on a vector of doubles: the same operations in the same order, so every
    // width gives the same terms.
    template <typename T>
    [[gnu::always_inline]] inline CutoffTermLanes<T> cutoffTermLanes (T cutoffHz, const CutoffTermsRate& rate) noexcept
    {
        T fc = cutoffHz * (1.0 / DiodeLadder::cutoffDivisor);
        // a value that is not a number counts as the low end, as limit has it
        fc = fc >= DiodeLadder::lowestCutoffHz ? fc : DiodeLadder::lowestCutoffHz;
        const auto highest = DiodeLadder::highestCutoffShare * rate.sampleRate;
        fc = fc > highest ? highest : fc;
        const T c = tanSmallAngle (fc * rate.piOverRate);
        const T c2 = c * c;
        const T d = 1.0 + 2.0 * c;

        // M0's pivots are D1 / D0, D2 / D1 and D3 / D2 of the continuants below (D0 = d
        // itself), so one division gives every inverse pivot.
        const T D0 = d, D1 = d * d - 2.0 * c2, D2 = d * D1 - c2 * D0, D3 = d * D2 - c2 * D1;
        const T P01 = D0 * D1, P23 = D2 * D3;
        const T inverse = 1.0 / (P01 * P23);
        const T over01 = P23 * inverse, over23 = P01 * inverse;
        const T i0 = D1 * over01;
        const T i1 = D0 * (D0 * over01);
        const T i2 = D1 * (D3 * over23);
        const T i3 = D2 * (D2 * over23);

        CutoffTermLanes<T> t;
        t.c = c;
        const T t1 = c * i0;
        const T t2 = c * i1 * t1;
        const T t3 = c * i2 * t2;
        t.z3 = t3 * i3;
        t.z2 = (t2 + c * t.z3) * i2;
        t.z1 = (t1 + c * t.z2) * i1;
        t.z0 = (1.0 + 2.0 * c * t.z1) * i0;
        t.z4 = rate.highPass * t.z3 * rate.highPassPivot;

        // The first four rows of the step's map from the states to y, M0^-1 (I + wA) = 2 M0^-1 - I
        // on x0..x3 (rows 0..3 of M0 do not reach x4), written out so that a step makes each y
        // from the states at once. M0's inverse in that part is c^|i-j| (twice that for
        // i = 0 < j, row 0's doubled coupling) times theta (min (i, j) - 1) phi (max (i, j) + 1) /
        // theta3, with the leading continuants theta (D0 .. D3 above, theta (-1) = 1) and the
        // trailing ones phi (phi4 = 1); the map is symmetric off row and column 0.
        const T F3 = d, F2 = d * d - c2, F1 = d * F2 - c2 * F3;
        const T twice = 2.0 * ((P01 * D2) * inverse);   // 2 / theta3
        const T c3 = c2 * c;
        const T cTwice = c * twice, c2Twice = c2 * twice, c3Twice = c3 * twice;
        t.w[0] = F1 * twice - 1.0;
        t.w[1] = 2.0 * (F2 * cTwice);
        t.w[2] = 2.0 * (F3 * c2Twice);
        t.w[3] = 2.0 * c3Twice;
        t.w[4] = F2 * cTwice;
        t.w[5] = D0 * F2 * twice - 1.0;
        t.w[6] = D0 * F3 * cTwice;
        t.w[7] = D0 * c2Twice;
        t.w[8] = F3 * c2Twice;
        t.w[9] = t.w[6];
        t.w[10] = D1 * F3 * twice - 1.0;
        t.w[11] = D1 * cTwice;
        t.w[12] = c3Twice;
        t.w[13] = t.w[7];
        t.w[14] = t.w[11];
        t.w[15] = D2 * twice - 1.0;
        return t;
    }

    /** The terms of the first n - n % 4 cutoffs, four at a time with AVX2: bit for bit what the
        two-lane and the one-lane forms give. Call only where the processor has AVX2; returns how
        many it made. */
    int cutoffTermsFourAtATime (const float* cutoffHz, DiodeLadder::CutoffTerms* terms, int n, const CutoffTermsRate& rate) noexcept;
}
