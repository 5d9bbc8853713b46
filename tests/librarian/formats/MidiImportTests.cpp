// The MIDI import: files cut into segments, segments put onto steps with their change notes, and
// files of every kind of damage refused or read without harm.
#include <gtest/gtest.h>

#include "domain/PatternSketch.h"
#include "librarian/formats/MidiExport.h"
#include "librarian/formats/MidiImport.h"
#include "librarian/formats/MidiTestFiles.h"

using namespace qarn;
using test::TrackBody;

namespace
{
    juce::MemoryBlock block (const test::MidiBytes& bytes)
    {
        // The block takes its own copy of the bytes, so it may outlive the vector it was made
        // from.
        return { bytes.data(), bytes.size() };
    }

    MidiFileContents read (const test::MidiBytes& bytes)
    {
        return readMidiFile (block (bytes));
    }

    // Notes as a track: each {start, length, note, velocity}, on channel 1, note-offs as 80 nn 40.
    TrackBody trackOf (const std::vector<MidiNoteEvent>& notes, std::initializer_list<std::pair<std::uint32_t, std::string>> markers = {})
    {
        // An event with its absolute tick. Markers and notes are collected in any order and become
        // delta times only after sorting.
        struct Timed
        {
            std::int64_t tick;
            int order;
            test::MidiBytes bytes;
        };
        std::vector<Timed> events;
        int order = 0;
        // Markers go in before the notes. As the sort below is stable, a marker stays ahead of a
        // note on the same tick.
        for (const auto& [tick, text] : markers)
        {
            test::TrackBody meta;
            meta.meta (0, 0x06, text);
            // Drops the one-byte delta time of 0 that meta wrote, since the real delta is written
            // after the sort.
            events.push_back ({ tick, order++, test::MidiBytes (meta.bytes.begin() + 1, meta.bytes.end()) });
        }
        for (const auto& n : notes)
        {
            events.push_back ({ n.start, order++, { 0x90, static_cast<std::uint8_t> (n.note), static_cast<std::uint8_t> (n.velocity) } });
            // A note's end is added before the next listed note's start, so where two notes touch,
            // the note-off comes first as long as the notes are listed in time order.
            events.push_back ({ n.start + n.length, order++, { 0x80, static_cast<std::uint8_t> (n.note), 0x40 } });
        }
        // The sort must be stable: it compares ticks alone, and the order within a tick is the
        // order of insertion.
        std::stable_sort (events.begin(), events.end(), [] (const Timed& a, const Timed& b)
                          { return a.tick < b.tick; });

        TrackBody body;
        std::int64_t at = 0;
        for (const auto& e : events)
        {
            // A track stores the distance to the previous event, not the tick itself. Events at 0,
            // 12 and 24 are written with 0, 12 and 12.
            test::appendVariableLength (body.bytes, static_cast<std::uint32_t> (e.tick - at));
            body.bytes.insert (body.bytes.end(), e.bytes.begin(), e.bytes.end());
            at = e.tick;
        }
        return body.end();
    }

    std::vector<std::string> segmentNames (const MidiFileContents& contents)
    {
        std::vector<std::string> names;
        for (const auto& s : contents.segments)
            names.push_back (s.name.toStdString());
        return names;
    }

    // The defaults leave the form open: 0 steps means the count follows from the length, and
    // triplet -1 means the timing is chosen from the notes. 1 forces triplet timing and 0 straight
    // timing. The length of 384 is one bar at 96 ticks per quarter.
    ImportedPattern onSteps (const std::vector<MidiNoteEvent>& notes, int steps = 0, int triplet = -1, int length = 384)
    {
        return segmentToPattern (notes, 96, length, domain::makeEmptyPattern(), steps, triplet);
    }

    // Typed, so that EXPECT_EQ can compare it with a list of change notes; a bare pair of braces
    // cannot be a macro argument of that type.
    const std::vector<std::string> none;
}

