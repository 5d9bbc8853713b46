// The effects chain's drive stage: its chunked, four-lane work against a plain stage that takes one
// sample at a time, for every waveshaper kind, while its settings move and whatever the block
// sizes; its eight-lane work against its four-lane work; the oversampling filter; and what every kind does with silence and with the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "sound/DistortionKinds.h"
#include "sound/DspMath.h"
#include "sound/EffectsChain.h"

using qarn::EffectsSettings;
using namespace qarn::audio;

namespace
{
    float onePole (double hz, double fs)
    {
        return (float) onePoleFromHz (hz, fs);
    }

    // The drive stage one sample at a time: every filter in turn, the oversampler's 64 taps summed
    // one by one and each of its four phases shaped on its own. The taps, the level tables, the
    // curves and the stage's corners and times are the chain's own.
    struct PlainDrive
    {
        using T = DriveTuning;
        const EffectsChain& tables;
        double fs;
        float c120, c200, c1500, c720, c1200;

        float mix = 0, drive = 0, wet = 0, emphasis = 0, mixTarget = 0, driveTarget = 0, wetTarget = 0, emphasisTarget = 0;
        float mixCoef = 0, driveCoef = 0, toneCoef = 1, preCoef = 0, postCoef = 1;
        int kind = 0;
        bool distortion303 = false, hasPost = false, snap = true;
        std::array<float, 16> history {};                       // newest first
        std::array<float, 64> upsampled {};                     // newest first
        std::array<float, T::dryDelaySamples + 1> dryLine {};   // newest first
        float apIn = 0, apOut = 0, lp1 = 0, lp2 = 0, pe = 0, em = 0, dm = 0, pl = 0, tone = 0, dcIn = 0, dcOut = 0;
        float inSq = 0, outSq = 0, gain = 1, slew = 0, held = 0;
        double counter = 0;

        PlainDrive (const EffectsChain& chain, double rate)
            : tables (chain),
              fs (rate),
              c120 (onePole (T::bandSplitHz, fs)),
              c200 ((float) (1.0 - std::exp (-1.0 / (T::levelSeconds * fs)))),
              c1500 (onePole (T::emphasisHz, fs)),
              c720 (onePole (T::pedalOdPreHz, fs)),
              c1200 (onePole (T::pedalDistPreHz, fs))
        {
        }

        void update (const EffectsSettings& s, bool enabled)
        {
            mixCoef = 1.0f - std::exp (-1.0f / (T::mixFadeSeconds * (float) fs));
            driveCoef = 1.0f - std::exp (-1.0f / (T::driveFadeSeconds * (float) fs));
            mixTarget = s.distOn && enabled ? 1.0f : 0.0f;
            driveTarget = std::clamp (s.drive, 0.0f, 1.0f);
            kind = std::clamp (s.distType, 0, 17);
            distortion303 = s.distortion303;
            toneCoef = onePole (T::toneLowestHz * std::pow (T::toneSpan, std::clamp (s.distTone, 0.0f, 1.0f)), fs);
            wetTarget = std::clamp (s.distMix, 0.0f, 1.0f);
            emphasisTarget = s.distortionVoicing >= 2 ? T::emphasis : 0.0f;
            preCoef = kind == pedalOdKind ? c720 : kind == pedalDistKind ? c1200
                                                                         : 0.0f;
            hasPost = kind == pedalOdKind || kind == mufflerKind || kind == deskKind;
            postCoef = kind == pedalOdKind   ? onePole (T::pedalOdPostHz, fs)
                       : kind == mufflerKind ? onePole (T::mufflerPostHz * std::pow (10.0, T::mufflerPostFall * driveTarget), fs)
                       : kind == deskKind    ? onePole (T::deskPostHz, fs)
                                             : 1.0f;
            if (snap)
            {
                drive = driveTarget, mix = mixTarget, wet = wetTarget, emphasis = emphasisTarget;
                snap = false;
            }
        }

        template <typename Line>
        static void push (Line& line, float v)
        {
            std::rotate (line.rbegin(), line.rbegin() + 1, line.rend());
            line[0] = v;
        }

