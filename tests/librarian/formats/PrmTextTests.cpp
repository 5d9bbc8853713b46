// The TB-03 pattern text: lexing, parsing, every refusal sentence, warnings and the writer.
#include <gtest/gtest.h>

#include "librarian/formats/PrmText.h"

#include <stdexcept>

using namespace qarn;

namespace
{
    // The number and the fields go in unchecked, so tests can also build lines that the parser
    // must refuse, such as STEP 17.
    std::string stepLine (int k, const std::string& fields)
    {
        return "STEP " + std::to_string (k) + "\t= " + fields + "\n";
    }

    // A file as the hardware writes it, with one line replaced (1-based; 0 replaces none) and
    // text appended.
    std::string hardwareText (int replacedLine = 0, const std::string& replacement = {})
    {
        std::vector<std::string> lines { "END_STEP\t= 15\n", "TRIPLET\t= 0\n" };
        // Step 3 is the one note, with an accent; the other steps are rests in the form the
        // hardware gives them.
        for (int k = 1; k <= 16; ++k)
            lines.push_back (stepLine (k, k == 3 ? "STATE=1 NOTE=36 ACCENT=1 SLIDE=0" : "STATE=0 NOTE=48 ACCENT=0 SLIDE=0"));
        // The replacement is taken whole, so it must bring its own line feed. An empty one removes
        // the line, which is how the 17-line case is made. The number must not go above 18, as the
        // index is not checked.
        if (replacedLine > 0)
            lines[static_cast<std::size_t> (replacedLine - 1)] = replacement;

        std::string text;
        for (const auto& line : lines)
            text += line;
        return text;
    }
}