TEST (MidiImport, ExportedPatternsComeBackAsTheirSegments)
{
    // Mixes accents, ties, slides, rests and both ends of the pitch range, 48 and 0, so that each
    // has to survive the way out and back.
    auto first = test::sketch ("24a 26 - - 30s 31 . 33s 33 . 36a - 40s - 48 0");
    auto second = test::sketch ("24 26a . 28s 29 - 30 . 31 32 34s .", 12);
    second.triplet = true;

    const auto contents = readMidiFile (writeMidiFile ({ { "1-A1", first }, { "1-A2", second } }, 120.0));
    EXPECT_EQ (contents.error, "");
    EXPECT_EQ (contents.ticksPerQuarter, 96);
    // The file's own notes report what was left out; a file from the export must lose nothing at
    // this stage.
    EXPECT_EQ (contents.notes, none);
    ASSERT_EQ (contents.segments.size(), 2u);

    const struct
    {
        const char* name;
        int steps;
        int triplet;
        domain::Pattern pattern;
        // The export ends a slide into the same pitch exactly at the next note-on, so "33s 33"
        // leaves no overlap to read back. The closing "34s" has no following note to overlap and
        // also returns plain.
        std::string readBack;   // a slide survives only into a note of another pitch
    } expected[] = {
        { "1-A1", 16, 0, first, "24a 26 - - 30s 31 . 33 33 . 36a - 40s - 48 0" },
        { "1-A2", 12, 1, second, "24 26a . 28s 29 - 30 . 31 32 34 ." },
    };

    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        const auto& segment = contents.segments[i];
        EXPECT_EQ (segment.name, expected[i].name);
        EXPECT_EQ (segment.steps, expected[i].steps);
        EXPECT_EQ (segment.triplet, expected[i].triplet);
        // Both forms fill one bar: 16 * 24 and 12 * 32 are each 384.
        EXPECT_EQ (segment.length, 384);

        // The count and timing found in the marker are handed on; with 0 and -1 they would be
        // worked out from the length and the notes instead.
        const auto imported = segmentToPattern (segment.notes, contents.ticksPerQuarter, segment.length, domain::makeEmptyPattern(), segment.steps, segment.triplet);
        EXPECT_EQ (imported.notes, none);
        EXPECT_EQ (test::sketchOf (imported.pattern), test::padded (expected[i].readBack));
        EXPECT_EQ (imported.pattern.stepCount, expected[i].steps);
        EXPECT_EQ (imported.pattern.triplet, expected[i].triplet == 1);
    }
}

TEST (MidiImport, FilesWithoutMarkersGiveOneSegmentPerBarWithNotes)
{
    // Sixteenths at 480 ticks per quarter in bars 1 and 3; bar 2 is empty.
    std::vector<MidiNoteEvent> notes;
    // At 480 ticks per quarter a sixteenth has 120 ticks and a bar 1920.
    for (int k = 0; k < 16; ++k)
        notes.push_back ({ 120 * k, 60, 36 + k, 90 });
    // Bar 3 starts at 2 * 1920 = 3840.
    for (int k = 0; k < 4; ++k)
        notes.push_back ({ 3840 + 480 * k, 100, 48, 100 });

    const auto contents = read (test::smfFile (1, 480, { trackOf (notes) }));
    EXPECT_EQ (contents.error, "");
    EXPECT_EQ (contents.ticksPerQuarter, 480);
    // The empty bar gives no segment, but the bars keep their place in the file: the second
    // segment is "bar 3", not "bar 2".
    EXPECT_EQ (segmentNames (contents), (std::vector<std::string> { "bar 1", "bar 3" }));
    ASSERT_EQ (contents.segments.size(), 2u);
    EXPECT_EQ (contents.segments[0].notes.size(), 16u);
    // Starts are counted from the segment's own beginning, so the note at 3840 now starts at 0.
    EXPECT_EQ (contents.segments[1].notes.front(), (MidiNoteEvent { 0, 100, 48, 100 }));
    EXPECT_EQ (contents.segments[1].length, 1920);
    // Without a marker the form is unknown: 0 for the steps and -1 for the timing.
    EXPECT_EQ (contents.segments[1].steps, 0);
    EXPECT_EQ (contents.segments[1].triplet, -1);

    // The form comes from the segment: the notes fit the grid of 120 ticks, and 1920 / 120 gives
    // 16 steps. MIDI 36 to 51 become 24 to 39.
    const auto first = segmentToPattern (contents.segments[0].notes, 480, contents.segments[0].length, domain::makeEmptyPattern(), 0, -1);
    EXPECT_FALSE (first.pattern.triplet);
    EXPECT_EQ (first.pattern.stepCount, 16);
    EXPECT_EQ (first.noteCount, 16);
    EXPECT_EQ (test::sketchOf (first.pattern), "24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39");
}

TEST (MidiImport, MarkersMakeSegmentsAndTheirFormIsRead)
{
    const auto bar = 384;
    // The first note lies before the first marker and goes into a segment of its own, named
    // "start". The last one starts 24 ticks after its marker, to check that starts are counted
    // from the marker.
    const std::vector<MidiNoteEvent> notes { { 10, 20, 36, 90 }, { bar, 20, 37, 90 }, { 2 * bar, 20, 38, 90 }, { 3 * bar + 24, 20, 39, 90 } };
    // The second marker has no form and is only a name. The third has spaces around its fields,
    // which are dropped, and asks for 20 steps, which are held to 16.
    const auto contents = read (test::smfFile (1, 96, { trackOf (notes, { { bar, "2-A5, 12 steps, triplet" }, { 2 * bar, "verse" }, { 3 * bar, " x , 20 steps ,straight " } }) }));

    EXPECT_EQ (contents.error, "");
    EXPECT_EQ (segmentNames (contents), (std::vector<std::string> { "start", "2-A5", "verse", "x" }));
    ASSERT_EQ (contents.segments.size(), 4u);

    const struct
    {
        int length, steps, triplet;
    } expected[] = { { bar, 0, -1 }, { bar, 12, 1 }, { bar, 0, -1 }, { bar, 16, 0 } };
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (contents.segments[i].length, expected[i].length);
        EXPECT_EQ (contents.segments[i].steps, expected[i].steps);
        EXPECT_EQ (contents.segments[i].triplet, expected[i].triplet);
        ASSERT_EQ (contents.segments[i].notes.size(), 1u);
    }
    EXPECT_EQ (contents.segments[3].notes[0].start, 24);
}

