// The hardware link to the TD-3-MO: its ports, requests, replies and time-out.
#include "device/DeviceConnection.h"

#include "domain/PatternDump.h"
#include "domain/PatternText.h"

#include <algorithm>
#include <cmath>

namespace qarn::device
{
    namespace
    {
        /** The longest the reply timer sleeps between two looks at the clock, in ms. */
        constexpr int timerLookMs = 100;

        // Port names may contain spaces, so the quotes show where a name starts and ends in a
        // sentence.
        juce::String quoted (const juce::String& name)
        {
            return "\"" + name + "\"";
        }

        juce::String hexText (const std::vector<std::uint8_t>& bytes)
        {
            return juce::String (domain::hexBytes (bytes));
        }

        // MIDI data bytes have the top bit clear: 7F is one, while 80 is already a status byte.
        bool isDataByte (std::uint8_t byte) noexcept
        {
            return byte < 0x80;
        }
    }

    DeviceConnection::DeviceConnection (platform::Clock& timeSource, platform::MidiPorts& midiPorts)
        : clock (timeSource),
          ports (midiPorts)
    {
    }

    DeviceConnection::~DeviceConnection()
    {
        // The timer goes first so that no time-out is raised by a link that is closing. Closing
        // the ports raises no event either, so the listener is not called from here.
        stopTimer();
        closeInput();
        closeOutput();
        // The input is closed, so no MIDI input thread copies the weak reference any more.
        masterReference.clear();
    }

    bool DeviceConnection::openInput (const juce::MidiDeviceInfo& port)
    {
        // The old port is closed even when the new identifier is empty or the open then fails;
        // inputPort stays empty in both cases.
        JUCE_ASSERT_MESSAGE_THREAD
        closeInput();
        if (port.identifier.isEmpty())
            return true;

        auto opened = ports.openInput (port.identifier, *this);
        if (opened == nullptr)
        {
            (void) emitText (openFailure ("input", port));
            return false;
        }

        // Received messages reach handleSysEx() through the message queue, so they are handled
        // after this method has returned, when inputPort already names the new port.
        input = std::move (opened);
        inputPort = port;
        input->start();
        return true;
    }

    bool DeviceConnection::openOutput (const juce::MidiDeviceInfo& port)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        closeOutput();
        if (port.identifier.isEmpty())
            return true;

        // Opened into a local without the lock, so a slow device does not hold up the threads that
        // send through sendThroughOutput().
        auto opened = ports.openOutput (port.identifier);
        if (opened == nullptr)
        {
            (void) emitText (openFailure ("output", port));
            return false;
        }