// Each text is compared with the full sentence of its refusal, so the table also fixes which check
// speaks first when several could. A file with Windows line endings, for instance, is refused for
// its carriage return and not for having two lines instead of 18.
TEST (PrmText, LexAndParseRefusalsNameTheirLine)
{
    auto noFinalLineFeed = hardwareText();
    noFinalLineFeed.pop_back();

    const struct
    {
        const char* name;
        // A std::string, because the UTF-16 cases hold zero bytes and need an explicit length: 14
        // bytes for the whole text, 13 to stop right after the 0x0a. Their literals are split on
        // purpose. Joined up, \xfe would take the E after it as another hex digit, and \0 followed
        // by 1 would become the single octal escape \01.
        std::string text;
        // Bytes that are not valid text are shown as '?', as in "?ND_STEP", while a valid
        // byte-order mark is quoted as it is. For a wrong key only the name is quoted, so
        // "END_STEP 1" is reported as END_STEP found where END_STEP was expected. A number past a
        // million is called no whole number rather than out of range, because the number reader
        // itself refuses it.
        std::string error;
    } cases[] = {
        { "empty", "", "The file is empty." },
        { "one line feed", "\n", "Line 1 is empty." },
        { "over 64 KB", std::string (64 * 1024 + 1, 'x'), "The file is over 64 KB, too large to be a TB-03 pattern file." },
        { "windows line endings", "END_STEP\t= 15\r\nTRIPLET\t= 0\r\n", "Line 1: found a carriage return. TB-03 files use LF line endings only." },
        { "carriage return on line 3", hardwareText (3, "STEP 1\t= STATE=0\r\n"), "Line 3: found a carriage return. TB-03 files use LF line endings only." },
        { "no final line feed", noFinalLineFeed, "The file does not end with a newline; every TB-03 file does." },
        { "empty line", hardwareText (2, "\n"), "Line 2 is empty." },
        { "no tab", hardwareText (1, "END_STEP = 15\n"), "Line 1: no tab found. The key and value are separated by a tab." },
        { "two tabs", hardwareText (1, "END_STEP\t= 15\t\n"), "Line 1: more than one tab. Each line has exactly one." },
        { "no space after =", hardwareText (1, "END_STEP\t=15\n"), "Line 1: expected \"= \" after the tab, found '=' then '1'." },
        { "nothing after the tab", hardwareText (1, "END_STEP\t\n"), "Line 1: expected \"= \" after the tab, found nothing." },
        { "one character after the tab", hardwareText (1, "END_STEP\t=\n"), "Line 1: expected \"= \" after the tab, found '='." },
        { "space then a digit", hardwareText (1, "END_STEP\t 5\n"), "Line 1: expected \"= \" after the tab, found a space then '5'." },
        { "byte of another character", hardwareText (1, "END_STEP\t\xc3\xa9\n"), "Line 1: expected \"= \" after the tab, found '?' then '?'." },
        { "key with a trailing space", hardwareText (5, "STEP 3 \t= STATE=0 NOTE=48 ACCENT=0 SLIDE=0\n"), "Line 5: \"STEP 3 \" does not end in a whole number." },
        { "key with a blank first", hardwareText (5, " x\t= 1\n"), "Line 5: \" x\" does not end in a whole number." },
        { "empty key", hardwareText (5, "\t= 1\n"), "Line 5: the key is empty." },
        { "empty key name with a number", hardwareText (5, " 3\t= 1\n"), "Line 5: the key is empty." },
        { "17 lines", hardwareText (18, ""), "Expected 18 lines (2 header and 16 steps), found 17." },
        { "19 lines", hardwareText() + stepLine (17, "STATE=0 NOTE=48 ACCENT=0 SLIDE=0"), "Expected 18 lines (2 header and 16 steps), found 19." },
        { "END_STEP with an index", hardwareText (1, "END_STEP 1\t= 15\n"), "Line 1: expected \"END_STEP\", found \"END_STEP\"." },
        { "another first key", hardwareText (1, "TRIPLET\t= 0\n"), "Line 1: expected \"END_STEP\", found \"TRIPLET\"." },
        { "END_STEP 1e2", hardwareText (1, "END_STEP\t= 1e2\n"), "Line 1: END_STEP is \"1e2\", which is not a whole number." },
        { "END_STEP 16", hardwareText (1, "END_STEP\t= 16\n"), "Line 1: END_STEP is 16, outside 0-15. It is a zero-based index, so a 16-step pattern writes 15." },
        { "END_STEP -1", hardwareText (1, "END_STEP\t= -1\n"), "Line 1: END_STEP is -1, outside 0-15. It is a zero-based index, so a 16-step pattern writes 15." },
        { "END_STEP past a million", hardwareText (1, "END_STEP\t= 1000001\n"), "Line 1: END_STEP is \"1000001\", which is not a whole number." },
        { "TRIPLET with an index", hardwareText (2, "TRIPLET 2\t= 0\n"), "Line 2: expected \"TRIPLET\", found \"TRIPLET\"." },
        { "TRIPLET 2", hardwareText (2, "TRIPLET\t= 2\n"), "Line 2: TRIPLET is \"2\", expected 0 or 1." },
        { "TRIPLET 00", hardwareText (2, "TRIPLET\t= 00\n"), "Line 2: TRIPLET is \"00\", expected 0 or 1." },
        { "a step of another name", hardwareText (7, "STOP 5\t= STATE=0\n"), "Line 7: expected \"STEP 5\", found \"STOP\"." },
        { "a step without number", hardwareText (7, "STEP\t= STATE=0\n"), "Line 7: expected STEP 5, found STEP with no number. Steps are written in order, 1 to 16." },
        { "steps out of order", hardwareText (7, stepLine (6, "STATE=0 NOTE=48 ACCENT=0 SLIDE=0")),
          "Line 7: expected STEP 5, found STEP 6. Steps are written in order, 1 to 16." },
        { "a trailing space in a value", hardwareText (5, "STEP 3\t= STATE=0 NOTE=48 ACCENT=0 SLIDE=0 \n"),
          "Line 5: found two spaces in a row; fields are separated by exactly one." },
        { "two spaces", hardwareText (5, "STEP 3\t= STATE=0  NOTE=48 ACCENT=0 SLIDE=0\n"), "Line 5: found two spaces in a row; fields are separated by exactly one." },
        { "an empty value", hardwareText (5, "STEP 3\t= \n"), "Line 5: found two spaces in a row; fields are separated by exactly one." },
        { "a field without =", hardwareText (5, "STEP 3\t= STATE=0 NOTE\n"), "Line 5: \"NOTE\" is not a KEY=value pair." },
        { "a field starting with =", hardwareText (5, "STEP 3\t= =0\n"), "Line 5: \"=0\" is not a KEY=value pair." },
        { "a field ending with =", hardwareText (5, "STEP 3\t= STATE=\n"), "Line 5: \"STATE=\" is not a KEY=value pair." },
        { "ending with = after an earlier =", hardwareText (5, "STEP 3\t= A=B=\n"), "Line 5: \"A=B=\" is not a KEY=value pair." },
        { "ending with two =", hardwareText (5, "STEP 3\t= STATE==\n"), "Line 5: \"STATE==\" is not a KEY=value pair." },
        { "two =", hardwareText (5, "STEP 3\t= STATE=0=1\n"), "Line 5: \"STATE=0=1\" has more than one '='." },
        { "two = in a row inside", hardwareText (5, "STEP 3\t= STATE==1\n"), "Line 5: \"STATE==1\" has more than one '='." },
        { "STATE 3", hardwareText (5, "STEP 3\t= STATE=3 NOTE=48 ACCENT=0 SLIDE=0\n"), "Line 5: STATE is \"3\", expected 0 (rest), 1 (note) or 2 (tie)." },
        { "STATE x", hardwareText (5, "STEP 3\t= STATE=x NOTE=48 ACCENT=0 SLIDE=0\n"), "Line 5: STATE is \"x\", expected 0 (rest), 1 (note) or 2 (tie)." },
        { "NOTE 128", hardwareText (5, "STEP 3\t= STATE=1 NOTE=128 ACCENT=0 SLIDE=0\n"), "Line 5: NOTE is 128, outside the MIDI range 0-127." },
        { "NOTE -1", hardwareText (5, "STEP 3\t= STATE=1 NOTE=-1 ACCENT=0 SLIDE=0\n"), "Line 5: NOTE is -1, outside the MIDI range 0-127." },
        { "NOTE 1e2", hardwareText (5, "STEP 3\t= STATE=1 NOTE=1e2 ACCENT=0 SLIDE=0\n"), "Line 5: NOTE is \"1e2\", which is not a whole number." },
        { "NOTE +5", hardwareText (5, "STEP 3\t= STATE=1 NOTE=+5 ACCENT=0 SLIDE=0\n"), "Line 5: NOTE is \"+5\", which is not a whole number." },
        { "ACCENT true", hardwareText (5, "STEP 3\t= STATE=1 NOTE=36 ACCENT=true SLIDE=0\n"), "Line 5: ACCENT is \"true\", expected 0 or 1." },
        { "SLIDE 2", hardwareText (5, "STEP 3\t= STATE=1 NOTE=36 ACCENT=0 SLIDE=2\n"), "Line 5: SLIDE is \"2\", expected 0 or 1." },
        { "unknown field", hardwareText (5, "STEP 3\t= STATE=1 GATE=1\n"), "Line 5: unknown field \"GATE\". A step has STATE, NOTE, ACCENT and SLIDE." },
        { "unknown field of other bytes", hardwareText (5, "STEP 3\t= STATE=1 \xff=1\n"), "Line 5: unknown field \"?\". A step has STATE, NOTE, ACCENT and SLIDE." },
        { "missing NOTE and SLIDE", hardwareText (7, "STEP 5\t= STATE=0 ACCENT=0\n"), "Line 7: missing NOTE, SLIDE." },
        { "missing all but STATE", hardwareText (7, "STEP 5\t= STATE=0\n"), "Line 7: missing NOTE, ACCENT, SLIDE." },
        { "a byte-order mark is part of the first key", hardwareText (1, "\xef\xbb\xbf"
                                                                         "END_STEP\t= 15\n"),
          "Line 1: expected \"END_STEP\", found \"\xef\xbb\xbf"
          "END_STEP\"." },
        { "latin-1 in a key", hardwareText (1, "\xc9ND_STEP\t= 15\n"), "Line 1: expected \"END_STEP\", found \"?ND_STEP\"." },
        { "UTF-16 text", std::string ("\xff\xfe"
                                      "E\0\t\0=\0 \0"
                                      "1\0\n\0",
                                      14),
          "The file does not end with a newline; every TB-03 file does." },
        { "UTF-16 text cut after a line feed", std::string ("\xff\xfe"
                                                            "E\0\t\0=\0 \0"
                                                            "1\0\n",
                                                            13),
          "Line 1: expected \"= \" after the tab, found '?' then '='." },
    };

    // A refused text must give its error alone, without warnings from the lines read before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = parsePrmText (c.text);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, c.error);
        EXPECT_TRUE (result.warnings.empty());
    }
}

