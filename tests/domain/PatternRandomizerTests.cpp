// The seeded randomiser: its numbers, its pickers, and every pattern operation with locks and scales.
#include <gtest/gtest.h>

#include "domain/PatternRandomizer.h"
#include "domain/StepLocks.h"
#include "domain/ToolSettings.h"
#include "PatternSketch.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

using namespace qarn::domain;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;
using R = PatternRandomizer;

namespace
{
    // A scale is a root and a mask whose bit n enables the degree n semitones above that root.
    // 0xAB5 sets bits 0, 2, 4, 5, 7, 9 and 11. The mask is relative to the root, so A minor's bit
    // 3 means C, not D sharp.
    const ScaleSpec cMajor { 0, 0xAB5 };
    const ScaleSpec aMinor { 9, 0x5AD };
    const ScaleSpec noScale { 0, 0 };
    const NoteWeights even = makeDefaultNoteWeights();

    // The leading weights belong to degrees 0, 1, 2 and so on, and the remaining degrees get the
    // last argument. Degrees count from the scale's root, so weightsOf ({ 1, 1, 0 }, 1) silences D
    // in C major but B in A minor.
    NoteWeights weightsOf (std::initializer_list<double> leading, double rest)
    {
        return qarn::test::leadingThen<NoteWeights> (leading, rest);
    }

    RandomizerSettings dials (double density, double ties, double slides, double accents, double roots,
                              std::uint8_t octaves, double share)
    {
        // The values are matched to the fields by position, so reordering the fields of
        // RandomizerSettings would silently swap dials here. The octave shares, one per degree,
        // are then all set to the same value.
        RandomizerSettings s { density, ties, slides, accents, roots, octaves, {} };
        s.octave.fill (share);
        return s;
    }

    RandomizerSettings busySettings()
    {
        // Bit n of the octave mask allows row n - 1, so bit 0 is row -1 and stays off here.
        return dials (0.7, 0.3, 0.5, 0.4, 0.3, 0b111110, 0.5);   // octave rows 0-4
    }

    std::int32_t degreeOf (const ScaleSpec& scale, std::int32_t pitch)
    {
        // The remainder of a negative number is negative in C++, hence the second step. For pitch
        // 4 over root 9, -5 % 12 is -5, and adding 12 gives degree 7: E in A minor.
        return ((pitch - scale.root) % 12 + 12) % 12;
    }

    /** A pattern with notes, ties, rests, flags, a rest after a tie and a pitch at each end. */
    Pattern mixedPattern (std::int32_t stepCount = 16)
    {
        // A number is a pitch, with a for accent and s for slide; - is a tie and . a rest. The tie
        // at step 11 follows a rest and so holds no note. A smaller step count leaves the later
        // steps filled, which lets tests check that operations do not touch them.
        return sketch ("36as - . 40 43s - - . 48a 0 . - 31 33a 35s 24", stepCount);
    }
}

TEST (RandomNumbers, SplitMix64GivesThePublishedOutputs)
{
    EXPECT_EQ (R::splitMix64 (0), 0xE220A8397B1DCDAFull);
    EXPECT_EQ (R::splitMix64 (1234567), 6457827717110365317ull);
    // Adding the generator's increment to the seed gives the second number of the same sequence.
    // The function therefore applies the increment itself before mixing, and a caller must not add
    // it for the first number.
    EXPECT_EQ (R::splitMix64 (1234567 + 0x9E3779B97F4A7C15ull), 3203168211198807973ull);
}

TEST (RandomNumbers, RandomUnitIsPinnedAndBelowOne)
{
    // The key is index * 16 + channel, so index -3 with channel 15 gives -33. It has to keep its
    // sign when widened to 64 bits, or the number drawn would be another one.
    const struct
    {
        std::uint64_t seed;
        std::int32_t index, channel;
        double expected;
    } pinned[] = {
        { 0, 0, 0, 0.6524484863740322 },
        { 42, 3, 2, 0.8673547048781959 },
        { 0xDEADBEEFCAFEBABEull, 15, 9, 0.9079419481509754 },
        { 7, 64, 10, 0.9749432403060265 },
        { 9, -3, 15, 0.961277936620801 },              // a negative key, widened with its sign
        { 0x1234, INT_MAX, 0, 0.46699554385887987 },   // wraps to key -16
    };
    for (const auto& p : pinned)
    {
        SCOPED_TRACE (testing::Message() << p.seed << "/" << p.index << "/" << p.channel);
        // Compared exactly, not within a tolerance: the drawn numbers must agree to the last bit.
        // The second check shows that a draw depends on its arguments alone and not on earlier
        // calls.
        EXPECT_EQ (R::randomUnit (p.seed, p.index, p.channel), p.expected);
        EXPECT_EQ (R::randomUnit (p.seed, p.index, p.channel), R::randomUnit (p.seed, p.index, p.channel));
    }

    for (std::uint64_t seed : { 0ull, 1ull, ~0ull })
        for (std::int32_t index = -20; index < 80; ++index)
            for (std::int32_t channel = 0; channel < 16; ++channel)
            {
                const auto u = R::randomUnit (seed, index, channel);
                ASSERT_GE (u, 0.0);
                ASSERT_LT (u, 1.0);
            }
}

