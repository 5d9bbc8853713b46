// The ports tests plug in: opened only while plugged, fed only while started, dead once pulled.
#include <gtest/gtest.h>

#include "platform/VirtualMidiPorts.h"

#include <atomic>

using qarn::platform::MidiPorts;
using qarn::platform::VirtualMidiPorts;

namespace
{
    struct CountingCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++received; }
        std::atomic<int> received { 0 };
    };
}

TEST (VirtualMidiPorts, OpensOnlyPluggedPortsAndFeedsOnlyStartedInputs)
{
    VirtualMidiPorts ports;
    CountingCallback callback;
    EXPECT_EQ (ports.openInput ("in-1", callback), nullptr);

    ports.plugInput ("Keys", "in-1");
    ports.plugOutput ("Synth", "out-1");
    ASSERT_EQ (ports.availableInputs().size(), 1);
    EXPECT_EQ (ports.availableInputs()[0].name, "Keys");

    auto input = ports.openInput ("in-1", callback);
    ASSERT_NE (input, nullptr);
    EXPECT_FALSE (ports.feed ("in-1", juce::MidiMessage::noteOn (1, 60, 0.5f))) << "not started yet";
    input->start();
    EXPECT_TRUE (ports.feed ("in-1", juce::MidiMessage::noteOn (1, 60, 0.5f)));
    input->stop();
    EXPECT_FALSE (ports.feed ("in-1", juce::MidiMessage::noteOn (1, 60, 0.5f)));
    EXPECT_EQ (callback.received.load(), 1);

    auto output = ports.openOutput ("out-1");
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (juce::MidiMessage::midiClock());
    ASSERT_EQ (ports.sentTo ("out-1").size(), 1u);
    EXPECT_TRUE (ports.sentTo ("out-1")[0].message.isMidiClock());
    EXPECT_EQ (ports.openPorts ("out-1"), 1);
    output.reset();
    EXPECT_EQ (ports.openPorts ("out-1"), 0);
}

TEST (VirtualMidiPorts, AnUnpluggedPortGoesDeadAndStaysDeadWhenPluggedBack)
{
    VirtualMidiPorts ports;
    CountingCallback callback;
    ports.plugInput ("Unit", "unit");
    ports.plugOutput ("Unit", "unit");
    auto input = ports.openInput ("unit", callback);
    auto output = ports.openOutput ("unit");
    input->start();

    ports.unplug ("unit");
    EXPECT_TRUE (ports.availableOutputs().isEmpty());
    EXPECT_FALSE (ports.feed ("unit", juce::MidiMessage::noteOn (1, 60, 0.5f)));
    output->sendMessageNow (juce::MidiMessage::midiClock());
    EXPECT_TRUE (ports.sentTo ("unit").empty());

    ports.plugOutput ("Unit", "unit");
    output->sendMessageNow (juce::MidiMessage::midiClock());
    EXPECT_TRUE (ports.sentTo ("unit").empty()) << "a pulled port must be opened again";
    EXPECT_NE (ports.openOutput ("unit"), nullptr);
}

TEST (VirtualMidiPorts, StampsEverySendWithTheTimeOfItsClock)
{
    qarn::platform::ManualClock clock (250.0);
    VirtualMidiPorts ports { clock };
    ports.plugOutput ("Unit", "unit");
    auto output = ports.openOutput ("unit");
    ASSERT_NE (output, nullptr);

    output->sendMessageNow (juce::MidiMessage::midiStart());
    clock.advance (20.5);
    output->sendMessageNow (juce::MidiMessage::midiClock());

    const auto sent = ports.sentTo ("unit");
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].timeMs, 250.0);
    EXPECT_EQ (sent[1].timeMs, 270.5);
}
