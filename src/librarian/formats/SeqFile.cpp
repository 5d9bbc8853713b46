// Writing and reading SynthTribe sequence files.
#include "librarian/formats/SeqFile.h"

#include "domain/PatternText.h"
#include "librarian/formats/ByteCursor.h"

#include <algorithm>
#include <array>

namespace qarn
{
    namespace
    {
        // Converts between a pattern and a file of four fixed bytes, two length-prefixed UTF-16
        // strings, a record length and the record. The record is the middle of a pattern dump:
        // writing cuts it out of an encoded dump, and reading puts the head and closing byte back
        // around it for the dump decoder. Reading uses one cursor, so fields are taken in file
        // order and a refusal can name the offset reached.
        constexpr std::array<std::uint8_t, 4> seqMagic { 0x23, 0x98, 0x54, 0x76 };
        // Must stay as long as recordOffsetInDump, so that the record sits in the rebuilt dump
        // where writeSeqFile takes it from. The rebuilt dump has 10 + 112 + 1 = 123 bytes.
        constexpr std::array<std::uint8_t, 10> dumpHead { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x78, 0x00, 0x00 };
        // The record is dump bytes 10-121: everything between the address and the closing F7.
        constexpr std::size_t recordOffsetInDump = 10;
        constexpr std::size_t recordSize = 112;
        // Counts bytes, so a string that is read has at most 128 UTF-16 units.
        constexpr std::uint32_t maxStringBytes = 256;

        // Every refusal: the sentence with the offset the reader had reached.
        SeqFileContents failSeqRead (const ByteCursor& cursor, const std::string& sentence)
        {
            SeqFileContents contents;
            // Callers pass the sentence without its full stop, which is added here after the
            // offset.
            contents.error = sentence + " (offset " + std::to_string (cursor.position()) + ").";
            return contents;
        }

        // One header string into text; the refusal's sentence, or nothing when it was read. A
        // length that is refused leaves the cursor after it.
        std::optional<std::string> readSeqString (ByteCursor& cursor, const std::string& word, std::u16string& text)
        {
            const auto length = cursor.readU32BigEndian();
            if (! length.has_value())
                return "The file ends inside the " + word + " length";
            if (*length % 2 != 0)
                return "The " + word + " length is " + std::to_string (*length) + ", which is odd: not UTF-16";
            if (*length > maxStringBytes)
                return "The " + word + " length is " + std::to_string (*length) + " bytes, more than any .seq seen";

            const auto units = cursor.readBytes (*length);
            if (! units.has_value())
                return "The file ends inside the " + word;

            text.clear();
            // The high byte comes first: 00 54 becomes 0x54, "T". Reading i + 1 relies on the
            // length having been checked as even.
            for (std::size_t i = 0; i < units->size(); i += 2)
                text += static_cast<char16_t> (((*units)[i] << 8) | (*units)[i + 1]);
            return std::nullopt;
        }

        std::optional<std::string> tooLongForSeq (const char* word, const std::u16string& text)
        {
            // size() counts code units, so a character stored as a surrogate pair counts as two.
            if (text.size() <= maxSeqStringUnits)
                return std::nullopt;
            return std::string ("Not encoded: the ") + word + " has " + std::to_string (text.size()) + " UTF-16 code units; a .seq holds at most " + std::to_string (maxSeqStringUnits) + ".";
        }
    }

    SeqHeader defaultSeqHeader()
    {
        return { u"TD-3-MO", u"2.0.1" };
    }

