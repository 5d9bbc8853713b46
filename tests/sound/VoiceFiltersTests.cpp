// The voice's filters: the 303 maps, the classic ladder and the diode ladder with its solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sound/ClassicLadder.h"
#include "sound/DiodeLadder.h"
#include "sound/DiodeLadderStep.h"
#include "sound/DspMath.h"
#include "sound/Filter303Maps.h"
#include "sound/PreviewVoice.h"

using namespace qarn::audio;

namespace
{
    const qarn::CalibrationValues builtIn { 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 2.0f };

    /** The frequency in Hz at which a filter rings after an impulse, from its zero crossings
        between 5 and 50 ms, where the ring has settled and still sounds. */
    template <typename Step>
    double ringHz (double fs, Step&& step)
    {
        std::vector<float> out;
        for (int i = 0; i < (int) (0.05 * fs); ++i)
            out.push_back (step (i == 0 ? 0.1 : 0.0));
        int crossings = 0, first = -1, last = -1;
        for (auto i = (size_t) (0.005 * fs); i < out.size(); ++i)
            if ((out[i - 1] < 0.0f) != (out[i] < 0.0f))
            {
                ++crossings;
                first = first < 0 ? (int) i : first;
                last = (int) i;
            }
        return crossings > 1 ? (crossings - 1) / 2.0 / ((last - first) / fs) : 0.0;
    }

    /** The loudest sample of a ladder's answer to an impulse between from and to seconds. */
    template <typename Step>
    float impulsePeak (double fs, double from, double to, Step&& step)
    {
        float peak = 0.0f;
        for (int i = 0; i < (int) (to * fs); ++i)
        {
            const auto y = step (i == 0 ? 0.1 : 0.0);
            if (i >= (int) (from * fs))
                peak = std::max (peak, std::abs (y));
        }
        return peak;
    }
}

TEST (Filter303Maps, RestAtTheirCalibratedEnds)
{
    // With the built-in calibration the version 1 filter rests at 289 Hz with the knob at 0 and
    // at 1125 Hz with it at 1.
    EXPECT_NEAR (cutoffHz303v1 (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, builtIn), 289.05f, 0.01f);
    EXPECT_NEAR (cutoffHz303v1 (1.0f, 0.0f, 0.0f, 0.0f, 0.0f, builtIn), 1125.5f, 0.1f);
    // A calibration's ends scale the curve above its floor by their ratio to 250 and 2500 Hz.
    const auto wider = qarn::CalibrationValues { 125.0f, 5000.0f, 0.5f, 3.0f, 0.0f, 2.0f };
    EXPECT_NEAR (cutoffHz303 (0.0f, 0, 0, 0, 0, wider, 4) - cutoffFloorHz, 0.5f * (cutoffHz303 (0.0f, 0, 0, 0, 0, builtIn, 4) - cutoffFloorHz), 0.01f);
    EXPECT_NEAR (cutoffHz303 (1.0f, 0, 0, 0, 0, wider, 4) - cutoffFloorHz, 2.0f * (cutoffHz303 (1.0f, 0, 0, 0, 0, builtIn, 4) - cutoffFloorHz), 0.1f);
    // Full resonance lowers the model's curve by a little over three semitones.
    const auto lowered = cutoffHz303 (0.5f, 0, 0, 0, 1.0f, builtIn, 2) / cutoffHz303 (0.5f, 0, 0, 0, 0.0f, builtIn, 2);
    EXPECT_NEAR (12.0f * std::log2 (lowered), -3.108f, 1.0e-3f);
    // Out-of-range knobs are held to 0..1.
    EXPECT_EQ (cutoffHz303 (7.0f, -3.0f, 0, 0, 0, builtIn, 3), cutoffHz303 (1.0f, 0.0f, 0, 0, 0, builtIn, 3));
}

