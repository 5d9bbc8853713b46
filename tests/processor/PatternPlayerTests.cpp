// The pattern player: step timing to the sample at 44.1 and 48 kHz in any block size, ties,
// slides, loops, jumps, host loops, slot switches at the pattern end, and transports that make no
// sense.
#include <gtest/gtest.h>

#include "PlayingTransport.h"

#include "processor/PatternPlayer.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace qarn
{
    // GoogleTest finds this through the event's namespace, so it has to stand in qarn; without it
    // a failed comparison prints the event's raw bytes. The byte-sized flags are widened to int,
    // because a stream prints an 8-bit number as a character.
    void PrintTo (const SequencerEvent& e, std::ostream* os)
    {
        *os << (e.kind == SequencerEvent::noteOn ? "on" : "off") << " @" << e.sampleOffset << " note " << e.note
            << " step " << e.step << " accent " << int (e.accent) << " slideIn " << int (e.slideIn) << " slide " << int (e.slide);
    }
}

using qarn::BlockTransport;
using qarn::PatternPlayer;
using qarn::SequencerEvent;
using qarn::domain::Pattern;

namespace
{
    constexpr std::int32_t capacity = PatternPlayer::maxEventsPerBlock;
    constexpr std::int32_t on = SequencerEvent::noteOn;
    constexpr std::int32_t off = SequencerEvent::noteOff;
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinite = std::numeric_limits<double>::infinity();

    /** One token a step: "-" rest, "~" tie, or a pitch with "a" for accent and "s" for slide
        ("36", "40as"). The step count is the number of tokens. */
    Pattern patternOf (const std::string& text, bool triplet = false)
    {
        auto pattern = qarn::domain::makeEmptyPattern();
        // Steps are edited in their unpacked form and packed again at the end. Steps past the last
        // token keep what the empty pattern holds, and the step count leaves them out of play.
        auto steps = qarn::domain::unpackSteps (pattern);
        std::istringstream in (text);
        std::string token;
        std::size_t i = 0;
        while (in >> token)
        {
            auto& step = steps[i++];
            if (token == "-")
                step.state = qarn::domain::StepState::rest;
            else if (token == "~")
                step.state = qarn::domain::StepState::tie;
            else
            {
                step.state = qarn::domain::StepState::note;
                // stoi stops at the first character that is no digit, so "40as" gives 40 and the
                // letters are looked for separately, in either order. The player sounds a pitch 12
                // higher, so 36 in a pattern is note 48 in the expected events, and 115 is the
                // last pitch that stays within MIDI's 127.
                step.note = static_cast<std::uint8_t> (std::stoi (token));
                step.accent = token.find ('a') != std::string::npos ? 1 : 0;
                step.slide = token.find ('s') != std::string::npos ? 1 : 0;
            }
        }
        pattern = qarn::domain::packSteps (pattern, steps);
        pattern.stepCount = static_cast<std::int32_t> (i);
        pattern.triplet = triplet;
        return pattern;
    }

    /** A steady transport, as the processor's own clock gives it: the position of a sample is
        the start plus its distance at the tempo. */
    struct Clock
    {
        double sampleRate = 48000.0;
        double bpm = 120.0;
        double startPpq = 0.0;

        // At the default 120 BPM and 48 kHz this is 1 / 24000, so a quarter lasts 24000 samples
        // and a straight step 6000.
        double quartersPerSample() const { return bpm / 60.0 / sampleRate; }

        BlockTransport at (std::int64_t sample, std::int32_t numSamples) const
        {
            // The position is worked out from the sample number each time instead of being added
            // up block by block, so a run in blocks of 1 sample gathers no more rounding than one
            // in blocks of 512.
            return blockAt (startPpq + static_cast<double> (sample) * quartersPerSample(), numSamples, bpm, sampleRate);
        }
    };

    /** The sample, counted from the clock's start, at which an event at step position x
        belongs: the first sample at or after it. */
    std::int32_t sampleOf (const Clock& clock, bool triplet, double x)
    {
        // A quarter holds 4 straight steps or 3 triplet steps, so the clock's start, given in
        // quarters, has to be scaled by the same figure before it is subtracted from a step
        // position.
        const auto perBeat = triplet ? 3.0 : 4.0;
        const auto stepsPerSample = clock.bpm / 60.0 * perBeat / clock.sampleRate;
        // The small amount taken off keeps a result that rounding left just above a whole sample
        // from moving to the next one. At 44.1 kHz and 120 BPM step 1 lies at 5512.5 and belongs
        // to sample 5513; at 48 kHz step 0.5 lies at 3000 and stays there.
        return static_cast<std::int32_t> (std::ceil ((x - clock.startPpq * perBeat) / stepsPerSample - 0.000001));
    }

    /** Renders one block and appends its events with their samples counted from from. */
    void renderInto (PatternPlayer& player, const Pattern& pattern, const BlockTransport& t, std::int64_t from,
                     std::vector<SequencerEvent>& heard)
    {
        // The fatal assertions below need a function that returns void, so the events go out
        // through the reference. A failed one only leaves this function; the calling test goes on
        // with what has been gathered so far.
        SequencerEvent events[capacity];
        const auto n = player.render (pattern, t, events, capacity);
        ASSERT_LE (n, capacity);
        for (std::int32_t i = 0; i < n; ++i)
        {
            ASSERT_GE (events[i].sampleOffset, 0);
            // A block of no samples is still allowed an event at offset 0, such as a note-off, so
            // the limit is at least 1.
            ASSERT_LT (events[i].sampleOffset, std::max (t.numSamples, 1));
            if (i > 0)
            {
                ASSERT_FALSE (qarn::eventBefore (events[i], events[i - 1])) << "events out of order";
            }
            auto e = events[i];
            e.sampleOffset += static_cast<std::int32_t> (from);
            heard.push_back (e);
        }
    }

    /** Plays total samples from the clock's start in blocks of blockSize. */
    std::vector<SequencerEvent> play (PatternPlayer& player, const Pattern& pattern, const Clock& clock,
                                      std::int64_t total, std::int32_t blockSize)
    {
        std::vector<SequencerEvent> heard;
        // The last block is cut to what is left, so the run covers exactly total samples and an
        // event on sample total is not heard. The tests choose total with this in mind.
        for (std::int64_t s = 0; s < total; s += blockSize)
            renderInto (player, pattern, clock.at (s, static_cast<std::int32_t> (std::min<std::int64_t> (blockSize, total - s))), s, heard);
        return heard;
    }

    std::vector<SequencerEvent> play (const Pattern& pattern, const Clock& clock, std::int64_t total, std::int32_t blockSize)
    {
        // A fresh player has no sounding note and no earlier position. Tests that go on after a
        // run, with a jump or a stop, use the overload above and keep their player.
        PatternPlayer player;
        return play (player, pattern, clock, total, blockSize);
    }

