// The small DSP pieces every pedal is built from.
#include <gtest/gtest.h>

#include "sound/VectorMath.h"
#include "sound/stomp/LinearRamp.h"
#include "sound/stomp/OnePole.h"
#include "sound/stomp/ParamSmoother.h"
#include "sound/stomp/PedalMath.h"
#include "sound/stomp/StereoDelay.h"
#include "sound/stomp/StompTestSupport.h"

#include <cstdint>
#include <cstring>
#include <limits>

using namespace stomp;
using namespace stomp::test;
using dsp::BiquadType;

// Each row probes a point where the response is known without a second filter implementation: a
// peak at its centre, a shelf at its far end, a pass filter at DC or at its corner. At the corner
// the gain equals Q, so Q 0.9 gives 20 log10 (0.9), about -0.92 dB.
TEST (Biquad, DesignsReachTheirGainAtTheirFrequencyAndClampTheirInputs)
{
    const struct
    {
        const char* name;
        BiquadType type;
        // A probe of 0.01 Hz serves as DC. In the last row Q 0.001 would give -60 dB at the corner
        // if it were used as asked; held at 0.05 it gives about -26 dB.
        double frequency, q, gainDb, rate, probe, expectedDb;
    } cases[] = {
        { "peak at its centre", BiquadType::peak, 1000.0, 1.4, 18.0, 48000.0, 1000.0, 18.0 },
        { "cut at its centre", BiquadType::peak, 420.0, 1.0, -7.0, 48000.0, 420.0, -7.0 },
        { "low shelf at DC", BiquadType::lowShelf, 120.0, 0.7071, -12.0, 48000.0, 0.01, -12.0 },
        { "high shelf at Nyquist", BiquadType::highShelf, 5000.0, 0.7071, 9.0, 48000.0, 24000.0, 9.0 },
        { "low-pass passes DC", BiquadType::lowPass, 5000.0, 0.9, 0.0, 48000.0, 0.01, 0.0 },
        { "low-pass is Q at its corner", BiquadType::lowPass, 5000.0, 0.9, 0.0, 48000.0, 5000.0, 20.0 * std::log10 (0.9) },
        { "high-pass is Q at its corner", BiquadType::highPass, 100.0, 0.9, 0.0, 48000.0, 100.0, 20.0 * std::log10 (0.9) },
        { "low-pass ignores the gain", BiquadType::lowPass, 5000.0, 0.9, 12.0, 48000.0, 0.01, 0.0 },
        { "Q below 0.05 is 0.05", BiquadType::lowPass, 1000.0, 0.001, 0.0, 48000.0, 1000.0, 20.0 * std::log10 (0.05) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (designedDb (c.type, c.frequency, c.q, c.gainDb, c.rate, c.probe), c.expectedDb, 0.01);
    }
}

TEST (Biquad, FrequenciesAreClampedToFiveHertzAndPointFourNineOfTheRate)
{
    const struct
    {
        // The second value is the frequency the first must turn into: 0.49 x 48000 is 23520 Hz,
        // just under Nyquist, and anything below 5 Hz, negative values included, becomes 5 Hz.
        double asked, clamped;
    } cases[] = { { 0.5, 5.0 }, { -10.0, 5.0 }, { 30000.0, 0.49 * 48000.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        dsp::Biquad asked, clamped;
        // A peak with 6 dB of gain is used because its coefficients depend on the frequency; at 0
        // dB every peak is flat and proves little.
        dsp::designBiquad (asked, BiquadType::peak, c.asked, 1.0, 6.0, 48000.0);
        dsp::designBiquad (clamped, BiquadType::peak, c.clamped, 1.0, 6.0, 48000.0);
        // Exact equality is fair here: once clamped, both designs run the same arithmetic on the
        // same number.
        EXPECT_EQ (asked.b0, clamped.b0);
        EXPECT_EQ (asked.b1, clamped.b1);
        EXPECT_EQ (asked.a1, clamped.a1);
        EXPECT_EQ (asked.a2, clamped.a2);
    }
}

// A design may write coefficients only. Knobs redesign filters while sound runs through them, and
// clearing the state at that moment would put a jump in the output.
TEST (Biquad, ARedesignKeepsTheRunningState)
{
    dsp::Biquad s;
    dsp::designBiquad (s, BiquadType::lowPass, 1000.0, 0.7, 0.0, 48000.0);
    // Ten samples of a constant charge the state, so a redesign that cleared it would be noticed.
    for (int i = 0; i < 10; ++i)
        s.processLeft (1.0f);
    const auto stateBefore = s.s1Left;
    dsp::designBiquad (s, BiquadType::lowPass, 2000.0, 0.7, 0.0, 48000.0);
    EXPECT_EQ (s.s1Left, stateBefore);
}

TEST (ParamSmoother, TakesTheFirstTargetAtOnceThenGlidesWithA5msTimeConstant)
{
    dsp::ParamSmoother smoother;
    smoother.prepare (48000.0);
    // The first target after prepare() or reset() has nothing to glide from and is taken whole.
    // Other tests use this to start a pedal directly at its knob settings.
    smoother.setTarget (0.8f);
    EXPECT_FLOAT_EQ (smoother.next(), 0.8f);

    smoother.setTarget (0.0f);
    float v = 0.0f;
    for (int i = 0; i < 240; ++i)   // 5 ms
        v = smoother.next();
    // After one time constant the share e^-1 of the distance is left: 0.8 x 0.368 is about 0.294.
    EXPECT_NEAR (v, 0.8f * std::exp (-1.0f), 0.002f);

    smoother.reset();
    smoother.setTarget (0.3f);
    EXPECT_FLOAT_EQ (smoother.next(), 0.3f);
}

// The settled flag must be exact in both directions. If it came early, code that stops calling
// next() would freeze a value still on its way; if it came late, it would go on stepping for
// nothing.
TEST (ParamSmoother, SaysItHasSettledExactlyWhenTheNextStepLeavesItsValueAlone)
{
    const struct
    {
        // The pairs go down, up, across six decades and nowhere: -2 to -2 must count as settled
        // before a single step.
        float from, to;
        double rate;
    } glides[] = { { 0.8f, 0.0f, 48000.0 }, { 0.0f, 1.0f, 48000.0 }, { 7.94f, 0.5f, 384000.0 }, { 1e-3f, 1000.0f, 192000.0 }, { -2.0f, -2.0f, 96000.0 } };

    for (const auto& glide : glides)
    {
        SCOPED_TRACE (testing::Message() << glide.from << " to " << glide.to << " at " << glide.rate);
        dsp::ParamSmoother smoother;
        smoother.prepare (glide.rate);
        // The first target sets the starting value at once, so only the second one starts a glide.
        smoother.setTarget (glide.from);
        smoother.setTarget (glide.to);

        int steps = 0;
        // The cap turns a glide that never settles into a failed assertion below instead of an
        // endless loop.
        for (; ! smoother.isSettled() && steps < 1000000; ++steps)
        {
            const auto before = smoother.value();
            // While the smoother says it is moving, every step must change the float, even by a
            // single bit.
            ASSERT_NE (smoother.next(), before) << "step " << steps;
        }
        ASSERT_TRUE (smoother.isSettled());
        const auto rest = smoother.value();
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (smoother.next(), rest);
        // The glide may rest a little short of its target, where its step rounds away.
        EXPECT_LE (std::abs (rest - glide.to), std::abs (glide.from - glide.to) * 1e-4f);
    }
}

// A one-pole passes half the power at its cutoff, 10 log10 (0.5) = -3.0103 dB. The third row asks
// for 40 kHz and probes at 23520 Hz, where the clamped filter must show that same loss.
TEST (OnePole, IsThreeDecibelsDownAtItsCutoffAndClampsIt)
{
    const struct
    {
        double cutoff, rate, probe;
    } cases[] = {
        { 1000.0, 48000.0, 1000.0 },
        { 250.0, 44100.0, 250.0 },
        { 40000.0, 48000.0, 0.49 * 48000.0 },   // clamped to 0.49 x rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cutoff);
        dsp::OnePole lp;
        lp.setCutoff (c.cutoff, c.rate);
        const auto input = sine (c.probe, c.rate, 0.5f, static_cast<size_t> (c.rate * 0.2));
        std::vector<float> out (input.size());
        for (size_t i = 0; i < input.size(); ++i)
            out[i] = lp.process (input[i]);
        // The tone lasts 0.2 s, 9600 samples at 48 kHz, and the first half is left out so that the
        // filter's start-up does not colour the level.
        const auto settle = input.size() / 2;
        EXPECT_NEAR (20.0 * std::log10 (rms (out, settle) / rms (input, settle)), -3.0103, 0.05);
    }
}

TEST (PedalMath, DecibelsAndMakeup)
{
    // From -96 dB down the gain is exactly zero, a true mute, while -95.9 dB still gives a small
    // positive gain.
    EXPECT_EQ (dsp::dbToGain (-96.0f), 0.0f);
    EXPECT_EQ (dsp::dbToGain (-200.0f), 0.0f);
    EXPECT_GT (dsp::dbToGain (-95.9f), 0.0f);
    EXPECT_NEAR (dsp::dbToGain (6.0f), 1.99526f, 1e-4f);

    // No drive, no makeup; full range gives the whole maximum; a quarter of the range gives half of it.
    EXPECT_FLOAT_EQ (dsp::makeupGain (1.0f, 24.0f, 6.6f), 1.0f);
    // The makeup in dB grows with the square root of the share of the range in use: 6 of 24 dB is
    // a quarter, its root is a half, and half of 6.6 dB is 3.3 dB. A drive beyond the range, 60
    // dB, is held at the full 6.6 dB.
    EXPECT_NEAR (dsp::makeupGain (dsp::dbToGain (24.0f), 24.0f, 6.6f), dsp::dbToGain (6.6f), 1e-4f);
    EXPECT_NEAR (dsp::makeupGain (dsp::dbToGain (6.0f), 24.0f, 6.6f), dsp::dbToGain (3.3f), 1e-4f);
    EXPECT_NEAR (dsp::makeupGain (dsp::dbToGain (60.0f), 24.0f, 6.6f), dsp::dbToGain (6.6f), 1e-4f);
}

TEST (PedalMath, TheirTanhMatchesTheLibrarysToFloatPrecision)
{
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const auto x = static_cast<float> (i) * 0.0001f;   // -20 .. 20
        // The reference is computed in double, so the difference measures the float routine's
        // error alone.
        worst = std::max (worst, std::abs (static_cast<double> (dsp::hyperbolicTangent (x)) - std::tanh (static_cast<double> (x))));
    }
    EXPECT_LT (worst, 4e-7);

    // Near zero tanh (x) is x, and the tolerance is relative here. The absolute limit above would
    // accept 0 as the answer for 1e-7.
    for (const auto tiny : { 1e-6f, -3e-5f, 1e-30f })
        EXPECT_NEAR (dsp::hyperbolicTangent (tiny), tiny, std::abs (tiny) * 1e-6f);
    EXPECT_EQ (dsp::hyperbolicTangent (0.0f), 0.0f);
    // Far out the result is exactly 1 or -1, infinities included, while a NaN passes through
    // instead of being held to a limit.
    EXPECT_EQ (dsp::hyperbolicTangent (1e30f), 1.0f);
    EXPECT_EQ (dsp::hyperbolicTangent (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (dsp::hyperbolicTangent (std::numeric_limits<float>::quiet_NaN())));
}

// The vector and scalar versions must agree bit for bit, so code may switch between them without a
// change in the sound.
TEST (PedalMath, TheirFourLaneTanhGivesEveryLaneTheFloatsResult)
{
    constexpr float limit = 7.90531110763549805f;   // where the curve is held
    const auto infinity = std::numeric_limits<float>::infinity();
    // The limit and the next float beyond it, on both sides, catch a comparison that treats the
    // boundary differently in the two versions.
    const float values[] = { 0.0f, -0.0f, 0.5f, -3.0f, limit, -limit, std::nextafter (limit, 10.0f),
                             std::nextafter (-limit, -10.0f), 1e30f, -1e30f, infinity, -infinity,
                             1e-40f, std::numeric_limits<float>::quiet_NaN() };
    // Comparing bits tells -0 from 0, which float equality does not. memcpy is the defined way to
    // read them.
    const auto bitsOf = [] (float f)
    { std::uint32_t b; std::memcpy (&b, &f, sizeof b); return b; };

    for (const auto x : values)
    {
        for (int lane = 0; lane < 4; ++lane)   // the value in every lane, 0.25 in the others
        {
            SCOPED_TRACE (testing::Message() << "x " << x << ", lane " << lane);
            // Ordinary neighbours show whether one special value changes the handling of the other
            // three lanes.
            qarn::audio::Float4 v { 0.25f, 0.25f, 0.25f, 0.25f };
            v[lane] = x;
            const qarn::audio::Float4 held = dsp::holdWithin (v, limit);
            const qarn::audio::Float4 t = dsp::hyperbolicTangentOf (v);
            for (int k = 0; k < 4; ++k)
            {
                const auto expectedHeld = dsp::holdWithin (v[k], limit);
                const auto expected = dsp::hyperbolicTangent (v[k]);
                // A NaN is not equal even to itself, so lanes that should be NaN are only tested
                // for being one, without regard to their bits.
                if (std::isnan (expected))
                {
                    EXPECT_TRUE (std::isnan (held[k]) && std::isnan (t[k]));
                    continue;
                }
                EXPECT_EQ (bitsOf (held[k]), bitsOf (expectedHeld));
                EXPECT_EQ (bitsOf (t[k]), bitsOf (expected));
            }
        }
    }
}

TEST (PedalMath, TheirFourLaneTangentGivesEveryLaneTheLibrarysFloat)
{
    const auto bitsOf = [] (float f)
    { std::uint32_t b; std::memcpy (&b, &f, sizeof b); return b; };
    const auto floatOf = [] (std::uint32_t b)
    { float f; std::memcpy (&f, &b, sizeof f); return f; };
    // Returns an AssertionResult so that a failure names the input, the result and the wanted
    // value.
    const auto sameAsLibrary = [&] (qarn::audio::Float4 v)
    {
        const qarn::audio::Float4 t = dsp::tangentOf (v);
        for (int k = 0; k < 4; ++k)
        {
            const auto expected = std::tan (v[k]);
            if (std::isnan (expected) ? ! std::isnan (t[k]) : bitsOf (t[k]) != bitsOf (expected))
                return ::testing::AssertionFailure() << "tan " << v[k] << ": " << t[k] << ", not " << expected;
        }
        return ::testing::AssertionSuccess();
    };

    // A sweep over the magnitudes up to 1.25 (both signs, one float in 61), where the lanes work out
    // the library's polynomial themselves and, beyond 0.6744, hand over.
    for (std::uint32_t b = 0x30000000u; b <= 0x3fa00000u; b += 4 * 61)
    {
        // The four lanes sit 61 floats apart and the loop advances by 4 x 61, so together they
        // visit one float in 61 without a gap or a repeat.
        const qarn::audio::Float4 v { floatOf (b), -floatOf (b + 61), floatOf (b + 122), -floatOf (b + 183) };
        ASSERT_TRUE (sameAsLibrary (v));
    }

    // The edges of that range, zeros, the values that are no numbers, and their mixes in one vector.
    const auto infinity = std::numeric_limits<float>::infinity();
    // The first four values are two pairs of neighbouring floats, on either side of 2^-13 and of
    // about 0.6744, where one lane may need another path than its neighbours.
    const float edges[] = { floatOf (0x38ffffffu), floatOf (0x39000000u), floatOf (0x3f2ca13fu), floatOf (0x3f2ca140u),
                            0.78539816f, 0.0f, -0.0f, 1e-40f, 1e30f, -infinity, std::numeric_limits<float>::quiet_NaN() };
    for (const auto x : edges)
        for (int lane = 0; lane < 4; ++lane)   // the value in one lane, 0.1 in the others
        {
            qarn::audio::Float4 v { 0.1f, 0.1f, 0.1f, 0.1f };
            v[lane] = x;
            EXPECT_TRUE (sameAsLibrary (v)) << "lane " << lane;
        }

    // The one-pole's coefficients built on it, from below 1 Hz to beyond its clamp at each rate.
    for (const auto rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f })
        for (float f = 0.5f; f < 200000.0f; f *= 1.0137f)
        {
            // Each lane gets its own multiple of f, so lanes that are swapped or share one
            // coefficient differ from the scalar result.
            const qarn::audio::Float4 lanes = dsp::OnePole::coefficientsInFloat (qarn::audio::Float4 { f, f * 1.5f, f * 0.7f, f * 1.01f }, rate);
            for (int k = 0; k < 4; ++k)
            {
                // The same float products as in the vector above. Working them out in double or in
                // another order could change the last bit and fail the comparison.
                const auto frequency = f * (k == 0 ? 1.0f : k == 1 ? 1.5f
                                                        : k == 2   ? 0.7f
                                                                   : 1.01f);
                ASSERT_EQ (bitsOf (lanes[k]), bitsOf (dsp::OnePole::coefficientInFloat (frequency, rate))) << frequency << " Hz at " << rate;
            }
        }
}

TEST (PedalMath, TheirFourLanePowerOfTwoGivesEveryLaneTheLibrarysFloat)
{
    const auto bitsOf = [] (float f)
    { std::uint32_t b; std::memcpy (&b, &f, sizeof b); return b; };
    const auto floatOf = [] (std::uint32_t b)
    { float f; std::memcpy (&f, &b, sizeof f); return f; };
    const auto sameAsLibrary = [&] (qarn::audio::Float4 v)
    {
        const qarn::audio::Float4 e = dsp::exp2Of (v);
        for (int k = 0; k < 4; ++k)
        {
            const auto expected = std::exp2 (v[k]);
            if (std::isnan (expected) ? ! std::isnan (e[k]) : bitsOf (e[k]) != bitsOf (expected))
                return ::testing::AssertionFailure() << "exp2 " << v[k] << ": " << e[k] << ", not " << expected;
        }
        return ::testing::AssertionSuccess();
    };

    // Every magnitude up to 200, both signs, one float in 1009: results from subnormal to beyond
    // the largest float, and the lanes' hand-over at 128.
    for (std::uint32_t b = 0; b <= 0x43480000u; b += 4 * 1009)
    {
        // As with the tangent, each lane starts 1009 floats after the one before, so the sweep is
        // even; the signs are mixed within one vector.
        const qarn::audio::Float4 v { floatOf (b), -floatOf (b + 1009), -floatOf (b + 2018), floatOf (b + 3027) };
        ASSERT_TRUE (sameAsLibrary (v));
    }

    const auto infinity = std::numeric_limits<float>::infinity();
    // 128 is the first input whose result no longer fits a float, and its lower neighbour still
    // fits. At the other end 2^-128 is subnormal, and 2^-149.5 rounds to 2^-149, the smallest
    // float above zero.
    const float edges[] = { 0.0f, -0.0f, 128.0f, -128.0f, std::nextafter (128.0f, 0.0f), std::nextafter (-128.0f, 0.0f),
                            -149.5f, 1e-40f, -2.8479969f, infinity, -infinity, std::numeric_limits<float>::quiet_NaN() };
    for (const auto x : edges)
        for (int lane = 0; lane < 4; ++lane)   // the value in one lane, -1.3 in the others
        {
            qarn::audio::Float4 v { -1.3f, -1.3f, -1.3f, -1.3f };
            v[lane] = x;
            EXPECT_TRUE (sameAsLibrary (v)) << "lane " << lane;
        }
}

TEST (PedalMath, TheirSinPiMatchesTheLibrarysToFloatPrecision)
{
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i)
    {
        const auto u = static_cast<float> (i) * 0.0001f;   // -40 .. 40 half periods
        // The argument counts half periods, so sinPi (1) is sin (pi). Multiplying by pi in double
        // keeps the reference's own rounding far below the limit.
        worst = std::max (worst, std::abs (static_cast<double> (dsp::sinPi (u)) - std::sin (3.141592653589793 * static_cast<double> (u))));
    }
    EXPECT_LT (worst, 3e-7);

    EXPECT_EQ (dsp::sinPi (0.0f), 0.0f);
    EXPECT_NEAR (dsp::sinPi (1e-7f), 3.14159265e-7f, 1e-13f);
    // Between 2^22 and 2^23 floats are half a unit apart, so 5000000.5 can still be stored and
    // must give a full peak.
    EXPECT_NEAR (std::abs (dsp::sinPi (5e6f + 0.5f)), 1.0f, 1e-6f);   // beyond 2^22: a half period still counts
    EXPECT_NEAR (dsp::sinPi (3e7f), 0.0f, 1e-6f);                     // beyond 2^23 every float is whole
    EXPECT_TRUE (std::isnan (dsp::sinPi (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (dsp::sinPi (std::numeric_limits<float>::infinity())));
}

// A ramp that was never given a target stands at 1. A new target fixes the step as distance over
// length: from 1 to 0 in 4 samples gives 0.25 each, and the value then rests on the target.
TEST (LinearRamp, CoversEachNewDistanceInItsLengthAndIgnoresAnEqualTarget)
{
    dsp::LinearRamp ramp;
    ramp.setLength (4);
    ramp.setTarget (0.0f);
    const float expected[] = { 0.75f, 0.5f, 0.25f, 0.0f, 0.0f };
    for (auto e : expected)
        EXPECT_FLOAT_EQ (ramp.next(), e);

    ramp.setTarget (1.0f);
    ramp.next();
    ramp.setTarget (1.0f);   // the same target: the ramp keeps its course
    // The first step went from 0 to 0.25. Had the repeated target started a new ramp, the step
    // would be 0.75 / 4 and this value 0.4375.
    EXPECT_FLOAT_EQ (ramp.next(), 0.5f);

    ramp.setTarget (0.0f);   // from 0.5 to 0 in four steps
    EXPECT_FLOAT_EQ (ramp.next(), 0.375f);
    // Skipping two steps of 0.125 takes 0.375 to 0.125, so the next call lands on the target
    // exactly.
    ramp.skip (2);
    EXPECT_FLOAT_EQ (ramp.next(), 0.0f);
}

// The delay works in place. A length above the capacity becomes the capacity, 20 to 8, and a
// negative one becomes 0, which leaves the signal where it was.
TEST (StereoDelay, DelaysByItsLengthInWholeSamplesAndClampsToItsCapacity)
{
    const struct
    {
        int capacity, length, expectedDelay;
    } cases[] = {
        { 65, 0, 0 },
        { 65, 1, 1 },
        { 65, 49, 49 },
        { 65, 65, 65 },
        { 8, 20, 8 },
        { 8, -3, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        dsp::StereoDelay line;
        line.allocate (c.capacity);
        line.setLength (c.length);
        std::vector<float> left (100, 0.0f), right (100, 0.0f);
        // Different positions and signs on the two sides reveal a swapped or shared channel.
        left[3] = 1.0f;
        right[5] = -1.0f;
        // Uneven blocks check the memory between calls: with a length of 49 the left impulse
        // enters in the first block and leaves at sample 52, in the second.
        line.process (left.data(), right.data(), 40);
        line.process (left.data() + 40, right.data() + 40, 60);
        EXPECT_EQ (left[static_cast<size_t> (3 + c.expectedDelay)], 1.0f);
        EXPECT_EQ (right[static_cast<size_t> (5 + c.expectedDelay)], -1.0f);
        // 99 zeros out of 100 mean that the impulse comes out once, with no dry copy left behind.
        EXPECT_EQ (std::count (left.begin(), left.end(), 0.0f), 99);
    }
}
