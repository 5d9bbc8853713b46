// Timed notes to a port: queue bounds, lateness, held notes switched off, port and sink changes,
// the delay and push order.
#include <gtest/gtest.h>

#include "device/PatternPortSender.h"
#include "platform/SystemClock.h"
#include "platform/VirtualMidiPorts.h"

#include <mutex>
#include <thread>

using qarn::device::PatternPortSender;
using qarn::platform::MidiPorts;
using qarn::platform::millisecondsNow;
using qarn::platform::VirtualMidiPorts;

namespace
{
    const juce::MidiDeviceInfo patternOut { "Pattern out", "pp-out" };

    void pushBytes (PatternPortSender& sender, std::initializer_list<std::uint8_t> bytes, double timeMs)
    {
        const std::vector<std::uint8_t> data (bytes);
        sender.push (data.data(), static_cast<int> (data.size()), timeMs);
    }

    std::vector<std::uint8_t> bytesOf (const juce::MidiMessage& message)
    {
        return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
    }

    struct SenderFixture : testing::Test
    {
        SenderFixture() { ports.plugOutput (patternOut.name, patternOut.identifier); }

        std::vector<std::vector<std::uint8_t>> sentBytes() const
        {
            std::vector<std::vector<std::uint8_t>> result;
            for (const auto& sent : ports.sentTo (patternOut.identifier))
                result.push_back (bytesOf (sent.message));
            return result;
        }

        /** Gives the sending thread time to send anything it still would. */
        static void settle() { std::this_thread::sleep_for (std::chrono::milliseconds (60)); }

        VirtualMidiPorts ports;
        MidiPorts::ScopedUse use { ports };
        PatternPortSender sender;   // made after, and so destroyed before, the ports it uses
    };
}

TEST_F (SenderFixture, TheQueueHolds1023EntriesAndDropsThe1024th)
{
    const auto now = millisecondsNow();
    for (int i = 0; i < 1024; ++i)
        pushBytes (sender, { 0xb0, 1, static_cast<std::uint8_t> (i % 128) }, now);

    ASSERT_TRUE (sender.setPort (patternOut));
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 1023, 5000));
    settle();
    EXPECT_EQ (ports.sentTo (patternOut.identifier).size(), 1023u);
}

TEST_F (SenderFixture, PushesOfNoBytesOrMoreThanThreeAreIgnored)
{
    const std::uint8_t four[] = { 0x90, 60, 100, 0 };
    const auto now = millisecondsNow();
    sender.push (four, 0, now);
    sender.push (four, 4, now);
    sender.push (nullptr, 3, now);
    sender.push (four, 1, now);   // a one-byte message is fine

    ASSERT_TRUE (sender.setPort (patternOut));
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 1, 2000));
    settle();
    EXPECT_EQ (sentBytes(), (std::vector<std::vector<std::uint8_t>> { { 0x90 } }));
}

TEST_F (SenderFixture, ALateNoteOnIsDroppedButALateNoteOffStillGoesOut)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    const auto now = millisecondsNow();
    pushBytes (sender, { 0x90, 60, 100 }, now - 400.0);   // far past the 150 ms allowance
    pushBytes (sender, { 0x90, 61, 100 }, now - 50.0);    // late, but within it
    pushBytes (sender, { 0x80, 60, 0 }, now - 10000.0);

    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 2, 2000));
    settle();
    EXPECT_EQ (sentBytes(), (std::vector<std::vector<std::uint8_t>> { { 0x90, 61, 100 }, { 0x80, 60, 0 } }));
}

TEST_F (SenderFixture, StopSwitchesOffEveryHeldNoteOnceChannelOneFirst)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    const auto now = millisecondsNow();
    pushBytes (sender, { 0x99, 36, 100 }, now);   // channel 10
    pushBytes (sender, { 0x90, 60, 100 }, now);   // channel 1
    pushBytes (sender, { 0x90, 62, 100 }, now);
    pushBytes (sender, { 0x90, 62, 0 }, now);   // a note-on of velocity 0 ends the note
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 4, 2000));

    sender.stop();
    EXPECT_FALSE (sender.isActive());
    EXPECT_TRUE (sender.isConfigured());
    EXPECT_FALSE (sender.isRunning());
    const auto sent = sentBytes();
    ASSERT_EQ (sent.size(), 6u);
    EXPECT_EQ (sent[4], (std::vector<std::uint8_t> { 0x80, 60, 0 }));
    EXPECT_EQ (sent[5], (std::vector<std::uint8_t> { 0x89, 36, 0 }));
    EXPECT_EQ (ports.openPorts (patternOut.identifier), 0) << "stop closes the output";

    sender.stop();
    EXPECT_EQ (sentBytes().size(), 6u);
}

TEST_F (SenderFixture, TheSamePortWhileActiveChangesNothing)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    pushBytes (sender, { 0x90, 60, 100 }, millisecondsNow());
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 1, 2000));

    EXPECT_TRUE (sender.setPort (patternOut));
    settle();
    EXPECT_EQ (sentBytes().size(), 1u) << "not stopped, so the held note got no note-off";
    EXPECT_TRUE (sender.isActive());
}

