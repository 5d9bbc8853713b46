// The effects chain's drive stage against its definition, for every waveshaper kind, while its
// settings move and whatever the block sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "sound/DistortionKinds.h"
#include "sound/EffectsChain.h"

using qarn::EffectsSettings;
using qarn::audio::EffectsChain;

namespace
{
    float onePole (double hz, double fs)
    {
        return (float) (1.0 - std::exp (-2.0 * M_PI * std::min (0.45 * fs, hz) / fs));
    }

    // The curve of kind k as the table of curves reads, with the library's tanh.
    float curve (int k, float x, float g)
    {
        const float y = x * g;
        const float p6 = std::pow (10.0f, 0.6f);
        switch (k)
        {
        case 0: return std::tanh (y + 0.1f) - std::tanh (0.1f);
        case 1: return y >= 0.0f ? std::tanh (y) : 0.75f * std::tanh (y / 0.75f);
        case 2: return std::tanh (y + 0.35f) - std::tanh (0.35f) + 0.15f * y / (std::abs (y) + 1.0f);
        case 3: return std::clamp (y, -1.0f, 1.0f);
        case 4:
        {
            const float q = y >= 0.0f ? std::tanh (y) : 0.8f * std::tanh (1.25f * y);
            return std::abs (x) < 0.002f ? q * std::abs (x) / 0.002f : q;
        }
        case 5: return std::sin (y);
        case 6: return 0.5f * (std::abs (std::tanh (y)) - 0.5f) + 0.5f * std::tanh (y);
        case 8: return y / (std::abs (y) + 1.0f);
        case 9: return std::sin ((float) M_PI * std::tanh (0.5f * y));
        case 10: return std::tanh (y);
        case 11: return y / std::pow (1.0f + std::pow (y, 8.0f), 0.125f);
        case 12: return y / std::sqrt (y * y + 1.0f);
        case 13: return std::tanh (y + 0.05f) - std::tanh (0.05f) + 0.05f * y;
        case 14:
        {
            const float r = 0.375f * (1.0f - 1.0f / g) * p6 / (p6 - 1.0f);
            return std::tanh (r >= 1.0e-4f ? y - r * std::tanh (y / r) : y);
        }
        case 16:
        {
            const float q = std::tanh (y);
            return 0.5f * (std::sqrt (q * q + 1.0e-4f) + q) + 0.3f * q;
        }
        case 17:
        {
            const float c = std::clamp (x / 0.35f, -1.0f, 1.0f);
            return 0.35f * (c + (g - 1.0f) / (p6 - 1.0f) * (0.6f * (4.0f * c * c * c - 3.0f * c) + 0.8f * (2.0f * c * c - 1.0f)));
        }
        default: return y;
        }
    }

    struct Slew
    {
        float d, e;
    };
    Slew slewFor (float drive, double fs)
    {
        const float t = std::clamp (drive, 0.0f, 1.0f);
        return { std::pow (10.0f, -1.1f * t), (float) (std::pow (10.0, -1.52 * t) * 20000.0 * 2.0 * M_PI * 0.3 / (4.0 * fs)) };
    }
    float slewStep (float state, float target, Slew s)
    {
        return state + s.d * (target - state) / (std::abs (target - state) * s.d / s.e + 1.0f);
    }
    float crushLevels (float drive)
    {
        return std::exp2 (16.0f - 13.0f * drive - 1.0f);
    }

    // The drive stage written out as its definition reads: one sample at a time, the 64-tap
    // filter summed tap by tap and the level tables made from the test ramp.
    struct ReferenceDrive
    {
        double fs;
        std::array<float, 64> fir {};
        std::array<std::array<float, 33>, 18> table {};
        float c120, c200, c1500, c720, c1200;