TEST (Filter303Maps, EnvelopeAndAccentRaiseTheCutoff)
{
    for (int version = 2; version <= 4; ++version)
    {
        SCOPED_TRACE (version);
        const auto rest = cutoffHz303 (0.3f, 0.7f, 0.0f, 0.0f, 0.5f, builtIn, version);
        const auto opened = cutoffHz303 (0.3f, 0.7f, 1.0f, 0.0f, 0.5f, builtIn, version);
        const auto accented = cutoffHz303 (0.3f, 0.7f, 1.0f, 1.0f, 0.5f, builtIn, version);
        EXPECT_GT (opened, rest);
        EXPECT_GT (accented, opened);
    }
}

TEST (Filter303Maps, ResonanceAndCurveHelpers)
{
    for (float r : { 0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f })
    {
        SCOPED_TRACE (r);
        EXPECT_NEAR (resonance303 (r, 2), r, 1.0e-5f);
        // Versions 3 and 4 keep the feedback low over most of the knob.
        EXPECT_LE (resonance303 (r, 3), r + 1.0e-6f);
        EXPECT_EQ (resonance303 (r, 3), resonance303 (r, 4));
    }
    EXPECT_NEAR (resonance303 (1.0f, 4), 1.0f, 1.0e-5f);

    // A bend keeps both ends and rises all the way: slowly at first when positive, quickly when
    // negative, straight near 0. Its input is held to 0..1.
    for (float c : { -10.0f, -2.524f, 0.0f, 5.815f, 10.0f })
    {
        SCOPED_TRACE (c);
        EXPECT_NEAR (expCurve (0.0f, c), 0.0f, 1.0e-6f);
        EXPECT_NEAR (expCurve (1.0f, c), 1.0f, 1.0e-6f);
        EXPECT_EQ (expCurve (-0.5f, c), expCurve (0.0f, c));
        EXPECT_EQ (expCurve (2.0f, c), expCurve (1.0f, c));
        for (int i = 1; i < 20; ++i)
        {
            const auto x = (float) i / 20.0f;
            EXPECT_GT (expCurve (x, c), expCurve (x - 0.05f, c)) << x;
            if (c > 0.0f)
                EXPECT_LT (expCurve (x, c), x) << x;
            else if (c < 0.0f)
                EXPECT_GT (expCurve (x, c), x) << x;
            else
                EXPECT_EQ (expCurve (x, c), x) << x;
        }
    }
    EXPECT_LT (expCurve (0.5f, 10.0f), 0.01f);   // a strong bend keeps the first half nearly flat
    EXPECT_EQ (&filter303Voicing (1), &filter303Voicing (4));
    EXPECT_EQ (&filter303Voicing (9), &filter303Voicing (4));
}

TEST (Filter303Maps, GiveTheSameCutoffsManyAtATime)
{
    // The voice makes a chunk's cutoffs from their exponents at once: each must be the curve's
    // own hz to within a float step, the last of an odd count and a cutoff that overflows
    // included.
    std::vector<float> exponents, scales, want;
    for (int version = 1; version <= 4; ++version)
        for (float knob : { 0.0f, 0.4f, 1.0f })
        {
            const auto curve = version == 1 ? cutoffCurve303v1 (knob, 0.7f, 0.8f, builtIn) : cutoffCurve303 (knob, 0.7f, 0.8f, builtIn, version);
            for (float env = 0.0f; env <= 1.0f; env += 0.0625f)
                for (float accent : { 0.0f, 0.3f, 1.0f })
                {
                    exponents.push_back (curve.exponent (env, accent));
                    scales.push_back (curve.scale);
                    want.push_back (curve.hz (env, accent));
                }
        }
    const CutoffCurve overflowing { 90.0f, 0.0f, 0.0f, 1.0f };
    exponents.push_back (overflowing.exponent (0.0f, 0.0f));
    scales.push_back (1.0f);
    want.push_back (overflowing.hz (0.0f, 0.0f));
    ASSERT_EQ (want.size() % 2, 1u);

    std::vector<float> got (want.size());
    cutoffHzOfExponents (exponents.data(), scales.data(), got.data(), (int) got.size());
    for (size_t i = 0; i + 1 < want.size(); ++i)
        ASSERT_NEAR (got[i], want[i], want[i] * 1.2e-7f) << "cutoff " << i;
    EXPECT_TRUE (std::isinf (want.back()));
    EXPECT_EQ (got.back(), want.back());
}

