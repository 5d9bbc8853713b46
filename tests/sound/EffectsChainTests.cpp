// The effects chain: where the delay puts its echoes, ping-pong, fades, silence, the EQ's cut
// filters and the delay's tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "sound/EffectsChain.h"
#include "sound/EffectsEq.h"

using qarn::EffectsSettings;
using qarn::audio::EffectsChain;
using qarn::audio::EffectsEq;

namespace
{
    // A delay with clean filters (20 Hz high-pass, widest low-pass) and nothing else.
    EffectsSettings plainDelay (double beats, float feedback, bool pingPong = false)
    {
        EffectsSettings s;
        s.delayOn = true;
        s.delayBeats = beats;
        s.delayFeedback = feedback;
        s.delayMix = 0.5f;
        s.delayHighPass = 0.0f;
        s.delayTone = 1.0f;
        s.delayPingPong = pingPong;
        return s;
    }

    struct Stereo
    {
        std::vector<float> left, right;
    };

    // Runs an impulse (or any input) through the chain in blocks; right may be left out.
    Stereo run (EffectsChain& chain, std::vector<float> input, const EffectsSettings& s, double bpm,
                int block = 512, bool stereo = true)
    {
        Stereo out { std::move (input), {} };
        out.right.assign (out.left.size(), 0.0f);
        for (size_t i = 0; i < out.left.size(); i += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, out.left.size() - i);
            chain.process (out.left.data() + i, stereo ? out.right.data() + i : nullptr, n, s, bpm);
        }
        return out;
    }

    std::vector<float> impulse (size_t length)
    {
        std::vector<float> v (length, 0.0f);
        v[0] = 1.0f;
        return v;
    }

    size_t loudestIn (const std::vector<float>& v, size_t from, size_t to)
    {
        return (size_t) (std::max_element (v.begin() + (long) from, v.begin() + (long) to,
                                           [] (float a, float b)
                                           { return std::abs (a) < std::abs (b); }) -
                         v.begin());
    }
}

TEST (EffectsChain, PutsTheEchoWhereTheTempoSaysIt)
{
    // beats x 60 / bpm x fs samples; the tempo is held at 20..400 bpm.
    const struct
    {
        double fs, bpm, beats;
        size_t echoAt;
    } cases[] = {
        { 48000.0, 120.0, 0.75, 18000 },
        { 44100.0, 90.0, 1.0, 29400 },
        { 96000.0, 150.0, 0.5, 19200 },
        { 48000.0, 20.0, 2.0, 288000 },   // 6 s, inside the 6.5 s memory
        { 8000.0, 1000.0, 0.125, 150 },   // held at 400 bpm
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.echoAt);
        EffectsChain chain;
        chain.prepare (c.fs, true);
        const auto out = run (chain, impulse (c.echoAt + 100), plainDelay (c.beats, 0.0f), c.bpm);
        EXPECT_EQ (loudestIn (out.left, 10, out.left.size()), c.echoAt);
        EXPECT_GT (std::abs (out.left[c.echoAt]), 0.3f);
        EXPECT_LT (std::abs (out.left[c.echoAt - 1]), 1.0e-3f);
    }

    // Half a sample: at 44.1 kHz a dotted eighth at 120 bpm is 16537.5 samples, split evenly.
    EffectsChain chain;
    chain.prepare (44100.0, true);
    const auto out = run (chain, impulse (16600), plainDelay (0.75, 0.0f), 120.0);
    // The feedback low-pass smears the impulse by a few per cent into the next sample.
    EXPECT_NEAR (out.left[16537], out.left[16538], 0.07f * std::abs (out.left[16537]));
    EXPECT_LT (std::abs (out.left[16536]), 0.02f);
}

