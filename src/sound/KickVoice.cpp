// The preview kick drum.
#include "sound/KickVoice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "sound/DspMath.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{

// The sine and the drive also run on four lanes, inlined into the AVX2 kernel only (see
// VectorMath.h). The compiler reports template instances after the end of the file, so the note
// stays off for the whole file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
    namespace
    {
        // sin p for 0 <= p <= 2 pi, lane by lane: folded onto -pi/2..pi/2, where the sine series to
        // x^21 is within 1e-17 of it; the folds cost a few units in the last place of double precision.
        template <typename D>
        [[gnu::always_inline]] inline D sinOfPhase (const D& p) noexcept
        {
            D x = pi - p;   // sin p = sin (pi - p)
            x = x > 0.5 * pi ? pi - x : (x < -0.5 * pi ? -pi - x : x);
            const D u = x * x, u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
            const D series = ((1.0 - u * (1.0 / 6.0)) + u2 * (1.0 / 120.0 - u * (1.0 / 5040.0))) + u4 * ((1.0 / 362880.0 - u * (1.0 / 39916800.0)) + u2 * (1.0 / 6227020800.0 - u * (1.0 / 1307674368000.0))) + u8 * ((1.0 / 355687428096000.0 - u * (1.0 / 121645100408832000.0)) + u2 * (1.0 / 51090942171709440000.0));
            return x * series;
        }

        using TwoFloats = float __attribute__ ((vector_size (8)));

        // One chunk's samples from their phases, amplitudes and clicks: the sine, the drive when
        // there is one, and the output scale, added into out.
        struct KickShaping
        {
            const double* phases;
            const double* amplitudes;
            const double* clicks;
            int m;   // the arrays hold a vector's lanes past it
            double drive, driveNorm, gain;
            float* out;
        };

        template <typename D>
        [[gnu::always_inline]] inline void shapeKick (const KickShaping& k) noexcept
        {
            constexpr int W = (int) (sizeof (D) / sizeof (double));
            // The fields in locals: the stores into out cannot change them.
            const auto* phases = k.phases;
            const auto* amplitudes = k.amplitudes;
            const auto* clicks = k.clicks;
            const auto m = k.m;
            const auto drive = k.drive, driveNorm = k.driveNorm, gain = k.gain;
            auto* out = k.out;
            const auto shape = [&] (auto driven)
            {
                for (int i = 0; i < m; i += W)
                {
                    D phase, amplitude, click;
                    std::memcpy (&phase, phases + i, sizeof phase);
                    std::memcpy (&amplitude, amplitudes + i, sizeof amplitude);
                    std::memcpy (&click, clicks + i, sizeof click);
                    D s = amplitude * sinOfPhase (phase) + click;
                    if constexpr (decltype (driven)::value)
                        s = tanhLanes (drive * s) / driveNorm;
                    const D scaled = s * KickVoice::outputScale * gain;
                    if (i + W <= m)
                    {
                        // Each lane rounded to float and added, as one lane at a time would.
                        using Floats = std::conditional_t<W == 4, Float4, TwoFloats>;
                        Floats into;
                        std::memcpy (&into, out + i, sizeof into);
                        into += __builtin_convertvector(scaled, Floats);
                        std::memcpy (out + i, &into, sizeof into);
                    }
                    else
                    {
                        for (int lane = 0; lane < W && i + lane < m; ++lane)
                            out[i + lane] += static_cast<float> (scaled[lane]);
                    }
                }
            };
            if (drive != 1.0)
                shape (std::true_type {});
            else
                shape (std::false_type {});
        }

        void shapeKickOnTwoLanes (const KickShaping& k) noexcept
        {
            shapeKick<Double2> (k);
        }

        [[gnu::target ("avx2")]] void shapeKickOnFourLanes (const KickShaping& k) noexcept
        {
            shapeKick<Double4> (k);
        }
    }

    KickVoice::KickVoice() noexcept
        : wideLanes (processorHasAvx2())
    {
        keepSteps();
    }

    void KickVoice::useWideLanes (bool wide) noexcept
    {
        wideLanes = wide && processorHasAvx2();
    }

    KickVoice::StyleConstants KickVoice::styleConstants (int kickStyle) noexcept
    {
        if (kickStyle == 0)
            return { 160.0, 48.0, 0.035, 0.0, 1.0 };
        return { 240.0, 56.0, 0.02, 0.35, 1.8 };
    }

    void KickVoice::keepSteps() noexcept
    {
        const auto c = styleConstants (style);
        const auto dt = 1.0 / sampleRate;
        driveNorm = std::tanh (c.drive);
        sweepStep = std::exp (-dt / c.sweepTau);
        decayStep = std::exp (-dt / decayTau);
    }

    void KickVoice::prepare (double rate) noexcept
    {
        sampleRate = usableSampleRate (rate);
        keepSteps();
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
        keepSteps();
    }

    void KickVoice::render (float* buffer, int n, float gain) noexcept
    {
        if (! active || buffer == nullptr)
            return;

        const auto c = styleConstants (style);
        const auto dt = 1.0 / sampleRate;

        // In chunks: first, from sample to sample, the sweep, the envelope with its fade-in, the
        // click and the phase; then the sine and the drive, two or four samples at a time.
        constexpr int chunkSize = 32, spare = 4;
        const auto span = c.startHz - c.endHz;
        for (int start = 0; start < n; start += chunkSize)
        {
            const auto m = std::min (chunkSize, n - start);
            std::array<double, chunkSize + spare> phases, amplitudes, clicks;
            // Past its 6 ms the click adds nothing, and past 1 ms the fade-in leaves the level as
            // it is: a chunk beyond both takes the short loop.
            const auto clicking = c.click > 0.0 && time < clickSeconds;
            auto t = time, sweepNow = sweep, level = decayLevel, at = phase;
            const auto run = [&] (auto early)
            {
                for (int i = 0; i < m; ++i)
                {
                    const auto f = c.endHz + span * sweepNow;
                    at += twoPi * f / sampleRate;
                    if (at > twoPi)
                        at -= twoPi;
                    phases[(size_t) i] = at;
                    amplitudes[(size_t) i] = level;
                    clicks[(size_t) i] = 0.0;
                    if constexpr (decltype (early)::value)
                    {
                        if (t < fadeInSeconds)
                            amplitudes[(size_t) i] = level * (t / fadeInSeconds);
                        if (clicking && t < clickSeconds)
                        {
                            noise = nextNoise (noise);
                            clicks[(size_t) i] = std::exp (-t / clickDecaySeconds) * ((double) (noise >> 8) * (1.0 / 8388608.0) - 1.0) * c.click;
                        }
                    }
                    t += dt;
                    sweepNow *= sweepStep;
                    level *= decayStep;
                }
            };
            if (clicking || time < fadeInSeconds)
                run (std::true_type {});
            else
                run (std::false_type {});
            time = t;
            sweep = sweepNow;
            decayLevel = level;
            phase = at;
            for (int i = m; i < chunkSize + spare; ++i)
                phases[(size_t) i] = amplitudes[(size_t) i] = clicks[(size_t) i] = 0.0;

            const KickShaping shaping { phases.data(), amplitudes.data(), clicks.data(), m, c.drive, driveNorm, (double) gain, buffer + start };
            if (wideLanes)
                shapeKickOnFourLanes (shaping);
            else
                shapeKickOnTwoLanes (shaping);
        }

        if (time > 12.0 * decayTau)
            active = false;
    }

}   // namespace qarn::audio
