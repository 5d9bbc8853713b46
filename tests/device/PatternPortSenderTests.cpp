// Timed notes to a port: queue bounds, lateness, the waits between passes, held notes switched
// off, port and sink changes, the delay and push order. The passes run on a manual clock, called
// by the test; one test runs the sender's own thread.
#include <gtest/gtest.h>

#include "device/PatternPortSender.h"
#include "platform/Clock.h"
#include "platform/VirtualMidiPorts.h"

#include <condition_variable>
#include <mutex>

using qarn::device::PatternPortSender;
using qarn::device::SenderWait;
using qarn::platform::ManualClock;
using qarn::platform::VirtualMidiPorts;
using Bytes = std::vector<std::uint8_t>;

namespace
{
    // The one output these tests send to. Tests of the open state compare its identifier, and the
    // fixture plugs it in under the same name.
    const juce::MidiDeviceInfo patternOut { "Pattern out", "pp-out" };

    // Turns a byte list into the pointer and length that push takes. The time is in milliseconds
    // on the sender's clock, so tests write it relative to clock.nowMs().
    void pushBytes (PatternPortSender& sender, std::initializer_list<std::uint8_t> bytes, double timeMs)
    {
        const Bytes data (bytes);
        sender.push (data.data(), static_cast<int> (data.size()), timeMs);
    }

    Bytes bytesOf (const juce::MidiMessage& message)
    {
        return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
    }

    // A sender without a thread of its own: calledByOwner leaves the passes to the test. With the
    // manual clock, what is due and how late it is are exact. The port is plugged in but not
    // chosen, so each test decides when sending starts.
    struct SenderFixture : testing::Test
    {
        SenderFixture() { ports.plugOutput (patternOut.name, patternOut.identifier); }

        std::vector<Bytes> sentBytes() const
        {
            std::vector<Bytes> result;
            for (const auto& sent : ports.sentTo (patternOut.identifier))
                result.push_back (bytesOf (sent.message));
            return result;
        }

        /** Runs passes as the thread would, until one asks to wait or yield; returns that. */
        SenderWait sendWhatIsDue()
        {
            // A pass that answers none wants the next one at once, so the loop goes on until
            // another answer comes. The bound makes a sender that never waits fail the test
            // instead of hanging it.
            for (int pass = 0; pass < 10000; ++pass)
                if (const auto next = sender.runPass(); next != SenderWait::none())
                    return next;
            ADD_FAILURE() << "the sender never asked to wait";
            return SenderWait::none();
        }

        // The sender uses the clock and the ports, so it is declared last and destroyed first,
        // while both can still take its closing note-offs.
        ManualClock clock;
        VirtualMidiPorts ports { clock };
        PatternPortSender sender { clock, ports, PatternPortSender::Passes::calledByOwner };
    };
}

// The queue is filled before a port is chosen, so nothing can leave it meanwhile and its limit is
// what gets measured.
TEST_F (SenderFixture, TheQueueHolds1023EntriesAndDropsThe1024th)
{
    for (int i = 0; i < 1024; ++i)
        pushBytes (sender, { 0xb0, 1, static_cast<std::uint8_t> (i % 128) }, clock.nowMs());

    ASSERT_TRUE (sender.setPort (patternOut));
    EXPECT_EQ (sendWhatIsDue(), SenderWait::untilPushed (PatternPortSender::idleWaitMs)) << "an empty queue sleeps until a push";
    const auto sent = sentBytes();
    ASSERT_EQ (sent.size(), 1023u);
    // The last entry accepted is the one with i = 1022, whose value is 126. Had the queue dropped
    // an old entry to make room, the last value would be 127.
    EXPECT_EQ (sent.back(), (Bytes { 0xb0, 1, 1022 % 128 }));
}

TEST_F (SenderFixture, PushesOfNoBytesOrMoreThanThreeAreIgnored)
{
    const std::uint8_t four[] = { 0x90, 60, 100, 0 };
    sender.push (four, 0, clock.nowMs());
    sender.push (four, 4, clock.nowMs());
    // A length that would be valid, but no data: ignored like the wrong lengths, without reading
    // the pointer.
    sender.push (nullptr, 3, clock.nowMs());
    sender.push (four, 1, clock.nowMs());   // a one-byte message is fine

    ASSERT_TRUE (sender.setPort (patternOut));
    (void) sendWhatIsDue();
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0x90 } }));
}

