// The chain engine: latency on every path, fades, low keep, gate, limiter, the non-finite reset,
// bad input and the audio thread's allocation rule.
#include <gtest/gtest.h>

#include "sound/stomp/PedalMath.h"
#include "sound/stomp/StompTestSupport.h"
#include "support/AllocationCounter.h"

#include <random>

using namespace stomp;
using namespace stomp::test;

namespace
{

    // Holds the two channels of one signal. The tests fill both with the same samples, so most
    // checks read only the left one.
    struct Stereo
    {
        std::vector<float> left, right;
    };

    // Copies the input into both channels and processes the copies in place, so the caller's input
    // stays intact for comparison. The engine keeps its state between calls, so two runs on one
    // engine play as a continuous stream.
    Stereo run (RigEngine& engine, const std::vector<float>& input, const RigSettings& settings)
    {
        Stereo s { input, input };
        runChain (engine, s.left, s.right, settings);
        return s;
    }

    // The position must lie below the length; nothing checks it.
    std::vector<float> impulseAt (size_t position, size_t length)
    {
        std::vector<float> s (length, 0.0f);
        s[position] = 1.0f;
        return s;
    }

    // Returns the index of the largest magnitude, whatever its sign. The strict comparison keeps
    // the first of equal samples, and an empty or silent vector gives 0, so a result of 0 alone
    // doesn't prove an impulse arrived.
    size_t loudestSample (const std::vector<float>& s)
    {
        size_t best = 0;
        for (size_t i = 1; i < s.size(); ++i)
            if (std::abs (s[i]) > std::abs (s[best]))
                best = i;
        return best;
    }

    // Finds the largest difference between neighbouring samples for indices from up to, but not
    // including, to. The step into sample from counts as well, which reads from - 1; that is why a
    // from of 0 is raised to 1. The end must not exceed the vector's size.
    float largestStep (const std::vector<float>& s, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            step = std::max (step, std::abs (s[i] - s[i - 1]));
        return step;
    }

    // Only the first slot is set and switched on; the other slots and all global settings keep
    // their defaults.
    RigSettings oneSlot (int type, float drive = 0.5f, float character = 0.5f, float levelDb = 0.0f)
    {
        RigSettings s;
        s.slots[0] = { type, true, drive, character, levelDb };
        return s;
    }

    // Takes the settings by value, so the caller's object keeps its own oversampling index.
    RigSettings withIndex (RigSettings s, int index)
    {
        s.oversampling = index;
        return s;
    }

    /** A prepared engine that has run long enough for every fade and ramp of these settings to end. */
    std::unique_ptr<RigEngine> settledEngine (double rate, const RigSettings& settings)
    {
        // Prepares at the index the settings ask for, so no oversampling change is pending, then
        // feeds 100 ms of silence. That outlasts the 15 ms fades and 20 ms ramps and leaves zeros
        // in the delay lines, so a test's first output samples are zero until the latency has
        // passed.
        auto engine = std::make_unique<RigEngine>();
        engine->prepare (rate, settings.oversampling);
        run (*engine, std::vector<float> (static_cast<size_t> (0.1 * rate), 0.0f), settings);
        return engine;
    }

    // Expected latency in samples for each oversampling index. Every delay check below reads this
    // table, so a change to the engine's latencies has to be made here too.
    const int wholeLatency[] = { 0, 49, 60, 65 };

}   // namespace

TEST (RigEngine, LatencyIsTheSameWholeNumberOfSamplesAtEveryRate)
{
    // The last two rates are not usable ones: prepare must still leave an engine that reports the
    // same latencies.
    for (const auto rate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0, 0.0, -5.0 })
    {
        SCOPED_TRACE (rate);
        RigEngine engine;
        engine.prepare (rate, 2);
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ (engine.latencyFor (index), wholeLatency[index]);
        // An index below the range counts as 0 and one above it as 3.
        EXPECT_EQ (engine.latencyFor (-1), 0);
        EXPECT_EQ (engine.latencyFor (9), 65);
    }
}

TEST (RigEngine, EmptyAndDryPathsAreTheInputDelayedByTheLatencyExactly)
{
    const auto input = noise (4096, 0.9f, 1);

    for (int index = 0; index < 4; ++index)
    {
        SCOPED_TRACE (index);
        const auto latency = static_cast<size_t> (wholeLatency[index]);

        // Every slot empty: only the bypass path flows.
        RigEngine empty;
        empty.prepare (48000.0, index);
        const auto bypassed = run (empty, input, withIndex (RigSettings {}, index));

        // Every slot distorting hard, mix at 0: only the dry path is heard.
        auto drySettings = withIndex (allSlots (fold, 1.0f, 1.0f), index);
        // Even with the mix at 0 the slots still run, so any leak from the hard-driven pedals
        // would show up against the exact comparison below.
        drySettings.mix = 0.0f;
        // Settling first lets the mix and the slot fades finish on silence, otherwise the start of
        // the noise could carry some processed signal.
        auto dryEngine = settledEngine (48000.0, drySettings);
        const auto dry = run (*dryEngine, input, drySettings);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // At index 1, for example, outputs 0 to 48 are zero and output 49 is input 0. The
            // comparison is exact, so these paths may delay the samples but not filter or rescale
            // them by even one rounding step.
            const auto expected = i < latency ? 0.0f : input[i - latency];
            ASSERT_EQ (bypassed.left[i], expected) << "bypass, sample " << i;
            ASSERT_EQ (bypassed.right[i], expected) << "bypass, sample " << i;
            ASSERT_EQ (dry.left[i], expected) << "dry, sample " << i;
        }
    }
}

