// Every pedal type: what all of them must do, then each circuit's own laws.
#include <gtest/gtest.h>

#include "sound/stomp/AmpPedal.h"
#include "sound/stomp/ChainsawPedal.h"
#include "sound/stomp/EqPedal.h"
#include "sound/stomp/GlitchPedal.h"
#include "sound/stomp/PedalMath.h"
#include "sound/stomp/RodentPedal.h"
#include "sound/stomp/StompTestSupport.h"

#include <random>

using namespace stomp;
using namespace stomp::test;
using dsp::BiquadType;

namespace
{

    // The multiples are handed to a pedal as its plain sample rate; the highest is 768 kHz.
    const double ratesAtEveryFactor[] = { 44100.0, 48000.0, 96000.0, 8 * 44100.0, 8 * 96000.0 };

}   // namespace

// Exact zeros, not merely small values: no offset, no noise and no leftover of a knob-dependent
// bias may escape at any knob position.
TEST (Pedals, SilenceInGivesExactlySilenceOut)
{
    for (int id = 1; id <= 15; ++id)
        for (const auto rate : ratesAtEveryFactor)
            for (const auto knob : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << pedalDisplayName (id) << " at " << rate << " Hz, knobs " << knob);
                auto pedal = makePedal (id, rate);
                // The level is raised to +12 so that whatever a pedal does with it, the EQ's High
                // boost for one, is active too.
                pedal->setLevel (12.0f);
                const auto out = runPedal (*pedal, std::vector<float> (2048, 0.0f), knob, knob);
                EXPECT_EQ (std::count (out.begin(), out.end(), 0.0f), 2048);
            }
}

TEST (Pedals, StayFiniteAndBoundedForAnyKnobsRateAndFullScaleInput)
{
    // A fixed seed draws the same knob values on every run, so a failure can be repeated.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> knob (0.0f, 1.0f);

    // Constant full-scale inputs of both signs are included because they drive filters, envelopes
    // and clippers to rest far away from zero. The sine keeps its samples at every rate, so its
    // pitch rises with the rate, which does not matter for a bound.
    const std::vector<std::vector<float>> inputs = {
        noise (4096, 1.0f, 1),
        sine (110.0, 48000.0, 1.0f, 4096),
        std::vector<float> (4096, 1.0f),
        std::vector<float> (4096, -1.0f),
    };

    for (int id = 1; id <= 15; ++id)
        for (const auto rate : { 44100.0, 48000.0, 96000.0, 4 * 48000.0, 8 * 96000.0 })
            for (int k = 0; k < 5; ++k)
            {
                // The first three rounds move the knobs against each other, 0 / 1, 0.5 / 0.5 and 1
                // / 0; the last two are random.
                const auto drive = k < 3 ? 0.5f * static_cast<float> (k) : knob (rng);
                const auto character = k < 3 ? 0.5f * static_cast<float> (2 - k) : knob (rng);
                auto pedal = makePedal (id, rate);
                pedal->setLevel (k == 4 ? 12.0f : -24.0f);
                // The same pedal takes all four inputs in turn, so it also meets the jump from +1
                // to -1 with its state charged.
                for (const auto& input : inputs)
                {
                    SCOPED_TRACE (testing::Message() << pedalDisplayName (id) << " at " << rate << " Hz, knobs "
                                                     << drive << " / " << character);
                    const auto out = runPedal (*pedal, input, drive, character, 37);
                    // The finiteness test is needed beside the bound, because NaN > 64 is false
                    // and would slip through.
                    const auto bad = std::find_if (out.begin(), out.end(), [] (float v)
                                                   { return ! std::isfinite (v) || std::abs (v) > 64.0f; });
                    ASSERT_EQ (bad, out.end()) << "sample " << (bad - out.begin()) << " is " << *bad;
                }
            }
}

// Two fresh pedals must agree bit for bit: drive 7 acts as 1 and character -3 as 0. The clamping
// therefore has to happen before a knob reaches a smoother, or the glides would differ.
TEST (Pedals, KnobsOutsideTheirRangeActAsTheNearestEnd)
{
    const auto input = noise (1024, 0.5f, 3);
    for (int id = 1; id <= 15; ++id)
    {
        SCOPED_TRACE (pedalDisplayName (id));
        auto inside = makePedal (id, 48000.0);
        auto outside = makePedal (id, 48000.0);
        EXPECT_EQ (runPedal (*inside, input, 1.0f, 0.0f), runPedal (*outside, input, 7.0f, -3.0f));
    }
}