        float driveSample (float v)
        {
            const float D = drive;
            const auto& row = distortionKindTable[(size_t) kind];
            float b;
            if (kind == crushKind)
            {
                push (history, v);
                counter += 1.0;
                if (counter >= crushHoldSamples (D))
                {
                    counter -= crushHoldSamples (D);
                    held = std::round (v * crushLevels (D)) / crushLevels (D);
                }
                b = held * tables.makeupGain (crushKind, D);
            }
            else
            {
                lp1 += (v - lp1) * c120;
                lp2 += (lp1 - lp2) * c120;
                float lowPart = 0, w = v;
                if (! distortion303)
                {
                    const auto lowDrive = D * row.lowBandShare;
                    lowPart = distortionCurve (kind, lp2, std::pow (10.0f, lowDrive * row.maxDriveDb / 20.0f)) * tables.makeupGain (kind, lowDrive);
                    w = v - lp2;
                }
                const float g = std::pow (10.0f, D * row.maxDriveDb / 20.0f);
                if (kind == pedalOdKind || kind == pedalDistKind)
                {
                    pe += (w - pe) * preCoef;
                    w = (w - pe) + (kind == pedalOdKind ? T::pedalOdLowShare * w : w);
                }
                const float m = emphasis;
                em += (w - em) * c1500;
                push (history, m > 0 ? (w - em) * (m + 1) + em : w);
                const auto& taps = tables.oversamplerTaps();
                const auto s = slewConstants (kind == slewKind ? D : 0.0f, fs);
                for (size_t p = 0; p < 4; ++p)
                {
                    float c = 0;
                    for (size_t j = 0; j < 16; ++j)
                        c += taps[4 * j + p] * history[j];
                    c *= 4.0f;
                    const float e = kind == slewKind ? (slew = slewStep (slew, c, s)) : distortionCurve (kind, c, g);
                    push (upsampled, e);
                }
                float sum = 0;
                for (size_t j = 0; j < 64; ++j)
                    sum += taps[j] * upsampled[j];
                sum *= tables.makeupGain (kind, D);
                dm += (sum - dm) * c1500;
                b = (m > 0 ? (sum - dm) / (m + 1) + dm : sum) + lowPart;
                if (hasPost)
                {
                    pl += (b - pl) * postCoef;
                    b = pl;
                }
            }
            tone += (b - tone) * toneCoef;
            const float out = tone - dcIn + T::dcBlockPole * dcOut;
            dcIn = tone;
            dcOut = out;
            if (distortion303)
                return out;
            inSq += (v * v - inSq) * c200;
            outSq += (out * out - outSq) * c200;
            if (inSq > T::levelFloor && outSq > T::levelFloor)
                gain += (std::clamp (std::sqrt (inSq / outSq), T::levelLowest, T::levelHighest) - gain) * c200;
            return out * gain;
        }

        float shape (float x, float inputScale)
        {
            mix += (mixTarget - mix) * mixCoef;
            drive += (driveTarget - drive) * driveCoef;
            wet += (wetTarget - wet) * driveCoef;
            emphasis += (emphasisTarget - emphasis) * driveCoef;
            if (emphasisTarget == 0 && emphasis < T::emphasisEnd)
                emphasis = 0;
            push (dryLine, x);
            const float r = dryLine[T::dryDelaySamples];
            const float dry = T::allPassCoef * r + apIn - T::allPassCoef * apOut;
            apIn = r;
            apOut = dry;
            if (mix > T::mixEnd || mixTarget > 0)
            {
                const float a = driveSample (x * inputScale);
                const float dryRef = kind == crushKind ? x : dry;
                return x + ((dryRef + (a / inputScale - dryRef) * wet) - x) * mix;
            }
            const float v = x * inputScale;
            lp1 += (v - lp1) * c120;
            lp2 += (lp1 - lp2) * c120;
            push (history, v - lp2);
            return x;
        }
    };

