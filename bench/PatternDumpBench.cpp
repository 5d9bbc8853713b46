// Cost of encoding and decoding a whole 64-slot memory, as one unit backup or restore does.
// "perDump" is the CPU time of one dump in seconds; items_per_second counts dumps.
#include <benchmark/benchmark.h>

#include "MemoryPatterns.h"
#include "domain/PatternDump.h"

#include <vector>

namespace
{
    constexpr int slotCount = qarn::bench::memorySlotCount;

    // Sixty-four different patterns, each with its slot address in the carried bytes.
    struct Memory
    {
        std::vector<qarn::domain::Pattern> patterns;
        std::vector<qarn::domain::CarriedDumpBytes> carried;
        std::vector<std::vector<std::uint8_t>> dumps;
    };

    Memory makeMemory()
    {
        Memory memory;
        for (int slot = 0; slot < slotCount; ++slot)
        {
            const auto pattern = qarn::bench::memoryPattern (slot);

            qarn::domain::CarriedDumpBytes carried;
            carried.addressBytes = { static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16) };

            memory.dumps.push_back (*qarn::domain::encodePatternDump (pattern, carried).bytes);
            memory.patterns.push_back (pattern);
            memory.carried.push_back (carried);
        }
        return memory;
    }

    void countDumps (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * slotCount);
        state.counters["perDump"] = benchmark::Counter (slotCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

static void encodeMemory (benchmark::State& state)
{
    const auto memory = makeMemory();
    for (auto _ : state)
        for (std::size_t slot = 0; slot < slotCount; ++slot)
            benchmark::DoNotOptimize (qarn::domain::encodePatternDump (memory.patterns[slot], memory.carried[slot]));
    countDumps (state);
}
BENCHMARK (encodeMemory);

static void decodeMemory (benchmark::State& state)
{
    const auto memory = makeMemory();
    for (auto _ : state)
        for (const auto& dump : memory.dumps)
            benchmark::DoNotOptimize (qarn::domain::decodePatternDump (dump.data(), dump.size()));
    countDumps (state);
}
BENCHMARK (decodeMemory);
