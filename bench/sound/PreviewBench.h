// What the render benchmarks of the preview and of the pedal board share: the rate, the bass line
// they play, the voice and effects settings, the preview's parts as the processor prepares them,
// and the counter they report ("audio_s_per_cpu_s", seconds of audio per CPU second).
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "sound/SoundSettings.h"
#include "sound/EffectsChain.h"
#include "sound/KickVoice.h"
#include "sound/PreviewVoice.h"

namespace qarn::bench
{
    inline constexpr double sampleRate = 48000.0;
    inline constexpr int samplesPerSixteenth = 6000;   // 120 bpm

    /** Model 0 is the classic ladder, 1-4 the 303 model's versions; resonance and envelope high. */
    inline VoiceSettings voiceSettings (int model)
    {
        VoiceSettings s;
        s.filter303 = model > 0;
        s.filter303Version = model > 0 ? model : 1;
        s.resonance = 0.8f;
        s.envAmount = 0.7f;
        return s;
    }

    /** Every effect on: the drive ("tube") before or after the filter, the EQ's mid raised, the
        ping-pong delay. */
    inline EffectsSettings effectsSettings (bool driveBeforeFilter)
    {
        EffectsSettings s;
        s.distOn = true;
        s.distPre = driveBeforeFilter;
        s.distType = 2;
        s.delayOn = true;
        s.delayPingPong = true;
        s.eqOn = true;
        s.eqMidDb = 4.0f;
        return s;
    }

    /** One step of the bass line: a note, its accent and slide, and whether its gate closes
        halfway through the step (a slide into the next step holds it open) or it is a rest. */
    struct LineStep
    {
        int note;
        bool accent, slide, rest;
    };

    /** The 16-step line every render benchmark plays, one step per sixteenth at 120 bpm: accents,
        slides that hold the gate into the next step, gates that close halfway and two rests. */
    inline constexpr LineStep lineSteps[16] = {
        { 36, true, false, false },
        { 36, false, false, false },
        { 48, false, true, false },
        { 43, true, false, false },
        { 0, false, false, true },
        { 39, false, false, false },
        { 46, true, true, false },
        { 41, false, true, false },
        { 36, false, false, false },
        { 51, true, false, false },
        { 0, false, false, true },
        { 43, false, true, false },
        { 48, true, true, false },
        { 36, false, false, false },
        { 38, true, false, false },
        { 41, false, true, false },
    };

    /** Plays the 16-step line, with a kick on every quarter note when one is given. */
    struct BassLine
    {
        long long sample = 0;
        int step = 0;

        /** Moves on by n samples and plays each step start and gate end reached (at the start of
            the block they fall in, as the benchmarks render whole blocks). */
        void play (int n, audio::PreviewVoice& voice, audio::KickVoice* kick = nullptr)
        {
            constexpr int gateEnd = samplesPerSixteenth / 2;
            auto remaining = n;
            while (remaining > 0)
            {
                const auto next = sample < gateEnd ? gateEnd : samplesPerSixteenth;
                if (next - sample > remaining)
                {
                    sample += remaining;
                    return;
                }
                remaining -= (int) (next - sample);
                sample = next;
                if (sample == gateEnd)
                {
                    closeGate (voice);
                    continue;
                }
                sample = 0;
                const auto& s = lineSteps[step % 16];
                const auto& previous = lineSteps[(step + 15) % 16];
                if (! s.rest)
                    voice.playNote (s.note, s.accent, previous.slide && ! previous.rest);
                if (kick != nullptr && step % 4 == 0)
                    kick->trigger (1, 0.5);
                ++step;
            }
        }

    private:
        /** The gate of the sounding step closes unless it slides into the next one. */
        void closeGate (audio::PreviewVoice& voice) const
        {
            const auto& sounding = lineSteps[(step + 15) % 16];
            if (! sounding.slide || sounding.rest)
                voice.gateOff();
        }
    };

    /** The preview's voice, its effects chain and the kick, prepared as the processor prepares
        them: the voice borrows the drive of a second chain, which runs it before the filter. */
    struct Preview
    {
        audio::PreviewVoice voice;
        audio::EffectsChain effects, driveEffects;
        audio::KickVoice kick;

        explicit Preview (int model)
        {
            voice.setSettings (voiceSettings (model));
            voice.prepare (sampleRate);
            effects.prepare (sampleRate, true);
            driveEffects.prepare (sampleRate, false);
            voice.setDriveLender (&driveEffects);
            kick.prepare (sampleRate);
        }
    };

    /** Sets the counter to the seconds of audio rendered, as a rate: above 1 is faster than real time. */
    inline void reportAudioSeconds (benchmark::State& state, std::size_t block)
    {
        state.counters["audio_s_per_cpu_s"] = benchmark::Counter (
            static_cast<double> (state.iterations()) * static_cast<double> (block) / sampleRate, benchmark::Counter::kIsRate);
    }
}