    EffectsSettings driving (int kind, float drive)
    {
        EffectsSettings s;
        s.distOn = true;
        s.distType = kind;
        s.drive = drive;
        return s;
    }

    /** A lender's chain (no delay memory) at fs with the drive of s, snapped to its settings. */
    EffectsChain preparedDrive (const EffectsSettings& s, double fs)
    {
        EffectsChain chain;
        chain.prepare (fs, false);
        chain.updateDrive (s, true);
        return chain;
    }

    /** A 97 Hz sine with a saw on top, the voice's kind of signal, from sample from on. */
    std::vector<float> testSignal (size_t length, double fs, size_t from = 0)
    {
        std::vector<float> v (length);
        for (size_t i = 0; i < length; ++i)
        {
            const auto phase = 97.0 * (double) (from + i) / fs;
            const auto cycle = phase - std::floor (phase);
            v[i] = (float) (0.8 * std::sin (2.0 * M_PI * phase) + 0.3 * (2.0 * cycle - 1.0));
        }
        return v;
    }
}

TEST (EffectsChain, DriveStageGivesWhatAPlainOneSampleStageGives)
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
            auto s = driving (kind, 0.6f);
            s.distTone = 0.7f;
            s.distMix = 0.8f;
            s.distortion303 = variant == 1;
            s.distortionVoicing = variant == 2 ? 2 : 1;
            EffectsChain chain;
            chain.prepare (fs, false);
            PlainDrive plain (chain, fs);
            chain.updateDrive (s, true);
            plain.update (s, true);

            std::vector<float> block;
            float peak = 0, worst = 0;
            for (int done = 0, b = 0; done < 12000; done += (int) block.size(), ++b)
            {
                if (b == 40 || b == 80 || b == 120)
                {
                    s.drive = b == 80 ? 0.15f : 1.0f;
                    s.distOn = b != 80;   // off for a while: the stage fades out, then in
                    chain.updateDrive (s, true);
                    plain.update (s, true);
                }
                block = testSignal ((size_t) blocks[(size_t) b % std::size (blocks)], fs, (size_t) done);
                std::vector<float> want (block.size());
                for (size_t i = 0; i < block.size(); ++i)
                    want[i] = plain.shape (block[i], 0.3f);
                chain.shapeBlock (block.data(), (int) block.size(), 0.3f);
                for (size_t i = 0; i < block.size(); ++i)
                {
                    peak = std::max (peak, std::abs (want[i]));
                    worst = std::max (worst, std::abs (block[i] - want[i]));
                }
            }
            EXPECT_GT (peak, 0.3f);
            // What float rounding leaves: the sums taken in another order.
            EXPECT_LT (worst, 3.0e-6f * peak);
        }
}

TEST (EffectsChain, DriveStageGivesTheSameWhateverTheBlockSizes)
{
    // Block by block as shapeBlock, sample by sample as shapeSample: the same samples exactly,
    // while the drive moves and the stage fades out and in.
    for (int kind : { 0, crushKind, pedalOdKind, mufflerKind, slewKind, (int) distortionKindTable.size() - 1 })
    {
        SCOPED_TRACE (kind);
        const double fs = 44100.0;
        auto s = driving (kind, 0.4f);
        s.distortionVoicing = 2;
        std::vector<std::vector<float>> outs;
        for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 32 }, { 5, 64, 31 }, { 4096 } })
        {
            EffectsChain chain;
            chain.prepare (fs, false);
            auto t = s;
            auto out = testSignal (16384, fs);
            const size_t changes[] = { 4096, 8192, 12288 };   // drive up, stage off, stage on
            for (size_t done = 0, b = 0; done < out.size(); ++b)
            {
                // Calls are cut at the changes, so every pattern makes them at the same sample.
                if (done == changes[0])
                    t.drive = 0.9f;
                t.distOn = done < changes[1] || done >= changes[2];
                chain.updateDrive (t, true);
                auto n = std::min ((size_t) blocks[b % blocks.size()], out.size() - done);
                for (const auto change : changes)
                    if (done < change)
                        n = std::min (n, change - done);
                if (n == 1)
                    out[done] = chain.shapeSample (out[done], 0.3f);
                else
                    chain.shapeBlock (out.data() + done, (int) n, 0.3f);
                done += n;
            }
            outs.push_back (out);
        }
        for (size_t k = 1; k < outs.size(); ++k)
            EXPECT_EQ (outs[k], outs[0]) << "block pattern " << k;
    }
}

