// The device controller on the real processor and the simulated TD-3-MO, with a manual clock:
// the test owns the controller, answers its questions and picks its write targets, and moves the
// clock until the transfer is done.
#pragma once

#include "domain/PatternDump.h"
#include "domain/PatternText.h"
#include "processor/ProcessorFixture.h"
#include "support/MessagePump.h"
#include "support/Td3moSimulator.h"
#include "transfers/DeviceController.h"

#include <functional>
#include <memory>
#include <vector>

namespace qarn::test
{
    using device::DeviceController;
    using device::DeviceRunState;
    using Bytes = std::vector<std::uint8_t>;

    /** One question the controller asked, with the function that answers it. */
    struct Question
    {
        juce::String title, text, okText;
        std::function<void (bool)> result;
    };

    /** F0 00 20 32 00 01 0A 77 gg pp F7 for slot 0-63. */
    inline Bytes requestFor (int slot)
    {
        return domain::patternDumpRequest (slot / 16, slot % 16).value();
    }

    /** The link's sentence for a dump request to the simulator that got no reply. */
    inline juce::String timeoutSentence (int slot)
    {
        return "No reply within 3000 ms. Sent " + juce::String (domain::hexBytes (requestFor (slot))) + " to \"TD-3-MO\", listening on \"TD-3-MO\" for a pattern dump (F0 00 20 32 00 01 0A 78 ...). The unit may not "
                                                                                                        "answer this message, or may be on another port.";
    }

    /** What the unit gets for a write of the pattern into the slot, as the unit's own dump of
        that slot carries it. */
    inline Bytes writeOf (const domain::Pattern& pattern, int slot)
    {
        domain::CarriedDumpBytes carried;
        carried.addressBytes = { static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16) };
        return domain::encodePatternDump (pattern, carried).bytes.value();
    }

    /** A pattern no slot of a fresh simulator holds: two notes and rests. */
    inline domain::Pattern memoryPattern (int seed)
    {
        auto pattern = domain::makeEmptyPattern();
        pattern.entries[0] = { static_cast<std::uint8_t> (24 + seed % 12), 1, 0, 0, 0 };
        pattern.entries[1] = { static_cast<std::uint8_t> (30 + seed % 7), 0, 1, 0, 0 };
        pattern.entries[2] = { static_cast<std::uint8_t> (36), 0, 0, 0, 0 };
        pattern.entries[3].rest = 1;
        pattern.stepCount = 3 + seed % 13;
        return pattern;
    }

    inline domain::Pattern located (domain::Pattern pattern, int slot)
    {
        pattern.location = domain::PatternLocation { slot / 16, slot % 16 };
        return pattern;
    }

    /** Its members are public, so that tables of cases can set a test up through a reference. */
    class ControllerFixture : public ProcessorFixture
    {
    public:
        using ProcessorFixture::clock;
        using ProcessorFixture::p;
        using ProcessorFixture::ports;
        using ProcessorFixture::processor;

        static constexpr double latencyMs = 10.0;

        ControllerFixture() { unit.setLatencyMs (latencyMs); }

        ~ControllerFixture() override
        {
            controller.reset();
            dispatchPendingMessages();
        }

        device::DeviceConnection& link() { return p().getDeviceConnection(); }

        /** Makes the controller, as the unit strip does, with the test's question and target pick. */
        DeviceController& makeController()
        {
            // The old one empties the link's listener as it goes, so it goes first.
            controller.reset();
            controller = std::make_unique<DeviceController> (p());
            controller->confirm = [this] (const juce::String& title, const juce::String& text, const juce::String& okText, std::function<void (bool)> result)
            { questions.push_back ({ title, text, okText, std::move (result) }); };
            controller->addChangeListener (&controllerBroadcasts);
            dispatchPendingMessages();
            controllerBroadcasts.flush (*controller);
            return *controller;
        }

        DeviceController& c() { return *controller; }

        /** One turn: posted steps run, the clock moves by ms, the unit answers what is due, and
            the link delivers it and looks at its time-out. */
        void turn (double ms = latencyMs)
        {
            dispatchPendingMessages();
            clock.advance (ms);
            ASSERT_TRUE (unit.settle());
            dispatchPendingMessages();
            link().checkReplyTimeout();
            dispatchPendingMessages();
        }

        /** Turns until the controller is idle with no reply awaited, or waits for the answer to
            a question; false when neither comes within the turns. */
        bool runUntilQuiet (int maxTurns = 20000)
        {
            for (int i = 0; i < maxTurns; ++i)
            {
                turn();
                if (c().isQuestionOpen() || (c().runState() == DeviceRunState::Idle && ! link().isWaitingForReply()))
                    return true;
            }
            return false;
        }

        /** Answers the one open question. */
        void answer (bool accepted)
        {
            ASSERT_FALSE (questions.empty());
            auto result = questions.back().result;
            result (accepted);
        }

        /** The requests the unit received, in order. */
        std::vector<Bytes> receivedBytes() const
        {
            std::vector<Bytes> result;
            for (const auto& logged : unit.received())
                result.push_back (logged.bytes);
            return result;
        }

        /** All 64 memory slots as they are now. */
        std::vector<domain::Pattern> memory()
        {
            std::vector<domain::Pattern> slots;
            for (int slot = 0; slot < 64; ++slot)
                slots.push_back (p().getSlotPattern (slot));
            return slots;
        }

        /** Puts a pattern into a memory slot as an edit would, without a broadcast left over. */
        void fillSlot (int slot, const domain::Pattern& pattern)
        {
            p().setSlotPattern (slot, pattern, "Test");
            dispatchPendingMessages();
        }

        /** Reads the slots into the processor's records of the unit through Read all, answering
            its question with yes. */
        void readAllAndLoad()
        {
            c().readAll();
            ASSERT_TRUE (runUntilQuiet());
            if (! questions.empty())
                answer (true);
            dispatchPendingMessages();
        }

        static int indexOf (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier)
        {
            for (int i = 0; i < list.size(); ++i)
                if (list[i].identifier == identifier)
                    return i;
            return -1;
        }

        /** Plugs the unit in again and opens its ports afresh, as the user does after a pulled
            cable: ports that went dead still count as open on the link. */
        void reconnect()
        {
            unit.plugIn();
            c().listPorts();
            c().chooseInput (indexOf (c().inputs(), unit.inputPort().identifier));
            c().chooseOutput (indexOf (c().outputs(), unit.outputPort().identifier));
            ASSERT_TRUE (c().unitPortsOpen());
        }

        /** How many change messages the controller delivered since the last call. */
        int controllerBroadcastCount() { return controllerBroadcasts.flush (*controller); }

        Td3moSimulator unit { ports, clock };
        std::vector<Question> questions;
        BroadcastCounter controllerBroadcasts;
        std::unique_ptr<DeviceController> controller;
    };
}