    /** What a monophonic receiver still hears after the events: a note-off ends whatever sounds. */
    bool stillSounding (const std::vector<SequencerEvent>& events)
    {
        // Only the last event counts. In a slide the notes come as on, on, off without an off
        // between them, and the single off ends both, so counting pairs would report a hanging
        // note.
        auto sounding = false;
        for (const auto& e : events)
            sounding = e.kind == on;
        return sounding;
    }

    const std::int32_t blockSizes[] = { 1, 64, 512 };

    /** An expected event: kind, step position, MIDI note, slideIn, accent, slide. */
    struct Expected
    {
        // Kind and position are what a row has to give. The defaults make { off, 0.5 } a complete
        // note-off, since the note-offs expected here carry note 0 and no flags.
        std::int32_t kind;
        double x;
        std::int32_t note = 0;
        std::uint8_t slideIn = 0;
        std::uint8_t accent = 0;
        std::uint8_t slide = 0;
    };

    std::vector<SequencerEvent> expectedEvents (const std::vector<Expected>& rows, const Clock& clock, const Pattern& pattern)
    {
        std::vector<SequencerEvent> events;
        for (const auto& row : rows)
        {
            SequencerEvent e;
            e.sampleOffset = sampleOf (clock, pattern.triplet, row.x);
            e.kind = row.kind;
            e.note = row.note;
            e.accent = row.accent;
            e.slideIn = row.slideIn;
            e.slide = row.slide;
            // The step is the one the position falls in, wrapped into the pattern: -8 in 16 steps
            // is step 8, and a note-off at 4.5 belongs to step 4. The floor is needed ahead of the
            // cast, which alone would turn -6.5 into -6 instead of -7.
            e.step = qarn::wrapStep (static_cast<std::int64_t> (std::floor (row.x)), pattern.stepCount);
            events.push_back (e);
        }
        return events;
    }

    // Where a pattern starts depends on its step count and triplet flag and not on its notes, so
    // rests are enough for the boundary tests.
    const char* const sixteenRests = "- - - - - - - - - - - - - - - -";
}

//==============================================================================
TEST (PatternPlayer, MatchesTheWorkedExampleAt120Bpm48kHz)
{
    // 6000 samples a straight step, 8000 a triplet step; a lone note lasts half a step.
    const Clock clock;
    const struct
    {
        const char* name;
        bool triplet;
        std::int32_t stepSamples;
    } cases[] = {
        { "straight", false, 6000 }, { "triplet", true, 8000 }
    };
    for (const auto& c : cases)
        for (const auto block : blockSizes)
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            const auto heard = play (patternOf ("36 - - - - - - - - - - - - - - -", c.triplet), clock, 2 * c.stepSamples, block);
            ASSERT_EQ (heard.size(), 2u);
            EXPECT_EQ (heard[0].kind, on);
            EXPECT_EQ (heard[0].sampleOffset, 0);
            EXPECT_EQ (heard[0].note, 48);
            EXPECT_EQ (heard[1].kind, off);
            EXPECT_EQ (heard[1].sampleOffset, c.stepSamples / 2);
        }
}

TEST (PatternPlayer, PlacesEveryEventOnItsSampleWhateverTheBlockSize)
{
    const auto sps48 = 120.0 / 60.0 * 4.0 / 48000.0;   // steps per sample
    const struct
    {
        const char* name;
        const char* pattern;
        bool triplet;
        Clock clock;
        double untilStep;   // the run ends at this step position
        // Positions count steps from quarter 0 and go on past the pattern's end, so the second
        // pass of 16 steps begins at 16. The rows show the lengths: a lone note lasts half a step,
        // a tie moves its end to the middle of the tied step, and a note that slides into another
        // is followed by a note-on with slideIn set and no note-off between them.
        std::vector<Expected> events;
    } cases[] = {
        { "lone note, 48 kHz", "36 - - - - - - - - - - - - - - -", false, { 48000.0, 120.0, 0.0 }, 32.0, { { on, 0.0, 48 }, { off, 0.5 }, { on, 16.0, 48 }, { off, 16.5 } } },
        { "lone note, 44.1 kHz: steps of 5512.5 samples", "- 36 - - - - - - - - - - - - - -", false, { 44100.0, 120.0, 0.0 }, 32.0, { { on, 1.0, 48 }, { off, 1.5 }, { on, 17.0, 48 }, { off, 17.5 } } },
        { "triplet at 44.1 kHz", "- 36 - - - - - - - - - - - - - -", true, { 44100.0, 120.0, 0.0 }, 18.0, { { on, 1.0, 48 }, { off, 1.5 }, { on, 17.0, 48 }, { off, 17.5 } } },
        { "a tie holds to the middle of the tied step", "- - - 36 ~ - - - - - - - - - - -", false, { 48000.0, 120.0, 0.0 }, 16.0, { { on, 3.0, 48 }, { off, 4.5 } } },
        { "a slide reaches the next note legato", "- - - 36s 38 - - - - - - - - - - -", false, { 44100.0, 120.0, 0.0 }, 16.0, { { on, 3.0, 48, 0, 0, 1 }, { on, 4.0, 50, 1 }, { off, 4.5 } } },
        { "a slide into a rest ends in its middle", "- - - 36s - - - - - - - - - - - -", false, { 48000.0, 120.0, 0.0 }, 16.0, { { on, 3.0, 48, 0, 0, 1 }, { off, 4.5 } } },
        { "a note of 116 or more is a rest", "116 36 200 - - - - - - - - - - - - -", false, { 48000.0, 120.0, 0.0 }, 16.0, { { on, 1.0, 48 }, { off, 1.5 } } },
        { "accent and slide travel with the note-on", "36a 38as - - - - - - - - - - - - - -", false, { 48000.0, 120.0, 0.0 }, 16.0, { { on, 0.0, 48, 0, 1 }, { off, 0.5 }, { on, 1.0, 50, 0, 1, 1 }, { off, 2.5 } } },
        { "a tie on step 0 continues the last step's note into the next pass", "~ - - 36", false, { 48000.0, 120.0, 0.0 }, 12.0, { { on, 3.0, 48 }, { off, 4.5 }, { on, 7.0, 48 }, { off, 8.5 }, { on, 11.0, 48 } } },
        { "a sliding last step glides into step 0, the first time too (nothing sounds then, so receivers start it afresh)", "36 - - 38s", false, { 44100.0, 120.0, 0.0 }, 10.0, { { on, 0.0, 48, 1 }, { off, 0.5 }, { on, 3.0, 50, 0, 0, 1 }, { on, 4.0, 48, 1 }, { off, 4.5 }, { on, 7.0, 50, 0, 0, 1 }, { on, 8.0, 48, 1 }, { off, 8.5 } } },
        { "five steps repeat every five steps at 133 BPM", "36 - - - -", false, { 44100.0, 133.0, 0.0 }, 12.0, { { on, 0.0, 48 }, { off, 0.5 }, { on, 5.0, 48 }, { off, 5.5 }, { on, 10.0, 48 }, { off, 10.5 } } },
        { "a host that starts mid-step: the note under way is not chased", "36 38 40 41", false, { 48000.0, 120.0, 0.3 }, 4.0, { { on, 2.0, 52 }, { off, 2.5 }, { on, 3.0, 53 }, { off, 3.5 } } },
        { "a step that began half a sample before the start plays at sample 0", "36 38 40 41", false, { 48000.0, 120.0, (2.0 + 0.5 * sps48) / 4.0 }, 4.0, { { on, 2.0, 52 }, { off, 2.5 }, { on, 3.0, 53 }, { off, 3.5 } } },
        { "one that began a sample and a half before does not", "36 38 40 41", false, { 48000.0, 120.0, (2.0 + 1.5 * sps48) / 4.0 }, 4.0, { { on, 3.0, 53 }, { off, 3.5 } } },
        { "a count-in from quarter -2 plays the pattern's second half", "36 - - - - - - - 38 ~ - - - - - -", false, { 44100.0, 120.0, -2.0 }, 12.0, { { on, -8.0, 50 }, { off, -6.5 }, { on, 0.0, 48 }, { off, 0.5 }, { on, 8.0, 50 }, { off, 9.5 } } },
        { "999 BPM", "36 38s 40 -", false, { 48000.0, 999.0, 0.0 }, 10.0, { { on, 0.0, 48 }, { off, 0.5 }, { on, 1.0, 50, 0, 0, 1 }, { on, 2.0, 52, 1 }, { off, 2.5 }, { on, 4.0, 48 }, { off, 4.5 }, { on, 5.0, 50, 0, 0, 1 }, { on, 6.0, 52, 1 }, { off, 6.5 }, { on, 8.0, 48 }, { off, 8.5 }, { on, 9.0, 50, 0, 0, 1 } } },
    };

    for (const auto& c : cases)
    {
        const auto pattern = patternOf (c.pattern, c.triplet);
        const auto expected = expectedEvents (c.events, c.clock, pattern);
        // The end is exclusive: an event exactly on untilStep falls on the first sample that is
        // not rendered. The first row, which runs up to step 32, therefore leaves out the note-on
        // of a third pass.
        const auto total = sampleOf (c.clock, c.triplet, c.untilStep);
        for (const auto block : blockSizes)
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            EXPECT_EQ (play (pattern, c.clock, total, block), expected);
        }
    }
}

