// The hardware link to the TD-3-MO: its MIDI input and output.
#pragma once

#include "device/DeviceEvent.h"
#include "platform/Clock.h"
#include "platform/MidiPorts.h"

#include <functional>
#include <memory>

namespace qarn::device
{
    /** Owns the unit's input and output port. Opening a port always closes the old one first, so
        a failed open leaves that side closed; the reason goes to the listener as one notice.
        The output is also lent to the clock thread and to the TD-3-MO pattern-port sender: they
        send through sendThroughOutput(), which holds the output lock for one message.

        Lock order: a sender takes its own lock first and then the output lock; the link takes no
        other lock while it holds the output lock, and never calls the listener with it held.

        Threads: everything on the message thread, except sendThroughOutput() (any thread) and the
        MIDI input callback (JUCE's MIDI input thread). */
    class DeviceConnection : private juce::MidiInputCallback
    {
    public:
        /** The ports the link opens, and the clock its time-outs and note times read; both must
            outlive the link. */
        DeviceConnection (platform::Clock& clock, platform::MidiPorts& ports);
        ~DeviceConnection() override;

        /** Receives every event; events raised while it is empty are lost. Message thread. */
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

        /** Any thread. Sends one message at once through the open output under the output lock;
            false (and nothing sent) when no output is open. */
        bool sendThroughOutput (const juce::MidiMessage& message);

    private:
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
        void emitNotice (const juce::String& sentence);
        static juce::String openFailure (const juce::String& direction, const juce::MidiDeviceInfo& port);

        platform::Clock& clock;
        platform::MidiPorts& ports;
        std::unique_ptr<platform::MidiPorts::Input> input;
        std::unique_ptr<platform::MidiPorts::Output> output;   // replaced, closed and written only under outputLock
        juce::CriticalSection outputLock;
        juce::MidiDeviceInfo inputPort, outputPort;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceConnection)
    };
}
