// Note names, step words, change lines, the validity check and hexadecimal byte text.
#include <gtest/gtest.h>

#include "domain/PatternText.h"

#include <limits>

using namespace qarn::domain;

namespace
{
    // The note byte goes in as given, bit 7 included, so a case can pass 0x8f and check how the
    // text shows the raw byte.
    PatternStep noteStep (std::uint8_t note, std::uint8_t accent = 0, std::uint8_t slide = 0)
    {
        return { StepState::note, 0, note, accent, slide };
    }

    // Sixteen C2 notes, so that every step is compared on its bytes.
    Pattern c2Notes()
    {
        Pattern p;
        // The stored step number counts from 0, while the change lines count from 1: entries[0] is
        // reported as "Step 1".
        for (auto& entry : p.entries)
            entry.note = 24;
        return p;
    }

    // Group and pattern are zero-based here, as the location stores them. The messages show one
    // more than the stored value, so a stored group of 4 reads as 5 and fails the range 1 to 4.
    Pattern withLocation (std::int32_t group, std::int32_t pattern, std::int32_t stepCount = 16)
    {
        auto p = makeEmptyPattern();
        p.stepCount = stepCount;
        p.location = PatternLocation { group, pattern };
        return p;
    }
}

TEST (PatternText, NoteNames)
{
    // The octave is pitch / 12 and the name comes from pitch % 12: 34 = 2 * 12 + 10 gives A#2. B9
    // (119) is the last named pitch; from 120 up the text is "?" and two hexadecimal digits. Bit 7
    // is not stripped at this level, so 0x95 gives "?95" and not A1.
    const struct
    {
        std::uint8_t pitch;
        const char* name;
    } cases[] = {
        { 0, "C0" },
        { 11, "B0" },
        { 12, "C1" },
        { 15, "D#1" },
        { 24, "C2" },
        { 34, "A#2" },
        { 48, "C4" },
        { 119, "B9" },
        { 120, "?78" },
        { 127, "?7F" },
        { 0x95, "?95" },
        { 255, "?FF" },
    };

    for (const auto& c : cases)
    {
        // The widening to int matters for the trace: a std::uint8_t would be streamed as a
        // character, not as a number.
        SCOPED_TRACE (int { c.pitch });
        EXPECT_EQ (noteName (c.pitch), c.name);
    }
}

TEST (PatternText, StepWords)
{
    // Unlike noteName, stepText drops bit 7 before naming the pitch and then adds the raw byte:
    // 0x8f becomes 0x0f = 15, D#1, followed by "(raw 8F)". The flag words follow in the order
    // accent, slide.
    const struct
    {
        const char* name;
        PatternStep step;
        const char* text;
    } cases[] = {
        { "plain note", noteStep (24), "C2" },
        { "accent and slide", noteStep (22, 1, 1), "A#1 accent slide" },
        { "bit 7 shows the raw byte", noteStep (0x8f, 1), "D#1 (raw 8F) accent" },
        { "bit 7 without flags", noteStep (0x98), "C2 (raw 98)" },
        { "any non-zero flag byte counts", noteStep (0, 7, 2), "C0 accent slide" },
        { "tie ignores its bytes", { StepState::tie, -1, 40, 1, 1 }, "tie" },
        { "rest ignores its bytes", { StepState::rest, 3, 40, 1, 1 }, "rest" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (stepText (c.step), c.text);
    }
}

TEST (PatternText, ChangesListCountTripletThenSteps)
{
    const auto before = c2Notes();
    auto after = before;
    // Each edit from here on touches one thing that describeChanges reports, and the edited steps
    // all lie within the shorter count of 4.
    after.stepCount = 4;
    after.triplet = true;
    after.entries[0].note = 0x8f;
    after.entries[2].accent = 1;
    after.entries[3].tie = 1;

    // The order of the lines is part of the contract: step count, then triplet, then steps in
    // rising order. Step 2 is unchanged and gets no line.
    const std::vector<std::string> expected {
        "Step count: 16 -> 4",
        "Triplet: off -> on",
        "Step 1: C2 -> D#1 (raw 8F)",
        "Step 3: C2 -> C2 accent",
        "Step 4: C2 -> tie",
    };
    EXPECT_EQ (describeChanges (before, after), expected);
    EXPECT_FALSE (samePattern (before, after));
    // The text reads from the first argument to the second, so swapping the patterns turns the
    // count line round.
    EXPECT_EQ (describeChanges (after, before).front(), "Step count: 4 -> 16");
}

TEST (PatternText, ChangesOnlyCountWhatPlays)
{
    auto before = c2Notes();
    before.stepCount = 8;
    auto after = before;
    after.entries[11].note = 30;   // step 12, past both step counts

    EXPECT_TRUE (describeChanges (before, after).empty());
    EXPECT_TRUE (samePattern (before, after));

    // Raising one count is enough to bring step 12 into the comparison. The old side is then read
    // past its own count of 8, from its stored entry, which is why the line starts from C2; 30 = 2
    // * 12 + 6 is F#2.
    after.stepCount = 16;
    const std::vector<std::string> expected { "Step count: 8 -> 16", "Step 12: C2 -> F#2" };
    EXPECT_EQ (describeChanges (before, after), expected);
    EXPECT_FALSE (samePattern (before, after));

    // Bytes that do not play: a rest holding an entry, a spare entry, the location.
    const auto rest = makeEmptyPattern();
    // Entry 0 has tie and rest both set, which still reads as a rest, so its pitch 24 must not
    // show up as a change.
    auto holding = rest;
    holding.entries[0] = { 24, 0, 0, 1, 1 };
    holding.entries[15].note = 99;
    holding.location = PatternLocation { 1, 2 };
    // This guards the two checks below: they prove something only if the patterns really differ in
    // their bytes.
    EXPECT_NE (holding, rest);
    EXPECT_TRUE (describeChanges (rest, holding).empty());
    EXPECT_TRUE (samePattern (rest, holding));
}

TEST (PatternText, ChangesWithOutOfRangeStepCounts)
{
    // Counts outside 1-16 (from a bad file) must neither crash nor read past step 16.
    const struct
    {
        // One side is all C2 and the other all rests, so each compared step yields a line. Equal
        // counts add no count line: the two largest values give 16 lines. With 1000 and 16 there
        // are 16 step lines plus one for the count, 17 in all.
        std::int32_t before;
        std::int32_t after;
        std::size_t lines;
    } cases[] = {
        { 0, 0, 0 },
        { -5, -5, 0 },
        { std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(), 0 },
        { std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 16 },
        { 1000, 16, 17 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.before) + " " + std::to_string (c.after));
        auto before = c2Notes();
        before.stepCount = c.before;
        auto after = makeEmptyPattern();
        after.stepCount = c.after;
        EXPECT_EQ (describeChanges (before, after).size(), c.lines);
    }
}

