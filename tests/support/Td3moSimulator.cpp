// The simulated TD-3-MO: its slots, its answers and its faults.
#include "support/Td3moSimulator.h"

#include "domain/PatternDump.h"

#include <algorithm>
#include <chrono>

namespace qarn::test
{
    namespace
    {
        // Plays the unit between two virtual MIDI ports. receive() takes each message sent to the
        // output port, changes the addressed slot at once if it is a write, and queues an answer
        // with a due time. The thread's run() repeats runPass(), which feeds the answers that have
        // come due to the input port. One mutex guards the slots, faults, logs, queue and pass
        // counters that both sides share, and it is released before either calls into the ports.
        // settle() uses the pass counters to wait for the thread.
        constexpr std::uint8_t unitPrefix[] = { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a };
        constexpr std::size_t commandAt = sizeof (unitPrefix);
        constexpr std::size_t requestSize = 11;

        // The size test comes first, since it makes reading the prefix, the command byte and the
        // last byte valid for short or empty messages.
        bool isUnitCommand (const std::vector<std::uint8_t>& bytes, std::uint8_t command)
        {
            return bytes.size() > commandAt && std::equal (std::begin (unitPrefix), std::end (unitPrefix), bytes.begin()) && bytes[commandAt] == command && bytes.back() == 0xf7;
        }

        /** The slot that bytes 8-9 (group 0-3, pattern 0-15) address, if they do. */
        std::optional<int> addressedSlot (const std::vector<std::uint8_t>& bytes)
        {
            if (bytes.size() < 10 || bytes[8] > 3 || bytes[9] > 15)
                return std::nullopt;
            // Group 2, pattern 5 gives 2 x 16 + 5 = 37; the limits above keep the result within
            // 0-63.
            return bytes[8] * 16 + bytes[9];
        }

        // Flipping the same byte twice restores it. A position past the end changes nothing, which
        // matters because setSlotBytes() can leave a slot of any length.
        void flipLowBit (std::vector<std::uint8_t>& bytes, std::size_t at)
        {
            if (at < bytes.size())
                bytes[at] = static_cast<std::uint8_t> (bytes[at] ^ 1);
        }

        // The prefix, three bytes and F7 make 11 bytes, or 12 for twelveBytes. Status::none would
        // come out like accepted here, so receive() tests for it before calling.
        std::vector<std::uint8_t> statusReply (Td3moSimulator::Status status)
        {
            std::vector<std::uint8_t> bytes (std::begin (unitPrefix), std::end (unitPrefix));
            bytes.push_back (status == Td3moSimulator::Status::notByte01 ? 0x02 : 0x01);
            bytes.push_back (0x00);
            bytes.push_back (status == Td3moSimulator::Status::notAccepted ? 0x01 : status == Td3moSimulator::Status::code05 ? 0x05
                                                                                                                             : 0x00);
            if (status == Td3moSimulator::Status::twelveBytes)
                bytes.push_back (0x00);
            bytes.push_back (0xf7);
            return bytes;
        }

        bool validSlot (int slot) noexcept
        {
            return slot >= 0 && slot < 64;
        }
    }

    Td3moSimulator::Td3moSimulator (platform::VirtualMidiPorts& midiPorts, const platform::Clock& timeSource)
        : Td3moSimulator (midiPorts, timeSource, Names {})
    {
    }

    Td3moSimulator::Td3moSimulator (platform::VirtualMidiPorts& midiPorts, const platform::Clock& timeSource, Names portNames)
        : juce::Thread ("TD-3-MO simulator"),
          ports (midiPorts),
          clock (timeSource),
          names (std::move (portNames))
    {
        for (int slot = 0; slot < 64; ++slot)
            slots[static_cast<std::size_t> (slot)] = initialDump (slot);

        // The slots are filled before the ports appear, so the first request already finds a dump.
        // An answer queued before the thread starts waits in outgoing for the first pass.
        plugIn();
        ports.setSentListener (names.output, [this] (const platform::VirtualMidiPorts::Sent& message)
                               {
            const auto* data = message.message.getRawData();
            receive ({ data, data + message.message.getRawDataSize() }); });
        startThread();
    }

    Td3moSimulator::~Td3moSimulator()
    {
        // The listener holds this object's address, so it is removed before the members go away.
        // stopThread() then wakes the thread even from its endless wait.
        ports.setSentListener (names.output, {});
        stopThread (2000);
    }

    // Applies to messages that arrive from now on; answers already queued keep the due time worked
    // out in receive().
    void Td3moSimulator::setLatencyMs (double ms)
    {
        const std::lock_guard<std::mutex> hold (lock);
        latencyMs = ms;
    }

