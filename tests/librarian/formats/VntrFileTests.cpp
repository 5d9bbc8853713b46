// The own pattern container: the writer's bytes, every refusal of the reader, its notes, the
// small-number rule and round trips.
#include <gtest/gtest.h>

#include <algorithm>

#include "domain/PatternDump.h"
#include "domain/RandomPatterns.h"
#include "librarian/formats/VntrFile.h"

using namespace qarn;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Builds container bytes piece by piece, damaged ones included.
    struct FileBuilder
    {
        // Public so that a test can take the bytes at any stage: their size before the next chunk
        // is the position the reader must report for that chunk, and a missing end() leaves a file
        // without its closing tag.
        Bytes bytes;

        // Adds the characters alone, with no length and no terminator, so it serves for tags, for
        // text whose length was written by hand and for stray bytes after the end.
        FileBuilder& text (const std::string& s)
        {
            for (const auto c : s)
                bytes.push_back (static_cast<std::uint8_t> (c));
            return *this;
        }
        // Low byte first, so 123 becomes 123, 0, 0, 0. The value need not match what follows,
        // which is how the false lengths and counts are made.
        FileBuilder& u32 (std::uint32_t value)
        {
            appendU32LittleEndian (bytes, value);
            return *this;
        }
        FileBuilder& byte (std::uint8_t value)
        {
            bytes.push_back (value);
            return *this;
        }
        // Four bytes of magic, one of version and four of count make 9, hence the "byte 9" in each
        // message about a first pattern. The count is written as given and not compared with the
        // chunks added later.
        FileBuilder& head (std::uint32_t count)
        {
            return text ("VNTR").byte (1).u32 (count);
        }
        // Both lengths come from the real sizes, so a chunk made here is well formed around
        // whatever text it holds; broken lengths are put together from text() and u32() instead.
        // The default dump of 123 zeros has the length of an encoded pattern, but not its content.
        FileBuilder& chunk (const std::string& patternText, const Bytes& dump = Bytes (123, 0))
        {
            text ("PATN").u32 (static_cast<std::uint32_t> (patternText.size())).text (patternText);
            u32 (static_cast<std::uint32_t> (dump.size()));
            bytes.insert (bytes.end(), dump.begin(), dump.end());
            return *this;
        }
        FileBuilder& end() { return text ("END."); }
    };

    // The chain returns references to a temporary builder. Its bytes are copied into the result
    // before the temporary ends, so nothing dangles.
    Bytes oneEntryFile (const std::string& patternText)
    {
        return FileBuilder().head (1).chunk (patternText).end().bytes;
    }

    // 127 is what an untouched entry holds in each of its sixteen octaves. The text is 63
    // characters long, sixteen numbers and fifteen commas.
    const std::string sixteenUnset = "127,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127";

    // Precondition: the empty pattern can be encoded, as the optional bytes are dereferenced
    // directly. The byte-for-byte test below also relies on the result being 123 bytes long.
    Bytes emptyPatternDump()
    {
        return *domain::encodePatternDump (domain::makeEmptyPattern(), {}).bytes;
    }
}

// 4 bytes of magic, 1 of version, 4 of count and 4 of "END." give the 13. Comparing the whole
// contents with a default object also rules out an error or a note.
TEST (VntrFile, EmptyListIsThirteenBytesThatReadAsNothing)
{
    const Bytes expected { 'V', 'N', 'T', 'R', 1, 0, 0, 0, 0, 'E', 'N', 'D', '.' };
    EXPECT_EQ (writeVntrFile ({}), expected);

    const auto read = readVntrFile (expected);
    EXPECT_EQ (read, VntrFileContents {});
}