    void appendU32BigEndian (std::vector<std::uint8_t>& bytes, std::uint32_t value)
    {
        // Highest byte first: 112 becomes 00 00 00 70. shift is signed so that it can drop below 0
        // and end the loop.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    }

    void appendUtf16BigEndian (std::vector<std::uint8_t>& bytes, const std::u16string& text)
    {
        // The prefix is in bytes and there is no terminator: the seven units of "TD-3-MO" give 14.
        appendU32BigEndian (bytes, static_cast<std::uint32_t> (text.size() * 2));
        for (const auto unit : text)
        {
            bytes.push_back (static_cast<std::uint8_t> (unit >> 8));
            bytes.push_back (static_cast<std::uint8_t> (unit & 0xff));
        }
    }

    SeqFileBytes writeSeqFile (const domain::Pattern& pattern, const domain::CarriedDumpBytes& carried, const SeqHeader& header)
    {
        const auto encoded = domain::encodePatternDump (pattern, carried);
        if (! encoded.bytes.has_value())
            return { std::nullopt, encoded.error };

        // Only the first problem is returned: the encoder's error comes before these, and the
        // device name's before the version's.
        for (const auto& problem : { tooLongForSeq ("device name", header.deviceName), tooLongForSeq ("version", header.version) })
            if (problem.has_value())
                return { std::nullopt, *problem };

        std::vector<std::uint8_t> bytes (seqMagic.begin(), seqMagic.end());
        appendUtf16BigEndian (bytes, header.deviceName);
        appendUtf16BigEndian (bytes, header.version);
        appendU32BigEndian (bytes, recordSize);

        // Relies on an encoded dump of at least 122 bytes.
        const auto record = encoded.bytes->begin() + static_cast<std::ptrdiff_t> (recordOffsetInDump);
        bytes.insert (bytes.end(), record, record + static_cast<std::ptrdiff_t> (recordSize));
        return { std::move (bytes), {} };
    }

    SeqFileContents readSeqFile (const std::vector<std::uint8_t>& bytes)
    {
        ByteCursor cursor (bytes);

        if (bytes.empty())
            return failSeqRead (cursor, "The file is empty");

        // The size is tested first because std::equal reads four bytes from the file. In the
        // sentence, std::min does the same job for a shorter file.
        if (bytes.size() < seqMagic.size() || ! std::equal (seqMagic.begin(), seqMagic.end(), bytes.begin()))
            return failSeqRead (cursor, "Not a SynthTribe .seq: it does not start 23 98 54 76 (it starts " + domain::hexBytes (bytes.data(), std::min (bytes.size(), seqMagic.size())) + ")");
        cursor.skip (seqMagic.size());

        SeqPattern value;
        // The pairs point at members of value, so each string is read straight into it. The order
        // is that of the file.
        for (const auto& [word, text] : { std::pair { "device name", &value.deviceName }, std::pair { "version", &value.version } })
            if (const auto problem = readSeqString (cursor, word, *text); problem.has_value())
                return failSeqRead (cursor, *problem);

        const auto length = cursor.readU32BigEndian();
        if (! length.has_value())
            return failSeqRead (cursor, "The file ends before the pattern record's length");

        const auto start = cursor.position();
        if (*length != recordSize)
            return failSeqRead (cursor, "The pattern record is " + std::to_string (*length) + " bytes; the one .seq seen had 112. Not read, rather than guessed at");

        // Refuses a cut-off record as well as extra bytes after it, so everything from start to
        // the end is the record. With the default header, start is 40 and the file has 152 bytes.
        if (start + recordSize != bytes.size())
            return failSeqRead (cursor, "The file is " + std::to_string (bytes.size()) + " bytes; with a 112-byte record it should be " + std::to_string (start + recordSize) + ". Not read, rather than guessed at");

        std::vector<std::uint8_t> dump (dumpHead.begin(), dumpHead.end());
        dump.insert (dump.end(), bytes.begin() + static_cast<std::ptrdiff_t> (start), bytes.end());
        dump.push_back (0xf7);

        const auto decoded = domain::decodePatternDump (dump.data(), dump.size());
        // The sentence gives both offsets so that a dump offset can be turned into a file offset:
        // with start 40, dump offset 12 is file offset 42.
        if (! decoded.value.has_value())
            return failSeqRead (cursor, "The pattern record does not decode: " + decoded.error + " (dump offsets; the record starts at file offset " + std::to_string (start) + " = dump offset " + std::to_string (recordOffsetInDump) + ")");

        value.pattern = decoded.value->pattern;
        // Kept beside the pattern because writeSeqFile takes both to encode the dump again.
        value.carried = decoded.value->carried;
        return { std::move (value), {} };
    }

    std::string utf16ToPrintableAscii (const std::u16string& text)
    {
        std::string printable;
        // Replaces unit by unit, so the result is as long as the text and a surrogate pair becomes
        // two question marks.
        for (const auto unit : text)
            printable += unit >= 32 && unit <= 126 ? static_cast<char> (unit) : '?';
        return printable;
    }
}
