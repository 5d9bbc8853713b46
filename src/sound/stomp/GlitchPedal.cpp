// The Glitch pedal's XOR delay.
#include "sound/stomp/GlitchPedal.h"

#include "sound/stomp/PedalMath.h"

#include <algorithm>
#include <cmath>

namespace stomp::dsp
{

    namespace
    {

        /** 0..1 to an 11-bit magnitude, rounding half to even; NaN counts as full scale so that the integer
            conversion stays defined (the chain silences a non-finite block anyway). */
        int quantise (float magnitude) noexcept
        {
            // std::fmin returns the other argument when one is NaN, where std::clamp would pass
            // the NaN on. A magnitude of 0.5 gives 1023.5, which rounds to the even 1024.
            const auto scaled = std::fmin (magnitude * 2047.0f, 2047.0f);
            return static_cast<int> (std::nearbyint (std::fmax (scaled, 0.0f)));
        }

    }   // namespace

    void GlitchPedal::allocate (double maxSampleRate, int)
    {
        // Room for the longest gap of 3 ms plus a margin: at 48 kHz about 156 samples, so a ring
        // of 256. The power of two lets a bit mask do the wrapping.
        const auto wanted = std::max (12 + static_cast<int> (0.003 * maxSampleRate), 16);
        int size = 16;
        while (size < wanted)
            size *= 2;

        for (auto& ring : rings)
            ring.assign (static_cast<size_t> (size), 0.0f);

        mask = size - 1;
        writePosition = 0;
    }

    void GlitchPedal::prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        driveGain.prepare (sampleRate);
    }

    void GlitchPedal::reset()
    {
        driveGain.reset();

        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);

        writePosition = 0;
    }

    void GlitchPedal::process (float* left, float* right, int numSamples, float drive, float character)
    {
        // mask starts at 15 even while the rings are empty, so indexing them here would be out of
        // range.
        if (rings[0].empty())
            return;

        drive = std::clamp (drive, 0.0f, 1.0f);
        character = std::clamp (character, 0.0f, 1.0f);

        driveGain.setTarget (dbToGain (24.0f * drive));

        const auto gapMs = 0.02 * std::pow (150.0, static_cast<double> (character));
        // At least 1, because the ring is read before it is written: a delay of 0 would fetch the
        // oldest sample, not the current one.
        auto delay = std::max (1, static_cast<int> (std::lround (gapMs * sampleRate / 1000.0)));
        delay = std::min (delay, mask - 2);

        float* const channels[] = { left, right };
        const auto numChannels = right != nullptr ? 2 : 1;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto h = driveGain.next();
            // The logarithm and the power run only when the gain has moved. The scale depends on
            // the gain alone, so it stays valid through a reset or a rate change.
            if (h != scaleDrive)
            {
                // Makeup of 6 dB at no drive up to 7.8 dB at full drive, with the half level and the
                // 11-bit scale folded in.
                const auto driveShare = std::clamp (20.0f * std::log10 (std::max (1.0f, h)) / 24.0f, 0.0f, 1.0f);
                scale = std::pow (10.0f, (6.0f + 1.8f * driveShare) / 20.0f) * 0.5f / 2047.0f;
                scaleDrive = h;
            }
            // A negative difference wraps as well: in a ring of 256, position 5 less a delay of 10
            // is -5, which masks to 251.
            const auto readPosition = static_cast<size_t> ((writePosition - delay) & mask);

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = std::clamp (h * channels[c][i], -1.0f, 1.0f);
                const auto p = rings[c][readPosition];
                // Equal magnitudes cancel to 0, while neighbours can give full scale: 1024 ^ 1023
                // = 2047.
                const auto bits = quantise (std::abs (p)) ^ quantise (std::abs (x));
                const auto out = static_cast<float> (bits) * scale;
                // The sign is combined the same way: negative when the two signs differ.
                channels[c][i] = (x < 0.0f) != (p < 0.0f) ? -out : out;
                // The driven input is stored, not the output, so nothing feeds back.
                rings[c][static_cast<size_t> (writePosition)] = x;
            }

            writePosition = (writePosition + 1) & mask;
        }
    }

}   // namespace stomp::dsp