TEST (RigEngine, AnImpulseThroughARunningSlotArrivesAtTheLatency)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (int index = 0; index < 4; ++index)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, index " << index);
            auto settings = withIndex (oneSlot (eq), index);   // a flat EQ: the wet path alone
            settings.dcBlock = false;                          // the blocker would take 0.1 % off the impulse
            auto engine = settledEngine (rate, settings);
            const auto out = run (*engine, impulseAt (100, 1024), settings);
            // At index 2 the impulse sent at 100 must peak at 160. A wet path out of step with the
            // reported latency would comb-filter against the dry path as soon as the mix is below
            // 1.
            EXPECT_EQ (loudestSample (out.left), 100u + static_cast<size_t> (wholeLatency[index]));
            // Index 0 has to return the impulse almost unchanged; the oversampled indices may lose
            // or gain up to a tenth of its height.
            EXPECT_NEAR (out.left[100 + static_cast<size_t> (wholeLatency[index])], 1.0f, index == 0 ? 1e-6f : 0.1f);
        }
}

TEST (RigEngine, TheLowBandIsDelayedLikeEveryOtherPath)
{
    // A 4 kHz split in front of a 60 Hz low-pass: the pedals silence the high band, so what comes out
    // is the low band alone. At every index it must be the index-0 result moved by the latency.
    auto settings = oneSlot (filter, 0.0f, 0.0f);
    settings.lowKeepHz = 4000.0f;
    const auto input = impulseAt (100, 1024);

    // Index 0 has no latency, so its output serves as the undelayed shape for the other three.
    auto reference = settledEngine (48000.0, withIndex (settings, 0));
    const auto atZero = run (*reference, input, withIndex (settings, 0));

    for (int index = 1; index < 4; ++index)
    {
        SCOPED_TRACE (index);
        auto engine = settledEngine (48000.0, withIndex (settings, index));
        const auto out = run (*engine, input, withIndex (settings, index));
        const auto latency = static_cast<size_t> (wholeLatency[index]);
        // The bound keeps the shifted index inside the output: at index 3 the first 959 samples of
        // the reference are compared.
        for (size_t i = 0; i + latency < out.left.size(); ++i)
            ASSERT_NEAR (out.left[i + latency], atZero.left[i], 2e-3f) << "sample " << i;
    }
}

TEST (RigEngine, ATypeChangeFadesThroughTheSlotInputWithoutAJump)
{
    const auto rate = 48000.0;
    const auto input = sine (220.0, rate, 0.5f, static_cast<size_t> (0.6 * rate));
    // Sample 4800 is the start of block 150, so the new settings take effect exactly there and not
    // up to a block later.
    const auto switchAt = static_cast<size_t> (0.1 * rate);   // a multiple of 32

    for (int index : { 0, 2 })
    {
        SCOPED_TRACE (index);
        // Two pedals without sharp edges of their own, far apart in level; as on the board, only the
        // type changes and the knobs stay where they are.
        const auto before = withIndex (oneSlot (push, 1.0f, 0.0f), index);
        const auto after = withIndex (oneSlot (filter, 1.0f, 0.0f), index);
        const auto latency = static_cast<size_t> (wholeLatency[index]);

        auto engine = settledEngine (rate, before);
        Stereo out { input, input };
        engine->process (out.left.data(), out.right.data(), 0, before);
        // The input length, 28800, is a multiple of 32, so the last full block ends at the end of
        // the buffers.
        for (size_t start = 0; start < input.size(); start += 32)
            engine->process (out.left.data() + start, out.right.data() + start, 32, start < switchAt ? before : after);

        // Each pedal alone, for comparison: switching without a fade would jump between them.
        auto warmOnly = settledEngine (rate, before);
        // tapeOnly runs the filter settings of after, while warmOnly runs the push settings of
        // before.
        auto tapeOnly = settledEngine (rate, after);
        const auto a = run (*warmOnly, input, before).left;
        const auto b = run (*tapeOnly, input, after).left;

        // The first output sample that can show the change: 4800 at index 0 and 4860 at index 2.
        const auto seam = switchAt + latency;
        // The steepest step the signal makes without any switch, taken over 100 ms each side of
        // the seam. The input counts too, because the slot passes through it between the fades.
        const auto steady = std::max ({ largestStep (a, seam - 4800, seam + 4800), largestStep (b, seam - 4800, seam + 4800),
                                        largestStep (input, 1, input.size()) });
        float instantJump = 0.0f;
        // 480 samples are a little over two periods of 220 Hz, so the worst phase difference
        // between the two pedals is included.
        for (size_t i = seam; i < seam + 480; ++i)
            instantJump = std::max (instantJump, std::abs (a[i] - b[i]));
        // Guards the test itself: were the pedals nearly alike, a hard switch would also stay
        // below the limit that follows.
        ASSERT_GT (instantJump, 10.0f * steady) << "the two pedals must sound different for this test to mean anything";

        // A 15 ms linear fade moves the mix by 1/720 per sample at most.
        EXPECT_LE (largestStep (out.left, seam - 480, seam + 4800), steady + instantJump / 720.0f + 1e-4f);

        // Between the two fades the slot passes its unprocessed input.
        float closestToInput = 1.0f;
        // The fade to the input ends about 720 samples after the seam. Taking the minimum over
        // this range means the meeting point may fall anywhere in it, not on one exact sample.
        for (size_t i = seam + 600; i < seam + 900; ++i)
            closestToInput = std::min (closestToInput, std::abs (out.left[i] - input[i - latency]));
        // The input is read back by the latency, as the output at i belongs to the input at i -
        // latency.
        EXPECT_LT (closestToInput, 0.01f);

        // And the new pedal has taken over fully once both fades and its start have settled.
        for (size_t i = seam + 14400; i < out.left.size(); ++i)
            ASSERT_NEAR (out.left[i], b[i], 1e-3f) << "sample " << i;
    }
}

