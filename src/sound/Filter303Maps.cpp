// The 303 model's voicing rows and its cutoff and resonance maps.
#include "sound/Filter303Maps.h"

#include <algorithm>
#include <cmath>

#include "sound/DspMath.h"
#include "sound/VectorMath.h"

namespace qarn::audio
{

    namespace
    {
        // Turns knob positions and envelope levels into the 303 filter's cutoff in Hz and its
        // ladder resonance. A version number picks a row of constants; cutoffCurve303, or
        // cutoffCurve303v1 for version 1, folds the knobs and the calibration into a CutoffCurve.
        // The curve is then evaluated for the two envelopes, either one value at a time by hz or
        // in pairs by cutoffHzOfExponents. No call keeps state, so equal inputs give equal
        // results.
        constexpr Filter303Voicing version2 { 3.0f, 1.874f, 2.676f, 0.0f, 0.684f, false, false, 0.0, 0.0,
                                              1.0f, 0.0f, 0.015, 0.25, 1.0f, 0.2, false };
        constexpr Filter303Voicing version3 { -2.524f, 2.126f, 3.56f, 5.815f, 0.806f, false, true, 0.077, 2.57,
                                              2.0f, 10.0f, 0.0134, 0.0157, 1.8036f, 0.2038, true };
        constexpr Filter303Voicing version4 { -2.524f, 2.126f, 3.56f, 0.0f, 0.806f, true, true, 0.077, 5.56,
                                              2.0f, 10.0f, 0.0134, 0.0157, 1.8036f, 0.2038, true };

        // ln of the calibration's ends against the built-in 250..2500 Hz, blended along the knob.
        float calibrationShift (float c, const CalibrationValues& cal) noexcept
        {
            // Zero when the calibration ends are 250 and 2500 Hz. With a low end of 500 Hz and c =
            // 0 it is ln 2, which doubles the exponential part. Both ends must be above zero.
            return c * std::log (cal.cutoffHighHz / 2500.0f) + (1.0f - c) * std::log (cal.cutoffLowHz / 250.0f);
        }

        // The envelope-mod depth in octaves, scaled down as the knob rises.
        float envelopeDepth (float e, const CalibrationValues& cal) noexcept
        {
            // The divisor runs from 0.5 at e = 0 to 3 at e = 1, so 1 octave at the low end becomes
            // 2 and 3 octaves at the high end become 1. The floor of 0 keeps the sweep from
            // turning downwards.
            return std::max (cal.envLowOct + (cal.envHighOct - cal.envLowOct) * e, 0.0f) / (2.5f * e + 0.5f);
        }
    }

    const Filter303Voicing& filter303Voicing (int version) noexcept
    {
        if (version == 2)
            return version2;
        if (version == 3)
            return version3;
        return version4;
    }

    float expCurve (float x, float c) noexcept
    {
        x = limit (x, 0.0f, 1.0f);
        // At c = 0 the formula is 0 / 0, and its limit is x. Further out, a positive c bends the
        // curve down: x = 0.5 with c = 2 gives about 0.27.
        if (std::abs (c) < 1.0e-4f)
            return x;
        return (std::exp (c * x) - 1.0f) / (std::exp (c) - 1.0f);
    }

    float resonance303 (float resonance, int version) noexcept
    {
        const auto r = limit (resonance, 0.0f, 1.0f);
        const auto a = version == 2 ? 3.0f : filter303Voicing (version).resonanceCurve;
        const auto q = limit ((1.0f - std::exp (-a * r)) / (1.0f - std::exp (-a)), 0.0f, 1.0f);
        // Inverts the version 2 curve, so with a = 3 the two steps cancel. Version 3 at knob 0.5
        // has q of about 0.221 and returns about 0.078. As q stays within 0..1, the logarithm's
        // argument stays at about e^-3 or more.
        return limit (-std::log (1.0f - (1.0f - std::exp (-3.0f)) * q) / 3.0f, 0.0f, 1.0f);
    }

    float CutoffCurve::hz (float envLevel, float accentLevel) const noexcept
    {
        return scale * (std::exp (exponent (envLevel, accentLevel)) + cutoffFloorHz);
    }