TEST (MidiImport, MarkerFormsThatAreNotTheExports)
{
    // A marker has a form only with exactly three fields: a name, a count in plain digits followed
    // by a space and "steps", and "straight" or "triplet" in lower case. If anything differs, the
    // whole text is the name and the form stays unknown.
    const char* const whole[] = { "verse", "1-A1, 16 steps", "1-A1, 16 steps, straight, more", "1-A1, steps, straight", "1-A1, 1 6 steps, straight",
                                  "1-A1, 16 Steps, straight", "1-A1, 16 steps, swing", "1-A1,16steps, straight", "" };
    for (const auto* text : whole)
    {
        SCOPED_TRACE (text);
        const auto contents = read (test::smfFile (1, 96, { trackOf ({ { 0, 20, 36, 90 } }, { { 0, text } }) }));
        ASSERT_EQ (contents.segments.size(), 1u);
        EXPECT_EQ (contents.segments[0].name, text);
        EXPECT_EQ (contents.segments[0].steps, 0);
        EXPECT_EQ (contents.segments[0].triplet, -1);
    }

    // The count is held to 1 to 16, even where the number is too large for an int. Leading zeros
    // do not make it octal: 007 is 7.
    const struct
    {
        const char* text;
        int steps;
    } counts[] = { { "a, 0 steps, straight", 1 }, { "a, 16 steps, straight", 16 }, { "a, 20 steps, straight", 16 }, { "a, 99999999999 steps, straight", 16 }, { "a, 007 steps, triplet", 7 } };
    for (const auto& c : counts)
    {
        SCOPED_TRACE (c.text);
        const auto contents = read (test::smfFile (1, 96, { trackOf ({ { 0, 20, 36, 90 } }, { { 0, c.text } }) }));
        ASSERT_EQ (contents.segments.size(), 1u);
        EXPECT_EQ (contents.segments[0].name, "a");
        EXPECT_EQ (contents.segments[0].steps, c.steps);
    }
}

TEST (MidiImport, NotesMoreThanTwoBarsAfterAMarkerAreCountedAndReported)
{
    const auto bar = 384;
    // A marker's segment holds at most two bars. From the marker at 0 it ends at 768, so the note
    // at 767 is in and the one at 768 is out, as is the one at four bars. From the marker at bar 6
    // the notes at bars 9 and 20 are out.
    const std::vector<MidiNoteEvent> notes { { 0, 20, 36, 90 }, { 2 * bar - 1, 20, 37, 90 }, { 2 * bar, 20, 38, 90 }, { 4 * bar, 20, 39, 90 }, { 6 * bar, 20, 40, 90 }, { 9 * bar, 20, 41, 90 }, { 20 * bar, 20, 42, 90 } };
    // The second marker's text is not valid UTF-8: C3 needs a continuation byte, and 28 is "(".
    // The name becomes "?(", both in the segment and in the report.
    const auto contents = read (test::smfFile (1, 96, { trackOf (notes, { { 0, "1-A1, 16 steps, straight" }, { 6 * bar, "\xc3\x28" } }) }));

    EXPECT_EQ (contents.error, "");
    EXPECT_EQ (segmentNames (contents), (std::vector<std::string> { "1-A1", "?(" }));
    ASSERT_EQ (contents.segments.size(), 2u);
    // The next marker is six bars away, but the segment stops at two.
    EXPECT_EQ (contents.segments[0].length, 2 * bar);
    EXPECT_EQ (contents.segments[0].notes.size(), 2u);
    EXPECT_EQ (contents.segments[1].length, 2 * bar);
    EXPECT_EQ (contents.segments[1].notes.size(), 1u);
    // Notes left out are counted for each marker, so the user learns where in the file they are
    // missing.
    EXPECT_EQ (contents.notes, (std::vector<std::string> { "2 note(s) more than two bars after marker 1-A1 were left out.",
                                                           "2 note(s) more than two bars after marker ?( were left out." }));
}

TEST (MidiImport, TheLastMarkersSegmentEndsAtTheFileEndRoundedToABar)
{
    const auto bar = 384;
    // The last note ends at 384 + 10 + 20 = 414, which is rounded up to the next bar line, 768.
    const auto contents = read (test::smfFile (1, 96, { trackOf ({ { 0, 10, 36, 90 }, { bar + 10, 20, 37, 90 } }, { { 0, "a" } }) }));
    ASSERT_EQ (contents.segments.size(), 1u);
    EXPECT_EQ (contents.segments[0].length, 2 * bar);

    // Ending at tick 30 or earlier still gives one full bar; here the only note ends at 10.
    const auto shortOne = read (test::smfFile (1, 96, { trackOf ({ { 0, 10, 36, 90 } }, { { 0, "a" } }) }));
    ASSERT_EQ (shortOne.segments.size(), 1u);
    EXPECT_EQ (shortOne.segments[0].length, bar);
    EXPECT_TRUE (shortOne.notes.empty());
}

