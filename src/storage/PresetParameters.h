// Which parameters each preset kind covers, and applying presets to the parameter tree and
// capturing them from it.
#pragma once

#include "storage/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qarn::presets
{
    /** The 12 synth ids, ending with the two "model:" keys of the filter. */
    [[nodiscard]] juce::StringArray synthParameterIds();

    /** The 25 effects ids, ending with the two "model:" keys of the distortion. */
    [[nodiscard]] juce::StringArray effectsParameterIds();

    /** The 38 pedal-board ids in board table order, without "stompOversampling" and "stompOn",
        which presets never store. */
    [[nodiscard]] juce::StringArray boardParameterIds();

    /** Synth, effects or board ids; everything (and any other value) gives synth, effects,
        "kickStyle", "kickDecay", "kickLevel", then board: 78 ids. No kind covers the tempo, the
        on switches of preview, kick and board, the oversampling, the fx bypass or MIDI settings. */
    [[nodiscard]] juce::StringArray parameterIdsForKind (Kind kind);

    /** Sets each value of the preset that names a parameter of its kind, in stored order, each
        as one gesture the host sees (clamped and snapped to the parameter's range). "kickOn",
        "fxBypass", "previewOn" and the model keys are skipped without a word; the model keys are
        the processor's. Returns empty, or "Not applied (unknown to this version): " and the ids
        left over joined by ", ". Message thread. */
    [[nodiscard]] juce::String applyPreset (const Preset& preset, juce::AudioProcessorValueTreeState& parameters);

    /** The tree's current plain values of every id of the kind that names a parameter, in list
        order; the model keys are left to the processor. Message thread. */
    [[nodiscard]] Preset capturePreset (juce::AudioProcessorValueTreeState& parameters, Kind kind, const juce::String& name);
}
