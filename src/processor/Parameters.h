// The processor's 45 parameters: the layout the parameter tree "Parameters" is built from, and
// the texts each kind of parameter shows and reads back.
#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "sound/ParameterValues.h"
#include "sound/SoundSettings.h"

namespace qarn::params
{
    /** One "fxDelayTime" choice: its text and its length in quarter notes. */
    struct DelayTime
    {
        const char* text;
        double quarters;
    };

    inline constexpr std::array<DelayTime, 10> delayTimeTable { {
        { "1/32", 0.125 },
        { "1/16", 0.25 },
        { "1/8T", 1.0 / 3.0 },
        { "1/16D", 0.375 },
        { "1/8", 0.5 },
        { "1/4T", 2.0 / 3.0 },
        { "1/8D", 0.75 },
        { "1/4", 1.0 },
        { "1/4D", 1.5 },
        { "1/2", 2.0 },
    } };

    /** The 45 parameters in the order the host sees them. The cutoff parameter's texts show the
        frequency the filter starts from with the live calibration and sound model, so it keeps
        shared ownership of both; either may be null (without a calibration the cutoff shows its
        plain knob value in Hz). Message thread, once, before the parameter tree exists. */
    [[nodiscard]] juce::AudioProcessorValueTreeState::ParameterLayout
    createParameterLayout (std::shared_ptr<CalibrationLive> calibration, std::shared_ptr<SoundModelLive> soundModel);

    /** 0..1 position of a frequency on the cutoff parameter's own travel (30..12000 Hz, centre 600). */
    [[nodiscard]] float cutoffKnobPosition (float hz) noexcept;
    /** 0..1 position of a frequency on a logarithmic 30..12000 Hz travel. */
    [[nodiscard]] float cutoffLogPosition (float hz) noexcept;
    /** 0..1 position of a time on the decay parameter's own travel (100..2500 ms, centre 500). */
    [[nodiscard]] float decayKnobPosition (float ms) noexcept;

    /** The frequency in Hz the filter starts from at a cutoff knob value (Hz), with no envelope
        and no accent, for the given calibration and sound model (null: the classic filter). */
    [[nodiscard]] float cutoffStartHz (float knobHz, const CalibrationValues& calibration, const SoundModelLive* soundModel) noexcept;

    //==============================================================================
    // Texts. Every reader takes the leading number of the text (0 when there is none) and
    // limits its result to the parameter's range.

    /** "60 ms", "120.5 BPM", "-6 dB": two decimals at most, trailing zeros dropped, never "-0". */
    [[nodiscard]] juce::String unitText (float value, const juce::String& unit);
    /** "60 %". */
    [[nodiscard]] juce::String percentText (float fraction);
    /** "120 Hz", and "5.0 kHz" from 999.5 Hz on. */
    [[nodiscard]] juce::String frequencyText (float hz);
    /** "+3.5 dB", "0.0 dB", "-2.0 dB": a plus only above 0.05. */
    [[nodiscard]] juce::String gainText (float db);
    /** "50 Hz", and "4.6 kHz" from 1000 Hz on. */
    [[nodiscard]] juce::String delayFilterText (float hz);
    /** "1.00". */
    [[nodiscard]] juce::String twoDecimalsText (float value);

    /** The leading number of a text, times 1000 when the text holds a k in either case ("1.5k",
        "2 kHz"). */
    [[nodiscard]] float frequencyFromText (const juce::String& text);

    /** The cutoff's text for a knob value in Hz; with a calibration, the frequency the filter
        starts from ("791 Hz", "1.25 kHz"), else the knob value itself. Any thread; reads the
        live objects without a lock. */
    [[nodiscard]] juce::String cutoffText (float knobHz, const CalibrationLive* calibration, const SoundModelLive* soundModel);
    /** The knob value in Hz that shows the typed frequency. */
    [[nodiscard]] float cutoffFromText (const juce::String& text, const CalibrationLive* calibration, const SoundModelLive* soundModel);

    /** The 0..1 position of the delay's feedback high-pass (or low-pass) that gives the typed
        frequency ("2k", "2 kHz", "500"), limited to the ends of its travel. */
    [[nodiscard]] float delayHighPassFromText (const juce::String& text);
    [[nodiscard]] float delayLowPassFromText (const juce::String& text);
}
