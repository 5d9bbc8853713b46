// Calibration files (".vntrcal", root "VantorelCalibration"), the six built-in calibrations, the
// folder of the user's calibrations and the user's default calibration.
#pragma once

#include "sound/CalibrationValues.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace qarn
{
    /** The user's default calibration, in the settings folder beside the processor's settings file. */
    inline constexpr const char* defaultCalibrationFileName = "Default calibration.vntrcal";

    /** A named calibration: built in (factory, no file) or read from the calibration folder. */
    struct CalibrationPreset
    {
        juce::String name;
        CalibrationValues values;
        juce::File file;
        bool factory = false;

        bool operator== (const CalibrationPreset&) const = default;
    };

    /** The document text of a calibration file: version 1, the name as given, the six values at up
        to 4 decimals. */
    [[nodiscard]] juce::String calibrationToXml (const juce::String& name, const CalibrationValues& values);

    /** Writes a calibration file, replacing an existing one without asking. Values that do not
        validate are not written (the error is the reason), since the reader would refuse the
        file; otherwise "could not make the folder <path>" or "could not write <path>". */
    [[nodiscard]] bool saveCalibrationFile (const juce::String& name, const CalibrationValues& values,
                                            const juce::File& target, juce::String& error);

    /** What reading a calibration file gives: the calibration, or none and one sentence. */
    struct [[nodiscard]] CalibrationFileRead
    {
        std::optional<CalibrationPreset> preset;   // present exactly when the text read and checked
        juce::String error;                        // empty when it did
    };

    /** Reads and checks the text of a calibration file; no calibration at the first problem, with
        its sentence. The caller that read the text sets file and factory. */
    CalibrationFileRead readCalibrationFile (const juce::String& text);

    /** "Vantorel", "TB-303", "TD-3", "TB-03", "TD-3-MO / Devil Fish" and
        "Vantorel wide (before 1.1.0)", a new list on every call. */
    [[nodiscard]] std::vector<CalibrationPreset> factoryCalibrations();

    /** The built-in "Vantorel" calibration (100-2500 Hz, 0-1 oct, 0-2 oct), which stands in for a
        default calibration file that is missing or does not read. */
    [[nodiscard]] CalibrationValues fallbackDefaultCalibration();

    /** "Vantorel/Presets/Calibration" in the user's documents folder; not created here. Empty when
        the documents folder cannot be found, and then saves fail and the listing is empty. */
    [[nodiscard]] juce::File calibrationFolder();

    /** The file stem of a user calibration: see sanitizeFileStem; "Calibration" when nothing is left. */
    [[nodiscard]] juce::String sanitizeCalibrationFileName (const juce::String& name);

    /** The file of the user calibration of that name, always directly inside calibrationFolder();
        empty when that folder is empty. */
    [[nodiscard]] juce::File calibrationFileFor (const juce::String& name);

    /** The user's calibrations that read cleanly, sorted by name in natural order; the others are
        left out without a word. */
    [[nodiscard]] std::vector<CalibrationPreset> scanCalibrationFolder();

    /** The name of the first built-in, then user, calibration matching the values; empty when none. */
    [[nodiscard]] juce::String calibrationNameFor (const CalibrationValues& values);

    /** The values of the default calibration file when it reads cleanly, else the fallback. Never fails. */
    [[nodiscard]] CalibrationValues loadDefaultCalibration (const juce::File& file);

    /** Saves the values under the name "Default" as the user's default. False with "no settings
        folder" for an empty path, with the validation reason for unusable values, or with the
        save's sentence. */
    [[nodiscard]] bool saveDefaultCalibration (const CalibrationValues& values, const juce::File& file, juce::String& error);
}