TEST (Pedals, ResetForgetsEverythingAndTakesTheNextKnobsWithoutAGlide)
{
    // A pedal that has run with other knobs and is then reset must sound exactly like a fresh one.
    const auto warmUp = noise (3000, 0.9f, 11);
    // A signal unlike the warm-up, so that remains of the first run cannot blend in unnoticed.
    const auto probe = noise (1500, 0.7f, 12);

    for (int id = 1; id <= 15; ++id)
    {
        SCOPED_TRACE (pedalDisplayName (id));
        auto fresh = makePedal (id, 96000.0);
        auto used = makePedal (id, 96000.0);
        fresh->setLevel (6.0f);
        // The level is set before the reset and not repeated after it, so reset() must clear the
        // running state but keep the level.
        used->setLevel (6.0f);

        runPedal (*used, warmUp, 0.1f, 0.9f);
        // This must also return the smoothers to their first-target behaviour. Otherwise the used
        // pedal would glide from 0.1 / 0.9 while the fresh one starts at 0.8 / 0.3.
        used->reset();

        EXPECT_EQ (runPedal (*used, probe, 0.8f, 0.3f), runPedal (*fresh, probe, 0.8f, 0.3f));
    }
}

TEST (Pedals, ProcessLeftAndRightWithSeparateStateAndLeftAloneTheSame)
{
    const auto left = noise (2000, 0.8f, 21);
    for (int id = 1; id <= 15; ++id)
    {
        SCOPED_TRACE (pedalDisplayName (id));
        auto pedal = makePedal (id, 48000.0);
        // With noise on the left and zeros on the right, anything that leaks through shared state
        // shows up as a value other than zero.
        std::vector<float> l (left), r (left.size(), 0.0f);
        pedal->process (l.data(), r.data(), 2000 / 2, 0.7f, 0.6f);
        pedal->process (l.data() + 1000, r.data() + 1000, 1000, 0.7f, 0.6f);
        EXPECT_EQ (std::count (r.begin(), r.end(), 0.0f), 2000) << "the silent right channel must stay silent";
        auto mono = makePedal (id, 48000.0);
        // The mono run gets 1000 as its last argument to match the two calls above, so the
        // comparison does not depend on how the signal is divided.
        EXPECT_EQ (l, runPedal (*mono, left, 0.7f, 0.6f, 1000));

        // Without a right channel the left one comes out bit for bit the same.
        auto single = makePedal (id, 48000.0);
        // A null right channel is a valid call and must not change how the left one is computed.
        std::vector<float> alone (left);
        single->process (alone.data(), nullptr, 1000, 0.7f, 0.6f);
        single->process (alone.data() + 1000, nullptr, 1000, 0.7f, 0.6f);
        EXPECT_EQ (alone, l);
    }
}

// The wide and the plain form are interchangeable, so the same signal and knobs must give equal
// samples and equal end states on any processor.
TEST (Pedals, GiveTheSameBitsInBothRegisterForms)
{
    if (! dsp::hasWideRegisters())
        GTEST_SKIP() << "this processor has no AVX-512: only the plain form runs";

    // Every pedal in its AVX-512 build against its plain one, alone and with a slot output, on two
    // channels and one, with knobs that move, a loud stretch and blocks of every size the chain uses.
    auto left = noise (3000, 0.9f, 41), right = noise (3000, 0.6f, 42);
    // Twenty times the level, for 400 samples, pushes the shapers far past full scale, into the
    // regions where their curves are held.
    for (size_t i = 1000; i < 1400; ++i)
        left[i] *= 20.0f;
    // Sizes such as 1, 5 and 37 do not divide evenly into vectors, so the handling of leftover
    // samples is tested as well as the full-width path.
    const int blocks[] = { 1, 37, 256, 64, 5, 128 };

    for (int id = 1; id <= 15; ++id)
        for (const auto rate : { 48000.0, 192000.0 })
            for (const auto stereo : { true, false })
                for (const auto throughOutput : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << pedalDisplayName (id) << " at " << rate << " Hz, " << (stereo ? "stereo" : "mono")
                                                     << (throughOutput ? ", with a slot output" : ""));
                    auto wide = makePedal (id, rate);
                    auto plain = makePedal (id, rate);
                    ASSERT_TRUE (wide->usesWideRegisters());
                    plain->useWideRegisters (false);
                    // Confirms that the switch took effect; without this the test could compare
                    // the wide form with itself.
                    ASSERT_FALSE (plain->usesWideRegisters());

                    std::vector<float> wideLeft (left), wideRight (right), plainLeft (left), plainRight (right);
                    // The two channels start with different values, so swapped outputs would show.
                    // Both pedals begin from the same pair.
                    dsp::SlotOutput wideOutputs[] = { { 0.1f, 0.01f, 1.0f, 0.8f }, { -0.2f, 0.01f, 0.5f, 1.25f } };
                    dsp::SlotOutput plainOutputs[] = { wideOutputs[0], wideOutputs[1] };

                    size_t start = 0;
                    for (int b = 0; start < left.size(); ++b)
                    {
                        // The last block is cut to what remains. Six rounds of 491 samples and the
                        // blocks of 1 and 37 reach 2984, so the next block of 256 shrinks to 16.
                        const auto n = static_cast<int> (std::min (static_cast<size_t> (blocks[b % 6]), left.size() - start));
                        // Drive repeats every 5 blocks and character every 3, so 15 different
                        // pairs come up and both knobs have a new target at each block.
                        const auto drive = static_cast<float> (b % 5) * 0.25f, character = static_cast<float> (b % 3) * 0.5f;
                        // One lambda drives both forms, so they cannot drift apart in blocks,
                        // knobs or channels. The outputs go by reference to keep their state from
                        // block to block.
                        const auto run = [&] (dsp::Pedal& pedal, std::vector<float>& l, std::vector<float>& r, dsp::SlotOutput (&outputs)[2])
                        {
                            auto* rightChannel = stereo ? r.data() + start : nullptr;
                            if (throughOutput)
                                pedal.processInto (l.data() + start, rightChannel, n, drive, character, outputs);
                            else
                                pedal.process (l.data() + start, rightChannel, n, drive, character);
                        };
                        run (*wide, wideLeft, wideRight, wideOutputs);
                        run (*plain, plainLeft, plainRight, plainOutputs);
                        start += static_cast<size_t> (n);
                    }

                    EXPECT_EQ (wideLeft, plainLeft);
                    EXPECT_EQ (wideRight, plainRight);
                    // Equal samples could still hide a state that has drifted; comparing it means
                    // that the next block would agree too.
                    EXPECT_EQ (wideOutputs[0].state, plainOutputs[0].state);
                    EXPECT_EQ (wideOutputs[1].state, plainOutputs[1].state);
                }
}