// Covers both directions: the text gives the expected record, and writing that record gives the
// same text back, byte for byte.
TEST (PrmText, HardwareTextReadsAsItsRecord)
{
    const auto result = parsePrmText (hardwareText());
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.error, "");
    EXPECT_TRUE (result.warnings.empty());

    // The end step and the triplet flag are left at their defaults, which must therefore match the
    // END_STEP 15 and TRIPLET 0 of the text.
    PrmRecord expected;
    // The order in a step is state, note, accent, slide.
    for (auto& step : expected.steps)
        step = { 0, 48, false, false };
    // Steps are stored from zero, so index 2 is STEP 3.
    expected.steps[2] = { 1, 36, true, false };
    EXPECT_EQ (result.record, expected);
    EXPECT_EQ (writePrmText (result.record), hardwareText());
}

// Forms the writer would not produce but the parser takes. STATE and NOTE are read as whole
// numbers, so leading zeros pass there; ACCENT and SLIDE are flags and must be exactly 0 or 1,
// which is why the last case pads only the first two.
TEST (PrmText, LenientFormsThatAreStillRead)
{
    const struct
    {
        const char* name;
        std::string text;
        // Only the step on the replaced line is compared; the rest of the text is the same in
        // every case.
        PrmStep step3;
    } cases[] = {
        { "STEP 03 is step 3", hardwareText (5, "STEP 03\t= STATE=1 NOTE=36 ACCENT=1 SLIDE=0\n"), { 1, 36, true, false } },
        { "fields in another order", hardwareText (5, "STEP 3\t= NOTE=40 STATE=2 SLIDE=1 ACCENT=0\n"), { 2, 40, false, true } },
        { "a repeated field replaces the earlier", hardwareText (5, "STEP 3\t= STATE=1 NOTE=30 ACCENT=0 SLIDE=0 NOTE=31\n"), { 1, 31, false, false } },
        { "leading zeros", hardwareText (5, "STEP 3\t= STATE=01 NOTE=007 ACCENT=1 SLIDE=0\n"), { 1, 7, true, false } },
    };

    // A refused text ends the whole test at the ASSERT, since its record would not be worth
    // comparing; the trace then names the case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = parsePrmText (c.text);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.record.steps[2], c.step3);
    }
}

