// The diode ladder's step, inline for the loops that run it over many samples.
#pragma once

#include <algorithm>
#include <cmath>

#include "sound/DiodeLadder.h"
#include "sound/DspMath.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{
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

        // g = tanh (feedbackArg) / feedbackArg (1 near 0) is kept as the fraction N / D, with
        // tanh a = (e^2a - 1) / (e^2a + 1); it enters the solve only through gN / gD below, so one
        // division serves both, and the next sample waits on no more than that.
        double gN = 1.0, gD = 1.0;
        const auto a = std::abs (s.feedbackArg);
        if (a >= 1.0e-6)
        {
            const auto held = std::min (a, 40.0);   // tanh is 1 to double precision beyond 20
            const auto e = expLanes (Double2 { held, held } * 2.0)[0];
            gN = e - 1.0;
            gD = (e + 1.0) * a;
        }

        const auto c = t.c, h = highPass, e = 1.0 - 2.0 * c;
        const auto q0 = e * x[0] + 2.0 * c * x[1];
        const auto q1 = c * x[0] + e * x[1] + c * x[2];
        const auto q2 = c * x[1] + e * x[2] + c * x[3];
        const auto q3 = c * x[2] + e * x[3];
        const auto q4 = h * x[3] + (1.0 - h) * x[4];

        const auto u1 = q1 + c * t.i0 * q0;
        const auto u2 = q2 + c * t.i1 * u1;
        const auto u3 = q3 + c * t.i2 * u2;
        const auto y3 = u3 * t.i3;
        const auto y2 = (u2 + c * y3) * t.i2;
        const auto y1 = (u1 + c * y2) * t.i1;
        const auto y0 = (q0 + 2.0 * c * y1) * t.i0;
        const auto y4 = (q4 + h * y3) * highPassPivot;

        // With K = g K1 and beta = g beta1, s = beta - K dd = (beta - K yd) / (1 + K zd).
        const auto K1 = 2.0 * c * k;
        const auto beta1 = c * (input + s.prevInput) - K1 * (x[3] - x[4]);
        const auto sf = gN * (beta1 - K1 * (y3 - y4)) / (gD + gN * K1 * (t.z3 - t.z4));
        x = { y0 + sf * t.z0, y1 + sf * t.z1, y2 + sf * t.z2, y3 + sf * t.z3, y4 + sf * t.z4 };

        s.prevInput = input;
        s.feedbackArg = inputShare * input - k * (x[3] - x[4]);

        return static_cast<float> (keptOutputGain * ((1.0 - constants.mixX2 - constants.mixX1) * x[3] + constants.mixX2 * x[2] + constants.mixX1 * x[1]));
    }
}
