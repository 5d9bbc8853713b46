// The voice's own filter: a four-pole ladder.
#include "sound/ClassicLadder.h"

#include <cmath>

#include "sound/DspMath.h"

namespace qarn::audio
{

    void ClassicLadder::prepare (double rate) noexcept
    {
        sampleRate = rate;
        reset();
    }

    float ClassicLadder::process (float input, float cutoffHz, float resonance) noexcept
    {
        const auto fs = static_cast<float> (sampleRate);
        const auto fc = cutoffHz < lowestCutoffHz ? lowestCutoffHz : limit (cutoffHz, lowestCutoffHz, highestCutoffShare * fs);
        const auto g = std::tan (static_cast<float> (pi) * fc / fs);
        const auto G = g / (1.0f + g);
        const auto a = 1.0f / (1.0f + g);
        const auto k = fullFeedback * limit (resonance, 0.0f, 1.0f);
        const auto in = tanhFloat (inputDrive * input);

        // The ladder's output before the feedback is known, solved from the four stage states.
        const auto G2 = G * G;
        const auto G3 = G2 * G;
        const auto G4 = G2 * G2;
        const auto y4 = (a * G3 * s[0] + a * G2 * s[1] + a * G * s[2] + a * s[3] + G4 * in) / (1.0f + k * G4);

        auto stageInput = in - k * y4;
        for (auto& state : s)
        {
            const auto v = (stageInput - state) * G;
            const auto y = v + state;
            state = y + v;
            stageInput = y;
        }
        const auto out = (1.0f + makeUpPerFeedback * k) * stageInput;
        // Only an input that is not finite gets here (tanh bounds the rest); it would stick in the
        // states for good, so the ladder starts clean instead.
        if (! std::isfinite (out))
        {
            reset();
            return 0.0f;
        }
        return out;
    }

}   // namespace qarn::audio
