// Costs of the hardware link. "InputCallbackPerDump" is what the MIDI input thread spends on one
// 123-byte dump (a copy and one posted call), to be read beside the 39.36 ms the dump takes on a
// 31250-baud MIDI cable. "ReadAllSlots" reads the 64 slots of the simulated unit, which
// answers at once, on the machine's clock; items_per_second counts slots, and "perSlot" is the
// wall time of one request and its reply in seconds (two thread hand-offs and the message thread).
#include <benchmark/benchmark.h>

#include "device/DeviceConnection.h"
#include "domain/PatternDump.h"
#include "platform/VirtualMidiPorts.h"
#include "support/MessagePump.h"
#include "support/Td3moSimulator.h"

namespace
{
    void InputCallbackPerDump (benchmark::State& state)
    {
        auto& clock = qarn::platform::Clock::machine();
        qarn::platform::VirtualMidiPorts ports { clock };
        ports.plugInput ("TD-3-MO", "in");
        qarn::device::DeviceConnection link { clock, ports };
        (void) link.openInput ({ "TD-3-MO", "in" });
        const auto dump = qarn::test::Td3moSimulator::initialDump (0);
        const juce::MidiMessage message (dump.data(), static_cast<int> (dump.size()));

        int posted = 0;
        for (auto _ : state)
        {
            ports.feed ("in", message);
            if (++posted == 1000)
            {
                // The posted calls are the message thread's work, not the input thread's.
                state.PauseTiming();
                qarn::test::dispatchPendingMessages (1000000);
                posted = 0;
                state.ResumeTiming();
            }
        }
        qarn::test::dispatchPendingMessages (1000000);
        state.SetItemsProcessed (state.iterations());
    }

    void ReadAllSlots (benchmark::State& state)
    {
        auto& clock = qarn::platform::Clock::machine();
        qarn::platform::VirtualMidiPorts ports { clock };
        qarn::test::Td3moSimulator unit { ports, clock };
        qarn::device::DeviceConnection link { clock, ports };
        (void) link.openInput (unit.inputPort());
        (void) link.openOutput (unit.outputPort());
        int replies = 0;
        link.listener = [&replies] (const qarn::device::DeviceEvent& event)
        { replies += event.kind == qarn::device::reply ? 1 : 0; };

        for (auto _ : state)
        {
            for (int slot = 0; slot < 64; ++slot)
            {
                (void) link.sendRequest (qarn::domain::patternDumpRequest (slot / 16, slot % 16).value(), qarn::device::patternDump);
                (void) qarn::test::dispatchUntil ([&link]
                                                  { return ! link.isWaitingForReply(); });
            }
        }
        if (replies != 64 * static_cast<int> (state.iterations()))
            state.SkipWithError ("a read did not get its reply");
        state.SetItemsProcessed (64 * state.iterations());
        state.counters["perSlot"] = benchmark::Counter (64.0 * static_cast<double> (state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK (InputCallbackPerDump);
BENCHMARK (ReadAllSlots)->UseRealTime();
