// The six values of a filter calibration.
#pragma once

namespace qarn
{
    /** Cutoff range of the knob in Hz, and the envelope-mod and accent ranges in octaves. */
    struct CalibrationValues
    {
        float cutoffLowHz = 100.0f;
        float cutoffHighHz = 2500.0f;
        float envLowOct = 0.0f;
        float envHighOct = 1.0f;
        float accentLowOct = 0.0f;
        float accentHighOct = 2.0f;

        bool operator== (const CalibrationValues& other) const noexcept
        {
            return cutoffLowHz == other.cutoffLowHz && cutoffHighHz == other.cutoffHighHz
                && envLowOct == other.envLowOct && envHighOct == other.envHighOct
                && accentLowOct == other.accentLowOct && accentHighOct == other.accentHighOct;
        }
        bool operator!= (const CalibrationValues& other) const noexcept { return ! (*this == other); }
    };
}
