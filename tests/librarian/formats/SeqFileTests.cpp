// SynthTribe sequence files: the 152-byte layout, every refusal with its offset, header strings
// and round trips.
#include <gtest/gtest.h>

#include "domain/PatternDump.h"
#include "domain/PatternSketch.h"
#include "domain/RandomPatterns.h"
#include "librarian/formats/SeqFile.h"

using namespace qarn;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Each pair holds a nonzero byte, so a pair that is lost on the way through a file shows up as
    // a difference.
    domain::CarriedDumpBytes someCarried()
    {
        return { { 0x03, 0x0c }, { 0x00, 0x01 }, { 0x12, 0x34 } };
    }

    // Dereferences the result without a check, so the pattern passed in must be one the writer
    // accepts. Tests that only need some valid file to damage or cut use the default sketch.
    Bytes defaultFile (const domain::Pattern& pattern = test::sketch ("24a 26s - . 31"))
    {
        return *writeSeqFile (pattern, someCarried(), defaultSeqHeader()).bytes;
    }

    // Builds the four magic bytes followed by big-endian 32-bit lengths, with no string content
    // between them. Several lengths therefore line up only when the earlier ones are 0: `head ({
    // 0, 0, 111 })` is 16 bytes, with empty strings and the record starting at offset 16. `head
    // ({})` is the magic alone.
    Bytes head (std::initializer_list<std::uint32_t> lengths)
    {
        Bytes bytes { 0x23, 0x98, 0x54, 0x76 };
        for (auto length : lengths)
            appendU32BigEndian (bytes, length);
        return bytes;
    }
}

TEST (SeqFile, DefaultHeaderFileIs152BytesAndReadsBack)
{
    const auto pattern = test::sketch ("24a 26s - . 31", 12);
    const auto bytes = defaultFile (pattern);
    ASSERT_EQ (bytes.size(), 152u);

    // The header is spelled out byte by byte rather than taken from the writer. Lengths count
    // bytes, not characters: "TD-3-MO" is 7 UTF-16 units, so 14, and "2.0.1" is 5, so 10. Each
    // unit is stored high byte first, which puts a 0 before every ASCII character.
    Bytes expectedHead { 0x23, 0x98, 0x54, 0x76, 0, 0, 0, 14 };
    for (char c : std::string ("TD-3-MO"))
        expectedHead.insert (expectedHead.end(), { 0, static_cast<std::uint8_t> (c) });
    expectedHead.insert (expectedHead.end(), { 0, 0, 0, 10 });
    for (char c : std::string ("2.0.1"))
        expectedHead.insert (expectedHead.end(), { 0, static_cast<std::uint8_t> (c) });
    expectedHead.insert (expectedHead.end(), { 0, 0, 0, 112 });
    // The header takes 4 magic bytes, 4 + 14 for the device name, 4 + 10 for the version and 4 for
    // the record length, 40 in all; the 112-byte record brings the file to 152.
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 40), expectedHead);

    const auto dump = *domain::encodePatternDump (pattern, someCarried()).bytes;
    // The record is the MIDI dump without its first 10 bytes and its closing F7: 123 - 10 - 1 =
    // 112.
    EXPECT_EQ (Bytes (bytes.begin() + 40, bytes.end()), Bytes (dump.begin() + 10, dump.end() - 1));

    const auto read = readSeqFile (bytes);
    ASSERT_TRUE (read.value.has_value()) << read.error;
    EXPECT_EQ (read.error, "");
    EXPECT_EQ (read.value->deviceName, u"TD-3-MO");
    EXPECT_EQ (read.value->version, u"2.0.1");
    EXPECT_EQ (read.value->pattern, pattern);
    // The address is not part of what the file keeps, so it comes back as zeros whatever was
    // written; the other carried bytes must survive.
    auto expectedCarried = someCarried();
    expectedCarried.addressBytes = { 0, 0 };
    EXPECT_EQ (read.value->carried, expectedCarried);
}

