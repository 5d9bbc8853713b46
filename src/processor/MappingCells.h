// The cells of the audio thread's mapping table made from the session's mappings, and what a
// mapped controller value does to its parameter.
#pragma once

#include "midimap/MappingTarget.h"
#include "midimap/MidiMapping.h"
#include "realtime/MappingTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace qarn
{
    /** The kind and fixed value that a "param:" target gives its parameter: with "=" a fixed
        value (the number snapped to the parameter's range, normalised); otherwise a toggle for a
        switch, whole steps for "tempo", else continuous. */
    [[nodiscard]] MappingTable::Cell parameterMappingCell (const ParameterTarget& target,
                                                           const juce::RangedAudioParameter& parameter,
                                                           int parameterIndex);

    /** The cell for one channel and controller: the first port-less mapping that answers them
        decides alone; it maps only when its target is "param:" and names a parameter of the list
        (index = position in the list). */
    [[nodiscard]] MappingTable::Cell mappingCellFor (const std::vector<MidiMapping>& mappings, int channel, int controller,
                                                     const std::vector<juce::RangedAudioParameter*>& parameterList);

    /** The normalised value a mapped controller value gives the parameter, or none when the
        mapping acts only on a press and this is none. A press is a controller value rising
        through 64. Any thread: reads the parameter's value and range only. */
    [[nodiscard]] std::optional<float> mappedParameterValue (const juce::RangedAudioParameter& parameter, MappingKind kind,
                                                             float fixedValue, int controllerValue, bool press) noexcept;
}