TEST_F (SenderFixture, APortThatDoesNotOpenLeavesTheSenderConfiguredButClosed)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    sender.stop();
    ports.unplug (patternOut.identifier);

    EXPECT_FALSE (sender.setPort (patternOut)) << "not active, so it reopens, which fails";
    EXPECT_TRUE (sender.isConfigured());
    EXPECT_FALSE (sender.isActive());
    EXPECT_FALSE (sender.isRunning());
    EXPECT_EQ (sender.getPort().identifier, patternOut.identifier);
    ASSERT_FALSE (sender.getLog().isEmpty());
    EXPECT_TRUE (sender.getLog()[sender.getLog().size() - 1].startsWith ("Pattern port: could not open "));
    EXPECT_EQ (ports.openPorts (patternOut.identifier), 0);

    ports.plugOutput (patternOut.name, patternOut.identifier);
    EXPECT_TRUE (sender.open()) << "the port is back";
    EXPECT_TRUE (sender.isActive());
}

TEST_F (SenderFixture, AnEmptyIdentifierSwitchesTheSenderOff)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    EXPECT_FALSE (sender.setPort ({ "whatever", "" }));
    EXPECT_FALSE (sender.isConfigured());
    EXPECT_FALSE (sender.isActive());
    EXPECT_TRUE (sender.getPort().name.isEmpty() && sender.getPort().identifier.isEmpty());
}

TEST_F (SenderFixture, ASinkTakesEveryMessageUntilAPortReplacesIt)
{
    std::mutex lock;
    std::vector<std::vector<std::uint8_t>> sunk;
    sender.setSink ("TD-3-MO midi out", [&] (const juce::MidiMessage& message)
                    {
        const std::lock_guard<std::mutex> hold (lock);
        sunk.push_back (bytesOf (message)); });
    EXPECT_EQ (sender.getPort().name, "TD-3-MO midi out");
    EXPECT_EQ (sender.getPort().identifier, "@sink");
    EXPECT_TRUE (sender.isConfigured());
    EXPECT_TRUE (sender.isActive());

    pushBytes (sender, { 0x90, 48, 112 }, millisecondsNow());
    for (int i = 0; i < 200; ++i)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            if (! sunk.empty())
                break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ASSERT_TRUE (sender.setPort (patternOut));
    pushBytes (sender, { 0x90, 50, 80 }, millisecondsNow());
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 1, 2000));

    const std::lock_guard<std::mutex> hold (lock);
    // The note held on the sink was switched off there when the port replaced it.
    EXPECT_EQ (sunk, (std::vector<std::vector<std::uint8_t>> { { 0x90, 48, 112 }, { 0x80, 48, 0 } }));
    EXPECT_EQ (sentBytes(), (std::vector<std::vector<std::uint8_t>> { { 0x90, 50, 80 } }));
}

TEST_F (SenderFixture, TheDelayMovesEveryDueTime)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    {
        SCOPED_TRACE ("100 ms later");
        sender.delayMs = 100.0;
        const auto now = millisecondsNow();
        pushBytes (sender, { 0xb0, 74, 1 }, now);
        ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 1, 2000));
        EXPECT_GE (ports.sentTo (patternOut.identifier)[0].timeMs - now, 99.0);
    }
    {
        SCOPED_TRACE ("50 ms earlier: due 30 ms ahead goes out at once");
        sender.delayMs = -50.0;
        const auto now = millisecondsNow();
        pushBytes (sender, { 0xb0, 74, 2 }, now + 30.0);
        ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 2, 2000));
        EXPECT_LT (ports.sentTo (patternOut.identifier)[1].timeMs - now, 25.0);
    }
}

TEST_F (SenderFixture, EntriesLeaveInPushOrderWhateverTheirTimes)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    const auto now = millisecondsNow();
    pushBytes (sender, { 0xb0, 1, 1 }, now + 20.0);
    pushBytes (sender, { 0xb0, 1, 2 }, now);
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 2, 2000));
    EXPECT_EQ (sentBytes(), (std::vector<std::vector<std::uint8_t>> { { 0xb0, 1, 1 }, { 0xb0, 1, 2 } }));
}

TEST (PatternPortSender, DestructionSwitchesOffHeldNotesOnTheStillOpenPort)
{
    VirtualMidiPorts ports;
    MidiPorts::ScopedUse use (ports);
    ports.plugOutput (patternOut.name, patternOut.identifier);
    {
        PatternPortSender sender;
        ASSERT_TRUE (sender.setPort (patternOut));
        pushBytes (sender, { 0x92, 40, 100 }, millisecondsNow());
        ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 1, 2000));
    }
    const auto sent = ports.sentTo (patternOut.identifier);
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (bytesOf (sent[1].message), (std::vector<std::uint8_t> { 0x82, 40, 0 }));
    EXPECT_EQ (ports.openPorts (patternOut.identifier), 0);
}
