// The pattern's play state, shared between the message thread and the audio thread.
#pragma once

#include <cstdint>

namespace qarn
{
    /** armed: a plug-in waits for the host's transport to start the pattern. */
    enum class PatternPlayState : std::int32_t
    {
        stopped = 0,
        armed = 1,
        playing = 2
    };
}
