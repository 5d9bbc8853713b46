// The simulated TD-3-MO that the link, the transfers and the benchmarks are tested against: what
// it answers and when, each of its fault knobs, its log; and the link talking to it.
#include <gtest/gtest.h>

#include "device/DeviceConnection.h"
#include "domain/PatternDump.h"
#include "platform/VirtualMidiPorts.h"
#include "support/MessagePump.h"
#include "support/Td3moSimulator.h"

#include <mutex>

using qarn::platform::ManualClock;
using qarn::platform::VirtualMidiPorts;
using qarn::test::Td3moSimulator;
using Bytes = std::vector<std::uint8_t>;
using Faults = Td3moSimulator::Faults;
using Logged = Td3moSimulator::Logged;

namespace
{
    // The unit's answer time in these tests. Half and quarter milliseconds are exact in a double,
    // so sums such as 19.5 + 0.5 land on the due time and times can be compared with ==.
    constexpr double latencyMs = 20.0;

    // Slots count through the groups, 16 to each: slot 21 is group index 1, pattern index 5. Only
    // 0 to 63 names a slot, and value() relies on the request having been made.
    Bytes request (int slot)
    {
        return qarn::domain::patternDumpRequest (slot / 16, slot % 16).value();
    }

    // byte7 is the byte at index 7, counted from 0. With two bytes in rest the message has 7 + 1 +
    // 2 + 1 = 11 bytes, the length of a status; three make the 12-byte one.
    Bytes status (std::uint8_t byte7, std::initializer_list<std::uint8_t> rest)
    {
        Bytes bytes { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, byte7 };
        for (const auto byte : rest)
            bytes.push_back (byte);
        bytes.push_back (0xf7);
        return bytes;
    }

    /** The dump of a pattern as the system writes it to a slot. */
    Bytes writeOf (const qarn::domain::Pattern& pattern, int slot)
    {
        qarn::domain::CarriedDumpBytes carried;
        carried.addressBytes = { static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16) };
        return qarn::domain::encodePatternDump (pattern, carried).bytes.value();
    }

    int bytesThatDiffer (const Bytes& a, const Bytes& b)
    {
        // -1 can never equal an expected count, so dumps of different lengths fail a check for one
        // changed byte instead of being compared as far as the shorter goes.
        if (a.size() != b.size())
            return -1;
        int count = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;
        return count;
    }

    /** A simulator with the system's side of its ports opened by hand: what the test sends goes
        to the unit, and what the unit sends is heard with the time it came. */
    struct WiredUnit : juce::MidiInputCallback
    {
        // The ports are named from the system's side: what is sent to the output port reaches the
        // unit, and what the unit sends comes in on the input port.
        WiredUnit()
        {
            unit.setLatencyMs (latencyMs);
            toUnit = ports.openOutput (unit.outputPort().identifier);
            fromUnit = ports.openInput (unit.inputPort().identifier, *this);
            fromUnit->start();
        }

        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
        {
            // Called on the unit's thread while the test reads from its own, so the log is touched
            // under the lock. The clock is read here as well, which makes the stamp the time of
            // arrival.
            const std::lock_guard<std::mutex> hold (lock);
            heardLog.push_back ({ { message.getRawData(), message.getRawData() + message.getRawDataSize() }, clock.nowMs() });
        }

        void send (const Bytes& bytes) { toUnit->sendMessageNow (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()))); }

        /** Moves the clock and lets the unit's thread catch up with it. */
        void advance (double ms)
        {
            // The order matters: the unit's answers fall due only once the clock has moved, and
            // without settle() the test could look at the log before the answer has been written.
            clock.advance (ms);
            EXPECT_TRUE (unit.settle());
        }

        /** Sends the bytes and returns what the unit sent once answerAfterMs have passed, checking
            that nothing came before; below 0, what came within a minute. */
        std::vector<Logged> sendAndListen (const Bytes& bytes, double answerAfterMs)
        {
            send (bytes);
            // A negative time stands for no answer, and a minute is longer than the latest answer
            // expected here, 5020 ms. Otherwise the answer has to come exactly on time: for 20,
            // the log is still empty at 19.5 and is read at 20. A time below 0.5 would move the
            // clock backwards.
            if (answerAfterMs < 0.0)
            {
                advance (60000.0);
                return heard();
            }
            advance (answerAfterMs - 0.5);
            EXPECT_TRUE (heard().empty()) << "nothing before its time";
            advance (0.5);
            return heard();
        }

        std::vector<Logged> heard() const
        {
            const std::lock_guard<std::mutex> hold (lock);
            return heardLog;
        }

        bool plugged() { return ! ports.availableInputs().isEmpty() && ! ports.availableOutputs().isEmpty(); }

        // What the input heard outlives the input, which the unit's thread may be feeding.
        mutable std::mutex lock;
        std::vector<Logged> heardLog;
        ManualClock clock;
        VirtualMidiPorts ports { clock };
        Td3moSimulator unit { ports, clock };
        // Declared last and so destroyed first, input before output, while the unit, the ports and
        // the log they use are still there.
        std::unique_ptr<qarn::platform::MidiPorts::Output> toUnit;
        std::unique_ptr<qarn::platform::MidiPorts::Input> fromUnit;
    };
}

