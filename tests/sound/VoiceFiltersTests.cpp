// The voice's filters: the 303 maps, the classic ladder and the diode ladder with its solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sound/ClassicLadder.h"
#include "sound/DiodeLadder.h"
#include "sound/DspMath.h"
#include "sound/Filter303Maps.h"

using namespace qarn::audio;

namespace
{
    const qarn::CalibrationValues builtIn { 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 2.0f };
}

TEST (Filter303Maps, RestAtTheirCalibratedEnds)
{
    EXPECT_NEAR (cutoffHz303v1 (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, builtIn), std::exp (5.226f) + 103.0f, 0.01f);   // about 289 Hz
    EXPECT_NEAR (cutoffHz303v1 (1.0f, 0.0f, 0.0f, 0.0f, 0.0f, builtIn), std::exp (6.93f) + 103.0f, 0.1f);     // about 1125 Hz
    // A calibration's ends shift the whole curve by their ratio to 250 and 2500 Hz.
    const auto wider = qarn::CalibrationValues { 125.0f, 5000.0f, 0.5f, 3.0f, 0.0f, 2.0f };
    EXPECT_NEAR (cutoffHz303 (0.0f, 0, 0, 0, 0, wider, 4) - 103.0f, 0.5f * (cutoffHz303 (0.0f, 0, 0, 0, 0, builtIn, 4) - 103.0f), 0.01f);
    EXPECT_NEAR (cutoffHz303 (1.0f, 0, 0, 0, 0, wider, 4) - 103.0f, 2.0f * (cutoffHz303 (1.0f, 0, 0, 0, 0, builtIn, 4) - 103.0f), 0.1f);
    // Full resonance lowers the model's curve by 2^-0.259.
    EXPECT_NEAR (cutoffHz303 (0.5f, 0, 0, 0, 1.0f, builtIn, 2) / cutoffHz303 (0.5f, 0, 0, 0, 0.0f, builtIn, 2), std::exp2 (-0.259f), 1.0e-5f);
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
    EXPECT_EQ (expCurve (0.3f, 0.0f), 0.3f);
    EXPECT_NEAR (expCurve (0.5f, 10.0f), (std::exp (5.0f) - 1.0f) / (std::exp (10.0f) - 1.0f), 1.0e-6f);
    EXPECT_EQ (expCurve (2.0f, 10.0f), 1.0f);
    EXPECT_EQ (&filter303Voicing (1), &filter303Voicing (4));
    EXPECT_EQ (&filter303Voicing (9), &filter303Voicing (4));
}

TEST (ClassicLadder, ResonanceFeedsBackUpTo3Point9WithMakeUpGain)
{
    // At DC the ladder passes 1 / (1 + k), and the make-up gain is 1 + 0.4 k.
    for (float resonance : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (resonance);
        ClassicLadder ladder;
        ladder.prepare (48000.0);
        const auto in = 0.01f;
        float out = 0.0f;
        for (int i = 0; i < 48000; ++i)
            out = ladder.process (in, 1000.0f, resonance);
        const auto k = 3.9f * resonance;
        EXPECT_NEAR (out, std::tanh (1.2f * in) * (1.0f + 0.4f * k) / (1.0f + k), 1.0e-5f);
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
    ladder.setConstants ({ 1.03, 0.343, 0.33, 0.053, 44.3 });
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

TEST (DiodeLadder, HoldsItsCutoffAt0Point3TimesTheRate)
{
    DiodeLadder a, b;
    a.prepare (44100.0);
    b.prepare (44100.0);
    for (int i = 0; i < 500; ++i)
    {
        const auto x = std::sin (0.1 * i);
        ASSERT_EQ (a.step (x, 1.0e9, 0.7), b.step (x, 0.3 * 44100.0 * std::sqrt (2.0), 0.7)) << "sample " << i;
    }
}

TEST (DiodeLadder, ResonatesNearItsCutoffAndStaysBounded)
{
    // Full resonance rings at the cutoff; the output of a bounded input stays bounded.
    for (double fs : { 8000.0, 44100.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        DiodeLadder ladder;
        ladder.prepare (fs);
        ladder.setConstants ({ 1.03, 0.343, 0.33, 0.053, 44.3 });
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
    // The diode ladder written out as its definition reads: the full matrix, the general solver
    // and std::tanh, with nothing kept between samples.
    struct ReferenceLadder
    {
        double fs;
        DiodeLadder::Constants c;
        std::array<double, 5> x {};
        double prevInput = 0.0, feedbackArg = 0.0;

        float step (double input, double cutoffHz, double resonance)
        {
            const auto fc = std::clamp (cutoffHz / std::sqrt (2.0), 5.0, 0.3 * fs);
            const auto wc = 2.0 * fs * std::tan (M_PI * fc / fs);
            const auto fh = std::clamp (c.feedbackHighPassHz, 1.0, 0.3 * fs);
            const auto wh = 2.0 * fs * std::tan (M_PI * fh / fs);
            const auto r = std::clamp (resonance, 0.0, 1.0);
            const auto k = (1.0 - std::exp (-3.0 * r)) * 16.32 / (1.0 - std::exp (-3.0)) * c.feedbackScale;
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
            feedbackArg = 0.5 * input - k * (x[3] - x[4]);
            return (float) (std::pow (1.0 + k, c.outputExponent) * 3.0 * ((1.0 - c.mixX2 - c.mixX1) * x[3] + c.mixX2 * x[2] + c.mixX1 * x[1]));
        }
    };
}

TEST (DiodeLadder, FollowsItsDefinition)
{
    const DiodeLadder::Constants sets[] = { { 1.0, 0.4, 0.0, 0.0, 150.0 }, { 1.03, 0.343, 0.33, 0.053, 44.3 } };
    for (double fs : { 8000.0, 48000.0, 192000.0 })
        for (const auto& constants : sets)
            for (double resonance : { 0.0, 0.6, 0.95 })
            {
                SCOPED_TRACE (std::to_string (fs) + " " + std::to_string (constants.outputExponent) + " " + std::to_string (resonance));
                DiodeLadder ladder;
                ladder.prepare (fs);
                ladder.setConstants (constants);
                ReferenceLadder reference { fs, constants };
                double phase = 0.0;
                for (int i = 0; i < 4000; ++i)
                {
                    phase += 110.0 / fs;
                    phase -= std::floor (phase);
                    const auto input = 2.0 * phase - 1.0;
                    const auto cutoff = 200.0 + 3000.0 * std::exp (-(i % 1000) / (0.05 * fs));   // an envelope's sweep
                    const auto want = reference.step (input, cutoff, resonance);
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
        ladder.setConstants ({ 1.03, 0.343, 0.33, 0.053, 44.3 });
        std::array<DiodeLadder::CutoffTerms, std::size (cutoffs)> terms {};
        ladder.cutoffTerms (cutoffs, terms.data(), (int) terms.size());
        for (size_t i = 0; i < terms.size(); ++i)
            EXPECT_TRUE (terms[i] == ladder.cutoffTerms ((double) cutoffs[i])) << "cutoff " << cutoffs[i];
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