TEST (MidiImport, FileLevelRefusalsAndEmptyFiles)
{
    const auto notMidi = "This is not a Standard MIDI File (or it is damaged).";
    // The same refusal covers a division with its top bit set, as in 0xe728, which counts SMPTE
    // frames, and a division of 0, which gives no length for a step.
    const auto smpte = "This MIDI file counts time in SMPTE frames, not beats, so its notes cannot be put on steps.";

    auto good = test::smfFile (1, 96, { trackOf ({ { 0, 20, 36, 90 } }) });
    auto cutChunk = good;
    cutChunk.resize (cutChunk.size() - 3);
    auto trackPastTheEnd = good;
    // The header chunk takes 14 bytes, then come four for the track's name and four for its
    // length. Byte 21 is the lowest length byte, so the track now claims at least 255 bytes.
    trackPastTheEnd[21] = 0xff;
    const std::string text = "MIDI notes: C2 D2 E2\n";

    const struct
    {
        const char* name;
        test::MidiBytes bytes;
        std::string error;
    } cases[] = {
        { "empty", {}, notMidi },
        { "a text file", test::MidiBytes (text.begin(), text.end()), notMidi },
        { "a cut chunk", cutChunk, notMidi },
        { "a track length past the end", trackPastTheEnd, notMidi },
        { "a header alone that promises a track", test::MidiBytes (good.begin(), good.begin() + 14), notMidi },
        { "SMPTE frames", test::smfFile (1, 0xe728, { trackOf ({ { 0, 20, 36, 90 } }) }), smpte },
        { "ticks per quarter of 0", test::smfFile (1, 0, { trackOf ({ { 0, 20, 36, 90 } }) }), smpte },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto contents = read (c.bytes);
        EXPECT_EQ (contents.error.toStdString(), c.error);
        EXPECT_TRUE (contents.segments.empty());
    }

    // A valid file without notes is not an error: it has no segments, and its marker alone does
    // not make one.
    const auto noNotes = read (test::smfFile (1, 96, { TrackBody().meta (0, 0x06, "1-A1, 16 steps, straight").end() }));
    EXPECT_EQ (noNotes.error, "");
    EXPECT_TRUE (noNotes.segments.empty());
    EXPECT_TRUE (noNotes.notes.empty());

    // The division has 15 bits, so 32767 is its largest value. A bar then has 4 * 32767 ticks, and
    // the second note starts exactly on the second bar line.
    const auto highResolution = read (test::smfFile (1, 32767, { trackOf ({ { 0, 20, 36, 90 }, { 4 * 32767, 20, 38, 90 } }) }));
    EXPECT_EQ (highResolution.ticksPerQuarter, 32767);
    EXPECT_EQ (segmentNames (highResolution), (std::vector<std::string> { "bar 1", "bar 2" }));
}

TEST (MidiImport, TypeZeroRunningStatusAndNoteOnVelocityZero)
{
    // One track as mido and many sequencers write it: running status throughout, note-offs as
    // note-ons of velocity 0, notes on two channels.
    TrackBody body;
    // Only the first event has a status byte; the others reuse it. The ticks add up to 0, 12, 24
    // and 48, so the notes last 12 and 24 ticks.
    body.event (0, { 0x90, 36, 100 }).event (12, { 36, 0 }).event (12, { 38, 64 }).event (24, { 38, 0 });
    // The second channel starts at tick 48, where the first one stopped. Its note joins the others
    // in the same list, which does not keep the channel.
    body.event (0, { 0x91, 40, 70 }).event (48, { 40, 0 }).end();
    const auto contents = read (test::smfFile (0, 96, { body }));

    ASSERT_EQ (contents.error, "");
    ASSERT_EQ (contents.segments.size(), 1u);
    EXPECT_EQ (contents.segments[0].notes,
               (std::vector<MidiNoteEvent> { { 0, 12, 36, 100 }, { 24, 24, 38, 64 }, { 48, 48, 40, 70 } }));
}

