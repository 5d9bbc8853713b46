// Small numeric helpers shared by the preview sound engine: the one-pole coefficient rules and
// a clamp that also catches values that are not numbers.
#pragma once

#include <cmath>

namespace qarn::audio
{
    inline constexpr double twoPi = 6.283185307179586476925286766559;
    inline constexpr double pi = 3.1415926535897932384626433832795;

    /** v limited to lo..hi; a value that is not a number gives lo, so no NaN passes a limit. */
    template <typename T>
    [[nodiscard]] constexpr T limit (T v, T lo, T hi) noexcept
    {
        if (! (v >= lo))
            return lo;
        return v > hi ? hi : v;
    }

    /** True when the one-pole step value += (target - value) * coef leaves value as it is: the
        smoother is at rest (at its target, or where the step rounds to nothing) and stays there
        for every later step towards the same target. */
    [[nodiscard]] inline bool stepLeavesUnchanged (float value, float target, float coef) noexcept
    {
        return value + (target - value) * coef == value;
    }

    /** dB to a linear gain, for any level: no floor turns a very low one into silence. */
    [[nodiscard]] inline float gainFromDb (float db) noexcept
    {
        return std::pow (10.0f, db / 20.0f);
    }

    /** Coefficient of a one-pole smoother with time constant seconds at rate fs: after one time
        constant a step has covered 1 - 1/e. A time that is not positive gives 1 (no smoothing). */
    [[nodiscard]] inline double onePoleFromTime (double seconds, double fs) noexcept
    {
        if (! (seconds > 0.0))
            return 1.0;
        return 1.0 - std::exp (-1.0 / (seconds * fs));
    }

    /** Coefficient of a one-pole low-pass with its corner at hz, the corner held at 0.45 fs. */
    [[nodiscard]] inline double onePoleFromHz (double hz, double fs) noexcept
    {
        const auto f = limit (hz, 0.0, 0.45 * fs);
        return 1.0 - std::exp (-twoPi * f / fs);
    }

    /** tanh of a float through one double-precision exponential: within two float steps of
        std::tanh (the cancellation near 0 is harmless in double) and several times faster. */
    [[nodiscard]] inline float tanhFloat (float x) noexcept
    {
        const auto a = std::abs ((double) x);
        if (a < 1.0e-5)
            return x;   // the x^3 / 3 term is below float resolution here
        if (a > 20.0)
            return std::copysign (1.0f, x);
        const auto e = std::exp (2.0 * a);
        return std::copysign (static_cast<float> ((e - 1.0) / (e + 1.0)), x);
    }

    /** tanh of a double through one exponential. Near 0 the subtraction costs digits: the
        relative error stays below 1e-10, far below what reaches a float output. */
    [[nodiscard]] inline double tanhDouble (double x) noexcept
    {
        const auto a = std::abs (x);
        if (a < 1.0e-6)
            return x;
        if (a > 40.0)
            return std::copysign (1.0, x);
        const auto e = std::exp (2.0 * a);
        return std::copysign ((e - 1.0) / (e + 1.0), x);
    }

    /** tan x for 0 <= x <= 0.95 (the angle pi f / fs of a corner held at 0.3 fs or below), on a
        double or lane by lane on a Double2: the sine and cosine series to x^17 and x^18, divided.
        Within a few units in the last place of double precision there. */
    template <typename T>
    [[nodiscard]] inline T tanSmallAngle (T x) noexcept
    {
        const T u = x * x, u2 = u * u, u4 = u2 * u2;
        const T sineOverX = ((1.0 - u * (1.0 / 6.0)) + u2 * (1.0 / 120.0 - u * (1.0 / 5040.0))) + u4 * ((1.0 / 362880.0 - u * (1.0 / 39916800.0)) + u2 * (1.0 / 6227020800.0 - u * (1.0 / 1307674368000.0)) + u4 * (1.0 / 355687428096000.0));
        const T cosine = ((1.0 - u * 0.5) + u2 * (1.0 / 24.0 - u * (1.0 / 720.0))) + u4 * ((1.0 / 40320.0 - u * (1.0 / 3628800.0)) + u2 * (1.0 / 479001600.0 - u * (1.0 / 87178291200.0)) + u4 * (1.0 / 20922789888000.0 - u * (1.0 / 6402373705728000.0)));
        return x * sineOverX / cosine;
    }

    /** The rate a prepare call uses: 44100 Hz when the host gives none that is positive. */
    [[nodiscard]] inline double usableSampleRate (double fs) noexcept
    {
        return (fs > 0.0 && std::isfinite (fs)) ? fs : 44100.0;
    }
}