        {
            const juce::ScopedLock hold (outputLock);
            output = std::move (opened);
        }
        // Needs no lock, because only the message thread reads or writes the port's description;
        // the lock guards the output pointer alone.
        outputPort = port;
        return true;
    }

    void DeviceConnection::closeInput()
    {
        // Destroying the port waits for a callback that is under way.
        if (input != nullptr)
            input->stop();
        // inputPort is cleared along with the port, so later sentences do not name an input that
        // is closed.
        input.reset();
        inputPort = {};
    }

    void DeviceConnection::closeOutput()
    {
        {
            // A sender on another thread either finishes its message before the output is
            // destroyed or finds a null pointer afterwards.
            const juce::ScopedLock hold (outputLock);
            output.reset();
        }
        outputPort = {};
    }

    bool DeviceConnection::isOutputOpen() const
    {
        const juce::ScopedLock hold (outputLock);
        return output != nullptr;
    }

    bool DeviceConnection::sendThroughOutput (const juce::MidiMessage& message)
    {
        // The check and the send share one hold of the lock; released in between, the output could
        // be closed after the check.
        const juce::ScopedLock hold (outputLock);
        if (output == nullptr)
            return false;
        output->sendMessageNow (message);
        return true;
    }

    //==============================================================================
    bool DeviceConnection::sendRequest (const std::vector<std::uint8_t>& request, ReplyKind expected)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        // The output and input change only on this thread, so what is checked here still holds
        // when the message goes out.
        if (! isOutputOpen())
            return emitText ("Nothing sent: no MIDI output is chosen.");
        // A message that expects no reply passes without an input.
        if (expected != none && ! isInputOpen())
            return emitText ("Nothing sent: no MIDI input is chosen, so a reply could not be heard.");
        // A waiting request holds back every other one, even one that expects no reply.
        if (isWaitingForReply())
            return emitText ("Nothing sent: still waiting for " + replyKindText (awaitedKind) + " to " + hexText (awaitedRequest) + ". Wait for it to arrive or time out.");
        // The size is tested first because front() and back() need a byte to read. F0 F7 is the
        // shortest message that passes; the bytes in between are not examined.
        if (request.size() < 2 || request.front() != 0xf0 || request.back() != 0xf7)
            return emitText ("Nothing sent: not a complete SysEx message (" + hexText (request) + ").");

        (void) sendThroughOutput (juce::MidiMessage (request.data(), static_cast<int> (request.size()), 0.0));

        DeviceEvent event;
        event.kind = sent;
        event.bytes = request;
        event.text = "Sent to " + quoted (outputPort.name);
        emitEvent (event);

        if (expected != none)
        {
            // Setting the wait after the send misses no reply, as long as the listener runs no
            // message loop of its own: incoming messages are posted to this thread and handled
            // once this method has returned.
            awaitedKind = expected;
            awaitedRequest = request;
            timeoutMs = replyWaitMs;
            waitEndsMs = clock.nowMs() + replyWaitMs;
            // The smaller of 3000 and 100, so the first look comes after 100 ms and
            // checkReplyTimeout() sets the later ones.
            startTimer (std::min (replyWaitMs, timerLookMs));
        }
        return true;
    }

    void DeviceConnection::timerCallback()
    {
        checkReplyTimeout();
    }

    void DeviceConnection::checkReplyTimeout()
    {
        // A JUCE timer repeats until stopped, so it is stopped first and started again only if the
        // wait goes on.
        JUCE_ASSERT_MESSAGE_THREAD
        stopTimer();
        if (! isWaitingForReply())
            return;

        const auto left = waitEndsMs - clock.nowMs();
        if (left > 0.0)
        {
            // Rounded up so that the timer does not aim short of the end: 42.3 ms left gives 43,
            // 2900 gives 100, and 0.2 gives 1.
            startTimer (std::clamp (static_cast<int> (std::ceil (left)), 1, timerLookMs));
            return;
        }

        // The ports as they are now: they may have changed, or closed, since the request went out.
        const auto sentence = "No reply within " + juce::String (timeoutMs) + " ms. Sent " + hexText (awaitedRequest) + " to " + quoted (outputPort.name) + ", listening on " + quoted (inputPort.name) + " for " + replyKindText (awaitedKind) + ". The unit may not answer this message, or may be on another port.";
        // Comes after the sentence, which still needs the request and its kind, and before the
        // event, so that a listener may send its next request from inside the handler.
        endWait();

        DeviceEvent event;
        event.kind = timeout;
        event.text = sentence;
        emitEvent (event);
    }

    // Setting the kind to none is what makes the link idle. timeoutMs and waitEndsMs keep their
    // old values, which nothing reads as a wait while the kind is none.
    void DeviceConnection::endWait()
    {
        stopTimer();
        awaitedKind = none;
        awaitedRequest.clear();
    }

    //==============================================================================
    void DeviceConnection::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();
        if (data == nullptr || size < 1)
            return;

        const auto status = data[0];
        if (status == 0xf0)
        {
            // Copied because the message belongs to the caller and the bytes are needed after this
            // callback has returned.
            std::vector<std::uint8_t> bytes (data, data + size);
            juce::MessageManager::callAsync ([link = self, bytes = std::move (bytes)]
                                             {
                // Null once the link has been destroyed. This runs on the message thread, where
                // the link is also destroyed, so it cannot go between the check and the call.
                if (auto* connection = link.get())
                    connection->handleSysEx (bytes); });
            return;
        }

        // A note message needs both its data bytes; a cut-off or garbled one is not a note.
        const auto type = status & 0xf0;
        // The mask dropped the channel, so notes on all 16 channels pass: 93 counts as 90. Other
        // message types end here without an event.
        if ((type != 0x80 && type != 0x90) || size < 3 || ! isDataByte (data[1]) || ! isDataByte (data[2]))
            return;

        const int note = data[1];
        // Velocity 0 stands for a release, whether it came as a note-off or as a note-on with
        // velocity 0. So 90 3C 64 gives note 60 at 100, and 80 3C 40 gives note 60 at 0.
        const int velocity = type == 0x90 ? data[2] : 0;
        // JUCE stamps incoming messages in seconds, so 12.5 becomes 12500 ms.
        const auto timeMs = message.getTimeStamp() * 1000.0;
        juce::MessageManager::callAsync ([link = self, note, velocity, timeMs]
                                         {
            if (auto* connection = link.get())
                connection->emitUnitNote (note, velocity, timeMs); });
    }

    void DeviceConnection::handleSysEx (const std::vector<std::uint8_t>& message)
    {
        DeviceEvent event;
        event.bytes = message;

        if (isWaitingForReply() && replyMatches (awaitedKind, message))
        {
            // Kept aside because endWait() resets the kind to none. The wait ends before the event
            // goes out, so the listener already finds the link idle and can send again.
            const auto matched = awaitedKind;
            endWait();
            event.kind = reply;
            event.requestKind = matched;
            event.text = "Reply on " + quoted (inputPort.name);
        }
        else
        {
            // A waiting request waits on, its time-out unchanged.
            event.kind = unmatchedSysEx;
            event.text = "On " + quoted (inputPort.name) + ", not matched to a pending request (a multi-message dump arrives this way after its first message)";
        }
        emitEvent (event);
    }

    void DeviceConnection::emitUnitNote (int note, int velocity, double timeMs)
    {
        DeviceEvent event;
        event.kind = unitNote;
        event.note = note;
        event.velocity = velocity;
        event.timeMs = timeMs;
        emitEvent (event);
    }

    void DeviceConnection::emitEvent (const DeviceEvent& event)
    {
        // A copy runs, so that a handler that replaces the listener is not destroyed while it runs.
        if (const auto call = listener)
            call (event);
    }

    // Returns false every time, so a refusing caller can report the reason and return in one
    // statement.
    bool DeviceConnection::emitText (const juce::String& sentence)
    {
        DeviceEvent event;
        event.kind = notice;
        event.text = sentence;
        emitEvent (event);
        return false;
    }

    //==============================================================================
    bool DeviceConnection::replyMatches (int kind, const std::vector<std::uint8_t>& message)
    {
        // The kinds overlap: a pattern dump opens with the maker's bytes F0 00 20 32, so it also
        // answers a request that waits for makerSysEx.
        switch (kind)
        {
        case identityReply: return domain::isIdentityReply (message.data(), message.size());
        case makerSysEx: return domain::isMakerSysEx (message.data(), message.size());
        case patternDump: return domain::isPatternDump (message.data(), message.size());
        default: return false;
        }
    }

    juce::String DeviceConnection::replyKindText (int kind)
    {
        // These phrases are set into sentences after "waiting for" and "for", so a new one has to
        // read well in both places.
        switch (kind)
        {
        case identityReply: return "an identity reply";
        case makerSysEx: return "Behringer SysEx (F0 00 20 32 ...)";
        case patternDump: return "a pattern dump (F0 00 20 32 00 01 0A 78 ...)";
        default: return "nothing";
        }
    }

    juce::String DeviceConnection::openFailure (const juce::String& direction, const juce::MidiDeviceInfo& port)
    {
        // The identifier stands beside the name because two ports can have the same name. The
        // Windows hint is part of the text on every platform.
        return "Could not open MIDI " + direction + " " + quoted (port.name) + " (id " + port.identifier + "). It may have been unplugged; press rescan (midi panel)." + " On Windows a MIDI port can usually be used by one program at a time: if your DAW or another app"
                                                                                                                                                                         " has the TD-3-MO enabled in its MIDI settings, switch it off there, then try again.";
    }
}
