// Patterns to TB-03 records and text and back, the notes on what would be kept differently, and
// the names of TB-03 places.
#include <gtest/gtest.h>

#include "domain/PatternSketch.h"
#include "domain/RandomPatterns.h"
#include "librarian/formats/Tb03Pattern.h"

using namespace qarn;

namespace
{
    // Writes a step the way a line of the file shows it, so a failed comparison names the field
    // that differs.
    std::string stepFields (const PrmStep& step)
    {
        return "STATE=" + std::to_string (step.state) + " NOTE=" + std::to_string (step.note) + " ACCENT=" + (step.accent ? "1" : "0") + " SLIDE=" + (step.slide ? "1" : "0");
    }

    // Lines count from 1. The text must have at least `lineNumber` lines, because the search steps
    // past one newline for each line before it. A last line without a newline is returned up to
    // the end of the text.
    std::string lineOf (const std::string& text, int lineNumber)
    {
        std::size_t start = 0;
        for (int i = 1; i < lineNumber; ++i)
            start = text.find ('\n', start) + 1;
        return text.substr (start, text.find ('\n', start) - start);
    }

    // The text of a record whose steps are given as field texts; the others are hardware rests.
    std::string textWithSteps (std::initializer_list<std::pair<int, std::string>> steps, int endStep = 15)
    {
        // END_STEP is the index of the last step counted from 0, so 15 means sixteen steps. With
        // TRIPLET it makes the two header lines, and the loop adds the sixteen steps the reader
        // insists on.
        std::string text = "END_STEP\t= " + std::to_string (endStep) + "\nTRIPLET\t= 0\n";
        for (int k = 1; k <= 16; ++k)
        {
            std::string fields = "STATE=0 NOTE=48 ACCENT=0 SLIDE=0";
            // Step numbers count from 1. If a number is given twice, the later text wins.
            for (const auto& [number, given] : steps)
                if (number == k)
                    fields = given;
            text += "STEP " + std::to_string (k) + "\t= " + fields + "\n";
        }
        return text;
    }

    // `error` is filled by the conversion and stays empty on success. A failure is recorded here
    // but the record is still returned, so the calling test goes on.
    PrmRecord recordOf (const domain::Pattern& pattern)
    {
        std::string error;
        const auto record = patternToPrm (pattern, error);
        EXPECT_EQ (error, "");
        return record;
    }
}