TEST (PatternText, Validation)
{
    constexpr auto maxInt = std::numeric_limits<std::int32_t>::max();
    constexpr auto minInt = std::numeric_limits<std::int32_t>::min();

    // The entry bytes are far outside any pitch or flag value, yet the pattern is valid: only the
    // step count and the location are checked.
    auto oddBytes = c2Notes();
    oddBytes.entries[0] = { 0xff, 9, 9, 9, 9 };

    auto count = [] (std::int32_t n)
    { auto p = makeEmptyPattern(); p.stepCount = n; return p; };

    // Only the first problem is reported, in the order step count, group, pattern number. The
    // cases with several bad values pin that order; an empty text means the pattern is valid.
    const struct
    {
        const char* name;
        Pattern pattern;
        const char* problem;
    } cases[] = {
        { "no location", makeEmptyPattern(), "" },
        { "entry bytes are never judged", oddBytes, "" },
        { "last slot", withLocation (3, 15, 1), "" },
        { "step count 0 as stored", count (0), "Step count is 0; it must be 1 to 16." },
        { "step count 17", count (17), "Step count is 17; it must be 1 to 16." },
        { "negative step count", count (-3), "Step count is -3; it must be 1 to 16." },
        { "group 4 shows as 5", withLocation (4, 0), "Group is 5; it must be 1 to 4." },
        { "pattern -1 shows as 0", withLocation (0, -1), "Pattern number is 0; it must be 1 to 16." },
        { "pattern 16", withLocation (2, 16), "Pattern number is 17; it must be 1 to 16." },
        { "step count first", withLocation (9, 99, 17), "Step count is 17; it must be 1 to 16." },
        { "group before pattern", withLocation (-1, 99), "Group is 0; it must be 1 to 4." },
        // A location read from a file can hold any 32-bit value; one more must not wrap.
        { "largest group", withLocation (maxInt, 0), "Group is 2147483648; it must be 1 to 4." },
        { "largest pattern", withLocation (0, maxInt), "Pattern number is 2147483648; it must be 1 to 16." },
        { "smallest group", withLocation (minInt, 0), "Group is -2147483647; it must be 1 to 4." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (validatePattern (c.pattern), c.problem);
    }
}

TEST (PatternText, HexText)
{
    const std::vector<std::uint8_t> header { 0xf0, 0x00, 0x20, 0x32 };
    EXPECT_EQ (hexBytes (header), "F0 00 20 32");
    // The pointer form reads only as many bytes as the length says, and the separating space
    // stands between bytes, not after the last one.
    EXPECT_EQ (hexBytes (header.data(), 1), "F0");
    EXPECT_EQ (hexBytes (std::vector<std::uint8_t> {}), "");
    EXPECT_EQ (hexBytes (header.data(), 0), "");
    // A null pointer gives empty text even with a length of 5, so the length must not be trusted
    // before the pointer is checked.
    EXPECT_EQ (hexBytes (nullptr, 5), "");

    // A byte takes two digits even when the first is zero, which keeps the columns of a longer
    // text aligned.
    EXPECT_EQ (hexByte (0x00), "00");
    EXPECT_EQ (hexByte (0x0a), "0A");
    EXPECT_EQ (hexByte (0xff), "FF");
}