        float mix = 0, drive = 0, wet = 0, emphasis = 0, mixTarget = 0, driveTarget = 0, wetTarget = 0, emphasisTarget = 0;
        float mixCoef = 0, driveCoef = 0, toneCoef = 1, preCoef = 0, postCoef = 1;
        int kind = 0;
        bool distortion303 = false, hasPost = false, snap = true;
        std::array<float, 16> history {};     // newest first
        std::array<float, 64> upsampled {};   // newest first
        std::array<float, 16> dryLine {};     // newest first
        float apIn = 0, apOut = 0, lp1 = 0, lp2 = 0, pe = 0, em = 0, dm = 0, pl = 0, tone = 0, dcIn = 0, dcOut = 0;
        float inSq = 0, outSq = 0, gain = 1, slew = 0, held = 0;
        double counter = 0;

        explicit ReferenceDrive (double rate)
            : fs (rate)
        {
            double sum = 0;
            std::array<double, 64> h {};
            for (int n = 0; n < 64; ++n)
            {
                const double t = n - 31.5;
                h[(size_t) n] = std::sin (0.2 * M_PI * t) / (M_PI * t) * (0.42 - 0.5 * std::cos (2 * M_PI * n / 63.0) + 0.08 * std::cos (4 * M_PI * n / 63.0));
                sum += h[(size_t) n];
            }
            for (size_t n = 0; n < 64; ++n)
                fir[n] = (float) (h[n] / sum);
            c120 = onePole (120, fs);
            c1500 = onePole (1500, fs);
            c720 = onePole (720, fs);
            c1200 = onePole (1200, fs);
            c200 = (float) (1.0 - std::exp (-1.0 / (0.2 * fs)));

            for (int k = 0; k < 18; ++k)
                for (int j = 0; j <= 32; ++j)
                {
                    const float a = (float) j / 32.0f;
                    std::array<float, 512> m {}, o {};
                    for (int i = 0; i < 512; ++i)
                        m[(size_t) i] = 0.3f * (2.0f * (float) i / 512.0f - 1.0f);
                    if (k == 7)
                        for (size_t i = 0; i < 512; ++i)
                            o[i] = std::round (m[i] * crushLevels (a)) / crushLevels (a);
                    else if (k == 15)
                    {
                        const auto s = slewFor (a, fs);
                        const int count = std::max (8, (int) std::floor (4.0 * fs / 110.0));
                        float state = 0;
                        for (int u = 0; u < count; ++u)
                            state = slewStep (state, 0.3f * (2.0f * (float) u / (float) count - 1.0f), s);
                        for (int i = 0; i < 512; ++i)
                        {
                            for (int u = (int) std::floor ((double) i * count / 512); u < (int) std::floor ((double) (i + 1) * count / 512); ++u)
                                state = slewStep (state, 0.3f * (2.0f * (float) u / (float) count - 1.0f), s);
                            o[(size_t) i] = state;
                        }
                    }
                    else
                        for (size_t i = 0; i < 512; ++i)
                            o[i] = curve (k, m[i], std::pow (10.0f, a * qarn::audio::distortionKindTable[(size_t) k].maxDriveDb / 20.0f));
                    double squares = 0, mean = 0, spread = 0;
                    for (size_t i = 0; i < 512; ++i)
                    {
                        squares += (double) m[i] * m[i];
                        mean += o[i];
                    }
                    mean /= 512;
                    for (auto v : o)
                        spread += (v - mean) * (v - mean);
                    table[(size_t) k][(size_t) j] = (float) std::clamp (std::sqrt (squares / std::max (spread, 1.0e-12)), 0.05, 4.0);
                }
        }

        float makeup (int k, float x) const
        {
            const float p = 32.0f * std::clamp (x, 0.0f, 1.0f);
            const int i = std::min ((int) std::floor (p), 31);
            const auto& row = table[(size_t) std::clamp (k, 0, 17)];
            return row[(size_t) i] + (p - (float) i) * (row[(size_t) i + 1] - row[(size_t) i]);
        }

