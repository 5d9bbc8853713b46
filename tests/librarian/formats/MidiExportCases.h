// The MIDI export's cases with the events each file must hold, as absolute ticks and whole bytes.
// The export tests compare the written files with them, and a second reader (mido) reads the
// same files for the same events.
#pragma once

#include "domain/PatternSketch.h"
#include "librarian/formats/MidiExport.h"
#include "librarian/formats/MidiTestFiles.h"

#include <string>
#include <vector>

namespace qarn::test
{
    // One export call and its expected result. With no entries, the file still has its head and an
    // end of track.
    struct MidiExportCase
    {
        std::string name;
        std::vector<MidiExportEntry> entries;
        double bpm = 120.0;
        // In file order. Order matters within a tick too, because the test compares the events as
        // a sequence.
        std::vector<SmfEvent> events;
    };

    inline SmfEvent textMeta (std::int64_t tick, std::uint8_t type, const std::string& text)
    {
        TrackBody body;
        // Written with a delta time of 0, which takes one byte. The line below drops that byte,
        // since an SmfEvent carries its absolute tick instead; what is left is FF, the type, the
        // length and the text.
        body.meta (0, type, text);
        return { tick, MidiBytes (body.bytes.begin() + 1, body.bytes.end()) };
    }

    // Status 0x90 is a note-on for channel 1. The note is the MIDI number, which is 12 above the
    // number in a sketch: sketch 24 is MIDI 36.
    inline SmfEvent noteOn (std::int64_t tick, int note, int velocity)
    {
        return { tick, { 0x90, static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity) } };
    }

    // The export must write a real note-off with velocity 0, not a note-on of velocity 0. Both end
    // a note for a reader, but the comparison is byte for byte.
    inline SmfEvent noteOff (std::int64_t tick, int note)
    {
        return { tick, { 0x80, static_cast<std::uint8_t> (note), 0x00 } };
    }

    inline SmfEvent endOfTrack (std::int64_t tick)
    {
        return { tick, { 0xff, 0x2f, 0x00 } };
    }

    /** Track name, tempo and 4/4 at tick 0, as every exported file begins. */
    inline std::vector<SmfEvent> fileHead (const std::string& trackName, std::initializer_list<std::uint8_t> tempo = { 0x07, 0xa1, 0x20 })
    {
        // The tempo event holds microseconds per quarter note in three bytes, high byte first. The
        // default 07 A1 20 is 500000, which is 120 bpm.
        SmfEvent tempoEvent { 0, { 0xff, 0x51, 0x03 } };
        tempoEvent.bytes.insert (tempoEvent.bytes.end(), tempo.begin(), tempo.end());
        // The time signature stores its denominator as a power of two, so 04 02 means 4 over 2 *
        // 2, or 4/4.
        return { textMeta (0, 0x03, trackName), tempoEvent, { 0, { 0xff, 0x58, 0x04, 0x04, 0x02, 0x01, 0x60 } } };
    }

    // The name is used twice in the file: in the pattern's marker, and in the track name when it
    // is the only entry.
    inline MidiExportEntry exportEntry (const char* name, const std::string& steps, int stepCount = 16, bool triplet = false)
    {
        auto pattern = sketch (steps, stepCount);
        pattern.triplet = triplet;
        return { name, pattern };
    }

    // Takes the head by value, so the caller's list stays as it was and the extended copy is
    // returned.
    inline std::vector<SmfEvent> join (std::vector<SmfEvent> head, std::initializer_list<SmfEvent> rest)
    {
        head.insert (head.end(), rest.begin(), rest.end());
        return head;
    }

    inline std::vector<MidiExportCase> midiExportCases()
    {
        std::vector<MidiExportCase> cases;

        {
            MidiExportCase c { "sixteen-plain-notes", { exportEntry ("1-A1", "24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39") }, 120.0, join (fileHead ("Vantorel 1-A1"), { textMeta (0, 0x06, "1-A1, 16 steps, straight") }) };
            // A quarter note has 96 ticks, so a straight step has 24, and a plain note sounds for
            // half its step. The last note, k = 15, starts at 360 and ends at 372.
            for (int k = 0; k < 16; ++k)
            {
                c.events.push_back (noteOn (24 * k, 36 + k, 80));
                c.events.push_back (noteOff (24 * k + 12, 36 + k));
            }
            // The track ends at the bar line, 16 * 24 = 384, not at the last note-off at 372.
            c.events.push_back (endOfTrack (384));
            cases.push_back (c);
        }

        // The accent raises the velocity from 80 to 112. A tied note sounds for its full steps
        // except the last, which counts half: 24 + 24 + 12 = 60 ticks, from 24 to 84.
        cases.push_back ({ "accent-and-tie-over-three-steps",
                           { exportEntry ("2-B3", "24a 26 - - .") },
                           120.0,
                           join (fileHead ("Vantorel 2-B3"), { textMeta (0, 0x06, "2-B3, 16 steps, straight"), noteOn (0, 36, 112), noteOff (12, 36),
                                                               noteOn (24, 38, 80), noteOff (84, 38), endOfTrack (384) }) });

        // A slide holds the note a quarter step into the next one: 24 + 6 = 30, past the note-on
        // at 24. Between equal pitches an overlap would let the first note's end cut the second,
        // so the note ends exactly at 96, and its note-off must come before the note-on of that
        // tick.
        cases.push_back ({ "slides-straight",
                           { exportEntry ("1-A1", "24s 26 . 30s 30") },
                           120.0,
                           join (fileHead ("Vantorel 1-A1"), { textMeta (0, 0x06, "1-A1, 16 steps, straight"), noteOn (0, 36, 80), noteOn (24, 38, 80),
                                                               noteOff (30, 36), noteOff (36, 38), noteOn (72, 42, 80), noteOff (96, 42), noteOn (96, 42, 80),
                                                               noteOff (108, 42), endOfTrack (384) }) });

        // The same steps with triplet timing, where a step has 32 ticks: a plain note lasts 16 and
        // a slide 32 + 8 = 40. Twelve such steps fill the bar of 384.
        cases.push_back ({ "slides-triplet",
                           { exportEntry ("1-A2", "24s 26 . 30s 30", 12, true) },
                           120.0,
                           join (fileHead ("Vantorel 1-A2"), { textMeta (0, 0x06, "1-A2, 12 steps, triplet"), noteOn (0, 36, 80), noteOn (32, 38, 80),
                                                               noteOff (40, 36), noteOff (48, 38), noteOn (96, 42, 80), noteOff (128, 42), noteOn (128, 42, 80),
                                                               noteOff (144, 42), endOfTrack (384) }) });

        // The opening tie has no note to hold and gives no event. The note on the second step
        // keeps only the tie inside the three playing steps, so it lasts 24 + 12 = 36 ticks. The
        // pattern itself has 72 ticks, but the track is filled up to the bar line.
        cases.push_back ({ "span-cut-at-the-step-count-orphan-tie",
                           { exportEntry ("3-A1", "- 24 - - - 26", 3) },
                           120.0,
                           join (fileHead ("Vantorel 3-A1"), { textMeta (0, 0x06, "3-A1, 3 steps, straight"), noteOn (24, 36, 80), noteOff (60, 36), endOfTrack (384) }) });

        // Sixteen triplet steps take 16 * 32 = 512 ticks, more than one bar, so the second pattern
        // waits for the next bar line at 768. With two entries the track name carries no pattern
        // name.
        cases.push_back ({ "two-patterns-after-a-triplet",
                           { exportEntry ("1-A1", "24", 16, true), exportEntry ("1-A2", "25") },
                           120.0,
                           join (fileHead ("Vantorel"), { textMeta (0, 0x06, "1-A1, 16 steps, triplet"), noteOn (0, 36, 80), noteOff (16, 36),
                                                          textMeta (768, 0x06, "1-A2, 16 steps, straight"), noteOn (768, 37, 80), noteOff (780, 37),
                                                          endOfTrack (1152) }) });

        // Two steps take only 48 ticks, and the second pattern still starts on the bar line at
        // 384.
        cases.push_back ({ "two-straight-patterns",
                           { exportEntry ("4-B7", ". 24", 2), exportEntry ("4-B8", "25a") },
                           120.0,
                           join (fileHead ("Vantorel"), { textMeta (0, 0x06, "4-B7, 2 steps, straight"), noteOn (24, 36, 80), noteOff (36, 36),
                                                          textMeta (384, 0x06, "4-B8, 16 steps, straight"), noteOn (384, 37, 112), noteOff (396, 37),
                                                          endOfTrack (768) }) });

        // The last step of the last pattern slides: its note-off comes after the bar line, and the
        // end of the track after that.
        cases.push_back ({ "slide-on-the-last-step",
                           { exportEntry ("1-A1", ". . . . . . . . . . . . . . . 40s") },
                           120.0,
                           join (fileHead ("Vantorel 1-A1"), { textMeta (0, 0x06, "1-A1, 16 steps, straight"), noteOn (360, 52, 80), noteOff (390, 52), endOfTrack (390) }) });

        // 10 bpm is held to 20: 2D C6 C0 is 3000000 microseconds per quarter.
        cases.push_back ({ "bpm-10", {}, 10.0, join (fileHead ("Vantorel", { 0x2d, 0xc6, 0xc0 }), { endOfTrack (0) }) });
        // 1000 bpm is held to 400: 02 49 F0 is 150000 microseconds per quarter.
        cases.push_back ({ "bpm-1000", {}, 1000.0, join (fileHead ("Vantorel", { 0x02, 0x49, 0xf0 }), { endOfTrack (0) }) });

        return cases;
    }
}
