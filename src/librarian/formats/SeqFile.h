// SynthTribe sequence files (.seq): a header of two UTF-16 strings and the body of the unit's
// pattern dump. A writer on the dump encoder and a reader that accepts only the layout it knows.
// Pure functions over bytes; any thread.
#pragma once

#include "domain/Pattern.h"
#include "domain/PatternDump.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarn
{
    /** The two header strings, kept so that a later save writes them back. */
    struct SeqHeader
    {
        std::u16string deviceName;
        std::u16string version;

        bool operator== (const SeqHeader&) const = default;
    };

    /** What a .seq file holds. The carried address bytes are zero (the file has none); the other
        four come from the record. */
    struct SeqPattern
    {
        std::u16string deviceName;
        std::u16string version;
        domain::Pattern pattern;
        domain::CarriedDumpBytes carried;

        bool operator== (const SeqPattern&) const = default;
    };

    /** The reader's result: value engaged exactly when error is empty; the error is one sentence
        that ends with the offset of the byte the reader had reached. */
    struct [[nodiscard]] SeqFileContents
    {
        std::optional<SeqPattern> value;
        std::string error;

        bool operator== (const SeqFileContents&) const = default;
    };

    /** The writer's result, shaped as the dump encoder's: the file's bytes, or no bytes and one
        sentence that begins "Not encoded: ". */
    struct [[nodiscard]] SeqFileBytes
    {
        std::optional<std::vector<std::uint8_t>> bytes;
        std::string error;

        bool operator== (const SeqFileBytes&) const = default;
    };

    /** Code units a header string may hold: the reader accepts strings of at most 256 bytes. */
    inline constexpr std::size_t maxSeqStringUnits = 128;

    /** Device "TD-3-MO", version "2.0.1", as the SynthTribe files seen so far hold. */
    [[nodiscard]] SeqHeader defaultSeqHeader();

    /** 23 98 54 76, the two strings, the record length 112 and dump bytes 10-121. Refuses what the
        encoder refuses, and a header string longer than maxSeqStringUnits, which the reader would
        refuse. */
    [[nodiscard]] SeqFileBytes writeSeqFile (const domain::Pattern& pattern, const domain::CarriedDumpBytes& carried, const SeqHeader& header);

    /** Stops at the first problem; never reads outside the bytes and returns nothing partial. */
    [[nodiscard]] SeqFileContents readSeqFile (const std::vector<std::uint8_t>& bytes);

    /** Each code unit from 32 to 126 as that character, every other one as "?". */
    [[nodiscard]] std::string utf16ToPrintableAscii (const std::u16string& text);

    /** The byte length (units times 2) as a 32-bit big-endian number, then each unit high byte
        first. */
    void appendUtf16BigEndian (std::vector<std::uint8_t>& bytes, const std::u16string& text);

    /** Appends the number highest byte first. */
    void appendU32BigEndian (std::vector<std::uint8_t>& bytes, std::uint32_t value);
}
