// Slot labels, dump descriptions, default carried bytes, line splitting and quotable file text.
#include "librarian/formats/FormatTexts.h"

#include "domain/PatternText.h"
#include "textio/Utf8.h"

namespace qarn
{
    // Turns slot numbers, dump addresses and raw file bytes into short text, and fills in an
    // address where a pattern came without one. The functions share no state and do not call each
    // other. Two of them depend on the same layout: carriedBytesFromLocation writes a zero-based
    // group and pattern into the address bytes, and describePattern reads them and counts from
    // one.
    juce::String slotLabel (int slot)
    {
        // Slot 27 gives 27 / 16 + 1 = 2, remainder 11 for "B", and 27 % 8 + 1 = 4: "2-B4".
        return juce::String (slot / 16 + 1) + "-" + (slot % 16 < 8 ? "A" : "B") + juce::String (slot % 8 + 1);
    }

    std::string describePattern (const domain::Pattern& pattern, const domain::CarriedDumpBytes& carried)
    {
        const auto group = carried.addressBytes[0];
        const auto number = carried.addressBytes[1];

        std::string line;
        if (group > 3 || number > 15)
            line = "address " + domain::hexBytes (carried.addressBytes.data(), carried.addressBytes.size());
        else
            line = "group " + std::to_string (group + 1) + ", pattern " + std::to_string (number + 1);

        int notes = 0;
        // The index is zero-based, so with 8 steps a span that starts on index 8 is not counted.
        for (const auto& span : domain::noteSpans (pattern))
            if (span.first < pattern.stepCount && ! span.startsWithTie)
                ++notes;

        line += ": " + std::to_string (notes) + (notes == 1 ? " note" : " notes");
        line += " in " + std::to_string (pattern.stepCount) + " steps";
        if (pattern.triplet)
            line += ", triplet";
        return line;
    }

    domain::CarriedDumpBytes carriedBytesFromLocation (const domain::Pattern& pattern)
    {
        domain::CarriedDumpBytes carried;
        if (pattern.location.has_value())
            carried.addressBytes = { static_cast<std::uint8_t> (pattern.location->group),
                                     static_cast<std::uint8_t> (pattern.location->pattern) };
        return carried;
    }

    std::vector<std::string> splitLines (const std::string& text)
    {
        std::vector<std::string> lines;
        std::string pending;

        for (const auto c : text)
        {
            if (c == '\n')
            {
                lines.push_back (pending);
                pending.clear();
            }
            else
            {
                pending += c;
            }
        }

        // "a", line feed, line feed, "b" gives "a", an empty line and "b", while "a" and one line
        // feed give just "a".
        if (! pending.empty())
            lines.push_back (pending);
        return lines;
    }

    std::string quotableText (std::string_view bytes)
    {
        std::string text;
        text.reserve (bytes.size());

        while (! bytes.empty())
        {
            const auto length = utf8SequenceLength (reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size(), Utf8Surrogates::refuse);
            const auto first = static_cast<unsigned char> (bytes.front());
            // A line break or another control character would break the sentence the text is
            // quoted in; a tab, which the TB-03's lines hold, stays.
            if (length == 0 || (first < 0x20 && first != '\t') || first == 0x7f)
            {
                // One byte goes at a time, so the scan resumes right behind a broken lead byte and
                // keeps what follows: C3 41 becomes "?A". It also means each pass shortens the
                // input and the loop ends.
                text += '?';
                bytes.remove_prefix (1);
                continue;
            }
            text.append (bytes.data(), length);
            bytes.remove_prefix (length);
        }

        return text;
    }
}