namespace
{
    // Every kind, plain, with the 303 distortion and with the emphasis, while the drive moves and
    // the stage fades out and in (so chunks hold samples that skip the oversampler) and rests
    // (from the start, snapped to its settings), in blocks that cut the chunks anywhere: the
    // oversampler on lanes lanes against four.
    void expectLanesGiveTheFourLaneBits (int lanes)
    {
        const int blocks[] = { 1, 7, 32, 33, 100 };
        for (int kind = 0; kind < 18; ++kind)
            for (int variant = 0; variant < 3; ++variant)
            {
                SCOPED_TRACE ("kind " + std::to_string (kind) + " variant " + std::to_string (variant));
                const double fs = 44100.0;
                auto s = driving (kind, 0.6f);
                s.distortion303 = variant == 1;
                s.distortionVoicing = variant == 2 ? 2 : 1;
                std::array<EffectsChain, 2> chains;
                std::array<std::vector<float>, 2> outs;
                for (size_t c = 0; c < chains.size(); ++c)
                {
                    chains[c].prepare (fs, false);
                    chains[c].useOversamplerLanes (c == 1 ? lanes : 4);
                    outs[c] = testSignal (12000, fs);
                }
                for (size_t done = 0, b = 0; done < outs[0].size(); ++b)
                {
                    s.drive = b % 60 < 30 ? 0.9f : 0.3f + 0.01f * (float) (b % 30);
                    s.distOn = b % 90 < 70;
                    const auto n = std::min ((size_t) blocks[b % std::size (blocks)], outs[0].size() - done);
                    for (size_t c = 0; c < chains.size(); ++c)
                    {
                        chains[c].updateDrive (s, true);
                        chains[c].shapeBlock (outs[c].data() + done, (int) n, 0.3f);
                    }
                    done += n;
                }
                EXPECT_EQ (outs[1], outs[0]);
            }
    }
}

TEST (EffectsChain, EightLaneOversamplerGivesTheBitsOfTheFourLaneOne)
{
    EffectsChain probe;
    probe.useOversamplerLanes (8);
    if (probe.oversamplerLaneCount() != 8)
        GTEST_SKIP() << "this processor has no AVX2";
    expectLanesGiveTheFourLaneBits (8);
}

TEST (EffectsChain, SixteenLaneOversamplerGivesTheBitsOfTheFourLaneOne)
{
    EffectsChain probe;
    probe.useOversamplerLanes (16);
    if (probe.oversamplerLaneCount() != 16)
        GTEST_SKIP() << "this processor has no AVX-512";
    expectLanesGiveTheFourLaneBits (16);
}

TEST (EffectsChain, ASwitchedOnDriveFadesInOver20Ms)
{
    // The crush kind mixes against the plain input, so against a stage that was on from the start
    // the share of the driven sound is the fade itself: 1 - 1/e after its 20 ms time constant.
    const auto fs = 48000.0;
    auto on = driving (crushKind, 0.7f);
    auto off = on;
    off.distOn = false;
    auto fading = preparedDrive (off, fs);
    fading.updateDrive (on, true);
    auto full = preparedDrive (on, fs);

    const auto input = testSignal (2000, fs);
    auto a = input, b = input;
    fading.shapeBlock (a.data(), (int) a.size(), 0.3f);
    full.shapeBlock (b.data(), (int) b.size(), 0.3f);
    const auto shareAt = [&] (size_t i)
    { return (a[i] - input[i]) / (b[i] - input[i]); };
    const size_t tau = 960;   // 20 ms
    ASSERT_GT (std::abs (b[tau - 1] - input[tau - 1]), 0.01f) << "the crush must change the sound for this test to mean anything";
    EXPECT_NEAR (shareAt (tau - 1), 1.0f - std::exp (-1.0f), 0.01f);
    EXPECT_LT (shareAt (10), 0.02f);
}

