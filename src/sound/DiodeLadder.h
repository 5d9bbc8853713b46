// The 303 model's five-state diode ladder.
#pragma once

#include <array>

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

        /** What a step needs of its cutoff and nothing else: c = tan (pi fc / fs), the answer of
            the system without its feedback to a unit input and that system's map from the states
            (see step). A voice makes them for a run of samples before it runs the ladder over
            them, so this work stays off the chain from one sample to the next. */
        struct CutoffTerms
        {
            double c, z0, z1, z2, z3, z4;
            /** The step's map from x0..x3 to y0..y3, the states without the feedback (see
                step), row by row. */
            std::array<double, 16> w;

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
        /** How many cutoffs the call below takes at once: two, or the most the processor allows
            (four with AVX2). */
        enum class Lanes
        {
            two,
            widest
        };
        /** The terms of n cutoffs at once; each is what the call above gives, bit for bit. */
        void cutoffTerms (const float* cutoffHz, CutoffTerms* terms, int n, Lanes lanes = Lanes::widest) const noexcept;
        /** True when the processor has AVX2, so that the widest lanes are four. */
        [[nodiscard]] static bool hasFourLanes() noexcept;

        /** What one step carries to the next. */
        struct State
        {
            std::array<double, 5> x {};
            double prevInput = 0.0;
            double feedbackArg = 0.0;
        };

        /** One output sample; resonance is limited to 0..1. The five-state system is solved
            exactly each sample, through the inverse of its tridiagonal part and a correction for the
            feedback. */
        [[nodiscard]] float step (double input, const CutoffTerms& terms, double resonance) noexcept;
        [[nodiscard]] float step (double input, double cutoffHz, double resonance) noexcept
        {
            return step (input, cutoffTerms (cutoffHz), resonance);
        }

        /** The ladder's own states, for a caller that runs a stretch of samples on a copy of them
            through advance and then either hands them back or, when the stretch met a value that
            is not finite, starts again from the copy it saved and steps sample by sample. */
        [[nodiscard]] const State& getState() const noexcept { return state; }
        void setState (const State& s) noexcept { state = s; }

        /** step on the states s without the check, which the caller makes: the sum of the states
            and the result is finite whenever step keeps them (stateSum (s) + result; a running
            total of these stays not finite once one is not, and may overflow only far beyond
            anything the ladder passes on). Inline (sound/DiodeLadderStep.h), so a caller's loop keeps s
            in registers. */
        [[nodiscard]] inline float advance (State& s, double input, const CutoffTerms& terms, double resonance) noexcept;
        [[nodiscard]] static double stateSum (const State& s) noexcept
        {
            return s.x[0] + s.x[1] + s.x[2] + s.x[3] + s.x[4] + s.feedbackArg;
        }

    private:
        double sampleRate = 44100.0;
        double piOverRate = 3.14159265358979323846 / 44100.0;
        State state;
        Constants constants;

        void keepHighPass() noexcept;

        // Values that change only with the resonance, the rate or the constants.
        double keptResonance = -1.0, keptFeedback = 0.0, keptOutputGain = 1.0;
        double highPass = 0.0, highPassPivot = 1.0;   // h = tan (pi fh / fs) and 1 / (1 + h)
    };
}
