// Timed MIDI from the audio thread to one output, sent on a thread of its own when it falls due.
#pragma once

#include "device/SenderWait.h"
#include "platform/Clock.h"
#include "platform/MidiPorts.h"
#include "platform/WakeSignal.h"
#include "realtime/SpscQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qarn::device
{
    /** Carries short messages (pattern notes, knob controller changes) to a MIDI output, or to a
        sink function, at the millisecond they are due plus the user's delay. Entries leave in
        push order: one that is not due yet holds back every later one. A note-on that is more
        than 150 ms late when its turn comes is dropped so that no stale note sounds; its note-off
        still goes out. Every note it switched on is remembered, and stop() switches them off.

        Destination states: none; configured but not active (the port did not open or went away);
        active (open, and the passes run: on the sender's thread, or called by its owner).

        Due times and the lateness of a note are read on the clock the sender is given, which must
        be the one the pushed times come from.

        Threads: push() on the audio thread (wait-free, allocates nothing; it posts the wake of a
        sender asleep on an empty queue, which takes no lock); the sending loop on
        the thread "Vantorel pattern port"; setPort(), setSink(), open(), stop() and the destructor
        on the message thread; sendWhileActive() on the clock thread. isConfigured(), isActive()
        and delayMs from any thread. */
    class PatternPortSender : private juce::Thread
    {
    public:
        /** One queue entry: 1 to 3 MIDI bytes due at timeMs on the sender's clock, before the delay. */
        struct TimedMidiMessage
        {
            std::array<std::uint8_t, 3> bytes {};
            std::uint8_t length = 0;
            double timeMs = 0.0;
        };

        using Sink = std::function<void (const juce::MidiMessage&)>;

        static constexpr int queueSlots = 1024;   // 1023 entries wait at most
        static constexpr int stopTimeoutMs = 2000;
        static constexpr double lateNoteOnMs = 150.0;
        /** The longest an empty queue's thread sleeps: a push wakes it at once. */
        static constexpr int idleWaitMs = 250;

        /** Who runs the sending loop's passes: the sender's own thread, or the owner calling
            runPass() (a test stepping a manual clock; the thread then never starts). */
        enum class Passes
        {
            ownThread,
            calledByOwner
        };

        /** The clock and the ports must outlive the sender. */
        PatternPortSender (platform::Clock& clock, platform::MidiPorts& ports, Passes passes = Passes::ownThread);
        ~PatternPortSender() override;

        /** Message thread. Hands the passes to the owner (the thread ends first) or back to the
            sender's own thread (started when the destination is open). */
        void setPasses (Passes whoRunsPasses);

        /** Audio thread. Appends one message; a count other than 1 to 3, or a full queue, drops it. */
        void push (const std::uint8_t* bytes, int count, double timeMs) noexcept;

        /** An empty identifier switches the sender off (false). The port already open and active:
            true at once. Otherwise stops (held notes get note-offs on the old destination), takes
            the port and returns whether it opened. */
        bool setPort (const juce::MidiDeviceInfo& newPort);

        /** Sends to the function instead of a port, under the port {name, "@sink"}; an empty
            function switches the sender off. The function runs on the sender's thread. */
        void setSink (const juce::String& portName, Sink newSink);

        /** Opens the chosen destination and starts the thread; false (and a line in the log) when
            the port cannot be opened. */
        bool open();

        /** Ends the thread (within 2000 ms), sends a note-off for every held note and closes the
            output. Queued entries stay for the next start. */
        void stop();

        /** One pass of the sending loop at the clock's time: the oldest entry, once due, is sent (a
            note-on more than 150 ms late is dropped instead) and the next pass follows at once;
            otherwise the wait before the next pass: with nothing queued, until the next push
            (at most idleWaitMs), the whole
            milliseconds of the smaller of the time left - 1 and 2 while 1.5 ms or more are left,
            else a yield. The sender's thread, or its owner while the thread does not run. */
        SenderWait runPass();

        /** Clock thread. Sends one message at once through the open output while the sender is
            active (never to a sink); false when nothing went out. */
        bool sendWhileActive (const juce::MidiMessage& message);

        juce::MidiDeviceInfo getPort() const;
        bool isConfigured() const noexcept { return configured.load(); }
        bool isActive() const noexcept { return active.load(); }
        bool isRunning() const { return isThreadRunning(); }

        /** The sender's own log of problems, oldest first (the last 16 lines). */
        juce::StringArray getLog() const;

        /** Added to every due time, in ms (-100 to 300 from the processor). */
        std::atomic<double> delayMs { 0.0 };

    private:
        void run() override;
        void sleepUntilPushed (int ms);
        /** Ends the sender's thread, waking it first if it sleeps for a push. */
        void endThread();
        void send (const TimedMidiMessage& entry);
        void addToLog (const juce::String& line);

        platform::Clock& clock;
        platform::MidiPorts& ports;
        Passes passes;   // message thread
        realtime::SpscQueue<TimedMidiMessage, queueSlots> fifo;
        std::unique_ptr<platform::MidiPorts::Output> output;
        juce::CriticalSection lock;   // guards output, sink, port and the log
        Sink sink;
        juce::MidiDeviceInfo port;
        std::atomic<bool> configured { false };
        std::atomic<bool> active { false };
        platform::WakeSignal wake;                    // posted by a push while the thread sleeps
        std::atomic<bool> sleeping { false };         // the thread sleeps, or is about to, on wake
        std::array<std::uint64_t, 32> heldNotes {};   // word 2 x channel + note / 64, bit note % 64
        juce::StringArray log;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternPortSender)
    };
}