TEST (EffectsChain, OversamplerPassesTheBandAndStopsItsImages)
{
    // At four times the rate the band up to 0.4 of the base rate's Nyquist passes flat, and from
    // 1.28 times that Nyquist up, where that band's images fall, all is 60 dB down.
    EffectsChain chain;
    chain.prepare (48000.0, false);
    const auto& taps = chain.oversamplerTaps();
    const auto responseDb = [&taps] (double cyclesPerSample)
    {
        std::complex<double> sum;
        for (size_t n = 0; n < taps.size(); ++n)
            sum += (double) taps[n] * std::polar (1.0, -2.0 * M_PI * cyclesPerSample * (double) n);
        return 20.0 * std::log10 (std::abs (sum));
    };
    for (double f = 0.0; f <= 0.05; f += 0.0025)
        EXPECT_NEAR (responseDb (f), 0.0, 0.05) << f;
    for (double f = 0.16; f <= 0.5; f += 0.005)
        EXPECT_LT (responseDb (f), -60.0) << f;
    for (size_t n = 0; n < taps.size(); ++n)
        EXPECT_EQ (taps[n], taps[taps.size() - 1 - n]) << n;   // linear phase
}

TEST (EffectsChain, EveryKindLeavesNoOffsetOnSilence)
{
    // The curves that pass through zero keep silence exactly silent. The rectifying and harmonic
    // curves give an offset for silence, which the DC blocker behind them takes away.
    for (int kind = 0; kind < 18; ++kind)
        for (bool distortion303 : { false, true })
        {
            const std::string name = distortionKindTable[(size_t) kind].name;
            SCOPED_TRACE (name + (distortion303 ? " with the 303 distortion" : ""));
            auto s = driving (kind, 0.8f);
            s.distortion303 = distortion303;
            s.distortionVoicing = 2;
            auto chain = preparedDrive (s, 48000.0);
            std::vector<float> block (48000, 0.0f);
            chain.shapeBlock (block.data(), (int) block.size(), 0.3f);
            if (name == "rectify" || name == "half rectify" || name == "harmonic")
            {
                for (size_t i = 24000; i < block.size(); ++i)
                    ASSERT_LT (std::abs (block[i]), 1.0e-4f) << "sample " << i;
            }
            else
            {
                EXPECT_EQ (block, std::vector<float> (48000, 0.0f));
            }
        }
}

TEST (EffectsChain, TheLevelTablesKeepEveryKindNearItsLevelAsTheDriveTurns)
{
    // With the 303 distortion the stage has no level compensation of its own, so only the
    // tables hold the level: the test signal comes out within a few dB of itself at any drive.
    // (The pedal od's voicing keeps only a share of what lies below 720 Hz, so it is left out.)
    const auto fs = 48000.0;
    const auto input = testSignal (24000, fs);
    const auto rms = [] (const std::vector<float>& v)
    {
        double sum = 0.0;
        for (auto i = v.size() / 2; i < v.size(); ++i)
            sum += (double) v[i] * v[i];
        return std::sqrt (sum / (double) (v.size() - v.size() / 2));
    };
    for (int kind = 0; kind < 18; ++kind)
        for (float drive : { 0.0f, 0.5f, 1.0f })
        {
            if (kind == pedalOdKind)
                continue;
            SCOPED_TRACE ("kind " + std::to_string (kind) + " drive " + std::to_string (drive));
            auto s = driving (kind, drive);
            s.distortion303 = true;
            s.distTone = 1.0f;
            auto chain = preparedDrive (s, fs);
            auto out = input;
            chain.shapeBlock (out.data(), (int) out.size(), 0.3f);
            EXPECT_NEAR (20.0 * std::log10 (rms (out) / rms (input)), 0.0, 5.0);
        }
}