TEST (EffectsChain, PingPongAlternatesTheEchoesBetweenTheSides)
{
    EffectsChain chain;
    chain.prepare (48000.0, true);
    const size_t T = 12000;   // 1/8 at 120 bpm
    const auto out = run (chain, impulse (4 * T + 100), plainDelay (0.5, 0.5f, true), 120.0);

    EXPECT_EQ (loudestIn (out.left, 10, 2 * T - 10), T);
    EXPECT_LT (std::abs (out.right[T]), 1.0e-6f);
    EXPECT_EQ (loudestIn (out.right, 10, 3 * T - 10), 2 * T);
    EXPECT_LT (std::abs (out.left[2 * T]), 1.0e-6f);
    EXPECT_EQ (loudestIn (out.left, 2 * T + 10, 4 * T - 10), 3 * T);
    // The left line takes fb^2 back from the right: the third echo is a quarter of the first.
    EXPECT_NEAR (out.left[3 * T] / out.left[T], 0.25f, 0.02f);

    // Mono: the one channel gets the average of both sides.
    EffectsChain mono;
    mono.prepare (48000.0, true);
    const auto m = run (mono, impulse (2 * T + 10), plainDelay (0.5, 0.5f, true), 120.0, 512, false);
    EXPECT_NEAR (m.left[T], out.left[T] / 2.0f, 1.0e-6f);
    EXPECT_NEAR (m.left[2 * T], out.right[2 * T] / 2.0f, 1.0e-6f);
}

TEST (EffectsChain, FeedbackAbove0Point9ActsAs0Point9)
{
    EffectsChain a, b;
    a.prepare (48000.0, true);
    b.prepare (48000.0, true);
    const auto high = run (a, impulse (40000), plainDelay (0.25, 5.0f), 120.0);
    const auto limited = run (b, impulse (40000), plainDelay (0.25, 0.9f), 120.0);
    EXPECT_EQ (high.left, limited.left);
}

TEST (EffectsChain, SilenceStaysSilentWithEveryStageOn)
{
    EffectsSettings s = plainDelay (0.75, 0.9f);
    s.distOn = true;
    s.drive = 1.0f;
    s.eqOn = true;
    s.eqLowShelfDb = 12.0f;
    EffectsChain chain;
    chain.prepare (48000.0, true);
    const auto out = run (chain, std::vector<float> (20000, 0.0f), s, 120.0);
    EXPECT_EQ (out.left, std::vector<float> (20000, 0.0f));
    EXPECT_EQ (out.right, std::vector<float> (20000, 0.0f));
}