TEST (PatternPlayer, GivesTheSameEventsInAnyBlockSizeForManyPatterns)
{
    // Patterns drawn from a fixed sequence: every state, pitches past 115, slides, odd lengths,
    // triplets, odd tempos and positions that start anywhere, negative ones included.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, so the sequence is the same on each run and a
    // failure can be repeated. The lowest 8 bits are dropped, because in a generator of this kind
    // they repeat after short periods.
    const auto next = [&seed] (std::uint32_t range)
    { seed = seed * 1664525u + 1013904223u; return (seed >> 8) % range; };

    for (int round = 0; round < 24; ++round)
    {
        std::string text;
        const auto steps = 1 + next (16);
        for (std::uint32_t s = 0; s < steps; ++s)
        {
            // Half of the steps on average are notes. About one note in ten takes a pitch from 116
            // to 215, which the player treats as a rest; the others lie between 0 and 48.
            const auto kind = next (4);
            if (kind == 0)
                text += "- ";
            else if (kind == 1)
                text += "~ ";
            else
                text += std::to_string (next (10) == 0 ? 116 + next (100) : next (49)) + (next (2) ? "a" : "") + (next (3) == 0 ? "s" : "") + " ";
        }
        const auto pattern = patternOf (text, next (3) == 0);
        // The tempo lies between 60.37 and 959.37 BPM and the start between quarter -1.7 and
        // 2.299, so a run can begin inside a step or before quarter 0. Values in braces are
        // evaluated from left to right, which keeps these draws in a fixed order.
        const Clock clock { next (2) ? 44100.0 : 48000.0, 60.0 + next (900) + 0.37, static_cast<double> (next (4000)) / 1000.0 - 1.7 };
        const auto total = static_cast<std::int64_t> (2.5 * 16.0 / 4.0 / clock.quartersPerSample());

        SCOPED_TRACE ("pattern \"" + text + "\" at " + std::to_string (clock.bpm) + " BPM from quarter " + std::to_string (clock.startPpq));
        // The run in blocks of 4096 is the yardstick for the others. Its player is kept, because
        // the stop at the end of the round has to end the note that it may still have sounding.
        PatternPlayer reference;
        auto heard = play (reference, pattern, clock, total, 4096);
        for (const auto block : { 7, 64, 512, 1000 })
        {
            SCOPED_TRACE (block);
            EXPECT_EQ (play (pattern, clock, total, block), heard);
        }

        // The stop goes into the same list, so it has to come after the comparisons: its note-off
        // would make the reference longer than the runs it is compared with.
        renderInto (reference, pattern, BlockTransport {}, total, heard);
        EXPECT_FALSE (stillSounding (heard)) << "a note hangs after the stop";
    }
}

//==============================================================================
TEST (PatternPlayer, StoppingSendsExactlyOneNoteOffAndResets)
{
    const Clock clock;
    PatternPlayer player;
    // The ties hold the note until step 3.5, sample 21000, so after 4000 samples it still sounds
    // and the stop has something to end.
    const auto pattern = patternOf ("36 ~ ~ ~");
    auto heard = play (player, pattern, clock, 4000, 512);
    ASSERT_TRUE (stillSounding (heard));

    std::vector<SequencerEvent> afterStop;
    // A default transport has no position and counts as stopped. The first of the three blocks
    // gives the note-off and the other two must give nothing, so a host that keeps calling while
    // stopped gets no stream of note-offs.
    for (int i = 0; i < 3; ++i)
        renderInto (player, pattern, BlockTransport {}, 0, afterStop);
    ASSERT_EQ (afterStop.size(), 1u);
    EXPECT_EQ (afterStop[0], SequencerEvent {});   // a note-off at sample 0, note 0, step 0
    EXPECT_FALSE (player.isRunning());
    EXPECT_EQ (player.positionInPattern(), -1.0);

    // Play again from quarter 0: the pattern starts over without a chase or a note-off.
    EXPECT_EQ (play (player, pattern, clock, 100, 64).size(), 1u);
}

TEST (PatternPlayer, PublishesThePositionInsideThePattern)
{
    const Clock clock { 48000.0, 120.0, 1.5 };   // step 6
    PatternPlayer player;
    const auto pattern = patternOf ("36 - - -");
    SequencerEvent events[capacity];
    (void) player.render (pattern, clock.at (0, 512), events, capacity);
    // The position is that of the block's first sample: step 6 wraps to 2 in a pattern of four
    // steps. A block that starts 3000 samples later reads half a step more, although the samples
    // between were not rendered.
    EXPECT_DOUBLE_EQ (player.positionInPattern(), 2.0);
    (void) player.render (pattern, clock.at (3000, 512), events, capacity);
    EXPECT_DOUBLE_EQ (player.positionInPattern(), 2.5);
}

