// The TD-3-MO's 123-byte pattern dump: encoder, decoder, the dump request and the tests that
// recognise the unit's System Exclusive messages.
#pragma once

#include "domain/Pattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarn::domain
{
    /** Length of a pattern dump in bytes, F0 and F7 included. */
    constexpr std::size_t patternDumpSize = 123;

    /** The six dump bytes the codec does not interpret and carries from decoding to encoding
        unchanged, so that a pattern read from the unit is written back exactly as it came.
        addressBytes are dump bytes 8-9 (the unit puts the slot's group 0-3 and pattern 0-15
        there, and reads them as the address of a written dump), headBytes 10-11, tailBytes
        112-113. */
    struct CarriedDumpBytes
    {
        std::array<std::uint8_t, 2> addressBytes {};
        std::array<std::uint8_t, 2> headBytes {};
        std::array<std::uint8_t, 2> tailBytes {};

        bool operator== (const CarriedDumpBytes&) const noexcept = default;
    };

    /** The encoder's result: exactly 123 bytes, or no bytes and one sentence that begins
        "Not encoded: ". */
    struct EncodedPatternDump
    {
        std::optional<std::vector<std::uint8_t>> bytes;
        std::string error;

        bool operator== (const EncodedPatternDump&) const = default;
    };

    /** The decoder's result: the pattern (without a location) with its carried bytes, or no value
        and one sentence that begins "Pattern dump: ". */
    struct DecodedPatternDump
    {
        struct Value
        {
            Pattern pattern;
            CarriedDumpBytes carried;

            bool operator== (const Value&) const noexcept = default;
        };

        std::optional<Value> value;
        std::string error;

        bool operator== (const DecodedPatternDump&) const = default;
    };

    /** Refuses a pattern that fails validatePattern, or a carried byte from 0x80 up. The location
        is not written: the address the unit sees is carried.addressBytes. Accent, slide and
        triplet count as on when non-zero; a step is tied when its tie byte is non-zero and rests
        when its rest byte is. Allocates only the 123-byte vector (and the sentence of a refusal).
        Any thread. */
    [[nodiscard]] EncodedPatternDump encodePatternDump (const Pattern& pattern, const CarriedDumpBytes& carried);

    /** Examines every byte and stops at the first problem, which it names in one sentence; it
        never guesses. Every dump it accepts encodes back to the same 123 bytes. The pattern has
        no location: callers that know the slot set it. A null buffer reads as 0 bytes. Allocates
        nothing when it accepts. Any thread. */
    [[nodiscard]] DecodedPatternDump decodePatternDump (const std::uint8_t* data, std::size_t length);

    /** The 11-byte request F0 00 20 32 00 01 0A 77 gg pp F7 for group 0-3 and pattern 0-15;
        nothing for any other address. */
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> patternDumpRequest (std::int32_t group, std::int32_t pattern);

    /** Any message of the TD-3-MO: at least 7 bytes starting F0 00 20 32 00 01 0A. Status replies
        to a written dump are such messages too. */
    [[nodiscard]] bool isUnitSysEx (const std::uint8_t* data, std::size_t length) noexcept;

    /** A message of the unit whose byte 7 is 78. Says nothing about its length or content. */
    [[nodiscard]] bool isPatternDump (const std::uint8_t* data, std::size_t length) noexcept;

    /** Any message of the maker: at least 4 bytes starting F0 00 20 32. */
    [[nodiscard]] bool isMakerSysEx (const std::uint8_t* data, std::size_t length) noexcept;

    /** A universal identity reply F0 7E id 06 02 ... from any device id. */
    [[nodiscard]] bool isIdentityReply (const std::uint8_t* data, std::size_t length) noexcept;

    /** True when the message is at least as long as the prefix and begins with it; a null buffer
        never matches. */
    [[nodiscard]] bool startsWith (const std::uint8_t* data, std::size_t length, const std::vector<std::uint8_t>& prefix) noexcept;
}