TEST (SeqFile, RefusalsNameTheOffset)
{
    // One byte past a valid file, 153 in total. The "record cut short" row reuses its first 100
    // bytes, which are the same as those of the valid file.
    auto appended = defaultFile();
    appended.push_back (0);

    auto zeroSteps = defaultFile();
    // Dump bytes 110-111 hold the step count's nibbles; the record starts at dump byte 10.
    zeroSteps[40 + 100] = 0;
    zeroSteps[40 + 101] = 0;
    // Puts the dump's 10 leading bytes and its F7 back around the damaged record and asks the
    // decoder itself for its complaint. The expected text below then follows the decoder's wording
    // when that changes.
    const auto decoderSentence = [&zeroSteps]
    {
        Bytes dump { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x78, 0x00, 0x00 };
        dump.insert (dump.end(), zeroSteps.begin() + 40, zeroSteps.end());
        dump.push_back (0xf7);
        return domain::decodePatternDump (dump.data(), dump.size()).error;
    }();
    // If the decoder accepted zero steps, the last row would be expecting a sentence with nothing
    // in its middle.
    ASSERT_FALSE (decoderSentence.empty());

    // The 111 announced bytes are really there, so the refusal comes from the record length and
    // not from a file that ends early.
    auto shortRecord = head ({ 0, 0, 111 });
    shortRecord.resize (shortRecord.size() + 111);

    // Again the announced 15 bytes are present, which leaves the odd length as the only thing to
    // refuse.
    auto fifteen = head ({ 15 });
    fifteen.resize (fifteen.size() + 15);

    // The rows also pin the order of the checks. 0xFFFFFFFF is reported as odd although it is far
    // too large as well, so oddness comes first; 258 is reported as too long although no name
    // bytes follow, so the limit comes before the check for missing data. A length field that is
    // cut off is reported at its own start (4 for the device name), a bad value at the byte after
    // the field (4 + 4 = 8).
    const struct
    {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        { "empty", {}, "The file is empty (offset 0)." },
        { "other magic", { 0x23, 0x98, 0x54, 0x77, 0, 0, 0, 0 }, "Not a SynthTribe .seq: it does not start 23 98 54 76 (it starts 23 98 54 77) (offset 0)." },
        { "two bytes", { 0x23, 0x98 }, "Not a SynthTribe .seq: it does not start 23 98 54 76 (it starts 23 98) (offset 0)." },
        { "magic alone", head ({}), "The file ends inside the device name length (offset 4)." },
        { "device name length cut", Bytes { 0x23, 0x98, 0x54, 0x76, 0, 0 }, "The file ends inside the device name length (offset 4)." },
        { "odd device name length", fifteen, "The device name length is 15, which is odd: not UTF-16 (offset 8)." },
        { "device name of 258 bytes", head ({ 258 }), "The device name length is 258 bytes, more than any .seq seen (offset 8)." },
        { "device name cut", head ({ 4 }), "The file ends inside the device name (offset 8)." },
        { "device name length 0xFFFFFFFF", head ({ 0xffffffff }), "The device name length is 4294967295, which is odd: not UTF-16 (offset 8)." },
        { "device name length 0xFFFFFFFE", head ({ 0xfffffffe }), "The device name length is 4294967294 bytes, more than any .seq seen (offset 8)." },
        { "version length missing", head ({ 0 }), "The file ends inside the version length (offset 8)." },
        { "version of 258 bytes", head ({ 0, 258 }), "The version length is 258 bytes, more than any .seq seen (offset 12)." },
        { "record length missing", head ({ 0, 0 }), "The file ends before the pattern record's length (offset 12)." },
        { "record of 111 bytes", shortRecord, "The pattern record is 111 bytes; the one .seq seen had 112. Not read, rather than guessed at (offset 16)." },
        { "one byte too many", appended, "The file is 153 bytes; with a 112-byte record it should be 152. Not read, rather than guessed at (offset 40)." },
        { "record cut short", Bytes (appended.begin(), appended.begin() + 100),
          "The file is 100 bytes; with a 112-byte record it should be 152. Not read, rather than guessed at (offset 40)." },
        { "zero steps", zeroSteps,
          "The pattern record does not decode: " + decoderSentence + " (dump offsets; the record starts at file offset 40 = dump offset 10) (offset 40)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = readSeqFile (c.bytes);
        // A refusal must leave no partly read value beside its sentence.
        EXPECT_FALSE (read.value.has_value());
        EXPECT_EQ (read.error, c.error);
    }
}

TEST (SeqFile, HeaderStringsUpTo128UnitsAreWrittenAndReadBack)
{
    const auto pattern = test::sketch ("24 26");
    // The two ends of the permitted range and the shortest string that is not empty. 128 units
    // make 256 bytes, the last even length before the refused 258.
    for (const std::size_t units : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 128 } })
    {
        SCOPED_TRACE (units);
        // U+00E9 has a nonzero low byte only and 0xD800 a nonzero high byte only, so swapped bytes
        // would be noticed. 0xD800 is also half of a surrogate pair, which is no character by
        // itself: units have to pass through unchecked.
        const SeqHeader header { std::u16string (units, u'\u00e9'), std::u16string (units, u'\xd800') };
        const auto written = writeSeqFile (pattern, {}, header);
        ASSERT_TRUE (written.bytes.has_value()) << written.error;
        const auto read = readSeqFile (*written.bytes);
        ASSERT_TRUE (read.value.has_value()) << read.error;
        EXPECT_EQ (read.value->deviceName, header.deviceName);
        EXPECT_EQ (read.value->version, header.version);
    }
}