// A rest is read whatever its other fields hold. The flags and the note are judged apart, so one
// step can give two warnings, the one about flags first. When both flags are set they share a
// sentence.
TEST (PrmText, RestsWithOtherValuesAreReadWithWarnings)
{
    const struct
    {
        const char* fields;
        // Compared as a whole, so the order and the number of the warnings count as well as their
        // words.
        std::vector<std::string> warnings;
    } cases[] = {
        { "STATE=0 NOTE=36 ACCENT=1 SLIDE=1",
          { "Step 3 is a rest but has accent and slide set. The TB-03 has not been observed writing that combination.",
            "Step 3 is a rest with NOTE=36; the hardware writes NOTE=48 on every rest. This file was probably not written by a TB-03." } },
        { "STATE=0 NOTE=48 ACCENT=1 SLIDE=0", { "Step 3 is a rest but has accent set. The TB-03 has not been observed writing that combination." } },
        { "STATE=0 NOTE=48 ACCENT=0 SLIDE=1", { "Step 3 is a rest but has slide set. The TB-03 has not been observed writing that combination." } },
        { "STATE=0 NOTE=0 ACCENT=0 SLIDE=0",
          { "Step 3 is a rest with NOTE=0; the hardware writes NOTE=48 on every rest. This file was probably not written by a TB-03." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fields);
        const auto result = parsePrmText (hardwareText (5, stepLine (3, c.fields)));
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.warnings, c.warnings);
        // The record keeps what was read; the writer puts the hardware's rest back.
        EXPECT_EQ (writePrmText (result.record), hardwareText (5, stepLine (3, "STATE=0 NOTE=48 ACCENT=0 SLIDE=0")));
    }
}

