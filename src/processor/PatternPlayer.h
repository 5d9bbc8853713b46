// Turns the played pattern into timed note events for one audio block, locked to the transport.
#pragma once

#include "domain/Pattern.h"
#include "processor/BlockTransport.h"
#include "processor/SequencerEvent.h"

#include <cstdint>

namespace qarn
{
    //==============================================================================
    // Transport parts

    /** Positions further from quarter 0 than this count as no position at all: no host plays
        there, and beyond it a step would no longer be resolved to the sample. */
    constexpr double maxPositionPpq = 1.0e9;

    /** True when the transport plays, has samples, a tempo and sample rate above 0, and a finite
        position within maxPositionPpq for the whole block. Anything else stops the player. */
    [[nodiscard]] bool transportIsUsable (const BlockTransport& transport) noexcept;

    /** The sample, 1 to numSamples - 1, at which the host's loop end falls inside the part, or -1
        when the host does not loop there (no loop, a loop under 0.000001 quarters, a part that
        starts at or after the loop end, or an end outside the part). */
    [[nodiscard]] std::int32_t hostLoopSplit (const BlockTransport& part) noexcept;

    /** The two parts of a part cut at a sample. */
    struct TransportSplit
    {
        BlockTransport first;
        BlockTransport second;

        bool operator== (const TransportSplit&) const noexcept = default;
    };

    /** Cuts the part at sample k (clamped to the part): the first keeps the position, the second
        starts k samples later and, when the host's loop end lies at or before k, one loop length
        earlier, where the host has wrapped to. */
    [[nodiscard]] TransportSplit splitTransport (const BlockTransport& part, std::int32_t k) noexcept;

    //==============================================================================
    // Steps

    /** The step at a whole step position: the position modulo the step count, never negative. */
    [[nodiscard]] std::int32_t wrapStep (std::int64_t stepPosition, std::int32_t stepCount) noexcept;

    /** The played steps of a pattern and the tests the player makes on them. Every index wraps
        inside 0 to stepCount - 1. A note plays when its byte is 0-115, so that note + 12 stays a
        MIDI note; a higher byte (the unit may carry bit 7) makes its step silent. */
    struct PlayedSteps
    {
        /** Unpacks the pattern; the step count is clamped to 1-16. */
        explicit PlayedSteps (const domain::Pattern& pattern) noexcept;

        domain::PatternSteps steps;
        std::int32_t stepCount = 16;
        bool triplet = false;

        [[nodiscard]] std::int32_t nextStep (std::int32_t step) const noexcept;
        [[nodiscard]] std::int32_t previousStep (std::int32_t step) const noexcept;

        /** The note step that sounds at the step: a note step gives itself, a tie walks back
            (wrapping, at most stepCount steps) to its note; a rest, or a walk that finds no note,
            gives -1. */
        [[nodiscard]] std::int32_t noteStepOf (std::int32_t step) const noexcept;

        [[nodiscard]] bool isPlayableNoteStep (std::int32_t step) const noexcept;

        /** noteStepOf finds a playable note. */
        [[nodiscard]] bool stepSounds (std::int32_t step) const noexcept;

        /** The note sounding at the step has slide. */
        [[nodiscard]] bool stepNoteSlides (std::int32_t step) const noexcept;

        /** The note sounding at the previous step is playable and has slide. */
        [[nodiscard]] bool previousNoteSlides (std::int32_t step) const noexcept;

        /** Whether a note-off belongs in the middle of the step: for a sounding step, when the
            next step is no tie and the note has no slide; for a silent step, when a sliding note
            runs into it from the previous step. */
        [[nodiscard]] bool noteEndsInStep (std::int32_t step) const noexcept;
    };

    /** The block order: by sample, note-offs before note-ons at the same sample. */
    [[nodiscard]] bool eventBefore (const SequencerEvent& a, const SequencerEvent& b) noexcept;