TEST (EffectsChain, ADelaySwitchedOffFadesAndComesBackEmpty)
{
    EffectsChain chain;
    chain.prepare (48000.0, true);
    const auto on = plainDelay (0.75, 0.8f);   // echoes every 18000 samples
    auto off = on;
    off.delayOn = false;

    std::vector<float> tone (4000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin (0.05f * (float) i);
    run (chain, tone, on, 120.0);
    run (chain, std::vector<float> (16000, 0.0f), on, 120.0);   // the first echo now sounds

    // Switched off, the echo fades over about 20 ms instead of stopping at once.
    const auto fading = run (chain, std::vector<float> (64, 0.0f), off, 120.0);
    EXPECT_GT (std::abs (*std::max_element (fading.left.begin(), fading.left.end(),
                                            [] (float a, float b)
                                            { return std::abs (a) < std::abs (b); })),
               0.05f);
    run (chain, std::vector<float> (20000, 0.0f), off, 120.0);

    // On again: the echoes that were in the lines are gone.
    const auto again = run (chain, std::vector<float> (60000, 0.0f), on, 120.0);
    EXPECT_EQ (again.left, std::vector<float> (60000, 0.0f));
}

TEST (EffectsChain, EqStillCutsAtItsWidestSettings)
{
    // All gains 0 dB with low cut 20 Hz: the high-pass stays in the path and takes DC away.
    EffectsSettings s;
    s.eqOn = true;
    EffectsChain chain;
    chain.prepare (48000.0, true);
    const auto out = run (chain, std::vector<float> (48000, 0.5f), s, 120.0);
    EXPECT_LT (std::abs (out.left.back()), 0.01f);

    s.eqOn = false;
    EffectsChain bypassed;
    bypassed.prepare (48000.0, true);
    EXPECT_FLOAT_EQ (run (bypassed, std::vector<float> (4800, 0.5f), s, 120.0).left.back(), 0.5f);
}

namespace
{
    // Every band away from flat, so each of the five sections shapes the sound.
    EffectsSettings shapedEq()
    {
        EffectsSettings s;
        s.eqOn = true;
        s.eqLowCutHz = 60.0f;
        s.eqHighCutHz = 9000.0f;
        s.eqLowShelfDb = 6.0f;
        s.eqMidHz = 700.0f;
        s.eqMidDb = -7.5f;
        s.eqMidQ = 3.0f;
        s.eqHighShelfDb = 4.0f;
        return s;
    }

    std::vector<float> noiseAndTone (size_t length)
    {
        std::vector<float> v (length);
        unsigned noise = 1;
        for (size_t i = 0; i < length; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            v[i] = 0.5f * std::sin (0.013f * (float) i) + 0.3f * ((float) (noise >> 8) / 8388608.0f - 1.0f);
        }
        return v;
    }

    // Runs input through the EQ in blocks that cycle through the given sizes; every settingsEvery
    // samples (0: never) the bands move and the EQ switches on or off.
    std::vector<float> runEq (EffectsEq& eq, std::vector<float> x, const std::vector<int>& blocks, size_t settingsEvery)
    {
        auto s = shapedEq();
        for (size_t done = 0, b = 0; done < x.size(); ++b)
        {
            if (settingsEvery > 0)
            {
                const auto phase = (int) (done / settingsEvery);
                s.eqOn = phase % 4 != 3;
                s.eqMidDb = phase % 2 == 0 ? -7.5f : 9.0f;
                s.eqLowCutHz = 40.0f + 30.0f * (float) (phase % 3);
            }
            const auto n = std::min ((size_t) blocks[b % blocks.size()], x.size() - done);
            eq.process (x.data() + done, (int) n, s);
            done += n;
        }
        return x;
    }
}

TEST (EffectsEq, BlockSizeDoesNotChangeSettledBands)
{
    // With the bands at rest the sections run sample by sample for short blocks and on lanes
    // for longer ones: every split of the same input must give the same bits.
    const auto input = noiseAndTone (6000);
    EffectsEq reference;
    reference.prepare (48000.0);
    reference.resetFilters();
    const auto expected = runEq (reference, input, { 1 }, 0);
    for (const auto& blocks : std::vector<std::vector<int>> { { 8 }, { 9, 3, 64 }, { 7, 8, 300 }, { 512 }, { 31, 1, 33 } })
    {
        SCOPED_TRACE ("first block " + std::to_string (blocks[0]));
        EffectsEq eq;
        eq.prepare (48000.0);
        eq.resetFilters();
        EXPECT_EQ (runEq (eq, input, blocks, 0), expected);
    }
}

TEST (EffectsEq, WideLanesGiveTheBitsOfThePlainOnes)
{
    EffectsEq probe;
    probe.useWideLanes (true);
    if (! probe.usesWideLanes())
        GTEST_SKIP() << "this processor has no AVX2";
    // Gliding bands, fades in and out, and blocks of every kind of length.
    const auto input = noiseAndTone (20000);
    for (const double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (fs));
        EffectsEq plain, wide;
        plain.useWideLanes (false);
        wide.useWideLanes (true);
        for (auto* eq : { &plain, &wide })
        {
            eq->prepare (fs);
            eq->resetFilters();
        }
        const std::vector<int> blocks { 1, 5, 8, 37, 64, 300 };
        EXPECT_EQ (runEq (wide, input, blocks, 2500), runEq (plain, input, blocks, 2500));
    }
}