TEST (ClassicLadder, PassesDcAtTheLaddersGainRaisedByTheMakeUp)
{
    // At DC a four-pole ladder with feedback k passes 1 / (1 + k) of what its tanh stage gives.
    for (float resonance : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (resonance);
        ClassicLadder ladder;
        ladder.prepare (48000.0);
        const auto in = 0.01f;
        float out = 0.0f;
        for (int i = 0; i < 48000; ++i)
            out = ladder.process (in, 1000.0f, resonance);
        const auto k = ClassicLadder::fullFeedback * resonance;
        EXPECT_NEAR (out, std::tanh (ClassicLadder::inputDrive * in) * (1.0f + ClassicLadder::makeUpPerFeedback * k) / (1.0f + k), 1.0e-5f);
    }
}

TEST (ClassicLadder, FullResonanceRingsAtTheCutoffAndDiesAway)
{
    // Just short of self-oscillation: full resonance rings at the cutoff and fades; half of it
    // rings only briefly.
    for (double fs : { 44100.0, 192000.0 })
        for (float cutoff : { 200.0f, 1000.0f, 1500.0f })
        {
            SCOPED_TRACE (std::to_string (fs) + " Hz, cutoff " + std::to_string (cutoff));
            const auto ladderAt = [fs, cutoff] (float resonance)
            {
                ClassicLadder ladder;
                ladder.prepare (fs);
                return [ladder, cutoff, resonance] (double x) mutable
                { return ladder.process ((float) x, cutoff, resonance); };
            };
            EXPECT_NEAR (ringHz (fs, ladderAt (1.0f)), cutoff, 0.02 * cutoff);

            // Cycles 5 to 10 of the ring against cycles 100 to 110.
            const auto cycle = 1.0 / cutoff;
            const auto early = impulsePeak (fs, 5 * cycle, 10 * cycle, ladderAt (1.0f));
            const auto late = impulsePeak (fs, 100 * cycle, 110 * cycle, ladderAt (1.0f));
            EXPECT_LT (late, 0.1f * early);
            EXPECT_GT (late, 1.0e-4f * early);
            EXPECT_LT (impulsePeak (fs, 100 * cycle, 110 * cycle, ladderAt (0.5f)), 1.0e-3f * late);
        }
}

TEST (ClassicLadder, StartsCleanAfterAnInputThatIsNotFinite)
{
    ClassicLadder ladder;
    ladder.prepare (48000.0);
    (void) ladder.process (0.5f, 800.0f, 0.8f);
    EXPECT_EQ (ladder.process (std::numeric_limits<float>::quiet_NaN(), 800.0f, 0.8f), 0.0f);
    EXPECT_EQ (ladder.process (0.0f, 800.0f, 0.8f), 0.0f);
}

TEST (SolveLinear5, PivotsOnTheLargestValueInEachColumn)
{
    // A first pivot of 0 needs a row swap; the solution is 1, 2, 3, 4, 5.
    std::array<std::array<double, 6>, 5> m { {
        { 0, 2, 0, 1, 0, 0 },
        { 3, 0, 1, 0, 0, 0 },
        { 1, 1, 4, 0, 1, 0 },
        { 0, 0, 1, 5, 0, 0 },
        { 2, 0, 0, 0, 1, 0 },
    } };
    const double x[5] = { 1, 2, 3, 4, 5 };
    for (auto& row : m)
        for (size_t j = 0; j < 5; ++j)
            row[5] += row[j] * x[j];
    solveLinear5 (m);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (m[i][5], x[i], 1.0e-12) << "x" << i;
}

