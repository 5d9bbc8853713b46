// Reading Standard MIDI Files into segments, and segments onto steps.
#include "librarian/formats/MidiImport.h"

#include "domain/PatternText.h"
#include "librarian/formats/FormatTexts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace qarn
{
    namespace
    {
        constexpr int markerType = 6;
        constexpr int maxInt = std::numeric_limits<int>::max();

        // A note in absolute ticks. Times run far past what an int holds in a file whose deltas
        // add up that far.
        struct FileNote
        {
            std::int64_t start = 0;
            std::int64_t length = 0;
            int note = 0;
            int velocity = 0;
        };

        struct Marker
        {
            std::int64_t time = 0;
            juce::String text;
        };

        struct MarkerMeaning
        {
            juce::String name;
            int steps = 0;
            int triplet = -1;
        };

        int heldToInt (std::int64_t value) noexcept
        {
            return static_cast<int> (std::clamp<std::int64_t> (value, std::numeric_limits<int>::min(), maxInt));
        }

        // "NAME, N steps, triplet" or "..., straight", as the export writes its markers; any other
        // text is a name alone.
        MarkerMeaning readMarker (const juce::String& text)
        {
            juce::StringArray parts;
            parts.addTokens (text, ",", "");
            if (parts.size() != 3)
                return { text, 0, -1 };

            const auto stepsPart = parts[1].trim();
            const auto mode = parts[2].trim();
            const auto digits = stepsPart.upToLastOccurrenceOf (" steps", false, false);
            const auto isCount = stepsPart.endsWith (" steps") && digits.isNotEmpty() && digits.containsOnly ("0123456789");
            if (! isCount || (mode != "triplet" && mode != "straight"))
                return { text, 0, -1 };

            // Counted with saturation, so that any number of digits is held to 1-16.
            int steps = 0;
            for (const auto c : digits)
                steps = std::min (17, steps * 10 + static_cast<int> (c - '0'));
            steps = std::clamp (steps, 1, 16);
            return { parts[0].trim(), steps, mode == "triplet" ? 1 : 0 };
        }

        std::vector<FileNote>::const_iterator firstFrom (const std::vector<FileNote>& notes, std::int64_t tick)
        {
            return std::lower_bound (notes.begin(), notes.end(), tick, [] (const FileNote& n, std::int64_t t)
                                     { return n.start < t; });
        }

        // One segment from start up to (not including) end, kept when a note starts inside it.
        void makeMidiSegment (MidiFileContents& contents, const std::vector<FileNote>& notes, const juce::String& text, std::int64_t start,
                              std::int64_t end)
        {
            const auto first = firstFrom (notes, start);
            const auto last = firstFrom (notes, end);
            if (first == last)
                return;

            const auto meaning = readMarker (text);
            MidiSegment segment;
            segment.name = meaning.name;
            segment.steps = meaning.steps;
            segment.triplet = meaning.triplet;
            segment.length = heldToInt (end - start);

            for (auto n = first; n != last; ++n)
                // Below the length even when the length is held, so that segmentToPattern still
                // sees the note and says why it leaves it out.
                segment.notes.push_back ({ heldToInt (std::min<std::int64_t> (n->start - start, maxInt - 1)), heldToInt (n->length), n->note, n->velocity });

            contents.segments.push_back (std::move (segment));
        }

        // The note still open on every key and channel, by index into the notes, and the keys
        // opened in the track being read. One table serves every track and only the keys a track
        // opened are closed after it, so a file of thousands of one-note tracks does not clear and
        // scan the whole table for each.
        struct OpenNotes
        {
            static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
            std::array<std::size_t, 16 * 128> table;
            std::vector<std::size_t> keys;

            OpenNotes() { table.fill (none); }
        };

        // The notes and markers of one track. Note-ons are paired with their note-offs here, the
        // way juce::MidiMessageSequence::updateMatchedPairs pairs them: a note ends at the next
        // note-off of its key and channel, or at the next note-on of that key and channel. That
        // function searches ahead from every note-on and inserts into the list, so its time grows
        // with the square of the track's length: a track of a million note-ons of one key takes it
        // most of a minute, one that fills a 16 MB file about twenty. This is one pass with the
        // open note per key and channel.
        void collectTrack (const juce::MidiMessageSequence& track, int ticksPerQuarter, OpenNotes& openNotes, std::vector<FileNote>& notes,
                           std::vector<Marker>& markers)
        {
            auto& open = openNotes.table;
            const auto close = [&notes, &open] (std::size_t key, std::int64_t tick)
            {
                if (open[key] == OpenNotes::none)
                    return;
                auto& note = notes[open[key]];
                note.length = std::max<std::int64_t> (1, tick - note.start);
                open[key] = OpenNotes::none;
            };

            for (const auto* holder : track)
            {
                const auto& message = holder->message;
                const auto tick = static_cast<std::int64_t> (std::llround (message.getTimeStamp()));

                if (message.getMetaEventType() == markerType)
                {
                    // The meta event's own bytes: JUCE's text accessor walks broken UTF-8 past them.
                    const auto* data = reinterpret_cast<const char*> (message.getMetaEventData());
                    const auto length = static_cast<std::size_t> (message.getMetaEventLength());
                    const auto text = quotableText (std::string_view (data, length));
                    markers.push_back ({ tick, juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())) });
                    continue;
                }

                // JUCE's reader takes the bytes after a status byte as they come, so a note's key
                // or velocity can be a byte from 0x80 up, which is no MIDI data: such a message
                // is no note.
                if (! message.isNoteOnOrOff() || message.getNoteNumber() > 127 || message.getVelocity() > 127)
                    continue;

                const auto key = static_cast<std::size_t> ((message.getChannel() - 1) * 128 + message.getNoteNumber());
                close (key, tick);

                if (message.isNoteOn())
                {
                    open[key] = notes.size();
                    openNotes.keys.push_back (key);
                    notes.push_back ({ tick, 0, message.getNoteNumber(), message.getVelocity() });
                }
            }

            const auto unpairedLength = std::max (1, ticksPerQuarter / 4);
            for (const auto key : openNotes.keys)
                if (open[key] != OpenNotes::none)
                {
                    notes[open[key]].length = unpairedLength;
                    open[key] = OpenNotes::none;
                }
            openNotes.keys.clear();
        }

        std::string leftOutNote (std::size_t count, const juce::String& markerName)
        {
            return std::to_string (count) + " note(s) more than two bars after marker " + markerName.toStdString() + " were left out.";
        }

        // Rounds halves away from zero and holds the result to lo-hi, before it becomes an int.
        int roundedWithin (double value, int lo, int hi)
        {
            return static_cast<int> (std::clamp (std::round (value), static_cast<double> (lo), static_cast<double> (hi)));
        }

        // Which of two notes on one step stays: the louder, then the higher, then the one there.
        bool replaces (const MidiNoteEvent& incoming, const MidiNoteEvent& held)
        {
            if (incoming.velocity != held.velocity)
                return incoming.velocity > held.velocity;
            return incoming.note > held.note;
        }

        // Raised or lowered by whole octaves into 0-48 (C0-C4).
        std::int64_t foldedPitch (std::int64_t pitch)
        {
            if (pitch < 0)
                return (pitch % 12 + 12) % 12;
            if (pitch > 48)
                return 37 + (pitch - 37) % 12;
            return pitch;
        }
    }

    std::string midiNoteName (int note)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const auto value = static_cast<std::int64_t> (note);
        const auto octave = (value >= 0 ? value / 12 : (value - 11) / 12) - 1;
        return names[(value % 12 + 12) % 12] + std::to_string (octave);
    }

    double meanGridError (const std::vector<MidiNoteEvent>& notes, double grid)
    {
        if (notes.empty() || ! (grid > 0.0))
            return 0.0;

        double sum = 0.0;
        for (const auto& note : notes)
        {
            const auto position = note.start / grid;
            sum += std::abs (position - std::round (position));
        }
        return sum / static_cast<double> (notes.size());
    }

    MidiFileContents readMidiFile (const juce::MemoryBlock& bytes)
    {
        MidiFileContents contents;

        if (bytes.getSize() > maxMidiFileBytes)
        {
            contents.error = "The file is over " + juce::String (static_cast<int> (maxMidiFileBytes / 1024)) + " KB, too large to be a MIDI file of patterns.";
            return contents;
        }

        juce::MidiFile file;
        juce::MemoryInputStream in (bytes, false);
        if (! file.readFrom (in, false))
        {
            contents.error = "This is not a Standard MIDI File (or it is damaged).";
            return contents;
        }

        const int timeFormat = file.getTimeFormat();
        if (timeFormat <= 0)
        {
            contents.error = "This MIDI file counts time in SMPTE frames, not beats, so its notes cannot be put on steps.";
            return contents;
        }
        contents.ticksPerQuarter = timeFormat;
        const std::int64_t bar = 4 * static_cast<std::int64_t> (timeFormat);

        std::vector<FileNote> notes;
        std::vector<Marker> markers;
        OpenNotes openNotes;
        for (int t = 0; t < file.getNumTracks(); ++t)
            collectTrack (*file.getTrack (t), timeFormat, openNotes, notes, markers);

        if (notes.empty())
            return contents;

        std::stable_sort (notes.begin(), notes.end(), [] (const FileNote& a, const FileNote& b)
                          { return a.start < b.start; });
        std::stable_sort (markers.begin(), markers.end(), [] (const Marker& a, const Marker& b)
                          { return a.time < b.time; });

        if (markers.empty())
        {
            // One segment per bar that holds a note; the bars between are empty and make none.
            for (auto n = notes.cbegin(); n != notes.cend();)
            {
                const auto barIndex = n->start / bar;
                makeMidiSegment (contents, notes, "bar " + juce::String (barIndex + 1), barIndex * bar, (barIndex + 1) * bar);
                n = firstFrom (notes, (barIndex + 1) * bar);
            }
            return contents;
        }

        std::int64_t fileEnd = 0;
        for (const auto& note : notes)
            fileEnd = std::max (fileEnd, note.start + note.length);

        if (notes.front().start < markers.front().time)
            makeMidiSegment (contents, notes, "start", 0, markers.front().time);

        for (std::size_t k = 0; k < markers.size(); ++k)
        {
            const auto start = markers[k].time;
            const auto limit = start + 2 * bar;
            auto end = k + 1 < markers.size() ? markers[k + 1].time : std::max ((fileEnd + bar - 1) / bar * bar, start + bar);

            makeMidiSegment (contents, notes, markers[k].text, start, std::min (end, limit));

            if (end > limit)
                if (const auto lost = firstFrom (notes, end) - firstFrom (notes, limit); lost > 0)
                    contents.notes.push_back (leftOutNote (static_cast<std::size_t> (lost), readMarker (markers[k].text).name));
        }

        return contents;
    }

    ImportedPattern segmentToPattern (const std::vector<MidiNoteEvent>& notes, int ticksPerQuarter, int length, const domain::Pattern& base,
                                      int steps, int triplet)
    {
        ImportedPattern result;
        const auto q = static_cast<double> (std::max (1, ticksPerQuarter));
        const auto segmentLength = length > 0 ? static_cast<double> (length) : 4.0 * q;

        std::vector<MidiNoteEvent> candidates;
        for (const auto& note : notes)
            if (note.start >= 0 && note.start < segmentLength && note.length > 0)
                candidates.push_back (note);
        std::stable_sort (candidates.begin(), candidates.end(), [] (const MidiNoteEvent& a, const MidiNoteEvent& b)
                          { return a.start < b.start; });

        const auto straightGrid = q * 0.25;
        const auto tripletGrid = q / 3.0;
        bool useTriplet = triplet == 1;
        if (triplet != 0 && triplet != 1 && ! candidates.empty())
            useTriplet = meanGridError (candidates, tripletGrid) + 0.05 < 0.5 * meanGridError (candidates, straightGrid);
        const auto g = useTriplet ? tripletGrid : straightGrid;

        const auto stepCount = steps >= 1 ? std::min (steps, 16) : roundedWithin (segmentLength / g, 1, 16);

        std::array<std::optional<MidiNoteEvent>, 16> held;
        for (const auto& note : candidates)
        {
            const auto position = std::round (note.start / g);
            if (position >= 16.0)
            {
                result.notes.push_back ("A note (" + midiNoteName (note.note) + ") starts after step 16 and was left out.");
                continue;
            }

            const auto s = static_cast<std::size_t> (position);
            auto& slot = held[s];
            if (! slot.has_value())
            {
                slot = note;
                continue;
            }

            const auto kept = replaces (note, *slot) ? note : *slot;
            const auto other = replaces (note, *slot) ? *slot : note;
            slot = kept;
            result.notes.push_back ("Step " + std::to_string (s + 1) + " had more than one note: kept " + midiNoteName (kept.note) + ", left out " + midiNoteName (other.note) + " (one note per step).");
        }

        domain::PatternSteps placed {};
        for (std::size_t k = 0; k < 16; ++k)
        {
            if (! held[k].has_value())
                continue;
            const auto& note = *held[k];

            auto next = k + 1;
            while (next < 16 && ! held[next].has_value())
                ++next;
            const auto hasNext = next < 16;

            const auto slides = hasNext && static_cast<std::int64_t> (note.start) + note.length > held[next]->start;
            auto span = static_cast<std::size_t> (next - k);
            if (! slides)
            {
                const auto own = static_cast<std::size_t> (roundedWithin (note.length / g, 1, 16));
                span = hasNext ? std::min (own, span) : own;
            }
            span = std::min (span, 16 - k);

            const auto pitch = foldedPitch (static_cast<std::int64_t> (note.note) - 12);
            if (pitch != static_cast<std::int64_t> (note.note) - 12)
                result.notes.push_back ("Step " + std::to_string (k + 1) + ": " + midiNoteName (note.note) + " is outside C0-C4; moved by octaves to " + domain::noteName (static_cast<std::uint8_t> (pitch)) + ".");

            auto& step = placed[k];
            step.state = domain::StepState::note;
            step.note = static_cast<std::uint8_t> (pitch);
            step.accent = note.velocity >= 100 ? 1 : 0;
            step.slide = slides ? 1 : 0;
            for (auto t = k + 1; t < k + span; ++t)
                placed[t].state = domain::StepState::tie;
            ++result.noteCount;
        }

        auto pattern = base;
        pattern.stepCount = stepCount;
        pattern.triplet = useTriplet;
        result.pattern = domain::packSteps (pattern, placed);
        return result;
    }
}
