// Conversion between the pattern value and the TB-03's pattern record and text, and the names of
// the TB-03's pattern places. Reading never guesses: what a pattern cannot hold is refused, and
// every line that would be written back differently is noted. Pure functions; any thread.
#pragma once

#include "domain/Pattern.h"
#include "librarian/formats/PrmText.h"

#include <optional>
#include <string>
#include <vector>

namespace qarn
{
    /** A pattern as TB-03 text: exactly one of text and error is non-empty. */
    struct [[nodiscard]] PrmText
    {
        std::string text;
        std::string error;

        bool operator== (const PrmText&) const = default;
    };

    /** A TB-03 pattern file read as a pattern. notes holds the parser's warnings and every line
        that would be saved differently, also when the pattern was read; a refusal keeps the notes
        gathered before it. */
    struct [[nodiscard]] PrmFileContents
    {
        std::optional<domain::Pattern> pattern;
        std::string error;
        std::vector<std::string> notes;

        bool operator== (const PrmFileContents&) const = default;
    };

    /** A place of the TB-03's memory: group 1-4, number 1-24 (sections A, B and C of eight). */
    struct Tb03Location
    {
        int group = 1;
        int number = 1;

        bool operator== (const Tb03Location&) const noexcept = default;
    };

    /** The record of a pattern. Ties carry the note they continue (48 after a rest) and no accent;
        a sliding note's slide goes on the last step of its span. On a refusal (a note above MIDI
        127) error is set and the record must not be used. */
    [[nodiscard]] PrmRecord patternToPrm (const domain::Pattern& pattern, std::string& error);

    /** The pattern of a record, packed onto the empty pattern, without location. Notes keep any
        pitch from C0 (NOTE=12) up; a note below C0 is refused with error set. */
    [[nodiscard]] std::optional<domain::Pattern> prmToPattern (const PrmRecord& record, std::string& error);

    [[nodiscard]] PrmText writePrmPattern (const domain::Pattern& pattern);

    /** parsePrmText, then prmToPattern, then a comparison with what writePrmPattern would write. */
    [[nodiscard]] PrmFileContents readPrmPattern (const std::string& text);

    /** "I-A1" to "IV-C8": the group (held to 1-4) as a Roman numeral, the section letter and the
        place in the section (the number held to 1-24). */
    [[nodiscard]] std::string tb03LocationName (const Tb03Location& location);

    /** "TB03_PTN1_01.PRM" to "TB03_PTN4_24.PRM". */
    [[nodiscard]] std::string tb03PatternFileName (const Tb03Location& location);
}
