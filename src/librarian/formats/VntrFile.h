// The system's own pattern container (.vntr): any number of pattern dumps, each with the slot it
// came from, the slot's scale or its unset mark, its octave bands and its mutes. A writer that
// never fails and a strict reader. Pure functions over bytes; any thread.
#pragma once

#include "domain/OctaveRows.h"
#include "domain/StepLocks.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarn
{
    /** One pattern of the container. The dump is kept byte for byte and never judged here (it is
        empty when the writer's caller could not encode the pattern); callers decode it. */
    struct VntrPatternEntry
    {
        /** Memory slot 0-63; meaningful when hasSlot. */
        int slot = 0;
        bool hasSlot = false;
        std::vector<std::uint8_t> dump;
        /** Scale root 0-11 and mask 0-4095 (bit k: the note k semitones above the root is in the
            scale); meaningful when hasScale. */
        int root = 0;
        std::uint16_t mask = 0;
        bool hasScale = false;
        bool unset = false;
        /** Octave band per step: -1 to 4, or domain::unsetOctaveBand (127). */
        domain::OctaveBands octaves { domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand,
                                      domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand,
                                      domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand,
                                      domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand, domain::unsetOctaveBand };
        /** Bit i: step i (0-based) is muted. */
        std::bitset<16> muteMask;

        bool operator== (const VntrPatternEntry&) const = default;
    };

    /** Notes of lines with unknown keys given one by one; any more in the file are counted in
        one closing note. */
    inline constexpr std::size_t maxVntrUnknownKeyNotes = 16;

    /** The reader's result. error is empty exactly when the file was accepted; then patterns holds
        every chunk in file order (possibly none). The error and the notes are clauses that start
        in lower case and end without a full stop, to follow a file name or stand in parentheses;
        notes met before a refusal stay. */
    struct [[nodiscard]] VntrFileContents
    {
        std::vector<VntrPatternEntry> patterns;
        std::string error;
        std::vector<std::string> notes;

        bool operator== (const VntrFileContents&) const = default;
    };

    /** The whole file: "VNTR", version 1, the chunk count, one "PATN" chunk per entry, "END.".
        Never fails; no entries give 13 bytes. */
    [[nodiscard]] std::vector<std::uint8_t> writeVntrFile (const std::vector<VntrPatternEntry>& entries);

    /** One entry's lines, each ended by a line feed: "slot=" when it has one, "root=" and "mask="
        when it has a scale, "unset=1" when set, "octaves=" always, "mutes=" when a step is muted. */
    [[nodiscard]] std::string vntrPatternText (const VntrPatternEntry& entry);

    /** Checks every length against the bytes left before using it and stops at the first refusal.
        Text from the file is quoted as quotableText gives it. */
    [[nodiscard]] VntrFileContents readVntrFile (const std::vector<std::uint8_t>& bytes);

    /** The container's small-number rule: 1 to 6 characters, an optional leading "-" followed by
        at least one digit, digits only otherwise, and the value within min-max. "-0" is 0; a "+",
        a blank, a carriage return and an empty text are refused. */
    [[nodiscard]] std::optional<int> parseSmallInt (const std::string& text, int min, int max);

    /** Appends four characters. */
    void appendTag (std::vector<std::uint8_t>& bytes, const char* fourCharacters);

    /** Appends the number lowest byte first. */
    void appendU32LittleEndian (std::vector<std::uint8_t>& bytes, std::uint32_t value);
}