// Running the output inside the pedal's loop is only a faster order of work. It has to equal the
// two separate passes exactly, sample for sample.
TEST (Pedals, RunTheSlotOutputAsTheChainWouldAfterThem)
{
    // processInto() against process() and then the output on its own, over blocks of every size the
    // chain uses and knobs that move, on two channels and on one.
    const auto left = noise (3000, 0.9f, 31), right = noise (3000, 0.6f, 32);
    const int blocks[] = { 1, 37, 256, 64, 5, 128 };

    for (int id = 1; id <= 15; ++id)
        for (const auto rate : { 48000.0, 192000.0 })
            for (const auto stereo : { true, false })
            {
                SCOPED_TRACE (testing::Message() << pedalDisplayName (id) << " at " << rate << " Hz, " << (stereo ? "stereo" : "mono"));
                auto fused = makePedal (id, rate);
                auto plain = makePedal (id, rate);
                std::vector<float> fusedLeft (left), fusedRight (right), plainLeft (left), plainRight (right);
                // The fused and the plain side need their own copies, because running an output
                // changes its state.
                dsp::SlotOutput fusedOutputs[] = { { 0.1f, 0.01f, 1.0f, 0.8f }, { -0.2f, 0.01f, 0.5f, 1.25f } };
                dsp::SlotOutput plainOutputs[] = { fusedOutputs[0], fusedOutputs[1] };

                size_t start = 0;
                for (int b = 0; start < left.size(); ++b)
                {
                    const auto n = static_cast<int> (std::min (static_cast<size_t> (blocks[b % 6]), left.size() - start));
                    const auto drive = static_cast<float> (b % 5) * 0.25f, character = static_cast<float> (b % 3) * 0.5f;
                    fused->processInto (fusedLeft.data() + start, stereo ? fusedRight.data() + start : nullptr, n, drive, character, fusedOutputs);
                    plain->process (plainLeft.data() + start, stereo ? plainRight.data() + start : nullptr, n, drive, character);
                    // The output runs on the block the pedal has just rewritten, so the order is
                    // pedal first, output second.
                    plainOutputs[0].run (plainLeft.data() + start, n);
                    // In mono the second output is not run, and the comparison at the end then
                    // demands that processInto() leaves its state and the right buffer alone.
                    if (stereo)
                        plainOutputs[1].run (plainRight.data() + start, n);
                    start += static_cast<size_t> (n);
                }

                EXPECT_EQ (fusedLeft, plainLeft);
                EXPECT_EQ (fusedRight, plainRight);
                EXPECT_EQ (fusedOutputs[0].state, plainOutputs[0].state);
                EXPECT_EQ (fusedOutputs[1].state, plainOutputs[1].state);
            }
}

