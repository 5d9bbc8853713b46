// Writing patterns as a Standard MIDI File.
#include "librarian/formats/MidiExport.h"

#include <algorithm>
#include <cmath>

namespace qarn
{
    namespace
    {
        // Lays patterns one after another on a single track. writeMidiFile carries a running start
        // tick from entry to entry; patternNoteEvents places a pattern's notes from that tick, and
        // patternLengthTicks tells how many whole bars to move on. Both take the step length from
        // stepTicks and the step count from domain::playingLength, so notes and bar lines agree.
        constexpr int straightStepTicks = midiExportTicksPerQuarter / 4;
        // Twelve triplet steps of 32 ticks fill the same 384-tick bar as sixteen straight steps of
        // 24.
        constexpr int tripletStepTicks = midiExportTicksPerQuarter / 3;
        constexpr int barTicks = 4 * midiExportTicksPerQuarter;
        constexpr int midiChannel = 1;
        constexpr int markerType = 6;
        constexpr int trackNameType = 3;

        int stepTicks (const domain::Pattern& pattern) noexcept
        {
            return pattern.triplet ? tripletStepTicks : straightStepTicks;
        }

        int microsecondsPerQuarter (double bpm)
        {
            // A tempo that is no number at all (a damaged parameter) is written as the default.
            const auto held = std::isfinite (bpm) ? std::clamp (bpm, 20.0, 400.0) : 120.0;
            // 120 bpm gives 500000. The slowest tempo, 20 bpm, gives 3000000, which still fits the
            // three bytes of a tempo event.
            return static_cast<int> (std::lround (60000000.0 / held));
        }

        juce::String markerText (const MidiExportEntry& entry)
        {
            // readMarker in the import splits this at commas and wants exactly three parts, the
            // second ending in " steps", so a count of one is also written "1 steps". Change both
            // together.
            return entry.name + ", " + juce::String (entry.pattern.stepCount) + " steps" + (entry.pattern.triplet ? ", triplet" : ", straight");
        }
    }

    int patternLengthTicks (const domain::Pattern& pattern)
    {
        return domain::playingLength (pattern) * stepTicks (pattern);
    }

    std::vector<MidiNoteEvent> patternNoteEvents (const domain::Pattern& pattern, int startTick)
    {
        const auto spans = domain::noteSpans (pattern);
        const auto steps = domain::unpackSteps (pattern);
        const auto stepCount = domain::playingLength (pattern);
        const auto ticks = stepTicks (pattern);

        std::vector<MidiNoteEvent> events;
        for (std::size_t i = 0; i < spans.size(); ++i)
        {
            const auto& span = spans[i];
            // The import takes the same 12 off again. Pitches from 116 up would pass 127, the
            // highest MIDI note, and are skipped below.
            const auto midiNote = (span.pitch & 0x7f) + 12;
            if (span.startsWithTie || span.first >= stepCount || midiNote >= 128)
                continue;

            const auto& first = steps[static_cast<std::size_t> (span.first)];
            // span.last is inclusive: a span from 14 to 17 in 16 steps is cut to 15 and lasts two
            // steps.
            const auto length = (std::min (span.last, stepCount - 1) - span.first + 1) * ticks;

            MidiNoteEvent event;
            event.start = span.first * ticks + startTick;
            event.note = midiNote;
            event.velocity = first.accent != 0 ? 112 : 80;

            if (first.slide != 0)
            {
                // A straight one-step slide lasts 24 + 6 = 30 ticks, and the import reads that
                // overlap as the slide. Before the same pitch an overlap would put this note-off
                // behind the next note-on of the same key and cut that note short.
                const auto intoSamePitch = i + 1 < spans.size() && (spans[i + 1].pitch & 0x7f) == (span.pitch & 0x7f);
                event.length = intoSamePitch ? length : length + ticks / 4;
            }
            else
            {
                // Three straight steps last 72 - 12 = 60 ticks; the import rounds 60 / 24 = 2.5 up
                // to three steps again.
                event.length = length - ticks / 2;
            }
            events.push_back (event);
        }
        return events;
    }

    juce::MemoryBlock writeMidiFile (const std::vector<MidiExportEntry>& entries, double bpm)
    {
        juce::MidiMessageSequence sequence;

        const auto trackName = entries.size() == 1 ? "Vantorel " + entries.front().name : juce::String ("Vantorel");
        sequence.addEvent (juce::MidiMessage::textMetaEvent (trackNameType, trackName), 0);
        sequence.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter (bpm)), 0);
        sequence.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0);

        int start = 0;
        int lastEventTick = 0;
        for (const auto& entry : entries)
        {
            sequence.addEvent (juce::MidiMessage::textMetaEvent (markerType, markerText (entry)), start);

            for (const auto& note : patternNoteEvents (entry.pattern, start))
            {
                const auto number = note.note & 0x7f;
                sequence.addEvent (juce::MidiMessage::noteOn (midiChannel, number, static_cast<juce::uint8> (note.velocity)), note.start);
                sequence.addEvent (juce::MidiMessage::noteOff (midiChannel, number), note.start + note.length);
                // A slide on step 16 of a straight pattern ends at tick 390, behind the bar line
                // at 384.
                lastEventTick = std::max (lastEventTick, note.start + note.length);
            }

            // Rounds up to whole bars: 16 triplet steps are 512 ticks and take two bars.
            const auto bars = std::max (1, (patternLengthTicks (entry.pattern) + barTicks - 1) / barTicks);
            start += bars * barTicks;
        }

        // Where a further pattern would start, unless a note of the last pattern slides past it:
        // an event after the end of its track makes the file invalid.
        sequence.addEvent (juce::MidiMessage::endOfTrack(), std::max (start, lastEventTick));
        sequence.sort();
        sequence.updateMatchedPairs();

        juce::MidiFile file;
        file.setTicksPerQuarterNote (midiExportTicksPerQuarter);
        file.addTrack (sequence);

        juce::MemoryBlock bytes;
        {
            // The inner scope ends the stream before the block is returned, because its destructor
            // trims the block to the size written.
            juce::MemoryOutputStream out (bytes, false);
            file.writeTo (out, 1);
        }
        return bytes;
    }
}
