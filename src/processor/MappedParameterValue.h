// The value a controller change gives a mapped parameter.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qarn
{
    /** How a mapping moves its parameter. */
    enum MappingKind : int
    {
        continuousMapping = 1,   // value / 127
        tempoMapping = 2,        // whole steps of the parameter's plain value
        toggleMapping = 3,       // flips on a press
        fixedMapping = 4         // sets the fixed value on a press
    };

    /** The new normalised value for a controller value 0-127; press: the value rose through 64.
        Toggle and fixed mappings without a press set skip and give nothing to set. fixedValue is
        normalised. Any thread; allocates nothing. */
    [[nodiscard]] float mappedParameterValue (const juce::RangedAudioParameter& parameter, int kind, float fixedValue,
                                              int ccValue, bool press, bool& skip) noexcept;
}
