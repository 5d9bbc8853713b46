// The transport of one audio block, or of one part of a block split at a loop or pattern end.
#pragma once

#include <cstdint>

namespace qarn
{
    /** What the pattern player and the kick tracker follow: the host's transport or the
        processor's own clock, presented alike. Positions are in quarter notes. */
    struct BlockTransport
    {
        bool playing = false;          // the pattern clock runs in this block
        double ppqPosition = 0.0;      // quarters at the first sample of the block or part
        double bpm = 120.0;            // 120 while not playing
        double sampleRate = 44100.0;   // Hz
        std::int32_t numSamples = 0;   // samples in this block or part
        bool looping = false;          // the host loops and its loop end lies after its start
        double loopStartPpq = 0.0;
        double loopEndPpq = 0.0;

        bool operator== (const BlockTransport&) const noexcept = default;
    };
}
