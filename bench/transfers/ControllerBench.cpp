// Read all through the device controller against the simulated unit, at a reply latency of 5
// and 20 ms on the machine's clock. Before the controller is made, the benchmark times 64 bare
// round trips on the same link, ports and unit (request, the unit's latency, the reply through
// the message thread; the best of three). "vsLink" is Read all's time over those 64 round trips
// (the goal is at most 1.05), "overLatency" its time over 64 times the latency, and "perSlotMs"
// the time of one slot in ms.
#include <benchmark/benchmark.h>

#include "domain/PatternDump.h"
#include "platform/VirtualMidiPorts.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/Td3moSimulator.h"
#include "support/TempHome.h"
#include "transfers/DeviceController.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace
{
    constexpr int slots = 64;

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** 64 dump requests one after another, each waiting for its reply; ms, or -1 when one got none. */
    double bareRoundTrips (qarn::device::DeviceConnection& link)
    {
        const auto start = nowMs();
        for (int slot = 0; slot < slots; ++slot)
        {
            if (! link.sendRequest (qarn::domain::patternDumpRequest (slot / 16, slot % 16).value(), qarn::device::patternDump))
                return -1.0;
            if (! qarn::test::dispatchUntil ([&link]
                                             { return ! link.isWaitingForReply(); }))
                return -1.0;
        }
        return nowMs() - start;
    }

    void ReadAllThroughController (benchmark::State& state)
    {
        const auto latencyMs = static_cast<double> (state.range (0));

        // The processor opens its settings folder as it is made: keep it away from the real one.
        qarn::test::TempHome home;
        auto& clock = qarn::platform::Clock::machine();
        qarn::platform::VirtualMidiPorts ports { clock };
        qarn::test::Td3moSimulator unit { ports, clock };
        unit.setLatencyMs (latencyMs);

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        auto processor = std::make_unique<VantorelAudioProcessor> (clock, ports);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        (void) processor->findUnitPorts();

        auto& link = processor->getDeviceConnection();
        auto bestBareMs = std::numeric_limits<double>::max();
        for (int run = 0; run < 3; ++run)
        {
            const auto ms = bareRoundTrips (link);
            if (ms < 0.0)
            {
                state.SkipWithError ("a bare request got no reply");
                return;
            }
            bestBareMs = std::min (bestBareMs, ms);
        }

        qarn::device::DeviceController controller { *processor };
        controller.confirm = [] (const juce::String&, const juce::String&, const juce::String&, std::function<void (bool)> result)
        { result (true); };

        double totalMs = 0.0;
        for (auto _ : state)
        {
            const auto start = nowMs();
            controller.readAll();
            const auto done = qarn::test::dispatchUntil ([&controller]
                                                         { return controller.runState() == qarn::device::DeviceRunState::Idle; },
                                                         60000);
            const auto ms = nowMs() - start;
            if (! done || controller.statusIsError())
            {
                state.SkipWithError ("Read all did not complete");
                return;
            }
            totalMs += ms;
            state.SetIterationTime (ms / 1000.0);
        }

        const auto perRunMs = totalMs / static_cast<double> (state.iterations());
        state.counters["vsLink"] = perRunMs / bestBareMs;
        state.counters["overLatency"] = perRunMs / (slots * latencyMs);
        state.counters["perSlotMs"] = perRunMs / slots;
        state.counters["bareRoundTripMs"] = bestBareMs / slots;
    }
}

BENCHMARK (ReadAllThroughController)->Arg (5)->Arg (20)->UseManualTime()->Unit (benchmark::kMillisecond);
