// Calibration values: their check, their texts and the tolerant comparison.
#include <gtest/gtest.h>

#include "sound/CalibrationValues.h"

#include <juce_core/juce_core.h>

#include <limits>

using qarn::CalibrationValues;

// Only the first problem is reported, so the order of the checks is part of the result: numbers
// that are not finite, then cutoff range, cutoff order, env mod and accent.
TEST (CalibrationValues, ValidateGivesTheFirstProblem)
{
    // Every ordered comparison with NaN is false, so a test for too low or too high would let it
    // through; hence the separate check ahead of the ranges.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const struct
    {
        const char* name;
        CalibrationValues v;
        // An empty reason means valid. The reason quotes rounded values while the check uses the
        // exact ones: 19.9 is refused but reads 20 Hz, and 8.01 reads 8. Equal cutoffs are
        // refused, whereas equal octave ends pass.
        const char* reason;
    } cases[] = {
        { "built-in", CalibrationValues { 100, 2500, 0, 1, 0, 2 }, "" },
        { "the widest allowed", CalibrationValues { 20, 20000, 0, 8, 0, 4 }, "" },
        { "equal octave ends pass", CalibrationValues { 250, 2500, 3, 3, 1, 1 }, "" },
        { "not a number", CalibrationValues { 250, 2500, nan, 3, 0, 2 }, "a value that is not a number" },
        { "infinite before any range", CalibrationValues { -inf, 2500, 0, 3, 0, 2 }, "a value that is not a number" },
        { "below 20 Hz although it reads 20", CalibrationValues { 19.9f, 2500, 0, 1, 0, 2 }, "cutoff outside 20 Hz - 20 kHz (20 Hz - 2.5 kHz)" },
        { "above 20 kHz", CalibrationValues { 100, 20001, 0, 1, 0, 2 }, "cutoff outside 20 Hz - 20 kHz (100 Hz - 20 kHz)" },
        { "equal cutoffs", CalibrationValues { 1000, 1000, 0, 1, 0, 2 }, "cutoff low (1 kHz) not below high (1 kHz)" },
        { "cutoffs the wrong way round", CalibrationValues { 5000, 300, 0, 1, 0, 2 }, "cutoff low (5 kHz) not below high (300 Hz)" },
        { "env mod above 8", CalibrationValues { 100, 2500, 0, 8.01f, 0, 2 }, "env mod 0 - 8 oct (0 to 8, low not above high)" },
        { "env mod below 0", CalibrationValues { 100, 2500, -0.5f, 1, 0, 2 }, "env mod -0.5 - 1 oct (0 to 8, low not above high)" },
        { "env mod low above high", CalibrationValues { 100, 2500, 2, 1.5f, 0, 2 }, "env mod 2 - 1.5 oct (0 to 8, low not above high)" },
        { "accent above 4", CalibrationValues { 100, 2500, 0, 1, 0, 4.5f }, "accent 0 - 4.5 oct (0 to 4, low not above high)" },
        { "accent low above high", CalibrationValues { 100, 2500, 0, 1, 3, 2 }, "accent 3 - 2 oct (0 to 4, low not above high)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.v.validate(), c.reason);
    }
}

TEST (CalibrationValues, DescribeAndNumberTexts)
{
    EXPECT_EQ ((CalibrationValues { 100, 2500, 0, 1, 0, 2 }).describe(), "cutoff 100 Hz - 2.5 kHz, env mod 0 - 1 oct, accent 0 - 2 oct");
    EXPECT_EQ ((CalibrationValues { 30, 12000, 0.5f, 3, 0, 2 }).describe(), "cutoff 30 Hz - 12 kHz, env mod 0.5 - 3 oct, accent 0 - 2 oct");

    const struct
    {
        // Whole hertz are used as long as the rounded value stays below 1000, so 999.5 becomes 1
        // kHz and not 1000 Hz. Kilohertz keep three significant digits without trailing zeros:
        // 9994 gives 9.99, 9995 rounds up to 10 and 12345 gives 12.3.
        float hz;
        const char* text;
    } hz[] = {
        { 20, "20 Hz" },
        { 999.4f, "999 Hz" },
        { 999.5f, "1 kHz" },
        { 2500, "2.5 kHz" },
        { 1250, "1.25 kHz" },
        { 9994, "9.99 kHz" },
        { 9995, "10 kHz" },
        { 12000, "12 kHz" },
        { 20000, "20 kHz" },
        { 12345, "12.3 kHz" },
    };
    for (const auto& c : hz)
        EXPECT_EQ (qarn::formatCalibrationHz (c.hz), c.text) << c.hz;

    EXPECT_EQ (qarn::formatCalibrationOctaves (3), "3");
    EXPECT_EQ (qarn::formatCalibrationOctaves (0.5f), "0.5");
    // Octaves are rounded to one decimal and a zero after the point is dropped.
    EXPECT_EQ (qarn::formatCalibrationOctaves (0.04f), "0");
}

// The tolerance is 0.1 % of the argument but at least 0.001. Against 2502.5 it is 2.5025, which
// covers the difference of 2.5; against 2497.5 it is 2.4975, which does not. At 0.5 the percentage
// would allow only 0.0005, so the minimum applies and 0.5009 still matches.
TEST (CalibrationValues, MatchWithinATolerantEdgeTakenFromTheArgument)
{
    const struct
    {
        float mine, other;
        bool match;
    } cases[] = {
        { 2500, 2502.5f, true },
        { 2500, 2502.6f, false },
        { 2500, 2497.5f, false },
        { 0, 0.001f, true },
        { 0, 0.0011f, false },
        { 0.5f, 0.5009f, true },
        { 0.5f, 0.5011f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mine) + " against " + juce::String (c.other));
        auto a = CalibrationValues { 100, 2500, 0, 1, 0, 2 };
        // The other five values stay equal, so the high cutoff alone decides. Some cases put it
        // below the low one, which does not matter to a comparison that does not validate.
        auto b = a;
        a.cutoffHighHz = c.mine;
        b.cutoffHighHz = c.other;
        EXPECT_EQ (a.matches (b), c.match);
    }

    // Not symmetric at the edge: the tolerance is 0.1 % of the argument.
    auto low = CalibrationValues { 100, 2500, 0, 1, 0, 2 };
    auto high = low;
    // The difference is 2.502. As the argument, 2502.502 allows 2.502502 and matches; the other
    // way round, 2500 allows only 2.5.
    high.cutoffHighHz = 2502.502f;
    EXPECT_TRUE (low.matches (high));
    EXPECT_FALSE (high.matches (low));
}