TEST (EffectsChain, DelayGivesTheSameBitsInEveryBlockSize)
{
    // A settled delay reads a chunk's samples before it writes them; past the end of its line
    // the ring starts again. Every split of the input, across the ring's end, must give the
    // same bits, in stereo, ping-pong and mono, for delays near a chunk's length and near the
    // line's length.
    constexpr double fs = 22050.0;
    const auto input = noiseAndTone ((size_t) (7.0 * fs));
    for (const double delaySamples : { 60.0, 66.0, 70.5, 1000.25, 6.5 * fs - 50.0 })
        for (const bool pingPong : { false, true })
            for (const bool stereo : { true, false })
            {
                SCOPED_TRACE ("delay " + std::to_string (delaySamples) + (pingPong ? " ping-pong" : "") + (stereo ? " stereo" : " mono"));
                const auto s = plainDelay (delaySamples / fs * 2.0, 0.8f, pingPong);   // 120 bpm: half a second a beat
                EffectsChain reference;
                reference.prepare (fs, true);
                const auto expected = run (reference, input, s, 120.0, 512, stereo);
                for (const int block : { 1, 63, 64, 65, 300 })
                {
                    SCOPED_TRACE ("block " + std::to_string (block));
                    EffectsChain chain;
                    chain.prepare (fs, true);
                    const auto out = run (chain, input, s, 120.0, block, stereo);
                    EXPECT_EQ (out.left, expected.left);
                    EXPECT_EQ (out.right, expected.right);
                }
            }
}

TEST (EffectsChain, DriveLenderWithoutDelayMemoryOnlyShapes)
{
    EffectsSettings s;
    s.distOn = true;
    s.drive = 1.0f;
    EffectsChain lender;
    lender.prepare (48000.0, false);
    lender.updateDrive (s, true);

    std::vector<float> block (256, 0.3f);
    lender.process (block.data(), nullptr, 256, s, 120.0);
    EXPECT_EQ (block, std::vector<float> (256, 0.3f));   // no delay lines: process leaves the block alone

    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
        peak = std::max (peak, std::abs (lender.shapeSample (0.3f * std::sin (0.03f * (float) i), 0.3f) - 0.3f * std::sin (0.03f * (float) i)));
    EXPECT_GT (peak, 0.01f);   // the drive changes the signal

    lender.updateDrive (s, false);   // disabled: fades out, then passes samples unchanged
    for (int i = 0; i < 48000; ++i)
        (void) lender.shapeSample (0.1f, 0.3f);
    EXPECT_EQ (lender.shapeSample (0.25f, 0.3f), 0.25f);
}

TEST (EffectsChain, EchoesFallBelow60DbWithinTheTail)
{
    for (float feedback : { 0.0f, 0.5f, 0.9f })
        for (bool pingPong : { false, true })
        {
            SCOPED_TRACE (std::to_string (feedback) + (pingPong ? " ping-pong" : ""));
            auto s = plainDelay (0.25, feedback, pingPong);   // 0.125 s at 120 bpm
            s.delayHighPass = 0.2f;
            s.delayTone = 0.6f;
            const auto tail = qarn::audio::delayTailSeconds (s, 120.0);
            const auto fs = 8000.0;
            EffectsChain chain;
            chain.prepare (fs, true);
            const auto n = (size_t) ((tail + 1.0) * fs);
            const auto out = run (chain, impulse (n), s, 120.0);

            float firstEcho = 0.0f;
            for (size_t i = 10; i < (size_t) (0.2 * fs); ++i)
                firstEcho = std::max ({ firstEcho, std::abs (out.left[i]), std::abs (out.right[i]) });
            float afterTail = 0.0f;
            for (size_t i = (size_t) (tail * fs) + 1; i < n; ++i)
                afterTail = std::max ({ afterTail, std::abs (out.left[i]), std::abs (out.right[i]) });
            EXPECT_GT (firstEcho, 0.1f);
            EXPECT_LT (afterTail, firstEcho * 1.0e-3f);
        }
}

