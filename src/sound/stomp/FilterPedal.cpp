// The Filter pedal's state-variable low-pass.
#include "sound/stomp/FilterPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    // Filters each channel with a two-integrator low-pass whose cutoff and damping glide sample by
    // sample. run() turns the knobs into targets, works on local copies of the smoothers and
    // integrator states, and writes them back at the end so that the next block carries on. The
    // coefficients stay in members and are recomputed only when a glide moves. prepare() and
    // reset() mark the cutoff as not designed, since g also depends on the sample rate.
    void FilterPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        cutoffHz.prepare (sampleRate);
        damping.prepare (sampleRate);
        designedCutoff = -1.0f;
    }

    void FilterPedal::reset()
    {
        cutoffHz.reset();
        damping.reset();

        for (int c = 0; c < 2; ++c)
            c1[c] = c2[c] = 0.0f;
        designedCutoff = -1.0f;
    }

    template <typename Output>
    void FilterPedal::run (float* left, float* right, int numSamples, float drive, float character, Output (&outputs)[2]) noexcept
    {
        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        // Exponential travel: half way gives a Q of about 2.66, and the cutoff below about 1039
        // Hz. The glide runs on 1 / Q, the damping the filter uses.
        const auto q = 0.7071f * std::pow (14.142272f, drive);
        damping.setTarget (1.0f / q);
        cutoffHz.setTarget (60.0f * std::pow (300.0f, character));

        const auto rate = static_cast<float> (sampleRate);
        float* const channels[] = { left, right };
        const auto numChannels = right != nullptr ? 2 : 1;

        // Locals: the compiler cannot tell that the stores to the samples leave the members alone.
        auto cutoff = cutoffHz;
        auto damp = damping;
        float s1[] = { c1[0], c1[1] }, s2[] = { c2[0], c2[1] };
        Output output[] = { outputs[0], outputs[1] };

        for (int i = 0; i < numSamples; ++i)
        {
            // The tangent grows without bound towards half the rate; at 0.48 it is still about
            // 15.9.
            const auto f = std::clamp (cutoff.next(), 5.0f, 0.48f * rate);
            const auto newK = damp.next();

            // The tangent only while a knob glides; a settled glide repeats its value exactly.
            if (f != designedCutoff || newK != k)
            {
                if (f != designedCutoff)
                {
                    g = std::tan (pi * f / rate);
                    designedCutoff = f;
                }
                k = newK;
                // At a quarter of the rate g is 1; with k = 1.414 all three coefficients are about
                // 0.293.
                a1 = 1.0f / (1.0f + g * (g + k));
                a2 = g * a1;
                a3 = g * a2;
            }

            for (int c = 0; c < numChannels; ++c)
            {
                const auto d = channels[c][i] - s2[c];
                const auto band = a1 * s1[c] + a2 * d;
                const auto low = s2[c] + a2 * s1[c] + a3 * d;
                // Both outputs above need the old states, so the states move on only now. With a
                // constant input s1 settles at 0 and s2 at the input, so low equals the input.
                s1[c] = 2.0f * band - s1[c];
                s2[c] = 2.0f * low - s2[c];
                channels[c][i] = output[c].next (low);
            }
        }

        outputs[0] = output[0];
        outputs[1] = output[1];

        cutoffHz = cutoff;
        damping = damp;
        for (int c = 0; c < numChannels; ++c)
        {
            c1[c] = s1[c];
            c2[c] = s2[c];
        }
    }

    template class PedalRunningSlotOutput<FilterPedal>;
}   // namespace stomp::dsp