//==============================================================================
TEST (RodentPedal, ClipperKeepsTheOutputWithinPointFourTwo)
{
    // One pedal goes through all nine settings without a reset, so the limit must also hold while
    // the knobs glide from one setting to the next.
    auto pedal = makePedal (rodent, 96000.0);
    for (const auto drive : { 0.0f, 0.5f, 1.0f })
        for (const auto slew : { 0.0f, 0.5f, 1.0f })
        {
            const auto out = runPedal (*pedal, sine (80.0, 96000.0, 1.0f, 20000), drive, slew);
            // The small allowance covers rounding only: 0.42 is a hard ceiling, not an average.
            for (auto v : out)
                ASSERT_LE (std::abs (v), 0.42f + 1e-6f) << drive << " / " << slew;
        }
}

TEST (RodentPedal, SlewKnobLimitsHowFastTheClipperInputMoves)
{
    // A full-scale square: at Slew 1 the limiter moves at most 1200 units per second, so after the
    // clipper (slope at most 1) and the 0.42 output scale no step can exceed 0.42 x 1200 / rate.
    const auto rate = 48000.0;
    // 240 samples each way make a 100 Hz square at 48 kHz, whose edges are as steep as a signal
    // can have.
    std::vector<float> square (9600);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 240) % 2 == 0 ? 0.9f : -0.9f;

    const auto largestStep = [&] (float slew)
    {
        auto pedal = makePedal (rodent, rate);
        const auto out = runPedal (*pedal, square, 1.0f, slew);
        float step = 0.0f;
        for (size_t i = 1; i < out.size(); ++i)
            step = std::max (step, std::abs (out[i] - out[i - 1]));
        return step;
    };

    // 0.42 x 1200 / 48000 is 0.0105 per sample, with one percent allowed for rounding.
    EXPECT_LE (largestStep (1.0f), 0.42f * 1200.0f / static_cast<float> (rate) * 1.01f);
    // The counterpart: with Slew at 0 the same square must make steps of more than 0.1, so the
    // small steps above are the knob's doing and not just a dull signal.
    EXPECT_GT (largestStep (0.0f), 0.1f);
}

TEST (RodentPedal, DriveNarrowsTheBandwidthFromTwentyToTwoKilohertz)
{
    // Small signals stay clear of the clipper: the pedal is then linear, and the drive's own low-pass
    // (20 kHz at drive 0, 2 kHz at drive 1) shows as the difference between 5 kHz and 300 Hz.
    const auto rate = 96000.0;
    // Both frequencies go through the tangent because a digital one-pole of this kind bends the
    // frequency axis that way. At the cutoff the ratio is exactly 1 and the loss 3.01 dB at any
    // rate.
    const auto ratio = [rate] (double f, double cutoff)
    {
        return std::tan (3.141592653589793 * f / rate) / std::tan (3.141592653589793 * cutoff / rate);
    };
    const auto onePoleDb = [&] (double f, double cutoff)
    { return -10.0 * std::log10 (1.0 + ratio (f, cutoff) * ratio (f, cutoff)); };
    // A one-pole high-pass is the low-pass times the frequency ratio, which adds 20 log10 of that
    // ratio in dB.
    const auto highPassDb = [&] (double f, double cutoff)
    { return onePoleDb (f, cutoff) + 20.0 * std::log10 (ratio (f, cutoff)); };
    // In its linear part the anti-aliased clipper averages two samples: cos(pi f / rate).
    const auto clipperDb = [rate] (double f)
    { return 20.0 * std::log10 (std::cos (3.141592653589793 * f / rate)); };

    // At full drive the input is a hundred times smaller, to keep the amplified signal clear of
    // the clipper in this case as well.
    for (const auto& [drive, amplitude, bandwidth] : { std::tuple { 0.0f, 0.01f, 20000.0 }, std::tuple { 1.0f, 0.0001f, 2000.0 } })
    {
        SCOPED_TRACE (drive);
        // Subtracting two frequencies at the same knobs cancels every flat gain, drive and makeup
        // included, so only the shape of the response is left.
        const auto tilt = sineGainDb (rodent, rate, 5000.0, amplitude, drive, 0.0f) - sineGainDb (rodent, rate, 300.0, amplitude, drive, 0.0f);
        // In the linear range the stages multiply, so their decibels add: input high-pass, drive
        // low-pass, clipper average, output low-pass.
        const auto path = [&] (double f)
        { return highPassDb (f, dsp::RodentPedal::inputHighPassHz) + onePoleDb (f, bandwidth) + clipperDb (f) + onePoleDb (f, dsp::RodentPedal::outputLowPassHz); };
        const auto expected = path (5000.0) - path (300.0);
        EXPECT_NEAR (tilt, expected, 0.2);
    }
}