TEST (Td3moSimulator, HoldsADifferentPatternInEachSlotMadeByTheSystemsEncoder)
{
    for (int slot = 0; slot < 64; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto dump = Td3moSimulator::initialDump (slot);
        const auto decoded = qarn::domain::decodePatternDump (dump.data(), dump.size());
        ASSERT_TRUE (decoded.value.has_value()) << decoded.error;
        EXPECT_EQ (decoded.value->pattern, Td3moSimulator::initialPattern (slot));
        EXPECT_EQ (decoded.value->carried.addressBytes, (std::array<std::uint8_t, 2> { static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16) }));
        if (slot > 0)
        {
            EXPECT_NE (Td3moSimulator::initialPattern (slot), Td3moSimulator::initialPattern (slot - 1));
        }
    }
}

TEST (Td3moSimulator, AnswersARequestWithTheSlotsDumpOnceTheLatencyHasPassed)
{
    WiredUnit wired;
    // Taken before the send: the latency counts from here, and the received log must show this
    // time, while the sent log shows the time of the answer.
    const auto sentAt = wired.clock.nowMs();
    wired.send (request (21));

    wired.advance (latencyMs - 0.5);
    EXPECT_TRUE (wired.heard().empty()) << "not before the latency has passed";
    wired.advance (0.5);
    EXPECT_EQ (wired.heard(), (std::vector<Logged> { { Td3moSimulator::initialDump (21), sentAt + latencyMs } }));
    EXPECT_EQ (wired.unit.sent(), wired.heard());
    EXPECT_EQ (wired.unit.received(), (std::vector<Logged> { { request (21), sentAt } }));
}

