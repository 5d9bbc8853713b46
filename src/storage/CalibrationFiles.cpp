// Calibration files, the built-in calibrations and the user's default.
#include "storage/CalibrationFiles.h"

#include "textio/GuardedXml.h"
#include "storage/StateProperties.h"
#include "textio/StoredText.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <limits>

namespace qarn
{
    namespace
    {
        // Written as it stands but compared without regard to case when read. A change here would
        // make the reader refuse the files already saved.
        const juce::Identifier calibrationTag ("VantorelCalibration");
        // Used both to name a new file and as the wildcard of the folder scan, so a file saved
        // under calibrationFileFor is listed again.
        const char* const calibrationExtension = ".vntrcal";

        /** The six value attributes in stored order, with their fields. */
        struct ValueAttribute
        {
            const char* name;
            // A pointer to member, so the writer and the reader walk the same table and cannot
            // disagree about which attribute belongs to which field.
            float CalibrationValues::*field;
        };

        constexpr ValueAttribute valueAttributes[] = {
            { "cutoffLowHz", &CalibrationValues::cutoffLowHz },
            { "cutoffHighHz", &CalibrationValues::cutoffHighHz },
            { "envLowOct", &CalibrationValues::envLowOct },
            { "envHighOct", &CalibrationValues::envHighOct },
            { "accentLowOct", &CalibrationValues::accentLowOct },
            { "accentHighOct", &CalibrationValues::accentHighOct },
        };

        std::optional<CalibrationPreset> readCalibrationText (const juce::String& text)
        {
            // Drops the error sentence: the folder scan and the loading of the default only need
            // to know whether there is a calibration.
            return readCalibrationFile (text).preset;
        }
    }

    juce::String calibrationToXml (const juce::String& name, const CalibrationValues& values)
    {
        juce::XmlElement root (calibrationTag);
        // Has to stay equal to the number that readCalibrationFile accepts.
        root.setAttribute ("version", 1);
        root.setAttribute ("name", name);

        for (const auto& attribute : valueAttributes)
            root.setAttribute (attribute.name, trimmedFixedText ((double) (values.*attribute.field), calibrationDecimals));

        return storedDocumentText (root);
    }

    bool saveCalibrationFile (const juce::String& name, const CalibrationValues& values, const juce::File& target,
                              juce::String& error)
    {
        // The same steps as at the end of readCalibrationFile, asStored and then validate, so
        // values the reader would refuse stop here, before the target is touched.
        if (const auto reason = values.asStored().validate(); reason.isNotEmpty())
        {
            error = reason;
            return false;
        }

        return writeStoredDocument (target, calibrationToXml (name, values), error);
    }

    CalibrationFileRead readCalibrationFile (const juce::String& text)
    {
        const auto root = parseXmlText (text);

        if (root == nullptr || ! root->getTagName().equalsIgnoreCase (calibrationTag.toString()))
            return { std::nullopt, "not a Vantorel calibration (no <VantorelCalibration>)" };

        // A missing version gives -1 and is refused like a wrong one. The sentence quotes the
        // attribute's own text, not the parsed number.
        if (root->getIntAttribute ("version", -1) != 1)
            return { std::nullopt, "calibration format version " + quoted (root->getStringAttribute ("version")) + " (this version reads 1)" };

        CalibrationPreset preset;
        preset.name = root->getStringAttribute ("name").trim();

        // The name is already trimmed, so one made only of spaces counts as missing too.
        if (preset.name.isEmpty())
            return { std::nullopt, "it has no name" };

        for (const auto& attribute : valueAttributes)
        {
            const auto valueText = root->getStringAttribute (attribute.name).trim();

            const auto number = parseStoredNumber (valueText);
            if (! number)
                return { std::nullopt, juce::String (attribute.name) + " is " + quoted (valueText) + ", not a number" };

            // Beyond the float range a value becomes infinite, which the check refuses.
            preset.values.*attribute.field = std::abs (*number) > static_cast<double> (std::numeric_limits<float>::max())
                                                 ? std::numeric_limits<float>::infinity()
                                                 : static_cast<float> (*number);
        }

        // Converted before the check, so that what is validated is exactly what the caller gets.
        preset.values = preset.values.asStored();
        if (const auto reason = preset.values.validate(); reason.isNotEmpty())
            return { std::nullopt, reason };

        return { preset, {} };
    }

