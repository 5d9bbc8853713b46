// How the processor's audio side reads the parameters it looked up once.
#pragma once

#include "sound/ParameterValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qarn
{
    /** On (0.5 or more); a parameter the tree lacks reads as off. Any thread. */
    [[nodiscard]] inline bool parameterOn (const juce::RangedAudioParameter* parameter) noexcept
    {
        return parameter != nullptr && params::isOn (*parameter);
    }

    /** The plain value, or the fallback for a parameter the tree lacks. Any thread. */
    [[nodiscard]] inline float parameterValue (const juce::RangedAudioParameter* parameter, float fallback) noexcept
    {
        return parameter != nullptr ? params::denormalisedValue (*parameter) : fallback;
    }
}
