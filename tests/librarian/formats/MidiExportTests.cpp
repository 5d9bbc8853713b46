// The MIDI export: header chunk, every event with its tick and bytes, note lengths and lengths.
#include <gtest/gtest.h>

#include "librarian/formats/MidiExport.h"
#include "librarian/formats/MidiExportCases.h"

using namespace qarn;

namespace
{
    test::MidiBytes bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const std::uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    // One line per event, such as "24: 90 26 50", so that a failed comparison of two lists shows
    // the lines that differ instead of raw structs.
    std::string show (const std::vector<test::SmfEvent>& events)
    {
        std::string text;
        for (const auto& e : events)
        {
            text += std::to_string (e.tick) + ":";
            for (auto b : e.bytes)
                text += " " + juce::String::toHexString (b).paddedLeft ('0', 2).toStdString();
            text += "\n";
        }
        return text;
    }
}

TEST (MidiExport, FilesHoldExactlyTheirEvents)
{
    // Chunk name, a length of 6, format 1, one track, and 0x60 = 96 ticks per quarter note.
    const test::MidiBytes header { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 0x60 };

    for (const auto& c : test::midiExportCases())
    {
        SCOPED_TRACE (c.name);
        const auto parsed = test::parseSmf (bytesOf (writeMidiFile (c.entries, c.bpm)));
        // Stops this case here, because the track list below can be indexed only if the file was
        // parsed.
        ASSERT_EQ (parsed.error, "");
        EXPECT_EQ (parsed.header, header);
        ASSERT_EQ (parsed.tracks.size(), 1u);
        EXPECT_EQ (show (parsed.tracks[0]), show (c.events));
    }
}

TEST (MidiExport, TempoIsHeldTo20To400)
{
    const struct
    {
        double bpm;
        // 60000000 divided by the held tempo, rounded to the nearest whole number: 133 bpm gives
        // 451127.8, so 451128. A tempo that is not a number falls back to 120 bpm.
        std::uint32_t microseconds;
    } cases[] = { { 10.0, 3000000 }, { 20.0, 3000000 }, { 120.0, 500000 }, { 133.0, 451128 }, { 400.0, 150000 }, { 1000.0, 150000 }, { std::nan (""), 500000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        const auto parsed = test::parseSmf (bytesOf (writeMidiFile ({}, c.bpm)));
        ASSERT_EQ (parsed.tracks.size(), 1u);
        // The tempo is the second event of the track, after the track name. Its value follows the
        // three bytes FF 51 03, high byte first.
        const auto& tempo = parsed.tracks[0].at (1).bytes;
        ASSERT_EQ (tempo.size(), 6u);
        EXPECT_EQ ((std::uint32_t { tempo[3] } << 16) | (std::uint32_t { tempo[4] } << 8) | tempo[5], c.microseconds);
    }
}

TEST (MidiExport, PatternNoteEvents)
{
    auto highPitches = test::sketch ("115 116 127");
    // Sets the bit above the seven pitch bits. The pitch is still 115, which becomes MIDI 127, the
    // highest there is; 116 and 127 would become 128 and 139 and give no event.
    highPitches.entries[0].note |= 0x80;

    const struct
    {
        const char* name;
        domain::Pattern pattern;
        int startTick;
        // Start, length, MIDI note and velocity. For the slide cut at two steps the length is 48 +
        // 6 = 54, although no note follows it; the slide into the same pitch stops at 48, where
        // that note starts.
        std::vector<MidiNoteEvent> events;
    } cases[] = {
        { "start tick added", test::sketch ("24 . 26a"), 1000, { { 1000, 12, 36, 80 }, { 1048, 12, 38, 112 } } },
        { "the pitch's low seven bits; MIDI 128 and above left out", highPitches, 0, { { 0, 12, 127, 80 } } },
        { "tie over three steps", test::sketch ("24 - -"), 0, { { 0, 60, 36, 80 } } },
        { "slide past the step count", test::sketch ("24s - -", 2), 0, { { 0, 54, 36, 80 } } },
        { "slide into the same pitch after a tie", test::sketch ("24s - 24"), 0, { { 0, 48, 36, 80 }, { 48, 12, 36, 80 } } },
        { "a span starting on the last playing step", test::sketch (". 30 31", 2), 0, { { 24, 12, 42, 80 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (patternNoteEvents (c.pattern, c.startTick), c.events);
    }
}

TEST (MidiExport, PatternLengthTicks)
{
    auto triplet = test::sketch ("", 16);
    triplet.triplet = true;
    auto tooMany = test::sketch ("");
    // Set directly on the pattern to reach counts outside 1 to 16. They are held to that range: 40
    // counts as 16 steps and 0 as one step of 24 ticks.
    tooMany.stepCount = 40;
    auto none = test::sketch ("");
    none.stepCount = 0;

    EXPECT_EQ (patternLengthTicks (test::sketch ("")), 384);
    // The length is not rounded to a bar here: 5 * 24 = 120. The bar lines seen in exported files
    // are added when the file is written.
    EXPECT_EQ (patternLengthTicks (test::sketch ("", 5)), 120);
    EXPECT_EQ (patternLengthTicks (triplet), 512);
    EXPECT_EQ (patternLengthTicks (tooMany), 384);
    EXPECT_EQ (patternLengthTicks (none), 24);
}
