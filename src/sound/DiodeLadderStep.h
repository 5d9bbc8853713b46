// The diode ladder's step, inline for the loops that run it over many samples.
#pragma once

#include <algorithm>
#include <cmath>

#include "sound/DiodeLadder.h"
#include "sound/DspMath.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{
    /** |x| up to which tanhOverArgument holds. */
    inline constexpr double tanhOverArgumentReach = 12.0;

    /** tanh (a) / a for s = a * a, 0 <= s <= 144, as the fraction { P (s), Q (s) } of two
        degree-6 polynomials, within 5e-12 of the exact value relative to it (a minimax fit). Both
        are evaluated at once in Estrin's form (their lanes side by side), so the result is three
        multiplications and an addition after s * s. Every coefficient is positive, so nothing
        cancels. */
    [[nodiscard, gnu::always_inline]] inline Double2 tanhOverArgument (double s) noexcept
    {
        constexpr Double2 c0 { 0.99999999999734250619, 1.0 };
        constexpr Double2 c1 { 0.14482637678895605367, 0.47815971009308640758 };
        constexpr Double2 c2 { 0.0049575338318368622936, 0.031010770582803157694 };
        constexpr Double2 c3 { 0.000058053147920383947953, 0.00060860258834891140135 };
        constexpr Double2 c4 { 2.4346798125281188436e-7, 4.2977447180593452196e-6 };
        constexpr Double2 c5 { 3.0154758368649229511e-10, 1.0235456753044549254e-8 };
        constexpr Double2 c6 { 4.8342174405647575755e-14, 5.5621022296282399057e-12 };
        const Double2 s1 { s, s };
        const auto s2 = s1 * s1, s4 = s2 * s2;
        return ((c0 + c1 * s1) + s2 * (c2 + c3 * s1)) + s4 * ((c4 + c5 * s1) + s2 * c6);
    }

    /** The fraction { N, D } whose quotient is the ladder's feedback gain tanh (a) / a (1 at 0),
        within 1e-10 of the exact value relative to it for every a. For |a| up to 12 it is
        tanhOverArgument of a * a (within 5e-12); beyond, tanh a is 1 within 8e-11, so the gain is
        tanh (12) / |a|, made by stretching the denominator at 144 by |a| / 12. A value that is not
        a number gives a fraction that is not one either. */
    [[nodiscard, gnu::always_inline]] inline Double2 feedbackGainFraction (double a) noexcept
    {
        const auto stretch = std::max (std::abs (a) * (1.0 / tanhOverArgumentReach), 1.0);
        const auto fraction = tanhOverArgument (std::min (a * a, tanhOverArgumentReach * tanhOverArgumentReach));
        return fraction * Double2 { 1.0, stretch };
    }

    inline float DiodeLadder::advance (State& s, double input, const CutoffTerms& t, double resonance) noexcept
    {
        const auto r = limit (resonance, 0.0, 1.0);
        if (r != keptResonance)
        {
            keptResonance = r;
            keptFeedback = (1.0 - std::exp (-feedbackCurve * r)) * fullFeedback / (1.0 - std::exp (-feedbackCurve)) * constants.feedbackScale;
            keptOutputGain = std::pow (1.0 + keptFeedback, constants.outputExponent) * outputScale;
        }
        const auto k = keptFeedback;
        auto& x = s.x;

        // g = tanh (feedbackArg) / feedbackArg enters the solve only through gN / gD below, so
        // one division serves both, and the next sample waits on no more than that.
        const auto fraction = feedbackGainFraction (s.feedbackArg);
        const auto gN = fraction[0], gD = fraction[1];

        // y, the states the step makes without the feedback, straight from the map t.w: each
        // from the four states at once, so none waits on another but y4 on y3.
        const auto c = t.c, h = highPass;
        const auto& w = t.w;
        const auto y0 = (w[0] * x[0] + w[1] * x[1]) + (w[2] * x[2] + w[3] * x[3]);
        const auto y1 = (w[4] * x[0] + w[5] * x[1]) + (w[6] * x[2] + w[7] * x[3]);
        const auto y2 = (w[8] * x[0] + w[9] * x[1]) + (w[10] * x[2] + w[11] * x[3]);
        const auto y3 = (w[12] * x[0] + w[13] * x[1]) + (w[14] * x[2] + w[15] * x[3]);
        const auto q4 = h * x[3] + (1.0 - h) * x[4];
        const auto y4 = (q4 + h * y3) * highPassPivot;

        // With K = g K1 and beta = g beta1, s = beta - K dd = (beta - K yd) / (1 + K zd). The
        // difference yd = y3 - y4 is (y3 - q4) / (1 + h), as 1 - h / (1 + h) = 1 / (1 + h): one
        // step after y3, with the 1 / (1 + h) in the factor made beforehand.
        const auto K1 = 2.0 * c * k;
        const auto beta1 = c * (input + s.prevInput) - K1 * (x[3] - x[4]);
        const auto rest = y3 - q4;
        const auto sf = gN * (beta1 - K1 * highPassPivot * rest) / (gD + gN * K1 * (t.z3 - t.z4));
        // The next feedbackArg first: it is what the next sample waits on, and with
        // x3 - x4 = yd + sf (z3 - z4) it is two operations after sf.
        s.feedbackArg = (inputShare * input - k * highPassPivot * rest) - k * (t.z3 - t.z4) * sf;
        x = { y0 + sf * t.z0, y1 + sf * t.z1, y2 + sf * t.z2, y3 + sf * t.z3, y4 + sf * t.z4 };
        s.prevInput = input;

        return static_cast<float> (keptOutputGain * ((1.0 - constants.mixX2 - constants.mixX1) * x[3] + constants.mixX2 * x[2] + constants.mixX1 * x[1]));
    }
}
