// Render cost of one pedal chain with all six slots in use, as audio seconds per CPU second.
#include <benchmark/benchmark.h>

#include "sound/stomp/RigEngine.h"

#include <cmath>
#include <vector>

namespace {

constexpr double benchRate = 48000.0;

/** Six different pedals, one from each corner of the catalog: clipper, amp, tape, folder, EQ, filter. */
stomp::RigSettings mixedBoard (int oversampling)
{
    stomp::RigSettings s;
    const int types[] = { 1, 11, 5, 3, 15, 14 };
    for (size_t k = 0; k < s.slots.size(); ++k)
        s.slots[k] = { types[k], true, 0.6f, 0.5f, 0.0f };
    s.lowKeepHz = 80.0f;
    s.gateDb = -60.0f;
    s.limiter = true;
    s.oversampling = oversampling;
    return s;
}

/** The costliest board: six high-gain amps. */
stomp::RigSettings ampBoard (int oversampling)
{
    auto s = mixedBoard (oversampling);
    for (auto& slot : s.slots)
        slot.type = 12;
    return s;
}

void renderBoard (benchmark::State& state, stomp::RigSettings (*board) (int))
{
    const auto oversampling = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<size_t> (state.range (1));
    const auto settings = board (oversampling);

    stomp::RigEngine engine;
    engine.prepare (benchRate, oversampling);

    std::vector<float> left (blockSize), right (blockSize);
    double phase = 0.0;
    const auto fill = [&] {
        // A bass line's worth of signal: a 55 Hz saw at half scale.
        for (size_t i = 0; i < blockSize; ++i)
        {
            left[i] = right[i] = static_cast<float> (phase - 0.5);
            phase += 55.0 / benchRate;
            phase -= std::floor (phase);
        }
    };

    // Let the slots fade in, so every block measures six running pedals.
    for (int i = 0; i < 200; ++i)
    {
        fill();
        for (size_t start = 0; start < blockSize; start += stomp::RigEngine::maxBlock)
            engine.process (left.data() + start, right.data() + start, static_cast<int> (std::min<size_t> (stomp::RigEngine::maxBlock, blockSize - start)), settings);
    }

    for (auto _ : state)
    {
        fill();
        for (size_t start = 0; start < blockSize; start += stomp::RigEngine::maxBlock)
            engine.process (left.data() + start, right.data() + start, static_cast<int> (std::min<size_t> (stomp::RigEngine::maxBlock, blockSize - start)), settings);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    state.counters["audio_s_per_cpu_s"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * static_cast<double> (blockSize) / benchRate, benchmark::Counter::kIsRate);
}

void mixedSixSlots (benchmark::State& state) { renderBoard (state, mixedBoard); }
void sixAmps (benchmark::State& state) { renderBoard (state, ampBoard); }

} // namespace

// Arguments: oversampling index (0-3 = 1x, 2x, 4x, 8x; 2 is the default), block size at 48 kHz.
BENCHMARK (mixedSixSlots)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })->ArgNames ({ "oversampling", "block" });
BENCHMARK (sixAmps)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })->ArgNames ({ "oversampling", "block" });
