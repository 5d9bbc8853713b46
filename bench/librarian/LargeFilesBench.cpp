// Cost of the largest pattern files the readers take in: MIDI files at the import's cap, made of
// the events that cost JUCE's reader most, and .syx files at the pattern file cap made of
// messages that are no pattern dump. Each benchmark reads one whole file per iteration; read the
// time of one iteration.
#include <benchmark/benchmark.h>

#include "librarian/formats/MidiImport.h"
#include "domain/PatternDump.h"
#include "domain/PatternSketch.h"
#include "librarian/formats/PatternFileRead.h"
#include "librarian/formats/SysexFile.h"

#include <cstdint>
#include <vector>

namespace
{
    /** The fills, in the order of the benchmarks' "fill" argument. */
    enum class MidiFill
    {
        noteOns,          // running-status note-ons of one key at one tick: 3 bytes an event
        programChanges,   // running-status program changes: 2 bytes an event
        notePerBar,       // a note in every bar, so every event makes a segment: 4 bytes an event
        markerPerNote,    // a marker before every note, so every pair makes a segment: 9 bytes a pair
        trackPerNote      // a type 1 file of one note-on a track: 12 bytes a track, 32767 tracks at most
    };

    /** The first event of a fill, with its status byte, and the event repeated after it. */
    struct FillEvents
    {
        std::vector<std::uint8_t> first, repeated;
    };

    FillEvents fillEvents (MidiFill fill)
    {
        switch (fill)
        {
        case MidiFill::noteOns:
            return { { 0, 0x90, 36, 90 }, { 0, 36, 90 } };
        case MidiFill::programChanges:
            return { { 0, 0xc0, 36 }, { 0, 36 } };
        case MidiFill::notePerBar:
            return { { 0, 0x90, 36, 90 }, { 0x83, 0x00, 36, 90 } };   // 384 ticks, a bar at 96
        case MidiFill::markerPerNote:
        case MidiFill::trackPerNote:
            break;
        }
        return { {}, { 1, 0xff, 6, 1, 'a', 0, 0x90, 36, 90 } };
    }

    /** A file of at most the given size: the header, then one track chunk of events of one kind,
        or one track chunk per note. Whole events only, so the file ends a few bytes short. */
    juce::MemoryBlock midiFileOf (std::size_t size, MidiFill fill)
    {
        if (fill == MidiFill::trackPerNote)
        {
            std::vector<std::uint8_t> bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0, 96 };
            int tracks = 0;
            while (bytes.size() + 12 <= size && tracks < 0x7fff)   // JUCE reads the count as a signed 16-bit number
            {
                bytes.insert (bytes.end(), { 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0x90, 36, 90 });
                ++tracks;
            }
            bytes[10] = static_cast<std::uint8_t> (tracks >> 8);
            bytes[11] = static_cast<std::uint8_t> (tracks);
            return { bytes.data(), bytes.size() };
        }

        std::vector<std::uint8_t> bytes { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0 };
        const auto events = fillEvents (fill);
        bytes.insert (bytes.end(), events.first.begin(), events.first.end());
        while (bytes.size() + events.repeated.size() <= size)
            bytes.insert (bytes.end(), events.repeated.begin(), events.repeated.end());

        const auto trackLength = static_cast<std::uint32_t> (bytes.size() - 22);
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t> (18 + i)] = static_cast<std::uint8_t> (trackLength >> (24 - 8 * i));
        return { bytes.data(), bytes.size() };
    }

    void readMidi (benchmark::State& state, std::size_t size, MidiFill fill)
    {
        const auto bytes = midiFileOf (size, fill);
        for (auto _ : state)
            benchmark::DoNotOptimize (qarn::readMidiFile (bytes));
        state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (bytes.getSize()));
    }
}

static void readMidiFileAtTheCap (benchmark::State& state)
{
    readMidi (state, qarn::maxMidiFileBytes, static_cast<MidiFill> (state.range (0)));
}
BENCHMARK (readMidiFileAtTheCap)->ArgName ("fill")->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

// The same events in a file at the cap of every other pattern file, which the reader refuses (the
// file of one note a track stops at 32767 tracks, under the MIDI cap).
static void readMidiFileAtThePatternFileCap (benchmark::State& state)
{
    readMidi (state, qarn::maxPatternFileBytes, static_cast<MidiFill> (state.range (0)));
}
BENCHMARK (readMidiFileAtThePatternFileCap)->ArgName ("fill")->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

namespace
{
    /** The message repeated up to the pattern file cap. */
    void readSysexFileOf (benchmark::State& state, const std::vector<std::uint8_t>& message)
    {
        std::vector<std::uint8_t> bytes;
        bytes.reserve (qarn::maxPatternFileBytes);
        while (bytes.size() + message.size() <= qarn::maxPatternFileBytes)
            bytes.insert (bytes.end(), message.begin(), message.end());
        for (auto _ : state)
            benchmark::DoNotOptimize (qarn::readSysexFile (bytes));
        state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (bytes.size()));
    }
}

// F0 F7: 8.4 million empty messages.
static void readSysexFileOfEmptyMessages (benchmark::State& state)
{
    readSysexFileOf (state, { 0xf0, 0xf7 });
}
BENCHMARK (readSysexFileOfEmptyMessages)->Unit (benchmark::kMillisecond);

// 136,000 messages of a dump's length with one byte that is no MIDI data byte in the middle.
static void readSysexFileOfDamagedDumps (benchmark::State& state)
{
    auto dump = *qarn::domain::encodePatternDump (qarn::test::sketch ("24 26a 28s"), {}).bytes;
    dump[60] = 0x80;
    readSysexFileOf (state, dump);
}
BENCHMARK (readSysexFileOfDamagedDumps)->Unit (benchmark::kMillisecond);
