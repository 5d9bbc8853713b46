// What the hardware link must make of any bytes its input delivers: the properties a fuzz target
// checks, usable from a test as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qarn::test
{
    /** Feeds any bytes to a hardware link's input as a unit would send them, from a thread that
        stands in for the MIDI input thread, with a request waiting, and checks what the link made
        of them. The first byte chooses what the request awaits (its value modulo 5: nothing, an
        identity reply, any of the maker's messages, a pattern dump, a kind no message matches);
        the rest is cut into messages, each a length byte (0 to 255; 0 gives no message) and that
        many bytes.

        The properties: the input thread never waits for the message thread; every System
        Exclusive message comes back as one event with exactly its bytes, in order; the first one
        that matches the awaited kind ends the wait as its reply, and no other message does;
        every note message with both its data bytes comes back as one unit note, and nothing
        else; a wait that no message ended still awaits the same request and ends in one time-out.

        Returns the first property that does not hold, with the message's index, or empty. Message
        thread, with JUCE's message manager running. */
    std::string checkLinkInput (const std::uint8_t* data, std::size_t size);
}
