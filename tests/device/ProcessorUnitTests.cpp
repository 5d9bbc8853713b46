// The processor and the simulated TD-3-MO: its port search finds the unit, and a handler put on
// the link, as the device controller puts its own, still hears every event while the processor
// opens ports through it.
#include "device/DeviceConnection.h"
#include "domain/PatternDump.h"
#include "processor/ProcessorFixture.h"
#include "support/MessagePump.h"
#include "support/Td3moSimulator.h"

using qarn::test::Td3moSimulator;

namespace
{
    // As a member of the derived class, the unit is built after the fixture and destroyed before
    // it, so the ports and clock it was given are there for as long as it lives.
    class ProcessorAndUnit : public ProcessorFixture
    {
    protected:
        qarn::device::DeviceConnection& link() { return p().getDeviceConnection(); }

        Td3moSimulator unit { ports, clock };
    };
}

TEST_F (ProcessorAndUnit, ThePortSearchFindsTheUnitAndTheLinkReadsFromIt)
{
    EXPECT_EQ (p().findUnitPorts(), "Found the TD-3-MO: MIDI in \"TD-3-MO\"; MIDI out \"TD-3-MO\".");
    EXPECT_EQ (link().inputDevice().identifier, unit.inputPort().identifier);
    EXPECT_EQ (link().outputDevice().identifier, unit.outputPort().identifier);

    std::vector<qarn::device::DeviceEvent> events;
    // The handler holds a reference to the local events, so it is taken off again before the test
    // returns; the link belongs to the fixture's processor and lives on.
    link().listener = [&events] (const qarn::device::DeviceEvent& event)
    { events.push_back (event); };
    // Group index 3 and pattern index 15 name slot 3 * 16 + 15 = 63, whose dump is expected below.
    ASSERT_TRUE (link().sendRequest (qarn::domain::patternDumpRequest (3, 15).value(), qarn::device::patternDump));
    ASSERT_TRUE (unit.settle());
    // settle() lets the unit finish answering; only then is there a posted reply for this to
    // deliver.
    qarn::test::dispatchPendingMessages();

    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].kind, qarn::device::reply);
    EXPECT_EQ (events[1].bytes, Td3moSimulator::initialDump (63));
    link().listener = nullptr;
}

TEST_F (ProcessorAndUnit, AnInstalledHandlerHearsTheFailedOpenAndStaysInPlace)
{
    std::vector<qarn::device::DeviceEvent> handled;
    link().listener = [&handled] (const qarn::device::DeviceEvent& event)
    { handled.push_back (event); };
    ports.refuseToOpen (unit.inputPort().identifier);

    EXPECT_FALSE (p().chooseUnitInput (unit.inputPort()));
    const auto failure = p().getPortFailure (VantorelAudioProcessor::PortRoute::unitInput);
    EXPECT_TRUE (failure.startsWith ("Could not open MIDI input \"TD-3-MO\" (id td3mo-sim-in).")) << failure;
    ASSERT_EQ (handled.size(), 1u);
    EXPECT_EQ (handled[0].kind, qarn::device::notice);
    EXPECT_EQ (handled[0].text, failure) << "the processor keeps the sentence the handler heard";

    // Only the input was refused, so the output still opens. A successful open adds no event,
    // which is why the send below brings the count to exactly 2.
    ASSERT_TRUE (p().chooseUnitOutput (unit.outputPort()));
    ASSERT_TRUE (link().sendRequest ({ 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, qarn::device::none));
    ASSERT_EQ (handled.size(), 2u) << "the handler is still the link's listener";
    EXPECT_EQ (handled[1].kind, qarn::device::sent);
    link().listener = nullptr;
}
