// Parameter values in their own units.
#include "sound/ParameterValues.h"

#include "sound/DspMath.h"

#include <cmath>

namespace qarn::params
{
    // Reads parameters in their own units; the switch and choice readers both build on the
    // limited, converted value from denormalisedValue.
    float denormalisedValue (const juce::RangedAudioParameter& parameter) noexcept
    {
        return parameter.convertFrom0to1 (audio::limit (parameter.getValue(), 0.0f, 1.0f));
    }

    bool isOn (const juce::RangedAudioParameter& parameter) noexcept
    {
        return denormalisedValue (parameter) >= 0.5f;
    }

    int choiceIndex (const juce::RangedAudioParameter& parameter) noexcept
    {
        // Rounds instead of truncating, so 2.9999 gives index 3.
        return (int) std::lround (denormalisedValue (parameter));
    }
}