TEST (Td3moSimulator, EachKnobChangesTheAnswerToARead)
{
    // How the answer is to be judged: by decoding to a slot's first pattern, by the decoder's
    // refusal, or by decoding to something other than what slot 21 holds.
    enum class Dump
    {
        asStored,
        refused,
        anotherPattern
    };
    const struct
    {
        const char* name;
        Faults faults;
        double answerAfterMs;   // below 0: no answer
        Dump dump;
        // The slot whose first pattern the answer must hold, read only for asStored. It is apart
        // from address because a fault can change one without the other: dumpOfSlot 40 gives slot
        // 40's pattern and the address 2, 8, while addressBytes leaves slot 21's pattern and puts
        // 3, 15 on it.
        int patternOf;
        std::array<std::uint8_t, 2> address;
        bool slotChangesAfter, unplugs;
    } cases[] = {
        { "no fault", {}, latencyMs, Dump::asStored, 21, { 1, 5 }, false, false },
        { "silent", Faults { .silent = true }, -1.0, Dump::asStored, 21, { 1, 5 }, false, false },
        { "late by 100 ms", Faults { .lateMs = 100.0 }, latencyMs + 100.0, Dump::asStored, 21, { 1, 5 }, false, false },
        { "late past the link's time-out", Faults { .lateMs = 5000.0 }, latencyMs + 5000.0, Dump::asStored, 21, { 1, 5 }, false, false },
        { "another slot's dump", Faults { .dumpOfSlot = 40 }, latencyMs, Dump::asStored, 40, { 2, 8 }, false, false },
        { "bytes 8-9 changed", Faults { .addressBytes = std::array<std::uint8_t, 2> { 3, 15 } }, latencyMs, Dump::asStored, 21, { 3, 15 }, false, false },
        { "a byte the decoder refuses", Faults { .corruption = Td3moSimulator::Corruption::refusedByDecoder }, latencyMs, Dump::refused, 21, { 1, 5 }, false, false },
        { "a byte the decoder accepts", Faults { .corruption = Td3moSimulator::Corruption::acceptedButChanged }, latencyMs, Dump::anotherPattern, 21, { 1, 5 }, false, false },
        { "the slot changes behind the system's back", Faults { .changeAfterRead = true }, latencyMs, Dump::asStored, 21, { 1, 5 }, true, false },
        { "unplugged mid-request", Faults { .unplugOnRequest = true }, -1.0, Dump::asStored, 21, { 1, 5 }, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WiredUnit wired;
        wired.unit.setSlotFaults (21, c.faults);
        const auto sentAt = wired.clock.nowMs();
        const auto heard = wired.sendAndListen (request (21), c.answerAfterMs);

        if (c.answerAfterMs < 0.0)
        {
            EXPECT_TRUE (heard.empty());
        }
        else
        {
            ASSERT_EQ (heard.size(), 1u);
            EXPECT_EQ (heard[0].timeMs, sentAt + c.answerAfterMs);

            const auto& dump = heard[0].bytes;
            const auto decoded = qarn::domain::decodePatternDump (dump.data(), dump.size());
            switch (c.dump)
            {
            case Dump::asStored:
                ASSERT_TRUE (decoded.value.has_value()) << decoded.error;
                EXPECT_EQ (decoded.value->pattern, Td3moSimulator::initialPattern (c.patternOf));
                EXPECT_EQ (decoded.value->carried.addressBytes, c.address);
                break;
            case Dump::refused:
                EXPECT_FALSE (decoded.value.has_value());
                EXPECT_EQ (decoded.error, "Pattern dump: byte 12 (pitch, step 1) is 10; each byte of a nibble pair must be 00-0F.");
                break;
            // The decoder cannot notice this one: one byte differs, yet the dump is still valid.
            // Only a comparison with the slot's own bytes shows it.
            case Dump::anotherPattern:
                ASSERT_TRUE (decoded.value.has_value()) << decoded.error;
                EXPECT_NE (decoded.value->pattern, Td3moSimulator::initialPattern (21));
                EXPECT_NE (dump, Td3moSimulator::initialDump (21)) << "what the system would write back differs from what the slot holds";
                EXPECT_EQ (bytesThatDiffer (dump, Td3moSimulator::initialDump (21)), 1);
                break;
            }
        }

        // Read after the answer. With changeAfterRead the answer above was still the old content
        // and the slot has changed since; a corrupted answer, by contrast, leaves the stored bytes
        // as they were.
        const auto slotNow = wired.unit.slotBytes (21);
        EXPECT_EQ (slotNow != Td3moSimulator::initialDump (21), c.slotChangesAfter);
        if (c.slotChangesAfter)
        {
            EXPECT_TRUE (qarn::domain::decodePatternDump (slotNow.data(), slotNow.size()).value.has_value()) << "changed as a user would, not broken";
        }
        EXPECT_EQ (wired.plugged(), ! c.unplugs);
        EXPECT_EQ (wired.unit.received().size(), 1u) << "the request is logged whatever the fault";
    }
}

TEST (Td3moSimulator, EachKnobChangesTheAnswerToAWriteOrWhatIsStored)
{
    // Slot 50's pattern in a dump addressed to slot 7: the address bytes, not the pattern, decide
    // where it is stored.
    const auto written = writeOf (Td3moSimulator::initialPattern (50), 7);
    // The answer and the storing are independent. An ignored write is still answered with 00 00,
    // and a write that gets 00 01, or no status from a silent unit, is stored all the same; so a
    // status alone does not tell what the slot holds.
    enum class Stored
    {
        theWrite,
        theWriteChanged,
        theOldSlot
    };
    const struct
    {
        const char* name;
        Faults faults;
        double answerAfterMs;   // below 0: no answer
        Bytes answer;
        Stored stored;
        bool unplugs;
    } cases[] = {
        { "no fault", {}, latencyMs, status (0x01, { 0x00, 0x00 }), Stored::theWrite, false },
        { "changed on store", Faults { .changeOnStore = true },
          latencyMs, status (0x01, { 0x00, 0x00 }), Stored::theWriteChanged, false },
        { "write ignored", Faults { .ignoreWrite = true },
          latencyMs, status (0x01, { 0x00, 0x00 }), Stored::theOldSlot, false },
        { "status 00 01", Faults { .status = Td3moSimulator::Status::notAccepted },
          latencyMs, status (0x01, { 0x00, 0x01 }), Stored::theWrite, false },
        { "status 00 05", Faults { .status = Td3moSimulator::Status::code05 },
          latencyMs, status (0x01, { 0x00, 0x05 }), Stored::theWrite, false },
        { "a status of 12 bytes", Faults { .status = Td3moSimulator::Status::twelveBytes },
          latencyMs, status (0x01, { 0x00, 0x00, 0x00 }), Stored::theWrite, false },
        { "a status whose byte 7 is not 01", Faults { .status = Td3moSimulator::Status::notByte01 },
          latencyMs, status (0x02, { 0x00, 0x00 }), Stored::theWrite, false },
        { "no status", Faults { .status = Td3moSimulator::Status::none }, -1.0, {}, Stored::theWrite, false },
        { "silent", Faults { .silent = true }, -1.0, {}, Stored::theWrite, false },
        { "late past the link's time-out", Faults { .lateMs = 4000.0 },
          latencyMs + 4000.0, status (0x01, { 0x00, 0x00 }), Stored::theWrite, false },
        { "unplugged mid-request", Faults { .unplugOnRequest = true }, -1.0, {}, Stored::theOldSlot, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WiredUnit wired;
        wired.unit.setSlotFaults (7, c.faults);
        const auto sentAt = wired.clock.nowMs();
        const auto heard = wired.sendAndListen (written, c.answerAfterMs);
        if (c.answerAfterMs < 0.0)
            EXPECT_TRUE (heard.empty());
        else
            EXPECT_EQ (heard, (std::vector<Logged> { { c.answer, sentAt + c.answerAfterMs } }));

        const auto slotNow = wired.unit.slotBytes (7);
        switch (c.stored)
        {
        case Stored::theWrite: EXPECT_EQ (slotNow, written); break;
        case Stored::theOldSlot: EXPECT_EQ (slotNow, Td3moSimulator::initialDump (7)); break;
        case Stored::theWriteChanged:
            EXPECT_EQ (bytesThatDiffer (slotNow, written), 1);
            EXPECT_TRUE (qarn::domain::decodePatternDump (slotNow.data(), slotNow.size()).value.has_value()) << "a read-back decodes, and differs";
            break;
        }
        EXPECT_EQ (wired.plugged(), ! c.unplugs);
    }
}

TEST (Td3moSimulator, RequestFaultsComeBeforeTheSlotsAndAreUsedOnceEach)
{
    WiredUnit wired;
    Faults silent;
    silent.silent = true;
    Faults otherSlot;
    otherSlot.dumpOfSlot = 9;
    Faults late;
    late.lateMs = 1000.0;
    // The slot's faults wait for a request for slot 3 that finds no request faults left. Until
    // then each request, whatever its slot, uses up one addRequestFaults() in the order added, and
    // that replaces the slot's own: the first request for slot 3 is answered although the slot is
    // silent.
    wired.unit.setSlotFaults (3, silent);
    wired.unit.addRequestFaults (otherSlot);
    wired.unit.addRequestFaults (late);

    wired.send (request (3));   // takes the first request faults: slot 9's dump
    wired.send (request (4));   // takes the second: late
    wired.send (request (3));   // none left: the slot's own, silent
    wired.send (request (5));
    // After 20 ms the answers to the first and the last request are there. The late one is due at
    // 1020 ms and does not hold up the one behind it, and the silent one does not come.
    wired.advance (latencyMs);
    EXPECT_EQ (wired.heard().size(), 2u);
    wired.advance (1000.0);

    const auto heard = wired.heard();
    ASSERT_EQ (heard.size(), 3u);
    EXPECT_EQ (heard[0].bytes, Td3moSimulator::initialDump (9));
    EXPECT_EQ (heard[1].bytes, Td3moSimulator::initialDump (5));
    EXPECT_EQ (heard[2].bytes, Td3moSimulator::initialDump (4));
}

TEST (Td3moSimulator, AnswersNothingElseButLogsEveryMessageWithItsTime)
{
    WiredUnit wired;
    auto shortWrite = writeOf (Td3moSimulator::initialPattern (1), 1);
    // Taking a byte from the middle keeps F0 in front and F7 at the end, so only the length is
    // wrong: 122 bytes.
    shortWrite.erase (shortWrite.begin() + 20);
    auto writeToGroup5 = writeOf (Td3moSimulator::initialPattern (1), 1);
    writeToGroup5[8] = 4;
    auto requestWithoutEnd = request (2);
    requestWithoutEnd.back() = 0x00;
    const std::vector<Bytes> unanswered {
        { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x04, 0x00, 0xf7 },         // group 5
        { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x00, 0x10, 0xf7 },         // pattern 17
        { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x00, 0xf7 },               // 10 bytes
        { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x00, 0x01, 0x00, 0xf7 },   // 12 bytes
        requestWithoutEnd,
        shortWrite,
        writeToGroup5,
        status (0x01, { 0x00, 0x00 }),
        { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 },   // identity request
        { 0xf8 },
        { 0x90, 0x30, 0x50 },
    };
    std::vector<Logged> expected;
    for (const auto& bytes : unanswered)
    {
        // The time is noted before the send, and the clock moves 1.25 ms between messages without
        // waiting for the unit, so the log must show when each message was sent and not when the
        // unit's thread got to it.
        expected.push_back ({ bytes, wired.clock.nowMs() });
        wired.send (bytes);
        wired.clock.advance (1.25);
    }
    wired.advance (60000.0);

    EXPECT_TRUE (wired.heard().empty());
    EXPECT_EQ (wired.unit.received(), expected);
    for (int slot = 0; slot < 64; ++slot)
        EXPECT_EQ (wired.unit.slotBytes (slot), Td3moSimulator::initialDump (slot)) << slot;
}

TEST (Td3moSimulator, SendsUnsolicitedSysExAndNotesOnDemand)
{
    WiredUnit wired;
    const Bytes unsolicited { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x55, 0xf7 };
    wired.clock.advance (500.0);
    // With the latency at 20 ms, an unchanged time shows that these messages skip it. The clock is
    // not moved after the sends, and settle() alone has to bring them out.
    const auto now = wired.clock.nowMs();
    wired.unit.sendFromUnit (unsolicited);
    // Channel 10 goes out as 0x90 + 9 = 0x99. Velocity 0 keeps that status byte and is not turned
    // into a note-off message.
    wired.unit.sendNote (10, 36, 100);
    wired.unit.sendNote (10, 36, 0);
    ASSERT_TRUE (wired.unit.settle());

    EXPECT_EQ (wired.heard(), (std::vector<Logged> { { unsolicited, now }, { { 0x99, 36, 100 }, now }, { { 0x99, 36, 0 }, now } }))
        << "at once: the latency is for answers";
}

TEST (Td3moSimulator, ASlotChangedOnDemandIsWhatTheNextReadGets)
{
    WiredUnit wired;
    wired.unit.changeSlot (12);
    const auto changed = wired.unit.slotBytes (12);
    EXPECT_EQ (bytesThatDiffer (changed, Td3moSimulator::initialDump (12)), 1);

    wired.send (request (12));
    wired.advance (latencyMs);
    ASSERT_EQ (wired.heard().size(), 1u);
    EXPECT_EQ (wired.heard()[0].bytes, changed);
}

//==============================================================================
// The link and the simulated unit

namespace
{
    // Here the link itself holds the ports in place of the hand-opened ones, and events gathers
    // what it reports. The listener is set before the ports are opened, so a failed open would
    // show up as an event; a good one adds none, and the first send is event 0.
    struct LinkToUnit : testing::Test
    {
        LinkToUnit()
        {
            unit.setLatencyMs (latencyMs);
            link.listener = [this] (const qarn::device::DeviceEvent& event)
            { events.push_back (event); };
            EXPECT_TRUE (link.openInput (unit.inputPort()));
            EXPECT_TRUE (link.openOutput (unit.outputPort()));
        }

        /** Moves the clock, lets the unit catch up and delivers what the link posted. */
        void advance (double ms)
        {
            // Each step feeds the next. The unit acts on the new time, the link's posted messages
            // then reach the listener, and the time-out is checked last, so a reply that came
            // within the step ends the wait before the deadline is judged.
            clock.advance (ms);
            EXPECT_TRUE (unit.settle());
            qarn::test::dispatchPendingMessages();
            link.checkReplyTimeout();
        }

        std::vector<int> kinds() const
        {
            std::vector<int> result;
            for (const auto& event : events)
                result.push_back (event.kind);
            return result;
        }

        ManualClock clock;
        VirtualMidiPorts ports { clock };
        Td3moSimulator unit { ports, clock };
        qarn::device::DeviceConnection link { clock, ports };
        std::vector<qarn::device::DeviceEvent> events;
    };
}

TEST_F (LinkToUnit, ReadsASlotAndWritesOne)
{
    ASSERT_TRUE (link.sendRequest (request (33), qarn::device::patternDump));
    advance (latencyMs);
    ASSERT_EQ (kinds(), (std::vector<int> { qarn::device::sent, qarn::device::reply }));
    EXPECT_EQ (events[1].bytes, Td3moSimulator::initialDump (33));
    EXPECT_EQ (events[1].text, "Reply on \"TD-3-MO\"");

    const auto written = writeOf (Td3moSimulator::initialPattern (2), 33);
    // The status that answers a write is no dump, so this waits for makerSysEx. Its events follow
    // those of the read: sent at index 2, reply at 3.
    ASSERT_TRUE (link.sendRequest (written, qarn::device::makerSysEx));
    advance (latencyMs);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[3].kind, qarn::device::reply);
    EXPECT_EQ (events[3].bytes, status (0x01, { 0x00, 0x00 }));
    EXPECT_EQ (unit.slotBytes (33), written);
}

TEST_F (LinkToUnit, AnAnswerLaterThanTheTimeOutEndsTheWaitFirstAndComesUnmatched)
{
    Faults late;
    late.lateMs = 5000.0;
    unit.setSlotFaults (33, late);
    ASSERT_TRUE (link.sendRequest (request (33), qarn::device::patternDump));

    // The answer is due at 20 + 5000 = 5020 ms and the link gives up at 3000. The steps stop at
    // 2999 (still waiting), 3000 (time-out) and 5020, where the answer finds no open request and
    // is reported as unmatched.
    advance (2999.0);
    EXPECT_TRUE (link.isWaitingForReply());
    advance (1.0);
    EXPECT_EQ (kinds(), (std::vector<int> { qarn::device::sent, qarn::device::timeout }));
    advance (2020.0);
    EXPECT_EQ (kinds(), (std::vector<int> { qarn::device::sent, qarn::device::timeout, qarn::device::unmatchedSysEx }));
}

TEST_F (LinkToUnit, APortUnpluggedMidRequestEndsInTheTimeoutSentence)
{
    Faults pulled;
    pulled.unplugOnRequest = true;
    unit.addRequestFaults (pulled);
    ASSERT_TRUE (link.sendRequest (request (0), qarn::device::patternDump));
    // The port is gone as soon as the send returns, before the clock moves or the unit is waited
    // for.
    EXPECT_TRUE (ports.availableInputs().isEmpty());

    unit.sendNote (1, 60, 100);   // a pulled cable carries nothing more
    advance (3000.0);
    ASSERT_EQ (kinds(), (std::vector<int> { qarn::device::sent, qarn::device::timeout }));
    // The sentence still names the ports, although the input has gone by now, and quotes the
    // request as it was sent.
    EXPECT_EQ (events[1].text, "No reply within 3000 ms. Sent F0 00 20 32 00 01 0A 77 00 00 F7 to \"TD-3-MO\", listening on \"TD-3-MO\" for "
                               "a pattern dump (F0 00 20 32 00 01 0A 78 ...). The unit may not answer this message, or may be on another port.");
}
