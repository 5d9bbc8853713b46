// The 303 model's five-state diode ladder.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "sound/DspMath.h"

namespace qarn::audio
{
    /** Solves a 5 x 5 linear system given as a 5 x 6 augmented matrix by Gaussian elimination
        with partial pivoting (the first row wins a tie); the solution is left in column 5. A
        singular system gives values that are not finite; the caller checks them. */
    void solveLinear5 (std::array<std::array<double, 6>, 5>& m) noexcept;

    /** A diode-ladder low-pass: four coupled poles with a high-passed feedback path and a tanh
        input stage linearised around the previous sample, advanced with the trapezoidal rule and
        solved exactly every sample. Everything is in double: at high resonance the poles sit
        close together and single precision drifts.

        The ladder never passes on a value that is not finite: when any state or the result is
        not finite it resets itself and gives 0 for that sample.

        Threads: audio thread only. */
    class DiodeLadder
    {
    public:
        /** The voicing constants; the voice writes them once per block. */
        struct Constants
        {
            double feedbackScale = 1.0;
            double outputExponent = 0.4;
            double mixX2 = 0.0;
            double mixX1 = 0.0;
            double feedbackHighPassHz = 150.0;

            bool operator== (const Constants&) const noexcept = default;
        };

        /** What a step needs of its cutoff and nothing else: c = tan (pi fc / fs), the inverse
            pivots of the system without its feedback and that system's answer to a unit input
            (see step). A voice makes them for a run of samples before it runs the ladder over
            them, so this work stays off the chain from one sample to the next. */
        struct CutoffTerms
        {
            double c, i0, i1, i2, i3, z0, z1, z2, z3, z4;

            bool operator== (const CutoffTerms&) const noexcept = default;
        };

        /** A cutoff asked for is divided by cutoffDivisor (sqrt 2) and then held to lowestCutoffHz ..
            highestCutoffShare x the rate; the feedback's high-pass corner is held to
            lowestFeedbackHighPassHz .. highestCutoffShare x the rate. */
        static constexpr double cutoffDivisor = 1.4142135623730951;
        static constexpr double lowestCutoffHz = 5.0;
        static constexpr double highestCutoffShare = 0.3;
        static constexpr double lowestFeedbackHighPassHz = 1.0;
        /** The feedback k at full resonance before the voicing's feedbackScale; resonance r gives
            (1 - e^(-c r)) / (1 - e^-c) of it, c being feedbackCurve. */
        static constexpr double fullFeedback = 16.32;
        static constexpr double feedbackCurve = 3.0;
        /** The output gain is outputScale x (1 + k)^outputExponent. */
        static constexpr double outputScale = 3.0;
        /** The tanh stage's argument is inputShare x the input less k times the feedback. */
        static constexpr double inputShare = 0.5;

        DiodeLadder() noexcept { keepHighPass(); }

        /** Sets the rate and clears the state. */
        void prepare (double sampleRate) noexcept;
        void reset() noexcept;
        void setConstants (const Constants& c) noexcept;

        /** The terms for cutoffHz, held at 5 Hz .. 0.3 fs after the division by sqrt 2. They hold
            until the rate or the constants change. */
        [[nodiscard]] CutoffTerms cutoffTerms (double cutoffHz) const noexcept;
        /** The terms of n cutoffs at once (two at a time); each is what the call above gives. */
        void cutoffTerms (const float* cutoffHz, CutoffTerms* terms, int n) const noexcept;

        /** One output sample; resonance is limited to 0..1. The five-state system is solved
            exactly each sample, through its tridiagonal part and a correction for the feedback. */
        [[nodiscard]] inline float step (double input, const CutoffTerms& terms, double resonance) noexcept;
        [[nodiscard]] float step (double input, double cutoffHz, double resonance) noexcept
        {
            return step (input, cutoffTerms (cutoffHz), resonance);
        }

    private:
        double sampleRate = 44100.0;
        double piOverRate = 3.14159265358979323846 / 44100.0;
        std::array<double, 5> x {};
        double prevInput = 0.0;
        double feedbackArg = 0.0;
        Constants constants;

        void keepHighPass() noexcept;

        // Values that change only with the resonance, the rate or the constants.
        double keptResonance = -1.0, keptFeedback = 0.0, keptOutputGain = 1.0;
        double highPass = 0.0, highPassPivot = 1.0;   // h = tan (pi fh / fs) and 1 / (1 + h)
    };

    // In the header so that a caller's sample loop inlines it and the five states stay in registers.
    [[gnu::always_inline]] inline float DiodeLadder::step (double input, const CutoffTerms& t, double resonance) noexcept
    {
        const auto r = limit (resonance, 0.0, 1.0);
        if (r != keptResonance)
        {
            keptResonance = r;
            keptFeedback = (1.0 - std::exp (-feedbackCurve * r)) * fullFeedback / (1.0 - std::exp (-feedbackCurve)) * constants.feedbackScale;
            keptOutputGain = std::pow (1.0 + keptFeedback, constants.outputExponent) * outputScale;
        }
        const auto k = keptFeedback;

        // g = tanh (feedbackArg) / feedbackArg (1 near 0) is kept as the fraction N / D, with
        // tanh a = (e^2a - 1) / (e^2a + 1); it enters the solve only through gN / gD below, so one
        // division serves both, and the next sample waits on no more than that.
        double gN = 1.0, gD = 1.0;
        const auto a = std::abs (feedbackArg);
        if (a >= 1.0e-6)
        {
            const auto e = std::exp (2.0 * std::min (a, 40.0));   // tanh is 1 to double precision beyond 20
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
        const auto beta1 = c * (input + prevInput) - K1 * (x[3] - x[4]);
        const auto s = gN * (beta1 - K1 * (y3 - y4)) / (gD + gN * K1 * (t.z3 - t.z4));
        x = { y0 + s * t.z0, y1 + s * t.z1, y2 + s * t.z2, y3 + s * t.z3, y4 + s * t.z4 };

        prevInput = input;
        feedbackArg = inputShare * input - k * (x[3] - x[4]);

        const auto result = static_cast<float> (keptOutputGain * ((1.0 - constants.mixX2 - constants.mixX1) * x[3] + constants.mixX2 * x[2] + constants.mixX1 * x[1]));

        // Every state feeds the next sample and three of them the output, so all are checked (a
        // value that is not finite makes their sum one too), and the result too: states that are
        // finite in double can still overflow a float.
        if (! std::isfinite (x[0] + x[1] + x[2] + x[3] + x[4] + feedbackArg) || ! std::isfinite (result))
        {
            reset();
            return 0.0f;
        }
        return result;
    }
}