TEST (VntrFile, SlotFiveWithItsScaleAndOneMuteIsWrittenByteForByte)
{
    VntrPatternEntry entry;
    entry.slot = 5;
    entry.hasSlot = true;
    // Root 0 is a real value here: with hasScale set it must still appear as "root=0" and not be
    // dropped as a default.
    entry.root = 0;
    entry.mask = 2741;
    entry.hasScale = true;
    // Bit 0 is the leftmost character of the mutes line. That is the reverse of
    // std::bitset::to_string(), which would put this 1 at the far right.
    entry.muteMask.set (0);
    entry.dump = emptyPatternDump();

    // Fixes the order of the lines and the line feed after the last one. An entry that is not
    // unset gets no unset line. The lengths are 7 + 7 + 10 + 72 + 23 = 119, the number written
    // into the chunk below.
    const auto text = "slot=5\nroot=0\nmask=2741\noctaves=" + sixteenUnset + "\nmutes=1000000000000000\n";
    EXPECT_EQ (vntrPatternText (entry), text);

    Bytes expected { 'V', 'N', 'T', 'R', 1, 1, 0, 0, 0, 'P', 'A', 'T', 'N', 119, 0, 0, 0 };
    expected.insert (expected.end(), text.begin(), text.end());
    expected.insert (expected.end(), { 123, 0, 0, 0 });
    expected.insert (expected.end(), entry.dump.begin(), entry.dump.end());
    expected.insert (expected.end(), { 'E', 'N', 'D', '.' });

    const auto written = writeVntrFile ({ entry });
    // 9 for the head, 4 for the tag, 4 + 119 for the text, 4 + 123 for the dump and 4 for the end
    // make 267. A wrong size is easier to read in the output than two differing byte lists.
    EXPECT_EQ (written.size(), 267u);
    EXPECT_EQ (written, expected);

    const auto read = readVntrFile (written);
    EXPECT_EQ (read.error, "");
    EXPECT_TRUE (read.notes.empty());
    // Stops the test here when the list is empty, as the next line would otherwise index past its
    // end.
    ASSERT_EQ (read.patterns.size(), 1u);
    EXPECT_EQ (read.patterns[0], entry);
}

