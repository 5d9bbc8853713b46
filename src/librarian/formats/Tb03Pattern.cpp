// Patterns to TB-03 records and text, and back, and TB-03 place names.
#include "librarian/formats/Tb03Pattern.h"

#include "librarian/formats/FormatTexts.h"

#include <algorithm>
#include <cstdio>

namespace qarn
{
    namespace
    {
        // The three numbers a record step's state may take here. prmToPattern reads any state
        // other than 1 or 2 as a rest, so restState is also where an unlisted number ends up.
        constexpr std::uint8_t restState = 0;
        constexpr std::uint8_t noteState = 1;
        constexpr std::uint8_t tieState = 2;
        // Distance between the pattern's note numbers and the record's: a pattern note 0 is
        // written as NOTE=12. patternToPrm adds it and prmToPattern takes it off, so both must use
        // the same value.
        constexpr std::int32_t midiOfC0 = 12;
        // The note written for a rest, and for a tie with no note before it to continue.
        constexpr std::int32_t unrememberedNote = 48;

        // The last step of the span that starts at step first: the step itself, or the last of the
        // tie steps that follow it directly.
        template <typename IsTie>
        std::size_t spanEnd (std::size_t first, IsTie isTie)
        {
            // Stops at step 15 at the latest and does not wrap to step 0, so isTie is never asked
            // about an index above 15. With a note on step 2 and ties on 3 and 4, the result is 4;
            // with no tie on step 3 it is 2.
            auto last = first;
            while (last + 1 < 16 && isTie (last + 1))
                ++last;
            return last;
        }
    }

    // Sets error only on a refusal and never clears it, so the caller must pass an empty string to
    // tell the two outcomes apart, as writePrmPattern does.
    PrmRecord patternToPrm (const domain::Pattern& pattern, std::string& error)
    {
        PrmRecord record;
        const auto steps = domain::unpackSteps (pattern);
        std::optional<std::int32_t> remembered;

        for (std::size_t i = 0; i < 16; ++i)
        {
            const auto& step = steps[i];
            auto& out = record.steps[i];
            // Each step starts as a rest, so the rest case below only has to forget the remembered
            // note.
            out = PrmStep { restState, unrememberedNote, false, false };

            switch (step.state)
            {
            case domain::StepState::note:
            {
                // The mask leaves 0-127, so adding 12 can reach 139. Notes 0-115 fit; 116 would
                // become 128 and is refused.
                const auto midi = (step.note & 0x7f) + midiOfC0;
                if (midi > 127)
                {
                    error = "Step " + std::to_string (i + 1) + "'s note is above MIDI 127, which a TB-03 file cannot hold.";
                    return record;
                }
                out.state = noteState;
                out.note = midi;
                out.accent = step.accent != 0;
                // Ties that follow repeat this note until another note replaces it or a rest
                // clears it.
                remembered = midi;
                break;
            }
            case domain::StepState::tie:
                out.state = tieState;
                out.note = remembered.value_or (unrememberedNote);
                break;
            case domain::StepState::rest:
                remembered.reset();
                break;
            }
        }

        const auto isTie = [&steps] (std::size_t i)
        { return steps[i].state == domain::StepState::tie; };
        // A second pass over all the steps, because the slide may land on a later step than its
        // note, and the first pass would overwrite that step when it got there. A sliding note on
        // index 4 with ties on 5 and 6 sets the slide on 6 only.
        for (std::size_t i = 0; i < 16; ++i)
            if (steps[i].state == domain::StepState::note && steps[i].slide != 0)
                record.steps[spanEnd (i, isTie)].slide = true;

        // The record holds the index of the last step played, not a count: a length of 16 is
        // stored as 15. prmToPattern adds the 1 back.
        record.endStep = domain::playingLength (pattern) - 1;
        record.triplet = pattern.triplet;
        return record;
    }

