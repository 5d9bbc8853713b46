// The hardware link to the TD-3-MO: its MIDI input and output, one System Exclusive request at a
// time, the reply that matches it and the time-out.
#pragma once

#include "device/DeviceEvent.h"
#include "platform/Clock.h"
#include "platform/MidiPorts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qarn::device
{
    /** Owns the unit's input and output port, sends one System Exclusive request at a time, matches
        what the unit sends back to the request that waits, and gives up after 3000 ms on its clock.
        Everything that happens reaches the listener as one DeviceEvent on the message thread. The
        link keeps no retry, no queue and no knowledge of what a request means.

        Opening a port always closes the old one first, so a failed open leaves that side closed;
        the reason goes to the listener as one notice. Opening, closing or replacing a port leaves
        a waiting request waiting: it still ends by its reply or its time-out.

        The output is also lent to the clock thread and to the TD-3-MO pattern-port sender: they
        send through sendThroughOutput(), which holds the output lock for one message.

        Lock order: a sender takes its own lock first and then the output lock; the link takes no
        other lock while it holds the output lock, and never calls the listener with it held.

        Threads: everything on the message thread, except sendThroughOutput() (any thread) and the
        MIDI input callback (JUCE's MIDI input thread), which only copies what came and posts it
        to the message thread. */
    class DeviceConnection : private juce::MidiInputCallback,
                             private juce::Timer
    {
    public:
        /** How long a request waits for its reply, in ms on the link's clock. */
        static constexpr int replyWaitMs = 3000;

        /** The ports the link opens, and the clock its time-out reads; both must outlive the link. */
        DeviceConnection (platform::Clock& clock, platform::MidiPorts& ports);

        /** Stops the timer, closes the input, then the output; calls posted from the MIDI input
            thread that have not run yet then find no link and do nothing. */
        ~DeviceConnection() override;

        /** Receives every event; events raised while it is empty are lost. The user of the events
            (the device controller) puts its handler here and empties it when it goes. The link
            calls a copy, so a handler may replace the listener from inside. Message thread. */
        std::function<void (const DeviceEvent&)> listener;

        /** An empty identifier chooses no input: true, and the input stays closed. False, with a
            notice, when the port cannot be opened. */
        bool openInput (const juce::MidiDeviceInfo& port);

        /** The same for the output. */
        bool openOutput (const juce::MidiDeviceInfo& port);

        void closeInput();
        void closeOutput();

        bool isInputOpen() const noexcept { return input != nullptr; }
        bool isOutputOpen() const;

        /** The open ports' names and identifiers; empty when closed. */
        juce::MidiDeviceInfo inputDevice() const { return inputPort; }
        juce::MidiDeviceInfo outputDevice() const { return outputPort; }

        /** Sends one complete System Exclusive message (F0 ... F7) and, unless expected is none,
            waits for the reply of that kind: a sent event, then a reply or a timeout event later.
            Refused, with one notice and false, when no output is open, when a reply is expected
            and no input is open, while a reply is awaited, or when the bytes are not one complete
            message; a refusal sends nothing and changes nothing. */
        bool sendRequest (const std::vector<std::uint8_t>& request, ReplyKind expected);

        bool isWaitingForReply() const noexcept { return awaitedKind != none; }

        /** What the waiting request waits for; none when idle. */
        ReplyKind pendingKind() const noexcept { return awaitedKind; }

        /** The bytes of the waiting request; empty when idle. */
        const std::vector<std::uint8_t>& pendingRequest() const noexcept { return awaitedRequest; }

        /** 0 until the first request that waits, then 3000: the number the time-out sentence quotes. */
        int replyTimeoutMs() const noexcept { return timeoutMs; }

        /** What the reply timer does when it fires: once the clock has reached the end of the wait,
            ends it with one timeout event; before that, looks again later. Nothing while idle. The
            timer fires at most 100 ms apart while a reply is awaited, so a clock that moves in
            jumps (a test's manual clock) is noticed within that time; a test may call it itself. */
        void checkReplyTimeout();

        /** Any thread. Sends one message at once through the open output under the output lock;
            false (and nothing sent) when no output is open. */
        bool sendThroughOutput (const juce::MidiMessage& message);

        /** Whether a received message answers a request that waits for that kind: an identity
            reply for identityReply, any message of the unit's maker for makerSysEx, a message of
            the unit whose byte 7 is 78 for patternDump; nothing for none or any other value. Only
            the first bytes are looked at. */
        static bool replyMatches (int kind, const std::vector<std::uint8_t>& message);

        /** How the sentences name a reply kind: "a pattern dump (F0 00 20 32 00 01 0A 78 ...)" and
            so on; "nothing" for none and any other value. */
        static juce::String replyKindText (int kind);

    private:
        /** JUCE's MIDI input thread: posts notes and System Exclusive messages to the message
            thread; touches nothing of the link but its weak reference, takes no lock. */
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
        void timerCallback() override;

        void handleSysEx (const std::vector<std::uint8_t>& message);
        void emitEvent (const DeviceEvent& event);
        bool emitText (const juce::String& sentence);
        void emitUnitNote (int note, int velocity, double timeMs);
        void endWait();
        static juce::String openFailure (const juce::String& direction, const juce::MidiDeviceInfo& port);

        platform::Clock& clock;
        platform::MidiPorts& ports;
        std::unique_ptr<platform::MidiPorts::Input> input;
        std::unique_ptr<platform::MidiPorts::Output> output;   // replaced, closed and written only under outputLock
        juce::CriticalSection outputLock;
        juce::MidiDeviceInfo inputPort, outputPort;

        // The request state; message thread.
        ReplyKind awaitedKind = none;
        std::vector<std::uint8_t> awaitedRequest;
        int timeoutMs = 0;
        double waitEndsMs = 0.0;   // on the clock

        JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceConnection)

        // Made with the link, so that the MIDI input thread only copies it and never creates the
        // shared pointer behind it.
        const juce::WeakReference<DeviceConnection> self { this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceConnection)
    };
}
