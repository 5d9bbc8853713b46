// The MIDI ports the system talks through: JUCE's devices, or named virtual ports in tests.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace qarn::platform
{
    /** Lists the MIDI inputs and outputs and opens them by identifier. Every class that talks to
        hardware (the link to the unit, the clock and pattern-port senders, the processor's inputs)
        is handed the ports it uses, so a test can hand in virtual ports instead of the machine's.

        Threads: listing and opening on the message thread; an open output may be written from any
        one thread at a time; an open input calls its callback on a MIDI input thread. */
    class MidiPorts
    {
    public:
        /** An open output. Closed when destroyed. */
        class Output
        {
        public:
            virtual ~Output() = default;
            virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
        };

        /** An open input; it calls its callback only between start() and stop(). When stop() or
            the destructor returns, no call of the callback is running or will start. */
        class Input
        {
        public:
            virtual ~Input() = default;
            virtual void start() = 0;
            virtual void stop() = 0;
        };

        virtual ~MidiPorts() = default;

        virtual juce::Array<juce::MidiDeviceInfo> availableInputs() = 0;
        virtual juce::Array<juce::MidiDeviceInfo> availableOutputs() = 0;

        /** nullptr when no input has that identifier or it cannot be opened. The input is not
            started; the callback must outlive it. JUCE's devices pass the juce::MidiInput as the
            source, virtual ports pass nullptr. */
        virtual std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;

        /** nullptr when no output has that identifier or it cannot be opened. */
        virtual std::unique_ptr<Output> openOutput (const juce::String& identifier) = 0;

        /** The machine's MIDI devices through JUCE. Lives for the whole process. */
        static MidiPorts& machine();
    };
}
