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

            bool operator== (const Constants& o) const noexcept
            {
                return feedbackScale == o.feedbackScale && outputExponent == o.outputExponent
                    && mixX2 == o.mixX2 && mixX1 == o.mixX1 && feedbackHighPassHz == o.feedbackHighPassHz;
            }
        };

        /** Sets the rate and clears the state. */
        void prepare (double sampleRate) noexcept;
        void reset() noexcept;
        void setConstants (const Constants& c) noexcept;

        /** One output sample. cutoffHz is held at 5 Hz .. 0.3 fs after the division by sqrt 2;
            resonance is limited to 0..1. */
        [[nodiscard]] float step (double input, double cutoffHz, double resonance) noexcept;

    private:
        using Matrix = std::array<std::array<double, 6>, 5>;

        double sampleRate = 44100.0;
        double piOverRate = 3.14159265358979323846 / 44100.0;
        double halfPeriod = 1.0 / 88200.0;   // the trapezoidal rule's step, 1 / (2 fs)
        std::array<double, 5> x {};
        double prevInput = 0.0;
        double feedbackArg = 0.0;
        Constants constants;

        // Values that change only with the resonance or the constants, kept between samples.
        double keptResonance = -1.0, keptFeedback = 0.0, keptOutputGain = 1.0;
        double keptHighPassHz = -1.0, keptHighPassOmega = 0.0;
    };
}