TEST (RigEngine, SwitchingEverySlotOffAndOnFadesWithoutAJump)
{
    const auto rate = 48000.0;
    RigSettings on;
    const RigSlotSettings smoothPedals[] = { { push, true, 0.6f, 1.0f, 0.0f }, { eq, true, 0.9f, 0.2f, 6.0f }, { filter, true, 0.3f, 0.3f, 0.0f }, { push, true, 0.4f, 0.8f, 0.0f }, { eq, true, 0.2f, 0.8f, 0.0f }, { tape, true, 0.2f, 0.2f, 0.0f } };
    std::copy (std::begin (smoothPedals), std::end (smoothPedals), on.slots.begin());
    // Only the on flag differs between the two settings, so switching back must bring the same
    // pedals with the same knobs.
    auto off = on;
    for (auto& slot : off.slots)
        slot.on = false;

    const auto input = sine (80.0, rate, 0.3f, static_cast<size_t> (0.6 * rate));
    // Samples 9600 and 19200 are both multiples of 32, so each switch falls on a block start.
    const auto offAt = static_cast<size_t> (0.2 * rate), onAt = static_cast<size_t> (0.4 * rate);
    // These settings never set the oversampling index, so this entry has to match the default
    // index of RigSettings.
    const auto latency = static_cast<size_t> (wholeLatency[2]);

    auto engine = settledEngine (rate, on);
    Stereo out { input, input };
    for (size_t start = 0; start < input.size(); start += 32)
        engine->process (out.left.data() + start, out.right.data() + start, 32, start >= offAt && start < onAt ? off : on);

    auto reference = settledEngine (rate, on);
    const auto wet = run (*reference, input, on).left;
    // The wet window covers just the stretch where the board will be off, as that is also where
    // jump is measured.
    const auto steady = std::max (largestStep (wet, offAt, onAt), largestStep (input, 1, input.size()));
    float jump = 0.0f;
    // The greatest distance between the processed signal and the delayed input, which is what a
    // switch without a fade could produce in one sample.
    for (size_t i = offAt; i < onAt; ++i)
        jump = std::max (jump, std::abs (wet[i] - input[i - latency]));
    ASSERT_GT (jump, 10.0f * steady) << "the board must change the sound for this test to mean anything";

    // Slots and board each fade over 15 ms: no step much larger than the steady signal's plus the fades'.
    EXPECT_LE (largestStep (out.left, offAt, out.left.size()), 1.5f * steady + 2.0f * jump / 720.0f);

    // Once the board is bypassed, the delayed input flows unchanged.
    for (size_t i = offAt + 4800; i < onAt; ++i)
        ASSERT_EQ (out.left[i], input[i - latency]) << "sample " << i;
}

TEST (RigEngine, AnOversamplingChangeFadesOutStaysSilentForTheNewLatencyAndFadesIn)
{
    // An empty chain carrying a constant 0.5: the output shows the fades' exact shape.
    const auto rate = 48000.0;
    auto engine = settledEngine (rate, withIndex (RigSettings {}, 2));
    // A multiple of 32, so the request arrives with the block that starts at sample 320.
    const auto requestAt = 320;
    std::vector<float> left (2400, 0.5f), right (left);
    for (size_t start = 0; start < left.size(); start += 32)
        engine->process (left.data() + start, right.data() + start, 32, withIndex (RigSettings {}, start < requestAt ? 2 : 3));

    // 240 samples (5 ms) down at the old rate; the switch waits for the next block start (sample
    // 576), then 65 samples of silence and 240 samples up.
    for (int i = 0; i < 240; ++i)
        ASSERT_NEAR (left[static_cast<size_t> (requestAt + i)], 0.5f * (1.0f - static_cast<float> (i + 1) / 240.0f), 1e-5f) << i;
    // The fade down ends with sample 559 and the next multiple of 32 is 576. The silent stretch
    // therefore runs from 560 to 640: first the rest of that block, then the 65 samples of the new
    // latency.
    const auto switchAt = 576;
    for (int i = requestAt + 240; i < switchAt + 65; ++i)
        ASSERT_EQ (left[static_cast<size_t> (i)], 0.0f) << i;
    // The first audible sample is 641 at 1/240 of the level, and sample 880 is back at the full
    // 0.5.
    for (int i = 0; i < 240; ++i)
        ASSERT_NEAR (left[static_cast<size_t> (switchAt + 65 + i)], 0.5f * static_cast<float> (i + 1) / 240.0f, 1e-5f) << i;
    EXPECT_EQ (left.back(), 0.5f);

    // The new latency holds from then on.
    const auto out = run (*engine, impulseAt (10, 200), withIndex (RigSettings {}, 3));
    // The impulse sent at 10 comes out 65 samples later.
    EXPECT_EQ (loudestSample (out.left), 75u);
}