TEST (WarmPedal, ASignalTheClipperDoesNotSeeLeavesAtPointTwoSevenFive)
{
    // A constant input: once the 250 Hz split has settled nothing reaches the clipper, and only the
    // dry half through the tone filter and the 0.55 output scale remain.
    for (const auto drive : { 0.0f, 1.0f })
    {
        // Running both ends of the drive shows that neither the drive gain nor any makeup reaches
        // the dry half.
        auto pedal = makePedal (warm, 48000.0);
        const auto out = runPedal (*pedal, std::vector<float> (48000, 0.4f), drive, 0.3f);
        // Half of the signal times 0.55 is 0.275, so 0.4 comes out as 0.11. The last of 48000
        // samples is read, a full second in, when the filters have settled.
        EXPECT_NEAR (out.back(), 0.275f * 0.4f, 1e-4f);
    }
}

TEST (TapePedal, AtNoDriveAQuietToneKeepsItsLevel)
{
    // The amplitude of 0.001 keeps the tape's saturation out of play, so this measures its linear
    // path alone.
    EXPECT_NEAR (sineGainDb (tape, 48000.0, 1000.0, 0.001f, 0.0f, 0.0f), 0.0, 0.15);
}

TEST (TapePedal, WearAndLevelDarkenTheTop)
{
    // Measures 8 kHz relative to 200 Hz, so a change in overall level does not pass for a change
    // in tone.
    const auto top = [] (float wear, float amplitude)
    {
        return sineGainDb (tape, 48000.0, 8000.0, amplitude, 0.0f, wear) - sineGainDb (tape, 48000.0, 200.0, amplitude, 0.0f, wear);
    };
    // Wear is compared at the quiet level, where saturation plays no part; the line below then
    // holds wear at 0 and changes only the level. Each cause is tested without the other.
    EXPECT_LT (top (1.0f, 0.001f), top (0.0f, 0.001f) - 4.0);
    EXPECT_LT (top (0.0f, 0.9f), top (0.0f, 0.001f) - 0.5);
}