// JUCE's reader hands on a note whose key byte is 0x96; the pairing table was indexed with it
// past its end.
TEST (MidiImport, NoteMessagesWithBytesThatAreNoMidiDataAreNoNotes)
{
    TrackBody body;
    // MIDI data bytes stop at 0x7f, so key 0x96 and velocity 0xc0 are invalid and their messages
    // are skipped. Time still moves on past them, so the one valid note starts at 10.
    body.event (0, { 0x9f, 0x96, 0x40 }).event (10, { 0x8f, 0x96, 0x00 }).event (0, { 0x90, 36, 0xc0 }).event (0, { 0x90, 38, 100 }).event (10, { 0x80, 38, 0 }).end();
    const auto contents = read (test::smfFile (1, 96, { body }));

    ASSERT_EQ (contents.error, "");
    ASSERT_EQ (contents.segments.size(), 1u);
    EXPECT_EQ (contents.segments[0].notes, (std::vector<MidiNoteEvent> { { 10, 10, 38, 100 } }));
}

TEST (MidiImport, NotesArePairedAsJuceWouldPairThem)
{
    // Key 36 on twice before an off: the first ends where the second starts. Key 38 on without an
    // off: a quarter of a quarter note. An off without an on is ignored.
    TrackBody body;
    // The second note-on at 10 closes the first note, and the off at 20 closes the second. The off
    // at 30 finds nothing open and is ignored.
    body.event (0, { 0x90, 36, 90 }).event (10, { 0x90, 36, 91 }).event (10, { 0x80, 36, 0 }).event (10, { 0x80, 36, 0 });
    // Key 38 starts at 30. The off on 0x81 belongs to channel 2 and does not end it, so it stays
    // open and gets 96 / 4 = 24 ticks, although the track runs on to 130.
    body.event (0, { 0x90, 38, 92 }).event (0, { 0x81, 38, 0 }).event (100, { 0x80, 50, 0 }).end();
    const auto contents = read (test::smfFile (1, 96, { body }));

    ASSERT_EQ (contents.segments.size(), 1u);
    EXPECT_EQ (contents.segments[0].notes, (std::vector<MidiNoteEvent> { { 0, 10, 36, 90 }, { 10, 10, 36, 91 }, { 30, 24, 38, 92 } }));
}

TEST (MidiImport, NotesOfEveryTrackAreMerged)
{
    // The earliest note is in the second track, so the merged list has to be sorted by start and
    // not just joined.
    const auto contents = read (test::smfFile (1, 96, { trackOf ({ { 48, 10, 40, 90 } }), trackOf ({ { 0, 10, 36, 90 }, { 96, 10, 50, 80 } }) }));
    ASSERT_EQ (contents.segments.size(), 1u);
    EXPECT_EQ (contents.segments[0].notes, (std::vector<MidiNoteEvent> { { 0, 10, 36, 90 }, { 48, 10, 40, 90 }, { 96, 10, 50, 80 } }));

    // A note left open ends with its own track: another track's note-off of its key is not its end.
    TrackBody open, other;
    open.event (0, { 0x90, 36, 90 }).end();
    // The off at 50 matches the key and channel of the first track's open note. That note must
    // still get the 24 ticks of an open note, not a length of 50.
    other.event (50, { 0x80, 36, 0 }).event (10, { 0x90, 36, 80 }).event (10, { 0x80, 36, 0 }).end();
    const auto apart = read (test::smfFile (1, 96, { open, other }));
    ASSERT_EQ (apart.segments.size(), 1u);
    EXPECT_EQ (apart.segments[0].notes, (std::vector<MidiNoteEvent> { { 0, 24, 36, 90 }, { 60, 10, 36, 80 } }));
}

TEST (MidiImport, ANoteAtTheFarEndOfTimeMakesOnlyTheBarsThatHoldNotes)
{
    TrackBody body;
    body.event (0, { 0x90, 36, 90 }).event (10, { 0x80, 36, 0 });
    // 0x0fffffff is the largest delta time a file can store. Forty of them pass the range of 32
    // bits, and the key-pressure events that carry them are no notes, so they only move time on.
    for (int i = 0; i < 40; ++i)
        body.event (0x0fffffff, { 0xa0, 0, 0 });
    body.event (0, { 0x90, 37, 90 }).event (10, { 0x80, 37, 0 }).end();

    const auto contents = read (test::smfFile (1, 96, { body }));
    ASSERT_EQ (contents.error, "");
    // Computed in 64 bits, for the same reason. The result is nearly 28 million bars, so the
    // import must not make or keep a segment for each empty bar.
    const auto lastBar = (10 + 40 * std::int64_t { 0x0fffffff }) / 384 + 1;
    EXPECT_EQ (segmentNames (contents), (std::vector<std::string> { "bar 1", "bar " + std::to_string (lastBar) }));
    EXPECT_EQ (contents.segments[1].notes.front().note, 37);
}

