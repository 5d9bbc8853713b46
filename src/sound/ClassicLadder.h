// The voice's own filter: a four-pole ladder.
#pragma once

#include <array>

namespace qarn::audio
{
    /** A zero-delay-feedback (topology-preserving) four-pole ladder low-pass with a tanh input
        stage. Feedback reaches 3.9 at full resonance, just short of self-oscillation at 4, and
        the output is raised by 1 + 0.4 k to make up for the level resonance takes away. An
        input that is not finite resets the ladder and gives 0, as the diode ladder does.
        Threads: audio thread only. */
    class ClassicLadder
    {
    public:
        static constexpr float fullFeedback = 3.9f;        // k at full resonance
        static constexpr float makeUpPerFeedback = 0.4f;   // the output gain is 1 + this x k
        static constexpr float inputDrive = 1.2f;          // the tanh stage takes this x the input
        static constexpr float lowestCutoffHz = 10.0f;
        static constexpr float highestCutoffShare = 0.45f;   // of the rate

        void prepare (double sampleRate) noexcept;
        void reset() noexcept { s = {}; }

        /** One output sample. cutoffHz is held at 10 Hz .. 0.45 fs; resonance is limited to 0..1. */
        [[nodiscard]] float process (float input, float cutoffHz, float resonance) noexcept;

    private:
        double sampleRate = 44100.0;
        std::array<float, 4> s {};
    };
}