TEST (Tb03Pattern, PatternToRecord)
{
    // The entry becomes 36 + 128 = 164. Only the lower seven bits are the pitch, so the record
    // must hold 36 + 12 = 48.
    auto withBit7 = test::sketch ("36");
    withBit7.entries[0].note |= 0x80;

    // NOTE is the pitch plus 12, so pitch 0 gives 12 and 48 gives 60. STATE is 0 for a rest, 1 for
    // a note and 2 for a tie. A slide moves from its note to the last tie that follows it: in
    // "30as - - 31" the slide lands on step 3 and the accent stays on step 1. A tie repeats the
    // NOTE it holds, but takes the rest's 48 when it opens the pattern or follows a rest. The last
    // row places the slide on step 16, with no step after it.
    const struct
    {
        const char* name;
        domain::Pattern pattern;
        std::vector<std::string> steps;   // the first steps' fields; the rest are rests
    } cases[] = {
        { "C0 and C4", test::sketch ("0 48"), { "STATE=1 NOTE=12 ACCENT=0 SLIDE=0", "STATE=1 NOTE=60 ACCENT=0 SLIDE=0" } },
        { "bit 7 is not written", withBit7, { "STATE=1 NOTE=48 ACCENT=0 SLIDE=0" } },
        { "a sliding note's slide is on its last tie; ties carry its note and no accent", test::sketch ("30as - - 31"), { "STATE=1 NOTE=42 ACCENT=1 SLIDE=0", "STATE=2 NOTE=42 ACCENT=0 SLIDE=0", "STATE=2 NOTE=42 ACCENT=0 SLIDE=1", "STATE=1 NOTE=43 ACCENT=0 SLIDE=0" } },
        { "a slide without ties stays on its note", test::sketch ("30s 31"), { "STATE=1 NOTE=42 ACCENT=0 SLIDE=1", "STATE=1 NOTE=43 ACCENT=0 SLIDE=0" } },
        { "a tie that opens the pattern", test::sketch ("- 24"), { "STATE=2 NOTE=48 ACCENT=0 SLIDE=0", "STATE=1 NOTE=36 ACCENT=0 SLIDE=0" } },
        { "a tie after a rest", test::sketch ("24 . -"), { "STATE=1 NOTE=36 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=2 NOTE=48 ACCENT=0 SLIDE=0" } },
        { "a slide on the last step stays there", test::sketch (". . . . . . . . . . . . . . 24s -"), { "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=0 NOTE=48 ACCENT=0 SLIDE=0", "STATE=1 NOTE=36 ACCENT=0 SLIDE=0", "STATE=2 NOTE=36 ACCENT=0 SLIDE=1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto record = recordOf (c.pattern);
        // Goes through all sixteen steps, including those past the row's list, so nothing may be
        // left behind after the steps that are named.
        for (std::size_t i = 0; i < 16; ++i)
        {
            SCOPED_TRACE (i + 1);
            EXPECT_EQ (stepFields (record.steps[i]), i < c.steps.size() ? c.steps[i] : "STATE=0 NOTE=48 ACCENT=0 SLIDE=0");
        }
    }

    // Twelve steps give an end step of 11, because the record stores the last index and not the
    // count.
    auto twelve = test::sketch ("24", 12);
    twelve.triplet = true;
    const auto header = recordOf (twelve);
    EXPECT_EQ (header.endStep, 11);
    EXPECT_TRUE (header.triplet);
}

TEST (Tb03Pattern, NotesAboveMidi127CannotBeWritten)
{
    // 115 + 12 = 127 is the highest note that fits and must pass; 116 + 12 = 128 is the first that
    // does not, so the sentence names step 3 and not step 2.
    auto pattern = test::sketch ("24 115 116");
    std::string error;
    (void) patternToPrm (pattern, error);
    EXPECT_EQ (error, "Step 3's note is above MIDI 127, which a TB-03 file cannot hold.");

    const auto text = writePrmPattern (pattern);
    // Nothing is written for a pattern that fails, not even the steps before the bad one.
    EXPECT_EQ (text.text, "");
    EXPECT_EQ (text.error, "Step 3's note is above MIDI 127, which a TB-03 file cannot hold.");
}

TEST (Tb03Pattern, ReadingGivesThePatternAndNotesEveryLineWrittenDifferently)
{
    // A note quotes the line as read beside the line that saving would write, so any difference
    // counts, even one that leaves the music alone such as field order or a leading zero. A slide
    // on a note that ties follow is dropped, because it belongs on the last tie. A tie's own note
    // and accent give way to those the writer would use. A rest with another note gets two notes,
    // one about the hardware and one about the change.
    const struct
    {
        const char* name;
        std::string text;
        std::string steps;   // the pattern's steps in sketch notation
        std::vector<std::string> notes;
    } cases[] = {
        { "C0 and pitch 115", textWithSteps ({ { 1, "STATE=1 NOTE=12 ACCENT=1 SLIDE=0" }, { 2, "STATE=1 NOTE=127 ACCENT=0 SLIDE=0" } }), "0a 115", {} },
        { "a slide on a note that ties follow", textWithSteps ({ { 1, "STATE=1 NOTE=36 ACCENT=0 SLIDE=1" }, { 2, "STATE=2 NOTE=36 ACCENT=0 SLIDE=0" } }), "24 -", { "Kept differently: \"STEP 1\t= STATE=1 NOTE=36 ACCENT=0 SLIDE=1\" would be saved as \"STEP 1\t= STATE=1 NOTE=36 ACCENT=0 SLIDE=0\"." } },
        { "a slide on the last tie", textWithSteps ({ { 1, "STATE=1 NOTE=36 ACCENT=0 SLIDE=0" }, { 2, "STATE=2 NOTE=36 ACCENT=0 SLIDE=1" }, { 3, "STATE=1 NOTE=37 ACCENT=0 SLIDE=0" } }), "24s - 25", {} },
        { "a rest with another note", textWithSteps ({ { 4, "STATE=0 NOTE=36 ACCENT=0 SLIDE=0" } }), "", { "Step 4 is a rest with NOTE=36; the hardware writes NOTE=48 on every rest. This file was probably not written by a TB-03.", "Kept differently: \"STEP 4\t= STATE=0 NOTE=36 ACCENT=0 SLIDE=0\" would be saved as \"STEP 4\t= STATE=0 NOTE=48 ACCENT=0 SLIDE=0\"." } },
        { "a tie with its own note and accent", textWithSteps ({ { 1, "STATE=1 NOTE=36 ACCENT=0 SLIDE=0" }, { 2, "STATE=2 NOTE=40 ACCENT=1 SLIDE=0" } }), "24 -", { "Kept differently: \"STEP 2\t= STATE=2 NOTE=40 ACCENT=1 SLIDE=0\" would be saved as \"STEP 2\t= STATE=2 NOTE=36 ACCENT=0 SLIDE=0\"." } },
        { "fields in another order and leading zeros", textWithSteps ({ { 1, "NOTE=036 STATE=1 SLIDE=0 ACCENT=1" } }), "24a", { "Kept differently: \"STEP 1\t= NOTE=036 STATE=1 SLIDE=0 ACCENT=1\" would be saved as \"STEP 1\t= STATE=1 NOTE=36 ACCENT=1 SLIDE=0\"." } },
        { "a step key with a leading zero", []
          { auto t = textWithSteps ({}); t.replace (t.find ("STEP 3\t"), 7, "STEP 03\t"); return t; }(),
          "",
          { "Kept differently: \"STEP 03\t= STATE=0 NOTE=48 ACCENT=0 SLIDE=0\" would be saved as \"STEP 3\t= STATE=0 NOTE=48 ACCENT=0 SLIDE=0\"." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readPrmPattern (c.text);
        EXPECT_EQ (read.error, "");
        ASSERT_TRUE (read.pattern.has_value());
        // The sketch is padded to full length before comparing, so a row gives only its leading
        // steps and an empty string means rests throughout.
        EXPECT_EQ (test::sketchOf (*read.pattern), test::padded (c.steps));
        EXPECT_EQ (read.notes, c.notes);
        // The text does not say which place on the device it belongs to, so the reader leaves the
        // location unset.
        EXPECT_FALSE (read.pattern->location.has_value());
    }
}

TEST (Tb03Pattern, StepCountAndTripletAreRead)
{
    auto text = textWithSteps ({ { 1, "STATE=1 NOTE=36 ACCENT=0 SLIDE=0" } }, 11);
    // The 11 characters replaced are the whole of "TRIPLET", the tab and "= 0".
    text.replace (text.find ("TRIPLET\t= 0"), 11, "TRIPLET\t= 1");
    const auto read = readPrmPattern (text);
    ASSERT_TRUE (read.pattern.has_value()) << read.error;
    // The end step 11 is an index from 0, so the count is one more.
    EXPECT_EQ (read.pattern->stepCount, 12);
    EXPECT_TRUE (read.pattern->triplet);
    EXPECT_TRUE (read.notes.empty());
}

TEST (Tb03Pattern, RefusalsKeepTheNotesGatheredBeforeThem)
{
    // Step 2 is odd but readable and gathers two notes; step 3 then ends the reading. NOTE=12 is
    // pitch 0, so 11 would be a pitch of -1. The notes from step 2 must still be returned with the
    // refusal, the accent's before the note's.
    const auto below = readPrmPattern (textWithSteps ({ { 2, "STATE=0 NOTE=36 ACCENT=1 SLIDE=0" }, { 3, "STATE=1 NOTE=11 ACCENT=0 SLIDE=0" } }));
    EXPECT_FALSE (below.pattern.has_value());
    EXPECT_EQ (below.error, "Step 3 has NOTE=11, below C0 (NOTE=12), the lowest note Vantorel holds. Nothing was opened.");
    EXPECT_EQ (below.notes, (std::vector<std::string> { "Step 2 is a rest but has accent set. The TB-03 has not been observed writing that combination.",
                                                        "Step 2 is a rest with NOTE=36; the hardware writes NOTE=48 on every rest. This file was probably not written by a TB-03." }));

    // The line count is checked before any step is looked at, so there are no notes to keep.
    const auto parseRefusal = readPrmPattern ("END_STEP\t= 15\n");
    EXPECT_FALSE (parseRefusal.pattern.has_value());
    EXPECT_EQ (parseRefusal.error, "Expected 18 lines (2 header and 16 steps), found 1.");
    EXPECT_TRUE (parseRefusal.notes.empty());

    // 100000 bytes are above the limit of 65536. The answer is about size and not about the number
    // of lines, which shows that the size is checked first.
    const auto huge = readPrmPattern (std::string (100000, '\n'));
    EXPECT_EQ (huge.error, "The file is over 64 KB, too large to be a TB-03 pattern file.");
}

TEST (Tb03Pattern, WrittenPatternsReadBackWithoutNotes)
{
    test::TestRandom random (121);
    for (int round = 0; round < 500; ++round)
    {
        auto pattern = test::randomPlainPattern (random);
        // Bit 7 is set in some rounds to show that it neither stops the writing nor causes a note
        // on reading.
        if (random.chance (20))
            pattern.entries[static_cast<std::size_t> (random.between (0, 15))].note |= 0x80;

        const auto written = writePrmPattern (pattern);
        ASSERT_EQ (written.error, "");
        const auto read = readPrmPattern (written.text);
        ASSERT_TRUE (read.pattern.has_value()) << read.error;
        // What the writer produces must already be in the form the reader expects, so there is
        // nothing to be kept differently.
        EXPECT_TRUE (read.notes.empty()) << testing::PrintToString (read.notes);

        // The patterns are compared step by step and not as a whole, because the text drops bit 7
        // and does not keep what lies behind rests and ties.
        const auto before = domain::unpackSteps (pattern);
        const auto after = domain::unpackSteps (*read.pattern);
        for (std::size_t i = 0; i < 16; ++i)
        {
            SCOPED_TRACE (testing::Message() << "round " << round << " step " << i + 1);
            ASSERT_EQ (after[i].state, before[i].state);
            // Only steps that play a note keep their own values. On a rest or a tie the writer
            // fills in its own, so nothing but the state is compared there.
            if (before[i].state == domain::StepState::note)
            {
                // Only the expected side is masked, so a bit 7 that did come back would fail the
                // comparison.
                EXPECT_EQ (after[i].note, before[i].note & 0x7f);
                EXPECT_EQ (after[i].accent, before[i].accent);
                EXPECT_EQ (after[i].slide, before[i].slide);
            }
        }
        EXPECT_EQ (read.pattern->stepCount, pattern.stepCount);
        EXPECT_EQ (read.pattern->triplet, pattern.triplet);
        // Writing the pattern that was read gives the same text again: whatever the first writing
        // drops, nothing more changes after it.
        EXPECT_EQ (writePrmPattern (*read.pattern).text, written.text);
    }
}

TEST (Tb03Pattern, RecordsOfPatternsAreTheWritersInput)
{
    const auto pattern = test::sketch ("24a - 30s . 31");
    // Converting a pattern to a record and writing that record must equal writing the pattern
    // directly, so the two routes cannot drift apart.
    EXPECT_EQ (writePrmPattern (pattern).text, writePrmText (recordOf (pattern)));
    EXPECT_EQ (lineOf (writePrmPattern (pattern).text, 3), "STEP 1\t= STATE=1 NOTE=36 ACCENT=1 SLIDE=0");
}

TEST (Tb03Pattern, LocationNamesAndFileNames)
{
    const struct
    {
        Tb03Location location;
        const char* name;
        const char* file;
    } cases[] = {
        { { 1, 1 }, "I-A1", "TB03_PTN1_01.PRM" },
        { { 1, 8 }, "I-A8", "TB03_PTN1_08.PRM" },
        { { 1, 9 }, "I-B1", "TB03_PTN1_09.PRM" },
        { { 1, 19 }, "I-C3", "TB03_PTN1_19.PRM" },
        { { 2, 16 }, "II-B8", "TB03_PTN2_16.PRM" },
        { { 3, 17 }, "III-C1", "TB03_PTN3_17.PRM" },
        { { 3, 5 }, "III-A5", "TB03_PTN3_05.PRM" },
        { { 4, 24 }, "IV-C8", "TB03_PTN4_24.PRM" },
        { { 0, 1 }, "I-A1", "TB03_PTN0_01.PRM" },
        { { 9, 24 }, "IV-C8", "TB03_PTN9_24.PRM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (tb03LocationName (c.location), c.name);
        EXPECT_EQ (tb03PatternFileName (c.location), c.file);
    }
}
