// Cost of the TB-03 BACKUP folder: reading all 96 pattern files and 7 track files into a
// snapshot (from a folder in the temporary folder, so the file system's cache is warm), and
// planning the send of a full 64-slot memory against it. items_per_second counts whole folders
// or whole plans.
#include <benchmark/benchmark.h>

#include "MemoryPatterns.h"
#include "librarian/Tb03Folder.h"

#include <optional>
#include <vector>

namespace
{
    /** A whole BACKUP folder of the memory's patterns in sections A and B and rests in C; removed
        when the program ends. */
    const juce::File& benchFolder()
    {
        static const struct Folder
        {
            juce::TemporaryFile temporary { "tb03-bench" };
            juce::File folder = temporary.getFile();

            Folder()
            {
                folder.createDirectory();
                for (int index = 0; index < qarn::tb03PatternFiles; ++index)
                {
                    const auto number = index % 24;
                    const auto pattern = number < 16 ? qarn::bench::memoryPattern ((index / 24) * 16 + number) : qarn::domain::makeEmptyPattern();
                    const auto text = qarn::writePrmPattern (pattern).text;
                    folder.getChildFile (qarn::tb03PatternFileName (index)).replaceWithData (text.data(), text.size());
                }
                for (int track = 1; track <= qarn::tb03TrackFiles; ++track)
                    folder.getChildFile ("TB03_TRACK" + juce::String (track) + ".PRM").replaceWithData ("TRACK\n", 6);
            }
            ~Folder() { folder.deleteRecursively(); }
        } made;
        return made.folder;
    }
}

static void readWholeTb03Folder (benchmark::State& state)
{
    const auto& folder = benchFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize (qarn::readTb03Folder (folder));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (readWholeTb03Folder);

// Each slot moved up a semitone from its place, so the plan writes the slots that hold notes.
static void planSendAllOfAFullMemory (benchmark::State& state)
{
    const auto snapshot = qarn::readTb03Folder (benchFolder());
    std::vector<std::optional<qarn::domain::Pattern>> used;
    for (int slot = 0; slot < qarn::bench::memorySlotCount; ++slot)
    {
        auto pattern = qarn::bench::memoryPattern (slot);
        for (auto& entry : pattern.entries)
            entry.note = static_cast<std::uint8_t> (((entry.note & 0x7f) + 1) % 49 | (entry.note & 0x80));
        used.push_back (pattern);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (qarn::planTb03SendAll (snapshot, used));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (planSendAllOfAFullMemory);
