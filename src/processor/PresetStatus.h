// The current sound preset as the preset bar shows it.
#pragma once

#include "storage/Preset.h"

namespace qarn
{
    /** modified: a parameter or model field the preset covers moved since it was loaded. */
    struct PresetStatus
    {
        juce::String name;
        presets::Kind kind = presets::Kind::everything;
        bool modified = false;

        bool operator== (const PresetStatus&) const = default;
    };
}
