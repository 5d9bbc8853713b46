// The UTF-8 sequence check.
#include "textio/Utf8.h"

namespace qarn
{
    std::size_t utf8SequenceLength (const unsigned char* bytes, std::size_t size, Utf8Surrogates surrogates) noexcept
    {
        if (size == 0)
            return 0;

        const auto lead = bytes[0];
        if (lead >= 0x01 && lead <= 0x7f)
            return 1;

        // RFC 3629: the lead byte gives the length and the range of the second byte, which rules
        // out longer forms of shorter sequences, surrogate halves (0xed above 0x9f) and code
        // points above U+10FFFF.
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

        if (form == nullptr || size < form->length)
            return 0;

        const auto secondHigh = lead == 0xed && surrogates == Utf8Surrogates::pass ? 0xbf : form->secondHigh;
        if (bytes[1] < form->secondLow || bytes[1] > secondHigh)
            return 0;

        for (std::size_t i = 2; i < form->length; ++i)
            if ((bytes[i] & 0xc0) != 0x80)
                return 0;

        return form->length;
    }
}
