// Audio EQ Cookbook designs of the stereo second-order section.
#include "sound/stomp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    // Turns a filter type, corner, Q and gain into the five coefficients that Biquad::run applies
    // to every sample. The switch fills six raw coefficients from shared cosine, bandwidth and
    // amplitude terms, and the last lines divide them by a0, because run has no a0 term. The five
    // results are stored one after another without synchronisation, so a call must not overlap
    // processing of the same section on another thread.
    void designBiquad (Biquad& section, BiquadType type, double frequency, double q, double gainDb,
                       double sampleRate) noexcept
    {
        // std::clamp needs its lower bound below its upper one, so the rate must exceed about 10.2
        // Hz. At 48000 Hz the ceiling is 23520 Hz, which keeps w under pi and alpha above zero.
        const auto f = std::clamp (frequency, 5.0, 0.49 * sampleRate);
        const auto w = 2.0 * 3.14159265358979323846 * f / sampleRate;
        const auto cosW = std::cos (w);
        const auto alpha = std::sin (w) / (2.0 * std::max (q, 0.05));
        // Divided by 40, not 20, because peak and shelves reach a squared at full effect: +6 dB
        // gives a = 1.41 and a gain of about 2.
        const auto a = std::pow (10.0, gainDb / 40.0);

        // These values pass the signal through, and stay in force if type matches no case.
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

        switch (type)
        {
        case BiquadType::lowPass:
            b0 = (1.0 - cosW) * 0.5;
            b1 = 1.0 - cosW;
            b2 = b0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::highPass:
            b0 = (1.0 + cosW) * 0.5;
            b1 = -(1.0 + cosW);
            b2 = b0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::peak:
            b0 = 1.0 + alpha * a;
            b1 = -2.0 * cosW;
            b2 = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha / a;
            break;

        case BiquadType::lowShelf:
        {
            // At 0 Hz this shelf's ratio comes to a squared and at half the rate to 1; the high
            // shelf mirrors that by flipping the cosine signs.
            const auto rootA = 2.0 * std::sqrt (a) * alpha;
            b0 = a * ((a + 1.0) - (a - 1.0) * cosW + rootA);
            b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW);
            b2 = a * ((a + 1.0) - (a - 1.0) * cosW - rootA);
            a0 = (a + 1.0) + (a - 1.0) * cosW + rootA;
            a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW);
            a2 = (a + 1.0) + (a - 1.0) * cosW - rootA;
            break;
        }

        case BiquadType::highShelf:
        {
            const auto rootA = 2.0 * std::sqrt (a) * alpha;
            b0 = a * ((a + 1.0) + (a - 1.0) * cosW + rootA);
            b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW);
            b2 = a * ((a + 1.0) + (a - 1.0) * cosW - rootA);
            a0 = (a + 1.0) - (a - 1.0) * cosW + rootA;
            a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW);
            a2 = (a + 1.0) - (a - 1.0) * cosW - rootA;
            break;
        }
        }

        section.b0 = static_cast<float> (b0 / a0);
        section.b1 = static_cast<float> (b1 / a0);
        section.b2 = static_cast<float> (b2 / a0);
        section.a1 = static_cast<float> (a1 / a0);
        section.a2 = static_cast<float> (a2 / a0);
    }

}   // namespace stomp::dsp