    /** Where a pattern starts again inside a part: the sample in the block (the part's offset
        included) and the position in quarters, or sample -1 for none. */
    struct PatternBoundary
    {
        std::int32_t sample = -1;
        double ppq = 0.0;

        bool operator== (const PatternBoundary&) const noexcept = default;
    };

    //==============================================================================
    /** The sequencer. Step 0 of the pattern lies at the origin (quarter 0 until a slot switch
        moves it) and the steps repeat from there, 4 to a quarter, or 3 for a triplet pattern;
        events fall on the first sample at or after their position.

        A note without slide sounds from its step's start to the middle of its last step, ties
        included; a sliding note is held into the next step, which it reaches legato (slideIn)
        or, when that is silent, ends in its middle. Every note-on and note-off is made once,
        whatever the block size. A position that moves by 0.01 steps or more from where the last
        block ended, or a change of the triplet flag, is a jump: a note-off at the part's first
        sample, then the note sounding at the new position is picked up. A host loop of whole
        pattern lengths plays on without one. A transport that stops or cannot be used gives one
        note-off and resets the player, origin included.

        Threads: the audio thread only. Never allocates, locks or waits; every call is bounded. */
    class PatternPlayer
    {
    public:
        static constexpr std::int32_t maxEventsPerBlock = 64;

        PatternPlayer() noexcept;

        /** Audio thread. Writes the block's events, sorted by eventBefore, and returns their
            count; events beyond the capacity are not made. A host loop end inside the block is
            rendered as two parts. */
        std::int32_t render (const domain::Pattern& pattern, const BlockTransport& transport,
                             SequencerEvent* events, std::int32_t capacity) noexcept;

        /** Audio thread. One part that holds no loop end: appends after the count events already
            written, with the part offset added to their samples, and returns the new count.
            Unsorted; render sorts. A part that cannot be used (transportIsUsable) gives nothing
            and changes nothing. */
        std::int32_t renderPart (const PlayedSteps& played, const BlockTransport& part, std::int32_t partOffset,
                                 SequencerEvent* events, std::int32_t capacity, std::int32_t count) noexcept;

        /** Audio thread. Makes the position in quarters step 0 of the pattern, carrying the
            player's continuity along, so that a pattern adopted at a boundary plays on from there
            without a jump. */
        void moveOrigin (double ppq) noexcept;

        /** Audio thread. The first start of the pattern that falls on a sample of the part (its
            first sample takes a start up to one sample before it), or none. */
        [[nodiscard]] PatternBoundary nextPatternBoundary (const domain::Pattern& pattern, const BlockTransport& part,
                                                           std::int32_t partOffset) const noexcept;

        /** Audio thread. The first start of the pattern inside a whole block: in the part before
            the host's loop end when the block holds one, else in the part after it. */
        [[nodiscard]] PatternBoundary nextPatternBoundaryInBlock (const domain::Pattern& pattern,
                                                                  const BlockTransport& block) const noexcept;

        /** Not running, origin 0, nothing sounding. Also made by prepareToPlay. */
        void reset() noexcept;

        /** Steps into the pattern at the start of the last rendered part, 0 up to the step count;
            -1 while the player does not run. */
        double positionInPattern() const noexcept { return position; }

        double originPpq() const noexcept { return origin; }
        bool isRunning() const noexcept { return running; }

    private:
        struct Stretch;

        bool send (Stretch& part, double stepPosition, std::int32_t rank, const SequencerEvent& event) noexcept;
        void chaseRunningNote (const PlayedSteps& played, Stretch& part) noexcept;

        bool running = false;
        double origin = 0.0;              // quarters
        double expectedPosition = -1.0;   // steps: where the next part begins when play runs on
        bool lastTriplet = false;
        double position = -1.0;   // steps into the pattern
        bool gateOpen = false;
        double lastEventPosition = -1.0e300;   // steps
        std::int32_t lastEventRank = 0;        // 0 note-off at a step's start, 1 note-on, 2 note-off at its middle
    };
}