//==============================================================================
TEST (PatternPlayer, AJumpEndsTheNoteAndPicksUpTheOneUnderTheNewPosition)
{
    // Steps: 0 note, 1 its tie, 2 rest, 3 note, 4 sliding note, 5 note, 6 its tie, 7 rest.
    const auto pattern = patternOf ("36 ~ - 40 43s 45 ~ -");
    const Clock clock;
    const auto jumpAt = std::int64_t { 1536 };   // 0.256 steps into the first note

    const struct
    {
        const char* name;
        double toStep;
        // Positions after the jump are steps on the new clock, so each case opens with the
        // note-off on the first sample there. At 3.25 the note of step 3 has a quarter of a step
        // left: it is struck again at once and ends at 3.5, 1500 samples later. At 3.75 it would
        // already be over, so the next event is step 4's note.
        std::vector<Expected> events;
    } cases[] = {
        { "into the first half of a note", 3.25, { { off, 3.25 }, { on, 3.25, 52 }, { off, 3.5 }, { on, 4.0, 55, 0, 0, 1 } } },
        { "exactly onto a note's start", 3.0, { { off, 3.0 }, { on, 3.0, 52 }, { off, 3.5 }, { on, 4.0, 55, 0, 0, 1 } } },
        { "into the second half of a note that ends there", 3.75, { { off, 3.75 }, { on, 4.0, 55, 0, 0, 1 }, { on, 5.0, 57, 1 } } },
        { "anywhere into a note held past its step", 4.75, { { off, 4.75 }, { on, 4.75, 55, 0, 0, 1 }, { on, 5.0, 57, 1 } } },
        { "into a tie: silence until the next note", 1.25, { { off, 1.25 }, { on, 3.0, 52 } } },
        { "into the tie of a note that sounds on", 6.25, { { off, 6.25 }, { on, 8.0, 48 } } },
        { "back before the start", -0.75, { { off, -0.75 }, { on, 0.0, 48 } } },
        { "a hair before a note: that note, not the held one before it", 5.0 - 1e-11, { { off, 5.0 - 1e-11 }, { on, 5.0, 57 }, { off, 6.5 } } },
    };

    for (const auto& c : cases)
        for (const auto block : blockSizes)
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            PatternPlayer player;
            // 1536 samples lie well inside the tied note, which lasts to step 1.5 at sample 9000,
            // so only its note-on is heard and it still sounds when the jump comes.
            auto before = play (player, pattern, clock, jumpAt, block);
            ASSERT_EQ (before.size(), 1u);

            // After the jump the clock runs from the new position; the events there, counted
            // from the jump, are those of the rows, up to the first note-on after a step start.
            const Clock jumped { clock.sampleRate, clock.bpm, c.toStep / 4.0 };
            // The same player goes on with a clock that starts elsewhere, which is what makes this
            // a jump. Rendering one sample past the last expected event takes that event in and
            // ends the run before the next.
            auto heard = play (player, pattern, jumped, sampleOf (jumped, false, c.events.back().x) + 1, block);
            auto expected = expectedEvents (c.events, jumped, pattern);
            expected.front().step = 0;   // the note-off of a jump names no step
            EXPECT_EQ (heard, expected);
        }
}

TEST (PatternPlayer, ATripletChangeIsAJump)
{
    const Clock clock;
    PatternPlayer player;
    auto straight = patternOf ("36 ~ ~ ~");
    (void) play (player, straight, clock, 2000, 512);

    // Sample 2000 is step 1/3 straight and step 1/4 in triplets: the position runs on, but on
    // another grid, so step 0's held note is ended and picked up again at once.
    auto triplet = straight;
    triplet.triplet = true;
    SequencerEvent events[capacity];
    // This block follows the last one without a gap, so the triplet flag alone causes the jump.
    // The held note ends at step 3.5 on either grid, far beyond these 512 samples, so the only
    // events are the note-off and the new note-on, in that order.
    const auto n = player.render (triplet, clock.at (2000, 512), events, capacity);
    ASSERT_EQ (n, 2);
    EXPECT_EQ (events[0].kind, off);
    EXPECT_EQ (events[1].kind, on);
    EXPECT_EQ (events[1].sampleOffset, 0);
}

//==============================================================================
namespace
{
    /** A host that loops: each block starts where the host says, wrapped into its loop. */
    struct LoopingHost
    {
        Clock clock;
        double loopStart = 0.0;
        double loopEnd = 0.0;

        BlockTransport at (std::int64_t sample, std::int32_t numSamples) const
        {
            auto t = clock.at (sample, numSamples);
            const auto length = loopEnd - loopStart;
            // Only the start of a block is wrapped. A block that begins before the loop end and
            // runs across it keeps its own position, and the player has to find the wrap inside
            // it. With a loop from 0 to 6, a block at quarter 6.5 is moved to 0.5.
            if (t.ppqPosition >= loopEnd)
                t.ppqPosition = loopStart + std::fmod (t.ppqPosition - loopStart, length);
            t.looping = true;
            t.loopStartPpq = loopStart;
            t.loopEndPpq = loopEnd;
            return t;
        }
    };

    std::vector<SequencerEvent> playLooping (const Pattern& pattern, const LoopingHost& host, std::int64_t total, std::int32_t blockSize)
    {
        PatternPlayer player;
        std::vector<SequencerEvent> heard;
        for (std::int64_t s = 0; s < total; s += blockSize)
            renderInto (player, pattern, host.at (s, static_cast<std::int32_t> (std::min<std::int64_t> (blockSize, total - s))), s, heard);
        return heard;
    }
}

