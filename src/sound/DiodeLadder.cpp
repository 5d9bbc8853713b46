// The 303 model's five-state diode ladder.
#include "sound/DiodeLadder.h"
#include "sound/DiodeLadderStep.h"
#include "sound/DiodeLadderTerms.h"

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

    bool DiodeLadder::hasFourLanes() noexcept
    {
        return processorHasAvx2();
    }

    DiodeLadder::CutoffTerms DiodeLadder::cutoffTerms (double cutoffHz) const noexcept
    {
        return cutoffTermLanes (Double2 { cutoffHz, cutoffHz }, { sampleRate, piOverRate, highPass, highPassPivot }).lane (0);
    }

    void DiodeLadder::cutoffTerms (const float* cutoffHz, CutoffTerms* terms, int n, Lanes lanes) const noexcept
    {
        const CutoffTermsRate rate { sampleRate, piOverRate, highPass, highPassPivot };
        int j = lanes == Lanes::widest && processorHasAvx2() ? cutoffTermsFourAtATime (cutoffHz, terms, n, rate) : 0;
        for (; j + 1 < n; j += 2)
        {
            const auto t = cutoffTermLanes (Double2 { cutoffHz[j], cutoffHz[j + 1] }, rate);
            for (int lane = 0; lane < 2; ++lane)
                terms[j + lane] = t.lane (lane);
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
