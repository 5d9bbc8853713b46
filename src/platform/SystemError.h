// The reason the system gives for a failed call, as words that fit inside a sentence.
#pragma once

#include <juce_core/juce_core.h>

namespace qarn::platform
{
    /** The system's text for an errno value with its first letter made small ("no such file or
        directory"), so callers can end their own sentence with it. Any thread. */
    [[nodiscard]] juce::String systemErrorText (int errorNumber);
}
