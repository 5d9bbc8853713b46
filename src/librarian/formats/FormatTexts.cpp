// Slot labels, dump descriptions, default carried bytes, line splitting and quotable file text.
#include "librarian/formats/FormatTexts.h"

#include "domain/PatternText.h"

namespace qarn
{
    namespace
    {
        bool isContinuation (unsigned char byte) noexcept
        {
            return (byte & 0xc0) == 0x80;
        }

        // The length of the whole, shortest-form UTF-8 sequence at the start of the bytes (at
        // most U+10FFFF, no surrogate halves), or 0 when there is none there.
        std::size_t wholeSequenceLength (std::string_view bytes) noexcept
        {
            const auto at = [&bytes] (std::size_t i)
            { return static_cast<unsigned char> (bytes[i]); };
            const auto lead = at (0);

            if (lead >= 0x01 && lead <= 0x7f)
                return 1;

            // RFC 3629: the lead byte gives the length and the range of the second byte, which
            // rules out longer forms of shorter sequences, surrogate halves and code points
            // above U+10FFFF.
            struct Form
            {
                unsigned char firstLead, lastLead;
                std::size_t length;
                unsigned char secondLow, secondHigh;
            };
            static constexpr Form forms[] = {
                { 0xc2, 0xdf, 2, 0x80, 0xbf },
                { 0xe0, 0xe0, 3, 0xa0, 0xbf },
                { 0xe1, 0xec, 3, 0x80, 0xbf },
                { 0xed, 0xed, 3, 0x80, 0x9f },
                { 0xee, 0xef, 3, 0x80, 0xbf },
                { 0xf0, 0xf0, 4, 0x90, 0xbf },
                { 0xf1, 0xf3, 4, 0x80, 0xbf },
                { 0xf4, 0xf4, 4, 0x80, 0x8f },
            };

            const Form* form = nullptr;
            for (const auto& candidate : forms)
                if (lead >= candidate.firstLead && lead <= candidate.lastLead)
                    form = &candidate;

            if (form == nullptr)
                return 0;

            const auto length = form->length;
            const auto secondLow = form->secondLow;
            const auto secondHigh = form->secondHigh;

            if (bytes.size() < length || at (1) < secondLow || at (1) > secondHigh)
                return 0;

            for (std::size_t i = 2; i < length; ++i)
                if (! isContinuation (at (i)))
                    return 0;

            return length;
        }
    }

    juce::String slotLabel (int slot)
    {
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
            const auto length = wholeSequenceLength (bytes);
            const auto first = static_cast<unsigned char> (bytes.front());
            // A line break or another control character would break the sentence the text is
            // quoted in; a tab, which the TB-03's lines hold, stays.
            if (length == 0 || (first < 0x20 && first != '\t') || first == 0x7f)
            {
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
