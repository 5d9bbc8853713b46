// The value a controller change gives a mapped parameter.
#include "processor/MappedParameterValue.h"

#include <cmath>

namespace qarn
{
    // Turns a controller value into a normalised parameter value by kind, with the value divided
    // by 127 as the common start. The paths that need a press raise skip without one, so a caller
    // must look at skip before using the returned 0.
    float mappedParameterValue (const juce::RangedAudioParameter& parameter, int kind, float fixedValue, int ccValue,
                                bool press, bool& skip) noexcept
    {
        skip = false;
        const auto x = static_cast<float> (ccValue) / 127.0f;
        switch (kind)
        {
            case tempoMapping:
            {
                const auto& range = parameter.getNormalisableRange();
                // On a linear range of 0 to 200, 64 gives 100.79, which is rounded to 101 before
                // snapping.
                const auto plain = std::round (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, x)));
                return range.convertTo0to1 (range.snapToLegalValue (plain));
            }
            case toggleMapping:
                if (! press)
                {
                    skip = true;
                    return 0.0f;
                }
                return parameter.getValue() >= 0.5f ? 0.0f : 1.0f;
            case fixedMapping:
                if (! press)
                {
                    skip = true;
                    return 0.0f;
                }
                return fixedValue;
            default:
                return x;
        }
    }
}
