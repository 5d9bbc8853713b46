// Stepping through the presets of a kind.
#include "storage/PresetStepping.h"

#include "storage/FactoryPresets.h"
#include "storage/PresetFiles.h"

namespace qarn::presets
{
    std::vector<Preset> presetsForStepping (Kind kind)
    {
        // Built-in presets must stay in front: steppedPresetIndex takes the last match of a name.
        auto presets = factoryPresets (kind);
        auto user = scanPresetFolder (kind);
        presets.insert (presets.end(), std::make_move_iterator (user.begin()), std::make_move_iterator (user.end()));
        return presets;
    }

    std::optional<size_t> steppedPresetIndex (const std::vector<Preset>& presets, const juce::String& currentName, int steps)
    {
        if (presets.empty())
            return std::nullopt;

        const auto count = (long long) presets.size();

        // Searching from the end lets a user preset win over a built-in one of the same name. With
        // 5 presets, one step back from index 0 gives (-1 % 5 + 5) % 5 = 4.
        for (auto i = count - 1; i >= 0; --i)
            if (presets[(size_t) i].name == currentName)
                return (size_t) (((i + steps) % count + count) % count);

        return steps < 0 ? presets.size() - 1 : 0;
    }
}
