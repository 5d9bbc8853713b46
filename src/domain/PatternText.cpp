// Note names, step words, change lines, the validity check and hexadecimal byte text.
#include "domain/PatternText.h"

#include "domain/Scales.h"

#include <algorithm>

namespace qarn::domain
{
    namespace
    {
        // The digit for a value n sits at index n, so a nibble of 0-15 indexes the array directly.
        // The upper-case letters here decide the case of every hexadecimal text below.
        constexpr char hexDigits[] = "0123456789ABCDEF";

        // Appends to the caller's text, high nibble first: 0x8F adds "8", then "F". The shift and
        // the mask each leave 0-15, so neither index can pass the last digit.
        void appendHex (std::string& text, std::uint8_t byte)
        {
            text += hexDigits[byte >> 4];
            text += hexDigits[byte & 0x0f];
        }

        const char* onOff (bool on) noexcept
        {
            return on ? "on" : "off";
        }
    }

    std::string noteName (std::uint8_t pitch)
    {
        // The quotient runs 0-21 for a byte. Pitch 119 gives 9 and reads "B9"; 120 gives 10, which
        // no longer fits the single character formed below and so takes the "?" form.
        const auto octave = pitch / 12;

        if (octave > 9)
        {
            std::string text ("?");
            appendHex (text, pitch);
            return text;
        }

        auto text = pitchClassName (pitch);
        text += static_cast<char> ('0' + octave);
        return text;
    }

    std::string stepText (const PatternStep& step)
    {
        if (step.state == StepState::tie)
            return "tie";
        if (step.state == StepState::rest)
            return "rest";

        // Only the low seven bits name the note, so 0x8F is named as pitch 15, "D#1", and the full
        // text becomes "D#1 (raw 8F)".
        auto text = noteName (static_cast<std::uint8_t> (step.note & 0x7f));
        if ((step.note & 0x80) != 0)
        {
            text += " (raw ";
            appendHex (text, step.note);
            text += ")";
        }
        // Any non-zero byte counts as set, not just 1.
        if (step.accent != 0)
            text += " accent";
        if (step.slide != 0)
            text += " slide";
        return text;
    }

    std::vector<std::string> describeChanges (const Pattern& before, const Pattern& after)
    {
        std::vector<std::string> lines;

        if (before.stepCount != after.stepCount)
            lines.push_back ("Step count: " + std::to_string (before.stepCount) + " -> " + std::to_string (after.stepCount));

        if (before.triplet != after.triplet)
            lines.push_back (std::string ("Triplet: ") + onOff (before.triplet) + " -> " + onOff (after.triplet));

        const auto was = unpackSteps (before);
        const auto now = unpackSteps (after);
        // Steps past both step counts do not play, so they do not count.
        const auto n = static_cast<std::size_t> (std::clamp (std::max (before.stepCount, after.stepCount), 0, 16));

        // The clamp above keeps i at 15 or less even when a step count is out of range, and two
        // negative counts compare no steps. With counts of 8 and 12, twelve steps are compared.
        // The text numbers steps from 1.
        for (std::size_t i = 0; i < n; ++i)
            if (was[i] != now[i])
                lines.push_back ("Step " + std::to_string (i + 1) + ": " + stepText (was[i]) + " -> " + stepText (now[i]));

        return lines;
    }

    bool samePattern (const Pattern& a, const Pattern& b)
    {
        // Equality is defined by the list of lines, so a new kind of difference added to
        // describeChanges also makes patterns unequal here.
        return describeChanges (a, b).empty();
    }

    std::string validatePattern (const Pattern& pattern)
    {
        // The step count is judged first, so a pattern with a bad count and a bad location reports
        // only the count.
        if (pattern.stepCount < 1 || pattern.stepCount > 16)
            return "Step count is " + std::to_string (pattern.stepCount) + "; it must be 1 to 16.";

        if (! pattern.location.has_value())
            return {};

        // A location read from a file may hold any 32-bit value; the number shown is one more,
        // so it is formed in 64 bits where 2147483647 + 1 cannot overflow.
        const auto& location = *pattern.location;

        // Stored from 0 but shown from 1: a stored 4 is reported as 5, and -1 as 0.
        if (location.group < 0 || location.group > 3)
            return "Group is " + std::to_string (std::int64_t { location.group } + 1) + "; it must be 1 to 4.";

        if (location.pattern < 0 || location.pattern > 15)
            return "Pattern number is " + std::to_string (std::int64_t { location.pattern } + 1) + "; it must be 1 to 16.";

        return {};
    }

    std::string hexBytes (const std::uint8_t* data, std::size_t length)
    {
        std::string text;
        // A length of 0 must leave here, because length * 3 - 1 below would wrap round to the
        // largest size_t.
        if (data == nullptr || length == 0)
            return text;

        // Two digits per byte and one space between neighbours: 4 bytes need 8 + 3 = 11
        // characters, so the text does not grow again in the loop.
        text.reserve (length * 3 - 1);
        for (std::size_t i = 0; i < length; ++i)
        {
            if (i > 0)
                text += ' ';
            appendHex (text, data[i]);
        }
        return text;
    }

    std::string hexBytes (const std::vector<std::uint8_t>& bytes)
    {
        // An empty vector may give a null data pointer; the overload called here returns an empty
        // text for that.
        return hexBytes (bytes.data(), bytes.size());
    }

    std::string hexByte (std::uint8_t byte)
    {
        std::string text;
        appendHex (text, byte);
        return text;
    }
}
