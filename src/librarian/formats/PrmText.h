// The TB-03's pattern text (.PRM): 18 lines of key, tab, "= " and value. A strict reader that
// names the line of every refusal and warns about step combinations the hardware has not been
// seen to write, and a writer in exactly the hardware's layout. Knows nothing of the pattern
// model. Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarn
{
    /** One step as the file holds it: state 0 rest, 1 note, 2 tie; note a MIDI number. */
    struct PrmStep
    {
        std::uint8_t state = 0;
        std::int32_t note = 36;
        bool accent = false;
        bool slide = false;

        bool operator== (const PrmStep&) const noexcept = default;
    };

    /** A whole file: always sixteen steps, endStep the index of the last playing one (0-15). */
    struct PrmRecord
    {
        std::array<PrmStep, 16> steps {};
        std::int32_t endStep = 15;
        bool triplet = false;

        bool operator== (const PrmRecord&) const noexcept = default;
    };

    /** One lexed line: name is the key up to its first space, index the whole number after it. */
    struct PrmLine
    {
        std::string name;
        std::optional<int> index;
        std::string value;
        int lineNumber = 0;

        bool operator== (const PrmLine&) const = default;
    };

    struct [[nodiscard]] PrmLines
    {
        bool ok = false;
        std::string error;
        std::vector<PrmLine> lines;
    };

    struct PrmField
    {
        std::string name;
        std::string value;

        bool operator== (const PrmField&) const = default;
    };

    /** The reader's result; record is meaningful only when ok. Warnings never refuse. */
    struct [[nodiscard]] PrmParseResult
    {
        bool ok = false;
        std::string error;
        std::vector<std::string> warnings;
        PrmRecord record;
    };

    /** Texts above this size are refused unread: a TB-03 file holds about 700 bytes. */
    inline constexpr std::size_t maxPrmTextBytes = 64 * 1024;

    /** The index into PrmRecord::steps of step index 0-15. Throws std::out_of_range for any other
        index; every loop of the format runs over 0-15, so no input reaches that. */
    [[nodiscard]] std::size_t prmStepIndex (int index);

    /** The file-wide rules (not empty, at most maxPrmTextBytes, no carriage return, a final line
        feed), then each line split into name, index and value. Stops at the first failure. */
    [[nodiscard]] PrmLines lexPrmLines (const std::string& text);

    /** Cuts a STEP value at every space into NAME=value fields. Clears fields first; on false,
        error holds the sentence, which names the line. */
    [[nodiscard]] bool splitPrmFields (const std::string& value, int lineNumber, std::vector<PrmField>& fields, std::string& error);

    /** The whole reader: lexing, then END_STEP, TRIPLET and sixteen STEP lines in order. Text
        quoted from the file is made safe with quotableText. */
    [[nodiscard]] PrmParseResult parsePrmText (const std::string& text);

    /** The hardware's layout; a rest is always written NOTE=48 ACCENT=0 SLIDE=0. */
    [[nodiscard]] std::string writePrmText (const PrmRecord& record);

    /** An optional "-" and one or more digits, magnitude at most 1000000; leading zeros allowed. */
    [[nodiscard]] std::optional<int> parsePrmWholeNumber (const std::string& text);

    /** Exactly "0" or "1". */
    [[nodiscard]] bool parsePrmFlag (const std::string& text, bool& out);

    /** 0, 1 or 2 as a step state; nothing for any other number. */
    [[nodiscard]] std::optional<std::uint8_t> prmStepState (int value);

    /** "a tab", "a carriage return", "a space", or the character in single quotes ('?' for a byte
        that is no character by itself). */
    [[nodiscard]] std::string describePrmChar (char c);

    /** Stores endStep when it is 0-15; false otherwise. */
    [[nodiscard]] bool setPrmEndStep (PrmRecord& record, unsigned endStep);

    void setPrmStep (PrmRecord& record, int index, const PrmStep& step);
}