// As many note-ons of one key as the largest file holds; pairing them the way JUCE's own
// function does would take minutes.
TEST (MidiImport, NoteOnsWithoutNoteOffsUpToTheCapAreReadInOnePass)
{
    // With running status each further note-on takes three bytes: delta time, key and velocity.
    // The 40 bytes kept back leave room for the header, the track header, the first status byte
    // and the end of track.
    constexpr int count = static_cast<int> ((maxMidiFileBytes - 40) / 3);
    TrackBody body;
    body.bytes.reserve (maxMidiFileBytes);
    body.event (0, { 0x90, 36, 90 });
    // Each note-on comes one tick after the last, so note i starts at tick i.
    for (int i = 1; i < count; ++i)
        body.event (1, { 36, 90 });
    body.end();

    const auto file = test::smfFile (1, 96, { body });
    // Checked first, because a file over the cap would be refused and the pairing would not be
    // tested.
    ASSERT_LE (file.size(), maxMidiFileBytes);
    const auto contents = read (file);
    ASSERT_EQ (contents.error, "");
    ASSERT_FALSE (contents.segments.empty());
    // One note starts on each tick of the bar, and each ends where the next one starts, so every
    // length here is 1.
    EXPECT_EQ (contents.segments.front().notes.size(), 384u);
    EXPECT_EQ (contents.segments.front().notes[5], (MidiNoteEvent { 5, 1, 36, 90 }));
    // The last note has no successor and no note-off, so it gets 24 ticks, a quarter of a quarter
    // note. Its start is counted from its own bar, hence the remainder by 384.
    EXPECT_EQ (contents.segments.back().notes.back(), (MidiNoteEvent { (count - 1) % 384, 24, 36, 90 }));
}

// JUCE's reader holds a heap object for every event: a file of the shortest events just under
// the cap of other pattern files took it seconds and gigabytes. A file one byte over the MIDI cap
// is refused before JUCE sees it; one at the cap is read.
TEST (MidiImport, FilesOverTheCapAreRefusedBeforeTheyAreRead)
{
    // One note, then a text event that fills the file to the given size.
    const auto fileOfSize = [] (std::size_t size)
    {
        // Called with 0 it measures everything around the text, so the rest of the wanted size can
        // be filled with text. This works only for texts of 16384 to 2097151 bytes, whose lengths
        // take three bytes.
        const auto withText = [] (std::size_t length)
        {
            TrackBody body;
            body.event (0, { 0x90, 36, 90 }).event (24, { 0x80, 36, 0 }).meta (0, 0x01, std::string (length, 'x')).end();
            return test::smfFile (0, 96, { body });
        };
        const auto length = size - withText (0).size() - 2;   // the text's length takes three bytes, not one
        return withText (length);
    };
    const auto atTheCap = fileOfSize (maxMidiFileBytes);
    const auto overTheCap = fileOfSize (maxMidiFileBytes + 1);
    // The two sizes must be exact, or the test would not show on which side of the limit the cap
    // itself lies.
    ASSERT_EQ (atTheCap.size(), maxMidiFileBytes);
    ASSERT_EQ (overTheCap.size(), maxMidiFileBytes + 1);

    // This name hides the read helper for the rest of the test, which is why readMidiFile is
    // called directly here and below.
    const auto read = readMidiFile (block (atTheCap));
    EXPECT_EQ (read.error, "");
    ASSERT_EQ (read.segments.size(), 1u);
    // The text event adds no note and no marker.
    EXPECT_EQ (read.segments[0].notes, (std::vector<MidiNoteEvent> { { 0, 24, 36, 90 } }));

    const auto refused = readMidiFile (block (overTheCap));
    EXPECT_EQ (refused.error, "The file is over 256 KB, too large to be a MIDI file of patterns.");
    EXPECT_TRUE (refused.segments.empty());
}

TEST (MidiImport, DamagedChunksNeverReadOutsideTheBytes)
{
    const auto whole = writeMidiFile ({ { "1-A1", test::sketch ("24a 26s 28 - . 30") }, { "1-A2", test::sketch ("31 32") } }, 120.0);
    const auto* data = static_cast<const std::uint8_t*> (whole.getData());
    const test::MidiBytes bytes (data, data + whole.getSize());

    // Tries every shorter length, from no bytes up to all but the last. A cut anywhere leaves the
    // header or the track incomplete, so each of these must give the same refusal.
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE (length);
        const auto contents = read (test::MidiBytes (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (length)));
        EXPECT_EQ (contents.error, "This is not a Standard MIDI File (or it is damaged).");
    }

    // A meta event that claims more bytes than its track holds, and a marker of broken UTF-8.
    TrackBody liar;
    // The marker claims 0x7f = 127 bytes where only two follow, and the track has no end-of-track
    // event. The two bytes are the start of a four-byte character.
    liar.event (0, { 0x90, 36, 90 }).event (10, { 0x80, 36, 0 }).event (0, { 0xff, 0x06, 0x7f, 0xf0, 0x9f });
    const auto lying = read (test::smfFile (1, 96, { liar }));
    ASSERT_EQ (lying.error, "");
    ASSERT_EQ (lying.segments.size(), 1u);
    // "start" is the name for notes before the first marker: the damaged event still counts as a
    // marker at tick 10, the note starts at 0, and the marker's own segment has no notes and is
    // not listed.
    EXPECT_EQ (lying.segments[0].name, "start");
}

