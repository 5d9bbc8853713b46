// MIDI ports in memory, for tests: named ports that a test plugs in, unplugs and feeds.
#pragma once

#include "platform/Clock.h"
#include "platform/MidiPorts.h"

#include <memory>
#include <vector>

namespace qarn::platform
{
    /** A stand-in for the machine's MIDI devices. Ports appear when plugged and vanish when
        unplugged; a port open at that moment goes dead like a pulled cable: its input hears
        nothing more and what is sent to its output is lost. Everything sent to a plugged output is
        kept with its time, so a test can read what went out.

        Threads: every operation may be called from any thread. feed() calls the callbacks of the
        started inputs on the calling thread, which so stands in for JUCE's MIDI input thread. */
    class VirtualMidiPorts final : public MidiPorts
    {
    public:
        /** One message that reached an output, with the time it was sent on the ports' clock. */
        struct Sent
        {
            juce::MidiMessage message;
            double timeMs = 0.0;
        };

        /** Sends are stamped with the given clock's time; the clock must outlive the ports and every
            port they opened. */
        explicit VirtualMidiPorts (const Clock& clock = Clock::machine());
        ~VirtualMidiPorts() override;

        void plugInput (const juce::String& name, const juce::String& identifier);
        void plugOutput (const juce::String& name, const juce::String& identifier);

        /** Removes the input and the output with that identifier; their open ports go dead. */
        void unplug (const juce::String& identifier);

        /** Hands the message to every started, open input with that identifier; false when none
            took it. */
        bool feed (const juce::String& identifier, const juce::MidiMessage& message);

        /** Everything sent to the output with that identifier so far, oldest first. */
        std::vector<Sent> sentTo (const juce::String& identifier) const;

        /** Waits until at least count messages were sent to the output; false after timeoutMs. */
        bool waitForSent (const juce::String& identifier, std::size_t count, int timeoutMs) const;

        /** How many inputs and outputs with that identifier are open now. */
        int openPorts (const juce::String& identifier) const;

        /** How many times a port with that identifier was opened so far. */
        int timesOpened (const juce::String& identifier) const;

        juce::Array<juce::MidiDeviceInfo> availableInputs() override;
        juce::Array<juce::MidiDeviceInfo> availableOutputs() override;
        std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
        std::unique_ptr<Output> openOutput (const juce::String& identifier) override;

        struct State;

    private:
        std::shared_ptr<State> state;
    };
}
