// The words of the preset kinds.
#include "storage/Preset.h"

namespace qarn::presets
{
    // Preset files are matched against these words with regard to case, so changing one would make
    // existing files of that kind unreadable.
    juce::String kindFileWord (Kind kind)
    {
        switch (kind)
        {
        case Kind::synth: return "synth";
        case Kind::effects: return "effects";
        case Kind::board: return "board";
        case Kind::everything:
        default: return "all";
        }
    }

    // Differs from the folder word only for everything, shown as "Everything" but kept under
    // "All".
    juce::String kindDisplayName (Kind kind)
    {
        switch (kind)
        {
        case Kind::synth: return "Synth";
        case Kind::effects: return "Effects";
        case Kind::board: return "Pedalboard";
        case Kind::everything:
        default: return "Everything";
        }
    }

    // Becomes a directory name in presetFolder; a changed word would leave saved presets behind in
    // the old folder.
    juce::String kindFolderWord (Kind kind)
    {
        switch (kind)
        {
        case Kind::synth: return "Synth";
        case Kind::effects: return "Effects";
        case Kind::board: return "Pedalboard";
        case Kind::everything:
        default: return "All";
        }
    }
}