// The limit itself is still allowed: 150 ms late goes out, 151 ms does not. Messages that end a
// note are exempt however late they are, since dropping one would leave the note sounding.
TEST_F (SenderFixture, ANoteOnMoreThan150MsLateIsDroppedButALateNoteOffStillGoesOut)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    // Read once, and the manual clock does not move before the passes run, so each lateness is
    // exactly the number subtracted.
    const auto now = clock.nowMs();
    pushBytes (sender, { 0x90, 60, 100 }, now - 151.0);
    pushBytes (sender, { 0x90, 61, 100 }, now - 150.0);   // late, but within the allowance
    pushBytes (sender, { 0x90, 62, 0 }, now - 400.0);     // velocity 0 ends a note: never dropped
    pushBytes (sender, { 0x80, 60, 0 }, now - 10000.0);

    (void) sendWhatIsDue();
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0x90, 61, 100 }, { 0x90, 62, 0 }, { 0x80, 60, 0 } }));
}

// From 1.5 ms upwards the rows fit the time left minus one, rounded down and at most 2: 2.9 ms
// gives 1 and 1.9 ms gives 0. Below 1.5 ms the pass asks to yield instead.
TEST_F (SenderFixture, TheLoopWaitsWholeMillisecondsAndYieldsInTheLastOneAndAHalf)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    const struct
    {
        double aheadMs;
        SenderWait wait;
    } cases[] = {
        { 10.0, SenderWait::forMs (2) },   // never more than 2 ms
        { 3.0, SenderWait::forMs (2) },
        { 2.9, SenderWait::forMs (1) },   // fractions dropped
        { 2.0, SenderWait::forMs (1) },
        { 1.9, SenderWait::forMs (0) },
        { 1.5, SenderWait::forMs (0) },
        { 1.49, SenderWait::yield() },
        { 0.01, SenderWait::yield() },
    };
    double base = clock.nowMs();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.aheadMs);
        base += 100.0;   // whole milliseconds, so that the times left are exactly the ones given
        clock.set (base);
        const auto before = sentBytes().size();
        pushBytes (sender, { 0xb0, 7, 1 }, clock.nowMs() + c.aheadMs);
        EXPECT_EQ (sender.runPass(), c.wait);
        EXPECT_EQ (sentBytes().size(), before);

        // Moves the clock exactly to the due time, which is enough: an entry is sent when its time
        // is reached, not once it has passed.
        clock.advance (c.aheadMs);
        EXPECT_EQ (sender.runPass(), SenderWait::none()) << "due now: sent, and the next pass follows at once";
        EXPECT_EQ (sentBytes().size(), before + 1);
        EXPECT_EQ (sender.runPass(), SenderWait::untilPushed (PatternPortSender::idleWaitMs)) << "nothing left";
    }
}

// The delay is added to the time stamp when the sender decides what is due, and it may be
// negative.
TEST_F (SenderFixture, TheDelayMovesEveryDueTime)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    {
        SCOPED_TRACE ("100 ms later");
        sender.delayMs = 100.0;
        const auto stamped = clock.nowMs();
        pushBytes (sender, { 0xb0, 74, 1 }, stamped);
        // With 100 ms of delay the entry is 0.1 ms from due, so it stays queued until the clock is
        // set to the full 100.
        clock.set (stamped + 99.9);
        (void) sendWhatIsDue();
        EXPECT_TRUE (sentBytes().empty());
        clock.set (stamped + 100.0);
        (void) sendWhatIsDue();
        ASSERT_EQ (ports.sentTo (patternOut.identifier).size(), 1u);
        EXPECT_EQ (ports.sentTo (patternOut.identifier)[0].timeMs, stamped + 100.0);
    }
    {
        SCOPED_TRACE ("50 ms earlier: due 30 ms ahead goes out at once");
        // Stamped 30 ms ahead and moved 50 ms earlier, the entry was due 20 ms ago. It leaves in
        // the next pass, and the port records the time of sending, not the due time.
        sender.delayMs = -50.0;
        pushBytes (sender, { 0xb0, 74, 2 }, clock.nowMs() + 30.0);
        (void) sendWhatIsDue();
        ASSERT_EQ (ports.sentTo (patternOut.identifier).size(), 2u);
        EXPECT_EQ (ports.sentTo (patternOut.identifier)[1].timeMs, clock.nowMs());
    }
}

