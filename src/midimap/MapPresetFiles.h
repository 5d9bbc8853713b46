// Map files (".vntrmap"): a <MidiMap> tree as XML. Exported maps carry no root port; map
// presets, kept in their own folder, remember the controller input they were saved with.
// Message thread (they touch the disk); no lock.
#pragma once

#include "midimap/MidiMapping.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace qarn
{
    /** What a map file holds. port and portName are the root's, empty for an exported map. */
    struct MidiMapFile
    {
        std::vector<MidiMapping> mappings;
        juce::String port;
        juce::String portName;

        bool operator== (const MidiMapFile&) const = default;
    };

    /** Where a map file went, or why it did not. saved false with an empty error: the name left
        nothing to save under, and nothing happened. */
    struct MapPresetSave
    {
        bool saved = false;
        juce::File file;
        juce::String error;
    };

    inline constexpr const char* midiMapFileExtension = ".vntrmap";

    /** "MIDI maps" in "Vantorel" in the user's documents folder, not created here. An empty
        juce::File when the documents folder has no absolute path, so nothing ever lands in the
        working folder. */
    [[nodiscard]] juce::File midiMapsFolder();

    /** The ".vntrmap" files directly in folder (no sub-folders), sorted by full path without
        regard to case; none when the folder is empty or missing. */
    [[nodiscard]] std::vector<juce::File> findMapPresetFiles (const juce::File& folder);

    /** The file a preset of that name is saved as: the name trimmed and made a legal file name
        (juce::File::createLegalFileName, which drops slashes and colons among others), then
        ".vntrmap", directly in folder. An empty juce::File when nothing is left of the name or
        folder is empty. Whatever the name, the file's parent is folder. */
    [[nodiscard]] juce::File mapPresetFile (const juce::File& folder, const juce::String& presetName);

    /** Writes the tree as XML in JUCE's default text format through a temporary file that then
        replaces the target; the folder is made first. Empty on success, else "Could not write ",
        the full path and ".". */
    [[nodiscard]] juce::String writeMidiMapFile (const juce::File& file, const juce::ValueTree& map);

    /** Saves the mappings as the preset presetName in folder, replacing a preset of that name,
        with port and portName on the root when port is not empty (the controller input the
        preset is for). With no folder: "Could not write ", the file name and ": the documents
        folder cannot be found." */
    [[nodiscard]] MapPresetSave saveMapPreset (const juce::File& folder, const juce::String& presetName,
                                               const std::vector<MidiMapping>& mappings,
                                               const juce::String& port, const juce::String& portName);

    /** Reads a map file into out. Empty on success; otherwise one sentence and out untouched: the
        file's name and " is not an XML file." when it holds no XML element, a sentence naming
        the file when the text declares a document type or nests too deeply to be read safely,
        or readMidiMap's sentence. */
    [[nodiscard]] juce::String readMidiMapFile (const juce::File& file, MidiMapFile& out);

    /** The same for a map file's text; fileName stands for the file in the sentences. Any thread. */
    [[nodiscard]] juce::String readMidiMapText (const juce::String& text, const juce::String& fileName, MidiMapFile& out);

    /** The document text writeMidiMapFile writes for the tree; empty when it has no XML form. */
    [[nodiscard]] juce::String midiMapFileText (const juce::ValueTree& map);
}
