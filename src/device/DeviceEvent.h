// What the hardware link reports to its listener.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace qarn::device
{
    enum DeviceEventKind : int
    {
        sent = 0,
        reply = 1,
        unmatchedSysEx = 2,
        timeout = 3,
        notice = 4,
        unitNote = 5
    };

    /** The reply a request waits for. */
    enum ReplyKind : int
    {
        none = 0,
        identityReply = 1,
        makerSysEx = 2,
        patternDump = 3
    };

    /** One event of the link. bytes hold a sent request or a whole received System Exclusive
        message (F0 to F7); requestKind is the kind a reply matched, none otherwise; note, velocity
        and timeMs (ms) belong to notes from the unit. */
    struct DeviceEvent
    {
        int kind = notice;
        std::vector<std::uint8_t> bytes;
        int requestKind = none;
        juce::String text;
        int note = 0;
        int velocity = 0;
        double timeMs = 0.0;

        bool operator== (const DeviceEvent&) const = default;
    };
}
