// Finds the samples of the whole quarter notes inside an audio block, for the kick.
#pragma once

#include "processor/BlockTransport.h"

#include <cstdint>

namespace qarn
{
    /** Gives every whole quarter once, at the first sample at or after it, whatever the block
        size. It follows the pattern player's rules of continuity: a position that moves by 0.01
        quarters or more from where the last block ended starts it afresh (a beat at the first
        sample, or less than one sample before it, still counts), a host loop of whole quarters
        plays on, and a transport that cannot be used resets it.

        Threads: the audio thread only. Never allocates, locks or waits; every call is bounded. */
    class KickBeatTracker
    {
    public:
        /** What the audio callback passes: more hits in one block are not written. */
        static constexpr std::int32_t maxHitsPerBlock = 16;

        /** Audio thread. Writes the sample offsets of the block's beats in order and returns
            their count; a host loop end inside the block is tracked as two parts. */
        std::int32_t beatsInBlock (const BlockTransport& transport, std::int32_t* offsets, std::int32_t capacity) noexcept;

        /** Audio thread. One part that holds no loop end: appends after count offsets, with the
            part offset added, and returns the new count. A part that cannot be used
            (transportIsUsable in PatternPlayer.h) gives nothing and changes nothing. */
        std::int32_t beatsInPart (const BlockTransport& part, std::int32_t partOffset, std::int32_t* offsets,
                                  std::int32_t capacity, std::int32_t count) noexcept;

        void reset() noexcept;

    private:
        std::int64_t lastBeat = -1;   // the last whole quarter given as a hit
        double expectedPpq = -1.0;    // where the next block begins while play runs on
        bool running = false;
    };
}
