// Patterns as a Standard MIDI File for a DAW: type 1, one track, 96 ticks per quarter note, each
// pattern from a bar line behind a marker with its name, step count and mode, so that the import
// restores it. Pure functions; any thread.
#pragma once

#include "domain/Pattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace qarn
{
    /** One pattern to export: its name (a slot label) and the pattern with its muted steps
        already turned into rests. */
    struct MidiExportEntry
    {
        juce::String name;
        domain::Pattern pattern;
    };

    /** One note in ticks; the import uses the same record for what it reads. */
    struct MidiNoteEvent
    {
        int start = 0;
        int length = 0;
        int note = 0;
        int velocity = 0;

        bool operator== (const MidiNoteEvent&) const noexcept = default;
    };

    inline constexpr int midiExportTicksPerQuarter = 96;

    /** The whole file. bpm is held to 20-400 for the tempo event. The end of the track comes
        after every event of the track: a slide on the last step of the last pattern ends after
        the bar line where a further pattern would start. */
    [[nodiscard]] juce::MemoryBlock writeMidiFile (const std::vector<MidiExportEntry>& entries, double bpm);

    /** The notes of one pattern, startTick added to every start. A straight step is 24 ticks, a
        triplet step 32; accents are velocity 112, others 80; a slide reaches a quarter of a step
        into the next step (exactly to it before the same pitch), any other note stops half a step
        early. Spans that start with a tie or on a step at or after the step count are left out,
        and spans that run past the step count are cut there. */
    [[nodiscard]] std::vector<MidiNoteEvent> patternNoteEvents (const domain::Pattern& pattern, int startTick);

    /** The step count held to 1-16, times the step length in ticks. */
    [[nodiscard]] int patternLengthTicks (const domain::Pattern& pattern);
}