// Two layouts: a record of nothing but rests, then one with a changed header, a note and a tie.
TEST (PrmText, WriterLaysOutEighteenLines)
{
    PrmRecord record;
    // Values that no hardware rest has, so the expected text shows that the writer replaces the
    // note and both flags of a rest instead of copying them.
    for (auto& step : record.steps)
        step = { 0, 36, true, true };

    std::string expected = "END_STEP\t= 15\nTRIPLET\t= 0\n";
    for (int k = 1; k <= 16; ++k)
        expected += stepLine (k, "STATE=0 NOTE=48 ACCENT=0 SLIDE=0");
    EXPECT_EQ (writePrmText (record), expected);

    // Zero-based like END_STEP in the file, so 11 means a pattern of 12 steps.
    record.endStep = 11;
    record.triplet = true;
    record.steps[0] = { 1, 127, true, false };
    // A tie, state 2, keeps its note and flags when written; only a rest is put back to fixed
    // values.
    record.steps[1] = { 2, 60, true, true };
    const auto text = writePrmText (record);
    // The two header lines are 14 and 12 characters long, line feeds included, which makes 26.
    EXPECT_EQ (text.substr (0, 26), "END_STEP\t= 11\nTRIPLET\t= 1\n");
    // The two lines are searched for as one string, so they must also follow each other directly.
    EXPECT_NE (text.find ("STEP 1\t= STATE=1 NOTE=127 ACCENT=1 SLIDE=0\nSTEP 2\t= STATE=2 NOTE=60 ACCENT=1 SLIDE=1\n"), std::string::npos);
}