    void cutoffHzOfExponents (const float* exponents, const float* scales, float* hz, int n) noexcept
    {
        // Held to +-100, where the lane exponential is exact to double rounding: e^100 overflows a
        // float as expf does, and e^-100 vanishes beside the floor as anything smaller does.
        const auto twoAt = [] (float a, float b)
        {
            Double2 x { a, b };
            x = x > 100.0 ? 100.0 : x;
            x = x < -100.0 ? -100.0 : x;
            return expLanes (x);
        };
        int j = 0;
        for (; j + 1 < n; j += 2)
        {
            const auto e = twoAt (exponents[j], exponents[j + 1]);
            // The exponential is narrowed to float before the floor is added, because hz adds them
            // in float too.
            hz[j] = scales[j] * (static_cast<float> (e[0]) + cutoffFloorHz);
            hz[j + 1] = scales[j + 1] * (static_cast<float> (e[1]) + cutoffFloorHz);
        }
        // An odd last sample fills both lanes and uses the first: n = 5 runs pairs 0-1 and 2-3,
        // then 4 alone.
        if (j < n)
            hz[j] = scales[j] * (static_cast<float> (twoAt (exponents[j], exponents[j])[0]) + cutoffFloorHz);
    }

    CutoffCurve cutoffCurve303v1 (float cutoffPos, float envMod, float resonance, const CalibrationValues& cal) noexcept
    {
        const auto c = limit (cutoffPos, 0.0f, 1.0f);
        const auto e = limit (envMod, 0.0f, 1.0f);
        const auto r = limit (resonance, 0.0f, 1.0f);
        const auto depth = envelopeDepth (e, cal);
        // The upper line minus the lower one, in ln Hz: 0.474 c + 0.333 + 2.676 e.
        const auto span = (2.178f * c + 5.559f + 1.992f * e) - (1.704f * c + 5.226f - 0.684f * e);
        CutoffCurve curve;
        curve.base = calibrationShift (c, cal) + 1.704f * c + 5.226f - 0.684f * e * depth;
        curve.envelopeSpan = depth * span;
        // Resonance 0 already gives a quarter of the accent range: with ends of 0 and 2 octaves,
        // 0.5 at r = 0 and 2 at r = 1.
        curve.accentOct = cal.accentLowOct + (cal.accentHighOct - cal.accentLowOct) * (0.75f * r + 0.25f);
        return curve;
    }

    CutoffCurve cutoffCurve303 (float cutoffPos, float envMod, float resonance, const CalibrationValues& cal, int version) noexcept
    {
        const auto& row = filter303Voicing (version);
        const auto c = limit (cutoffPos, 0.0f, 1.0f);
        const auto e = limit (envMod, 0.0f, 1.0f);
        const auto r = limit (resonance, 0.0f, 1.0f);
        const auto depth = envelopeDepth (e, cal);
        const auto u = expCurve (e, row.envModCurve);
        const auto cutoffPart = 0.474f * c + 0.333f;
        // The curved form has no envelope sweep at envelope mod 0; the other keeps the cutoff
        // part. At c = 0.5 and e = 0, version 4 has a span of 0 and version 3 about 1.21.
        const auto span = row.cutoffSpanCurved ? u * (cutoffPart * row.envSpanCutoffScale + row.envSpanBase)
                                               : u * row.envSpanBase + cutoffPart * row.envSpanCutoffScale;
        CutoffCurve curve;
        curve.base = 2.101f * c + 4.724f - row.envDepthCut * u * depth + calibrationShift (c, cal);
        curve.envelopeSpan = span * depth;
        curve.accentOct = cal.accentLowOct + (row.accentRangeScale * cal.accentHighOct - cal.accentLowOct) * (0.75f * r + 0.25f);
        // Full resonance gives about 0.836, which scales the floor as well: 103 Hz becomes about
        // 86 Hz.
        curve.scale = std::exp2 (-0.259f * resonance303 (r, version));   // higher resonance lowers the curve a little
        return curve;
    }

    float cutoffHz303v1 (float cutoffPos, float envMod, float envLevel, float accentLevel,
                         float resonance, const CalibrationValues& cal) noexcept
    {
        return cutoffCurve303v1 (cutoffPos, envMod, resonance, cal).hz (envLevel, accentLevel);
    }

    float cutoffHz303 (float cutoffPos, float envMod, float envLevel, float accentLevel,
                       float resonance, const CalibrationValues& cal, int version) noexcept
    {
        return cutoffCurve303 (cutoffPos, envMod, resonance, cal, version).hz (envLevel, accentLevel);
    }

}   // namespace qarn::audio