    // Replaces the slot's earlier faults and stays in force until set again; a slot outside 0-63
    // is ignored.
    void Td3moSimulator::setSlotFaults (int slot, const Faults& faults)
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (validSlot (slot))
            slotFaults[static_cast<std::size_t> (slot)] = faults;
    }

    void Td3moSimulator::addRequestFaults (const Faults& faults)
    {
        const std::lock_guard<std::mutex> hold (lock);
        requestFaults.push_back (faults);
    }

    domain::Pattern Td3moSimulator::initialPattern (int slot)
    {
        domain::Pattern pattern;
        // Slot 4 gets 5 steps and the triplet flag, and its entry 9 has note (4 + 45) % 49 = 0.
        // All 16 entries are filled, also those beyond stepCount.
        pattern.stepCount = 1 + slot % 16;
        pattern.triplet = slot % 5 == 4;
        for (int k = 0; k < 16; ++k)
        {
            auto& entry = pattern.entries[static_cast<std::size_t> (k)];
            entry.note = static_cast<std::uint8_t> ((slot + 5 * k) % 49);
            entry.accent = (slot + k) % 4 == 0 ? 1 : 0;
            entry.slide = (slot + k) % 6 == 0 ? 1 : 0;
            entry.tie = (slot + k) % 8 == 7 ? 1 : 0;
            entry.rest = (slot + k) % 7 == 3 ? 1 : 0;
        }
        return pattern;
    }

    std::vector<std::uint8_t> Td3moSimulator::initialDump (int slot)
    {
        domain::CarriedDumpBytes carried;
        // The reverse of addressedSlot(): slot 37 becomes group 2, pattern 5.
        carried.addressBytes = { static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16) };
        auto encoded = domain::encodePatternDump (initialPattern (slot), carried);
        jassert (encoded.bytes.has_value());
        return encoded.bytes.value_or (std::vector<std::uint8_t> {});
    }

    std::vector<std::uint8_t> Td3moSimulator::slotBytes (int slot) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return validSlot (slot) ? slots[static_cast<std::size_t> (slot)] : std::vector<std::uint8_t> {};
    }

    // The bytes are kept as given, with no check of length or address, and later requests for the
    // slot are answered from them.
    void Td3moSimulator::setSlotBytes (int slot, std::vector<std::uint8_t> bytes)
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (validSlot (slot))
            slots[static_cast<std::size_t> (slot)] = std::move (bytes);
    }

    void Td3moSimulator::changeSlot (int slot)
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (validSlot (slot))
            flipLowBit (slots[static_cast<std::size_t> (slot)], 45);   // accent, step 1: 00 00 or 00 01
    }

    // Due at the present time, so neither the latency nor any fault applies.
    void Td3moSimulator::sendFromUnit (std::vector<std::uint8_t> bytes)
    {
        if (bytes.empty())
            return;
        queue (std::move (bytes), clock.nowMs());
    }

    void Td3moSimulator::sendNote (int channel, int note, int velocity)
    {
        // Channel 10 gives status byte 99. The masks keep each value in its range, so channel 17
        // wraps round to channel 1.
        sendFromUnit ({ static_cast<std::uint8_t> (0x90 | ((channel - 1) & 0x0f)), static_cast<std::uint8_t> (note & 0x7f),
                        static_cast<std::uint8_t> (velocity & 0x7f) });
    }

    void Td3moSimulator::unplug()
    {
        ports.unplug (names.input);
        ports.unplug (names.output);
    }

    void Td3moSimulator::plugIn()
    {
        ports.plugInput (names.name, names.input);
        ports.plugOutput (names.name, names.output);
    }

    std::vector<Td3moSimulator::Logged> Td3moSimulator::received() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return receivedLog;
    }

    std::vector<Td3moSimulator::Logged> Td3moSimulator::sent() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return sentLog;
    }

    bool Td3moSimulator::settle (int timeoutMs)
    {
        std::unique_lock<std::mutex> hold (lock);
        // A pass already under way carries a lower ticket and cannot satisfy this call: if it
        // began with 3 and this ticket is 4, it ends with passesDone at 3 and the wait goes on.
        const auto ticket = ++passesAsked;
        // The wake-up is remembered if the thread is not waiting yet, so the next pass follows
        // without delay. That pass can take the mutex because wait_for() releases it.
        notify();
        return passDone.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&]
                                  { return passesDone >= ticket; });
    }

    //==============================================================================
    void Td3moSimulator::receive (const std::vector<std::uint8_t>& bytes)
    {
        const auto now = clock.nowMs();
        bool pull = false;
        {
            const std::lock_guard<std::mutex> hold (lock);
            receivedLog.push_back ({ bytes, now });

            const auto slot = addressedSlot (bytes);
            const auto isRequest = bytes.size() == requestSize && isUnitCommand (bytes, 0x77) && slot.has_value();
            const auto isWrite = bytes.size() == domain::patternDumpSize && isUnitCommand (bytes, 0x78) && slot.has_value();
            // Other messages stay in the log but use up none of the waiting request faults.
            if (! isRequest && ! isWrite)
                return;

            const auto faults = takeFaults (*slot);
            // A message arriving at 100 ms with a latency of 5 and lateMs of 20 is answered at 125
            // ms.
            const auto dueMs = now + latencyMs + faults.lateMs;
            pull = faults.unplugOnRequest;
            if (isRequest && ! pull && ! faults.silent)
            {
                // The dump is copied on arrival, so a change to the slot during the latency does
                // not show in the answer.
                auto dump = slots[static_cast<std::size_t> (validSlot (faults.dumpOfSlot) ? faults.dumpOfSlot : *slot)];
                if (faults.addressBytes.has_value() && dump.size() > 9)
                {
                    dump[8] = (*faults.addressBytes)[0];
                    dump[9] = (*faults.addressBytes)[1];
                }
                if (faults.corruption == Corruption::refusedByDecoder && dump.size() > 12)
                    dump[12] = 0x10;   // a nibble pair byte must be 00-0F
                else if (faults.corruption == Corruption::acceptedButChanged)
                    flipLowBit (dump, 13);
                // The slot to change afterwards is the one addressed, even when dumpOfSlot
                // supplied the bytes.
                outgoing.push_back ({ std::move (dump), dueMs, faults.changeAfterRead ? *slot : -1 });
            }
            else if (isWrite && ! pull)
            {
                if (! faults.ignoreWrite)
                {
                    auto stored = bytes;
                    if (faults.changeOnStore)
                        flipLowBit (stored, 15);
                    // Stored on arrival, not when the status is due, and also when the answer is
                    // silenced; only ignoreWrite or a pulled cable prevents it.
                    slots[static_cast<std::size_t> (*slot)] = std::move (stored);
                }
                if (! faults.silent && faults.status != Status::none)
                    outgoing.push_back ({ statusReply (faults.status), dueMs });
            }
        }

        // The cable goes as the message arrives; this thread is the system's, sending.
        if (pull)
            unplug();
        notify();
    }

    // The caller must hold the mutex, which is not recursive, and pass a valid slot. A request
    // fault is used once, while a slot's faults stay.
    Td3moSimulator::Faults Td3moSimulator::takeFaults (int slot)
    {
        if (requestFaults.empty())
            return slotFaults[static_cast<std::size_t> (slot)];
        auto faults = requestFaults.front();
        requestFaults.pop_front();
        return faults;
    }

    // Call this without holding the mutex; receive() already holds it and therefore adds to
    // outgoing directly.
    void Td3moSimulator::queue (std::vector<std::uint8_t> bytes, double dueMs, int changeSlotAfter)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            outgoing.push_back ({ std::move (bytes), dueMs, changeSlotAfter });
        }
        notify();
    }

    void Td3moSimulator::run()
    {
        while (! threadShouldExit())
        {
            std::uint64_t ticket = 0;
            {
                const std::lock_guard<std::mutex> hold (lock);
                // Read before the pass begins, so that passesDone never vouches for a settle()
                // call made while the pass was running.
                ticket = passesAsked;
            }
            const auto waiting = runPass();
            {
                const std::lock_guard<std::mutex> hold (lock);
                passesDone = ticket;
            }
            passDone.notify_all();

            // Something not yet due is looked at again every millisecond, so that a clock moved
            // by hand is noticed; otherwise the thread sleeps until a message or settle() wakes it.
            (void) wait (waiting ? 1 : -1);
        }
    }

    // Takes the due messages out under the mutex, sends them without it, and returns whether
    // anything is still queued, including what arrived meanwhile.
    bool Td3moSimulator::runPass()
    {
        std::vector<Outgoing> due;
        {
            const std::lock_guard<std::mutex> hold (lock);
            const auto now = clock.nowMs();
            for (auto it = outgoing.begin(); it != outgoing.end();)
            {
                if (it->dueMs <= now)
                {
                    due.push_back (std::move (*it));
                    it = outgoing.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }
        // Faults can make a later message due first: one due at 150 ms may be queued ahead of one
        // due at 110. Messages due at the same time keep their queue order.
        std::stable_sort (due.begin(), due.end(), [] (const auto& a, const auto& b)
                          { return a.dueMs < b.dueMs; });

        for (const auto& message : due)
        {
            // JUCE's MIDI inputs stamp messages in seconds.
            const auto now = clock.nowMs();
            (void) ports.feed (names.input, juce::MidiMessage (message.bytes.data(), static_cast<int> (message.bytes.size()), now / 1000.0));

            // Locked only after feed(), because a receiver that sends from within that call would
            // enter receive(), which takes the same mutex.
            const std::lock_guard<std::mutex> hold (lock);
            sentLog.push_back ({ message.bytes, now });
            // The dump has already been fed, so the receiver holds the old accent while the slot
            // now has the new one.
            if (validSlot (message.changeSlotAfter))
                flipLowBit (slots[static_cast<std::size_t> (message.changeSlotAfter)], 45);
        }

        const std::lock_guard<std::mutex> hold (lock);
        return ! outgoing.empty();
    }
}