// The makeup follows the square root of the drive: at 0.5 it is 8.5 x 0.707, about 6.01 dB. At 5
// kHz nothing else may change the tone, even at an amplitude of 0.5.
TEST (IronPedal, ContentAboveTheCorePassesCleanApartFromTheMakeup)
{
    const struct
    {
        float drive;
        double makeupDb;
    } cases[] = { { 0.0f, 0.0 }, { 0.5f, 8.5 * std::sqrt (0.5) }, { 1.0f, 8.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        EXPECT_NEAR (sineGainDb (iron, 48000.0, 5000.0, 0.5f, c.drive, 0.0f), c.makeupDb, 0.1);
    }
}

//==============================================================================
TEST (AmpPedal, DriveSpreadsTheModelsWholeGainRangeOverItsStages)
{
    // A tiny signal keeps every tanh in its linear part, so drive 1 against drive 0 shows the
    // model's whole range (gainMaxDb - gainMinDb).
    const struct
    {
        int id;
        // The gain between the two ends of the drive knob in dB, as the sum over all stages,
        // whatever their number.
        double rangeDb;
    } cases[] = { { tweed, 34.0 }, { chime, 32.0 }, { stack, 40.0 }, { lead, 44.0 }, { modern, 44.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (pedalDisplayName (c.id));
        const auto low = sineGainDb (c.id, 96000.0, 1000.0, 1e-6f, 0.0f, 0.5f);
        const auto high = sineGainDb (c.id, 96000.0, 1000.0, 1e-6f, 1.0f, 0.5f);
        // The tone knob stays at 0.5 in both runs, so tone filters, cabinet and fixed gains drop
        // out of the difference.
        EXPECT_NEAR (high - low, c.rangeDb, 0.3);
    }
}

TEST (AmpPedal, ToneTurnsItsShelfFromFullCutToFullBoost)
{
    using dsp::AmpPedal;
    // A high rate keeps the highest probe, 12 kHz, well below Nyquist.
    const auto rate = 96000.0;
    const auto shelfDb = [rate] (double gainDb, double probe)
    { return designedDb (BiquadType::highShelf, AmpPedal::toneShelfHz, AmpPedal::toneShelfQ, gainDb, rate, probe); };
    // The three probes lie below, at and above the shelf's frequency, which pins down its position
    // and slope as well as its height.
    for (const auto probe : { 100.0, AmpPedal::toneShelfHz, 12000.0 })
    {
        SCOPED_TRACE (probe);
        // Full boost minus full cut: what the rest of the amp does to the tone is the same in both
        // runs and cancels, so the shelf can be measured through the whole pedal.
        const auto expected = shelfDb (AmpPedal::toneRangeDb, probe) - shelfDb (-AmpPedal::toneRangeDb, probe);
        const auto measured = sineGainDb (lead, rate, probe, 1e-6f, 0.3f, 1.0f) - sineGainDb (lead, rate, probe, 1e-6f, 0.3f, 0.0f);
        EXPECT_NEAR (measured, expected, 0.2);
    }
}

TEST (AmpPedal, ALoudInputSagsThePowerStageAndItRecovers)
{
    // A quiet probe right after a loud burst comes out lower than the same probe once the sag
    // envelope (10 ms attack, 120 ms release) has let go.
    const auto rate = 48000.0;
    auto pedal = makePedal (tweed, rate);
    // 100 ms is ten attack times, enough to charge the envelope fully. It also holds exactly 20
    // periods, so the quiet tone follows without a jump in phase.
    auto signal = sine (200.0, rate, 1.0f, 4800);          // 100 ms loud
    const auto quiet = sine (200.0, rate, 0.05f, 48000);   // 1 s quiet
    signal.insert (signal.end(), quiet.begin(), quiet.end());
    const auto out = runPedal (*pedal, signal, 0.6f, 0.5f);

    // 960 samples are four whole periods of 200 Hz, so a window's level does not depend on where
    // in the wave it begins.
    const auto windowRms = [&] (size_t from, size_t length)
    {
        return rms (std::vector<float> (out.begin() + static_cast<long> (from), out.begin() + static_cast<long> (from + length)), 0);
    };
    // The window opens 10 ms late to let the burst's own tail pass, yet well before the 120 ms
    // release has let go.
    const auto justAfter = windowRms (4800 + 480, 960);     // 10-30 ms after the burst
    const auto recovered = windowRms (4800 + 38400, 960);   // 800 ms after
    EXPECT_GT (20.0 * std::log10 (recovered / justAfter), 1.0);
    // Two windows 100 ms apart agree within 2 percent, which shows that the level has come to rest
    // and is not still climbing.
    EXPECT_NEAR (windowRms (4800 + 38400, 960), windowRms (4800 + 43200, 960), windowRms (4800 + 43200, 960) * 0.02);
}

//==============================================================================
TEST (ChainsawPedal, TeethScaleTheFixedEqAndLowerTheOutputScale)
{
    // Small signals stay linear. Against teeth 0 (flat sections) full teeth add the four peaks at
    // their full gains and lower the output scale.
    using dsp::ChainsawPedal;
    const auto rate = 96000.0;
    // The probes and the expected curve both come from the pedal's own table, so retuning a
    // section does not break the test.
    for (const auto& probed : ChainsawPedal::teethSections)
    {
        const auto probe = probed.hz;
        SCOPED_TRACE (probe);
        double sections = 0.0;
        // All the sections are summed at each probe, because their skirts overlap and neighbours
        // add to the gain at one section's centre.
        for (const auto& t : ChainsawPedal::teethSections)
            sections += designedDb (BiquadType::peak, t.hz, t.q, t.fullDb, rate, probe);
        // Full teeth divide the output by 1 + teethScaleFall, which in dB is a subtraction.
        const auto expected = sections - 20.0 * std::log10 (1.0 + ChainsawPedal::teethScaleFall);
        const auto measured = sineGainDb (chainsaw, rate, probe, 1e-6f, 0.0f, 1.0f) - sineGainDb (chainsaw, rate, probe, 1e-6f, 0.0f, 0.0f);
        EXPECT_NEAR (measured, expected, 0.2);
    }
}

TEST (FoldPedal, OneFoldAtNoDriveIsASineShaperAtHalfLevel)
{
    const auto rate = 48000.0;
    auto pedal = makePedal (fold, rate);
    const auto input = sine (2000.0, rate, 0.9f, 9600);
    const auto out = runPedal (*pedal, input, 0.0f, 0.0f);
    // The first 4800 samples are skipped as settling time. The curve is 0.5 sin (pi / 2 x), so an
    // input of 0.9 leaves at about 0.494.
    for (size_t i = 4800; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.5f * std::sin (dsp::pi * 0.5f * input[i]), 0.01f) << i;
}

TEST (FoldPedal, AFractionalFoldCountBlendsTheNeighbouringCounts)
{
    // Folds = 1 + 5 x character: 0.2 gives two folds, 0.4 three, 0.3 the midway blend of the two.
    const auto input = sine (300.0, 48000.0, 0.8f, 4096);
    // Each count gets a fresh pedal, so the knob applies from the first sample and no glide blurs
    // the comparison.
    const auto withFolds = [&] (float character)
    {
        auto pedal = makePedal (fold, 48000.0);
        return runPedal (*pedal, input, 0.3f, character);
    };
    const auto two = withFolds (0.2f), three = withFolds (0.4f), between = withFolds (0.3f);
    double countsApart = 0.0, largestDifference = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        countsApart = std::max (countsApart, std::abs (static_cast<double> (three[i]) - two[i]));
        // A plain average is the right reference only because 0.3 lies halfway: 1 + 5 x 0.3 is 2.5
        // folds.
        largestDifference = std::max (largestDifference, std::abs (static_cast<double> (between[i]) - 0.5 * (two[i] + three[i])));
    }
    EXPECT_GT (countsApart, 0.1) << "the counts must differ for the test to mean anything";
    EXPECT_LT (largestDifference, 1e-4);
}

TEST (GlitchPedal, XorsWithTheSignalFromTheGapAgo)
{
    // An impulse comes out at once (XOR with silence) and again one gap later (silence XOR the
    // delayed impulse), each at half level times the 6 dB makeup of no drive.
    const struct
    {
        double rate, maxRate;
        float gap;
        // The full gap is 3 ms, which is 144 samples at 48 kHz and 1152 at 384 kHz, and the
        // smallest gap is one sample, not zero. The ring follows the highest rate rather than the
        // current one: the last row runs at 48 kHz with 2048 places, so the rate can rise later
        // without a larger ring.
        int delay, ring;
    } cases[] = {
        { 48000.0, 48000.0, 0.0f, 1, 256 },
        { 48000.0, 48000.0, 1.0f, 144, 256 },
        { 8 * 48000.0, 8 * 48000.0, 1.0f, 1152, 2048 },
        { 48000.0, 8 * 48000.0, 1.0f, 144, 2048 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, gap " << c.gap);
        auto pedal = makePedal (glitch, c.rate, c.maxRate);
        EXPECT_EQ (dynamic_cast<dsp::GlitchPedal&> (*pedal).ringSize(), c.ring);

        std::vector<float> input (3000, 0.0f);
        input[100] = 0.5f;
        const auto out = runPedal (*pedal, input, 0.0f, c.gap);
        // The samples are XORed as whole numbers with 2047 for full scale. 0.5 becomes 1023.5,
        // which rounds to 1024, so the echo is about 0.5002 before the half level and the makeup.
        const auto expected = static_cast<float> (std::lrint (0.5 * 2047.0)) / 2047.0f * 0.5f * dsp::dbToGain (6.0f);

        for (size_t i = 0; i < out.size(); ++i)
        {
            // Any number XOR zero is itself, so only these two samples may be other than zero.
            const auto atImpulse = i == 100 || i == static_cast<size_t> (100 + c.delay);
            ASSERT_NEAR (out[i], atImpulse ? expected : 0.0f, 1e-6f) << "sample " << i;
        }
    }
}

TEST (GlitchPedal, AConstantInputCancelsOnceTheRingHoldsIt)
{
    auto pedal = makePedal (glitch, 48000.0);
    const auto out = runPedal (*pedal, std::vector<float> (1000, -0.3f), 0.5f, 0.5f);
    // At the start the ring holds silence and the signal passes. Once the gap has filled, each
    // value meets its own copy and x XOR x is 0.
    EXPECT_NE (out[0], 0.0f);
    // 200 samples is past even the longest gap at this rate, 144, so every sample from there on
    // must be exactly zero.
    EXPECT_TRUE (std::all_of (out.begin() + 200, out.end(), [] (float v)
                              { return v == 0.0f; }));
}

TEST (GlitchPedal, LeavesItsInputAloneUntilItsRingsExist)
{
    // Calling create() and prepare() directly leaves the pedal without its rings. It must then
    // pass the input through unchanged instead of reading a ring that is not there.
    auto pedal = findPedalType (glitch)->create();
    pedal->prepare (48000.0);
    const auto input = noise (64, 0.5f, 5);
    EXPECT_EQ (runPedal (*pedal, input, 0.5f, 0.5f), input);
}

//==============================================================================
TEST (PushPedal, AtNoDriveIsTransparentAndAtFullDriveBoostsTwelveAndThirtyAtThePeak)
{
    auto pedal = makePedal (push, 48000.0);
    const auto input = noise (2048, 0.5f, 9);
    // Equal to the last bit, so with no drive the Freq knob must not colour the sound at all.
    EXPECT_EQ (runPedal (*pedal, input, 0.0f, 0.7f), input);

    // The Freq knob runs from 150 Hz at 0 to 5 kHz at 1. At the peak its gain adds 18 dB to the
    // broad boost of 12.
    EXPECT_NEAR (sineGainDb (push, 48000.0, 150.0, 0.1f, 1.0f, 0.0f), 30.0, 0.05);
    EXPECT_NEAR (sineGainDb (push, 48000.0, 5000.0, 0.1f, 1.0f, 1.0f), 30.0, 0.05);
    // 15 kHz is far from the peak at 150 Hz, so only the broad boost is left.
    EXPECT_NEAR (sineGainDb (push, 48000.0, 15000.0, 0.1f, 1.0f, 0.0f), 12.0, 0.05);
}

TEST (FilterPedal, CutoffAndResonanceFollowTheirKnobLaws)
{
    // A state-variable low-pass is exactly Q at its cutoff: -3.01 dB at Q 0.7071, +20 dB at Q 10.
    const struct
    {
        const char* name;
        double rate;
        // Cutoff follows 60 x 300^knob, so equal turns give equal ratios: the middle is 60 x sqrt
        // (300), about 1039 Hz, and the top 18 kHz. At 32 kHz that top would lie above Nyquist and
        // is held at 15360 Hz.
        float reso, cutoff;
        double probe, expectedDb;
    } cases[] = {
        { "top of the knob is 18 kHz", 96000.0, 0.0f, 1.0f, 18000.0, -3.0103 },
        { "bottom of the knob is 60 Hz", 48000.0, 0.0f, 0.0f, 60.0, -3.0103 },
        { "top clamped to 0.48 x 32 kHz", 32000.0, 0.0f, 1.0f, 15360.0, -3.0103 },
        { "full resonance is Q 10", 48000.0, 1.0f, 0.5f, 60.0 * std::sqrt (300.0), 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (sineGainDb (filter, c.rate, c.probe, 0.01f, c.reso, c.cutoff), c.expectedDb, 0.1);
    }
}

TEST (EqPedal, MiddleKnobsAndZeroDecibelsAreFlat)
{
    auto pedal = makePedal (eq, 48000.0);
    // The High band is set through the level and not by a knob argument, so being flat takes 0 dB
    // here plus 0.5 for Low and Mid.
    pedal->setLevel (0.0f);
    const auto input = noise (4096, 0.5f, 13);
    const auto out = runPedal (*pedal, input, 0.5f, 0.5f);
    // Close rather than identical: flat bands may still run their filter arithmetic and round.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], input[i], 1e-6f);
}

TEST (EqPedal, BandsFollowTheirKnobsAndTheHighBandTheThirdKnobWithinItsRange)
{
    const auto rate = 96000.0;
    const struct
    {
        const char* name;
        // Low and Mid are knobs where 0, 0.5 and 1 mean -12, 0 and +12 dB. High is given in dB
        // directly and held between -24 and +12.
        float low, mid, levelDb;
        double probe, lowDb, midDb, highDb;
    } cases[] = {
        { "low at full", 1.0f, 0.5f, 0.0f, 40.0, 12.0, 0.0, 0.0 },
        { "mid at zero", 0.5f, 0.0f, 0.0f, 1000.0, 0.0, -12.0, 0.0 },
        { "high -30 dB is held at -24", 0.5f, 0.5f, -30.0f, 16000.0, 0.0, 0.0, -24.0 },
        { "high +20 dB is held at +12", 0.5f, 0.5f, 20.0f, 16000.0, 0.0, 0.0, 12.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double bandDb[] = { c.lowDb, c.midDb, c.highDb };
        double expected = 0.0;
        // The expected level adds up all three bands, since a band's skirt may reach the probe
        // even though it is centred elsewhere.
        for (size_t band = 0; band < 3; ++band)
        {
            const auto& d = dsp::EqPedal::bandDesigns[band];
            expected += designedDb (d.type, d.frequency, d.q, bandDb[band], rate, c.probe);
        }
        const auto measured = sineGainDb (eq, rate, c.probe, 0.1f, c.low, c.mid, [&c] (dsp::Pedal& p)
                                          { p.setLevel (c.levelDb); });
        EXPECT_NEAR (measured, expected, 0.05);
    }
}

TEST (EqPedal, TheHighGainSurvivesAReset)
{
    const auto rate = 96000.0;
    // Low and Mid arrive with every process call, but the High gain is given only once through
    // setLevel(). If reset() dropped it, nothing would bring it back.
    const auto measured = sineGainDb (eq, rate, 16000.0, 0.1f, 0.5f, 0.5f, [] (dsp::Pedal& p)
                                      {
        p.setLevel (-12.0f);
        p.reset(); });
    const auto& high = dsp::EqPedal::bandDesigns[2];
    EXPECT_NEAR (measured, designedDb (high.type, high.frequency, high.q, -12.0, rate, 16000.0), 0.05);
}
