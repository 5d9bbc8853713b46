// Reading the target texts of a mapping.
#include "midimap/MappingTarget.h"

#include <climits>

namespace qarn
{
    namespace
    {
        const juce::String parameterPrefix ("param:");
        const juce::String onScreenPrefix ("ui:");

        /** atol's reading, without its undefined overflow. */
        long readLikeAtol (juce::String::CharPointerType text)
        {
            // The range from tab to carriage return also takes in line feed, vertical tab and form
            // feed, the blanks atol skips in the C locale.
            while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
                ++text;

            // The sign is noted before it is stepped over, and just one is taken: "--5" stops at
            // the second '-' and reads as 0.
            const auto negative = *text == '-';
            if (*text == '-' || *text == '+')
                ++text;

            // Accumulates towards the sign's own side, so LONG_MIN is reachable.
            long value = 0;
            for (; *text >= '0' && *text <= '9'; ++text)
            {
                const auto digit = static_cast<long> (*text - '0');

                // The limit is tested before multiplying, so the step itself cannot overflow.
                // "-12" goes 0, -1, -12. Once the value reaches a limit, further digits leave it
                // there.
                if (negative)
                    value = value < (LONG_MIN + digit) / 10 ? LONG_MIN : value * 10 - digit;
                else
                    value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
            }

            return value;
        }
    }

    bool isParameterTarget (const juce::String& target)
    {
        return target.startsWith (parameterPrefix);
    }

    bool isOnScreenTarget (const juce::String& target)
    {
        return target.startsWith (onScreenPrefix);
    }

    bool hasKnownTargetForm (const juce::String& target)
    {
        return (isParameterTarget (target) || isOnScreenTarget (target)) && target.length() > 3;
    }

    std::optional<ParameterTarget> parseParameterTarget (const juce::String& target)
    {
        if (! isParameterTarget (target))
            return std::nullopt;

        const auto afterPrefix = target.substring (parameterPrefix.length());
        // The first "=" splits the text: "param:gain=5=6" gives the id "gain" and the value 5, as
        // the number ends at the second "=".
        const auto equals = afterPrefix.indexOfChar ('=');

        ParameterTarget parsed;
        parsed.parameterId = equals < 0 ? afterPrefix : afterPrefix.substring (0, equals);
        parsed.hasFixedValue = equals >= 0;

        // The temporary substring lives until the call returns, so the pointer into it stays valid
        // while it is read. "param:gain=" still has a fixed value, 0.
        if (parsed.hasFixedValue)
            parsed.fixedValue = readLikeAtol (afterPrefix.substring (equals + 1).getCharPointer());

        return parsed;
    }
}