TEST (DiodeLadder, NeverPassesOnAValueThatIsNotFinite)
{
    // A huge but finite input keeps every state finite in double while the output overflows a
    // float. Checking only the ladder's fourth state let that infinity through.
    DiodeLadder ladder;
    ladder.prepare (48000.0);
    ladder.setConstants (VoiceTuning::ladder303);
    for (int i = 0; i < 2000; ++i)
    {
        const auto y = ladder.step (3.0e38, 2000.0, 1.0);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << i;
    }

    const struct
    {
        const char* name;
        double input;
    } bad[] = {
        { "infinity", std::numeric_limits<double>::infinity() },
        { "NaN", std::numeric_limits<double>::quiet_NaN() },
        { "overflowing", 1.0e300 },
    };
    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.name);
        DiodeLadder l;
        l.prepare (48000.0);
        (void) l.step (0.5, 1000.0, 0.5);
        EXPECT_EQ (l.step (b.input, 1000.0, 0.5), 0.0f);
        EXPECT_EQ (l.step (0.0, 1000.0, 0.5), 0.0f);   // reset: the next silent sample is silent
    }
}

TEST (DiodeLadder, HoldsItsCutoffAtItsHighestShareOfTheRate)
{
    // Any cutoff above the highest one sounds as the highest one.
    const auto fs = 44100.0;
    const auto highest = DiodeLadder::highestCutoffShare * fs * DiodeLadder::cutoffDivisor;
    DiodeLadder a, b;
    a.prepare (fs);
    b.prepare (fs);
    for (int i = 0; i < 500; ++i)
    {
        const auto x = std::sin (0.1 * i);
        ASSERT_EQ (a.step (x, 1.0e9, 0.7), b.step (x, highest, 0.7)) << "sample " << i;
    }
}

