// The words in which the system names notes, steps and pattern differences, the check of a
// pattern before it is written or restored, and the hexadecimal form of raw bytes. All are pure
// functions and may run on any thread.
#pragma once

#include "domain/Pattern.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qarn::domain
{
    /** Sharps only, octave pitch / 12: 0 is C0, 24 C2, 48 C4. A pitch from 120 up has no octave
        digit and reads "?" with its two hexadecimal digits (?7F), so a note byte with bit 7 set
        shows as such when it is passed whole. */
    [[nodiscard]] std::string noteName (std::uint8_t pitch);

    /** "tie", "rest", or the note's name with " (raw 8F)" when the note byte carries bit 7, then
        " accent" and " slide" as set. */
    [[nodiscard]] std::string stepText (const PatternStep& step);

    /** One line per difference in how the two play: step count, triplet, then every differing
        step up to the larger step count. The location, spare entries, the note bytes held by
        rests and steps past both step counts do not count. Empty when the two play alike. */
    [[nodiscard]] std::vector<std::string> describeChanges (const Pattern& before, const Pattern& after);

    /** True when describeChanges of the two lists nothing: they play alike. */
    [[nodiscard]] bool samePattern (const Pattern& a, const Pattern& b);

    /** Empty when the step count is 1-16 and the location is absent or in range; otherwise the
        first problem as one sentence, with the group and pattern shown counted from 1. The
        entry bytes are never judged. */
    [[nodiscard]] std::string validatePattern (const Pattern& pattern);

    /** Two upper-case hexadecimal digits per byte, one space between bytes ("F0 00 20 32").
        A missing buffer reads as no bytes. */
    [[nodiscard]] std::string hexBytes (const std::uint8_t* data, std::size_t length);
    [[nodiscard]] std::string hexBytes (const std::vector<std::uint8_t>& bytes);

    /** Two upper-case hexadecimal digits. */
    [[nodiscard]] std::string hexByte (std::uint8_t byte);
}
