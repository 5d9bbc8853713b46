// The 303 model's five-state diode ladder.
#include "sound/DiodeLadder.h"

#include <cmath>
#include <utility>

#include "sound/DspMath.h"

namespace qarn::audio {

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

namespace
{
    // Partial pivoting keeps every diagonal pivot of the ladder's matrix (each diagonal
    // outweighs the one entry below it), so elimination can follow the band of non-zero entries,
    // in the order of operations solveLinear5 uses, and give the same solution. Returns false,
    // with the matrix spoilt, should a diagonal ever lose.
    bool solveOnBand (std::array<std::array<double, 6>, 5>& m) noexcept
    {
        auto& r0 = m[0]; auto& r1 = m[1]; auto& r2 = m[2]; auto& r3 = m[3]; auto& r4 = m[4];
        const auto keepsDiagonal = [] (double pivot, double below) { return ! (std::abs (below) > std::abs (pivot)); };

        if (! keepsDiagonal (r0[0], r1[0]))
            return false;
        const auto f1 = r1[0] / r0[0];
        r1[1] -= f1 * r0[1]; r1[3] -= f1 * r0[3]; r1[4] -= f1 * r0[4]; r1[5] -= f1 * r0[5];
        if (! keepsDiagonal (r1[1], r2[1]))
            return false;
        const auto f2 = r2[1] / r1[1];
        r2[2] -= f2 * r1[2]; r2[3] -= f2 * r1[3]; r2[4] -= f2 * r1[4]; r2[5] -= f2 * r1[5];
        if (! keepsDiagonal (r2[2], r3[2]))
            return false;
        const auto f3 = r3[2] / r2[2];
        r3[3] -= f3 * r2[3]; r3[4] -= f3 * r2[4]; r3[5] -= f3 * r2[5];
        if (! keepsDiagonal (r3[3], r4[3]))
            return false;
        const auto f4 = r4[3] / r3[3];
        r4[4] -= f4 * r3[4]; r4[5] -= f4 * r3[5];

        const auto x4 = r4[5] / r4[4];
        const auto x3 = (r3[5] - r3[4] * x4) / r3[3];
        const auto x2 = ((r2[5] - r2[3] * x3) - r2[4] * x4) / r2[2];
        const auto x1 = (((r1[5] - r1[2] * x2) - r1[3] * x3) - r1[4] * x4) / r1[1];
        const auto x0 = (((r0[5] - r0[1] * x1) - r0[3] * x3) - r0[4] * x4) / r0[0];
        r0[5] = x0; r1[5] = x1; r2[5] = x2; r3[5] = x3; r4[5] = x4;
        return true;
    }
}

void DiodeLadder::prepare (double rate) noexcept
{
    sampleRate = rate;
    piOverRate = pi / rate;
    halfPeriod = 1.0 / (2.0 * rate);
    keptResonance = keptHighPassHz = -1.0;
    reset();
}

void DiodeLadder::setConstants (const Constants& c) noexcept
{
    if (c == constants)
        return;
    constants = c;
    keptResonance = keptHighPassHz = -1.0;
}

void DiodeLadder::reset() noexcept
{
    x = {};
    prevInput = 0.0;
    feedbackArg = 0.0;
}

float DiodeLadder::step (double input, double cutoffHz, double resonance) noexcept
{
    const auto fs = sampleRate;
    const auto fc = limit (cutoffHz * (1.0 / std::sqrt (2.0)), 5.0, 0.3 * fs);
    const auto wc = 2.0 * fs * std::tan (fc * piOverRate);
    const auto fh = limit (constants.feedbackHighPassHz, 1.0, 0.3 * fs);
    if (fh != keptHighPassHz)
    {
        keptHighPassHz = fh;
        keptHighPassOmega = 2.0 * fs * std::tan (pi * fh / fs);
    }
    const auto wh = keptHighPassOmega;

    const auto r = limit (resonance, 0.0, 1.0);
    if (r != keptResonance)
    {
        keptResonance = r;
        keptFeedback = (1.0 - std::exp (-3.0 * r)) * 16.32 / (1.0 - std::exp (-3.0)) * constants.feedbackScale;
        keptOutputGain = std::pow (1.0 + keptFeedback, constants.outputExponent) * 3.0;
    }
    const auto k = keptFeedback;
    const auto g = std::abs (feedbackArg) < 1.0e-6 ? 1.0 : tanhDouble (feedbackArg) / feedbackArg;

    // dx/dt = A x + b input; b has only its first entry. A is sparse:
    //   x0: -2wc x0 + 2wc x1 - 2wc g k x3 + 2wc g k x4
    //   x1, x2: wc (x_{i-1} - 2 x_i + x_{i+1});  x3: wc (x2 - 2 x3);  x4: wh (x3 - x4)
    // Trapezoidal rule: (I - wA) x_new = (I + wA) x_old + w b (input + prevInput).
    const auto w = halfPeriod;
    const auto a00 = w * (-2.0 * wc), a01 = w * (2.0 * wc), a03 = w * (-2.0 * wc * g * k), a04 = w * (2.0 * wc * g * k);
    const auto aSide = w * wc, aMid = w * (-2.0 * wc);
    const auto a43 = w * wh, a44 = w * -wh;

    const auto buildSystem = [&]
    {
        Matrix m { { { 1.0 - a00, -a01, 0.0, -a03, -a04, x[0] + a00 * x[0] + a01 * x[1] + a03 * x[3] + a04 * x[4] },
                     { -aSide, 1.0 - aMid, -aSide, 0.0, 0.0, x[1] + aSide * x[0] + aMid * x[1] + aSide * x[2] },
                     { 0.0, -aSide, 1.0 - aMid, -aSide, 0.0, x[2] + aSide * x[1] + aMid * x[2] + aSide * x[3] },
                     { 0.0, 0.0, -aSide, 1.0 - aMid, 0.0, x[3] + aSide * x[2] + aMid * x[3] },
                     { 0.0, 0.0, 0.0, -a43, 1.0 - a44, x[4] + a43 * x[3] + a44 * x[4] } } };
        m[0][5] += w * (wc * g) * (input + prevInput);
        return m;
    };

    auto m = buildSystem();
    if (! solveOnBand (m))
    {
        m = buildSystem();
        solveLinear5 (m);
    }
    for (size_t i = 0; i < 5; ++i)
        x[i] = m[i][5];

    bool finite = true;
    for (auto state : x)
        finite = finite && std::isfinite (state);
    prevInput = input;
    feedbackArg = 0.5 * input - k * (x[3] - x[4]);

    const auto result = static_cast<float> (keptOutputGain
                                            * ((1.0 - constants.mixX2 - constants.mixX1) * x[3]
                                               + constants.mixX2 * x[2] + constants.mixX1 * x[1]));

    // Every state feeds the next sample and three of them the output, so all are checked, and
    // the result too: states that are finite in double can still overflow a float.
    if (! finite || ! std::isfinite (feedbackArg) || ! std::isfinite (result))
    {
        reset();
        return 0.0f;
    }
    return result;
}

} // namespace qarn::audio
