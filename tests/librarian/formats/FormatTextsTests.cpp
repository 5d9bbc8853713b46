// Slot labels, dump descriptions, default carried bytes, line splitting and quotable file text.
#include <gtest/gtest.h>

#include "domain/PatternSketch.h"
#include "librarian/formats/FormatTexts.h"

using namespace qarn;

// A group holds 16 slots, the first eight in half A and the next eight in half B, each counted
// from 1. Slot 40 is 2 * 16 + 8: two full groups before it give group 3, and remainder 8 is the
// first of half B, so "3-B1". Slot 64 shows that the group number goes on counting past 4.
TEST (FormatTexts, SlotLabelsNameGroupHalfAndPattern)
{
    const struct
    {
        int slot;
        const char* label;
    } cases[] = { { 0, "1-A1" }, { 7, "1-A8" }, { 8, "1-B1" }, { 15, "1-B8" }, { 16, "2-A1" }, { 40, "3-B1" }, { 63, "4-B8" }, { 64, "5-A1" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        EXPECT_EQ (slotLabel (c.slot), c.label);
    }
}

TEST (FormatTexts, DescribePatternNamesTheAddressAndCountsPlayingNotes)
{
    // Sketch tokens are decimal notes, one per step, and "." is a rest: eight notes, four rests
    // and four notes give the 12 notes in 16 steps.
    const auto twelveNotes = test::sketch ("24 26 28 29 31 33 35 36 . . . . 24 26 28 29");
    auto oneTriplet = test::sketch ("24 - -", 8);
    oneTriplet.triplet = true;

    const struct
    {
        const char* name;
        domain::Pattern pattern;
        // Group byte, then pattern byte, both counted from 0. Groups 0 to 3 with patterns 0 to 15
        // are named counting from 1; when either byte is beyond that, the line shows both as two
        // hex digits.
        std::array<std::uint8_t, 2> address;
        const char* line;
    } cases[] = {
        { "group and pattern", twelveNotes, { 0x00, 0x02 }, "group 1, pattern 3: 12 notes in 16 steps" },
        { "address beyond the unit", oneTriplet, { 0x05, 0x1f }, "address 05 1F: 1 note in 8 steps, triplet" },
        { "group byte 4 is no group 5", test::sketch (""), { 0x04, 0x00 }, "address 04 00: 0 notes in 16 steps" },
        { "pattern byte 16", test::sketch ("24"), { 0x03, 0x10 }, "address 03 10: 1 note in 16 steps" },
        { "last unit slot", test::sketch ("24"), { 0x03, 0x0f }, "group 4, pattern 16: 1 note in 16 steps" },
        { "a tie that opens the pattern is no note", test::sketch ("- . ."), { 0, 0 }, "group 1, pattern 1: 0 notes in 16 steps" },
        { "a span starting at the step count is not counted", test::sketch (". . . . 24 26", 4), { 0, 0 }, "group 1, pattern 1: 0 notes in 4 steps" },
        { "a span running past the step count is", test::sketch (". . . 24 - -", 4), { 0, 0 }, "group 1, pattern 1: 1 note in 4 steps" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        domain::CarriedDumpBytes carried;
        carried.addressBytes = c.address;
        // Set to values that occur in no expected line, so a description that used the head bytes
        // in place of the address would fail.
        carried.headBytes = { 0x55, 0x66 };
        EXPECT_EQ (describePattern (c.pattern, carried), c.line);
    }
}

TEST (FormatTexts, CarriedBytesFromLocationTakeOnlyTheAddress)
{
    auto pattern = test::sketch ("24 26");
    // A pattern without a location gives the default carried bytes, not an error.
    EXPECT_EQ (carriedBytesFromLocation (pattern), domain::CarriedDumpBytes {});

    pattern.location = domain::PatternLocation { 3, 15 };
    domain::CarriedDumpBytes expected;
    // The location is copied as it is, still counted from 0. Only the address is set here, so the
    // comparison also requires every other carried byte to keep its default.
    expected.addressBytes = { 3, 15 };
    EXPECT_EQ (carriedBytesFromLocation (pattern), expected);
}

// A line feed closes a line and does not open a new one: "a\n" is one line, while "\n\n" is two
// empty ones. Text after the last line feed still counts as a line, and a carriage return stays in
// its line.
TEST (FormatTexts, SplitLinesEndsALineAtEveryLineFeed)
{
    using Lines = std::vector<std::string>;
    const struct
    {
        const char* text;
        Lines lines;
    } cases[] = {
        { "", {} },
        { "a", { "a" } },
        { "\n", { "" } },
        { "a\n", { "a" } },
        { "a\n\nb", { "a", "", "b" } },
        { "a\r\nb\r\n", { "a\r", "b\r" } },
        { "\n\n", { "", "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::PrintToString (std::string (c.text)));
        EXPECT_EQ (splitLines (c.text), c.lines);
    }
}

TEST (FormatTexts, QuotableTextKeepsWholeUtf8AndMarksEveryOtherByte)
{
    const struct
    {
        const char* name;
        // Held as std::string because some cases contain a zero byte, which would end a C string
        // early; those give their length explicitly. The UTF-16 literal is split in two since a
        // hex escape would otherwise take in the "a" after it.
        std::string bytes;
        std::string text;
    } cases[] = {
        { "ascii", "tempo=120", "tempo=120" },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9" },
        { "zero byte", std::string ("a\0b", 3), "a?b" },
        // A line break in a quoted text splits the sentence it is quoted in; a tab does not.
        { "control characters", "a\r\nb\tc\x1b\x7f", "a??b\tc??" },
        { "lone continuation byte", "a\x80z", "a?z" },
        { "cut sequence at the end", "ab\xe2\x82", "ab??" },
        { "cut sequence before ascii", "\xe2\x82z", "??z" },
        { "longer form of slash", "\xc0\xaf", "??" },
        { "longer form of a three-byte character", "\xe0\x80\xaf", "???" },
        { "surrogate half", "\xed\xa0\x80", "???" },
        { "above U+10FFFF", "\xf4\x90\x80\x80", "????" },
        { "highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf" },
        { "bytes that never start a character", "\xfe\xff", "??" },
        { "latin-1 text", "caf\xe9", "caf?" },
        { "utf-16 with a byte-order mark", std::string ("\xff\xfe"
                                                        "a\0",
                                                        4),
          "??a?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = quotableText (c.bytes);
        EXPECT_EQ (text, c.text);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size())));
    }
}