        void update (const EffectsSettings& s, bool enabled)
        {
            mixCoef = 1.0f - std::exp (-1.0f / (0.02f * (float) fs));
            driveCoef = 1.0f - std::exp (-1.0f / (0.03f * (float) fs));
            mixTarget = s.distOn && enabled ? 1.0f : 0.0f;
            driveTarget = std::clamp (s.drive, 0.0f, 1.0f);
            kind = std::clamp (s.distType, 0, 17);
            distortion303 = s.distortion303;
            toneCoef = onePole (800.0 * std::pow (20.0, std::clamp (s.distTone, 0.0f, 1.0f)), fs);
            wetTarget = std::clamp (s.distMix, 0.0f, 1.0f);
            emphasisTarget = s.distortionVoicing >= 2 ? 7.0f : 0.0f;
            preCoef = kind == 10 ? c720 : kind == 11 ? c1200
                                                     : 0.0f;
            hasPost = kind == 10 || kind == 12 || kind == 13;
            postCoef = kind == 10 ? onePole (6000, fs) : kind == 12 ? onePole (7000 * std::pow (10.0, -0.6 * driveTarget), fs)
                                                     : kind == 13   ? onePole (12000, fs)
                                                                    : 1.0f;
            if (snap)
            {
                drive = driveTarget, mix = mixTarget, wet = wetTarget, emphasis = emphasisTarget;
                snap = false;
            }
        }

        void push (std::array<float, 16>& line, float v)
        {
            std::rotate (line.rbegin(), line.rbegin() + 1, line.rend());
            line[0] = v;
        }

        float driveSample (float v)
        {
            const float D = drive;
            const auto& row = qarn::audio::distortionKindTable[(size_t) kind];
            float b;
            if (kind == 7)
            {
                push (history, v);
                counter += 1.0;
                if (counter >= 15.0 * D + 1.0)
                {
                    counter -= 15.0 * D + 1.0;
                    held = std::round (v * crushLevels (D)) / crushLevels (D);
                }
                b = held * makeup (7, D);
            }
            else
            {
                lp1 += (v - lp1) * c120;
                lp2 += (lp1 - lp2) * c120;
                float lowPart = 0, w = v;
                if (! distortion303)
                {
                    lowPart = curve (kind, lp2, std::pow (10.0f, D * row.lowBandShare * row.maxDriveDb / 20.0f)) * makeup (kind, D * row.lowBandShare);
                    w = v - lp2;
                }
                const float g = std::pow (10.0f, D * row.maxDriveDb / 20.0f);
                if (kind == 10 || kind == 11)
                {
                    pe += (w - pe) * preCoef;
                    w = (w - pe) + (kind == 10 ? 0.35f * w : w);
                }
                const float m = emphasis;
                em += (w - em) * c1500;
                push (history, m > 0 ? (w - em) * (m + 1) + em : w);
                const auto s = slewFor (kind == 15 ? D : 0.0f, fs);
                for (size_t p = 0; p < 4; ++p)
                {
                    float c = 0;
                    for (size_t j = 0; j < 16; ++j)
                        c += fir[4 * j + p] * history[j];
                    c *= 4.0f;
                    float e;
                    if (kind == 15)
                        e = slew = slewStep (slew, c, s);
                    else
                        e = curve (kind, c, g);
                    std::rotate (upsampled.rbegin(), upsampled.rbegin() + 1, upsampled.rend());
                    upsampled[0] = e;
                }
                float sum = 0;
                for (size_t j = 0; j < 64; ++j)
                    sum += fir[j] * upsampled[j];
                sum *= makeup (kind, D);
                dm += (sum - dm) * c1500;
                b = (m > 0 ? (sum - dm) / (m + 1) + dm : sum) + lowPart;
                if (hasPost)
                {
                    pl += (b - pl) * postCoef;
                    b = pl;
                }
            }
            tone += (b - tone) * toneCoef;
            const float out = tone - dcIn + 0.9995f * dcOut;
            dcIn = tone;
            dcOut = out;
            if (distortion303)
                return out;
            inSq += (v * v - inSq) * c200;
            outSq += (out * out - outSq) * c200;
            if (inSq > 1.0e-8f && outSq > 1.0e-8f)
                gain += (std::clamp (std::sqrt (inSq / outSq), 0.25f, 4.0f) - gain) * c200;
            return out * gain;
        }