// The helpers behind the parser, called directly for edge values that would be awkward to reach
// through a whole file.
TEST (PrmText, SmallReaders)
{
    const struct
    {
        const char* text;
        // Empty where the text must be refused. The limits of a million on either side are
        // themselves accepted, and the first number past the upper one is not. The number of
        // twenty nines is too big even for 64 bits, so it must be turned down without overflowing
        // on the way. A minus sign is allowed, but not a plus sign, a blank or an exponent.
        std::optional<int> value;
    } numbers[] = { { "0", 0 }, { "007", 7 }, { "-12", -12 }, { "1000000", 1000000 }, { "-1000000", -1000000 }, { "1000001", std::nullopt }, { "99999999999999999999", std::nullopt }, { "-", std::nullopt }, { "", std::nullopt }, { "+1", std::nullopt }, { " 1", std::nullopt }, { "1 ", std::nullopt }, { "1e2", std::nullopt }, { "--1", std::nullopt } };
    for (const auto& n : numbers)
    {
        SCOPED_TRACE (n.text);
        EXPECT_EQ (parsePrmWholeNumber (n.text), n.value);
    }

    // Starts as false so that reading "1" has to change it, and reading "0" after that has to
    // change it back; a reader that left the flag alone would fail.
    bool flag = false;
    EXPECT_TRUE (parsePrmFlag ("1", flag));
    EXPECT_TRUE (flag);
    EXPECT_TRUE (parsePrmFlag ("0", flag));
    EXPECT_FALSE (flag);
    // Flags are stricter than whole numbers: "01" is refused here although parsePrmWholeNumber
    // takes "007".
    for (const auto* refused : { "", "00", "01", "true", "2", " 1" })
        EXPECT_FALSE (parsePrmFlag (refused, flag)) << refused;

    // The states are 0 to 2, so 3 and -1 are the nearest values on either side that must give
    // nothing.
    EXPECT_EQ (prmStepState (2), std::optional<std::uint8_t> (2));
    EXPECT_EQ (prmStepState (3), std::nullopt);
    EXPECT_EQ (prmStepState (-1), std::nullopt);

    // Characters that would be hard to see between quotes get a name, others are quoted, and a
    // zero byte becomes '?'. The same wording appears in the refusals above, as in "found a space
    // then '5'".
    EXPECT_EQ (describePrmChar ('\t'), "a tab");
    EXPECT_EQ (describePrmChar ('\r'), "a carriage return");
    EXPECT_EQ (describePrmChar (' '), "a space");
    EXPECT_EQ (describePrmChar ('x'), "'x'");
    EXPECT_EQ (describePrmChar ('\0'), "'?'");

    PrmRecord record;
    // Zero is set first because it differs from the default of 15. The refused 16 must then leave
    // that zero in place, which shows that a failed call does not touch the record.
    EXPECT_TRUE (setPrmEndStep (record, 0));
    EXPECT_FALSE (setPrmEndStep (record, 16));
    EXPECT_EQ (record.endStep, 0);

    // A step index out of range throws, unlike an end step out of range, which is answered with
    // false.
    EXPECT_THROW (setPrmStep (record, 16, {}), std::out_of_range);
    // EXPECT_THROW looks only at the type of the exception, so the sentence is checked by catching
    // it here.
    try
    {
        (void) prmStepIndex (-1);
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "Pattern step index -1 is outside 0-15; a pattern always has exactly 16 steps.");
    }
}

// The lexer looks at the form of the lines, not at their meaning: three lines are enough, an empty
// value passes, and so does a step number of -3. Refusing those is left to parsePrmText.
TEST (PrmText, LexerSplitsKeysIntoNameAndIndex)
{
    const auto lexed = lexPrmLines ("END_STEP\t= 15\nSTEP 007\t= \nA B\t= 1\n");
    EXPECT_FALSE (lexed.ok);   // "A B" has no whole number after its space
    const auto good = lexPrmLines ("END_STEP\t= 15\nSTEP 007\t= \nSTEP -3\t= x y\n");
    ASSERT_TRUE (good.ok) << good.error;
    // Each entry is the name, the index if the key had one, the value after "= ", and the line
    // number counted from 1. "007" arrives as the number 7, so its zeros are gone by the time the
    // parser compares step numbers.
    EXPECT_EQ (good.lines, (std::vector<PrmLine> { { "END_STEP", std::nullopt, "15", 1 }, { "STEP", 7, "", 2 }, { "STEP", -3, "x y", 3 } }));

    // The entry put in beforehand must be gone afterwards: splitPrmFields replaces what the vector
    // holds and does not append to it.
    std::vector<PrmField> fields { { "stale", "" } };
    std::string error;
    EXPECT_TRUE (splitPrmFields ("STATE=1 NOTE=36", 4, fields, error));
    EXPECT_EQ (fields, (std::vector<PrmField> { { "STATE", "1" }, { "NOTE", "36" } }));
    // The space at the end leaves an empty last field, which is reported with the same sentence as
    // a doubled space. The 4 is only the line number to name in the error.
    EXPECT_FALSE (splitPrmFields ("STATE=1 ", 4, fields, error));
    EXPECT_EQ (error, "Line 4: found two spaces in a row; fields are separated by exactly one.");
}