// The queue is not sorted by time. Callers that want punctual output have to push in the order of
// the due times.
TEST_F (SenderFixture, EntriesLeaveInPushOrderWhateverTheirTimes)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    const auto now = clock.nowMs();
    pushBytes (sender, { 0xb0, 1, 1 }, now + 20.0);
    pushBytes (sender, { 0xb0, 1, 2 }, now);
    (void) sendWhatIsDue();
    EXPECT_TRUE (sentBytes().empty()) << "the entry that is not due holds back the one behind it";

    clock.advance (20.0);
    (void) sendWhatIsDue();
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0xb0, 1, 1 }, { 0xb0, 1, 2 } }));
}

// The sender keeps track of which notes sound on which channel. Note 62 has already ended, so stop
// sends two note-offs, and they go by channel rather than in the order played.
TEST_F (SenderFixture, StopSwitchesOffEveryHeldNoteOnceChannelOneFirst)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    const auto now = clock.nowMs();
    pushBytes (sender, { 0x99, 36, 100 }, now);   // channel 10
    pushBytes (sender, { 0x90, 60, 100 }, now);   // channel 1
    pushBytes (sender, { 0x90, 62, 100 }, now);
    pushBytes (sender, { 0x90, 62, 0 }, now);   // a note-on of velocity 0 ends the note
    (void) sendWhatIsDue();
    ASSERT_EQ (sentBytes().size(), 4u);

    sender.stop();
    EXPECT_FALSE (sender.isActive());
    EXPECT_TRUE (sender.isConfigured());
    const auto sent = sentBytes();
    ASSERT_EQ (sent.size(), 6u);
    // Channel 1 comes first although the note on channel 10 was started before it.
    EXPECT_EQ (sent[4], (Bytes { 0x80, 60, 0 }));
    EXPECT_EQ (sent[5], (Bytes { 0x89, 36, 0 }));
    EXPECT_EQ (ports.openPorts (patternOut.identifier), 0) << "stop closes the output";

    // A second stop finds no held note and no open port, so it sends nothing more.
    sender.stop();
    EXPECT_EQ (sentBytes().size(), 6u);
}

TEST_F (SenderFixture, QueuedEntriesWaitForTheNextStartAndLateNoteOnsAreDroppedThen)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    sender.stop();
    const auto now = clock.nowMs();
    pushBytes (sender, { 0x90, 40, 100 }, now);
    pushBytes (sender, { 0x80, 40, 0 }, now + 10.0);

    // The note-on is now 200 ms late, past the allowance of 150, and is dropped. The note-off is
    // 190 ms late and goes out all the same.
    clock.advance (200.0);
    // Opens the port remembered from setPort; stop had closed it but kept the choice.
    ASSERT_TRUE (sender.open());
    (void) sendWhatIsDue();
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0x80, 40, 0 } }));
}

// Choosing the active port again must not interrupt it: a restart would cut held notes and open
// the port a second time.
TEST_F (SenderFixture, TheSamePortWhileActiveChangesNothing)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    pushBytes (sender, { 0x90, 60, 100 }, clock.nowMs());
    (void) sendWhatIsDue();

    EXPECT_TRUE (sender.setPort (patternOut));
    EXPECT_EQ (sentBytes().size(), 1u) << "not stopped, so the held note got no note-off";
    EXPECT_TRUE (sender.isActive());
    EXPECT_EQ (ports.timesOpened (patternOut.identifier), 1);
}

TEST_F (SenderFixture, APortThatDoesNotOpenLeavesTheSenderConfiguredButClosed)
{
    ASSERT_TRUE (sender.setPort (patternOut));
    sender.stop();
    // The sender is stopped before the unplugging, so the setPort below has to try a real open
    // instead of returning early for an unchanged port.
    ports.unplug (patternOut.identifier);

    EXPECT_FALSE (sender.setPort (patternOut)) << "not active, so it reopens, which fails";
    EXPECT_TRUE (sender.isConfigured());
    EXPECT_FALSE (sender.isActive());
    EXPECT_EQ (sender.getPort().identifier, patternOut.identifier);
    ASSERT_FALSE (sender.getLog().isEmpty());
    EXPECT_TRUE (sender.getLog()[sender.getLog().size() - 1].startsWith ("Pattern port: could not open "));
    EXPECT_EQ (ports.openPorts (patternOut.identifier), 0);

    ports.plugOutput (patternOut.name, patternOut.identifier);
    // The failed attempt kept the port as the sender's choice, so open needs no device once the
    // port is there again.
    EXPECT_TRUE (sender.open()) << "the port is back";
    EXPECT_TRUE (sender.isActive());
}

