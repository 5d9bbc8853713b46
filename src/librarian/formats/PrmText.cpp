// Lexing, parsing and writing the TB-03's pattern text.
#include "librarian/formats/PrmText.h"

#include "librarian/formats/FormatTexts.h"

#include <algorithm>
#include <stdexcept>

namespace qarn
{
    namespace
    {
        // Turns the 18-line pattern text into a record and back. Parsing has two passes: the lexer
        // checks the whole text and cuts each line into name, index and value, then the parser
        // checks the two header lines and the sixteen steps by position. The first failure ends
        // the work with one sentence, while an odd rest only adds warnings. The writer uses the
        // same layout but gives rests fixed values, so a rest's own note and flags do not survive
        // a round trip.
        constexpr int stepLineCount = 16;
        // The refusal for a wrong line count spells out 18, 2 and 16 as text, so it has to change
        // together with these constants.
        constexpr int lineCount = 2 + stepLineCount;
        // Written for a rest whatever note the step holds, and the one NOTE a rest can have
        // without a warning.
        constexpr int restNote = 48;

        std::string lineLead (int lineNumber)
        {
            return "Line " + std::to_string (lineNumber) + ": ";
        }

        std::string quoted (const std::string& text)
        {
            return "\"" + quotableText (text) + "\"";
        }

        // What follows the tab when it is not "= ": nothing, one character, or the first two.
        std::string describeAfterTab (const std::string& rest)
        {
            if (rest.empty())
                return "nothing";
            // Names at most two characters, since the expected "= " is two long: "=15" is
            // described as '=' then '1'.
            auto text = describePrmChar (rest[0]);
            if (rest.size() > 1)
                text += " then " + describePrmChar (rest[1]);
            return text;
        }

        // The step counts only while error is empty; a refusal carries a default step.
        struct StepReading
        {
            std::optional<std::string> error;
            PrmStep step;
        };

        // One STEP line's value into a step, with the warnings for a rest.
        StepReading readStep (const PrmLine& line, int stepNumber, std::vector<std::string>& warnings)
        {
            const auto lead = lineLead (line.lineNumber);
            StepReading reading;

            std::vector<PrmField> fields;
            std::string error;
            if (! splitPrmFields (line.value, line.lineNumber, fields, error))
                return { error, {} };

            auto& step = reading.step;
            // Fields may come in any order, so presence is tracked here and checked after the
            // loop. A name given twice takes its last value.
            bool seenState = false, seenNote = false, seenAccent = false, seenSlide = false;

            for (const auto& field : fields)
            {
                if (field.name == "STATE")
                {
                    const auto number = parsePrmWholeNumber (field.value);
                    // Text that is no number and a number outside 0-2 both end as an empty state,
                    // so one refusal covers "x" and "3".
                    const auto state = number.has_value() ? prmStepState (*number) : std::nullopt;
                    if (! state.has_value())
                        return { lead + "STATE is " + quoted (field.value) + ", expected 0 (rest), 1 (note) or 2 (tie).", {} };
                    step.state = *state;
                    seenState = true;
                }
                else if (field.name == "NOTE")
                {
                    const auto note = parsePrmWholeNumber (field.value);
                    if (! note.has_value())
                        return { lead + "NOTE is " + quoted (field.value) + ", which is not a whole number.", {} };
                    // parsePrmWholeNumber lets through anything from -1000000 to 1000000, so the
                    // MIDI range needs its own check; 0 and 127 pass.
                    if (*note < 0 || *note > 127)
                        return { lead + "NOTE is " + std::to_string (*note) + ", outside the MIDI range 0-127.", {} };
                    step.note = *note;
                    seenNote = true;
                }
                else if (field.name == "ACCENT" || field.name == "SLIDE")
                {
                    // A reference into the step, so parsePrmFlag stores the value in place.
                    auto& flag = field.name == "ACCENT" ? step.accent : step.slide;
                    if (! parsePrmFlag (field.value, flag))
                        return { lead + field.name + " is " + quoted (field.value) + ", expected 0 or 1.", {} };
                    (field.name == "ACCENT" ? seenAccent : seenSlide) = true;
                }
                else
                {
                    return { lead + "unknown field " + quoted (field.name) + ". A step has STATE, NOTE, ACCENT and SLIDE.", {} };
                }
            }

            std::string missing;
            // The order of this table is the order of the names in the sentence: a line with only
            // NOTE and SLIDE is refused with "missing STATE, ACCENT".
            const std::pair<bool, const char*> seen[] = { { seenState, "STATE" }, { seenNote, "NOTE" }, { seenAccent, "ACCENT" }, { seenSlide, "SLIDE" } };
            for (const auto& [wasSeen, name] : seen)
                if (! wasSeen)
                    missing += (missing.empty() ? "" : ", ") + std::string (name);
            if (! missing.empty())
                return { lead + "missing " + missing + ".", {} };

            // The step stays as it was read, odd note and flags included; only warnings are added.
            // A rest with NOTE=36 and SLIDE=1 gets both of them.
            if (step.state == 0)
            {
                const auto stepName = "Step " + std::to_string (stepNumber);
                if (step.accent || step.slide)
                {
                    const auto what = step.accent && step.slide ? "accent and slide" : (step.accent ? "accent" : "slide");
                    warnings.push_back (stepName + " is a rest but has " + what + " set. The TB-03 has not been observed writing that combination.");
                }
                if (step.note != restNote)
                    warnings.push_back (stepName + " is a rest with NOTE=" + std::to_string (step.note) + "; the hardware writes NOTE=48 on every rest. This file was probably not written by a TB-03.");
            }

            return reading;
        }