TEST (RandomNumbers, IndexTimesSixteenWrapsAsThirtyTwoBits)
{
    // index * 16 + channel overflows a signed 32-bit number for these indices; the key wraps
    // to the value a defined computation gives, and nothing overflows (the sanitizer build
    // checks that).
    const std::uint64_t seed = 0x1234;
    // The two calls in each of these pairs reach one key by different routes. INT_MAX * 16 keeps
    // only its low 32 bits, 0xFFFFFFF0, which is -16, the same as -1 * 16.
    EXPECT_EQ (R::randomUnit (seed, INT_MAX, 0), R::randomUnit (seed, -1, 0));               // key -16
    EXPECT_EQ (R::randomUnit (seed, 0x08000000, 5), R::randomUnit (seed, -0x08000000, 5));   // key INT_MIN + 5
    EXPECT_EQ (R::randomUnit (seed, 0x10000000, 3), R::randomUnit (seed, 0, 3));             // key 3
    EXPECT_EQ (R::randomUnit (seed, 0, INT_MAX), R::randomUnit (seed, -0x08000000, -1));     // key INT_MAX
    EXPECT_EQ (R::randomUnit (seed, INT_MIN, INT_MIN), R::randomUnit (seed, 0, INT_MIN));    // key INT_MIN
    // The channel still counts after a wrap: these keys are -16 and -15.
    EXPECT_NE (R::randomUnit (seed, INT_MAX, 0), R::randomUnit (seed, INT_MAX, 1));
}

TEST (LaneThreshold, FollowsTheRotatedTemplateOncePerSeedAndLane)
{
    // The entry for a step names the third of the range 0 to 1 its threshold falls in: 0 is below
    // 1/3, 1 the middle third and 2 the top. A dial has to rise higher to reach a step of band 2
    // than one of band 0.
    const int favoured[16] = { 0, 2, 1, 0, 2, 1, 0, 2, 0, 2, 1, 0, 2, 1, 0, 2 };

    for (std::uint64_t seed = 0; seed < 60; ++seed)
        for (std::int32_t lane = 0; lane < 4; ++lane)
        {
            SCOPED_TRACE (testing::Message() << "seed " << seed << " lane " << lane);
            // Exactly one rotation of 0, 1 or 2 steps explains every step's band.
            int rotations = 0;
            for (int rotation = 0; rotation < 3; ++rotation)
            {
                bool fits = true;
                // Step 0 of lane 3 is left out because its threshold is pinned to 0, whatever band
                // the rotated template would give it.
                for (std::int32_t step = (lane == 3 ? 1 : 0); step < 16; ++step)
                {
                    const auto t = R::laneThreshold (seed, step, lane);
                    // A rotation moves the template to later steps. With rotation 1, step 0 reads
                    // entry (0 - 1 + 16) % 16 = 15, which is band 2.
                    const int band = favoured[((step - rotation) % 16 + 16) % 16];
                    fits = fits && t >= band / 3.0 && t < (band + 1) / 3.0;
                }
                rotations += fits ? 1 : 0;
            }
            // At least one is enough to prove exactly one: any two of the three rotations disagree
            // at step 1 or step 2, so they cannot both fit the same thresholds.
            EXPECT_GE (rotations, 1);
        }

    for (std::uint64_t seed : { 0ull, 5ull, ~0ull })
        EXPECT_EQ (R::laneThreshold (seed, 0, 3), 0.0);
    // Steps and lanes far outside the usual range must still give a value from 0 up to, but not
    // including, 1.
    const auto t = R::laneThreshold (3, INT_MIN, INT_MAX);
    EXPECT_GE (t, 0.0);
    EXPECT_LT (t, 1.0);
}

