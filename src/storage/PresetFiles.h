// Preset files (".vntrpreset", root "VantorelPreset"), their folders in the user's documents
// and the listing of a folder.
#pragma once

#include "storage/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace qarn::presets
{
    /** The folder of the user presets of a kind: "Vantorel/Presets/<folder word>" in the user's
        documents folder. Not created here; a save creates it. Empty when the documents folder
        cannot be found, and then saves fail and listings are empty. */
    [[nodiscard]] juce::File presetFolder (Kind kind);

    /** The file stem of a user preset: see sanitizeFileStem; "Preset" when nothing is left. */
    [[nodiscard]] juce::String sanitizePresetFileName (const juce::String& name);

    /** The file of the user preset of that name, always directly inside presetFolder(kind);
        empty when that folder is empty. */
    [[nodiscard]] juce::File presetFileFor (Kind kind, const juce::String& name);

    /** The document text of a preset file: version 1, the kind's file word, the name exactly as
        given, one "Param" per value in stored order with the value at up to 6 decimals. */
    [[nodiscard]] juce::String presetToXml (const Preset& preset);

    /** Writes the preset to the target, replacing an existing file without asking. False with
        "could not make the folder <path>" or "could not write <path>" in the error. */
    [[nodiscard]] bool savePreset (const Preset& preset, const juce::File& target, juce::String& error);

    /** What reading a preset gives: the preset, or the sentence of the first problem. */
    struct [[nodiscard]] PresetRead
    {
        std::optional<Preset> preset;   // present exactly when the text read and checked
        juce::String error;             // empty when it did
    };

    /** Reads and checks a preset file; the tree is only read, for the range checks. No preset at
        the first problem, with its sentence; the preset comes back with factory false and empty
        file and category. Message thread. */
    PresetRead readPresetFile (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters);

    /** The same for the text of a preset file. Any thread that may read the tree. */
    PresetRead readPresetText (const juce::String& text, const juce::AudioProcessorValueTreeState& parameters);

    /** The user presets of a kind, without their values, sorted by name in natural order. Files
        of another kind, other documents and unreadable files are left out without a word. */
    [[nodiscard]] std::vector<Preset> scanPresetFolder (Kind kind);
}
