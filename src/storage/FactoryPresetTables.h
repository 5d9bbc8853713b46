// The built-in synth, effects and pedal-board preset tables and the conversion of a row into
// the values of a preset.
#pragma once

#include "storage/Preset.h"

#include <array>
#include <vector>

namespace qarn::presets
{
    /** Name, menu category and the plain values: waveform (choice index), glide (ms), cutoff (Hz),
        resonance, envAmount, decay (ms), accent, level (dB), oscRetrigger, outInvert, model:filter303. */
    struct SynthPresetRow
    {
        /** Positions of the 11 values. */
        enum Field
        {
            waveform,
            glide,
            cutoff,
            resonance,
            envAmount,
            decay,
            accent,
            level,
            oscRetrigger,
            outInvert,
            filter303,
            fieldCount
        };

        juce::String name, category;
        std::array<float, fieldCount> values {};
    };

    /** Name, menu category and the 24 plain values. */
    struct EffectsPresetRow
    {
        /** Positions of the 24 values. fxDistMix sits after the delay values here, unlike in the
            effects id list. */
        enum Field
        {
            fxDistOn,
            fxDistPre,
            fxDistType,
            fxDrive,
            fxDistTone,
            eqOn,
            eqLowCut,
            eqHighCut,
            eqLowShelfFreq,
            eqLowShelfGain,
            eqMidFreq,
            eqMidGain,
            eqMidQ,
            eqHighShelfFreq,
            eqHighShelfGain,
            fxDelayOn,
            fxDelayTime,
            fxDelayFeedback,
            fxDelayMix,
            fxDelayTone,
            fxDelayHighPass,
            fxDelayPingPong,
            fxDistMix,
            distortion303,
            fieldCount
        };

        using Values = std::array<float, fieldCount>;

        juce::String name, category;
        Values values {};
    };

    /** One slot of a board row: pedal id (0 an empty slot), on, drive, character, level (dB). */
    struct BoardSlotRow
    {
        float type = 0.0f, on = 1.0f, drive = 0.5f, character = 0.5f, level = 0.0f;

        bool operator== (const BoardSlotRow&) const noexcept = default;
    };

    /** Six slots, then the board strip. split sits before dcBlock here, unlike in the board id list.
        The defaults are those of the row "Empty". */
    struct BoardPresetRow
    {
        juce::String name, category;
        std::array<BoardSlotRow, 6> slots {};
        float input = 0.0f, output = 0.0f, mix = 1.0f, lowKeep = 20.0f, gate = -80.0f, limiter = 1.0f,
              split = 0.0f, dcBlock = 1.0f;
    };

    /** The nine EQ values of an effects row, with the default EQ block as member defaults. */
    struct EqBlock
    {
        float lowCut = 20.0f, highCut = 20000.0f, lowShelfFreq = 120.0f, lowShelfGain = 0.0f,
              midFreq = 1000.0f, midGain = 0.0f, midQ = 1.0f, highShelfFreq = 5000.0f, highShelfGain = 0.0f;

        bool operator== (const EqBlock&) const noexcept = default;
    };

    /** The 45, 123 and 54 built-in rows, built once on first use; any thread may call them. The
        row order is the order of the built-in presets and of preset stepping. */
    [[nodiscard]] const std::vector<SynthPresetRow>& synthFactoryTable();
    [[nodiscard]] const std::vector<EffectsPresetRow>& effectsFactoryTable();
    [[nodiscard]] const std::vector<BoardPresetRow>& boardFactoryTable();

    /** The row's 11 values under the synth ids, then "model:filter303Version" 4: 12 entries. */
    [[nodiscard]] std::vector<ParamValue> synthRowValues (const SynthPresetRow& row);

    /** The row's 24 values in effects id order, then "model:distortionVoicing" 2: 25 entries. */
    [[nodiscard]] std::vector<ParamValue> effectsRowValues (const EffectsPresetRow& row);

    /** The six slots' five values, then the board strip, in board id order: 38 entries. */
    [[nodiscard]] std::vector<ParamValue> boardRowValues (const BoardPresetRow& row);

    /** An effects row with the distortion of "Init" (off), the given EQ block (eqOn 1 exactly when
        it differs from the default block), the delay on with the given values, fxDistMix 1 and
        model:distortion303 0. The delay time is an index into the delay time choices (0-9). */
    [[nodiscard]] EffectsPresetRow::Values makeDelayEffectsRow (float timeIndex, float feedback, float mix, float tone,
                                                                float highPass, float pingPong, const EqBlock& eq);
}
