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

    /** A pattern of sixteenth notes, every other one sliding, every third accented; with a kick,
        one on every quarter note. */
    struct BassLine
    {
        long long sample = 0;
        int step = 0;

        /** Moves on by n samples and plays each step reached. */
        void play (int n, audio::PreviewVoice& voice, audio::KickVoice* kick = nullptr)
        {
            sample += n;
            while (sample >= samplesPerSixteenth)
            {
                sample -= samplesPerSixteenth;
                voice.playNote (36 + (step * 7) % 24, step % 3 == 0, step % 2 == 1);
                if (kick != nullptr && step % 4 == 0)
                    kick->trigger (1, 0.5);
                ++step;
            }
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
