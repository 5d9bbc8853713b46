// The 303 model's voicing rows and its cutoff and resonance maps. Pure functions: the voice
// calls them per sample on the audio thread, the cutoff parameter's texts on any thread.
#pragma once

#include "sound/CalibrationValues.h"

namespace qarn::audio
{
    /** The constants of one 303-model version. Seconds are time constants or decay times; the
        curves are expCurve bends; the cutoff fields shape cutoffHz303. */
    struct Filter303Voicing
    {
        float resonanceCurve;
        float envSpanCutoffScale;
        float envSpanBase;
        float envModCurve;
        float envDepthCut;
        bool cutoffSpanCurved;
        bool decayFromKnob;
        double decayBaseSeconds;
        double decayCurve;
        float accentGain;
        float accentCurve;
        double accentAttackSeconds;
        double accentReleaseSeconds;
        float accentRangeScale;
        double accentDecaySeconds;
        bool accentScalesDecay;
    };

    /** The row of version 2 or 3; version 4 and every other value get the version 4 row. */
    [[nodiscard]] const Filter303Voicing& filter303Voicing (int version) noexcept;

    /** x limited to 0..1 and bent by c: (e^(cx) - 1) / (e^c - 1), or x itself when c is about 0. */
    [[nodiscard]] float expCurve (float x, float c) noexcept;

    /** The ladder resonance (0..1) that makes the diode ladder's feedback follow the version's
        curve of the resonance knob; version 2 gives the knob value back. */
    [[nodiscard]] float resonance303 (float resonance, int version) noexcept;

    /** Version 1 cutoff in Hz. cutoffPos is the knob on the logarithmic 30..12000 Hz travel;
        envMod the envelope-mod knob; envLevel and accentLevel the two envelopes (not limited). */
    [[nodiscard]] float cutoffHz303v1 (float cutoffPos, float envMod, float envLevel, float accentLevel,
                                       float resonance, const CalibrationValues& calibration) noexcept;

    /** Versions 2-4 cutoff in Hz. cutoffPos is the knob on the cutoff parameter's own travel. */
    [[nodiscard]] float cutoffHz303 (float cutoffPos, float envMod, float envLevel, float accentLevel,
                                     float resonance, const CalibrationValues& calibration, int version) noexcept;

    /** Every map's curve rides on this floor: hz = scale x (e^(...) + cutoffFloorHz). */
    inline constexpr float cutoffFloorHz = 103.0f;

    /** The part of a cutoff map that depends on the knobs and the calibration only. The voice
        keeps it while the knobs stand still and evaluates it per sample for the two envelopes;
        both maps above are built on it, so either way the result is the same. */
    struct CutoffCurve
    {
        float base = 0.0f;           // ln Hz at rest
        float envelopeSpan = 0.0f;   // ln Hz the filter envelope adds at full level
        float accentOct = 0.0f;      // octaves the accent envelope adds at full level
        float scale = 1.0f;          // resonance lowering (1 for version 1)

        [[nodiscard]] float hz (float envLevel, float accentLevel) const noexcept;
        /** What hz raises e to: hz = scale x (e^exponent + cutoffFloorHz). */
        [[nodiscard]] float exponent (float envLevel, float accentLevel) const noexcept
        {
            // 2^(accentOct accentLevel) e^(base + span envLevel) as one exponential
            constexpr float ln2 = 0.6931472f;
            return accentOct * ln2 * accentLevel + (base + envelopeSpan * envLevel);
        }
    };

    /** n cutoffs in Hz from their curves' exponents and scales, scale x (e^exponent +
        cutoffFloorHz), two at a time through the lane exponential: what hz gives, to within a
        float step and nearly always exactly. */
    void cutoffHzOfExponents (const float* exponents, const float* scales, float* hz, int n) noexcept;

    [[nodiscard]] CutoffCurve cutoffCurve303v1 (float cutoffPos, float envMod, float resonance, const CalibrationValues& calibration) noexcept;
    [[nodiscard]] CutoffCurve cutoffCurve303 (float cutoffPos, float envMod, float resonance, const CalibrationValues& calibration, int version) noexcept;
}
