// Map files and the map preset folder.
#include "midimap/MapPresetFiles.h"

#include "midimap/MidiMapTree.h"
#include "textio/GuardedXml.h"
#include "textio/StoredText.h"
#include "platform/UserFolders.h"

#include <algorithm>

namespace qarn
{
    namespace
    {
        /** File::isAbsolutePath takes "~" for absolute, and a "~name" that names no user would
            then stay relative to the working folder. */
        bool isRootedPath (const juce::String& path)
        {
            return path.isNotEmpty() && juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~');
        }

        juce::String presetFileName (const juce::String& presetName)
        {
            // Characters that are not legal in a file name are removed, so "a/b" and "ab" give the
            // same file. A name with nothing left gives an empty text, not a file made of the bare
            // extension.
            const auto legal = juce::File::createLegalFileName (presetName.trim());
            return legal.isEmpty() ? juce::String() : legal + midiMapFileExtension;
        }
    }

    juce::File midiMapsFolder()
    {
        const auto vantorel = vantorelDocumentsFolder();
        // An unknown documents folder stays an empty File, which isRootedPath refuses later. A
        // child taken from it would have a path and could pass that test.
        return vantorel == juce::File() ? juce::File() : vantorel.getChildFile ("MIDI maps");
    }

    std::vector<juce::File> findMapPresetFiles (const juce::File& folder)
    {
        if (! isRootedPath (folder.getFullPathName()))
            return {};

        auto files = listStoredFiles (folder, juce::String ("*") + midiMapFileExtension);

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   {
                       // Names that differ only in case compare equal at first, so the exact text
                       // decides between them. Without that second step std::sort could leave
                       // "acid" and "Acid" in either order.
                       const auto byCase = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
                       return byCase != 0 ? byCase < 0 : a.getFullPathName() < b.getFullPathName(); });
        return files;
    }

    juce::File mapPresetFile (const juce::File& folder, const juce::String& presetName)
    {
        const auto fileName = presetFileName (presetName);

        if (fileName.isEmpty() || ! isRootedPath (folder.getFullPathName()))
            return {};

        // Joined by hand: getChildFile would take a name starting with "~" for a path of its own.
        const juce::File file (juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName);
        // The file must sit directly in the folder; anything else gives an empty File, which
        // saveMapPreset reports as an error.
        return file.getParentDirectory() == folder ? file : juce::File();
    }

    juce::String writeMidiMapFile (const juce::File& file, const juce::ValueTree& map)
    {
        // The map's refusal names the file its own way, so the shared writer's sentence is dropped.
        const auto text = midiMapFileText (map);
        juce::String writerError;
        // When there is no text the writer is not called, so a file already at that path is left
        // as it was.
        const auto written = text.isNotEmpty() && writeStoredDocument (file, text, writerError);
        return written ? juce::String() : "Could not write " + file.getFullPathName() + ".";
    }

    MapPresetSave saveMapPreset (const juce::File& folder, const juce::String& presetName,
                                 const std::vector<MidiMapping>& mappings,
                                 const juce::String& port, const juce::String& portName)
    {
        MapPresetSave result;
        const auto fileName = presetFileName (presetName);

        // A name with no usable characters ends the save without an error text, unlike the
        // failures below.
        if (fileName.isEmpty())
            return result;

        result.file = mapPresetFile (folder, presetName);

        if (result.file == juce::File())
        {
            result.error = "Could not write " + fileName + ": the documents folder cannot be found.";
            return result;
        }

        result.error = writeMidiMapFile (result.file, midiMapToValueTreeWithPort (mappings, port, portName));
        // writeMidiMapFile returns an empty text on success, so no error means saved.
        result.saved = result.error.isEmpty();
        return result;
    }

    juce::String readMidiMapFile (const juce::File& file, MidiMapFile& out)
    {
        return readMidiMapText (loadXmlFileText (file), file.getFileName(), out);
    }

    juce::String midiMapFileText (const juce::ValueTree& map)
    {
        // An invalid tree gives no XML. The empty text returned then makes writeMidiMapFile report
        // a failed write.
        const auto xml = map.createXml();
        return xml != nullptr ? storedDocumentText (*xml) : juce::String();
    }

    juce::String readMidiMapText (const juce::String& text, const juce::String& name, MidiMapFile& out)
    {
        const auto fileName = sentenceText (name);
        // The screening runs before the parser sees the text. Two results are refused here with a
        // sentence of their own; the other four go on to the parser, and text it cannot parse is
        // reported as not being XML.
        switch (screenXmlText (text))
        {
        case XmlScreen::declaresDocumentType:
            return fileName + " declares a document type, which a MIDI map never does.";
        case XmlScreen::nestsTooDeeply:
            return fileName + " nests its elements too deeply to be a MIDI map.";
        case XmlScreen::readable:
        case XmlScreen::notText:
        case XmlScreen::notWellFormed:
        case XmlScreen::tooLarge:
            break;
        }

        auto element = parseXmlText (text);

        if (element == nullptr)
            return fileName + " is not an XML file.";

        const auto tree = treeFromXml (*element);
        // Everything is read into a local value and moved to out only at the end, so a refused
        // text leaves the caller's map unchanged.
        MidiMapFile read;

        // The error from readMidiMap is passed on as it is, without the file name in front.
        if (auto error = readMidiMap (tree, read.mappings); error.isNotEmpty())
            return error;

        readMidiMapPort (tree, read.port, read.portName);
        out = std::move (read);
        return {};
    }
}