TEST (SeqFile, WriterRefusesWhatTheReaderWouldRefuse)
{
    const auto pattern = test::sketch ("24 26");
    // The writer states its limit in UTF-16 units while the reader states it in bytes: 129 units
    // would give the 258 bytes that the reader turns down.
    const struct
    {
        const char* name;
        SeqHeader header;
        std::string error;
    } cases[] = {
        { "device name of 129 units", { std::u16string (129, u'x'), u"2.0.1" }, "Not encoded: the device name has 129 UTF-16 code units; a .seq holds at most 128." },
        { "version of 300 units", { u"TD-3-MO", std::u16string (300, u'1') }, "Not encoded: the version has 300 UTF-16 code units; a .seq holds at most 128." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto written = writeSeqFile (pattern, {}, c.header);
        EXPECT_FALSE (written.bytes.has_value());
        EXPECT_EQ (written.error, c.error);
    }

    // The header is fine here, so the refusal comes from encoding the pattern, and the encoder's
    // sentence must arrive unaltered.
    auto badCount = pattern;
    badCount.stepCount = 0;
    const auto refused = writeSeqFile (badCount, {}, defaultSeqHeader());
    EXPECT_FALSE (refused.bytes.has_value());
    EXPECT_EQ (refused.error, domain::encodePatternDump (badCount, {}).error);

    // MIDI data bytes have the top bit clear, so 0x7F is the largest and 0x80 the first value to
    // refuse. The sentence shows it in hexadecimal.
    domain::CarriedDumpBytes badByte;
    badByte.tailBytes = { 0x00, 0x80 };
    EXPECT_EQ (writeSeqFile (pattern, badByte, defaultSeqHeader()).error, "Not encoded: carried-over byte 80 is not a MIDI data byte.");
}

TEST (SeqFile, RandomPatternsAndCarriedBytesRoundTrip)
{
    test::TestRandom random (104);
    for (int round = 0; round < 300; ++round)
    {
        auto pattern = test::randomPlainPattern (random);
        // The whole pattern is compared after reading, and the file has no place for a location.
        pattern.location.reset();
        // Sets bit 7 on top of a note's pitch in some rounds. This format must preserve the bit,
        // unlike the TB-03 text format.
        if (random.chance (30))
            pattern.entries[static_cast<std::size_t> (random.between (0, 15))].note |= 0x80;
        domain::CarriedDumpBytes carried;
        carried.addressBytes = { static_cast<std::uint8_t> (random.between (0, 3)), static_cast<std::uint8_t> (random.between (0, 15)) };
        carried.headBytes = { static_cast<std::uint8_t> (random.between (0, 127)), static_cast<std::uint8_t> (random.between (0, 127)) };
        carried.tailBytes = { static_cast<std::uint8_t> (random.between (0, 127)), static_cast<std::uint8_t> (random.between (0, 127)) };

        const auto read = readSeqFile (*writeSeqFile (pattern, carried, defaultSeqHeader()).bytes);
        ASSERT_TRUE (read.value.has_value()) << read.error;
        EXPECT_EQ (read.value->pattern, pattern);
        // Only the address is expected to be lost; the head and tail bytes must return as drawn.
        carried.addressBytes = { 0, 0 };
        EXPECT_EQ (read.value->carried, carried);
    }
}

// Tries the lengths 0 to 151. The full 152 bytes are left out because that file is valid. The
// exact sentences are checked elsewhere; here it is enough that no cut yields a value or a silent
// failure.
TEST (SeqFile, EveryCutIsRefused)
{
    const auto bytes = defaultFile();
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE (length);
        const auto read = readSeqFile (Bytes (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (length)));
        EXPECT_FALSE (read.value.has_value());
        EXPECT_FALSE (read.error.empty());
    }
}

TEST (SeqFile, PrintableAsciiShowsOtherUnitsAsQuestionMarks)
{
    EXPECT_EQ (utf16ToPrintableAscii (u"TD-3-MO"), "TD-3-MO");
    // One question mark stands for each unit outside the range from space to tilde: the accented
    // letter, the control code 7, the delete code 0x7F and the euro sign. The tilde (0x7E) and the
    // space stay as they are.
    EXPECT_EQ (utf16ToPrintableAscii (u"Caf\u00e9\u0007~\u007f \u20ac"), "Caf??~? ?");
    EXPECT_EQ (utf16ToPrintableAscii (u""), "");
}