TEST (RigEngine, LowKeepSplitsAboveTwentyPointFiveHertzAndIgnoresMovesOfAQuarterHertz)
{
    const auto input = noise (9600, 0.5f, 4);
    // Plays the first half of the noise with one low keep and the second half with another on the
    // same engine, and returns both halves joined. The engine is settled on the first value, so
    // the only change it sees within the signal is the step to the second.
    const auto withLowKeep = [&] (float first, float second)
    {
        auto settings = oneSlot (push, 0.8f, 0.3f);
        settings.lowKeepHz = first;
        auto engine = settledEngine (48000.0, settings);
        auto out = run (*engine, std::vector<float> (input.begin(), input.begin() + 4800), settings).left;
        settings.lowKeepHz = second;
        const auto rest = run (*engine, std::vector<float> (input.begin() + 4800, input.end()), settings).left;
        out.insert (out.end(), rest.begin(), rest.end());
        return out;
    };

    const auto fullBand = withLowKeep (0.0f, 0.0f);
    // Whole outputs are compared bit for bit. Equality at 20.5 Hz therefore means that no split
    // took place at all, not merely that it was inaudible.
    EXPECT_EQ (withLowKeep (20.5f, 20.5f), fullBand);
    EXPECT_NE (withLowKeep (21.0f, 21.0f), fullBand);
    // A move of 0.2 Hz must leave the split frequency where it was, while 0.3 Hz must reach the
    // filter and change at least one sample.
    EXPECT_EQ (withLowKeep (100.0f, 100.2f), withLowKeep (100.0f, 100.0f));
    EXPECT_NE (withLowKeep (100.0f, 100.3f), withLowKeep (100.0f, 100.0f));
}

TEST (RigEngine, LowKeepLetsTheLowsPastThePedals)
{
    // A 40 Hz tone through a full Push (12 dB and more): with a 300 Hz low keep it keeps its level.
    const auto rate = 48000.0;
    const auto input = sine (40.0, rate, 0.05f, static_cast<size_t> (rate));
    // Each tuple holds the low keep in Hz, the expected level change in dB and its tolerance.
    for (const auto& [lowKeep, expectedDb, tolerance] : { std::tuple { 0.0f, 12.0, 1.5 }, std::tuple { 300.0f, 0.0, 0.5 } })
    {
        SCOPED_TRACE (lowKeep);
        auto settings = oneSlot (push, 1.0f, 0.0f);
        settings.lowKeepHz = lowKeep;
        auto engine = settledEngine (rate, settings);
        const auto out = run (*engine, input, settings).left;
        // The first half second is skipped. The remaining 24000 samples hold 20 full periods of 40
        // Hz, so the RMS ratio doesn't depend on the latency between output and input.
        const auto settle = static_cast<size_t> (0.5 * rate);
        EXPECT_NEAR (20.0 * std::log10 (rms (out, settle) / rms (input, settle)), expectedDb, tolerance);
    }
}

TEST (RigEngine, GateHoldsThirtyMillisecondsAfterTheInputFallsThenClosesSlowlyAndReopensFast)
{
    // Index 0, empty chain: the output is the input times the gate's gain.
    const auto rate = 48000.0;
    auto settings = withIndex (RigSettings {}, 0);
    // The gate opens at this level and closes 6 dB lower, at -46 dBFS, which keeps a signal
    // hovering near one threshold from switching it back and forth.
    settings.gateDb = -40.0f;
    RigEngine engine;
    engine.prepare (rate, 0);

    const auto ms = [rate] (double t)
    { return static_cast<size_t> (t * rate / 1000.0); };
    // The six stretches begin at 0, 50, 650, 670, 970 and 1570 ms. The times checked below are
    // picked from this schedule, so changing one duration moves all the later ones.
    std::vector<float> input;
    const auto append = [&input, &ms] (float level, double durationMs)
    { input.insert (input.end(), ms (durationMs), level); };
    append (0.5f, 50.0);      // open
    append (0.003f, 600.0);   // -50.5 dBFS: the envelope passes -46 dBFS 46 ms later, then 30 ms hold
    append (0.01f, 20.0);     // -40 dBFS reopens
    append (0.007f, 300.0);   // -43 dBFS: between the thresholds, the open gate stays open
    append (0.003f, 600.0);   // closes again
    append (0.007f, 100.0);   // and between the thresholds the closed gate stays closed

    const auto out = run (engine, input, settings).left;
    // Dividing output by input gives the gain directly. This works because index 0 has no delay
    // and no stretch of the input is zero.
    const auto gain = [&] (double atMs)
    { const auto i = ms (atMs); return out[i] / input[i]; };

    // The envelope falls with a 10 ms time constant. From 0.5 down to about 0.005 takes 10 *
    // ln(99.8), or 46 ms; with the 30 ms hold the gate starts to close about 126 ms into the
    // signal.
    const auto closesAt = 50.0 + 10.0 * std::log (0.5 / dsp::dbToGain (-46.0f)) + 30.0;
    EXPECT_EQ (gain (closesAt - 2.0), 1.0f);
    // The gain falls with a 60 ms time constant, so 60 ms after closing starts it should be near
    // 0.37.
    EXPECT_NEAR (gain (closesAt + 60.0), std::exp (-1.0f), 0.02f);
    // Over 500 ms of closing, more than eight time constants, have passed just before the gate
    // reopens at 650 ms.
    EXPECT_LT (gain (640.0), 0.01f);
    EXPECT_GT (gain (650.0 + 5.0), 0.99f);   // 5 time constants of 1 ms
    // The level here is 0.007, the same as at 1660 ms below, yet here the gate is open and there
    // it is closed: between the thresholds the gate keeps its earlier state.
    EXPECT_EQ (gain (950.0), 1.0f);
    EXPECT_LT (gain (1560.0), 0.01f);
    EXPECT_LT (gain (1660.0), 0.01f);

    // At -80 dB the gate is off: a whisper passes untouched.
    settings.gateDb = -80.0f;
    RigEngine open;
    open.prepare (rate, 0);
    // 1e-5 is -100 dBFS, so a gate really working at -80 dB would close on it.
    const std::vector<float> whisper (4800, 1e-5f);
    EXPECT_EQ (run (open, whisper, settings).left, whisper);
}