TEST (EffectsChain, DriveBeforeTheFilterLeavesTheChainUndriven)
{
    // With "fxDistPre" the lender drives the voice; the chain itself must not drive again.
    std::vector<float> tone (9600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * std::sin (0.02f * (float) i);
    EffectsSettings pre;
    pre.distOn = true;
    pre.distPre = true;
    pre.drive = 1.0f;
    EffectsSettings off;
    EffectsChain a, b;
    a.prepare (48000.0, true);
    b.prepare (48000.0, true);
    EXPECT_EQ (run (a, tone, pre, 120.0).left, run (b, tone, off, 120.0).left);
    EXPECT_EQ (run (b, tone, off, 120.0).left, tone);
}

TEST (EffectsChain, NumberedSettingsGiveTheBitsOfTheWholePassAsStagesComeToRest)
{
    // A chain told that its settings stay passes silence on without its stages while all of them
    // rest. Each story starts from a fresh chain at rest; each phase changes the settings (a new
    // number) or keeps them.
    constexpr double fs = 48000.0;
    EffectsSettings off;
    auto delayed = plainDelay (0.25, 0.5, true);
    auto everything = delayed;
    everything.distOn = everything.eqOn = true;
    everything.eqMidDb = 6.0f;
    everything.drive = 0.7f;
    auto driveOnly = off;
    driveOnly.distOn = true;
    auto eqOnly = off;
    eqOnly.eqOn = true;
    eqOnly.eqMidDb = 9.0f;
    eqOnly.eqMidQ = 4.0f;
    struct Phase
    {
        const EffectsSettings* settings;
        bool sound;
        int samples;
        double bpm = 120.0;
    };
    const std::vector<std::vector<Phase>> stories {
        // Sound through a resting chain with the same settings, a drive that comes on warm from
        // it, and the time gliding on while the chain rests.
        { { &off, false, 3000 }, { &off, true, 2000 }, { &driveOnly, true, 3000 }, { &off, false, 90000 }, { &off, false, 3000, 97.0 } },
        // The EQ fading out while the rest is at rest, and fading in again from where it stood.
        { { &off, false, 3000 }, { &eqOnly, false, 2000 }, { &off, false, 9000 }, { &eqOnly, true, 2000 }, { &off, false, 3000 } },
        // New settings in silence: the drive fades in before the sound comes.
        { { &off, false, 3000 }, { &driveOnly, false, 3000 }, { &driveOnly, true, 2000 }, { &off, false, 3000 } },
        // Every stage, then the echoes, the fades and the lines dying away.
        { { &off, false, 3000 }, { &everything, true, 4000 }, { &off, false, 60000 }, { &delayed, true, 1500 }, { &off, false, 200000 }, { &off, true, 700 }, { &off, false, 4000 } },
    };

    for (std::size_t story = 0; story < stories.size(); ++story)
        for (const auto flushToZero : { true, false })
            for (const auto stereo : { true, false })
            {
                SCOPED_TRACE (testing::Message() << "story " << story << (stereo ? ", stereo" : ", mono") << (flushToZero ? ", denormals flushed" : ""));
                // The audio callback runs the chain with denormals flushed.
                std::optional<juce::ScopedNoDenormals> noDenormals;
                if (flushToZero)
                    noDenormals.emplace();
                EffectsChain whole, numbered;
                whole.prepare (fs, true);
                numbered.prepare (fs, true);
                const int blocks[] = { 64, 1, 17, 512, 333, 7, 128 };
                std::size_t b = 0;
                std::uint64_t serial = 0;
                const EffectsSettings* last = nullptr;
                for (const auto& phase : stories[story])
                {
                    if (phase.settings != last)
                        ++serial;
                    last = phase.settings;
                    auto input = phase.sound ? noiseAndTone ((size_t) phase.samples) : std::vector<float> ((size_t) phase.samples, 0.0f);
                    auto other = input;
                    std::vector<float> rightWhole (input.size()), rightNumbered (input.size());
                    for (std::size_t i = 0; i < input.size();)
                    {
                        const auto n = std::min<std::size_t> ((std::size_t) blocks[b++ % std::size (blocks)], input.size() - i);
                        whole.process (input.data() + i, stereo ? rightWhole.data() + i : nullptr, (int) n, *phase.settings, phase.bpm);
                        numbered.process (other.data() + i, stereo ? rightNumbered.data() + i : nullptr, (int) n, *phase.settings, phase.bpm, serial);
                        i += n;
                    }
                    ASSERT_EQ (other, input);
                    ASSERT_EQ (rightNumbered, rightWhole);
                }
            }
}
