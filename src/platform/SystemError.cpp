// The system's error texts.
#include "platform/SystemError.h"

#include <system_error>

namespace qarn::platform
{
    juce::String systemErrorText (int errorNumber)
    {
        // std::generic_category's message is thread-safe, unlike strerror.
        auto text = juce::String (std::generic_category().message (errorNumber));

        // Only a capital that is not followed by another is made small: "No such file" becomes "no
        // such file", but a text starting with two capitals keeps them.
        if (text.length() > 1 && juce::CharacterFunctions::isUpperCase (text[0]) && ! juce::CharacterFunctions::isUpperCase (text[1]))
            text = text.substring (0, 1).toLowerCase() + text.substring (1);

        return text;
    }
}
