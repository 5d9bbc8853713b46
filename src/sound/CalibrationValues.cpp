// Validation, description and tolerant comparison of calibration values.
#include "sound/CalibrationValues.h"

#include "textio/StoredText.h"

#include <cmath>

namespace qarn
{
    // Checks, words and compares the six calibration values and gives them in their stored form.
    // The two format functions make the text that validate() and describe() put into their
    // sentences, so those show rounded figures while the tests themselves run on the full values.
    juce::String formatCalibrationHz (float hz)
    {
        const auto x = (double) hz;

        // From 999.5 the whole-number form would read "1000 Hz", so kHz takes over there; from
        // 9995 two decimals would round up to 10 kHz, so one is used. 2500 gives "2.5 kHz".
        if (x >= 999.5)
            return trimmedFixedText (x / 1000.0, x >= 9995.0 ? 1 : 2) + " kHz";

        return juce::String (juce::roundToInt (x)) + " Hz";
    }

    juce::String formatCalibrationOctaves (float octaves)
    {
        return trimmedFixedText ((double) octaves, 1);
    }

    juce::String CalibrationValues::validate() const
    {
        // This comes first because comparisons with NaN are false: a NaN octave value would slip
        // through the range tests below.
        for (const auto v : { cutoffLowHz, cutoffHighHz, envLowOct, envHighOct, accentLowOct, accentHighOct })
            if (! std::isfinite (v))
                return "a value that is not a number";

        // Only the outer ends are tested; the low-below-high test that follows then keeps both
        // cutoffs inside the range. A pair of 30 and 10 Hz passes here and is refused there.
        if (cutoffLowHz < 20.0f || cutoffHighHz > 20000.0f)
            return "cutoff outside " + formatCalibrationHz (20.0f) + " - " + formatCalibrationHz (20000.0f) + " (" + formatCalibrationHz (cutoffLowHz) + " - " + formatCalibrationHz (cutoffHighHz) + ")";

        // Equal cutoffs are refused, whereas equal ends are accepted for the env mod and accent
        // ranges.
        if (! (cutoffLowHz < cutoffHighHz))
            return "cutoff low (" + formatCalibrationHz (cutoffLowHz) + ") not below high (" + formatCalibrationHz (cutoffHighHz) + ")";

        if (envLowOct < 0.0f || envHighOct > 8.0f || envLowOct > envHighOct)
            return "env mod " + formatCalibrationOctaves (envLowOct) + " - " + formatCalibrationOctaves (envHighOct) + " oct (0 to " + formatCalibrationOctaves (8.0f) + ", low not above high)";

        if (accentLowOct < 0.0f || accentHighOct > 4.0f || accentLowOct > accentHighOct)
            return "accent " + formatCalibrationOctaves (accentLowOct) + " - " + formatCalibrationOctaves (accentHighOct) + " oct (0 to " + formatCalibrationOctaves (4.0f) + ", low not above high)";

        return {};
    }

    CalibrationValues CalibrationValues::asStored() const
    {
        CalibrationValues stored = *this;
        // Each value is converted on its own, so the order of low and high is not checked again
        // here; that is left to validate() on the result.
        for (auto* v : { &stored.cutoffLowHz, &stored.cutoffHighHz, &stored.envLowOct, &stored.envHighOct, &stored.accentLowOct, &stored.accentHighOct })
            *v = storedFloat (*v, calibrationDecimals);
        return stored;
    }

    juce::String CalibrationValues::describe() const
    {
        return "cutoff " + formatCalibrationHz (cutoffLowHz) + " - " + formatCalibrationHz (cutoffHighHz) + ", env mod " + formatCalibrationOctaves (envLowOct) + " - " + formatCalibrationOctaves (envHighOct) + " oct, accent " + formatCalibrationOctaves (accentLowOct) + " - " + formatCalibrationOctaves (accentHighOct) + " oct";
    }

    bool CalibrationValues::matches (const CalibrationValues& other) const noexcept
    {
        // In 32-bit floats, as the values are stored: 0 against 0.001 lies exactly on the edge.
        const auto near = [] (float a, float b)
        { return std::abs (a - b) <= 0.001f * std::max (std::abs (b), 1.0f); };

        // The tolerance grows with the argument's value but never drops below 0.001: about 2.5 Hz
        // at 2500 Hz, 0.001 at half an octave. A NaN on either side never matches.
        return near (cutoffLowHz, other.cutoffLowHz) && near (cutoffHighHz, other.cutoffHighHz) && near (envLowOct, other.envLowOct) && near (envHighOct, other.envHighOct) && near (accentLowOct, other.accentLowOct) && near (accentHighOct, other.accentHighOct);
    }
}
