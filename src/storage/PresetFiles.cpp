// Preset files, their folders and the listing of a folder.
#include "storage/PresetFiles.h"

#include "storage/Read.h"
#include "textio/GuardedXml.h"
#include "storage/StateProperties.h"
#include "textio/StoredText.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace qarn::presets
{
    namespace
    {
        const juce::Identifier presetTag ("VantorelPreset");
        const juce::Identifier paramTag ("Param");
        // Used both to build a file's name in presetFileFor and as the search pattern in
        // scanPresetFolder, so saved presets are found again.
        const char* const presetExtension = ".vntrpreset";

        /** Decimals a preset file keeps of each value. */
        constexpr int presetDecimals = 6;

        // Tests for presence alone: an id stored with the value 0 counts as there.
        bool hasValue (const std::vector<ParamValue>& values, const char* id)
        {
            return std::any_of (values.begin(), values.end(), [id] (const ParamValue& v)
                                { return v.id == id; });
        }

        // Compares against kindFileWord so that writing and reading share one set of words. A new
        // kind has to join this list, or files saved with it would be refused. Case matters:
        // "Synth" gives no kind.
        std::optional<Kind> kindFromFileWord (const juce::String& word)
        {
            for (auto kind : { Kind::synth, Kind::effects, Kind::everything, Kind::board })
                if (word == kindFileWord (kind))
                    return kind;
            return std::nullopt;
        }

        /** The checks of the four model keys; empty when the value is one the key allows. */
        juce::String modelKeyProblem (const juce::String& id, float v, const juce::String& text)
        {
            const auto beginning = quoted (id) + " is " + text;

            // Exact comparison works because these small whole numbers have exact float values;
            // 0.5, for example, is refused.
            if ((id == modelKey::filter303 || id == modelKey::distortion303) && v != 0.0f && v != 1.0f)
                return beginning + ", should be 0 (classic) or 1 (303)";

            if (id == modelKey::filter303Version && v != 1.0f && v != 2.0f && v != 3.0f && v != 4.0f)
                return beginning + ", should be 1, 2, 3 or 4 (which 303 filter)";

            if (id == modelKey::distortionVoicing && v != 1.0f && v != 2.0f)
                return beginning + ", should be 1 (1.1.0's distortion) or 2 (highs into the clipper)";

            return {};
        }

        using ParamValues = std::vector<ParamValue>;

        /** Reads the Param elements in document order; the first problem ends the read. */
        Read<ParamValues> readValues (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
        {
            // An element is refused at the first check it fails: number, parameter range,
            // finiteness, model key. A root without Param elements gives an empty list and no
            // error.
            ParamValues values;
            for (const auto* param : root.getChildWithTagNameIterator (paramTag.toString()))
            {
                const auto id = param->getStringAttribute ("id");
                const auto text = param->getStringAttribute ("value").trim();

                // Parsed as a double because the text may exceed what a float holds, and
                // converting such a number directly would be undefined. Below, a magnitude over
                // the float maximum of about 3.4e38 becomes an infinity of the same sign, so 1e39
                // turns into plus infinity and is refused by the checks that follow.
                const auto number = parseStoredNumber (text);
                if (! number)
                    return refusedRead<ParamValues> ("parameter " + quoted (id) + " has value " + quoted (text) + ", which is not a number");

                // The value as the writer will store it again, so that what is accepted here
                // is what a saved copy holds and passes the same checks.
                const auto v = storedFloat (std::abs (*number) > static_cast<double> (std::numeric_limits<float>::max())
                                                ? std::copysign (std::numeric_limits<float>::infinity(), static_cast<float> (*number > 0 ? 1 : -1))
                                                : static_cast<float> (*number),
                                            presetDecimals);

                // Unknown ids are not an error: they skip the range check and are kept in the list
                // with their value.
                if (const auto* parameter = parameters.getParameter (id))
                {
                    // Floats near 20000 lie about 0.002 apart, so adding 0.0001 to the upper limit
                    // in float would change nothing; in double the limit becomes 20000.0001.
                    const auto& range = parameter->getNormalisableRange();

                    // In double, so that the tolerance survives at the top of a 20000 Hz range;
                    // written so that an infinite value fails too.
                    if (! ((double) v >= (double) range.start - 0.0001 && (double) v <= (double) range.end + 0.0001))
                        return refusedRead<ParamValues> ("parameter " + quoted (id) + " is " + text + ", outside " + juce::String (range.start) + " to " + juce::String (range.end));
                }

                // An id the tree does not know has no range to refuse an infinite value, which
                // would be written as a text no reader takes.
                if (! std::isfinite (v))
                    return refusedRead<ParamValues> ("parameter " + quoted (id) + " has value " + quoted (text) + ", which is not a number");

                if (const auto problem = modelKeyProblem (id, v, text); problem.isNotEmpty())
                    return refusedRead<ParamValues> (problem);

                // No search for an earlier entry is made, so a repeated id gives two entries in
                // document order.
                values.push_back ({ id, v });
            }
            return { std::move (values), {} };
        }

        /** Files written before the sound model and the distortion mix existed. */
        void completeOlderValues (Kind kind, std::vector<ParamValue>& values)
        {
            // A board preset matches neither flag and passes through unchanged.
            const bool holdsSynth = kind == Kind::synth || kind == Kind::everything;
            const bool holdsEffects = kind == Kind::effects || kind == Kind::everything;

            // 0 is the classic filter. Only the on/off key is filled in; a missing filter version
            // stays missing.
            if (holdsSynth && ! hasValue (values, modelKey::filter303))
                values.push_back ({ modelKey::filter303, 0.0f });

            if (holdsEffects && ! hasValue (values, modelKey::distortion303))
                values.push_back ({ modelKey::distortion303, 0.0f });

            // The mix is added only where the file holds distortion values at all. An effects file
            // with fxDistOn but neither of the other two gains distortion303 0 and then fxDistMix
            // 1, both at the end of the list.
            if (holdsEffects && hasValue (values, "fxDistOn") && ! hasValue (values, "fxDistMix"))
                values.push_back ({ "fxDistMix", 1.0f });
        }
    }

    // An empty File means that there is no documents folder, and it is handed on so that no path
    // is built on an empty base. Only the path is made here; the folder is not created.
    juce::File presetFolder (Kind kind)
    {
        const auto base = vantorelDocumentsFolder();
        return base == juce::File() ? juce::File() : base.getChildFile ("Presets").getChildFile (kindFolderWord (kind));
    }

    juce::String sanitizePresetFileName (const juce::String& name)
    {
        return sanitizeFileStem (name, "Preset");
    }

    // The stored name and the file name can differ, and two names that sanitise to the same text
    // share one file.
    juce::File presetFileFor (Kind kind, const juce::String& name)
    {
        const auto folder = presetFolder (kind);
        return folder == juce::File() ? juce::File() : folder.getChildFile (sanitizePresetFileName (name) + presetExtension);
    }

    // Writes version, kind, name and values only. The factory flag, file and category are not
    // stored, so a preset read back has them at their defaults.
    juce::String presetToXml (const Preset& preset)
    {
        juce::XmlElement root (presetTag);
        root.setAttribute ("version", 1);
        root.setAttribute ("kind", kindFileWord (preset.kind));
        root.setAttribute ("name", preset.name);

        for (const auto& value : preset.values)
        {
            auto* param = root.createNewChildElement (paramTag);
            param->setAttribute ("id", value.id);
            // The decimals have to be those readValues rounds with, otherwise an accepted value
            // could change on the next save.
            param->setAttribute ("value", trimmedFixedText (value.value, presetDecimals));
        }

        return storedDocumentText (root);
    }

    // Checks the root tag, version, kind, name and values in that order. The first failure returns
    // its message without a preset, so a caller never gets a half-read one.
    PresetRead readPresetText (const juce::String& text, const juce::AudioProcessorValueTreeState& parameters)
    {
        const auto root = parseXmlText (text);

        if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetTag.toString()))
            return { std::nullopt, "not a Vantorel preset (no <VantorelPreset>)" };

        // A missing version reads as -1 and is refused like any other number but 1.
        if (root->getIntAttribute ("version", -1) != 1)
            return { std::nullopt, "preset format version " + quoted (root->getStringAttribute ("version")) + " (this version reads 1)" };

        const auto kindWord = root->getStringAttribute ("kind");
        const auto kind = kindFromFileWord (kindWord);

        if (! kind.has_value())
            return { std::nullopt, "kind " + quoted (kindWord) + " (should be synth, effects or all)" };

        Preset preset;
        // Trimmed before the test below, so a name made of spaces counts as no name.
        preset.name = root->getStringAttribute ("name").trim();
        preset.kind = *kind;

        if (preset.name.isEmpty())
            return { std::nullopt, "it has no name" };

        auto values = readValues (*root, parameters);
        if (! values.value)
            return { std::nullopt, values.error };
        preset.values = std::move (*values.value);

        // Runs after the values have passed their checks, and adds entries only for ids the file
        // lacks, so stored values are never replaced.
        completeOlderValues (preset.kind, preset.values);
        return { preset, {} };
    }

    bool savePreset (const Preset& preset, const juce::File& target, juce::String& error)
    {
        return writeStoredDocument (target, presetToXml (preset), error);
    }

    PresetRead readPresetFile (const juce::File& file, const juce::AudioProcessorValueTreeState& parameters)
    {
        return readPresetText (loadXmlFileText (file), parameters);
    }

    // Reads only what a list needs: the values stay empty, and readPresetFile has to load the file
    // before the preset can be used. Neither version nor values are checked, so a listed file can
    // still be refused then.
    std::vector<Preset> scanPresetFolder (Kind kind)
    {
        std::vector<Preset> listed;
        const auto word = kindFileWord (kind);

        for (const auto& file : listStoredFiles (presetFolder (kind), juce::String ("*") + presetExtension))
        {
            const auto root = parseXmlText (loadXmlFileText (file));

            // The stored kind decides, not the folder: an effects preset copied into the synth
            // folder is skipped without a message.
            if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetTag.toString()) || ! root->hasAttribute ("kind") || root->getStringAttribute ("kind") != word)
                continue;

            Preset preset;
            preset.name = root->hasAttribute ("name") ? root->getStringAttribute ("name") : file.getFileNameWithoutExtension();
            preset.kind = kind;
            preset.file = file.getFullPathName();
            listed.push_back (std::move (preset));
        }

        // Sorted once the names are known, since a stored name need not follow the file name.
        sortByNaturalName (listed);
        return listed;
    }
}
