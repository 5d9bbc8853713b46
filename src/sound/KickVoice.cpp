// The preview kick drum.
#include "sound/KickVoice.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sound/DspMath.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{

    namespace
    {
        // sin p for 0 <= p <= 2 pi, lane by lane: folded onto -pi/2..pi/2, where the sine series to
        // x^21 is within 1e-17 of it; the folds cost a few units in the last place of double precision.
        Double2 sinOfPhase (Double2 p) noexcept
        {
            auto x = pi - p;   // sin p = sin (pi - p)
            x = x > 0.5 * pi ? pi - x : (x < -0.5 * pi ? -pi - x : x);
            const auto u = x * x, u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
            const auto series = ((1.0 - u * (1.0 / 6.0)) + u2 * (1.0 / 120.0 - u * (1.0 / 5040.0))) + u4 * ((1.0 / 362880.0 - u * (1.0 / 39916800.0)) + u2 * (1.0 / 6227020800.0 - u * (1.0 / 1307674368000.0))) + u8 * ((1.0 / 355687428096000.0 - u * (1.0 / 121645100408832000.0)) + u2 * (1.0 / 51090942171709440000.0));
            return x * series;
        }
    }

    KickVoice::StyleConstants KickVoice::styleConstants (int kickStyle) noexcept
    {
        if (kickStyle == 0)
            return { 160.0, 48.0, 0.035, 0.0, 1.0 };
        return { 240.0, 56.0, 0.02, 0.35, 1.8 };
    }

    void KickVoice::prepare (double rate) noexcept
    {
        sampleRate = usableSampleRate (rate);
    }

    void KickVoice::trigger (int kickStyle, double decaySeconds) noexcept
    {
        style = kickStyle;
        active = true;
        time = 0.0;
        phase = 0.0;
        noise = noiseSeed;
        sweep = decayLevel = 1.0;
        decayTau = limit (decaySeconds, 0.05, 2.5) / 6.907755278982137;   // ln 1000: 60 dB at the decay time
    }

    void KickVoice::render (float* buffer, int n, float gain) noexcept
    {
        if (! active || buffer == nullptr)
            return;

        const auto c = styleConstants (style);
        const auto dt = 1.0 / sampleRate;
        const auto driveNorm = std::tanh (c.drive);
        const auto sweepStep = std::exp (-dt / c.sweepTau);
        const auto decayStep = std::exp (-dt / decayTau);

        // In chunks: first the sweep, the envelope and the click, which run from sample to sample;
        // then the sine and the drive, two samples at a time.
        constexpr int chunkSize = 32;
        for (int start = 0; start < n; start += chunkSize)
        {
            const auto m = std::min (chunkSize, n - start);
            std::array<double, chunkSize + 1> phases {}, amplitudes {}, clicks {};   // no click: 0
            for (int i = 0; i < m; ++i)
            {
                const auto t = time;
                const auto f = c.endHz + (c.startHz - c.endHz) * sweep;
                phase += twoPi * f / sampleRate;
                if (phase > twoPi)
                    phase -= twoPi;
                phases[(size_t) i] = phase;
                amplitudes[(size_t) i] = decayLevel * (t < fadeInSeconds ? t / fadeInSeconds : 1.0);

                if (c.click > 0.0 && t < clickSeconds)
                {
                    noise = nextNoise (noise);
                    clicks[(size_t) i] = std::exp (-t / clickDecaySeconds) * ((double) (noise >> 8) * (1.0 / 8388608.0) - 1.0) * c.click;
                }
                time += dt;
                sweep *= sweepStep;
                decayLevel *= decayStep;
            }

            for (int i = 0; i < m; i += 2)
            {
                const auto at = (size_t) i;
                auto s = Double2 { amplitudes[at], amplitudes[at + 1] } * sinOfPhase (Double2 { phases[at], phases[at + 1] }) + Double2 { clicks[at], clicks[at + 1] };
                if (c.drive != 1.0)
                    s = tanhLanes (c.drive * s) / driveNorm;
                buffer[start + i] += static_cast<float> (s[0] * outputScale * gain);
                if (i + 1 < m)
                    buffer[start + i + 1] += static_cast<float> (s[1] * outputScale * gain);
            }
        }

        if (time > 12.0 * decayTau)
            active = false;
    }

}   // namespace qarn::audio