TEST (RigEngine, LimiterHoldsASineOfPeakTwoUnderTheCeilingAndReleasesWhenSwitchedOff)
{
    const auto rate = 48000.0;
    const auto ceiling = std::pow (10.0f, -0.3f / 20.0f);

    for (int index : { 0, 2 })
    {
        SCOPED_TRACE (index);
        auto settings = withIndex (RigSettings {}, index);
        settings.limiter = true;
        RigEngine engine;
        engine.prepare (rate, index);

        const auto input = sine (1000.0, rate, 2.0f, 4800);   // 48 samples per period: the peak is hit exactly
        std::vector<float> left (input), right (input);
        float deepest = 0.0f;
        for (size_t start = 0; start < left.size(); start += 32)
        {
            engine.process (left.data() + start, right.data() + start, 32, settings);
            // Read after every block, since the deepest reduction may be reported in any one of
            // them.
            deepest = std::max (deepest, engine.limiterReductionDb());
        }
        // No sample may pass the ceiling, not even the first peak, so the limiter gets no attack
        // time in which to overshoot.
        for (auto v : left)
            ASSERT_LE (std::abs (v), ceiling);
        // Bringing a peak of 2 down to about 0.966 takes 6.32 dB, reported as a positive number.
        EXPECT_NEAR (deepest, 20.0f * std::log10 (2.0f / ceiling), 0.01f);
        // A magnitude peak comes every 24 samples, so whichever 32-sample block is metered last
        // contains one.
        EXPECT_NEAR (engine.outputPeak(), ceiling, 1e-5f);

        // Off: the gain climbs back with an 80 ms time constant.
        settings.limiter = false;
        const auto startGain = ceiling / 2.0f;
        // 3840 samples are exactly one time constant. The gain starts near 0.483 and should have
        // covered 63 % of the way to 1, ending near 0.81.
        std::vector<float> quiet (static_cast<size_t> (0.08 * rate), 0.1f), quietRight (quiet);
        for (size_t start = 0; start < quiet.size(); start += 32)
            engine.process (quiet.data() + start, quietRight.data() + start, 32, settings);
        const auto expected = 1.0f - (1.0f - startGain) * std::exp (-1.0f);
        EXPECT_NEAR (quiet.back() / 0.1f, expected, 0.005f);
    }
}

TEST (RigEngine, ANonFiniteOutputSilencesTheBlockAndResetsTheChain)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        const auto settings = withIndex (oneSlot (warm, 0.7f, 0.5f), 0);
        auto engine = settledEngine (48000.0, settings);

        std::vector<float> left (32, 0.25f), right (left);
        // Only the left channel is hit, yet both have to fall silent, and the five good samples in
        // front of the bad one are cleared as well.
        left[5] = bad;
        engine->process (left.data(), right.data(), 32, settings);
        EXPECT_EQ (left, std::vector<float> (32, 0.0f));
        EXPECT_EQ (right, std::vector<float> (32, 0.0f));
        EXPECT_EQ (engine->outputPeak(), 0.0f);

        // The next block starts clean: the slot fades in again from its input.
        std::vector<float> next (32, 0.25f), nextRight (next);
        engine->process (next.data(), nextRight.data(), 32, settings);
        // Index 0 has no latency, so the very first sample already shows the slot's input at the
        // start of its fade.
        EXPECT_NEAR (next[0], 0.25f, 0.001f);
        for (auto v : next)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (RigEngine, ProcessesAtMostThirtyTwoSamplesPerCall)
{
    RigEngine engine;
    engine.prepare (48000.0, 0);
    const auto input = noise (64, 0.5f, 8);
    std::vector<float> left (input), right (input);
    RigSettings settings;
    // At -96 dB any processed sample is plainly different from its input, so equality in the
    // second half proves those samples were left alone.
    settings.outputDb = -96.0f;
    engine.process (left.data(), right.data(), 64, settings);
    for (size_t i = 32; i < 64; ++i)
        ASSERT_EQ (left[i], input[i]);

    auto untouched = left;
    // Zero and negative counts must return without touching the buffers.
    engine.process (left.data(), right.data(), 0, settings);
    engine.process (left.data(), right.data(), -4, settings);
    EXPECT_EQ (left, untouched);
}