// Here an empty identifier gives false, because the result tells whether the sender can send. The
// link's openInput and openOutput return true for the same choice.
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
    std::vector<Bytes> sunk;
    // The sink writes to a local vector that is destroyed before the fixture's sender. That works
    // because a port replaces the sink further down, so the closing note-offs go to the port.
    sender.setSink ("TD-3-MO midi out", [&] (const juce::MidiMessage& message)
                    { sunk.push_back (bytesOf (message)); });
    EXPECT_EQ (sender.getPort().name, "TD-3-MO midi out");
    // A sink has no device behind it, so a fixed identifier stands in its place and makes the
    // sender count as configured.
    EXPECT_EQ (sender.getPort().identifier, "@sink");
    EXPECT_TRUE (sender.isConfigured());
    EXPECT_TRUE (sender.isActive());

    pushBytes (sender, { 0x90, 48, 112 }, clock.nowMs());
    (void) sendWhatIsDue();
    EXPECT_EQ (sunk, (std::vector<Bytes> { { 0x90, 48, 112 } }));

    // Replacing the sink stops it first: the note-off for note 48 goes where its note-on went, and
    // the new port never sees it.
    ASSERT_TRUE (sender.setPort (patternOut));
    pushBytes (sender, { 0x90, 50, 80 }, clock.nowMs());
    (void) sendWhatIsDue();

    // The note held on the sink was switched off there when the port replaced it.
    EXPECT_EQ (sunk, (std::vector<Bytes> { { 0x90, 48, 112 }, { 0x80, 48, 0 } }));
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0x90, 50, 80 } }));
}

// Uses a second sender in an inner block, so that its end can be observed; the fixture's own
// sender has no port and stays out of the way.
TEST_F (SenderFixture, DestructionSwitchesOffHeldNotesOnTheStillOpenPort)
{
    {
        PatternPortSender own { clock, ports, PatternPortSender::Passes::calledByOwner };
        ASSERT_TRUE (own.setPort (patternOut));
        pushBytes (own, { 0x92, 40, 100 }, clock.nowMs());
        EXPECT_EQ (own.runPass(), SenderWait::none());
    }
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0x92, 40, 100 }, { 0x82, 40, 0 } }));
    EXPECT_EQ (ports.openPorts (patternOut.identifier), 0);
}

// The sender's own thread runs the same passes: what is due goes out, what is not waits for
// the clock, and stop ends the thread. The waits only give a thread that runs late on a loaded
// machine time to catch up; no decision depends on how fast it runs.
TEST (PatternPortSender, ItsOwnThreadSendsWhatTheClockMakesDueAndEndsOnStop)
{
    ManualClock clock;
    VirtualMidiPorts ports { clock };
    ports.plugOutput (patternOut.name, patternOut.identifier);
    // Without the third argument the sender runs its passes on its own thread, which setPort
    // starts.
    PatternPortSender sender { clock, ports };
    ASSERT_TRUE (sender.setPort (patternOut));
    EXPECT_TRUE (sender.isRunning());

    pushBytes (sender, { 0x90, 36, 100 }, clock.nowMs());
    // Due 40 ms ahead on a clock that stands still, so this entry cannot leave before the test
    // advances it, however long the thread runs.
    pushBytes (sender, { 0x80, 36, 0 }, clock.nowMs() + 40.0);
    // Waits for the first message before the clock moves, which shows that it went out at its own
    // time and not after the advance.
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 1, 10000));

    clock.advance (40.0);
    ASSERT_TRUE (ports.waitForSent (patternOut.identifier, 2, 10000));
    sender.stop();
    EXPECT_FALSE (sender.isRunning());

    const auto sent = ports.sentTo (patternOut.identifier);
    ASSERT_EQ (sent.size(), 2u) << "the note ended, so stop had nothing to switch off";
    EXPECT_EQ (bytesOf (sent[1].message), (Bytes { 0x80, 36, 0 }));
    // The recorded time equals the advanced clock, so the note-off waited for the 40 ms instead of
    // following the note-on directly.
    EXPECT_EQ (sent[1].timeMs, clock.nowMs());
}
