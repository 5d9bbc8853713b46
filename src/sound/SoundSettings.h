// The records through which the sound settings reach the audio thread: the per-block voice and
// effects settings, and the lock-free sound model and filter calibration.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/CalibrationValues.h"

namespace qarn
{
    /** One block's settings of the preview voice and its filters, taken from the parameters.
        Times in ms, cutoff in Hz, level in dB, calibration ranges in octaves; the 0..1 fields are
        plain fractions or knob positions. A default-constructed record holds the values the voice
        starts with. Plain value: copying it never allocates. */
    struct VoiceSettings
    {
        std::uint32_t square = 0;   // 1 for the "Square" waveform
        float glideMs = 60.0f;
        float cutoffHz = 500.0f;   // the calibrated frequency the filter works from
        float resonance = 0.6f;
        float envAmount = 0.5f;
        float decayMs = 400.0f;
        float accent = 0.5f;
        float levelDb = -6.0f;
        float envLowOct = 0.0f;
        float envHighOct = 5.0f;
        float accentLowOct = 0.0f;
        float accentHighOct = 2.0f;
        bool filter303 = false;
        float cutoffLogNorm = 0.5f;   // knob on a logarithmic 30..12000 Hz travel
        CalibrationValues calibration { 250.0f, 2500.0f, 0.5f, 3.0f, 0.0f, 2.0f };
        std::int32_t filter303Version = 1;   // 1..4
        float cutoffParamNorm = 0.5f;        // knob on the cutoff parameter's own skewed travel
        float decayNorm = 0.5f;              // knob on the decay parameter's own skewed travel
        bool oscRetrigger = true;
        bool outInvert = false;

        bool operator== (const VoiceSettings&) const noexcept = default;
    };

    /** One block's settings of the effects chain (drive, EQ, delay), taken from the parameters.
        EQ frequencies in Hz and gains in dB; the delay length in quarter notes; the delay's two
        filter fields are 0..1 positions that the chain maps to Hz. Plain value. */
    struct EffectsSettings
    {
        bool distOn = false;
        bool distPre = false;        // the drive runs inside the voice, before its filter
        std::int32_t distType = 0;   // index into the distortion kinds, 0..17
        float drive = 0.5f;
        float distTone = 0.6f;
        float distMix = 1.0f;
        bool distortion303 = false;
        std::int32_t distortionVoicing = 1;
        bool delayOn = false;
        double delayBeats = 0.75;
        float delayFeedback = 0.4f;   // 0..0.9
        float delayMix = 0.3f;
        float delayHighPass = 0.2f;
        float delayTone = 0.6f;
        bool delayPingPong = false;
        bool eqOn = false;
        float eqLowCutHz = 20.0f;
        float eqHighCutHz = 20000.0f;
        float eqLowShelfHz = 120.0f;
        float eqLowShelfDb = 0.0f;
        float eqMidHz = 1000.0f;
        float eqMidDb = 0.0f;
        float eqMidQ = 1.0f;
        float eqHighShelfHz = 5000.0f;
        float eqHighShelfDb = 0.0f;

        bool operator== (const EffectsSettings&) const noexcept = default;
    };
}

namespace qarn::params
{
    /** The session's sound model as the audio thread and the parameter texts read it.
        Threads: written field by field on the message thread, read without a lock anywhere; a
        reader may see a mix of old and new fields for one block or one text. */
    struct SoundModelLive
    {
        std::atomic<bool> filter303 { false };
        std::atomic<bool> distortion303 { false };
        std::atomic<int> filter303Version { 1 };    // 1..4
        std::atomic<int> distortionVoicing { 1 };   // 1..2

        static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
    };

    /** The session's filter calibration as the audio thread and the cutoff text read it, in
        CalibrationValues order. Threads: as SoundModelLive. */
    struct CalibrationLive
    {
        std::atomic<float> cutoffLowHz { 250.0f };
        std::atomic<float> cutoffHighHz { 2500.0f };
        std::atomic<float> envLowOct { 0.5f };
        std::atomic<float> envHighOct { 3.0f };
        std::atomic<float> accentLowOct { 0.0f };
        std::atomic<float> accentHighOct { 2.0f };

        static_assert (std::atomic<float>::is_always_lock_free);

        /** Message thread; wait-free. Stores the six values one after the other, in their order. */
        void store (const CalibrationValues& v) noexcept
        {
            cutoffLowHz.store (v.cutoffLowHz);
            cutoffHighHz.store (v.cutoffHighHz);
            envLowOct.store (v.envLowOct);
            envHighOct.store (v.envHighOct);
            accentLowOct.store (v.accentLowOct);
            accentHighOct.store (v.accentHighOct);
        }

        /** Any thread; wait-free. Reads the six values one after the other. */
        [[nodiscard]] CalibrationValues load() const noexcept
        {
            return { cutoffLowHz.load(), cutoffHighHz.load(), envLowOct.load(),
                     envHighOct.load(), accentLowOct.load(), accentHighOct.load() };
        }
    };
}
