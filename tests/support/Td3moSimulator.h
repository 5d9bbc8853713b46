// A TD-3-MO in memory for tests and benchmarks: 64 pattern slots behind a pair of virtual MIDI
// ports, answering dump requests and writes as the unit does, with knobs for the ways a real
// unit, cable or port lets the system down.
#pragma once

#include "domain/Pattern.h"
#include "platform/Clock.h"
#include "platform/VirtualMidiPorts.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace qarn::test
{
    /** Plugs an input and an output named "TD-3-MO" into the virtual ports (the processor's port
        search finds them) and plays the unit behind them. Each slot holds a 123-byte dump made by
        the system's own encoder. A request F0 00 20 32 00 01 0A 77 gg pp F7 is answered with the
        slot's dump; a 123-byte dump F0 00 20 32 00 01 0A 78 gg pp ... F7 is stored in slot
        gg x 16 + pp and answered with the status F0 00 20 32 00 01 0A 01 00 00 F7; nothing else is
        answered. Every message that reaches the unit is logged with its time.

        Answers leave from the simulator's own thread once the latency has passed on the clock it
        is given. With a manual clock a test moves the clock and calls settle(): when it returns,
        everything due by then has been fed to the system's input, and nothing else.

        Faults are set for a slot (every message that addresses it) or for the next messages that
        are answered (per request, oldest first); a request takes per-request faults when any are
        waiting, else its slot's.

        Threads: every operation from any thread; the ports and the clock must outlive it. */
    class Td3moSimulator : private juce::Thread
    {
    public:
        /** The pair's name and the identifiers of its two ports, as the system sees them: the
            system reads the unit on input and writes to it on output. */
        struct Names
        {
            juce::String name = "TD-3-MO";
            juce::String input = "td3mo-sim-in";
            juce::String output = "td3mo-sim-out";
        };

        /** How a written dump is answered. */
        enum class Status
        {
            accepted,      // 00 00
            notAccepted,   // 00 01
            code05,        // 00 05
            twelveBytes,   // 00 00 and one byte more before F7
            notByte01,     // byte 7 is 02 instead of 01
            none           // stored, but no answer
        };

        /** One byte of a dump that is sent changed. */
        enum class Corruption
        {
            none,
            refusedByDecoder,    // byte 12 (pitch, step 1) becomes 10: the decoder refuses the dump
            acceptedButChanged   // byte 13 (pitch, step 1) has its low bit flipped: a valid dump of another pattern
        };

        struct Faults
        {
            bool silent = false;                                          // no answer at all
            double lateMs = 0.0;                                          // the answer leaves this much after the latency
            int dumpOfSlot = -1;                                          // a request is answered with this slot's dump (0-63)
            std::optional<std::array<std::uint8_t, 2>> addressBytes {};   // bytes 8-9 of the dump sent
            Corruption corruption = Corruption::none;                     // of the dump sent
            bool changeAfterRead = false;                                 // the slot changes on the unit once its dump has left
            bool changeOnStore = false;                                   // a write is stored with byte 15 (pitch, step 2) flipped
            bool ignoreWrite = false;                                     // a write is answered but not stored
            Status status = Status::accepted;                             // the answer to a write
            bool unplugOnRequest = false;                                 // both ports are pulled as the message arrives
        };

        /** A message with the time it reached the unit, or left it, on the simulator's clock. */
        struct Logged
        {
            std::vector<std::uint8_t> bytes;
            double timeMs = 0.0;

            bool operator== (const Logged&) const = default;
        };

        /** Plugs the pair in and starts the thread. */
        Td3moSimulator (platform::VirtualMidiPorts& ports, const platform::Clock& clock);
        Td3moSimulator (platform::VirtualMidiPorts& ports, const platform::Clock& clock, Names names);

        /** Stops listening and ends the thread; the ports stay plugged. */
        ~Td3moSimulator() override;

        /** The ports the system opens to talk to the unit. */
        juce::MidiDeviceInfo inputPort() const { return { names.name, names.input }; }
        juce::MidiDeviceInfo outputPort() const { return { names.name, names.output }; }

        /** The time from a message's arrival to its answer, in ms on the clock; 0 at first. */
        void setLatencyMs (double ms);

        void setSlotFaults (int slot, const Faults& faults);
        void addRequestFaults (const Faults& faults);

        /** The pattern a fresh simulator holds in the slot: a different one in each. */
        static domain::Pattern initialPattern (int slot);

        /** The 123 bytes the system's encoder makes of initialPattern (slot), addressed to the slot. */
        static std::vector<std::uint8_t> initialDump (int slot);

        std::vector<std::uint8_t> slotBytes (int slot) const;
        void setSlotBytes (int slot, std::vector<std::uint8_t> bytes);

        /** The slot changes on the unit, behind the system's back: the accent of step 1 flips. */
        void changeSlot (int slot);

        /** Sends any bytes as one message from the unit (an unsolicited System Exclusive message,
            a stray byte) at the thread's next pass. */
        void sendFromUnit (std::vector<std::uint8_t> bytes);

        /** A note-on from the unit on channel 1 to 16; velocity 0 is how the unit ends a note. */
        void sendNote (int channel, int note, int velocity);

        /** Pulls both ports like a cable; plugIn() puts them back (the system must open them again). */
        void unplug();
        void plugIn();

        /** Every message that reached the unit, oldest first. */
        std::vector<Logged> received() const;

        /** Every message the unit sent, oldest first, with the time it left. */
        std::vector<Logged> sent() const;

        /** Waits until the thread has made a whole pass that began after the call; false if it
            did not within timeoutMs on the machine's clock. */
        bool settle (int timeoutMs = 10000);

    private:
        struct Outgoing
        {
            std::vector<std::uint8_t> bytes;
            double dueMs = 0.0;
            int changeSlotAfter = -1;
        };

        void run() override;
        bool runPass();
        void receive (const std::vector<std::uint8_t>& bytes);
        Faults takeFaults (int slot);
        void queue (std::vector<std::uint8_t> bytes, double dueMs, int changeSlotAfter = -1);

        platform::VirtualMidiPorts& ports;
        const platform::Clock& clock;
        const Names names;

        mutable std::mutex lock;   // guards everything below
        std::condition_variable passDone;
        double latencyMs = 0.0;
        std::array<std::vector<std::uint8_t>, 64> slots;
        std::array<Faults, 64> slotFaults {};
        std::deque<Faults> requestFaults;
        std::deque<Outgoing> outgoing;   // in the order queued; each leaves once due
        std::vector<Logged> receivedLog, sentLog;
        std::uint64_t passesAsked = 0, passesDone = 0;
    };
}
