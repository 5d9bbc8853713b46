// One timed note event of the pattern player.
#pragma once

#include <cstdint>

namespace qarn
{
    /** A note-on or note-off at a sample of the block. A block holds at most 64, sorted by sample
        with note-offs first at equal samples (eventBefore in PatternPlayer.h). */
    struct SequencerEvent
    {
        static constexpr std::int32_t noteOff = 0;
        static constexpr std::int32_t noteOn = 1;

        std::int32_t sampleOffset = 0;   // sample inside the block
        std::int32_t kind = noteOff;
        std::int32_t note = 0;      // MIDI note (pattern pitch + 12); 0 in note-offs, which end whatever sounds
        std::uint8_t accent = 0;    // the note step's accent byte (note-ons)
        std::uint8_t slideIn = 0;   // 1: reached legato from a sliding note still sounding, so glide, don't retrigger
        std::int32_t step = 0;      // the pattern step whose timing made the event; 0 for the note-off of a stop or jump
        std::uint8_t slide = 0;     // the note-on's own step slides (controller 102 in the "TB-03 with CC 102" style)

        bool operator== (const SequencerEvent&) const noexcept = default;
    };
}
