// The six values of a filter calibration.
#pragma once

// The header stays free of JUCE includes so that any layer can hold the record; the three text
// members need juce::String only where they are called.
namespace juce
{
    class String;
}

namespace qarn
{
    /** Decimals a session, a calibration file and a preset keep of each calibration value. */
    inline constexpr int calibrationDecimals = 4;

    /** Cutoff range of the knob in Hz, and the envelope-mod and accent ranges in octaves. The
        defaults are the built-in "TB-303" calibration; the fallback of the user's default
        calibration is the built-in "Vantorel" one (see loadDefaultCalibration). */
    struct CalibrationValues
    {
        float cutoffLowHz = 250.0f;
        float cutoffHighHz = 2500.0f;
        float envLowOct = 0.5f;
        float envHighOct = 3.0f;
        float accentLowOct = 0.0f;
        float accentHighOct = 2.0f;

        bool operator== (const CalibrationValues&) const noexcept = default;

        /** Empty when the values are usable: finite, cutoff within 20-20000 Hz with low below high,
            env mod within 0-8 and accent within 0-4 octaves with low not above high. Otherwise
            the first problem as one sentence. */
        [[nodiscard]] juce::String validate() const;

        /** The values as they read back once stored with calibrationDecimals: every reader and
            setter keeps these, and validates them, so that whatever they accept survives its
            own writer (100 and 100.00001 Hz would be stored as two equal cutoffs). A value that
            is not finite stays as it is, for validate() to refuse. */
        [[nodiscard]] CalibrationValues asStored() const;

        /** "cutoff 100 Hz - 2.5 kHz, env mod 0 - 1 oct, accent 0 - 2 oct". */
        [[nodiscard]] juce::String describe() const;

        /** True when each value lies within 0.001 x max(|other's value|, 1) of the other's. The
            tolerance comes from the argument, so the test is not symmetric at its edge. */
        [[nodiscard]] bool matches (const CalibrationValues& other) const noexcept;
    };

    /** A frequency as calibration texts show it: "20 Hz", "999 Hz", then from 999.5 Hz kHz with up
        to two decimals ("1 kHz", "2.5 kHz", "9.99 kHz") and from 9995 Hz one ("12 kHz"). */
    [[nodiscard]] juce::String formatCalibrationHz (float hz);

    /** Octaves with up to one decimal: "3", "0.5". */
    [[nodiscard]] juce::String formatCalibrationOctaves (float octaves);
}
