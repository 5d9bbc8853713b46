// The built-in presets of every kind, and the everything presets that combine a synth, an
// effects and a pedal-board row with the kick.
#pragma once

#include "storage/Preset.h"

#include <vector>

namespace qarn::presets
{
    /** One everything preset: the names of its synth, effects and board rows, and the kick's
        style (choice index: 0 "808", 1 "909"), decay (ms) and level (dB). */
    struct EverythingPresetRow
    {
        const char* name;
        const char* category;
        const char* synthPreset;
        const char* effectsPreset;
        float kickStyle, kickDecay, kickLevel;
        const char* boardPreset;
    };

    /** The 46 everything rows, built once on first use; any thread may call it. */
    [[nodiscard]] const std::vector<EverythingPresetRow>& everythingFactoryTable();

    /** The 78 values of an everything row: its synth, effects and board rows' values with the
        kick's three between effects and board. */
    [[nodiscard]] std::vector<ParamValue> everythingRowValues (const EverythingPresetRow& row);

    /** The built-in presets of a kind in table order, factory set and file empty; everything (and
        any other value) gives 78 values each, in the order of parameterIdsForKind. A row name that
        no table holds takes that table's first row. Any thread; a new list on every call. */
    [[nodiscard]] std::vector<Preset> factoryPresets (Kind kind);
}
