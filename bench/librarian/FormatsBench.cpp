// Cost of the pattern files that hold a whole 64-slot memory: the memory file (.vntr), a backup of
// 64 dumps (.syx) and all slots as one MIDI file. Each benchmark handles one whole file per
// iteration; items_per_second counts files, and "perSlot" is the CPU time of one slot in seconds.
#include <benchmark/benchmark.h>

#include "MemoryPatterns.h"
#include "domain/PatternDump.h"
#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/MidiExport.h"
#include "librarian/formats/MidiImport.h"
#include "librarian/formats/SysexFile.h"
#include "librarian/formats/VntrFile.h"

#include <vector>

namespace
{
    constexpr int slotCount = qarn::bench::memorySlotCount;

    // The memory's patterns, each with its slot as its location.
    std::vector<qarn::domain::Pattern> makeMemory()
    {
        std::vector<qarn::domain::Pattern> patterns;
        for (int slot = 0; slot < slotCount; ++slot)
        {
            auto pattern = qarn::bench::memoryPattern (slot);
            pattern.location = qarn::domain::PatternLocation { slot / 16, slot % 16 };
            patterns.push_back (pattern);
        }
        return patterns;
    }

    std::vector<qarn::VntrPatternEntry> memoryEntries()
    {
        std::vector<qarn::VntrPatternEntry> entries;
        int slot = 0;
        for (const auto& pattern : makeMemory())
        {
            qarn::VntrPatternEntry entry;
            entry.slot = slot;
            entry.hasSlot = true;
            entry.dump = *qarn::domain::encodePatternDump (pattern, qarn::carriedBytesFromLocation (pattern)).bytes;
            entry.hasScale = slot % 2 == 0;
            entry.mask = entry.hasScale ? 2741 : 0;
            entry.octaves[static_cast<std::size_t> (slot % 16)] = 2;
            entry.muteMask.set (static_cast<std::size_t> (slot % 16));
            entries.push_back (entry);
            ++slot;
        }
        return entries;
    }

    std::vector<std::uint8_t> backupFile()
    {
        std::vector<std::uint8_t> bytes;
        for (const auto& pattern : makeMemory())
        {
            const auto dump = *qarn::domain::encodePatternDump (pattern, qarn::carriedBytesFromLocation (pattern)).bytes;
            bytes.insert (bytes.end(), dump.begin(), dump.end());
        }
        return bytes;
    }

    std::vector<qarn::MidiExportEntry> midiEntries()
    {
        std::vector<qarn::MidiExportEntry> entries;
        int slot = 0;
        for (const auto& pattern : makeMemory())
            entries.push_back ({ qarn::slotLabel (slot++), pattern });
        return entries;
    }

    void countFiles (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations());
        state.counters["perSlot"] = benchmark::Counter (slotCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

static void writeMemoryFile (benchmark::State& state)
{
    const auto entries = memoryEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize (qarn::writeVntrFile (entries));
    countFiles (state);
}
BENCHMARK (writeMemoryFile);

// Reading as opening does it: the container, then every entry's dump.
static void readMemoryFile (benchmark::State& state)
{
    const auto bytes = qarn::writeVntrFile (memoryEntries());
    for (auto _ : state)
    {
        const auto contents = qarn::readVntrFile (bytes);
        for (const auto& entry : contents.patterns)
            benchmark::DoNotOptimize (qarn::domain::decodePatternDump (entry.dump.data(), entry.dump.size()));
    }
    countFiles (state);
}
BENCHMARK (readMemoryFile);

// A backup as the device controller writes one: 64 dumps back to back.
static void writeSysexBackup (benchmark::State& state)
{
    const auto patterns = makeMemory();
    for (auto _ : state)
    {
        std::vector<std::uint8_t> bytes;
        bytes.reserve (slotCount * qarn::domain::patternDumpSize);
        for (const auto& pattern : patterns)
        {
            const auto dump = qarn::domain::encodePatternDump (pattern, qarn::carriedBytesFromLocation (pattern));
            bytes.insert (bytes.end(), dump.bytes->begin(), dump.bytes->end());
        }
        benchmark::DoNotOptimize (bytes.data());
    }
    countFiles (state);
}
BENCHMARK (writeSysexBackup);

static void readSysexBackup (benchmark::State& state)
{
    const auto bytes = backupFile();
    for (auto _ : state)
        benchmark::DoNotOptimize (qarn::readSysexFile (bytes));
    countFiles (state);
}
BENCHMARK (readSysexBackup);

static void exportAllSlotsAsMidi (benchmark::State& state)
{
    const auto entries = midiEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize (qarn::writeMidiFile (entries, 120.0));
    countFiles (state);
}
BENCHMARK (exportAllSlotsAsMidi);

// Reading back as the import does it: segments, then every segment onto steps.
static void importAllSlotsFromMidi (benchmark::State& state)
{
    const auto bytes = qarn::writeMidiFile (midiEntries(), 120.0);
    const auto base = qarn::domain::makeEmptyPattern();
    for (auto _ : state)
    {
        const auto contents = qarn::readMidiFile (bytes);
        for (const auto& segment : contents.segments)
            benchmark::DoNotOptimize (qarn::segmentToPattern (segment.notes, contents.ticksPerQuarter, segment.length, base, segment.steps, segment.triplet));
    }
    countFiles (state);
}
BENCHMARK (importAllSlotsFromMidi);
