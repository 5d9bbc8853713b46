// The hardware link's input, checked against what it must make of any bytes.
#include "support/LinkInputProperties.h"

#include "device/DeviceConnection.h"
#include "domain/PatternText.h"
#include "platform/VirtualMidiPorts.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace qarn::test
{
    namespace
    {
        using Bytes = std::vector<std::uint8_t>;

        /** What the link should report for one message, given whether a wait is still open. */
        struct Expected
        {
            int kind = -1;   // -1: nothing
            int requestKind = device::none;
            int note = 0, velocity = 0;
        };

        // Models the link one message at a time. waiting carries over from call to call, so
        // messages must be passed in the order they were fed, and none may be empty because
        // front() is read at once.
        Expected expectedFor (const Bytes& message, device::ReplyKind awaited, bool& waiting)
        {
            Expected expected;
            if (message.front() == 0xf0)
            {
                if (waiting && device::DeviceConnection::replyMatches (awaited, message))
                {
                    // The first match closes the wait, so a second matching message is expected as
                    // unmatchedSysEx.
                    waiting = false;
                    expected.kind = device::reply;
                    expected.requestKind = awaited;
                }
                else
                {
                    expected.kind = device::unmatchedSysEx;
                }
                return expected;
            }

            // Drops the channel from the status byte: 0x93 counts as 0x90, a note-on.
            const auto type = message.front() & 0xf0;
            if ((type == 0x80 || type == 0x90) && message.size() >= 3 && message[1] < 0x80 && message[2] < 0x80)
            {
                expected.kind = device::unitNote;
                expected.note = message[1];
                // A note-off reports velocity 0 whatever its third byte holds: 80 3c 40 gives note
                // 60 with velocity 0, the same as 90 3c 00.
                expected.velocity = type == 0x90 ? message[2] : 0;
            }
            return expected;
        }

        std::string at (std::size_t index, const Bytes& message)
        {
            // Shows at most 16 bytes, so that a message of up to 255 bytes keeps the failure text
            // readable.
            return " (message " + std::to_string (index) + ": " + domain::hexBytes (message.data(), std::min<std::size_t> (message.size(), 16)) + (message.size() > 16 ? " ..." : "") + ")";
        }
    }

    std::string checkLinkInput (const std::uint8_t* data, std::size_t size)
    {
        if (data == nullptr || size == 0)
            return {};

        constexpr device::ReplyKind kinds[] = { device::none, device::identityReply, device::makerSysEx, device::patternDump, static_cast<device::ReplyKind> (7) };
        // For example, a first byte of 13 gives index 3, a pattern dump.
        const auto awaited = kinds[data[0] % 5];
        const Bytes request { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x00, 0x00, 0xf7 };

        std::vector<Bytes> messages;
        // Cuts the rest into messages. After the first byte, 03 90 3c 64 00 05 f0 f7 gives two: 90
        // 3c 64, then f0 f7, because the zero length adds nothing and the length of 5 is clipped
        // to the two bytes left.
        for (std::size_t i = 1; i < size;)
        {
            const std::size_t length = data[i++];
            const auto end = std::min (size, i + length);
            if (end > i)
                messages.emplace_back (data + i, data + end);
            i = end;
        }

        // The link and its ports share this clock, which the test moves itself, so the time-out
        // check at the end needs no real waiting.
        platform::ManualClock clock;
        platform::VirtualMidiPorts ports { clock };
        ports.plugInput ("TD-3-MO", "in");
        ports.plugOutput ("TD-3-MO", "out");
        device::DeviceConnection link { clock, ports };
        std::vector<device::DeviceEvent> events;
        link.listener = [&events] (const device::DeviceEvent& event)
        { events.push_back (event); };
        if (! link.openInput ({ "TD-3-MO", "in" }) || ! link.openOutput ({ "TD-3-MO", "out" }))
            return "the ports open";
        if (awaited != device::none && ! link.sendRequest (request, awaited))
            return "the request is sent";
        // Drops whatever opening the ports and sending the request reported, so that the first
        // event left belongs to the first message fed.
        events.clear();

        // The message thread delivers nothing until the input thread has fed every message: an
        // input thread that waited for it would never end.
        std::thread input ([&]
                           {
            for (const auto& message : messages)
                ports.feed ("in", juce::MidiMessage (message.data(), static_cast<int> (message.size()))); });
        // Joining first means every message has been fed before any event is delivered. The pump
        // then gets the largest limit, since its default of 10000 could cut a long input short.
        input.join();
        (void) dispatchPendingMessages (std::numeric_limits<int>::max());

        // Starts in the state the link should be in after the request; expectedFor clears it at
        // the matching reply, and the checks after the loop compare the link with it.
        auto waiting = awaited != device::none;
        // Counts events while i counts messages. A message that should give no event moves only i
        // on, so a stray event shows up as a mismatch at a later message or as a leftover after
        // the loop.
        std::size_t next = 0;
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            const auto expected = expectedFor (messages[i], awaited, waiting);
            if (expected.kind < 0)
                continue;
            if (next >= events.size())
                return "every System Exclusive and note message gives an event" + at (i, messages[i]);
            const auto& event = events[next++];
            if (event.kind != expected.kind || event.requestKind != expected.requestKind)
                return "the event is of the kind the message and the wait call for" + at (i, messages[i]);
            if (expected.kind == device::unitNote)
            {
                // A unit note also has to leave bytes empty; only System Exclusive events carry
                // the raw message.
                if (event.note != expected.note || event.velocity != expected.velocity || ! event.bytes.empty())
                    return "a unit note carries the note and the velocity of a note-on" + at (i, messages[i]);
            }
            else if (event.bytes != messages[i])
            {
                return "a System Exclusive event carries exactly the message's bytes" + at (i, messages[i]);
            }
        }
        if (next != events.size())
            return "no other message gives an event";
        // The pending request is compared only while a wait is open.
        if (link.isWaitingForReply() != waiting || (waiting && link.pendingRequest() != request))
            return "a wait that no message matched still awaits the same request";

        events.clear();
        // Moves on by exactly the wait time, so the link has to treat reaching the limit as timed
        // out.
        clock.advance (device::DeviceConnection::replyWaitMs);
        link.checkReplyTimeout();
        // The second call must add nothing: one event is expected if a wait was open, and none if
        // it had ended or never began.
        link.checkReplyTimeout();
        if (events.size() != (waiting ? 1u : 0u) || (waiting && events[0].kind != device::timeout))
            return "an open wait ends in one time-out";
        return {};
    }
}
