// Stepping through the presets of a kind: the built-in ones, then the user's.
#pragma once

#include "storage/Preset.h"

#include <optional>
#include <vector>

namespace qarn::presets
{
    /** The built-in presets of the kind followed by the user's (factoryPresets, then
        scanPresetFolder). User presets come without values: read them with readPresetFile
        before applying them. Message thread. */
    [[nodiscard]] std::vector<Preset> presetsForStepping (Kind kind);

    /** The index `steps` places on from the last preset named currentName, wrapping round in
        both directions. When no preset has that name, a step back lands on the last preset and a
        step on on the first. Nothing for an empty list. */
    [[nodiscard]] std::optional<size_t> steppedPresetIndex (const std::vector<Preset>& presets,
                                                            const juce::String& currentName, int steps);
}