TEST (DiodeLadder, RingsAtItsCutoffAndStaysBounded)
{
    // Full resonance in the 303 voicing rings at the cutoff asked for.
    for (double fs : { 44100.0, 192000.0 })
        for (double cutoff : { 500.0, 1000.0, 1500.0 })
        {
            SCOPED_TRACE (std::to_string (fs) + " Hz, cutoff " + std::to_string (cutoff));
            DiodeLadder ladder;
            ladder.prepare (fs);
            ladder.setConstants (VoiceTuning::ladder303);
            EXPECT_NEAR (ringHz (fs, [&] (double x)
                                 { return ladder.step (x, cutoff, 1.0); }),
                         cutoff, 0.05 * cutoff);
        }

    // The output of a bounded input stays bounded at every rate.
    for (double fs : { 8000.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        DiodeLadder ladder;
        ladder.prepare (fs);
        ladder.setConstants (VoiceTuning::ladder303);
        float peak = 0.0f;
        for (int i = 0; i < (int) fs; ++i)
            peak = std::max (peak, std::abs (ladder.step (i % 200 < 100 ? 1.0 : -1.0, 1500.0, 1.0)));
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LT (peak, 100.0f);
        EXPECT_GT (peak, 0.01f);
    }
}

namespace
{
    // The diode ladder solved the plain way: the whole 5 x 5 trapezoidal system built from its
    // equations and handed to the general solver each sample, std::tanh for the input stage,
    // nothing kept between samples but the states. The ladder's own limits and gains are used.
    struct PlainLadder
    {
        double fs;
        DiodeLadder::Constants c;
        std::array<double, 5> x {};
        double prevInput = 0.0, feedbackArg = 0.0;

        float step (double input, double cutoffHz, double resonance)
        {
            using L = DiodeLadder;
            const auto fc = std::clamp (cutoffHz / L::cutoffDivisor, L::lowestCutoffHz, L::highestCutoffShare * fs);
            const auto wc = 2.0 * fs * std::tan (M_PI * fc / fs);
            const auto fh = std::clamp (c.feedbackHighPassHz, L::lowestFeedbackHighPassHz, L::highestCutoffShare * fs);
            const auto wh = 2.0 * fs * std::tan (M_PI * fh / fs);
            const auto r = std::clamp (resonance, 0.0, 1.0);
            const auto k = (1.0 - std::exp (-L::feedbackCurve * r)) * L::fullFeedback / (1.0 - std::exp (-L::feedbackCurve)) * c.feedbackScale;
            const auto g = std::abs (feedbackArg) < 1.0e-6 ? 1.0 : std::tanh (feedbackArg) / feedbackArg;
            const double a[5][5] = { { -2 * wc, 2 * wc, 0, -2 * wc * g * k, 2 * wc * g * k },
                                     { wc, -2 * wc, wc, 0, 0 },
                                     { 0, wc, -2 * wc, wc, 0 },
                                     { 0, 0, wc, -2 * wc, 0 },
                                     { 0, 0, 0, wh, -wh } };
            const double b[5] = { wc * g, 0, 0, 0, 0 };
            const auto w = 1.0 / (2.0 * fs);
            std::array<std::array<double, 6>, 5> m {};
            for (size_t i = 0; i < 5; ++i)
            {
                m[i][5] = x[i] + w * b[i] * (input + prevInput);
                for (size_t j = 0; j < 5; ++j)
                {
                    m[i][j] = (i == j ? 1.0 : 0.0) - w * a[i][j];
                    m[i][5] += w * a[i][j] * x[j];
                }
            }
            solveLinear5 (m);
            for (size_t i = 0; i < 5; ++i)
                x[i] = m[i][5];
            prevInput = input;
            feedbackArg = L::inputShare * input - k * (x[3] - x[4]);
            const auto gain = L::outputScale * std::pow (1.0 + k, c.outputExponent);
            return (float) (gain * ((1.0 - c.mixX2 - c.mixX1) * x[3] + c.mixX2 * x[2] + c.mixX1 * x[1]));
        }
    };
}

TEST (DiodeLadder, TakesItsFeedbackGainWithinATenBillionthOfTanhOverItsArgument)
{
    // A fine sweep through the rational part, its end at 12 and far past it, on both signs.
    std::vector<double> arguments { 0.0, 1.0e-300, 1.0e-7, 11.999999, 12.0, 12.000001, 1.0e3, 1.0e300 };
    for (int i = 1; i <= 4000; ++i)
        arguments.push_back (i * 0.01);
    for (const auto a : arguments)
        for (const auto signedA : { a, -a })
        {
            const auto fraction = qarn::audio::feedbackGainFraction (signedA);
            const auto want = a == 0.0 ? 1.0 : std::tanh (a) / a;
            EXPECT_NEAR (fraction[0] / fraction[1], want, 1.0e-10 * want) << signedA;
        }
    EXPECT_EQ (qarn::audio::feedbackGainFraction (std::numeric_limits<double>::infinity())[0] / qarn::audio::feedbackGainFraction (std::numeric_limits<double>::infinity())[1],
               0.0);
    const auto fromNaN = qarn::audio::feedbackGainFraction (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (std::isnan (fromNaN[0] / fromNaN[1]));
}

TEST (DiodeLadder, GivesWhatTheWholeSystemSolvedPlainlyGives)
{
    // The ladder solves its system through the tridiagonal part and a correction for the
    // feedback, with the cutoff's terms made ahead; every sample must match the plain solve.
    const DiodeLadder::Constants sets[] = { VoiceTuning::ladder, VoiceTuning::ladder303 };
    for (double fs : { 8000.0, 48000.0, 192000.0 })
        for (const auto& constants : sets)
            for (double resonance : { 0.0, 0.6, 0.95 })
            {
                SCOPED_TRACE (std::to_string (fs) + " " + std::to_string (constants.outputExponent) + " " + std::to_string (resonance));
                DiodeLadder ladder;
                ladder.prepare (fs);
                ladder.setConstants (constants);
                PlainLadder plain { fs, constants };
                double phase = 0.0;
                for (int i = 0; i < 4000; ++i)
                {
                    phase += 110.0 / fs;
                    phase -= std::floor (phase);
                    const auto input = 2.0 * phase - 1.0;
                    const auto cutoff = 200.0 + 3000.0 * std::exp (-(i % 1000) / (0.05 * fs));   // an envelope's sweep
                    const auto want = plain.step (input, cutoff, resonance);
                    ASSERT_NEAR (ladder.step (input, cutoff, resonance), want, 1.0e-5f * (1.0f + std::abs (want))) << "sample " << i;
                }
            }
}

TEST (DiodeLadder, MakesTheSameCutoffTermsTwoAtATime)
{
    // The voice makes a chunk's terms two at a time; each must be what its cutoff alone gives,
    // held cutoffs and the last of an odd count included.
    const float cutoffs[] = { 0.0f, 3.0f, 5.0f, 100.0f, 1234.5f, 20000.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(), 440.0f };
    for (double fs : { 8000.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        DiodeLadder ladder;
        ladder.prepare (fs);
        ladder.setConstants (VoiceTuning::ladder303);
        std::array<DiodeLadder::CutoffTerms, std::size (cutoffs)> terms {};
        ladder.cutoffTerms (cutoffs, terms.data(), (int) terms.size());
        for (size_t i = 0; i < terms.size(); ++i)
            EXPECT_TRUE (terms[i] == ladder.cutoffTerms ((double) cutoffs[i])) << "cutoff " << cutoffs[i];
    }
}

TEST (DiodeLadder, MakesTheSameCutoffTermsOnEveryLaneWidth)
{
    // Two lanes and, where the processor has AVX2, four: each term must be what its cutoff alone
    // gives, over counts that leave one to three cutoffs past the last full set of lanes.
    SCOPED_TRACE (DiodeLadder::hasFourLanes() ? "four lanes" : "two lanes only");
    std::vector<float> cutoffs { 0.0f, 3.0f, 5.0f, 100.0f, 1234.5f, 20000.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(), 440.0f };
    for (int i = 0; i < 24; ++i)
        cutoffs.push_back (30.0f * std::exp2 ((float) i * 0.4f));
    DiodeLadder ladder;
    ladder.prepare (48000.0);
    ladder.setConstants (VoiceTuning::ladder303);
    for (auto lanes : { DiodeLadder::Lanes::two, DiodeLadder::Lanes::widest })
        for (int n : { 33, 30, 31, 32 })
        {
            std::vector<DiodeLadder::CutoffTerms> terms ((size_t) n);
            ladder.cutoffTerms (cutoffs.data(), terms.data(), n, lanes);
            for (size_t i = 0; i < terms.size(); ++i)
                ASSERT_TRUE (terms[i] == ladder.cutoffTerms ((double) cutoffs[i])) << "cutoff " << cutoffs[i] << " of " << n;
        }
}

TEST (DspMath, FastTanhsMatchTheLibrary)
{
    for (float x = -25.0f; x <= 25.0f; x += 0.0137f)
    {
        const auto want = std::tanh (x);
        ASSERT_NEAR (tanhFloat (x), want, std::abs (want) * 2.4e-7f) << x;   // within two float steps
        ASSERT_NEAR (tanhDouble ((double) x), std::tanh ((double) x), std::abs (std::tanh ((double) x)) * 1.0e-10) << x;
    }
    for (float tiny : { 1.0e-3f, 3.0e-5f, 1.0e-6f, 1.0e-9f, 0.0f })
    {
        EXPECT_NEAR (tanhFloat (tiny), std::tanh (tiny), std::abs (tiny) * 2.4e-7f) << tiny;
        EXPECT_NEAR (tanhFloat (-tiny), -std::tanh (tiny), std::abs (tiny) * 2.4e-7f) << tiny;
    }
    EXPECT_TRUE (std::isnan (tanhFloat (std::numeric_limits<float>::quiet_NaN())));
}