TEST (RigEngine, UnknownTypesAndSwitchedOffSlotsProcessAsEmpty)
{
    const auto input = noise (4800, 0.7f, 2);
    RigEngine reference;
    reference.prepare (48000.0, 2);
    const auto empty = run (reference, input, RigSettings {});

    // Ids above and below the catalog's range 1 to 15 come first, switched on; then both ends of
    // the range, switched off.
    const struct
    {
        int type;
        bool on;
    } cases[] = { { 16, true }, { 31, true }, { 99, true }, { -1, true }, { 1, false }, { 15, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << (c.on ? " on" : " off"));
        RigSettings settings;
        // Drive, character and level are set high, so a slot that ran by mistake would clearly
        // change the output.
        for (auto& slot : settings.slots)
            slot = { c.type, c.on, 1.0f, 1.0f, 6.0f };
        RigEngine engine;
        engine.prepare (48000.0, 2);
        // Exact equality from the first sample on: such slots may not even cause a fade at the
        // start.
        EXPECT_EQ (run (engine, input, settings).left, empty.left);
        EXPECT_EQ (settings.slots[0].type, c.type) << "the chain keeps the id as it was given";
    }
}

TEST (RigEngine, GainsAndMixRampLinearlyOverTwentyMilliseconds)
{
    // A constant 1 at index 0. For the mix, one slot at -96 dB makes the processed signal exactly 0,
    // so the output is the dry share, 1 - mix.
    auto silentSlot = withIndex (oneSlot (push, 0.0f, 0.5f, -96.0f), 0);
    const struct
    {
        const char* name;
        RigSettings base;
        // A pointer to member lets one loop body drive all three settings. The start and end
        // values are output levels, which for the mix run opposite to the setting: 1 to 0.25 gives
        // 0 to 0.75.
        float RigSettings::*field;
        float from, to, startValue, endValue;
    } cases[] = {
        { "input", withIndex (RigSettings {}, 0), &RigSettings::inputDb, 0.0f, -6.0f, 1.0f, dsp::dbToGain (-6.0f) },
        { "output", withIndex (RigSettings {}, 0), &RigSettings::outputDb, 0.0f, 6.0f, 1.0f, dsp::dbToGain (6.0f) },
        { "mix", silentSlot, &RigSettings::mix, 1.0f, 0.25f, 0.0f, 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto settings = c.base;
        settings.*(c.field) = c.from;
        // Settling at the old value means the ramp begins with the first sample of the next run.
        auto engine = settledEngine (48000.0, settings);
        settings.*(c.field) = c.to;

        const auto out = run (*engine, std::vector<float> (1920, 1.0f), settings).left;
        for (size_t i = 0; i < out.size(); ++i)
        {
            // The ramp is linear in gain, not in decibels. Sample 0 has already moved by 1/960 and
            // sample 959 reaches the end. For the input case, sample 479 is halfway between 1 and
            // 0.501, at about 0.751.
            const auto expected = i >= 959 ? c.endValue
                                           : c.startValue + (c.endValue - c.startValue) * static_cast<float> (i + 1) / 960.0f;
            ASSERT_NEAR (out[i], expected, 1e-4f) << i;
        }
    }
}

TEST (RigEngine, TheLevelKnobScalesASlotExceptWhereThePedalTakesItAsItsOwn)
{
    const auto rate = 48000.0;
    const auto input = sine (100.0, rate, 0.2f, static_cast<size_t> (0.5 * rate));
    const struct
    {
        int type;
        double expectedDb;
    } cases[] = { { push, -6.0 }, { eq, 0.0 } };   // Push at drive 0 is transparent

    for (const auto& c : cases)
    {
        SCOPED_TRACE (pedalDisplayName (c.type));
        // Drive is 0 for push and the middle for eq, so neither changes the tone by itself and
        // only the -6 dB level can make a difference.
        const auto settings = withIndex (oneSlot (c.type, c.type == push ? 0.0f : 0.5f, 0.5f, -6.0f), 0);
        auto engine = settledEngine (rate, settings);
        const auto out = run (*engine, input, settings).left;
        // Skips the first 100 ms and measures the remaining 40 periods of the 100 Hz tone.
        EXPECT_NEAR (20.0 * std::log10 (rms (out, 4800) / rms (input, 4800)), c.expectedDb, 0.05);
    }
}

TEST (RigEngine, DcBlockingAfterEachPedalCanBeSwitchedOff)
{
    // Warm turns a constant into 0.275 x itself; the 8 Hz blocker after the slot takes it away.
    const auto rate = 48000.0;
    for (const auto& [dcBlock, expected] : { std::pair { true, 0.0f }, std::pair { false, 0.275f * 0.4f } })
    {
        SCOPED_TRACE (dcBlock);
        auto settings = withIndex (oneSlot (warm, 0.5f, 0.5f), 0);
        settings.dcBlock = dcBlock;
        auto engine = settledEngine (rate, settings);
        // One second is about 50 time constants of an 8 Hz blocker, so the last sample shows the
        // settled value: 0 with it, 0.11 without.
        const auto out = run (*engine, std::vector<float> (static_cast<size_t> (rate), 0.4f), settings).left;
        EXPECT_NEAR (out.back(), expected, 0.002f);
    }
}

TEST (RigEngine, MetersReportTheInputAfterItsGainAndTheOutput)
{
    RigEngine engine;
    engine.prepare (48000.0, 0);
    RigSettings settings = withIndex (RigSettings {}, 0);
    settings.inputDb = 6.0f;
    settings.outputDb = -6.0f;
    run (engine, std::vector<float> (4800, 0.25f), settings);
    // The input meter reads behind the input gain, about 0.5 here. The output gain then cancels
    // it, so the output meter is back at 0.25.
    EXPECT_NEAR (engine.inputPeak(), 0.25f * dsp::dbToGain (6.0f), 1e-5f);
    EXPECT_NEAR (engine.outputPeak(), 0.25f, 1e-5f);
    EXPECT_EQ (engine.limiterReductionDb(), 0.0f);
}

//==============================================================================
TEST (RigEngine, NothingButFiniteSamplesLeavesTheChainForAnyKnobsRateAndInput)
{
    // The fixed seed gives the same random knobs on every run, so a failing combination can be
    // repeated.
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> knob (0.0f, 1.0f);

    const std::vector<std::vector<float>> inputs = {
        noise (1536, 1.0f, 3),
        sine (55.0, 48000.0, 1.0f, 1536),
        std::vector<float> (1536, 1.0f),
        std::vector<float> (1536, -1.0f),
    };

    int combination = 0;
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (int type = 0; type <= 16; ++type)   // 0: six different pedals; 16: an id the catalog does not hold
            for (int k = 0; k < 4; ++k)
            {
                // Each type takes four steps of the counter, so it stays in line with k: knob set
                // 0 runs at index 0, set 1 at index 1 and so on.
                const auto index = combination++ % 4;
                RigSettings settings;
                for (size_t s = 0; s < 6; ++s)
                {
                    // Sets 0 to 2 move the knobs in opposite directions: drive 0, 0.5, 1 with
                    // character 1, 0.5, 0, and level -24, -6, 12 dB. Set 3 draws drive and
                    // character at random.
                    const auto drive = k < 3 ? 0.5f * static_cast<float> (k) : knob (rng);
                    const auto character = k < 3 ? 0.5f * static_cast<float> (2 - k) : knob (rng);
                    settings.slots[s] = { type == 0 ? static_cast<int> (1 + (s * 5 + static_cast<size_t> (k)) % 15) : type, true,
                                          drive, character, k == 3 ? 12.0f : -24.0f + 18.0f * static_cast<float> (k) };
                }
                // Set 2 is the hottest: full drive, +24 dB in front and +12 dB behind.
                settings.inputDb = k == 2 ? 24.0f : 0.0f;
                settings.outputDb = k == 2 ? 12.0f : 0.0f;
                settings.mix = k == 3 ? knob (rng) : 1.0f;
                settings.lowKeepHz = k == 1 ? 300.0f : 20.0f;
                settings.gateDb = k == 3 ? -40.0f : -80.0f;
                settings.limiter = k % 2 == 0;
                settings.oversampling = index;

                RigEngine engine;
                engine.prepare (rate, index);
                // One engine plays all four inputs in turn, so each starts from the state the
                // previous one left, including the jump from constant 1 to constant -1.
                for (const auto& input : inputs)
                {
                    SCOPED_TRACE (testing::Message() << rate << " Hz, type " << type << ", knobs " << k << ", index " << index);
                    const auto out = run (engine, input, settings);
                    for (size_t i = 0; i < input.size(); ++i)
                        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
                }
            }
}

TEST (RigEngine, AllocatesNothingWhileProcessingWithEverySlotInUse)
{
    RigEngine engine;
    engine.prepare (48000.0, 2);

    RigSettings settings;
    const int types[] = { lead, glitch, fold, chainsaw, tape, eq };
    for (size_t k = 0; k < 6; ++k)
        settings.slots[k] = { types[k], true, 0.7f, 0.4f, -3.0f };
    settings.lowKeepHz = 120.0f;
    settings.gateDb = -60.0f;
    settings.limiter = true;

    auto input = noise (8192, 0.8f, 6);
    // The buffers are built before the counting scope opens, as anything allocated inside it would
    // count against the engine.
    std::vector<float> left (input), right (input);

    qarn::test::AllocationScope scope;
    for (int round = 0; round < 40; ++round)
    {
        auto s = settings;
        // Rounds 0 to 9 use index 0, 10 to 19 index 1, and so on. The engine was prepared at 2, so
        // the first round already asks for a change.
        s.oversampling = round / 10;                                      // every factor, each change on the audio thread
        // Walks through the slots and the types together: round 7, for instance, puts type 8 in
        // slot 1.
        s.slots[static_cast<size_t> (round % 6)].type = 1 + round % 15;   // type changes
        s.slots[3].on = round % 3 != 0;
        s.lowKeepHz = round % 4 == 0 ? 0.0f : 150.0f;
        // A call processes at most 32 samples, so the two largest sizes exercise that cap and the
        // smallest ones partial blocks.
        for (const auto blockSize : { 1, 7, 32, 64, 8192 })
            engine.process (left.data(), right.data(), blockSize, s);
        // Runs inside the scope as well, so this helper must not allocate either.
        runChain (engine, left, right, s);
    }
    left[3] = std::numeric_limits<float>::quiet_NaN();   // the non-finite reset as well
    engine.process (left.data(), right.data(), 32, settings);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (RigEngine, EveryRateFromEightTo384KilohertzAndAnyBlockSizeIsSafe)
{
    for (const auto rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        RigEngine engine;
        // Prepared once, at the highest index; the loop below then steps down to 0 without
        // preparing again, so prepare must have reserved enough for every index.
        engine.prepare (rate, 3);
        auto settings = allSlots (rodent, 1.0f, 0.0f);
        settings.slots[1].type = glitch;
        settings.slots[2].type = filter;
        settings.slots[3].type = tweed;
        settings.lowKeepHz = 300.0f;
        settings.gateDb = -50.0f;
        std::vector<float> left = noise (8192, 1.0f, 9), right (left);

        size_t allocations = 0;
        {
            // The inner braces end the counting before the checks, whose own allocations therefore
            // can't disturb the result.
            qarn::test::AllocationScope scope;
            for (int index = 3; index >= 0; --index)
            {
                settings.oversampling = index;
                for (const auto blockSize : { 1, 5, 31, 32, 33, 512, 8192 })
                    for (int repeat = 0; repeat < 10; ++repeat)
                        engine.process (left.data(), right.data(), blockSize, settings);
            }
            allocations = scope.count();
        }
        EXPECT_EQ (allocations, 0u);
        EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float v)
                                  { return std::isfinite (v); }));
    }
}

