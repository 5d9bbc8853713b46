// Standard MIDI Files: a refusal is one sentence; every segment goes onto steps; a pattern made
// of one, exported and imported again, comes back the same.
#include "../FuzzSupport.h"
#include "../FuzzTarget.h"

#include "librarian/formats/MidiImport.h"
#include "session/SessionState.h"

#include <algorithm>
#include <cstddef>

namespace
{
    /** The steps that play: a MIDI file holds nothing of the steps after the step count. */
    bool samePlayingSteps (const qarn::domain::Pattern& a, const qarn::domain::Pattern& b)
    {
        if (a.stepCount != b.stepCount || a.triplet != b.triplet)
            return false;
        const auto stepsA = qarn::domain::unpackSteps (a), stepsB = qarn::domain::unpackSteps (b);
        return std::equal (stepsA.begin(), stepsA.begin() + std::clamp (a.stepCount, 0, 16), stepsB.begin());
    }

    /** The pattern exported alone and imported again; no notes when nothing came back. */
    qarn::ImportedPattern roundTrip (const qarn::ImportedPattern& imported)
    {
        using qarn::fuzz::check;
        const auto file = qarn::writeMidiFile ({ { "1-A1", imported.pattern } }, 120.0);
        const auto again = qarn::readMidiFile (file);
        check (again.error.isEmpty(), "an exported pattern reads again", again.error.toStdString());
        if (imported.noteCount == 0 || again.segments.empty())
            return {};
        check (again.segments.size() == 1, "an exported pattern is one segment");
        const auto& back = again.segments.front();
        return qarn::segmentToPattern (back.notes, again.ticksPerQuarter, back.length, {}, back.steps, back.triplet);
    }

    std::string describe (const qarn::domain::Pattern& pattern)
    {
        std::string text = std::to_string (pattern.stepCount) + (pattern.triplet ? " triplet:" : " straight:");
        for (const auto& entry : pattern.entries)
            text += " " + std::to_string (entry.note) + "/" + std::to_string (entry.accent) + std::to_string (entry.slide) + std::to_string (entry.tie) + std::to_string (entry.rest);
        return text;
    }
}

QARN_FUZZ_TARGET (midiFile)
{
    using qarn::fuzz::check;

    const juce::MemoryBlock bytes (data, size);
    const auto read = qarn::fuzz::watched ("the MIDI file reader", size, qarn::fuzz::midiMemory, [&]
                                           { return qarn::readMidiFile (bytes); });
    if (read.error.isNotEmpty())
    {
        qarn::fuzz::checkRefusal (read.error.toStdString());
        return;
    }
    for (const auto& note : read.notes)
        qarn::fuzz::checkRefusal (note);

    // The import puts one segment into each slot from the current one on, so no segment past the
    // 64th is ever put on steps; a file at the cap can hold a hundred thousand.
    const auto placed = std::min (read.segments.size(), static_cast<std::size_t> (qarn::slotCount));
    for (std::size_t s = 0; s < placed; ++s)
    {
        const auto& segment = read.segments[s];
        const auto imported = qarn::segmentToPattern (segment.notes, read.ticksPerQuarter, segment.length, {}, segment.steps, segment.triplet);
        for (const auto& note : imported.notes)
            qarn::fuzz::checkRefusal (note);

        // A MIDI file cannot hold every pattern (a slide into the same pitch or off the last step
        // leaves no overlap to find), so the first export may lose what it cannot hold; from
        // then on an export imports as itself.
        const auto once = roundTrip (imported);
        if (once.noteCount == 0)
            continue;
        const auto twice = roundTrip (once);
        check (samePlayingSteps (twice.pattern, once.pattern), "an exported pattern imports with the same playing steps", describe (once.pattern) + "\n" + describe (twice.pattern));
    }
}