// Damage to the frame itself. Each case expects the first complaint the reader must reach, so the
// checks have an order: magic, version, count, then tag, text and dump of each pattern.
TEST (VntrFile, FileLevelRefusals)
{
    // auto drops the reference the chain returns, so this is a builder of its own and not a
    // reference to a dead temporary.
    auto misspeltSecond = FileBuilder().head (2).chunk ("slot=1\n");
    // Must be taken before the bad tag is added: 9 for the head and 142 for the first chunk (4 + 4
    // + 7 + 4 + 123) give 151, where the second pattern starts.
    const auto secondAt = misspeltSecond.bytes.size();
    misspeltSecond.text ("PATM").u32 (0).u32 (0).end();

    auto versionTwo = FileBuilder().text ("VNTR").byte (2).u32 (0).end().bytes;
    auto versionZero = FileBuilder().text ("VNTR").byte (0).u32 (0).end().bytes;

    // The limits are tried from both sides. A count of 4097 is refused as a count, while 4096
    // passes and fails later at the missing PATN. A text length of 8 has just 7 bytes behind it.
    // Lengths of 0xFFFFFFFF would catch a bounds check whose sum wraps round in 32 bits.
    const struct
    {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        { "empty", {}, "not a .vntr file (it does not start with VNTR)" },
        { "three bytes", FileBuilder().text ("VNT").bytes, "not a .vntr file (it does not start with VNTR)" },
        { "other magic", FileBuilder().text ("vntr").byte (1).u32 (0).end().bytes, "not a .vntr file (it does not start with VNTR)" },
        { "magic alone", FileBuilder().text ("VNTR").bytes, "the file ends after its first 4 bytes" },
        { "version 2", versionTwo, "made by a newer Vantorel (file version 2, this one reads 1)" },
        { "version 0", versionZero, "made by a newer Vantorel (file version 0, this one reads 1)" },
        { "version without count", FileBuilder().text ("VNTR").byte (1).bytes, "its pattern count is missing or impossible" },
        { "count cut short", FileBuilder().text ("VNTR").byte (1).byte (0).byte (0).bytes, "its pattern count is missing or impossible" },
        { "count 4097", FileBuilder().head (4097).end().bytes, "its pattern count is missing or impossible" },
        { "count 4096 without chunks", FileBuilder().head (4096).end().bytes, "pattern 1 (byte 9): expected PATN" },
        { "count without chunks", FileBuilder().head (1).bytes, "pattern 1 (byte 9): expected PATN" },
        { "misspelt second tag", misspeltSecond.bytes, "pattern 2 (byte " + std::to_string (secondAt) + "): expected PATN" },
        { "text length cut short", FileBuilder().head (1).text ("PATN").byte (3).bytes, "pattern 1 (byte 9): its text runs past the end of the file" },
        { "text past the end", FileBuilder().head (1).text ("PATN").u32 (8).text ("slot=1\n").bytes, "pattern 1 (byte 9): its text runs past the end of the file" },
        { "text length 0xFFFFFFFF", FileBuilder().head (1).text ("PATN").u32 (0xffffffff).text ("slot=1\n").end().bytes,
          "pattern 1 (byte 9): its text runs past the end of the file" },
        { "dump length missing", FileBuilder().head (1).text ("PATN").u32 (0).bytes, "pattern 1 (byte 9): its dump runs past the end of the file" },
        { "dump past the end", FileBuilder().head (1).text ("PATN").u32 (0).u32 (123).byte (0xf0).end().bytes,
          "pattern 1 (byte 9): its dump runs past the end of the file" },
        { "dump length 0xFFFFFFFF", FileBuilder().head (1).text ("PATN").u32 (0).u32 (0xffffffff).end().bytes,
          "pattern 1 (byte 9): its dump runs past the end of the file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readVntrFile (c.bytes);
        EXPECT_EQ (read.error, c.error);
        // A refusal hands over nothing, not even the patterns before the damage: the misspelt
        // second tag comes after a first chunk that is whole.
        EXPECT_TRUE (read.patterns.empty());
    }
}

TEST (VntrFile, LinesThatBreakTheirRuleRefuseTheFileQuotingTheLine)
{
    // A plain character pointer, which is why the lines below wrap "octaves=" in std::string
    // before adding it; sixteenUnset is a std::string already.
    const auto fifteen = "127,127,127,127,127,127,127,127,127,127,127,127,127,127,127";
    // Most cases sit next to a limit: slot 64 after 63, root 12 after 11, mask 4096 after 4095,
    // and seven characters where a number may have six. An octave may be -1 to 4 or 127, so -2, 5
    // and 126 fail. Mutes need sixteen characters, each 0 or 1, so fifteen, seventeen and an x
    // fail.
    const std::string lines[] = {
        "slot=64",
        "slot=-1",
        "slot=",
        "slot",
        "slot=+1",
        "slot= 1",
        "slot=1 ",
        "slot=1\r",
        "slot=-",
        "slot=0000001",
        "slot=1.0",
        "root=12",
        "mask=4096",
        "unset=2",
        "unset=yes",
        std::string ("octaves=") + fifteen,
        std::string ("octaves=") + fifteen + ",",
        "octaves=" + sixteenUnset + ",127",
        "octaves=" + sixteenUnset + ",,",
        "octaves=127,,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127",
        "octaves=50,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127",
        "octaves=-2,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127",
        "octaves=5,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127",
        "octaves=126,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127",
        "octaves=" + sixteenUnset + "\r",
        "mutes=100000000000000",
        "mutes=10000000000000000",
        "mutes=100000000000000x",
        "slot=\xff",
    };

    for (const auto& line : lines)
    {
        // PrintToString escapes the carriage return and the 0xff byte, which would garble the
        // trace if printed raw.
        SCOPED_TRACE (testing::PrintToString (line));
        auto file = FileBuilder().head (2).chunk ("slot=1\n");
        // Built before the second chunk is added in the next statement, since chunk() changes this
        // same builder and the size would then point past the pattern.
        const auto name = "pattern 2 (byte " + std::to_string (file.bytes.size()) + ")";
        const auto read = readVntrFile (file.chunk ("tempo=120\n" + line + "\n").end().bytes);
        // Bytes that are no character, and control characters, which would break the sentence,
        // are quoted as "?".
        auto shown = line == "slot=\xff" ? std::string ("slot=?") : line;
        std::replace (shown.begin(), shown.end(), '\r', '?');
        EXPECT_EQ (read.error, name + ": \"" + shown + "\" cannot be read");
        EXPECT_TRUE (read.patterns.empty());
        // A note met before the refusal stays.
        EXPECT_EQ (read.notes, std::vector<std::string> { name + ": \"tempo\" is not known to this version, left out" });
    }
}

// The accepting side of the rules. A missing line leaves the default, lines may come in any order,
// and a repeated key takes its last value.
TEST (VntrFile, ValuesWithinTheirRulesAreRead)
{
    const struct
    {
        const char* name;
        std::string text;
        VntrPatternEntry expected;
    } cases[] = {
        { "no lines at all", "", {} },
        { "minus zero is zero", "slot=-0\n", []
          { VntrPatternEntry e; e.hasSlot = true; return e; }() },
        { "six characters", "slot=000063\n", []
          { VntrPatternEntry e; e.slot = 63; e.hasSlot = true; return e; }() },
        { "a later line wins", "slot=3\nslot=4\n", []
          { VntrPatternEntry e; e.slot = 4; e.hasSlot = true; return e; }() },
        { "empty lines are skipped", "\n\nunset=1\n\n", []
          { VntrPatternEntry e; e.unset = true; return e; }() },
        { "unset=0", "unset=0\n", {} },
        { "scale, mask before root", "mask=4095\nroot=11\n", []
          { VntrPatternEntry e; e.root = 11; e.mask = 4095; e.hasScale = true; return e; }() },
        { "every valid band, with one trailing comma", "octaves=-1,0,1,2,3,4,127,-1,0,1,2,3,4,127,-0,4,\n", []
          {
              // Tries each allowed octave in sixteen places, with "-0" read as 0. The one comma
              // after the last number is accepted, while the test above refuses two.
              VntrPatternEntry e;
              e.octaves = { -1, 0, 1, 2, 3, 4, 127, -1, 0, 1, 2, 3, 4, 127, 0, 4 };
              return e;
          }() },
        { "mutes", "mutes=0100000000000001\n", []
          {
              // Characters 1 and 15 of the line, counted from the left and from 0, become the bits
              // of the same number.
              VntrPatternEntry e;
              e.muteMask.set (1).set (15);
              return e;
          }() },
        { "a last line without line feed", "slot=9", []
          { VntrPatternEntry e; e.slot = 9; e.hasSlot = true; return e; }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readVntrFile (oneEntryFile (c.text));
        EXPECT_EQ (read.error, "");
        EXPECT_TRUE (read.notes.empty());
        ASSERT_EQ (read.patterns.size(), 1u);
        auto expected = c.expected;
        // The table leaves the dump out, so the builder's default is filled in here. The reader
        // passes those zeros on although they are no encoded pattern.
        expected.dump = Bytes (123, 0);
        EXPECT_EQ (read.patterns[0], expected);
    }
}

// Either line is valid alone, so this can be judged just once the whole text is read. That is why
// the message quotes no line.
TEST (VntrFile, ScaleHalvesAloneRefuse)
{
    for (const auto* text : { "root=3\n", "mask=2741\n" })
    {
        SCOPED_TRACE (text);
        const auto read = readVntrFile (oneEntryFile (text));
        EXPECT_EQ (read.error, "pattern 1 (byte 9): a root without a scale, or a scale without a root");
        EXPECT_TRUE (read.patterns.empty());
    }
}

TEST (VntrFile, UnknownKeysAndTheFileEndGiveNotesButTheFileIsRead)
{
    // Neither "tempo" nor "swing" is known, and the latter has no equals sign, so the entire line
    // counts as its key. A known key without one, such as "slot", refuses the file instead.
    const auto body = FileBuilder().head (1).chunk ("tempo=120\nslot=2\nswing\xc3\n");
    // The position is where END. should have started: 9 + 4 + 4 + 24 + 4 + 123 = 168. It stays the
    // same when part of the tag is there, as in the "END" case.
    const auto missing = "the file does not end with END. (byte " + std::to_string (body.bytes.size()) + "): it may have been cut short";

    const struct
    {
        const char* name;
        Bytes bytes;
        std::vector<std::string> notes;
    } cases[] = {
        { "keys and END.", FileBuilder (body).end().bytes, { "pattern 1 (byte 9): \"tempo\" is not known to this version, left out", "pattern 1 (byte 9): \"swing?\" is not known to this version, left out" } },
        { "three bytes after END.", FileBuilder (body).end().text ("abc").bytes, { "pattern 1 (byte 9): \"tempo\" is not known to this version, left out", "pattern 1 (byte 9): \"swing?\" is not known to this version, left out", "3 byte(s) after END. were left out" } },
        { "no END.", FileBuilder (body).bytes, { "pattern 1 (byte 9): \"tempo\" is not known to this version, left out", "pattern 1 (byte 9): \"swing?\" is not known to this version, left out", missing } },
        { "END cut short", FileBuilder (body).text ("END").bytes, { "pattern 1 (byte 9): \"tempo\" is not known to this version, left out", "pattern 1 (byte 9): \"swing?\" is not known to this version, left out", missing } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readVntrFile (c.bytes);
        EXPECT_EQ (read.error, "");
        EXPECT_EQ (read.notes, c.notes);
        ASSERT_EQ (read.patterns.size(), 1u);
        EXPECT_EQ (read.patterns[0].slot, 2);
    }

    // With a count of 0 the closing tag is due straight after the 9 bytes of the head, and its
    // absence is still a note and not a refusal.
    const auto headOnly = readVntrFile (FileBuilder().head (0).bytes);
    EXPECT_EQ (headOnly.error, "");
    EXPECT_EQ (headOnly.notes, std::vector<std::string> { "the file does not end with END. (byte 9): it may have been cut short" });
}

TEST (VntrFile, DumpsOfAnyLengthComeBackUnchanged)
{
    // The container stores dumps without interpreting them, so an empty one is as good as any.
    // 1000 is the one length here that needs a second byte (232, 3, 0, 0).
    for (const auto& dump : { Bytes {}, Bytes { 0xf0, 0xf7 }, Bytes (123, 0xaa), Bytes (1000, 0x01) })
    {
        SCOPED_TRACE (dump.size());
        VntrPatternEntry entry;
        entry.dump = dump;
        const auto read = readVntrFile (writeVntrFile ({ entry }));
        ASSERT_EQ (read.patterns.size(), 1u);
        EXPECT_EQ (read.patterns[0].dump, dump);
    }
}

TEST (VntrFile, AnyListOfEntriesRoundTrips)
{
    test::TestRandom random (23);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<VntrPatternEntry> entries (static_cast<std::size_t> (random.between (0, 70)));
        for (auto& entry : entries)
        {
            entry.hasSlot = random.chance (80);
            // Without its flag a value goes back to 0, here and for root and mask below. The text
            // has no line for it, so anything else would be lost and the comparison would fail.
            entry.slot = entry.hasSlot ? random.between (0, 63) : 0;
            if (random.chance (70))
            {
                auto pattern = test::randomPlainPattern (random);
                pattern.location.reset();
                // Some notes get their top bit set, so that the dumps also cover a value outside
                // the seven-bit range.
                if (random.chance (20))
                    pattern.entries[0].note |= 0x80;
                entry.dump = *domain::encodePatternDump (pattern, {}).bytes;
            }
            entry.hasScale = random.chance (50);
            entry.root = entry.hasScale ? random.between (0, 11) : 0;
            entry.mask = entry.hasScale ? static_cast<std::uint16_t> (random.between (0, 4095)) : 0;
            entry.unset = random.chance (30);
            // Keeps to the values the reader takes, 127 or -1 to 4; any other number would make it
            // refuse the file.
            for (auto& band : entry.octaves)
                band = static_cast<std::int8_t> (random.chance (50) ? 127 : random.between (-1, 4));
            entry.muteMask = std::bitset<16> (static_cast<unsigned long long> (random.chance (50) ? random.between (0, 0xffff) : 0));
        }

        const auto read = readVntrFile (writeVntrFile (entries));
        ASSERT_EQ (read.error, "") << "round " << round;
        EXPECT_TRUE (read.notes.empty());
        EXPECT_EQ (read.patterns, entries) << "round " << round;
    }
}

TEST (VntrFile, EveryCutOfAFileIsRefusedOrNoted)
{
    VntrPatternEntry first, second;
    first.slot = 1;
    first.hasSlot = true;
    first.dump = emptyPatternDump();
    second.hasScale = true;
    second.mask = 2741;
    second.muteMask.set (3);
    second.dump = emptyPatternDump();
    const auto whole = writeVntrFile ({ first, second });

    // Stops one byte short of the full length, because the whole file gives no note and would fail
    // the count below. The four longest cuts lose just part or all of END. and are still read; a
    // shorter one reaches into the second dump or further and is refused.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        SCOPED_TRACE (length);
        const auto read = readVntrFile (Bytes (whole.begin(), whole.begin() + static_cast<std::ptrdiff_t> (length)));
        if (read.error.empty())
        {
            // Only END. can be missing from a file that is still read.
            EXPECT_EQ (read.patterns, (std::vector<VntrPatternEntry> { first, second }));
            ASSERT_EQ (read.notes.size(), 1u);
            // rfind with position 0 tests for a prefix. The rest of the note holds a byte position
            // and is left unchecked.
            EXPECT_EQ (read.notes[0].rfind ("the file does not end with END.", 0), 0u);
        }
        else
        {
            EXPECT_TRUE (read.patterns.empty());
        }
    }
}

// At most six characters, the sign included, then the range: "-00001" has six and is read,
// "0000012" has seven and is not, though 12 is allowed. "999999" passes the length and fails the
// range.
TEST (VntrFile, SmallNumberRule)
{
    const struct
    {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        { "0", 0 },
        { "-0", 0 },
        { "7", 7 },
        { "-1", -1 },
        { "000012", 12 },
        { "-00001", -1 },
        { "0000012", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { "+1", std::nullopt },
        { " 1", std::nullopt },
        { "1 ", std::nullopt },
        { "1\r", std::nullopt },
        { "1-", std::nullopt },
        { "--1", std::nullopt },
        { "0x1", std::nullopt },
        { "13", std::nullopt },
        { "-6", std::nullopt },
        { "999999", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseSmallInt (c.text, -5, 12), c.value);
    }
}

// A note per line with an unknown key held some sixty times the size of a text of short lines.
TEST (VntrFile, LinesWithUnknownKeysPastSixteenAreCountedInOneClosingNote)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "k" + std::to_string (i) + "=1\n";
    const auto read = readVntrFile (FileBuilder().head (1).chunk (text).end().bytes);

    ASSERT_EQ (read.error, "");
    // Sixteen notes of their own and one closing note make 17 for the 20 lines, leaving 20 - 16 =
    // 4 to be counted. The assertion also guards front() and back(), which need a list that is not
    // empty.
    ASSERT_EQ (read.notes.size(), maxVntrUnknownKeyNotes + 1);
    EXPECT_EQ (read.notes.front(), "pattern 1 (byte 9): \"k0\" is not known to this version, left out");
    EXPECT_EQ (read.notes.back(), "4 more lines with keys not known to this version were left out");
}
