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

    /** The rate a prepare call uses: 44100 Hz when the host gives none that is positive. */
    [[nodiscard]] inline double usableSampleRate (double fs) noexcept
    {
        return (fs > 0.0 && std::isfinite (fs)) ? fs : 44100.0;
    }
}
