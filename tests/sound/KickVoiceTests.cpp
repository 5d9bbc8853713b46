// The preview kick: its chunked render against a plain one in both styles, its four-lane render
// against its two-lane one, its decay clamp and when it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "sound/KickVoice.h"

using qarn::audio::KickVoice;

namespace
{
    // A plain kick: every sample worked out from the time since the trigger with the library's
    // exponential and sine, one after the other. The styles, times and noise are the kick's own.
    std::vector<float> plainKick (int style, double decaySeconds, double fs, int n, float gain)
    {
        const auto c = KickVoice::styleConstants (style);
        const double tau = decaySeconds / std::log (1000.0);   // 60 dB down at the decay time
        auto noise = KickVoice::noiseSeed;
        double phase = 0.0;
        std::vector<float> out ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / fs;
            phase += 2.0 * M_PI * (c.endHz + (c.startHz - c.endHz) * std::exp (-t / c.sweepTau)) / fs;
            if (phase > 2.0 * M_PI)
                phase -= 2.0 * M_PI;
            double s = std::exp (-t / tau) * std::min (t / KickVoice::fadeInSeconds, 1.0) * std::sin (phase);
            if (c.click > 0.0 && t < KickVoice::clickSeconds)
            {
                noise = KickVoice::nextNoise (noise);
                s += std::exp (-t / KickVoice::clickDecaySeconds) * ((noise >> 8) / 8388608.0 - 1.0) * c.click;
            }
            if (c.drive != 1.0)
                s = std::tanh (c.drive * s) / std::tanh (c.drive);
            out[(size_t) i] = (float) (s * KickVoice::outputScale * gain);
        }
        return out;
    }

    std::vector<float> render (KickVoice& kick, int n, int block, float gain = 1.0f)
    {
        std::vector<float> out ((size_t) n, 0.0f);
        for (int i = 0; i < n; i += block)
            kick.render (out.data() + i, std::min (block, n - i), gain);
        return out;
    }
}

TEST (KickVoice, RendersWhatAPlainSampleBySampleKickRenders)
{
    // Blocks of every size: the kick works in chunks of 32 and in pairs of samples inside them.
    for (int style : { 0, 1 })
        for (int block : { 1, 7, 32, 64, 333 })
        {
            SCOPED_TRACE (std::to_string (style) + " block " + std::to_string (block));
            KickVoice kick;
            kick.prepare (48000.0);
            kick.trigger (style, 0.5);
            const auto got = render (kick, 2000, block, 0.7f);
            const auto want = plainKick (style, 0.5, 48000.0, 2000, 0.7f);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR (got[i], want[i], 2.0e-6f) << "sample " << i;
            // The first sample carries no sine; only the 909's click sounds there.
            if (style == 0)
                EXPECT_EQ (got[0], 0.0f);
            else
                EXPECT_NE (got[0], 0.0f);
        }
}

TEST (KickVoice, HoldsItsDecayBetween50MsAnd2500Ms)
{
    const struct
    {
        double asked, used;
    } cases[] = { { 0.01, 0.05 }, { -1.0, 0.05 }, { 10.0, 2.5 }, { 0.3, 0.3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        KickVoice a, b;
        a.prepare (44100.0);
        b.prepare (44100.0);
        a.trigger (1, c.asked);
        b.trigger (1, c.used);
        EXPECT_EQ (render (a, 4410, 441), render (b, 4410, 441));
    }
}

TEST (KickVoice, StopsAfterTwelveTimeConstants)
{
    // Decay 0.5 s: the time constant is 0.5 / ln 1000, so it stops in the render call in which
    // time passes about 0.869 s.
    KickVoice kick;
    kick.prepare (48000.0);
    kick.trigger (0, 0.5);
    const auto stopAt = 12.0 * 0.5 / std::log (1000.0);
    std::vector<float> block (480);
    int rendered = 0;
    while (kick.isActive())
    {
        kick.render (block.data(), (int) block.size(), 1.0f);
        rendered += (int) block.size();
        ASSERT_LT (rendered, 48000 * 2);
    }
    EXPECT_GT (rendered / 48000.0, stopAt);
    EXPECT_LE ((rendered - 480) / 48000.0, stopAt);

    // Once stopped it adds nothing.
    std::vector<float> untouched (64, 0.25f);
    kick.render (untouched.data(), 64, 1.0f);
    EXPECT_EQ (untouched, std::vector<float> (64, 0.25f));
}

TEST (KickVoice, AddsToTheBufferAndRendersTheSameEveryTime)
{
    KickVoice kick;
    kick.prepare (48000.0);
    kick.trigger (1, 0.4);
    const auto first = render (kick, 3000, 100);

    kick.trigger (1, 0.4);   // a retrigger while sounding starts over at once
    std::vector<float> onTop (3000, 1.0f);
    for (int i = 0; i < 3000; i += 100)
        kick.render (onTop.data() + i, 100, 1.0f);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_FLOAT_EQ (onTop[i], 1.0f + first[i]) << "sample " << i;
}

TEST (KickVoice, TakesAnUnusableRateAs44100)
{
    for (double rate : { 0.0, -48000.0, std::nan ("") })
    {
        SCOPED_TRACE (rate);
        KickVoice a, b;
        a.prepare (rate);
        b.prepare (44100.0);
        a.trigger (0, 0.2);
        b.trigger (0, 0.2);
        EXPECT_EQ (render (a, 1000, 1000), render (b, 1000, 1000));
    }
}

TEST (KickVoice, FourLaneKickGivesTheBitsOfTheTwoLaneOne)
{
    KickVoice probe;
    probe.useWideLanes (true);
    if (! probe.usesWideLanes())
        GTEST_SKIP() << "this processor has no AVX2";
    // Both styles, short and long decays, odd block sizes, and kicks that cut off a sounding one.
    const int blocks[] = { 1, 3, 32, 37, 64, 200 };
    for (int style = 0; style < 2; ++style)
        for (const double decay : { 0.05, 0.5, 2.5 })
        {
            SCOPED_TRACE ("style " + std::to_string (style) + " decay " + std::to_string (decay));
            KickVoice two, four;
            two.useWideLanes (false);
            for (auto* kick : { &two, &four })
                kick->prepare (44100.0);
            std::vector<float> outTwo (40000, 0.01f), outFour (outTwo);
            for (size_t done = 0, b = 0; done < outTwo.size(); ++b)
            {
                if (b % 40 == 0)
                    for (auto* kick : { &two, &four })
                        kick->trigger (style, decay);
                const auto n = std::min ((size_t) blocks[b % std::size (blocks)], outTwo.size() - done);
                two.render (outTwo.data() + done, (int) n, 0.8f);
                four.render (outFour.data() + done, (int) n, 0.8f);
                done += n;
            }
            EXPECT_EQ (outFour, outTwo);
        }
}