        float shape (float x, float inputScale)
        {
            mix += (mixTarget - mix) * mixCoef;
            drive += (driveTarget - drive) * driveCoef;
            wet += (wetTarget - wet) * driveCoef;
            emphasis += (emphasisTarget - emphasis) * driveCoef;
            if (emphasisTarget == 0 && emphasis < 1.0e-4f)
                emphasis = 0;
            const float r = dryLine[14];   // x of 15 samples ago
            push (dryLine, x);
            const float dry = 0.81818175f * r + apIn - 0.81818175f * apOut;
            apIn = r;
            apOut = dry;
            if (mix > 1.0e-5f || mixTarget > 0)
            {
                const float a = driveSample (x * inputScale);
                const float dryRef = kind == 7 ? x : dry;
                return x + ((dryRef + (a / inputScale - dryRef) * wet) - x) * mix;
            }
            const float v = x * inputScale;
            lp1 += (v - lp1) * c120;
            lp2 += (lp1 - lp2) * c120;
            push (history, v - lp2);
            return x;
        }
    };
}

TEST (EffectsChain, DriveStageFollowsItsDefinition)
{
    // Every kind plain, with the 303 distortion and with the voicing emphasis; the drive moves,
    // the stage fades out and in again, and the blocks come in sizes that cut the chain's
    // chunks anywhere.
    const int blocks[] = { 1, 7, 32, 33, 100, 500 };
    for (int kind = 0; kind < 18; ++kind)
        for (int variant = 0; variant < 3; ++variant)
        {
            SCOPED_TRACE ("kind " + std::to_string (kind) + " variant " + std::to_string (variant));
            const double fs = 48000.0;
            EffectsSettings s;
            s.distOn = true;
            s.distType = kind;
            s.drive = 0.6f;
            s.distTone = 0.7f;
            s.distMix = 0.8f;
            s.distortion303 = variant == 1;
            s.distortionVoicing = variant == 2 ? 2 : 1;
            EffectsChain chain;
            chain.prepare (fs, false);
            ReferenceDrive reference (fs);
            chain.updateDrive (s, true);
            reference.update (s, true);

            std::vector<float> block;
            float peak = 0, worst = 0;
            double phase = 0;
            for (int done = 0, b = 0; done < 12000; done += (int) block.size(), ++b)
            {
                if (b == 40 || b == 80 || b == 120)
                {
                    s.drive = b == 80 ? 0.15f : 1.0f;
                    s.distOn = b != 80;   // off for a while: the stage fades out, then in
                    chain.updateDrive (s, true);
                    reference.update (s, true);
                }
                block.resize ((size_t) blocks[(size_t) b % std::size (blocks)]);
                for (auto& x : block)
                {
                    phase += 97.0 / fs;
                    phase -= std::floor (phase);
                    x = (float) (0.8 * std::sin (2.0 * M_PI * phase) + 0.3 * (2.0 * phase - 1.0));
                }
                std::vector<float> want (block.size());
                for (size_t i = 0; i < block.size(); ++i)
                    want[i] = reference.shape (block[i], 0.3f);
                chain.shapeBlock (block.data(), (int) block.size(), 0.3f);
                for (size_t i = 0; i < block.size(); ++i)
                {
                    peak = std::max (peak, std::abs (want[i]));
                    worst = std::max (worst, std::abs (block[i] - want[i]));
                }
            }
            EXPECT_GT (peak, 0.3f);
            // What float rounding leaves: the sums taken in another order and a tanh within a
            // float step and a fraction of the library's.
            EXPECT_LT (worst, 3.0e-6f * peak);
        }
}
