// Render cost of the preview sound engine, as seconds of audio rendered per CPU second
// (counter "audio_s_per_cpu_s"; above 1 is faster than real time). 48 kHz, blocks of 64 and 512.
#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

#include "PreviewBench.h"

namespace
{
    using namespace qarn::audio;
    using namespace qarn::bench;

    void voiceAlone (benchmark::State& state)
    {
        const auto model = (int) state.range (0);
        const auto block = (int) state.range (1);
        PreviewVoice voice;
        voice.setSettings (voiceSettings (model));
        voice.prepare (sampleRate);
        std::vector<float> out ((size_t) block);
        BassLine bassLine;
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (auto _ : state)
        {
            bassLine.play (block, voice);
            voice.setSettings (voiceSettings (model));
            voice.render (out.data(), block);
            benchmark::DoNotOptimize (out.data());
        }
        reportAudioSeconds (state, (size_t) block);
    }

    void voiceWithEffects (benchmark::State& state)
    {
        const auto model = (int) state.range (0);
        const auto block = (int) state.range (1);
        Preview preview (model);
        const auto fx = effectsSettings (false);
        std::vector<float> left ((size_t) block), right ((size_t) block);
        BassLine bassLine;
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (auto _ : state)
        {
            bassLine.play (block, preview.voice);
            preview.voice.setSettings (voiceSettings (model));
            preview.driveEffects.updateDrive (fx, fx.distPre);
            preview.voice.render (left.data(), block);
            preview.effects.process (left.data(), right.data(), block, fx, 120.0);
            benchmark::DoNotOptimize (right.data());
        }
        reportAudioSeconds (state, (size_t) block);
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
        BassLine bassLine;
        for (size_t done = 0; done < signal.size(); done += 64)
        {
            bassLine.play (64, voice);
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
        reportAudioSeconds (state, (size_t) block);
    }

    // Voice, effects and the kick on every quarter note: what the audio callback renders for
    // the preview. With everything on, the drive runs before the filter and the EQ and the
    // ping-pong delay after it; with the defaults of a new session, drive, EQ and delay are off.
    void wholePreview (benchmark::State& state)
    {
        const auto model = (int) state.range (0);
        const auto block = (int) state.range (1);
        const auto everything = state.range (2) != 0;
        Preview preview (model);
        const auto fx = everything ? effectsSettings (true) : qarn::EffectsSettings {};
        std::vector<float> left ((size_t) block), right ((size_t) block), kickBuffer ((size_t) block);
        BassLine bassLine;
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (auto _ : state)
        {
            bassLine.play (block, preview.voice, &preview.kick);
            preview.voice.setSettings (voiceSettings (model));
            preview.driveEffects.updateDrive (fx, fx.distPre);
            preview.voice.render (left.data(), block);
            preview.effects.process (left.data(), right.data(), block, fx, 120.0);
            std::fill (kickBuffer.begin(), kickBuffer.end(), 0.0f);
            preview.kick.render (kickBuffer.data(), block, 0.35f);
            for (size_t i = 0; i < (size_t) block; ++i)
            {
                left[i] += kickBuffer[i];
                right[i] += kickBuffer[i];
            }
            benchmark::DoNotOptimize (right.data());
        }
        reportAudioSeconds (state, (size_t) block);
    }
}

BENCHMARK (voiceAlone)->ArgNames ({ "model", "block" })->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 64, 512 } });
BENCHMARK (voiceWithEffects)->ArgNames ({ "model", "block" })->ArgsProduct ({ { 0, 4 }, { 64, 512 } });
BENCHMARK (effectsChain)->ArgNames ({ "kind", "block" })->ArgsProduct ({ { 2, 14 }, { 64, 512 } });
BENCHMARK (wholePreview)->ArgNames ({ "model", "block", "allEffects" })->ArgsProduct ({ { 0, 4 }, { 64, 512 }, { 0, 1 } });