        // Starts from a fresh result, so warnings and record values gathered before the refusal
        // are dropped.
        PrmParseResult refuseParse (std::string error)
        {
            PrmParseResult result;
            result.error = std::move (error);
            return result;
        }
    }

    std::size_t prmStepIndex (int index)
    {
        // Checked before the cast, because -1 as a std::size_t would become the largest index
        // there is.
        if (index < 0 || index > 15)
            throw std::out_of_range ("Pattern step index " + std::to_string (index) + " is outside 0-15; a pattern always has exactly 16 steps.");
        return static_cast<std::size_t> (index);
    }

    std::optional<int> parsePrmWholeNumber (const std::string& text)
    {
        const auto negative = ! text.empty() && text[0] == '-';
        const auto firstDigit = negative ? std::size_t { 1 } : std::size_t { 0 };
        // Refuses empty text and a lone "-". Without this the loop would have no digit to look at
        // and the result would be 0.
        if (text.size() <= firstDigit)
            return std::nullopt;

        int value = 0;
        for (auto i = firstDigit; i < text.size(); ++i)
        {
            const auto c = text[i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            // Tested after every digit, so value is at most 1000000 before the next multiplication
            // and 10000009 after it, which cannot overflow a 32-bit int.
            if (value > 1000000)
                return std::nullopt;
        }
        return negative ? -value : value;
    }

    bool parsePrmFlag (const std::string& text, bool& out)
    {
        // Compares the whole text, so "01" is refused here although parsePrmWholeNumber accepts
        // it. On a refusal out keeps its old value.
        if (text != "0" && text != "1")
            return false;
        out = text == "1";
        return true;
    }

    std::optional<std::uint8_t> prmStepState (int value)
    {
        // Has to come before the cast to eight bits, which would turn 256 into 0, a valid rest.
        if (value < 0 || value > 2)
            return std::nullopt;
        return static_cast<std::uint8_t> (value);
    }

    std::string describePrmChar (char c)
    {
        // Whitespace gets words because it could not be made out between quotes.
        if (c == '\t')
            return "a tab";
        if (c == '\r')
            return "a carriage return";
        if (c == ' ')
            return "a space";
        return "'" + quotableText (std::string (1, c)) + "'";
    }

    bool setPrmEndStep (PrmRecord& record, unsigned endStep)
    {
        if (endStep > 15)
            return false;
        record.endStep = static_cast<std::int32_t> (endStep);
        return true;
    }

    void setPrmStep (PrmRecord& record, int index, const PrmStep& step)
    {
        // An index outside 0-15 throws before the record is changed.
        record.steps[prmStepIndex (index)] = step;
    }

    PrmLines lexPrmLines (const std::string& text)
    {
        PrmLines result;
        // Lines lexed before the failure stay in the result, so a caller must look at ok before
        // using them.
        const auto fail = [&result] (std::string error) -> PrmLines&
        {
            result.ok = false;
            result.error = std::move (error);
            return result;
        };

        if (text.empty())
            return fail ("The file is empty.");
        if (text.size() > maxPrmTextBytes)
            return fail ("The file is over 64 KB, too large to be a TB-03 pattern file.");

        if (const auto cr = text.find ('\r'); cr != std::string::npos)
        {
            const auto lineFeeds = std::count (text.begin(), text.begin() + static_cast<std::ptrdiff_t> (cr), '\n');
            return fail (lineLead (static_cast<int> (lineFeeds) + 1) + "found a carriage return. TB-03 files use LF line endings only.");
        }
        // back() needs at least one character, which the check for empty text above guarantees.
        if (text.back() != '\n')
            return fail ("The file does not end with a newline; every TB-03 file does.");

        int number = 0;
        for (const auto& line : splitLines (text))
        {
            ++number;
            const auto lead = lineLead (number);

            if (line.empty())
                return fail ("Line " + std::to_string (number) + " is empty.");

            const auto tab = line.find ('\t');
            if (tab == std::string::npos)
                return fail (lead + "no tab found. The key and value are separated by a tab.");
            if (line.find ('\t', tab + 1) != std::string::npos)
                return fail (lead + "more than one tab. Each line has exactly one.");

            const auto afterTab = line.substr (tab + 1);
            // compare stops at the end of the text, so a line that ends right after the tab or
            // after "=" simply fails to match.
            if (afterTab.compare (0, 2, "= ") != 0)
                return fail (lead + "expected \"= \" after the tab, found " + describeAfterTab (afterTab) + ".");

            PrmLine lexed;
            // Empty when the line ends after "= ". The lexer lets that pass; the number, flag and
            // field readers each refuse empty text.
            lexed.value = afterTab.substr (2);
            lexed.lineNumber = number;

            const auto key = line.substr (0, tab);
            // "STEP 12" gives the name STEP and index 12. Without a space the whole key is the
            // name and index stays empty. With two spaces the rest is " 12", which is not a whole
            // number and is refused.
            const auto space = key.find (' ');
            lexed.name = key.substr (0, space);
            if (space != std::string::npos)
            {
                lexed.index = parsePrmWholeNumber (key.substr (space + 1));
                if (! lexed.index.has_value())
                    return fail (lead + quoted (key) + " does not end in a whole number.");
            }
            // Catches a line that begins with its tab, and a key such as " 3", which has an index
            // but no name.
            if (lexed.name.empty())
                return fail (lead + "the key is empty.");

            result.lines.push_back (std::move (lexed));
        }

        result.ok = true;
        return result;
    }

    bool splitPrmFields (const std::string& value, int lineNumber, std::vector<PrmField>& fields, std::string& error)
    {
        fields.clear();
        const auto lead = lineLead (lineNumber);

        std::size_t start = 0;
        while (true)
        {
            // Each round takes the text up to the next space. The round that finds none takes the
            // remainder and returns, so the loop ends.
            const auto space = value.find (' ', start);
            const auto piece = value.substr (start, space == std::string::npos ? std::string::npos : space - start);

            // Two spaces in a row leave an empty piece, and so do an empty value and a space at
            // the start or end. For a space at the end, start equals the size, which find and
            // substr both accept.
            if (piece.empty())
            {
                error = lead + "found two spaces in a row; fields are separated by exactly one.";
                return false;
            }

            const auto equals = piece.find ('=');
            // A piece ending in "=" has no value, whatever "=" came before it, so the
            // pair test looks at the last character rather than at the first "=".
            if (equals == std::string::npos || equals == 0 || piece.back() == '=')
            {
                error = lead + quoted (piece) + " is not a KEY=value pair.";
                return false;
            }
            // In "NOTE=3=6" the first "=" is at 4, and the search from 5 finds the second at 6.
            if (piece.find ('=', equals + 1) != std::string::npos)
            {
                error = lead + quoted (piece) + " has more than one '='.";
                return false;
            }

            // Name and value both have at least one character here, since "=" is neither first nor
            // last in the piece.
            fields.push_back ({ piece.substr (0, equals), piece.substr (equals + 1) });

            if (space == std::string::npos)
                return true;
            start = space + 1;
        }
    }

    PrmParseResult parsePrmText (const std::string& text)
    {
        const auto lexed = lexPrmLines (text);
        if (! lexed.ok)
            return refuseParse (lexed.error);

        const auto& lines = lexed.lines;
        if (lines.size() != lineCount)
            return refuseParse ("Expected 18 lines (2 header and 16 steps), found " + std::to_string (lines.size()) + ".");

        PrmParseResult result;

        const auto& endLine = lines[0];
        // The index is tested as well, so "END_STEP 1" is refused although its name matches.
        if (endLine.name != "END_STEP" || endLine.index.has_value())
            return refuseParse ("Line 1: expected \"END_STEP\", found " + quoted (endLine.name) + ".");
        const auto endStep = parsePrmWholeNumber (endLine.value);
        if (! endStep.has_value())
            return refuseParse ("Line 1: END_STEP is " + quoted (endLine.value) + ", which is not a whole number.");
        // setPrmEndStep checks the upper bound and also stores the value, so the record is filled
        // in by this condition. A negative number stops at the first test and never reaches the
        // cast to unsigned.
        if (*endStep < 0 || ! setPrmEndStep (result.record, static_cast<unsigned> (*endStep)))
            return refuseParse ("Line 1: END_STEP is " + std::to_string (*endStep) + ", outside 0-15. It is a zero-based index, so a 16-step pattern writes 15.");

        const auto& tripletLine = lines[1];
        if (tripletLine.name != "TRIPLET" || tripletLine.index.has_value())
            return refuseParse ("Line 2: expected \"TRIPLET\", found " + quoted (tripletLine.name) + ".");
        if (! parsePrmFlag (tripletLine.value, result.record.triplet))
            return refuseParse ("Line 2: TRIPLET is " + quoted (tripletLine.value) + ", expected 0 or 1.");

        for (int i = 1; i <= stepLineCount; ++i)
        {
            // The two header lines shift the steps: STEP 1 is at position 2 and STEP 16 at
            // position 17.
            const auto& line = lines[static_cast<std::size_t> (i + 1)];
            const auto lead = lineLead (line.lineNumber);
            const auto expected = "STEP " + std::to_string (i);

            if (line.name != "STEP")
                return refuseParse (lead + "expected \"" + expected + "\", found " + quoted (line.name) + ".");
            if (! line.index.has_value())
                return refuseParse (lead + "expected " + expected + ", found STEP with no number. Steps are written in order, 1 to 16.");
            // The number must match the position, so a repeated, skipped or swapped step is
            // refused at the first place where the order breaks.
            if (*line.index != i)
                return refuseParse (lead + "expected " + expected + ", found STEP " + std::to_string (*line.index) + ". Steps are written in order, 1 to 16.");

            const auto reading = readStep (line, i, result.warnings);
            if (reading.error.has_value())
                return refuseParse (*reading.error);
            // Steps count from 1 in the text and from 0 in the record.
            setPrmStep (result.record, i - 1, reading.step);
        }

        result.ok = true;
        return result;
    }

    std::string writePrmText (const PrmRecord& record)
    {
        const auto flag = [] (bool on)
        { return on ? "1" : "0"; };

        std::string text;
        // With a two-digit end step and two-digit notes the text is 705 bytes: 26 for the header
        // lines, nine steps of 42 and seven of 43. This saves regrowing the string; it is no
        // limit.
        text.reserve (720);
        text += "END_STEP\t= " + std::to_string (record.endStep) + "\n";
        // flag returns a const char*, and two of those cannot be added, hence the std::string
        // around the first text.
        text += std::string ("TRIPLET\t= ") + flag (record.triplet) + "\n";

        for (int k = 1; k <= stepLineCount; ++k)
        {
            const auto& step = record.steps[prmStepIndex (k - 1)];
            // A default PrmStep is a rest with note 36, so writing the stored note would give a
            // rest that the reader warns about.
            const auto rest = step.state == 0;
            // state is a std::uint8_t; std::to_string writes it as a digit, where appending it
            // directly would add a raw byte.
            text += "STEP " + std::to_string (k) + "\t= STATE=" + std::to_string (step.state);
            text += " NOTE=" + std::to_string (rest ? restNote : step.note);
            text += std::string (" ACCENT=") + flag (! rest && step.accent);
            text += std::string (" SLIDE=") + flag (! rest && step.slide) + "\n";
        }
        return text;
    }
}