TEST (RigEngine, DoesNothingBeforeItIsPrepared)
{
    RigEngine engine;
    const auto input = noise (32, 0.5f, 10);
    std::vector<float> left (input), right (input);
    // Before prepare the samples must pass unchanged rather than be silenced.
    engine.process (left.data(), right.data(), 32, oneSlot (warm));
    EXPECT_EQ (left, input);
}

//==============================================================================
// Every stage treats its channels alike and the build neither contracts nor reorders float
// operations, so one channel alone goes through exactly the operations its stereo twin does.
TEST (RigEngine, OneChannelComesOutBitForBitAsBothChannelsOfTheSameSignal)
{
    const auto input = noise (4096, 0.9f, 12);
    for (const auto index : { 0, 1, 2, 3 })
        for (int type = 0; type <= 15; ++type)   // 0: six different pedals
        {
            SCOPED_TRACE (testing::Message() << "index " << index << ", type " << type);
            RigSettings settings;
            // For type 0 the step of 4 spreads the six slots over the catalog: at index 0 they get
            // types 1, 5, 9, 13, 2 and 6.
            for (size_t s = 0; s < 6; ++s)
                settings.slots[s] = { type == 0 ? static_cast<int> (1 + (s * 4 + static_cast<size_t> (index)) % 15) : type, true,
                                      0.2f + 0.1f * static_cast<float> (s), 0.8f - 0.1f * static_cast<float> (s), -3.0f };
            settings.oversampling = index;
            // The divisors differ so that low keep, gate and limiter are met in varied
            // combinations. A low keep of 20 and a gate of -80 mean off.
            settings.lowKeepHz = type % 2 == 0 ? 90.0f : 20.0f;
            settings.gateDb = type % 3 == 0 ? -50.0f : -80.0f;
            settings.limiter = type % 4 != 1;
            settings.mix = type == 7 ? 0.6f : 1.0f;
            settings.inputDb = 6.0f;

            RigEngine stereo, mono;
            stereo.prepare (48000.0, index);
            mono.prepare (48000.0, index);

            std::vector<float> left (input), right (input), one (input);
            // Every call is given a full block, so the input length has to be a multiple of
            // maxBlock.
            for (size_t start = 0; start < input.size(); start += RigEngine::maxBlock)
            {
                stereo.process (left.data() + start, right.data() + start, RigEngine::maxBlock, settings);
                // A null right channel is how one-channel processing is requested.
                mono.process (one.data() + start, nullptr, RigEngine::maxBlock, settings);
                // The meters are compared after each block, so a detector that summed its two
                // channels rather than treating them as one would be noticed where it first
                // differs.
                ASSERT_EQ (mono.inputPeak(), stereo.inputPeak());
                ASSERT_EQ (mono.outputPeak(), stereo.outputPeak());
                ASSERT_EQ (mono.limiterReductionDb(), stereo.limiterReductionDb());
            }
            ASSERT_EQ (left, right);
            // With left equal to right already shown, matching one of them is enough.
            ASSERT_EQ (one, left);
        }
}

TEST (RigEngine, AChangeBetweenOneAndTwoChannelsStartsTheChainAfresh)
{
    const auto settings = withIndex (oneSlot (warm, 0.8f, 0.3f), 1);
    const auto input = sine (110.0, 48000.0, 0.5f, 4096);

    // Run on one channel for a while, then on two: the two-channel part must match a chain
    // that only ever ran on two channels from a reset.
    RigEngine switched;
    switched.prepare (48000.0, 1);
    // The warm-up is noise, unlike the sine that follows, so any filter or fade state carried over
    // would make the outputs differ.
    auto warmUp = noise (4096, 0.5f, 13);
    for (size_t start = 0; start < warmUp.size(); start += 32)
        switched.process (warmUp.data() + start, nullptr, 32, settings);

    RigEngine fresh;
    fresh.prepare (48000.0, 1);
    // The first block of run brings the second channel in. From there on the switched engine must
    // repeat the fresh one bit for bit, its opening fade included.
    EXPECT_EQ (run (switched, input, settings).left, run (fresh, input, settings).left);
}