TEST (MidiImport, TimingIsChosenByTheGrid)
{
    std::vector<MidiNoteEvent> triplets, sixteenths;
    // Starts 32 ticks apart fit the triplet grid exactly but miss the straight grid of 24, and the
    // sixteenths do the reverse. The smaller mean error decides.
    for (int k = 0; k < 12; ++k)
        triplets.push_back ({ 32 * k, 16, 36, 90 });
    for (int k = 0; k < 16; ++k)
        sixteenths.push_back ({ 24 * k, 12, 36, 90 });

    const auto asTriplets = onSteps (triplets);
    EXPECT_TRUE (asTriplets.pattern.triplet);
    EXPECT_EQ (asTriplets.pattern.stepCount, 12);
    EXPECT_EQ (asTriplets.noteCount, 12);

    const auto asSixteenths = onSteps (sixteenths);
    EXPECT_FALSE (asSixteenths.pattern.triplet);
    EXPECT_EQ (asSixteenths.pattern.stepCount, 16);

    // Without notes both grids have an error of 0, and the tie goes to straight timing.
    const auto empty = onSteps ({});
    EXPECT_FALSE (empty.pattern.triplet);
    EXPECT_EQ (empty.noteCount, 0);
    EXPECT_EQ (empty.pattern.stepCount, 16);

    // A timing that is given wins over the grid, even where the notes fit the other one.
    EXPECT_TRUE (onSteps (sixteenths, 0, 1).pattern.triplet);
    EXPECT_FALSE (onSteps (triplets, 0, 0).pattern.triplet);
    EXPECT_EQ (onSteps (sixteenths, 5).pattern.stepCount, 5);
    // A length of 0 gives the full 16 steps, not 0 or 1.
    EXPECT_EQ (onSteps ({}, 0, -1, 0).pattern.stepCount, 16);
    // 100 / 24 is a little over 4, so 4 steps.
    EXPECT_EQ (onSteps ({}, 0, -1, 100).pattern.stepCount, 4);

    EXPECT_DOUBLE_EQ (meanGridError ({}, 24.0), 0.0);
    // The error is the distance to the nearest grid line as a part of a step: 12 is 0.5 away, 30
    // is 6 / 24 = 0.25 away, and the mean is 0.375.
    EXPECT_DOUBLE_EQ (meanGridError ({ { 12, 1, 36, 90 }, { 30, 1, 36, 90 } }, 24.0), 0.375);
    // A step length of 0 must give 0 and not divide by it.
    EXPECT_DOUBLE_EQ (meanGridError ({ { 12, 1, 36, 90 } }, 0.0), 0.0);
}

