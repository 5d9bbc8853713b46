// The 303 model's five-state diode ladder.
#include "sound/DiodeLadder.h"
#include "sound/DiodeLadderStep.h"

#include <algorithm>
#include <cmath>

#include "sound/DspMath.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{

    void solveLinear5 (std::array<std::array<double, 6>, 5>& m) noexcept
    {
        // Rows are swapped by swapping pointers; the solution goes back into the rows in order.
        double* rows[5] = { m[0].data(), m[1].data(), m[2].data(), m[3].data(), m[4].data() };
        for (int col = 0; col < 5; ++col)
        {
            auto pivot = col;
            for (int row = col + 1; row < 5; ++row)
                if (std::abs (rows[row][col]) > std::abs (rows[pivot][col]))
                    pivot = row;
            std::swap (rows[pivot], rows[col]);

            const auto* top = rows[col];
            for (int row = col + 1; row < 5; ++row)
            {
                auto* r = rows[row];
                if (r[col] == 0.0)
                    continue;   // the ladder's matrix is sparse: most rows have nothing to remove
                const auto factor = r[col] / top[col];
                for (int k = col; k < 6; ++k)
                    r[k] -= factor * top[k];
            }
        }

        double x[5];
        for (int row = 4; row >= 0; --row)
        {
            const auto* r = rows[row];
            auto sum = r[5];
            for (int k = row + 1; k < 5; ++k)
                sum -= r[k] * x[k];
            x[row] = sum / r[row];
        }
        for (size_t i = 0; i < 5; ++i)
            m[i][5] = x[i];
    }

    void DiodeLadder::prepare (double rate) noexcept
    {
        sampleRate = rate;
        piOverRate = pi / rate;
        keptResonance = -1.0;
        keepHighPass();
        reset();
    }

    void DiodeLadder::setConstants (const Constants& c) noexcept
    {
        if (c == constants)
            return;
        constants = c;
        keptResonance = -1.0;
        keepHighPass();
    }

    void DiodeLadder::keepHighPass() noexcept
    {
        const auto fh = limit (constants.feedbackHighPassHz, lowestFeedbackHighPassHz, highestCutoffShare * sampleRate);
        highPass = std::tan (pi * fh / sampleRate);
        highPassPivot = 1.0 / (1.0 + highPass);
    }

    void DiodeLadder::reset() noexcept
    {
        state = {};
    }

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
    namespace
    {
        template <typename T>
        struct Terms
        {
            T c, i0, i1, i2, i3, z0, z1, z2, z3, z4;
        };

        // On a double, or lane by lane on a Double2: the same operations in the same order, so both
        // give the same terms.
        template <typename T>
        [[gnu::always_inline]] inline Terms<T> termsFor (T cutoffHz, double sampleRate, double piOverRate, double h, double hPivot) noexcept
        {
            T fc = cutoffHz * (1.0 / DiodeLadder::cutoffDivisor);
            // a value that is not a number counts as the low end, as limit has it
            fc = fc >= DiodeLadder::lowestCutoffHz ? fc : DiodeLadder::lowestCutoffHz;
            const auto highest = DiodeLadder::highestCutoffShare * sampleRate;
            fc = fc > highest ? highest : fc;
            const T c = tanSmallAngle (fc * piOverRate);
            const T c2 = c * c;
            const T d = 1.0 + 2.0 * c;

            // M0's pivots are D1 / D0, D2 / D1 and D3 / D2 of the continuants below (D0 = d
            // itself), so one division gives every inverse pivot.
            const T D0 = d, D1 = d * d - 2.0 * c2, D2 = d * D1 - c2 * D0, D3 = d * D2 - c2 * D1;
            const T P01 = D0 * D1, P23 = D2 * D3;
            const T inverse = 1.0 / (P01 * P23);
            const T over01 = P23 * inverse, over23 = P01 * inverse;
            Terms<T> t;
            t.c = c;
            t.i0 = D1 * over01;
            t.i1 = D0 * (D0 * over01);
            t.i2 = D1 * (D3 * over23);
            t.i3 = D2 * (D2 * over23);

            const T t1 = c * t.i0;
            const T t2 = c * t.i1 * t1;
            const T t3 = c * t.i2 * t2;
            t.z3 = t3 * t.i3;
            t.z2 = (t2 + c * t.z3) * t.i2;
            t.z1 = (t1 + c * t.z2) * t.i1;
            t.z0 = (1.0 + 2.0 * c * t.z1) * t.i0;
            t.z4 = h * t.z3 * hPivot;
            return t;
        }
    }

    DiodeLadder::CutoffTerms DiodeLadder::cutoffTerms (double cutoffHz) const noexcept
    {
        const auto t = termsFor (cutoffHz, sampleRate, piOverRate, highPass, highPassPivot);
        return { t.c, t.i0, t.i1, t.i2, t.i3, t.z0, t.z1, t.z2, t.z3, t.z4 };
    }

    void DiodeLadder::cutoffTerms (const float* cutoffHz, CutoffTerms* terms, int n) const noexcept
    {
        int j = 0;
        for (; j + 1 < n; j += 2)
        {
            const auto t = termsFor (Double2 { cutoffHz[j], cutoffHz[j + 1] }, sampleRate, piOverRate, highPass, highPassPivot);
            for (int lane = 0; lane < 2; ++lane)
                terms[j + lane] = { t.c[lane], t.i0[lane], t.i1[lane], t.i2[lane], t.i3[lane],
                                    t.z0[lane], t.z1[lane], t.z2[lane], t.z3[lane], t.z4[lane] };
        }
        if (j < n)
            terms[j] = cutoffTerms ((double) cutoffHz[j]);
    }

    float DiodeLadder::step (double input, const CutoffTerms& terms, double resonance) noexcept
    {
        const auto result = advance (state, input, terms, resonance);
        // Every state feeds the next sample and three of them the output, so all are checked (a
        // value that is not finite makes their sum one too), and the result too: states that are
        // finite in double can still overflow a float.
        if (! std::isfinite (stateSum (state)) || ! std::isfinite (result))
        {
            reset();
            return 0.0f;
        }
        return result;
    }

}   // namespace qarn::audio
