// The ports tests plug in: opened only while plugged, fed only while started, dead once pulled.
#include <gtest/gtest.h>

#include "platform/VirtualMidiPorts.h"

#include <atomic>
#include <thread>

using qarn::platform::MidiPorts;
using qarn::platform::VirtualMidiPorts;

namespace
{
    // Counts whatever arrives, without looking at the input or the message. The counter is atomic
    // because MIDI callbacks commonly run on a thread other than the one that reads the result.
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
    // An identifier that is not plugged in gives a null pointer, not an input that stays silent.
    EXPECT_EQ (ports.openInput ("in-1", callback), nullptr);

    // The display name comes first and the identifier second; opening, feeding and unplugging go
    // by the identifier.
    ports.plugInput ("Keys", "in-1");
    ports.plugOutput ("Synth", "out-1");
    ASSERT_EQ (ports.availableInputs().size(), 1);
    EXPECT_EQ (ports.availableInputs()[0].name, "Keys");

    auto input = ports.openInput ("in-1", callback);
    ASSERT_NE (input, nullptr);
    // feed returns whether the message was delivered. Of the three feeds here, just the one
    // between start and stop is, hence the count of 1 below.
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
    // Destroying the handle is what closes the port; openPorts counts the handles still open.
    output.reset();
    EXPECT_EQ (ports.openPorts ("out-1"), 0);
}

TEST (VirtualMidiPorts, AnUnpluggedPortGoesDeadAndStaysDeadWhenPluggedBack)
{
    VirtualMidiPorts ports;
    CountingCallback callback;
    // Input and output share one identifier, so the single unplug below pulls both.
    ports.plugInput ("Unit", "unit");
    ports.plugOutput ("Unit", "unit");
    auto input = ports.openInput ("unit", callback);
    auto output = ports.openOutput ("unit");
    input->start();

    ports.unplug ("unit");
    EXPECT_TRUE (ports.availableOutputs().isEmpty());
    EXPECT_FALSE (ports.feed ("unit", juce::MidiMessage::noteOn (1, 60, 0.5f)));
    // Sending through a dead handle is allowed: the message is dropped, and the sender is not
    // told.
    output->sendMessageNow (juce::MidiMessage::midiClock());
    EXPECT_TRUE (ports.sentTo ("unit").empty());

    // The identifier is back, but the old handle belongs to the port that was pulled. Code that
    // reconnects must open the port again, as the last line does.
    ports.plugOutput ("Unit", "unit");
    output->sendMessageNow (juce::MidiMessage::midiClock());
    EXPECT_TRUE (ports.sentTo ("unit").empty()) << "a pulled port must be opened again";
    EXPECT_NE (ports.openOutput ("unit"), nullptr);
}

TEST (VirtualMidiPorts, StampsEverySendWithTheTimeOfItsClock)
{
    // The ports read this same clock at each send, so advancing it here shows in the stamps: 250 +
    // 20.5 = 270.5. Declared first, it also outlives them.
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
    // Exact comparison works because 250, 20.5 and their sum have exact binary values.
    EXPECT_EQ (sent[0].timeMs, 250.0);
    EXPECT_EQ (sent[1].timeMs, 270.5);
}

TEST (VirtualMidiPorts, AListenerHearsWhatReachesItsPluggedOutputOnTheSendingThread)
{
    qarn::platform::ManualClock clock (40.0);
    VirtualMidiPorts ports { clock };
    ports.plugOutput ("Unit", "unit");
    ports.plugOutput ("Other", "other");
    // Needs no lock, because the listener runs inside sendMessageNow on the test's own thread.
    std::vector<std::pair<int, double>> heard;   // first byte, time
    ports.setSentListener ("unit", [&] (const VirtualMidiPorts::Sent& sent)
                           {
        // At the first call heard is still empty and sentTo already holds one message. Calling
        // back into ports also checks that a listener may do so without blocking itself.
        EXPECT_EQ (ports.sentTo ("unit").size(), heard.size() + 1) << "kept before the listener runs, with no lock held";
        heard.emplace_back (sent.message.getRawData()[0], sent.timeMs); });

    auto unit = ports.openOutput ("unit");
    auto other = ports.openOutput ("other");
    unit->sendMessageNow (juce::MidiMessage::midiStart());
    other->sendMessageNow (juce::MidiMessage::midiStop());
    clock.advance (1.5);
    unit->sendMessageNow (juce::MidiMessage::midiClock());
    // The stop sent to "other" is missing, since a listener belongs to one identifier. 0xfa is
    // MIDI start and 0xf8 is MIDI clock, the latter at 40 + 1.5 ms.
    EXPECT_EQ (heard, (std::vector<std::pair<int, double>> { { 0xfa, 40.0 }, { 0xf8, 41.5 } }));

    ports.unplug ("unit");
    unit->sendMessageNow (juce::MidiMessage::midiClock());
    EXPECT_EQ (heard.size(), 2u) << "what a pulled cable loses, no one hears";

    ports.plugOutput ("Unit", "unit");
    unit = ports.openOutput ("unit");
    // An empty function removes the listener. The port has just been opened anew, so this send
    // gets through and the silence is due to the removal.
    ports.setSentListener ("unit", {});
    unit->sendMessageNow (juce::MidiMessage::midiClock());
    EXPECT_EQ (heard.size(), 2u) << "removed";
}

TEST (VirtualMidiPorts, RemovingAListenerWaitsForACallUnderWayOnAnotherThread)
{
    VirtualMidiPorts ports;
    ports.plugOutput ("Unit", "unit");
    // entered tells that the listener is running, release lets it go on, and finished tells that
    // it is about to return. The lambdas refer to all three, so they must outlive both threads.
    std::atomic<bool> entered { false }, release { false }, finished { false };
    ports.setSentListener ("unit", [&] (const VirtualMidiPorts::Sent&)
                           {
        entered = true;
        while (! release)
            std::this_thread::yield();
        finished = true; });

    auto output = ports.openOutput ("unit");
    std::thread sender ([&]
                        { output->sendMessageNow (juce::MidiMessage::midiClock()); });
    // Without this wait the remover could take the listener away before the sender had reached it.
    while (! entered)
        std::this_thread::yield();

    // Removal blocks until the listener ends, and the listener waits for release. Removing on this
    // thread before setting release would therefore hang.
    std::thread remover ([&]
                         {
        ports.setSentListener ("unit", {});
        EXPECT_TRUE (finished.load()) << "returned only after the call ended"; });
    // This may happen before or after the remover reaches its call; finished must be true in
    // either order. Whatever a listener refers to may be destroyed once the removal has returned.
    release = true;
    remover.join();
    sender.join();
}

TEST (VirtualMidiPorts, APortThatRefusesToOpenStaysListed)
{
    VirtualMidiPorts ports;
    CountingCallback callback;
    ports.plugInput ("Busy", "busy");
    ports.plugOutput ("Busy", "busy");
    // Opened before the refusal and kept, to show that the refusal applies to new opens. The two
    // failed opens below add nothing to the count.
    auto openBefore = ports.openOutput ("busy");
    ports.refuseToOpen ("busy");

    EXPECT_EQ (ports.availableInputs().size(), 1);
    EXPECT_EQ (ports.availableOutputs().size(), 1);
    EXPECT_EQ (ports.openInput ("busy", callback), nullptr);
    EXPECT_EQ (ports.openOutput ("busy"), nullptr);
    EXPECT_EQ (ports.openPorts ("busy"), 1) << "a port open before stays open";

    ports.refuseToOpen ("busy", false);
    EXPECT_NE (ports.openOutput ("busy"), nullptr);
}