TEST (MidiImport, SegmentsOntoStepsWithTheirChangeNotes)
{
    const struct
    {
        const char* name;
        std::vector<MidiNoteEvent> notes;
        // The expected sketch. Its numbers are 12 below the MIDI notes, and the range 0 to 48 is
        // C0 to C4. Pitches outside move by whole octaves: MIDI 61 would be 49, so it becomes 37.
        std::string steps;
        // The messages count steps from 1. Ticks 48 and 50 both round to the third step, where the
        // louder note wins, then the higher, then the one listed first.
        std::vector<std::string> changes;
        // Notes that ended up on a step. Ties and left-out notes are not counted.
        int noteCount;
    } cases[] = {
        { "louder note kept", { { 48, 10, 40, 90 }, { 50, 10, 43, 110 } }, ". . 31a", { "Step 3 had more than one note: kept G2, left out E2 (one note per step)." }, 1 },
        { "at equal velocity the higher", { { 48, 10, 43, 90 }, { 50, 10, 40, 90 } }, ". . 31", { "Step 3 had more than one note: kept G2, left out E2 (one note per step)." }, 1 },
        { "at equal both the first", { { 48, 10, 40, 90 }, { 50, 10, 40, 90 } }, ". . 28", { "Step 3 had more than one note: kept E2, left out E2 (one note per step)." }, 1 },
        { "C7 folds to C4", { { 0, 10, 96, 90 } }, "48", { "Step 1: C7 is outside C0-C4; moved by octaves to C4." }, 1 },
        { "B-1 folds to B0", { { 0, 10, 11, 90 } }, "11", { "Step 1: B-1 is outside C0-C4; moved by octaves to B0." }, 1 },
        { "C#4 folds to C#3", { { 0, 10, 61, 90 } }, "37", { "Step 1: C#4 is outside C0-C4; moved by octaves to C#3." }, 1 },
        { "C-1 folds to C0", { { 0, 10, 0, 90 } }, "0", { "Step 1: C-1 is outside C0-C4; moved by octaves to C0." }, 1 },
        { "accent from velocity 100", { { 0, 10, 36, 100 }, { 24, 10, 36, 99 } }, "24a 24", {}, 2 },
        { "an overlap slides", { { 0, 30, 36, 90 }, { 24, 10, 38, 90 } }, "24s 26", {}, 2 },
        { "an exact end does not", { { 0, 24, 36, 90 }, { 24, 10, 38, 90 } }, "24 26", {}, 2 },
        { "a long slide spans up to the next note", { { 0, 80, 36, 90 }, { 72, 10, 38, 90 } }, "24s - - 26", {}, 2 },
        { "three steps give a note and two ties", { { 0, 72, 36, 90 } }, "24 - -", {}, 1 },
        { "cut at the next note", { { 0, 72, 36, 90 }, { 48, 10, 38, 90 } }, "24s - 26", {}, 2 },
        { "at step 15 only the note", { { 360, 72, 36, 90 } }, ". . . . . . . . . . . . . . . 24", {}, 1 },
        { "a note starting after step 16", { { 384, 10, 36, 90 } }, "", { "A note (C2) starts after step 16 and was left out." }, 0 },
        { "rounding halves away from zero", { { 12, 10, 36, 90 } }, ". 24", {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The segment is 1000 ticks long, well past the 384 that 16 steps take. So the note at 384
        // lies inside the segment but after the last step, and must be reported instead of dropped
        // silently.
        const auto imported = onSteps (c.notes, 16, 0, 1000);
        EXPECT_EQ (test::sketchOf (imported.pattern), test::padded (c.steps));
        EXPECT_EQ (imported.notes, c.changes);
        EXPECT_EQ (imported.noteCount, c.noteCount);
    }
}

TEST (MidiImport, OnlyNotesInsideTheSegmentWithALengthAreCandidates)
{
    // One note starts before the segment, one has no length, and one starts at 384, where the
    // segment has already ended. All three are dropped without a change note; only the one at 48
    // is placed.
    const auto imported = onSteps ({ { -1, 10, 36, 90 }, { 24, 0, 38, 90 }, { 48, 10, 40, 90 }, { 384, 10, 41, 90 } }, 16, 0, 384);
    EXPECT_EQ (test::sketchOf (imported.pattern), test::padded (". . 28"));
    EXPECT_TRUE (imported.notes.empty());
}

TEST (MidiImport, TheBaseKeepsEverythingButStepsCountAndTiming)
{
    // Steps, count and timing are all set to something other than the result, so that anything
    // taken over from the base would show.
    auto base = test::sketch ("30 30 30 30", 7);
    base.location = domain::PatternLocation { 2, 5 };
    base.triplet = true;

    // With 0 steps and timing 0 the count comes from the length, 384 / 24 = 16, and not from the
    // base's 7.
    const auto imported = segmentToPattern ({ { 0, 10, 36, 90 } }, 96, 384, base, 0, 0);
    EXPECT_EQ (imported.pattern.location, base.location);
    EXPECT_EQ (imported.pattern.stepCount, 16);
    EXPECT_FALSE (imported.pattern.triplet);
    EXPECT_EQ (test::sketchOf (imported.pattern), test::padded ("24"));
}

TEST (MidiImport, MidiNoteNames)
{
    // MIDI 60 is C4, so the octave is the note divided by 12, less 1. For negative notes the
    // division must round down: -1 is B-2, while C++ division would round it to 0 and give octave
    // -1.
    const struct
    {
        int note;
        const char* name;
    } cases[] = { { 60, "C4" }, { 0, "C-1" }, { 127, "G9" }, { 11, "B-1" }, { 96, "C7" }, { 61, "C#4" }, { -1, "B-2" }, { -12, "C-2" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (midiNoteName (c.note), c.name);
    }
}

TEST (MidiImport, OddArgumentsStillGiveAPattern)
{
    // No ticks per quarter and a timing of 7, which is none of -1, 0 and 1. Only the range of the
    // step count is checked, as there is no meaningful grid to compare with.
    const auto zeroQuarter = segmentToPattern ({ { 0, 1, 36, 90 }, { 1, 1, 40, 90 } }, 0, 4, domain::makeEmptyPattern(), 0, 7);
    EXPECT_GE (zeroQuarter.pattern.stepCount, 1);
    EXPECT_LE (zeroQuarter.pattern.stepCount, 16);

    // The largest int as length and as note length: sums and rounding must not overflow, and the
    // result is held to 16 steps, one note with fifteen ties.
    const auto hugeLength = segmentToPattern ({ { 0, 2147483647, 36, 90 } }, 96, 2147483647, domain::makeEmptyPattern(), 0, -1);
    EXPECT_EQ (hugeLength.pattern.stepCount, 16);
    EXPECT_EQ (test::sketchOf (hugeLength.pattern), "24 - - - - - - - - - - - - - - -");

    // The lowest and highest int as pitches. Both must still be folded into the range and placed,
    // which the count of 2 shows. The lowest is written as a difference because its digits alone
    // do not fit an int.
    const auto oddNotes = segmentToPattern ({ { 0, 10, -2147483647 - 1, 90 }, { 24, 10, 2147483647, 90 } }, 96, 384, domain::makeEmptyPattern(), 0, 0);
    EXPECT_EQ (oddNotes.noteCount, 2);
}
