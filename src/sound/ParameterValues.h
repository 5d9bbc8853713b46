// A parameter's value in its own units, read without a lock: the processor's audio callback, its
// sound snapshot and the pedal board read their parameters through these.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qarn::params
{
    /** A parameter's current value in its own units: the normalised value limited to 0..1 (a
        value that is not a number counts as 0), converted through the range and snapped to its
        step. A switch gives 0 or 1 and a choice its index. Any thread; lock-free. */
    [[nodiscard]] float denormalisedValue (const juce::RangedAudioParameter& parameter) noexcept;
    /** A switch counts as on at 0.5 or more. */
    [[nodiscard]] bool isOn (const juce::RangedAudioParameter& parameter) noexcept;
    /** A choice index rounded to the nearest whole number. */
    [[nodiscard]] int choiceIndex (const juce::RangedAudioParameter& parameter) noexcept;
}
