// MIDI clock to the unit, the TB-03 and further outputs, on a thread of its own.
#pragma once

#include "device/DeviceConnection.h"
#include "device/PatternPortSender.h"
#include "device/SenderWait.h"
#include "platform/Clock.h"
#include "platform/MidiPorts.h"
#include "realtime/ClockTransportSnapshot.h"
#include "session/ClockSchedule.h"
#include "session/SessionState.h"

#include <atomic>
#include <memory>
#include <vector>

namespace qarn::device
{
    /** Follows the transport the audio thread publishes and sends single real-time bytes (FA on a
        bar line, one F8 per tick, FC) to every target: "@td3" through the hardware link's output,
        "@tb03" through the TB-03 pattern-port sender's output while that sender is active, and any
        other identifier through an output of its own. A target whose device is missing stays in
        the list without an output and is picked up again by rescanTargets().

        The position between two published blocks is extrapolated on the clock the sender is
        given, which must be the one the transport's block times come from.

        Lock order: targetsLock first, then the link's output lock or the TB-03 sender's lock, never
        both at once. Devices are opened and closed outside targetsLock.

        Threads: the loop on "Vantorel MIDI clock"; setEnabled(), setTargets(), rescanTargets(),
        isTargetOpen() and the destructor on the message thread; delayMs from any thread. */
    class ClockSender : private juce::Thread
    {
    public:
        static constexpr int stopTimeoutMs = 2000;

        /** The clock and the ports must outlive the sender. */
        ClockSender (ClockTransportSnapshot& transport, DeviceConnection& link, PatternPortSender& tb03,
                     platform::Clock& clock, platform::MidiPorts& ports);
        ~ClockSender() override;

        /** Starts or stops the clock thread; nothing when already so. A running clock sends FC as
            the thread ends. */
        void setEnabled (bool on);
        bool isEnabled() const { return isThreadRunning(); }

        /** Replaces the targets. Outputs already open for a listed identifier are kept. */
        void setTargets (const std::vector<SessionState::ClockTarget>& targets);

        /** Closes the outputs of targets whose device has gone and opens those that are back;
            true when anything changed. */
        bool rescanTargets();

        /** True for "@td3" and "@tb03"; for any other identifier, whether an extra target with it
            has an open output (a device that was unplugged counts as open until rescanTargets()
            closes it). Message thread. */
        bool isTargetOpen (const juce::String& identifier) const;

        /** One pass of the clock loop at the clock's time: reads the transport, sends the bytes
            that are due and returns the wait before the next pass: 4 ms while idle, stale or
            without a usable due time; while a tick is awaited, the whole milliseconds of the
            smaller of the time left - 1 and 4 when 1.5 ms or more are left, a yield when less,
            none once it is due. The clock thread, or a test while the thread does not run. */
        SenderWait runPass();

        /** The loop's end: FC when the clock runs, then idle. The clock thread as it ends, or a
            test while the thread does not run. */
        void finishPasses();

        /** Added to the clock's timing, in ms; positive is later. */
        std::atomic<double> delayMs { 0.0 };

    private:
        struct ExtraTarget
        {
            juce::String identifier;
            juce::String name;
            std::unique_ptr<platform::MidiPorts::Output> output;   // absent while the device cannot be opened
        };

        void run() override;
        void sendByte (std::uint8_t byte);

        ClockTransportSnapshot& snapshot;
        DeviceConnection& connection;
        PatternPortSender& tb03Sender;
        platform::Clock& clock;
        platform::MidiPorts& ports;

        // The loop's state; the clock thread's alone while it runs.
        ClockSchedule schedule;
        ClockSchedule::Bytes bytes {};

        mutable juce::CriticalSection targetsLock;   // guards the two flags and extraTargets
        bool clockToTd3 = false;
        bool clockToTb03 = false;
        std::vector<ExtraTarget> extraTargets;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClockSender)
    };
}
