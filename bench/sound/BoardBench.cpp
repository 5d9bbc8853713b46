// Render cost of the pedal board, as seconds of audio rendered per CPU second (counter
// "audio_s_per_cpu_s"; above 1 is faster than real time). 48 kHz, blocks of 64 and 512.
//
// The board rows run the whole board as the audio callback does (routing, both chains, the
// routing fade and the kick's delay), alone and inside the whole preview (the voice with the
// 303 model, drive before the filter, EQ, ping-pong delay and a kick on every quarter). The
// chain rows run one chain engine on two channels, the plain form the board improves on.
#include <benchmark/benchmark.h>

#include "../../tests/support/ParametersFixture.h"   // the parameter tree on a stand-in processor
#include "PreviewBench.h"
#include "sound/stomp/Rig.h"
#include "sound/stomp/RigEngine.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{

    using qarn::bench::reportAudioSeconds;
    using qarn::bench::sampleRate;
    constexpr int voiceModel = 4;   // the 303 model's fourth version

    /** Six different pedals, one from each corner of the catalog: clipper, amp, tape, folder, EQ, filter. */
    constexpr int mixedTypes[] = { 1, 11, 5, 3, 15, 14 };

    /** The costliest board: six high-gain amps. */
    constexpr int ampTypes[] = { 12, 12, 12, 12, 12, 12 };

    //==============================================================================
    /** The processor's whole parameter tree with the board on it: six pedals (mixed unless given),
        low keep, gate and limiter on, the given oversampling and split. */
    struct Board : qarn::test::ParameterTree
    {
        stomp::Rig rig { tree };

        Board (int oversampling, int split, const int (&types)[6] = mixedTypes)
        {
            for (int s = 0; s < 6; ++s)
            {
                rig.setValue (stomp::boardRow::ofSlot (s, stomp::boardRow::slotType), static_cast<float> (types[s]));
                rig.setValue (stomp::boardRow::ofSlot (s, stomp::boardRow::slotDrive), 0.6f);
            }
            rig.setValue (stomp::boardRow::on, 1.0f);
            rig.setValue (stomp::boardRow::lowKeep, 80.0f);
            rig.setValue (stomp::boardRow::gate, -60.0f);
            rig.setValue (stomp::boardRow::oversampling, static_cast<float> (oversampling));
            rig.setValue (stomp::boardRow::split, static_cast<float> (split));
        }
    };

    //==============================================================================
    // The board alone on a bass line's worth of signal (a 55 Hz saw at half scale), after the
    // filter: the board calls of one audio block.
    void boardAlone (benchmark::State& state)
    {
        const auto oversampling = static_cast<int> (state.range (0));
        const auto blockSize = static_cast<std::size_t> (state.range (1));
        Board board (oversampling, 0);
        qarn::audio::PreviewVoice voice;
        voice.prepare (sampleRate);
        board.rig.prepare (sampleRate, static_cast<int> (blockSize));

        std::vector<float> samples (blockSize), kick (blockSize, 0.0f);
        double phase = 0.0;
        const auto renderBlock = [&]
        {
            for (auto& x : samples)
            {
                x = static_cast<float> (phase - 0.5);
                phase += 55.0 / sampleRate;
                phase -= std::floor (phase);
            }
            board.rig.update (voice);
            board.rig.processAfterFilter (samples.data(), static_cast<int> (blockSize));
            board.rig.delayToLatency (kick.data(), static_cast<int> (blockSize));
            board.rig.applyFade (samples.data(), nullptr, static_cast<int> (blockSize));
        };

        // Let the slots fade in, so every block measures six running pedals.
        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (std::size_t done = 0; done < 9600; done += blockSize)
            renderBlock();

        for (auto _ : state)
        {
            renderBlock();
            benchmark::DoNotOptimize (samples.data());
            benchmark::ClobberMemory();
        }
        reportAudioSeconds (state, blockSize);
    }

    // The whole preview with the board in the audio callback's order: the board's update, the
    // voice (with the slots before the filter as its insert), the slots after the filter, the
    // effects, the kick through the board's delay, the routing fade.
    void renderBoardWithPreview (benchmark::State& state, const int (&types)[6], int split)
    {
        const auto oversampling = static_cast<int> (state.range (0));
        const auto blockSize = static_cast<std::size_t> (state.range (1));
        const auto n = static_cast<int> (blockSize);

        Board board (oversampling, split, types);
        qarn::bench::Preview preview (voiceModel);
        auto& voice = preview.voice;
        board.rig.prepare (sampleRate, n);

        const auto fx = qarn::bench::effectsSettings (true);
        std::vector<float> left (blockSize), right (blockSize), kickBuffer (blockSize);
        qarn::bench::BassLine bassLine;
        const auto renderBlock = [&]
        {
            bassLine.play (n, voice, &preview.kick);
            voice.setSettings (qarn::bench::voiceSettings (voiceModel));
            preview.driveEffects.updateDrive (fx, fx.distPre);
            board.rig.update (voice);
            voice.render (left.data(), n);
            board.rig.processAfterFilter (left.data(), n);
            preview.effects.process (left.data(), right.data(), n, fx, 120.0);
            std::fill (kickBuffer.begin(), kickBuffer.end(), 0.0f);
            preview.kick.render (kickBuffer.data(), n, 0.35f);
            board.rig.delayToLatency (kickBuffer.data(), n);
            for (std::size_t i = 0; i < blockSize; ++i)
            {
                left[i] += kickBuffer[i];
                right[i] += kickBuffer[i];
            }
            board.rig.applyFade (left.data(), right.data(), n);
        };

        const juce::ScopedNoDenormals noDenormals;   // as the audio callback runs
        for (std::size_t done = 0; done < 9600; done += blockSize)
            renderBlock();

        for (auto _ : state)
        {
            renderBlock();
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }
        reportAudioSeconds (state, blockSize);
    }

    void boardWithPreview (benchmark::State& state)
    {
        renderBoardWithPreview (state, mixedTypes, static_cast<int> (state.range (2)));
    }
    void sixAmpsWithPreview (benchmark::State& state)
    {
        renderBoardWithPreview (state, ampTypes, 0);
    }

    //==============================================================================
    stomp::RigSettings mixedChain (int oversampling)
    {
        stomp::RigSettings s;
        for (size_t k = 0; k < s.slots.size(); ++k)
            s.slots[k] = { mixedTypes[k], true, 0.6f, 0.5f, 0.0f };
        s.lowKeepHz = 80.0f;
        s.gateDb = -60.0f;
        s.limiter = true;
        s.oversampling = oversampling;
        return s;
    }

    /** The costliest chain: six high-gain amps. */
    stomp::RigSettings ampChain (int oversampling)
    {
        auto s = mixedChain (oversampling);
        for (size_t k = 0; k < s.slots.size(); ++k)
            s.slots[k].type = ampTypes[k];
        return s;
    }

    // One chain on two channels (the same signal on both), in pieces of 32.
    void renderChain (benchmark::State& state, stomp::RigSettings (*chain) (int))
    {
        const auto oversampling = static_cast<int> (state.range (0));
        const auto blockSize = static_cast<size_t> (state.range (1));
        const auto settings = chain (oversampling);

        stomp::RigEngine engine;
        engine.prepare (sampleRate, oversampling);

        std::vector<float> left (blockSize), right (blockSize);
        double phase = 0.0;
        const auto renderBlock = [&]
        {
            for (size_t i = 0; i < blockSize; ++i)
            {
                left[i] = right[i] = static_cast<float> (phase - 0.5);
                phase += 55.0 / sampleRate;
                phase -= std::floor (phase);
            }
            for (size_t start = 0; start < blockSize; start += stomp::RigEngine::maxBlock)
                engine.process (left.data() + start, right.data() + start,
                                static_cast<int> (std::min<size_t> (stomp::RigEngine::maxBlock, blockSize - start)), settings);
        };

        const juce::ScopedNoDenormals noDenormals;
        for (int i = 0; i < 200; ++i)
            renderBlock();

        for (auto _ : state)
        {
            renderBlock();
            benchmark::DoNotOptimize (left.data());
            benchmark::ClobberMemory();
        }
        reportAudioSeconds (state, blockSize);
    }

    void mixedSixSlots (benchmark::State& state)
    {
        renderChain (state, mixedChain);
    }
    void sixAmps (benchmark::State& state)
    {
        renderChain (state, ampChain);
    }

}   // namespace

// Arguments: oversampling index (0-3 = 1x, 2x, 4x, 8x; 2 is the default), block size at 48 kHz,
// and for the preview the split (0: all six slots after the filter, the default; 3: three on each side).
BENCHMARK (boardAlone)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })->ArgNames ({ "oversampling", "block" });
BENCHMARK (boardWithPreview)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 }, { 0, 3 } })->ArgNames ({ "oversampling", "block", "split" });
BENCHMARK (sixAmpsWithPreview)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })->ArgNames ({ "oversampling", "block" });
BENCHMARK (mixedSixSlots)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })->ArgNames ({ "oversampling", "block" });
BENCHMARK (sixAmps)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })->ArgNames ({ "oversampling", "block" });