    std::optional<domain::Pattern> prmToPattern (const PrmRecord& record, std::string& error)
    {
        domain::PatternSteps steps {};
        const auto isTie = [&record] (std::size_t i)
        { return record.steps[i].state == tieState; };

        for (std::size_t i = 0; i < 16; ++i)
        {
            const auto& in = record.steps[i];
            auto& step = steps[i];

            if (in.state == noteState)
            {
                // Checked for note steps only; the NOTE of a tie or a rest is not read at all.
                if (in.note < midiOfC0)
                {
                    error = "Step " + std::to_string (i + 1) + " has NOTE=" + std::to_string (in.note) + ", below C0 (NOTE=12), the lowest note Vantorel holds. Nothing was opened.";
                    return std::nullopt;
                }
                // The parser allows no note above 127; a record made some other way may hold one.
                if (in.note > 127)
                {
                    error = "Step " + std::to_string (i + 1) + " has NOTE=" + std::to_string (in.note) + ", above the MIDI range 0-127. Nothing was opened.";
                    return std::nullopt;
                }
                step.state = domain::StepState::note;
                // The two checks above leave 12-127, so the result is 0-115 and the cast loses
                // nothing: NOTE=48 becomes 36.
                step.note = static_cast<std::uint8_t> (in.note - midiOfC0);
                step.accent = in.accent ? 1 : 0;
                // The reverse of patternToPrm's second pass: the slide is looked up on the last
                // step of the note's span. A slide set on an earlier step of that span is not
                // carried over.
                step.slide = record.steps[spanEnd (i, isTie)].slide ? 1 : 0;
            }
            else if (in.state == tieState)
            {
                step.state = domain::StepState::tie;
            }
            else
            {
                step.state = domain::StepState::rest;
            }
        }

        auto pattern = domain::packSteps (domain::makeEmptyPattern(), steps);
        // An endStep outside 0-15 is held to the nearest valid length: -1 gives 1 step, 20 gives
        // 16.
        pattern.stepCount = std::clamp (record.endStep + 1, 1, 16);
        pattern.triplet = record.triplet;
        return pattern;
    }

    PrmText writePrmPattern (const domain::Pattern& pattern)
    {
        std::string error;
        const auto record = patternToPrm (pattern, error);
        if (! error.empty())
            return { {}, error };
        return { writePrmText (record), {} };
    }

    PrmFileContents readPrmPattern (const std::string& text)
    {
        PrmFileContents contents;

        const auto parsed = parsePrmText (text);
        if (! parsed.ok)
        {
            contents.error = parsed.error;
            return contents;
        }
        // Taken over before the conversion, so that a pattern refused by prmToPattern still comes
        // back with the parser's warnings.
        contents.notes = parsed.warnings;

        std::string error;
        contents.pattern = prmToPattern (parsed.record, error);
        if (! contents.pattern.has_value())
        {
            contents.error = error;
            return contents;
        }

        // Writing the new pattern out again shows what the conversion did not keep. Identical text
        // needs no notes, and a failure to write adds none.
        const auto written = writePrmPattern (*contents.pattern);
        if (! written.error.empty() || written.text == text)
            return contents;

        const auto fileLines = splitLines (text);
        const auto writtenLines = splitLines (written.text);
        const auto count = std::max (fileLines.size(), writtenLines.size());
        const auto lineAt = [] (const std::vector<std::string>& lines, std::size_t i)
        { return i < lines.size() ? lines[i] : std::string(); };

        // Lines are compared by position, the shorter text counting as empty lines at its end. One
        // extra line near the top of the file can therefore give a note for each line after it.
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto fileLine = lineAt (fileLines, i);
            const auto writtenLine = lineAt (writtenLines, i);
            if (fileLine != writtenLine)
                contents.notes.push_back ("Kept differently: \"" + quotableText (fileLine) + "\" would be saved as \"" + writtenLine + "\".");
        }
        return contents;
    }

    std::string tb03LocationName (const Tb03Location& location)
    {
        static const char* const numerals[] = { "I", "II", "III", "IV" };
        // Holding both numbers to their ranges keeps the index inside numerals and the section
        // letter within A to C.
        const auto group = std::clamp (location.group, 1, 4);
        const auto number = std::clamp (location.number, 1, 24);
        // Counted from zero, eight places make a section. Group 2, number 17: 16 / 8 is 2, so C,
        // and 16 % 8 + 1 is 1, giving "II-C1".
        return std::string (numerals[group - 1]) + "-" + static_cast<char> ('A' + (number - 1) / 8) + std::to_string ((number - 1) % 8 + 1);
    }

    std::string tb03PatternFileName (const Tb03Location& location)
    {
        // Room even for two numbers of eleven characters each, which make 35 characters and the
        // closing zero.
        char name[48];
        std::snprintf (name, sizeof (name), "TB03_PTN%d_%02d.PRM", location.group, location.number);
        return name;
    }
}
