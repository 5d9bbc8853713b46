// The 303 model's five-state diode ladder.
#include "sound/DiodeLadder.h"

#include <cmath>
#include <utility>

#include "sound/DspMath.h"

namespace qarn::audio {

void solveLinear5 (std::array<std::array<double, 6>, 5>& m) noexcept
{
    constexpr int size = 5;
    for (int col = 0; col < size; ++col)
    {
        auto pivot = col;
        for (int row = col + 1; row < size; ++row)
            if (std::abs (m[(size_t) row][(size_t) col]) > std::abs (m[(size_t) pivot][(size_t) col]))
                pivot = row;
        if (pivot != col)
            std::swap (m[(size_t) pivot], m[(size_t) col]);

        const auto& top = m[(size_t) col];
        for (int row = col + 1; row < size; ++row)
        {
            auto& r = m[(size_t) row];
            const auto factor = r[(size_t) col] / top[(size_t) col];
            for (int k = col; k <= size; ++k)
                r[(size_t) k] -= factor * top[(size_t) k];
        }
    }

    for (int row = size - 1; row >= 0; --row)
    {
        auto& r = m[(size_t) row];
        auto sum = r[size];
        for (int k = row + 1; k < size; ++k)
            sum -= r[(size_t) k] * m[(size_t) k][size];
        r[size] = sum / r[(size_t) row];
    }
}

void DiodeLadder::prepare (double rate) noexcept
{
    sampleRate = rate;
    reset();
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
    const auto fc = limit (cutoffHz / std::sqrt (2.0), 5.0, 0.3 * fs);
    const auto wc = 2.0 * fs * std::tan (pi * fc / fs);
    const auto fh = limit (constants.feedbackHighPassHz, 1.0, 0.3 * fs);
    const auto wh = 2.0 * fs * std::tan (pi * fh / fs);

    const auto r = limit (resonance, 0.0, 1.0);
    const auto k = (1.0 - std::exp (-3.0 * r)) * 16.32 / (1.0 - std::exp (-3.0)) * constants.feedbackScale;
    const auto g = std::abs (feedbackArg) < 1.0e-6 ? 1.0 : std::tanh (feedbackArg) / feedbackArg;

    // dx/dt = A x + b input; b has only its first entry.
    const double a[5][5] = {
        { -2.0 * wc, 2.0 * wc, 0.0, -2.0 * wc * g * k, 2.0 * wc * g * k },
        { wc, -2.0 * wc, wc, 0.0, 0.0 },
        { 0.0, wc, -2.0 * wc, wc, 0.0 },
        { 0.0, 0.0, wc, -2.0 * wc, 0.0 },
        { 0.0, 0.0, 0.0, wh, -wh },
    };
    const auto b0 = wc * g;
    const auto w = 1.0 / (2.0 * fs);

    // Trapezoidal rule: (I - wA) x_new = (I + wA) x_old + w b (input + prevInput).
    std::array<std::array<double, 6>, 5> m {};
    for (size_t i = 0; i < 5; ++i)
    {
        auto rhs = x[i];
        for (size_t j = 0; j < 5; ++j)
        {
            m[i][j] = (i == j ? 1.0 : 0.0) - w * a[i][j];
            rhs += w * a[i][j] * x[j];
        }
        m[i][5] = rhs;
    }
    m[0][5] += w * b0 * (input + prevInput);

    solveLinear5 (m);

    bool finite = true;
    for (size_t i = 0; i < 5; ++i)
    {
        x[i] = m[i][5];
        finite = finite && std::isfinite (x[i]);
    }
    prevInput = input;
    feedbackArg = 0.5 * input - k * (x[3] - x[4]);

    const auto result = static_cast<float> (std::pow (1.0 + k, constants.outputExponent) * 3.0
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