    std::vector<CalibrationPreset> factoryCalibrations()
    {
        // The order counts: the first entry is the fallback default, and calibrationNameFor stops
        // at the first match. TB-303, TD-3 and TB-03 hold the same values, so those values are
        // reported as "TB-303".
        return {
            { "Vantorel", { 100, 2500, 0, 1, 0, 2 }, {}, true },
            { "TB-303", { 250, 2500, 0.5f, 3, 0, 2 }, {}, true },
            { "TD-3", { 250, 2500, 0.5f, 3, 0, 2 }, {}, true },
            { "TB-03", { 250, 2500, 0.5f, 3, 0, 2 }, {}, true },
            { "TD-3-MO / Devil Fish", { 125, 5000, 0, 6, 0, 2 }, {}, true },
            { "Vantorel wide (before 1.1.0)", { 30, 12000, 0, 5, 0, 2 }, {}, true },
        };
    }

    CalibrationValues fallbackDefaultCalibration()
    {
        // Relies on the list never being empty and on "Vantorel" staying first.
        return factoryCalibrations().front().values;
    }

    juce::File calibrationFolder()
    {
        const auto base = vantorelDocumentsFolder();
        // An empty base is passed on as empty, so that callers can tell there is no folder.
        return base == juce::File() ? juce::File() : base.getChildFile ("Presets").getChildFile ("Calibration");
    }

    juce::String sanitizeCalibrationFileName (const juce::String& name)
    {
        return sanitizeFileStem (name, "Calibration");
    }

    juce::File calibrationFileFor (const juce::String& name)
    {
        const auto folder = calibrationFolder();
        return folder == juce::File() ? juce::File()
                                      : folder.getChildFile (sanitizeCalibrationFileName (name) + calibrationExtension);
    }

    std::vector<CalibrationPreset> scanCalibrationFolder()
    {
        std::vector<CalibrationPreset> listed;

        for (const auto& file : listStoredFiles (calibrationFolder(), juce::String ("*") + calibrationExtension))
        {
            if (auto preset = readCalibrationText (loadXmlFileText (file)))
            {
                preset->file = file;
                preset->factory = false;
                listed.push_back (std::move (*preset));
            }
        }

        sortByNaturalName (listed);
        return listed;
    }

    juce::String calibrationNameFor (const CalibrationValues& values)
    {
        // Built-ins go first, so a user file holding the values of a built-in calibration is
        // reported under the built-in name.
        for (const auto& preset : factoryCalibrations())
            if (preset.values.matches (values))
                return preset.name;

        // Reaches the disk: the user's files are read and parsed anew on each call that no
        // built-in answers.
        for (const auto& preset : scanCalibrationFolder())
            if (preset.values.matches (values))
                return preset.name;

        return {};
    }

    CalibrationValues loadDefaultCalibration (const juce::File& file)
    {
        // Text that does not parse, a wrong version and values that fail the check all end in the
        // same fallback.
        if (const auto preset = readCalibrationText (loadXmlFileText (file)))
            return preset->values;

        return fallbackDefaultCalibration();
    }

    bool saveDefaultCalibration (const CalibrationValues& values, const juce::File& file, juce::String& error)
    {
        if (file.getFullPathName().isEmpty())
        {
            error = "no settings folder";
            return false;
        }

        // The fixed name is needed because the reader refuses a calibration without one.
        return saveCalibrationFile ("Default", values, file, error);
    }
}