TEST (DegreePickers, WalkTheEnabledWeights)
{
    const auto pentatonic = ScaleSpec { 0, 0x295 };   // degrees 0, 2, 4, 7, 9
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // x runs over the summed weights of the enabled degrees. Five even weights make slots 0.2
    // wide, and a slot's lower edge belongs to it: 0.19999 is still degree 0 and 0.2 is degree 2.
    // With weights 1, 100 and 1 the 100 sits on degree 1, which the scale lacks, so the total is 2
    // and x = 0.5 reaches degree 2.
    const struct
    {
        const char* name;
        double x;
        ScaleSpec scale;
        NoteWeights weights;
        std::int32_t expected;
    } cases[] = {
        { "first slot", 0.0, pentatonic, even, 0 },
        { "just below the second slot", 0.19999, pentatonic, even, 0 },
        { "the second slot", 0.2, pentatonic, even, 2 },
        { "the last slot", 0.99999, pentatonic, even, 9 },
        { "disabled degrees never count", 0.5, pentatonic, weightsOf ({ 1, 100, 1 }, 0), 2 },
        { "negative and NaN weights count as 0", 0.0, pentatonic, weightsOf ({ -5, 0, nan, 0, 1 }, 0), 4 },
        { "every enabled weight 0", 0.7, pentatonic, weightsOf ({}, 0), 0 },
        { "no scale", 0.7, noScale, even, 0 },
        { "mask bits past 11 name no degree", 0.7, ScaleSpec { 0, 0xf000 }, even, 0 },
        { "x at the very top takes the last", 1.0, pentatonic, even, 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (R::pickWeightedDegree (c.x, c.scale, c.weights), c.expected);
    }

    // -1 says that the scale has no degree at all. A scale holding just its root gives 0 instead,
    // so a caller gets a usable degree whenever one exists.
    EXPECT_EQ (R::pickNonRootDegree (0.0, noScale, even), -1);
    EXPECT_EQ (R::pickNonRootDegree (0.0, ScaleSpec { 0, 0xf000 }, even), -1);
    EXPECT_EQ (R::pickNonRootDegree (0.9, ScaleSpec { 3, 0x001 }, even), 0);   // the root alone
    EXPECT_EQ (R::pickNonRootDegree (0.0, pentatonic, even), 2);
    // When the other degrees all weigh 0 they count as 1 each, and the root's 5 is ignored. The
    // four left share the range evenly: 0.99 * 4 = 3.96 lands on the last, degree 9.
    EXPECT_EQ (R::pickNonRootDegree (0.0, pentatonic, weightsOf ({ 5 }, 0)), 2);   // others weighted 1
    EXPECT_EQ (R::pickNonRootDegree (0.99, pentatonic, weightsOf ({ 5 }, 0)), 9);
}

TEST (DegreePickers, RootsDialAndStepZero)
{
    for (std::uint64_t seed = 0; seed < 20; ++seed)
        for (std::int32_t step = 0; step < 16; ++step)
        {
            // Thresholds are below 1, so a roots dial of 1 gives the root at each step. With the
            // dial at 0 none does, not even step 0 with its threshold of 0, so the comparison has
            // to be strict. C major then has six other degrees, and 0.99 * 6 = 5.94 picks the
            // last, 11.
            EXPECT_EQ (R::drawDegree (seed, step, 0.99, 1.0, cMajor, even), 0);
            EXPECT_EQ (R::drawDegree (seed, step, 0.99, 0.0, cMajor, even), 11);
        }
    // Step 0's root threshold is 0, so any roots dial above 0 gives the root there.
    EXPECT_EQ (R::drawDegree (77, 0, 0.99, 1e-9, cMajor, even), 0);
}

TEST (ChooseOctavePitch, HomeRowOtherRowsAndWhatFits)
{
    RandomizerSettings s;
    // These small functions run at once, so each setting can be const and still change only a few
    // fields of the defaults.
    const auto nothingAllowed = []
    { RandomizerSettings r; r.randomOctaves = 0; return r; }();
    // Home, row 2, is not allowed here. The octave share then plays no part, and the whole range
    // of x is split between rows 1 and 3.
    const auto rows13 = []
    { RandomizerSettings r; r.randomOctaves = 0b10100; return r; }();   // rows 1 and 3
    const auto home13 = []
    { RandomizerSettings r; r.randomOctaves = 0b11100; r.octave.fill (1.0); return r; }();
    const auto noShare = []
    { RandomizerSettings r; r.randomOctaves = 0b111111; r.octave.fill (0.0); return r; }();
    const auto belowAndUnused = []
    { RandomizerSettings r; r.randomOctaves = 0b11000001; return r; }();   // row -1, bits 6-7

    // The pitch is root + degree + 12 * row and must lie in 0-48. F in row 3 from B would be 11 +
    // 6 + 36 = 53, so only row 1 is left: 29. Row -1 from A gives 9 + 3 - 12 = 0, which fits; from
    // C the same degree would be -9, so the pitch falls back to row 2.
    const struct
    {
        const char* name;
        std::int32_t degree;
        double x;
        ScaleSpec scale;
        RandomizerSettings settings;
        std::int32_t expected;
    } cases[] = {
        { "no octave allowed gives row 2", 4, 0.3, cMajor, nothingAllowed, 28 },
        { "default share: x past it stays home", 7, 0.5, cMajor, s, 31 },
        { "default share: x within it leaves home", 7, 0.0, cMajor, s, 19 },
        { "default share: top of the share", 7, 0.19, cMajor, s, 43 },
        { "share 0 always home", 2, 0.0, cMajor, noShare, 26 },
        { "without home, the lower half picks row 1", 0, 0.49, cMajor, rows13, 12 },
        { "without home, the upper half picks row 3", 0, 0.5, cMajor, rows13, 36 },
        { "share 1: rows below and above home", 5, 0.6, cMajor, home13, 41 },
        { "row 3 of F from B does not fit", 6, 0.9, ScaleSpec { 11, 0xfff }, rows13, 29 },
        { "row -1 is not looked at from C; bits 6 and 7 mean nothing", 3, 0.5, cMajor, belowAndUnused, 27 },
        { "row -1 from A", 3, 0.5, aMinor, belowAndUnused, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (R::chooseOctavePitch (c.degree, c.x, c.scale, c.settings), c.expected);
    }
}

TEST (MoveByDegrees, StepsThroughWeightedScaleNotes)
{
    const auto noD = weightsOf ({ 1, 1, 0 }, 1);
    // The result is empty once a move leaves 0-48, rather than stopping at the last pitch that
    // fits. Direction 0 and an empty scale could never reach a next degree, and a count of INT_MAX
    // must give up at the edge, so these rows also check that the search ends.
    const struct
    {
        const char* name;
        std::int32_t pitch, direction, count;
        ScaleSpec scale;
        NoteWeights weights;
        std::optional<std::int32_t> expected;
    } cases[] = {
        { "E up to F", 4, 1, 1, cMajor, even, 5 },
        { "F down to E", 5, -1, 1, cMajor, even, 4 },
        { "two degrees", 0, 1, 2, cMajor, even, 4 },
        { "a degree of weight 0 is skipped", 0, 1, 1, cMajor, noD, 4 },
        { "from outside the scale", 6, -1, 1, cMajor, even, 5 },
        { "up to C4", 47, 1, 1, cMajor, even, 48 },
        { "past C4", 47, 1, 2, cMajor, even, std::nullopt },
        { "below C0", 0, -1, 1, cMajor, even, std::nullopt },
        { "count 0 is the pitch", 6, 1, 0, cMajor, even, 6 },
        { "direction 0 gives nothing, and ends", 24, 0, 1, cMajor, even, std::nullopt },
        { "only the direction's sign counts", 4, 7, 1, cMajor, even, 5 },
        { "no scale", 24, 1, 1, noScale, even, std::nullopt },
        { "no degree has weight", 24, 1, 1, cMajor, weightsOf ({}, 0), std::nullopt },
        { "a huge count runs out of range", 24, -1, INT_MAX, cMajor, even, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (R::moveByDegrees (c.pitch, c.direction, c.count, c.scale, c.weights), c.expected);
    }
}

TEST (DialChange, ShareOfTheStepsAMovementReaches)
{
    // A change is measured against the room the dial had: from 0.4 down to 0.1 is 0.3 / 0.4 =
    // 0.75, and from 0.5 up to 0.75 is 0.25 / 0.5 = 0.5. At 0 going down or 1 going up that room
    // is zero; the result is then 1, and 0 if the dial did not move.
    const struct
    {
        double old, now, decrease, increase;
    } cases[] = {
        { 1.0, 0.5, 0.5, 0.0 },
        { 0.5, 0.5, 0.0, 0.0 },
        { 0.0, 0.0, 0.0, 0.0 },
        { 0.4, 0.1, 0.75, 0.0 },
        { 0.0, -0.5, 1.0, 0.0 },
        { 0.5, 0.75, 0.0, 0.5 },
        { 1.0, 1.5, 0.0, 1.0 },
        { 0.0, 1.0, 0.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.old << " to " << c.now);
        // Allows for rounding, since 0.3 / 0.4 need not come out as exactly 0.75.
        EXPECT_DOUBLE_EQ (R::dialDecrease (c.old, c.now), c.decrease);
        EXPECT_DOUBLE_EQ (R::dialIncrease (c.old, c.now), c.increase);
    }
}

TEST (GenerateFromDials, GoldenLinesForFixedSeeds)
{
    // Pinned outputs: any change to a draw, a channel or the arithmetic shows here.
    const auto base = makeEmptyPattern();
    // Default dials fill every step with a note here. If a golden line changes, the same seed no
    // longer gives the same pattern, so update these strings only for an intended change of
    // output.
    EXPECT_EQ (sketchOf (R::generateFromDials (base, 1, RandomizerSettings {}, aMinor, even)),
               "33as 40 36s 41 41 41s 41 47 41a 35 43s 31 43 48s 33 43");
    EXPECT_EQ (sketchOf (R::generateFromDials (base, 0xC0FFEE, busySettings(), cMajor, even)),
               "12as . . . 35s - 17a 29s . 45 . 36a . 31s 43a 33s");
    // Twelve steps are drawn. The last four stay the rests they were in the empty base.
    EXPECT_EQ (sketchOf (R::generateFromDials (withStepCount (base, 12), ~0ull, busySettings(), ScaleSpec { 4, 0x4A9 }, even)),
               "16a 19s . 16as 33s . 16as 35s . . . 28a . . . .");
}

TEST (GenerateFromDials, DialsAtTheirEnds)
{
    // Steps 11 to 15 lie past the count but hold a tie and four notes, so an operation that
    // overwrote them would be caught.
    const auto base = mixedPattern (11);
    const auto before = unpackSteps (base);

    for (std::uint64_t seed = 0; seed < 40; ++seed)
    {
        SCOPED_TRACE (seed);
        auto s = busySettings();

        s.density = 1.0;
        s.ties = 0.0;
        // These changes add up on one settings object: the roots dial stays at 1 for the density
        // and tie checks that follow.
        s.roots = 1.0;
        const auto full = unpackSteps (R::generateFromDials (base, seed, s, aMinor, even));
        for (std::size_t i = 0; i < 11; ++i)
        {
            ASSERT_EQ (full[i].state, StepState::note);
            EXPECT_EQ (degreeOf (aMinor, full[i].note), 0) << "step " << i;
        }
        for (std::size_t i = 11; i < 16; ++i)
            EXPECT_EQ (full[i], before[i]) << "step past the count " << i;

        s.density = 0.0;
        for (std::size_t i = 0; i < 11; ++i)
            EXPECT_EQ (unpackSteps (R::generateFromDials (base, seed, s, aMinor, even))[i].state, StepState::rest);

        // With ties 1 every sounding step that follows a sounding step is a tie; one that follows
        // a rest is a note, whatever the tie dial.
        s.density = 0.6;
        s.ties = 1.0;
        const auto tied = unpackSteps (R::generateFromDials (base, seed, s, aMinor, even));
        for (std::size_t i = 0; i < 11; ++i)
        {
            if (tied[i].state == StepState::rest)
                continue;
            // Step 0 has nothing before it, so it is never a tie: the pattern does not wrap round
            // to its last step here. A run of sounding steps therefore begins with one note and
            // goes on in ties.
            const bool afterSound = i > 0 && tied[i - 1].state != StepState::rest;
            EXPECT_EQ (tied[i].state, afterSound ? StepState::tie : StepState::note) << "step " << i;
        }
    }
}

TEST (GenerateFromDials, DrawsOnlyWeightedScaleNotesInRange)
{
    // Degrees are relative to the root A, so the weight at index 3 belongs to C and the one at
    // index 7 to E.
    const auto weights = weightsOf ({ 1, 0, 0, 2, 0, 0, 0, 1 }, 0);   // A, C and E of A minor
    RandomizerSettings s;
    s.randomOctaves = 0b111111;
    s.octave.fill (0.9);
    s.roots = 0.0;

    for (std::uint64_t seed = 0; seed < 50; ++seed)
    {
        const auto result = R::generateFromDials (makeEmptyPattern(), seed, s, aMinor, weights);
        for (const auto& step : unpackSteps (result))
        {
            // The default density and ties leave no rests or ties, so sixteen pitches are checked
            // for each seed.
            ASSERT_EQ (step.state, StepState::note);
            EXPECT_LE (step.note, 48);
            const auto d = degreeOf (aMinor, step.note);
            EXPECT_TRUE (d == 0 || d == 3 || d == 7) << int (step.note);
        }
        EXPECT_EQ (result, R::generateFromDials (makeEmptyPattern(), seed, s, aMinor, weights));
    }
    EXPECT_NE (R::generateFromDials (makeEmptyPattern(), 1, s, aMinor, weights),
               R::generateFromDials (makeEmptyPattern(), 2, s, aMinor, weights));

    // With no weight at all every note is the root.
    for (const auto& step : unpackSteps (R::generateFromDials (makeEmptyPattern(), 3, s, aMinor, weightsOf ({}, 0))))
        EXPECT_EQ (degreeOf (aMinor, step.note), 0);
}

TEST (ShapePattern, EqualSettingsReturnTheBase)
{
    const auto base = mixedPattern();
    // Shaping works from the difference between the old and the new settings. Where they are equal
    // there is nothing to do, and the seed must not matter.
    for (std::uint64_t seed : { 0ull, 9ull, ~0ull })
        EXPECT_EQ (R::shapePattern (base, seed, busySettings(), busySettings(), cMajor, even), base);

    // A dial turned away changes the pattern; turned back, the base returns.
    auto away = busySettings();
    away.accents = 1.0;
    EXPECT_NE (R::shapePattern (base, 4, busySettings(), away, cMajor, even), base);
    // Shaping starts from the same base each time and not from its own last result. That is why
    // moving a dial away and back loses nothing.
    EXPECT_EQ (R::shapePattern (base, 4, busySettings(), busySettings(), cMajor, even), base);
}

TEST (ShapePattern, LoweringDensityRemovesNotesAndTheirTiesOnly)
{
    // Sixteen notes, every other one held by a tie.
    const auto base = sketch ("30a - 31 - 33s - 35 - 36 - 38a - 40s - 41 -");
    const auto before = unpackSteps (base);
    RandomizerSettings old;
    auto half = old;
    // Each step compares a number fixed by the seed with how far the dial fell. A larger fall can
    // therefore only add to the removed notes, which the thinner pattern below checks.
    half.density = 0.5;
    auto quarter = old;
    quarter.density = 0.25;

    int removed = 0;
    for (std::uint64_t seed = 0; seed < 100; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto shaped = unpackSteps (R::shapePattern (base, seed, old, half, cMajor, even));
        const auto thinner = unpackSteps (R::shapePattern (base, seed, old, quarter, cMajor, even));
        for (std::size_t i = 0; i < 16; i += 2)
        {
            if (shaped[i].state == StepState::rest)
            {
                ++removed;
                // The tie goes with its note. Left behind, it would follow a rest and hold
                // nothing.
                EXPECT_EQ (shaped[i + 1].state, StepState::rest);
                // Lowering the dial further removes every note the smaller change removed.
                EXPECT_EQ (thinner[i].state, StepState::rest);
            }
            else
            {
                EXPECT_EQ (shaped[i], before[i]);
                EXPECT_EQ (shaped[i + 1].state, StepState::tie);
            }
        }
    }
    // There are 8 notes over 100 seeds, 800 in all, and halving the density should remove about
    // 400. The bounds allow a fifth either way.
    EXPECT_GT (removed, 320);
    EXPECT_LT (removed, 480);
}

TEST (ShapePattern, GoldenReshapeAndRaisedRoots)
{
    const auto base = R::generateFromDials (makeEmptyPattern(), 0xC0FFEE, busySettings(), cMajor, even);
    // Against busySettings, density, slides, roots and C's octave share go up, while ties, accents
    // and the other octave shares go down. One golden line thus pins both directions.
    auto now = dials (0.9, 0.1, 0.8, 0.1, 0.6, 0b111110, 0.1);
    now.octave[0] = 0.9;
    EXPECT_EQ (sketchOf (R::shapePattern (base, 99, busySettings(), now, cMajor, even)),
               "12s 29 . 48 35s 35s 36 29s 0s 33 48s 48 33s 31s 48 33s");

    // Roots at 1: every note of the base moves to the root of its octave.
    auto rooted = busySettings();
    rooted.roots = 1.0;
    const auto shaped = unpackSteps (R::shapePattern (base, 5, busySettings(), rooted, cMajor, even));
    const auto steps = unpackSteps (base);
    for (std::size_t i = 0; i < 16; ++i)
        if (steps[i].state == StepState::note)
        {
            // Taking the degree off gives the root of the same octave: 43 is degree 7 over C, so
            // 43 - 7 = 36.
            EXPECT_EQ (shaped[i].note, steps[i].note - degreeOf (cMajor, steps[i].note)) << "step " << i;
        }
}

TEST (ShapePattern, LoweredOctaveSharesPullNotesToTheHomeOctave)
{
    // C2 and C3 are used equally often, so the lower octave is home: with C's octave share
    // lowered to 0 every C3 comes down, and the C2s stay.
    const auto base = sketch ("24 36 24 36a 36s");
    // Index 0 is the root's degree, here C. Falling from 1 to 0 is a full decrease, so each C
    // outside the home octave has to move, whatever the seed.
    RandomizerSettings old;
    old.octave[0] = 1.0;
    auto now = old;
    now.octave[0] = 0.0;
    const auto twoEach = sketch ("24 36 24 36");
    for (std::uint64_t seed = 0; seed < 20; ++seed)
    {
        // With 24 and 36 used twice each, the tie goes to the lower one. The other pattern has
        // three 36s, counting those with flags, against two 24s, and its flags stay where they
        // were.
        EXPECT_EQ (sketchOf (R::shapePattern (twoEach, seed, old, now, cMajor, even)), padded ("24 24 24 24"));
        // With C3 the more used octave, it is home and the C2s go up instead.
        EXPECT_EQ (sketchOf (R::shapePattern (base, seed, old, now, cMajor, even)), padded ("36 36 36 36a 36s"));
    }
}

TEST (RandomizeLane, RedrawsOneLaneOfThePlayingNotes)
{
    const auto pattern = mixedPattern (12);
    const auto before = unpackSteps (pattern);

    for (std::uint64_t seed = 0; seed < 20; ++seed)
    {
        SCOPED_TRACE (seed);
        // The kind picks the lane: 0 ties, 1 slides, 2 accents. Probabilities 0 and 1 make the
        // outcome certain, so each seed must give the same flags.
        for (const auto& [kind, probability] : { std::pair { 1, 0.0 }, { 1, 1.0 }, { 2, 0.0 }, { 2, 1.0 } })
        {
            const auto steps = unpackSteps (R::randomizeLane (pattern, seed, kind, probability));
            for (std::size_t i = 0; i < 12; ++i)
            {
                EXPECT_EQ (steps[i].state, before[i].state);
                if (before[i].state == StepState::note)
                {
                    EXPECT_EQ (kind == 1 ? steps[i].slide : steps[i].accent, probability > 0.5 ? 1 : 0);
                }
            }
            for (std::size_t i = 12; i < 16; ++i)
                EXPECT_EQ (steps[i], before[i]);
        }

        // Ties at 0: every tie resolved, the orphan one (after a rest) to a rest.
        EXPECT_EQ (sketchOf (R::randomizeLane (pattern, seed, 0, 0.0)),
                   padded ("36as 36 . 40 43s 43 43 . 48a 0 . . 31 33a 35s 24"));
        // Ties at 1: every note that follows a sound is tied.
        EXPECT_EQ (sketchOf (R::randomizeLane (pattern, seed, 0, 1.0)),
                   padded ("36as - . 40 - - - . 48a - . . 31 33a 35s 24"));
    }

    EXPECT_EQ (sketchOf (R::randomizeLane (R::generateFromDials (makeEmptyPattern(), 0xC0FFEE, busySettings(), cMajor, even), 7, 0, 0.5)),
               "12as . . . 35s - 17a 29s . 45 . 36a . 31s 43a -");
    // An unknown kind changes nothing.
    for (const auto kind : { -1, 3, INT_MAX })
        EXPECT_EQ (R::randomizeLane (pattern, 1, kind, 1.0), pattern);
}

TEST (RandomizePitches, NewPitchesInTheirRows)
{
    const auto pattern = mixedPattern (14);
    const auto before = unpackSteps (pattern);
    // One octave row for each step. Rows that differ at steps 3, 9 and 12 show that the row is
    // looked up by step and not by counting notes.
    OctaveRows rows;
    rows.fill (2);
    rows[3] = 1;
    rows[9] = 3;
    rows[12] = -1;   // below C0 from C: folds up into 0-11

    for (std::uint64_t seed = 0; seed < 30; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto all = unpackSteps (R::randomizeAllNotes (pattern, seed, cMajor, even, rows, 0.2));
        const auto some = unpackSteps (R::randomizeNotePitches (pattern, seed, cMajor, even, rows, 0.2));
        for (std::size_t i = 0; i < 14; ++i)
        {
            ASSERT_EQ (all[i].state, StepState::note);
            // Dividing by 12 gives the row only because the root is C; another root would have to
            // be subtracted first.
            EXPECT_EQ (all[i].note / 12, rows[i] < 0 ? 0 : rows[i]);
            EXPECT_TRUE (isInScale (cMajor, all[i].note));
            const bool wasNote = before[i].state == StepState::note;
            // A step that was a tie or a rest becomes a note without flags, whatever its unpacked
            // accent and slide held before.
            EXPECT_EQ (all[i].accent, wasNote ? before[i].accent : 0);
            EXPECT_EQ (all[i].slide, wasNote ? before[i].slide : 0);

            EXPECT_EQ (some[i].state, before[i].state);
            if (wasNote)
            {
                // Both operations draw the same pitch at the same step, although one of them skips
                // ties and rests. The draw depends on the seed and the step, not on how many notes
                // came before.
                EXPECT_EQ (some[i], all[i]);
            }
        }
        for (std::size_t i = 14; i < 16; ++i)
        {
            EXPECT_EQ (all[i], before[i]);
            EXPECT_EQ (some[i], before[i]);
        }
    }

    const auto base = R::generateFromDials (makeEmptyPattern(), 0xC0FFEE, busySettings(), cMajor, even);
    // The rows show in the result: step 3 is 21 in row 1, step 9 is 45 in row 3, and step 12 is 4,
    // folded up from row -1.
    EXPECT_EQ (sketchOf (R::randomizeAllNotes (base, 11, cMajor, even, rows, 0.2)),
               "24as 24 24 21 28s 24 28a 33s 24 45 24 35a 4 35s 24a 24s");
}

TEST (RandomizeOctaves, KeepsDegreesAndDrawsAllowedRows)
{
    const auto pattern = mixedPattern();
    const auto before = unpackSteps (pattern);
    RandomizerSettings none;
    none.randomOctaves = 0;
    // With no octave allowed the notes stay where they are. chooseOctavePitch would instead send
    // them to row 2.
    EXPECT_EQ (R::randomizeOctaves (pattern, 3, 0, none), pattern);

    RandomizerSettings low;
    low.randomOctaves = 0b000110;   // rows 0 and 1
    for (std::uint64_t seed = 0; seed < 30; ++seed)
    {
        // The root is F here, so row 0 covers pitches 5-16 and row 1 covers 17-28. That catches
        // code that counts its octaves from C.
        const auto steps = unpackSteps (R::randomizeOctaves (pattern, seed, 5, low));
        for (std::size_t i = 0; i < 16; ++i)
        {
            ASSERT_EQ (steps[i].state, before[i].state);
            if (before[i].state != StepState::note)
                continue;
            EXPECT_EQ (degreeOf ({ 5, 0 }, steps[i].note), degreeOf ({ 5, 0 }, before[i].note));
            // Adding 12 before dividing and taking 1 off afterwards rounds down below the root.
            // Pitch 4 gives 11 / 12 - 1 = -1, while (4 - 5) / 12 would be cut to 0 and pass for
            // row 0.
            const auto row = (steps[i].note - 5 + 12) / 12 - 1;
            EXPECT_TRUE (row == 0 || row == 1) << "step " << i << " pitch " << int (steps[i].note);
        }
    }

    const auto base = R::generateFromDials (makeEmptyPattern(), 0xC0FFEE, busySettings(), cMajor, even);
    // Flags, rests and the tie stay in place. The first note goes from 12as to 0as, one octave
    // down.
    EXPECT_EQ (sketchOf (R::randomizeOctaves (base, 13, 0, busySettings())),
               "0as . . . 11s - 5a 41s . 9 . 24a . 7s 19a 45s");
}

TEST (MutatePattern, NoAmountNoChange)
{
    const auto pattern = mixedPattern();
    // NaN makes every ordered comparison false, so a plain test for amount <= 0 would let it
    // through. It has to count as no change.
    for (const auto amount : { 0.0, -0.5, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        for (std::uint64_t seed = 0; seed < 10; ++seed)
            EXPECT_EQ (R::mutatePattern (pattern, seed, amount, false, cMajor, even), pattern);
}

TEST (MutatePattern, GoldenEvolveAndKeptRoots)
{
    const auto base = R::generateFromDials (makeEmptyPattern(), 0xC0FFEE, busySettings(), cMajor, even);
    // Moves go to neighbouring scale notes or further: 12 goes to 11 and 36 to 35, but the last
    // note drops from 33 to 21. Step 13 keeps its pitch and only gains an accent.
    EXPECT_EQ (sketchOf (R::mutatePattern (base, 5, 0.8, false, cMajor, even)),
               "11as . . . 33s - 19a 29s . 45 . 35a . 31as 43a 21as");

    // Roots (every C here) never move or drop with keepRoots, but their flags may still flip.
    const auto roots = sketch ("24 12a 36s 0 48 24 12 36 0 48 24 12 36 0 48 24");
    const auto before = unpackSteps (roots);
    int flips = 0;
    for (std::uint64_t seed = 0; seed < 60; ++seed)
    {
        const auto steps = unpackSteps (R::mutatePattern (roots, seed, 1.0, true, cMajor, even));
        for (std::size_t i = 0; i < 16; ++i)
        {
            ASSERT_EQ (steps[i].state, StepState::note);
            EXPECT_EQ (steps[i].note, before[i].note);
            // Each comparison adds 0 or 1, so a step counts up to two flips. The total must be
            // above 0 to show that mutation ran at all and that the kept pitches are not just an
            // untouched pattern.
            flips += (steps[i].accent != before[i].accent) + (steps[i].slide != before[i].slide);
        }
    }
    EXPECT_GT (flips, 0);
}

TEST (MutatePattern, ANoteHeldByATieNeverDrops)
{
    // Every note is followed by a tie, except the last playing one, which may drop: the tie
    // after it lies past the step count.
    const auto pattern = sketch ("30 - 31 - 33 - 35 - 36 - 38 - 40 - 41 -", 15);
    int lastDropped = 0;
    for (std::uint64_t seed = 0; seed < 300; ++seed)
    {
        const auto steps = unpackSteps (R::mutatePattern (pattern, seed, 1.0, false, cMajor, even));
        for (std::size_t i = 0; i < 14; i += 2)
            ASSERT_EQ (steps[i].state, StepState::note) << "seed " << seed << " step " << i;
        lastDropped += steps[14].state == StepState::rest ? 1 : 0;
    }
    // Makes sure that drops happen at full amount. Without it the checks on the held notes would
    // pass even if nothing was ever dropped.
    EXPECT_GT (lastDropped, 0);
}

TEST (MutatePattern, RestsFillOnlyAfterAnEarlierNote)
{
    // Nothing but rests and ties before step 6: those rests never fill; later ones may.
    const auto pattern = sketch (". . - . - . 30 . . . . . . . . .");
    int filledLater = 0;
    for (std::uint64_t seed = 0; seed < 300; ++seed)
    {
        const auto steps = unpackSteps (R::mutatePattern (pattern, seed, 1.0, false, cMajor, even));
        for (std::size_t i = 0; i < 6; ++i)
            ASSERT_NE (steps[i].state, StepState::note) << "seed " << seed << " step " << i;
        for (std::size_t i = 7; i < 16; ++i)
            if (steps[i].state == StepState::note)
            {
                ++filledLater;
                // A fill is one scale degree away from the input's note. It must not build on an
                // earlier fill, because a second move from 29 or 31 could reach 28 or 33.
                EXPECT_TRUE (steps[i].note == 29 || steps[i].note == 31) << int (steps[i].note);
                EXPECT_EQ (steps[i].accent, 0);
                EXPECT_EQ (steps[i].slide, 0);
            }
    }
    EXPECT_GT (filledLater, 0);
}

TEST (RandomizerProperties, EveryOperationGivesAPlayablePatternAndKeepsLockedSteps)
{
    // A sweep over seeds, scales and inputs: every result packs back to itself, its note steps
    // stay in 0-48 when the input's did, the same seed gives the same pattern, and fully locked
    // steps come through applyLocks exactly as they were.
    const ScaleSpec scales[] = { cMajor, aMinor, ScaleSpec { 6, 0x001 }, noScale, ScaleSpec { 11, 0xfff } };
    // The last input plays a single step but holds ties and a 48 after it, so operations meet
    // filled steps past a very short count.
    const Pattern inputs[] = { mixedPattern(), mixedPattern (7), makeEmptyPattern(), sketch ("0 - - 48 - -", 1) };
    // The locked steps lie inside and beyond the shorter counts of 7 and 1. Step 15 plays only in
    // the full-length inputs.
    StepLocks locks;
    for (const auto s : { 0, 3, 5, 8, 15 })
        locks.setStep (s, true);

    // Far from busySettings on all dials but slides, so shaping towards it and back runs both the
    // raising and the lowering paths.
    const auto moved = dials (0.2, 0.9, 0.5, 1.0, 0.0, 0xff, 1.0);   // bits 6 and 7 set too

    for (const auto& scale : scales)
        for (const auto& input : inputs)
            for (std::uint64_t seed = 0; seed < 12; ++seed)
            {
                const auto rows = stepOctaveRows (input, OctaveBands { 0, 1, 2, 3, 4, 127, 127, 2, 1, 0, 3, 4, 2, 2, 1, 127 }, scale.root);
                // The order matters: the checks at the end compare entries 0, 1 and 8 with the
                // repeated runs. A new operation belongs after the last entry, or those indices
                // have to move with it.
                const std::pair<const char*, Pattern> results[] = {
                    { "generate", R::generateFromDials (input, seed, busySettings(), scale, even) },
                    { "shape", R::shapePattern (input, seed, busySettings(), moved, scale, even) },
                    { "shape back", R::shapePattern (input, seed, moved, RandomizerSettings {}, scale, even) },
                    { "ties", R::randomizeLane (input, seed, 0, 0.5) },
                    { "slides", R::randomizeLane (input, seed, 1, 0.5) },
                    { "all notes", R::randomizeAllNotes (input, seed, scale, even, rows, 0.3) },
                    { "pitches", R::randomizeNotePitches (input, seed, scale, even, rows, 0.3) },
                    { "octaves", R::randomizeOctaves (input, seed, scale.root, moved) },
                    { "evolve", R::mutatePattern (input, seed, 1.0, false, scale, even) },
                };
                const std::pair<const char*, Pattern> again[] = {
                    { "generate", R::generateFromDials (input, seed, busySettings(), scale, even) },
                    { "shape", R::shapePattern (input, seed, busySettings(), moved, scale, even) },
                    { "evolve", R::mutatePattern (input, seed, 1.0, false, scale, even) },
                };

                const auto reference = unpackSteps (input);
                for (const auto& [name, result] : results)
                {
                    SCOPED_TRACE (testing::Message() << name << " seed " << seed << " root " << scale.root
                                                     << " input " << sketchOf (input));
                    // Packing the unpacked steps must change nothing. This catches leftover values
                    // in the packed form that the step view does not show.
                    EXPECT_EQ (packSteps (result, unpackSteps (result)), result);
                    EXPECT_EQ (result.stepCount, input.stepCount);
                    for (const auto& step : unpackSteps (result))
                        if (step.state == StepState::note)
                        {
                            EXPECT_LE (step.note, 48);
                        }

                    // Locks are applied after an operation, which itself knows nothing of them.
                    // The input supplies the locked steps, so the pattern from before the change
                    // has to be kept until then.
                    const auto kept = unpackSteps (applyLocks (input, result, locks, rows, scale.root));
                    // Whole steps are compared: state, pitch and flags, including locked steps
                    // past the count.
                    for (const std::size_t s : { 0u, 3u, 5u, 8u, 15u })
                        EXPECT_EQ (kept[s], reference[s]) << "locked step " << s;
                }
                // These three runs used the same arguments as the first ones. A difference would
                // mean that a draw depends on something kept between calls.
                EXPECT_EQ (results[0].second, again[0].second);
                EXPECT_EQ (results[1].second, again[1].second);
                EXPECT_EQ (results[8].second, again[2].second);
            }
}
