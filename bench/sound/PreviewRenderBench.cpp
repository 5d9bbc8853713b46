// Render cost of the preview sound engine, as seconds of audio rendered per CPU second
// (counter "audio_s_per_cpu_s"; above 1 is faster than real time). 48 kHz, blocks of 64 and 512.
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

#include "processor/SoundSettings.h"
#include "sound/EffectsChain.h"
#include "sound/KickVoice.h"
#include "sound/PreviewVoice.h"

namespace
{
    using namespace qarn::audio;

    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerSixteenth = 6000;   // 120 bpm

    // Model 0 is the classic ladder, 1-4 the 303 model's versions.
    qarn::VoiceSettings voiceSettings (int model)
    {
        qarn::VoiceSettings s;
        s.filter303 = model > 0;
        s.filter303Version = model > 0 ? model : 1;
        s.resonance = 0.8f;
        s.envAmount = 0.7f;
        return s;
    }

    qarn::EffectsSettings effectsSettings (bool driveBeforeFilter)
    {
        qarn::EffectsSettings s;
        s.distOn = true;
        s.distPre = driveBeforeFilter;
        s.distType = 2;
        s.delayOn = true;
        s.delayPingPong = true;
        s.eqOn = true;
        s.eqMidDb = 4.0f;
        return s;
    }

    /** A pattern of sixteenth notes, every other one sliding, every third accented. */
    struct Sequencer
    {
        long long sample = 0;
        int step = 0;

        template <typename OnStep>
        void run (int n, OnStep&& onStep)
        {
            sample += n;
            while (sample >= samplesPerSixteenth)
            {
                sample -= samplesPerSixteenth;
                onStep (step++);
            }
        }
    };

    void reportAudioSeconds (benchmark::State& state, int block)
    {
        state.counters["audio_s_per_cpu_s"] = benchmark::Counter ((double) state.iterations() * block / sampleRate,
                                                                  benchmark::Counter::kIsRate);
    }

    void voiceAlone (benchmark::State& state)
    {
        const auto model = (int) state.range (0);
        const auto block = (int) state.range (1);
        PreviewVoice voice;
        voice.setSettings (voiceSettings (model));
        voice.prepare (sampleRate);
        std::vector<float> out ((size_t) block);
        Sequencer seq;
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (auto _ : state)
        {
            seq.run (block, [&] (int step) { voice.playNote (36 + (step * 7) % 24, step % 3 == 0, step % 2 == 1); });
            voice.setSettings (voiceSettings (model));
            voice.render (out.data(), block);
            benchmark::DoNotOptimize (out.data());
        }
        reportAudioSeconds (state, block);
    }

    void voiceWithEffects (benchmark::State& state)
    {
        const auto model = (int) state.range (0);
        const auto block = (int) state.range (1);
        PreviewVoice voice;
        EffectsChain effects, driveEffects;
        voice.setSettings (voiceSettings (model));
        voice.prepare (sampleRate);
        effects.prepare (sampleRate, true);
        driveEffects.prepare (sampleRate, false);
        voice.setDriveLender (&driveEffects);
        const auto fx = effectsSettings (false);
        std::vector<float> left ((size_t) block), right ((size_t) block);
        Sequencer seq;
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (auto _ : state)
        {
            seq.run (block, [&] (int step) { voice.playNote (36 + (step * 7) % 24, step % 3 == 0, step % 2 == 1); });
            voice.setSettings (voiceSettings (model));
            driveEffects.updateDrive (fx, fx.distPre);
            voice.render (left.data(), block);
            effects.process (left.data(), right.data(), block, fx, 120.0);
            benchmark::DoNotOptimize (right.data());
        }
        reportAudioSeconds (state, block);
    }

    // The effects chain alone (drive after the filter, EQ, ping-pong delay) on a second of the
    // 303 voice rendered beforehand: with the drive kind of the other rows (2, "tube") and with
    // the costliest one (14, "crossover").
    void effectsChain (benchmark::State& state)
    {
        const auto kind = (int) state.range (0);
        const auto block = (int) state.range (1);
        PreviewVoice voice;
        voice.setSettings (voiceSettings (4));
        voice.prepare (sampleRate);
        std::vector<float> signal ((size_t) sampleRate);
        Sequencer seq;
        for (size_t done = 0; done < signal.size(); done += 64)
        {
            seq.run (64, [&] (int step) { voice.playNote (36 + (step * 7) % 24, step % 3 == 0, step % 2 == 1); });
            voice.render (signal.data() + done, 64);
        }

        EffectsChain effects;
        effects.prepare (sampleRate, true);
        auto fx = effectsSettings (false);
        fx.distType = kind;
        std::vector<float> left ((size_t) block), right ((size_t) block);
        size_t at = 0;
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (auto _ : state)
        {
            if (at + (size_t) block > signal.size())
                at = 0;
            std::copy (signal.begin() + (long) at, signal.begin() + (long) at + block, left.begin());
            at += (size_t) block;
            effects.process (left.data(), right.data(), block, fx, 120.0);
            benchmark::DoNotOptimize (right.data());
        }
        reportAudioSeconds (state, block);
    }

    // Voice, effects and the kick on every quarter note: what the audio callback renders for
    // the preview. With everything on, the drive runs before the filter and the EQ and the
    // ping-pong delay after it; with the defaults of a new session, drive, EQ and delay are off.
    void wholePreview (benchmark::State& state)
    {
        const auto model = (int) state.range (0);
        const auto block = (int) state.range (1);
        const auto everything = state.range (2) != 0;
        PreviewVoice voice;
        EffectsChain effects, driveEffects;
        KickVoice kick;
        voice.setSettings (voiceSettings (model));
        voice.prepare (sampleRate);
        effects.prepare (sampleRate, true);
        driveEffects.prepare (sampleRate, false);
        voice.setDriveLender (&driveEffects);
        kick.prepare (sampleRate);
        const auto fx = everything ? effectsSettings (true) : qarn::EffectsSettings {};
        std::vector<float> left ((size_t) block), right ((size_t) block), kickBuffer ((size_t) block);
        Sequencer seq;
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (auto _ : state)
        {
            seq.run (block, [&] (int step)
            {
                voice.playNote (36 + (step * 7) % 24, step % 3 == 0, step % 2 == 1);
                if (step % 4 == 0)
                    kick.trigger (1, 0.5);
            });
            voice.setSettings (voiceSettings (model));
            driveEffects.updateDrive (fx, fx.distPre);
            voice.render (left.data(), block);
            effects.process (left.data(), right.data(), block, fx, 120.0);
            std::fill (kickBuffer.begin(), kickBuffer.end(), 0.0f);
            kick.render (kickBuffer.data(), block, 0.35f);
            for (size_t i = 0; i < (size_t) block; ++i)
            {
                left[i] += kickBuffer[i];
                right[i] += kickBuffer[i];
            }
            benchmark::DoNotOptimize (right.data());
        }
        reportAudioSeconds (state, block);
    }
}

BENCHMARK (voiceAlone)->ArgNames ({ "model", "block" })->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 64, 512 } });
BENCHMARK (voiceWithEffects)->ArgNames ({ "model", "block" })->ArgsProduct ({ { 0, 4 }, { 64, 512 } });
BENCHMARK (effectsChain)->ArgNames ({ "kind", "block" })->ArgsProduct ({ { 2, 14 }, { 64, 512 } });
BENCHMARK (wholePreview)->ArgNames ({ "model", "block", "allEffects" })->ArgsProduct ({ { 0, 4 }, { 64, 512 }, { 0, 1 } });