TEST (PatternPlayer, AHostLoopOfWholePatternsPlaysOnSeamlessly)
{
    // A note held over the loop point (steps 15 and 0 with slide) shows any break at once.
    const auto pattern = patternOf ("~ 36 - - 38 ~ - - 40 - - - 41 - - 43s");
    const struct
    {
        const char* name;
        Clock clock;
        double loopStart, loopEnd;
    } cases[] = {
        { "two pattern lengths from 0, 48 kHz", { 48000.0, 120.0, 0.0 }, 0.0, 8.0 },
        { "one pattern length from quarter 3, 44.1 kHz", { 44100.0, 133.0, 3.0 }, 3.0, 7.0 },
    };
    for (const auto& c : cases)
    {
        const LoopingHost host { c.clock, c.loopStart, c.loopEnd };
        // 3.2 loop lengths cross the loop point three times. The loop from quarter 3 to 7 starts
        // at step 12 of the pattern, yet its 4 quarters are 16 steps, so the wrap lands on the
        // same step as playing on would.
        const auto total = static_cast<std::int64_t> (3.2 * (c.loopEnd - c.loopStart) / c.clock.quartersPerSample());
        // The same run without a loop, since a whole number of patterns repeats exactly.
        const auto unlooped = play (pattern, c.clock, total, 256);
        for (const auto block : { 64, 512, 1000 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            const auto heard = playLooping (pattern, host, total, block);
            // The counts have to match before the events are paired by index; an extra note-off
            // and note-on at a loop point would shift the rest.
            ASSERT_EQ (heard.size(), unlooped.size());
            for (std::size_t i = 0; i < heard.size(); ++i)
            {
                SCOPED_TRACE (i);
                EXPECT_EQ (heard[i].kind, unlooped[i].kind);
                EXPECT_EQ (heard[i].note, unlooped[i].note);
                EXPECT_EQ (heard[i].slideIn, unlooped[i].slideIn);
                EXPECT_NEAR (heard[i].sampleOffset, unlooped[i].sampleOffset, 1) << "the host rounds the loop to samples";
            }
        }
    }
}

TEST (PatternPlayer, AHostLoopOfOneAndAHalfPatternsChasesAtTheLoopPoint)
{
    // Loop [0, 6): the loop point falls on step 8 of the second pass, while step 6's tied note
    // sounds, and wraps to step 0.
    const auto pattern = patternOf ("36 ~ ~ - - - 38 ~ ~ ~ - - - - - -");
    const LoopingHost host { { 48000.0, 120.0, 0.0 }, 0.0, 6.0 };
    // Six quarters of 24000 samples put the wrap on sample 144000. The 16000 samples rendered
    // after it reach past step 2.5, 15000 samples on, where the note struck at step 0 ends.
    const auto loopSample = std::int32_t { 6 * 24000 };
    for (const auto block : { 64, 512, 1000 })
    {
        SCOPED_TRACE (block);
        const auto heard = playLooping (pattern, host, loopSample + 16000, block);
        std::vector<SequencerEvent> atLoop;
        for (const auto& e : heard)
            if (e.sampleOffset == loopSample)
                atLoop.push_back (e);
        // The order matters to a monophonic receiver: with the note-off after the note-on, the new
        // note would be cut at once.
        ASSERT_EQ (atLoop.size(), 2u);
        EXPECT_EQ (atLoop[0], SequencerEvent { loopSample });   // ends the tied note
        EXPECT_EQ (atLoop[1].kind, on);
        EXPECT_EQ (atLoop[1].note, 48);
        EXPECT_FALSE (stillSounding (heard));   // step 0's note ends at step 2.5
    }
}

TEST (PatternPlayer, LoopEndsAndSplits)
{
    // 120 BPM at 48 kHz: 24000 samples a quarter.
    const auto block = [] (double ppq, std::int32_t n, double loopStart, double loopEnd, bool looping = true)
    {
        auto t = blockAt (ppq, n);
        t.looping = looping;
        t.loopStartPpq = loopStart;
        t.loopEndPpq = loopEnd;
        return t;
    };
    const struct
    {
        const char* name;
        BlockTransport part;
        // The split is the first sample at or past the loop end, counted from the part's start,
        // and -1 means there is nowhere to cut. From 3.99 to 4 it is 0.01 x 24000 = 240 samples; a
        // loop end half a sample in rounds up to 1. Sample 511 is the last of 512, so a loop end
        // 512 samples away no longer belongs to this part.
        std::int32_t split;
    } cases[] = {
        { "no loop", block (3.99, 512, 0.0, 4.0, false), -1 },
        { "loop end 240 samples in", block (3.99, 512, 0.0, 4.0), 240 },
        { "loop end on the last sample", block (4.0 - 511.0 / 24000.0, 512, 0.0, 4.0), 511 },
        { "loop end just past the part", block (4.0 - 512.0 / 24000.0, 512, 0.0, 4.0), -1 },
        { "part starts on the loop end", block (4.0, 512, 0.0, 4.0), -1 },
        { "part starts after the loop end", block (5.0, 512, 0.0, 4.0), -1 },
        { "loop end half a sample in", block (4.0 - 0.5 / 24000.0, 512, 0.0, 4.0), 1 },
        { "loop of zero length", block (3.99, 512, 4.0, 4.0), -1 },
        { "loop ending before it starts", block (3.99, 512, 5.0, 4.0), -1 },
        { "loop shorter than a millionth of a quarter", block (3.99, 512, 4.0 - 0.0000005, 4.0), -1 },
        { "loop end not a number", block (3.99, 512, 0.0, notANumber), -1 },
        { "no tempo", [&]
          { auto t = block (3.99, 512, 0.0, 4.0); t.bpm = 0.0; return t; }(),
          -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qarn::hostLoopSplit (c.part), c.split);
    }

    // The second part of a cut at the loop end starts where the host wrapped to; a cut before
    // the loop end runs straight on.
    const auto looped = block (3.99, 512, 1.0, 4.0);
    const auto atLoop = qarn::splitTransport (looped, 240);
    EXPECT_EQ (atLoop.first.numSamples, 240);
    EXPECT_EQ (atLoop.first.ppqPosition, 3.99);
    EXPECT_EQ (atLoop.second.numSamples, 272);
    EXPECT_NEAR (atLoop.second.ppqPosition, 1.0, 1e-12);
    // 300 samples are 60 past the loop end, so the second part starts 60 / 24000 quarters after
    // the loop start at 1.
    EXPECT_NEAR (qarn::splitTransport (looped, 300).second.ppqPosition, 1.0 + 60.0 / 24000.0, 1e-12);
    EXPECT_NEAR (qarn::splitTransport (looped, 100).second.ppqPosition, 3.99 + 100.0 / 24000.0, 1e-12);
}

//==============================================================================
TEST (PatternPlayer, StepTestsFollowTiesSlidesAndTheWrap)
{
    struct Row
    {
        std::int32_t step;
        // The step whose note reaches this one, itself or through ties, or -1 when there is none.
        // It names a step even where nothing is played, as for the pitch of 117.
        std::int32_t noteStep;
        bool sounds;
        // Whether a note stops in the middle of this step. It can be true where sounds is false,
        // since a note that slides into a rest is still heard for the first half of that rest.
        bool endsInStep;
        bool previousSlides;
    };
    const struct
    {
        const char* pattern;
        std::vector<Row> rows;
    } cases[] = {
        { "36 ~ 38s - 40s 41 117s -",
          { { 0, 0, true, false, false },   // the next step ties
            { 1, 0, true, true, false },    // the tie's end
            { 2, 2, true, false, false },   // held by its slide
            { 3, -1, false, true, true },   // a slide into a rest ends in its middle
            { 4, 4, true, false, false },
            { 5, 5, true, true, true },           // reached by a slide
            { 6, 6, false, false, false },        // 117 is not played
            { 7, -1, false, false, false } } },   // nor does its slide carry into the rest
        { "~ 36s ~ ~",
          { { 0, 1, true, false, true },   // the walk back wraps through steps 3 and 2
            { 1, 1, true, false, true },
            { 3, 1, true, false, true } } },
        { "~ ~ ~", { { 0, -1, false, false, false } } },    // ties all round hold no note
        { "- ~ 36", { { 1, -1, false, false, false } } },   // a tie after a rest continues nothing
        { "36", { { 0, 0, true, true, false } } },          // one step: its own next step is no tie
        { "36s", { { 0, 0, true, false, true } } },         // one sliding step glides into itself
    };
    for (const auto& c : cases)
    {
        const qarn::PlayedSteps played (patternOf (c.pattern));
        for (const auto& row : c.rows)
        {
            SCOPED_TRACE (std::string (c.pattern) + ", step " + std::to_string (row.step));
            EXPECT_EQ (played.noteStepOf (row.step), row.noteStep);
            EXPECT_EQ (played.stepSounds (row.step), row.sounds);
            EXPECT_EQ (played.noteEndsInStep (row.step), row.endsInStep);
            EXPECT_EQ (played.previousNoteSlides (row.step), row.previousSlides);
        }
    }

    // The % operator keeps the sign of a negative position: -17 % 5 is -2, where step 3 is wanted.
    // The last row is beyond 32 bits, so the remainder has to be taken before the position is
    // narrowed.
    const struct
    {
        std::int64_t position;
        std::int32_t count;
        std::int32_t step;
    } wraps[] = {
        { 0, 16, 0 }, { 17, 16, 1 }, { -1, 16, 15 }, { -16, 16, 0 }, { -17, 5, 3 }, { 4000000000LL, 7, static_cast<std::int32_t> (4000000000LL % 7) }
    };
    for (const auto& w : wraps)
    {
        SCOPED_TRACE (w.position);
        EXPECT_EQ (qarn::wrapStep (w.position, w.count), w.step);
    }
}

//==============================================================================
namespace
{
    /** The audio callback's share of a queued slot switch: find the pattern's next start in the
        block (before the host's loop end, else after it), play the old pattern up to it, move the
        origin there and play the new pattern from it. Returns whether it switched. */
    bool renderWithSwitch (PatternPlayer& player, const Pattern& playing, const Pattern& queued, const BlockTransport& block,
                           std::int64_t from, std::vector<SequencerEvent>& heard)
    {
        // The boundary is looked for on the playing pattern's grid, since it is that pattern which
        // has to reach its end. A negative sample means there is none in this block, and the
        // caller asks again with the next.
        const auto boundary = player.nextPatternBoundaryInBlock (playing, block);

        if (boundary.sample < 0)
        {
            renderInto (player, playing, block, from, heard);
            return false;
        }

        const auto parts = qarn::splitTransport (block, boundary.sample);
        // With the boundary on the block's first sample the old pattern has nothing left to play,
        // and no empty part is rendered.
        if (boundary.sample > 0)
            renderInto (player, playing, parts.first, from, heard);
        // The origin moves after the old pattern's part and before the new one's. Pattern starts
        // are counted from it, so moved earlier it would put the old pattern's last steps on the
        // new grid, and moved later it would leave the new pattern's first ones on the old grid.
        player.moveOrigin (boundary.ppq);
        renderInto (player, queued, parts.second, from + boundary.sample, heard);
        return true;
    }
}

TEST (PatternPlayer, FindsTheNextPatternStartInsideAPart)
{
    const Clock clock;   // 24000 samples a quarter
    const auto straight = patternOf (sixteenRests);
    const auto triplet = patternOf (sixteenRests, true);
    const auto five = patternOf ("- - - - -");
    const auto partAt = [&] (double ppq, std::int32_t n)
    { auto t = clock.at (0, n); t.ppqPosition = ppq; return t; };

    const struct
    {
        const char* name;
        const Pattern& pattern;
        double origin;
        BlockTransport part;
        // The offset is the part's place in a larger block and is added to the result: 240 samples
        // to the boundary with an offset of 100 give 340.
        std::int32_t offset;
        // -1 when the part contains no start. A start less than a sample before the part still
        // counts as its first sample, since an event belongs to the first sample at or after it; a
        // start a full sample before belonged to the previous part.
        std::int32_t sample;
        // The exact quarter of the start, not that of the sample it falls on. The triplet pattern
        // starts again at 16 / 3 = 5.333, 800 samples after 5.3; five steps are 1.25 quarters, so
        // 3.75 is the third start after quarter 0.
        double ppq;
    } cases[] = {
        { "240 samples before bar 2", straight, 0.0, partAt (3.99, 512), 0, 240, 4.0 },
        { "with the part's offset", straight, 0.0, partAt (3.99, 512), 100, 340, 4.0 },
        { "on the part's first sample", straight, 0.0, partAt (4.0, 512), 0, 0, 4.0 },
        { "a rounding error past it", straight, 0.0, partAt (4.0 + 1e-12, 512), 0, 0, 4.0 },
        { "less than a sample before the part: its first sample", straight, 0.0, partAt (4.0 + 0.9 / 24000.0, 512), 0, 0, 4.0 },
        { "a sample before: gone", straight, 0.0, partAt (4.0 + 1.0 / 24000.0, 512), 0, -1, 0.0 },
        { "not inside the part", straight, 0.0, partAt (3.0, 512), 0, -1, 0.0 },
        { "triplets: 16 steps are 16/3 quarters", triplet, 0.0, partAt (5.3, 1024), 0, 800, 16.0 / 3.0 },
        { "five steps are 1.25 quarters", five, 0.0, partAt (3.74, 512), 0, 240, 3.75 },
        { "from a moved origin", straight, 0.3, partAt (4.29, 512), 0, 240, 4.3 },
        { "before quarter 0", straight, 0.0, partAt (-4.01, 512), 0, 240, -4.0 },
        { "a stopped transport", straight, 0.0, BlockTransport {}, 0, -1, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PatternPlayer player;
        player.moveOrigin (c.origin);
        const auto boundary = player.nextPatternBoundary (c.pattern, c.part, c.offset);
        EXPECT_EQ (boundary.sample, c.sample);
        if (c.sample >= 0)
        {
            EXPECT_NEAR (boundary.ppq, c.ppq, 1e-12);
        }
    }
}

TEST (PatternPlayer, AQueuedPatternStartsWhereThePlayingOneEnds)
{
    // The playing pattern ends its last note early; the queued one has five steps, so its own
    // starts after the switch (every 1.25 quarters from the switch) differ from the old grid.
    const auto playing = patternOf ("36 - - - - - - - - - - - - - 38 -");
    const auto queued = patternOf ("48a - 50 ~ -");
    const struct
    {
        const char* name;
        Clock clock;
        // The sample at which the switch is asked for. At 48 kHz 30000 is step 5, in the middle of
        // the pattern, and 95000 is inside the last step, 1000 samples before the end.
        std::int64_t ask;
    } cases[] = {
        { "48 kHz", { 48000.0, 120.0, 0.0 }, 30000 },
        { "44.1 kHz at 133 BPM", { 44100.0, 133.0, 0.0 }, 30000 },
        { "asked for in the last step", { 48000.0, 120.0, 0.0 }, 95000 },
    };
    for (const auto& c : cases)
    {
        const auto boundarySample = sampleOf (c.clock, false, 16.0);
        // What the queued pattern plays from the switch on, as if it had started at quarter 0.
        const auto total = boundarySample + sampleOf (c.clock, false, 12.0);
        // Twelve steps give two passes of the five-step pattern and two steps more, so a queued
        // pattern that stayed on the old grid would show. Both halves of the expected events come
        // from plain runs without a switch.
        const auto alone = play (queued, c.clock, total - boundarySample, 512);
        const auto before = play (playing, c.clock, boundarySample, 512);

        for (const auto block : { 1, 64, 441, 512, 1000 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            PatternPlayer player;
            std::vector<SequencerEvent> heard;
            auto switched = false;
            for (std::int64_t s = 0; s < total; s += block)
            {
                const auto t = c.clock.at (s, static_cast<std::int32_t> (std::min<std::int64_t> (block, total - s)));
                // From the block that holds the asked sample on, each block tries the switch until
                // one contains the pattern's end. The blocks before it play the old pattern
                // without looking for a boundary, even at its start on sample 0.
                if (s + block > c.ask && ! switched)
                    switched = renderWithSwitch (player, playing, queued, t, s, heard);
                else
                    renderInto (player, switched ? queued : playing, t, s, heard);
            }

            auto expected = before;
            for (auto e : alone)
            {
                e.sampleOffset += boundarySample;
                expected.push_back (e);
            }
            ASSERT_EQ (heard.size(), expected.size()) << testing::PrintToString (heard) << "\n"
                                                      << testing::PrintToString (expected);
            for (std::size_t i = 0; i < heard.size(); ++i)
            {
                SCOPED_TRACE (i);
                EXPECT_EQ (heard[i].kind, expected[i].kind);
                EXPECT_EQ (heard[i].note, expected[i].note);
                // At 133 BPM and 44.1 kHz the switch falls at about 79578.9 and is heard on sample
                // 79579. The new pattern counts from the exact position and its run alone from a
                // whole sample, so the two may round one sample apart.
                EXPECT_NEAR (heard[i].sampleOffset, expected[i].sampleOffset, 1);
            }
            // The origin is the exact quarter of the pattern's end, 16 steps or 4 quarters in, and
            // not the position of the rounded sample, which would carry its error into later
            // starts.
            EXPECT_NEAR (player.originPpq(), 4.0, 1e-9);
        }
    }
}

TEST (PatternPlayer, ASwitchRunsOnWithoutANoteOffAtTheBoundary)
{
    // The old pattern's last note slides into the switch: play runs on, so the new pattern's first
    // note is the only event at the boundary, whatever the rounding of the block positions.
    const auto playing = patternOf ("- - - - - - - - - - - - - - - 36s");
    const auto queued = patternOf ("40 - - -");
    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto block : { 1, 64, 100, 441, 512, 1000 })
        {
            SCOPED_TRACE (std::to_string (rate) + ", block " + std::to_string (block));
            const Clock clock { rate, 120.0, 0.0 };
            const auto boundarySample = sampleOf (clock, false, 16.0);
            PatternPlayer player;
            std::vector<SequencerEvent> heard;
            auto switched = false;
            // 2000 samples are less than half a step at both rates, about 2756 and 3000, so the
            // new note's own note-off stays out of the count.
            const auto total = std::int64_t { boundarySample } + 2000;
            for (std::int64_t s = 0; s < total; s += block)
            {
                const auto t = clock.at (s, static_cast<std::int32_t> (std::min<std::int64_t> (block, total - s)));
                if (! switched && s > 1000)
                    switched = renderWithSwitch (player, playing, queued, t, s, heard);
                else
                    renderInto (player, switched ? queued : playing, t, s, heard);
            }
            ASSERT_EQ (heard.size(), 2u) << testing::PrintToString (heard);
            EXPECT_EQ (heard[0].note, 48);
            EXPECT_EQ (heard[1].kind, on);
            EXPECT_EQ (heard[1].note, 52);
            // 16 steps are 88200 samples at 44.1 kHz and 96000 at 48 kHz, both whole numbers, so
            // unlike in the test before the sample must match exactly.
            EXPECT_EQ (heard[1].sampleOffset, boundarySample);
        }
}

TEST (PatternPlayer, ASwitchAfterAHostLoopWrapLandsInTheWrappedPart)
{
    // The host loops [3.99, 4.5) and the switch is asked for past quarter 4: the old pattern has
    // no start before the loop end, so the switch waits for quarter 4 in the wrapped part, 240
    // samples after the wrap.
    const auto playing = patternOf ("36 - - - - - - - - - - - - - - -");
    const auto queued = patternOf ("40 - - - - - - - - - - - - - - -");
    const LoopingHost host { { 48000.0, 120.0, 4.1 }, 3.99, 4.5 };
    // From quarter 4.1 to the loop end at 4.5 is 0.4 x 24000 = 9600 samples. Starting 200 samples
    // earlier puts the wrap at sample 200 of the block and quarter 4 at sample 440, so both fall
    // inside its 512.
    const auto wrap = std::int64_t { 9600 };
    const auto blockStart = wrap - 200;

    PatternPlayer player;
    std::vector<SequencerEvent> heard;
    // The last block is shortened to end exactly at blockStart; a gap or an overlap there would
    // reach the player as a jump of its own.
    for (std::int64_t s = 0; s < blockStart; s += 512)
        renderInto (player, playing, host.at (s, static_cast<std::int32_t> (std::min<std::int64_t> (512, blockStart - s))), s, heard);
    heard.clear();

    ASSERT_TRUE (renderWithSwitch (player, playing, queued, host.at (blockStart, 512), blockStart, heard));
    ASSERT_EQ (heard.size(), 2u);
    EXPECT_EQ (heard[0], SequencerEvent { static_cast<std::int32_t> (wrap) });   // the loop of 0.51 quarters is a jump
    EXPECT_EQ (heard[1].kind, on);
    EXPECT_EQ (heard[1].note, 52);
    EXPECT_EQ (heard[1].sampleOffset, wrap + 240);
    EXPECT_NEAR (player.originPpq(), 4.0, 1e-9);
}

//==============================================================================
TEST (PatternPlayer, SurvivesTransportsThatMakeNoSense)
{
    const auto pattern = patternOf ("36 38s 40 ~ - 41a - 116");
    const auto good = [] (double ppq, double rate = 48000.0)
    { return blockAt (ppq, 512, 120.0, rate); };
    const auto with = [&] (auto change)
    { auto t = good (0.01); change (t); return t; };

    const struct
    {
        const char* name;
        BlockTransport t;
    } cases[] = {
        { "no position (stopped)", BlockTransport {} },
        { "no samples", with ([] (BlockTransport& t)
                              { t.numSamples = 0; }) },
        { "negative samples", with ([] (BlockTransport& t)
                                    { t.numSamples = -5; }) },
        { "tempo 0", with ([] (BlockTransport& t)
                           { t.bpm = 0.0; }) },
        { "negative tempo", with ([] (BlockTransport& t)
                                  { t.bpm = -120.0; }) },
        { "tempo not a number", with ([] (BlockTransport& t)
                                      { t.bpm = notANumber; }) },
        { "infinite tempo", with ([] (BlockTransport& t)
                                  { t.bpm = infinite; }) },
        { "tempo 999", with ([] (BlockTransport& t)
                             { t.bpm = 999.0; }) },
        { "tempo 1e300", with ([] (BlockTransport& t)
                               { t.bpm = 1e300; }) },
        { "tempo 1e-300", with ([] (BlockTransport& t)
                                { t.bpm = 1e-300; }) },
        { "sample rate 0", with ([] (BlockTransport& t)
                                 { t.sampleRate = 0.0; }) },
        { "sample rate not a number", with ([] (BlockTransport& t)
                                            { t.sampleRate = notANumber; }) },
        { "sample rate 1 Hz", with ([] (BlockTransport& t)
                                    { t.sampleRate = 1.0; }) },
        { "position not a number", with ([] (BlockTransport& t)
                                         { t.ppqPosition = notANumber; }) },
        { "infinite position", with ([] (BlockTransport& t)
                                     { t.ppqPosition = -infinite; }) },
        { "position 1e12", with ([] (BlockTransport& t)
                                 { t.ppqPosition = 1e12; }) },
        { "position -1e12", with ([] (BlockTransport& t)
                                  { t.ppqPosition = -1e12; }) },
        { "position just inside the limit", with ([] (BlockTransport& t)
                                                  { t.ppqPosition = 0.99e9; }) },
        { "negative position", with ([] (BlockTransport& t)
                                     { t.ppqPosition = -3.7; }) },
        { "a block of 2^31 - 1 samples at 999 BPM", with ([] (BlockTransport& t)
                                                          { t.numSamples = std::numeric_limits<std::int32_t>::max(); t.bpm = 999.0; }) },
        { "loop of zero length", with ([] (BlockTransport& t)
                                       { t.looping = true; t.loopStartPpq = t.loopEndPpq = 0.02; }) },
        { "loop ending before it starts", with ([] (BlockTransport& t)
                                                { t.looping = true; t.loopStartPpq = 0.05; t.loopEndPpq = 0.011; }) },
        { "loop ends not a number", with ([] (BlockTransport& t)
                                          { t.looping = true; t.loopStartPpq = notANumber; t.loopEndPpq = notANumber; }) },
        { "huge loop", with ([] (BlockTransport& t)
                             { t.looping = true; t.loopStartPpq = -1e300; t.loopEndPpq = 0.011; }) },
        { "sample rate changed to 44.1 kHz", good (0.02, 44100.0) },
        { "sample rate changed to 96 kHz", good (0.03, 96000.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PatternPlayer player;
        std::vector<SequencerEvent> heard;
        // A note sounds, the odd block comes, good blocks follow, then the stop.
        renderInto (player, pattern, good (0.0), 0, heard);
        // Without a sounding note the check after the stop would prove nothing.
        ASSERT_TRUE (stillSounding (heard));
        // No particular events are expected of the odd block, but renderInto still holds what
        // comes out to the capacity, the block's length and the order of the events.
        renderInto (player, pattern, c.t, 512, heard);
        // Forty blocks from quarter 0.5 run on without gaps for 20480 samples, more than three
        // steps, so the stop also has to work after play has gone back to normal.
        for (int i = 0; i < 40; ++i)
            renderInto (player, pattern, good (0.5 + i * 512.0 / 24000.0), 1024 + i * 512, heard);
        renderInto (player, pattern, BlockTransport {}, 30000, heard);
        EXPECT_FALSE (stillSounding (heard)) << "a note hangs after the stop";
    }

    // A pattern with no steps stops the player like a stopped transport; one with more than 16
    // plays its 16.
    for (const auto count : { 0, -3, 99 })
    {
        SCOPED_TRACE (count);
        PatternPlayer player;
        std::vector<SequencerEvent> heard;
        auto odd = pattern;
        odd.stepCount = count;
        renderInto (player, pattern, good (0.0), 0, heard);
        renderInto (player, odd, good (512.0 / 24000.0), 512, heard);
        renderInto (player, odd, good (1024.0 / 24000.0), 1024, heard);
        // Two odd blocks have gone by, so this asks for a lasting state: with 0 or -3 steps the
        // player has stopped, with 99 it is still running.
        EXPECT_EQ (player.isRunning(), count > 0);
        renderInto (player, pattern, BlockTransport {}, 1536, heard);
        EXPECT_FALSE (stillSounding (heard));
    }
}

TEST (PatternPlayer, NeverWritesPastTheCapacity)
{
    // 999 BPM at 1 Hz crams thousands of steps into one block; only the first events fit.
    const auto pattern = patternOf ("36 38 40 41");
    // 999 / 60 x 4 = 66.6 steps fall on one sample, about 272800 in the 4096 samples.
    const auto t = blockAt (0.0, 4096, 999.0, 1.0);
    for (const auto room : { 0, 1, 5, 64 })
    {
        SCOPED_TRACE (room);
        PatternPlayer player;
        // One element more than the capacity, so the guard at index room has a place even if room
        // equals the capacity.
        SequencerEvent events[capacity + 1];
        events[room].note = 99;   // a guard the player must not touch
        EXPECT_EQ (player.render (pattern, t, events, room), room);
        EXPECT_EQ (events[room].note, 99);
    }
}

//==============================================================================
TEST (PatternPlayer, AllocatesNothingWhilePlaying)
{
    // The patterns are built before the counting starts, because reading them from text can
    // allocate.
    const auto a = patternOf ("36 38s 40 ~ - 41a - 43s");
    const auto b = patternOf ("48 ~ ~ 50s", true);
    PatternPlayer player;
    SequencerEvent events[capacity];
    const Clock clock { 44100.0, 133.0, 0.0 };
    auto loop = clock.at (0, 512);
    loop.looping = true;
    loop.loopStartPpq = 0.0;
    loop.loopEndPpq = 512.0 * clock.quartersPerSample() / 2.0;   // wraps inside the block

    // Counting begins here and covers paths that differ: steady play, the change from the straight
    // to the triplet pattern, a loop wrap, a moved origin and a stop. The assertions come after
    // the last render, so what they allocate is not mistaken for the player's.
    qarn::test::AllocationScope scope;
    std::int32_t total = 0;
    for (std::int64_t s = 0; s < 200000; s += 512)
        total += player.render (s < 100000 ? a : b, clock.at (s, 512), events, capacity);
    total += player.render (a, loop, events, capacity);
    const auto boundary = player.nextPatternBoundary (a, clock.at (300000, 512), 0);
    player.moveOrigin (300000.0 * clock.quartersPerSample());
    total += player.render (a, clock.at (300000, 512), events, capacity);
    total += player.render (a, BlockTransport {}, events, capacity);
    EXPECT_EQ (scope.count(), 0u);
    // Events have to have come out, or a player that does nothing would pass as well.
    EXPECT_GT (total, 0);
    (void) boundary;
}
