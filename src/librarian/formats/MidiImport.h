// Standard MIDI Files from a DAW or from the export, turned into 16-step patterns: the file's notes
// cut into segments (one per marker, or one per 4/4 bar), and a segment put onto steps with a
// sentence for every change that made. Pure functions; any thread.
#pragma once

#include "domain/Pattern.h"
#include "librarian/formats/MidiExport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qarn
{
    /** The notes of one stretch of the file, with what its marker says of them. */
    struct MidiSegment
    {
        /** The marker's text, its first part when it has the export's form ("1-A1, 16 steps,
            straight"), "start" for the notes before the first marker, or "bar " + the bar number. */
        juce::String name;
        /** The notes that start inside the segment, starts counted from the segment's start. */
        std::vector<MidiNoteEvent> notes;
        /** End minus start of the segment, in ticks. */
        int length = 0;
        /** Step count from the marker, 1-16; 0 when unknown. */
        int steps = 0;
        /** 1 triplet, 0 straight (from the marker); -1 when unknown. */
        int triplet = -1;

        bool operator== (const MidiSegment&) const = default;
    };

    /** What a file holds: the segments with at least one note, in time order, or an error. notes
        names what no segment took: the notes more than two bars after a marker. */
    struct [[nodiscard]] MidiFileContents
    {
        std::vector<MidiSegment> segments;
        int ticksPerQuarter = 96;
        juce::String error;
        std::vector<std::string> notes;
    };

    /** One segment on steps. notes lists every change, in the order made; noteCount counts the
        notes placed on steps. */
    struct [[nodiscard]] ImportedPattern
    {
        domain::Pattern pattern;
        std::vector<std::string> notes;
        int noteCount = 0;
    };

    /** A MIDI file of 16-step patterns is a few kilobytes, a song of many tracks some tens.
        JUCE's reader keeps one heap object for every event and copies each track, and a file of
        the shortest events, or of one note in every bar, costs the reader over a tenth of a second
        for each megabyte, and the import a sentence for every note that shares a step; this cap
        keeps any file well within that. */
    inline constexpr std::size_t maxMidiFileBytes = 256 * 1024;

    /** Refuses a file larger than maxMidiFileBytes, what juce::MidiFile cannot read and files
        that count time in SMPTE frames.
        Notes of every track and channel are merged; a file without notes gives no segments and no
        error. Marker texts are kept as quotableText gives them. */
    [[nodiscard]] MidiFileContents readMidiFile (const juce::MemoryBlock& bytes);

    /** The notes (starts relative to the segment) on sixteen steps onto base: straight or triplet
        timing from triplet (1, 0) or, when -1, from the grid the notes fit best; the step count
        from steps (1-16) or the length; one note per step, the louder (then the higher) kept;
        overlapping notes slide; pitches folded by octaves into C0-C4. Every field of the base
        other than its steps, step count and triplet flag is kept. Never fails. */
    [[nodiscard]] ImportedPattern segmentToPattern (const std::vector<MidiNoteEvent>& notes, int ticksPerQuarter, int length,
                                                    const domain::Pattern& base, int steps, int triplet);

    /** The mean distance of the note starts from the nearest multiple of grid, in grids; 0 for no
        notes or a grid that is not above 0. */
    [[nodiscard]] double meanGridError (const std::vector<MidiNoteEvent>& notes, double grid);

    /** The MIDI note's name, octave note / 12 - 1: 60 is "C4", 0 "C-1", 127 "G9". */
    [[nodiscard]] std::string midiNoteName (int note);
}
