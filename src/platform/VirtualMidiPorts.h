// MIDI ports in memory, for tests: named ports that a test plugs in, unplugs and feeds.
#pragma once

#include "platform/Clock.h"
#include "platform/MidiPorts.h"

#include <functional>
#include <memory>
#include <vector>

namespace qarn::platform
{
    /** A stand-in for the machine's MIDI devices. Ports appear when plugged and vanish when
        unplugged; a port open at that moment goes dead like a pulled cable: its input hears
        nothing more and what is sent to its output is lost. Everything sent to a plugged output is
        kept with its time, so a test can read what went out, and is handed to the output's
        listener, so that a simulated device can answer it. A listed port can be made to refuse
        every open, as a device held by another program does.

        Threads: every operation may be called from any thread. feed() calls the callbacks of the
        started inputs on the calling thread, which so stands in for JUCE's MIDI input thread; a
        listener runs on the thread that sent the message. */
    class VirtualMidiPorts final : public MidiPorts
    {
    public:
        /** One message that reached an output, with the time it was sent on the ports' clock. */
        struct Sent
        {
            juce::MidiMessage message;
            double timeMs = 0.0;
        };

        /** Called with every message that reaches a plugged output, on the sending thread, after
            the message is kept and with none of the ports' locks held, so it may feed an input. */
        using SentListener = std::function<void (const Sent& sent)>;

        /** Sends are stamped with the given clock's time; the clock must outlive the ports and every
            port they opened. */
        explicit VirtualMidiPorts (const Clock& clock = Clock::machine());
        ~VirtualMidiPorts() override;

        void plugInput (const juce::String& name, const juce::String& identifier);
        void plugOutput (const juce::String& name, const juce::String& identifier);

        /** Removes the input and the output with that identifier; their open ports go dead. */
        void unplug (const juce::String& identifier);

        /** Replaces the listener of the outputs with that identifier; an empty function removes
            it. Returns once a call of the old listener under way on another thread has ended, so
            the listener's owner may go away after removing it (never call it from inside the
            listener). */
        void setSentListener (const juce::String& identifier, SentListener listener);

        /** While set, a listed input or output with that identifier stays listed but every open
            of it fails. Ports already open stay open. */
        void refuseToOpen (const juce::String& identifier, bool refuse = true);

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
