// The hardware link: what opening a port gives and the sentence a failed open gives; requests
// with their refusals, replies matched by kind, the time-out on the link's clock, notes from the
// unit, bytes no unit should send, and what destruction drops.
#include <gtest/gtest.h>

#include "device/DeviceConnection.h"
#include "domain/PatternDump.h"
#include "platform/VirtualMidiPorts.h"
#include "support/LinkInputProperties.h"
#include "support/MessagePump.h"

#include <random>

#include <thread>

using qarn::device::DeviceConnection;
using qarn::device::DeviceEvent;
using qarn::device::ReplyKind;
using qarn::platform::VirtualMidiPorts;
using Bytes = std::vector<std::uint8_t>;

namespace
{
    // Shared bench for the link tests: a manual clock, two plugged-in devices and one link whose
    // events are collected in order. Both ports start closed, so a test opens what it needs, which
    // lets the refusal tests begin from a link with no port at all.
    struct LinkFixture : testing::Test
    {
        LinkFixture()
        {
            // The input and output of one unit share a name but have different identifiers, so the
            // open counts and sent messages of the two sides can be checked apart.
            ports.plugInput ("TD-3-MO", "td3-in");
            ports.plugOutput ("TD-3-MO", "td3-out");
            ports.plugInput ("Other", "other-in");
            link.listener = [this] (const DeviceEvent& event)
            { events.push_back (event); };
        }

        // The assertions return from this helper when they fail, not from the test that called it;
        // gtest allows them here because the function returns void.
        void openBoth()
        {
            ASSERT_TRUE (link.openInput ({ "TD-3-MO", "td3-in" }));
            ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));
        }

        /** The unit sends these bytes as one message; its posted calls then run. */
        void unitSends (const Bytes& bytes, const juce::String& input = "td3-in")
        {
            // Feeding hands the bytes to the open input, which posts its result to the message
            // thread. Without the dispatch that follows, events would still be empty when the test
            // looks at it.
            ports.feed (input, juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size())));
            qarn::test::dispatchPendingMessages();
        }

        // Everything sent to td3-out since the fixture was built, as plain byte vectors that
        // compare with ==. The history is not cleared between the cases of a table, so such tests
        // compare sizes before and after.
        std::vector<Bytes> sentToUnit() const
        {
            std::vector<Bytes> result;
            for (const auto& sent : ports.sentTo ("td3-out"))
                result.emplace_back (sent.message.getRawData(), sent.message.getRawData() + sent.message.getRawDataSize());
            return result;
        }

        // The order of these members matters: ports is built from clock, and link from both.
        // Destruction runs in reverse, so the link goes while its clock and ports still exist.
        qarn::platform::ManualClock clock;
        VirtualMidiPorts ports { clock };
        DeviceConnection link { clock, ports };
        std::vector<DeviceEvent> events;
    };

    // The request most tests wait on. Its byte 7 is 0x77, while the awaited dump has 0x78 there,
    // so the first seven bytes are the same in both.
    const Bytes requestSlot18 { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x77, 0x01, 0x02, 0xf7 };
    // Shares its first seven bytes with a pattern dump and differs at byte 7, 0x01 instead of
    // 0x78. It therefore answers a wait for the maker's messages but not a wait for a dump.
    const Bytes statusReply { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x01, 0x00, 0x00, 0xf7 };
    // The identity request of the MIDI standard. Its fifth byte is 01 where a reply has 02, which
    // is the byte that keeps a request from passing as its own answer.
    const Bytes identityRequest { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };

    // A complete dump of a default pattern. Two calls give equal bytes, which lets tests compare
    // what arrived with a freshly built one.
    Bytes someDump()
    {
        return qarn::domain::encodePatternDump (qarn::domain::Pattern {}, {}).bytes.value();
    }

    // Follows the port's name directly, hence the leading comma: the full text reads On "TD-3-MO",
    // not matched to a pending request, and so on.
    const juce::String notMatched = ", not matched to a pending request (a multi-message dump arrives this way after its first message)";

    // Joined to the end of the failure sentence, so it begins with the space that separates the
    // two. The tests expect it whatever platform they run on.
    const juce::String windowsHint = " On Windows a MIDI port can usually be used by one program at a time: if your DAW or"
                                     " another app has the TD-3-MO enabled in its MIDI settings, switch it off there, then try again.";
}

TEST_F (LinkFixture, AnEmptyIdentifierChoosesNoPortAndSucceedsQuietly)
{
    // Both sides are opened first so that the empty choice has something to close; on a link that
    // was closed already, the checks below would prove nothing.
    ASSERT_TRUE (link.openInput ({ "TD-3-MO", "td3-in" }));
    ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));

    EXPECT_TRUE (link.openInput ({}));
    // A name without an identifier still counts as no port: the identifier alone decides.
    EXPECT_TRUE (link.openOutput ({ "ignored", "" }));
    EXPECT_FALSE (link.isInputOpen());
    EXPECT_FALSE (link.isOutputOpen());
    EXPECT_EQ (ports.openPorts ("td3-in") + ports.openPorts ("td3-out"), 0) << "the old ports are closed";
    EXPECT_TRUE (events.empty());
}

// Two causes, a port that is not listed and one that refuses, are each tried on both sides. The
// sentence is the same for either cause, so it names the port and suggests what to do.
TEST_F (LinkFixture, AFailedOpenGivesOneSentenceAndLeavesThatSideClosed)
{
    // "Busy" is listed but refuses to open, as a port another program holds does.
    ports.plugInput ("Busy", "busy-1");
    // Input and output share one identifier here, so the single refusal below serves both busy
    // rows.
    ports.plugOutput ("Busy", "busy-1");
    ports.refuseToOpen ("busy-1");
    const struct
    {
        const char* name;
        bool output;
        juce::MidiDeviceInfo port;
        const char* sentenceStart;
    } cases[] = {
        { "input gone", false, { "Gone", "gone-1" }, "Could not open MIDI input \"Gone\" (id gone-1). It may have been unplugged; press rescan (midi panel)." },
        { "output gone", true, { "Gone", "gone-1" }, "Could not open MIDI output \"Gone\" (id gone-1). It may have been unplugged; press rescan (midi panel)." },
        { "input busy", false, { "Busy", "busy-1" }, "Could not open MIDI input \"Busy\" (id busy-1). It may have been unplugged; press rescan (midi panel)." },
        { "output busy", true, { "Busy", "busy-1" }, "Could not open MIDI output \"Busy\" (id busy-1). It may have been unplugged; press rescan (midi panel)." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        events.clear();
        // Every case starts with a working port open on the side under test. The failed open must
        // then close it as well, instead of quietly keeping the old port.
        ASSERT_TRUE (c.output ? link.openOutput ({ "TD-3-MO", "td3-out" }) : link.openInput ({ "TD-3-MO", "td3-in" }));

        EXPECT_FALSE (c.output ? link.openOutput (c.port) : link.openInput (c.port));

        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, qarn::device::notice);
        // The whole text is compared, the hint included, so any change of wording in the link has
        // to be made here too.
        EXPECT_EQ (events[0].text, juce::String (c.sentenceStart) + windowsHint);
        EXPECT_EQ (c.output ? link.isOutputOpen() : link.isInputOpen(), false);
        const auto device = c.output ? link.outputDevice() : link.inputDevice();
        // After a failure the link remembers neither the port that failed nor the one that was
        // open before it.
        EXPECT_TRUE (device.name.isEmpty() && device.identifier.isEmpty());
        EXPECT_EQ (ports.openPorts (c.output ? "td3-out" : "td3-in"), 0) << "the port open before was closed first";
    }
}

// One input is open at a time: choosing another closes the first without a separate close call,
// and the remembered device follows the change.
TEST_F (LinkFixture, OpeningAnotherInputClosesTheFirstAndRemembersTheNew)
{
    ASSERT_TRUE (link.openInput ({ "TD-3-MO", "td3-in" }));
    EXPECT_EQ (link.inputDevice().name, "TD-3-MO");

    ASSERT_TRUE (link.openInput ({ "Other", "other-in" }));
    EXPECT_EQ (link.inputDevice().identifier, "other-in");
    EXPECT_EQ (ports.openPorts ("td3-in"), 0);
    EXPECT_EQ (ports.openPorts ("other-in"), 1);
}

// Messages that are not requests go out without an event or a wait. The result tells the caller
// whether an output was open to take them.
TEST_F (LinkFixture, OtherWritersSendThroughTheOpenOutputOnly)
{
    EXPECT_FALSE (link.sendThroughOutput (juce::MidiMessage::midiClock()));

    ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));
    EXPECT_TRUE (link.sendThroughOutput (juce::MidiMessage::midiClock()));
    ASSERT_EQ (ports.sentTo ("td3-out").size(), 1u);

    link.closeOutput();
    EXPECT_FALSE (link.sendThroughOutput (juce::MidiMessage::midiClock()));
    // Still the one message from before the close, so the refused one was neither sent nor kept
    // for later.
    EXPECT_EQ (ports.sentTo ("td3-out").size(), 1u);
}

// Builds its own link in an inner block, because the fixture's link lives until after the test
// body and its destruction could not be observed there.
TEST (DeviceConnection, ClosesBothPortsWhenDestroyed)
{
    qarn::platform::ManualClock clock;
    VirtualMidiPorts ports { clock };
    ports.plugInput ("TD-3-MO", "in");
    ports.plugOutput ("TD-3-MO", "out");
    {
        DeviceConnection link { clock, ports };
        ASSERT_TRUE (link.openInput ({ "TD-3-MO", "in" }));
        ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "out" }));
        // The true result shows that opening an input also starts it; a port that was merely open
        // would not deliver.
        EXPECT_TRUE (ports.feed ("in", juce::MidiMessage::noteOn (1, 48, 0.8f))) << "the input is started";
    }
    EXPECT_EQ (ports.openPorts ("in") + ports.openPorts ("out"), 0);
}

//==============================================================================
// Requests

TEST_F (LinkFixture, EachRefusalIsOneNoticeAndSendsNothing)
{
    const struct
    {
        const char* name;
        // Which ports the case opens, and whether an earlier request is already waiting when the
        // refused one is made.
        bool output, input, waiting;
        Bytes request;
        ReplyKind expected;
        const char* sentence;
    } cases[] = {
        { "no output, no reply awaited", false, true, false, identityRequest, qarn::device::none, "Nothing sent: no MIDI output is chosen." },
        { "no output comes before no input", false, false, false, requestSlot18, qarn::device::patternDump, "Nothing sent: no MIDI output is chosen." },
        { "no input while a reply is awaited", true, false, false, requestSlot18, qarn::device::patternDump, "Nothing sent: no MIDI input is chosen, so a reply could not be heard." },
        { "still waiting", true, true, true, identityRequest, qarn::device::none,
          "Nothing sent: still waiting for a pattern dump (F0 00 20 32 00 01 0A 78 ...) to F0 00 20 32 00 01 0A 77 01 02 F7. Wait for it to arrive or time out." },
        { "still waiting comes before incomplete", true, true, true, { 0xf0 }, qarn::device::none, "Nothing sent: still waiting for a pattern dump (F0 00 20 32 00 01 0A 78 ...) to F0 00 20 32 00 01 0A 77 01 02 F7. Wait for it to arrive or time out." },
        { "no bytes", true, true, false, {}, qarn::device::none, "Nothing sent: not a complete SysEx message ()." },
        { "one byte", true, true, false, { 0xf0 }, qarn::device::makerSysEx, "Nothing sent: not a complete SysEx message (F0)." },
        { "no F7 at the end", true, true, false, { 0xf0, 0x00, 0x20 }, qarn::device::none, "Nothing sent: not a complete SysEx message (F0 00 20)." },
        { "no F0 at the start", true, true, false, { 0x90, 0x3c, 0xf7 }, qarn::device::none, "Nothing sent: not a complete SysEx message (90 3C F7)." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new link for each row, so that a pending request from one row cannot cause the refusal
        // of the next. The fixture's own link stays closed and adds no events.
        DeviceConnection fresh { clock, ports };
        fresh.listener = [this] (const DeviceEvent& event)
        { events.push_back (event); };
        // A default device has an empty identifier, which the link accepts as no port, so this
        // assertion holds for rows with and without an output.
        ASSERT_TRUE (fresh.openOutput (c.output ? juce::MidiDeviceInfo ("TD-3-MO", "td3-out") : juce::MidiDeviceInfo()));
        ASSERT_TRUE (fresh.openInput (c.input ? juce::MidiDeviceInfo ("TD-3-MO", "td3-in") : juce::MidiDeviceInfo()));
        if (c.waiting)
        {
            ASSERT_TRUE (fresh.sendRequest (requestSlot18, qarn::device::patternDump));
        }
        // Drops the sent event of the request made just above, leaving room for the refusal alone.
        events.clear();
        // The virtual port keeps its history across rows, and waiting rows add a message of their
        // own, so the check is that the count does not grow.
        const auto sentBefore = sentToUnit().size();

        EXPECT_FALSE (fresh.sendRequest (c.request, c.expected));

        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, qarn::device::notice);
        EXPECT_EQ (events[0].text, c.sentence);
        // A refusal carries no request kind, even where the refused request expected a dump.
        EXPECT_EQ (events[0].requestKind, qarn::device::none);
        EXPECT_EQ (sentToUnit().size(), sentBefore);
        EXPECT_EQ (fresh.isWaitingForReply(), c.waiting) << "a refusal changes no state";
        // In the waiting rows the request kept is the first one, not the one just refused: the
        // identity request must not replace requestSlot18.
        EXPECT_EQ (fresh.pendingRequest(), c.waiting ? requestSlot18 : Bytes {});
    }
}

// With no reply expected there is nothing to wait for, so two requests in a row both go out, and
// the time-out reads 0 instead of 3000.
TEST_F (LinkFixture, ARequestForNoReplyIsSentAndLeavesTheLinkIdle)
{
    ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));   // no input is needed for it

    EXPECT_TRUE (link.sendRequest (identityRequest, qarn::device::none));
    EXPECT_TRUE (link.sendRequest (identityRequest, qarn::device::none)) << "the next may follow at once";

    EXPECT_EQ (sentToUnit(), (std::vector<Bytes> { identityRequest, identityRequest }));
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].kind, qarn::device::sent);
    EXPECT_EQ (events[0].bytes, identityRequest);
    EXPECT_EQ (events[0].text, "Sent to \"TD-3-MO\"");
    EXPECT_EQ (events[0].requestKind, qarn::device::none);
    EXPECT_FALSE (link.isWaitingForReply());
    EXPECT_EQ (link.pendingKind(), qarn::device::none);
    EXPECT_EQ (link.replyTimeoutMs(), 0);
}

TEST_F (LinkFixture, ARequestThatAwaitsAReplyIsSentFirstAndThenWaits)
{
    openBoth();
    std::vector<bool> waitingDuringEvents;
    // Replaces the fixture's listener with one that also samples the link's state during the call.
    // Checking after sendRequest returned could not tell whether the event or the start of the
    // wait came first.
    link.listener = [&] (const DeviceEvent& event)
    {
        events.push_back (event);
        waitingDuringEvents.push_back (link.isWaitingForReply());
    };

    ASSERT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump));

    EXPECT_EQ (sentToUnit(), (std::vector<Bytes> { requestSlot18 }));
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, qarn::device::sent);
    EXPECT_EQ (waitingDuringEvents, (std::vector<bool> { false })) << "the listener hears of the send before the wait begins";
    EXPECT_TRUE (link.isWaitingForReply());
    EXPECT_EQ (link.pendingKind(), qarn::device::patternDump);
    EXPECT_EQ (link.pendingRequest(), requestSlot18);
    EXPECT_EQ (link.replyTimeoutMs(), 3000);
}

// The first bytes of a message and the awaited kind decide the match. A maker's message needs its
// four bytes F0 00 20 32, a dump needs eight, up to the 0x78, and an identity reply needs five, of
// which the third, the device number, may be anything.
TEST_F (LinkFixture, AReplyMatchesOnlyTheKindThatIsAwaited)
{
    auto dumpWithoutEnd = someDump();
    // Keeps the first 40 bytes, so the final F7 is gone but the eight deciding bytes are still
    // there.
    dumpWithoutEnd.resize (40);
    const struct
    {
        const char* name;
        ReplyKind awaited;
        Bytes received;
        bool matches;
    } cases[] = {
        { "a dump while a dump is awaited", qarn::device::patternDump, someDump(), true },
        { "a dump while any of the maker's messages is awaited", qarn::device::makerSysEx, someDump(), true },
        { "a status reply while a write's answer is awaited", qarn::device::makerSysEx, statusReply, true },
        { "the maker's four bytes alone", qarn::device::makerSysEx, { 0xf0, 0x00, 0x20, 0x32 }, true },
        { "a status reply while a dump is awaited", qarn::device::patternDump, statusReply, false },
        { "the unit's prefix without byte 7", qarn::device::patternDump, { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a }, false },
        { "a cut-off dump: only its first bytes decide", qarn::device::patternDump, dumpWithoutEnd, true },
        { "another maker", qarn::device::makerSysEx, { 0xf0, 0x41, 0x10, 0x00, 0xf7 }, false },
        { "three bytes of the maker", qarn::device::makerSysEx, { 0xf0, 0x00, 0x20 }, false },
        { "an identity reply from device 00", qarn::device::identityReply, { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x20, 0x32, 0xf7 }, true },
        { "an identity reply from device 7F", qarn::device::identityReply, { 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0xf7 }, true },
        { "four bytes of an identity reply", qarn::device::identityReply, { 0xf0, 0x7e, 0x00, 0x06 }, false },
        { "an identity request", qarn::device::identityReply, identityRequest, false },
        { "a dump while an identity reply is awaited", qarn::device::identityReply, someDump(), false },
        { "any message while an unknown kind is awaited", static_cast<ReplyKind> (9), someDump(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Rows that do not match leave their request pending, and the next sendRequest on the same
        // link would be refused; a new link per row avoids that.
        DeviceConnection fresh { clock, ports };
        fresh.listener = [this] (const DeviceEvent& event)
        { events.push_back (event); };
        ASSERT_TRUE (fresh.openInput ({ "TD-3-MO", "td3-in" }));
        ASSERT_TRUE (fresh.openOutput ({ "TD-3-MO", "td3-out" }));
        // The same request is sent whatever the row awaits, even the unknown kind 9: the link does
        // not compare the request with the kind the caller names.
        ASSERT_TRUE (fresh.sendRequest (requestSlot18, c.awaited));
        events.clear();

        unitSends (c.received);

        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].bytes, c.received);
        if (c.matches)
        {
            EXPECT_EQ (events[0].kind, qarn::device::reply);
            // The event names the kind that was asked for, not what the bytes are: a dump that
            // arrives while makerSysEx is awaited is reported as makerSysEx.
            EXPECT_EQ (events[0].requestKind, c.awaited);
            EXPECT_EQ (events[0].text, "Reply on \"TD-3-MO\"");
            EXPECT_FALSE (fresh.isWaitingForReply());
            EXPECT_TRUE (fresh.pendingRequest().empty());
        }
        else
        {
            // A message that does not match is still passed on with its bytes, so the listener can
            // show it, but it neither ends the wait nor carries its kind.
            EXPECT_EQ (events[0].kind, qarn::device::unmatchedSysEx);
            EXPECT_EQ (events[0].requestKind, qarn::device::none);
            EXPECT_EQ (events[0].text, "On \"TD-3-MO\"" + notMatched);
            EXPECT_TRUE (fresh.isWaitingForReply()) << "the wait goes on";
            EXPECT_EQ (fresh.pendingRequest(), requestSlot18);
        }
    }
}

// The complete dump that would end a wait in the tests above is reported as unmatched here,
// because no request was sent.
TEST_F (LinkFixture, SysExWhileNothingIsAwaitedIsUnmatched)
{
    openBoth();
    unitSends (someDump());
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, qarn::device::unmatchedSysEx);
    EXPECT_EQ (events[0].bytes, someDump());
}

TEST_F (LinkFixture, TheWaitEndsOnceWithTheTimeoutSentenceNamingThePortsAsTheyAreThen)
{
    openBoth();
    ASSERT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump));
    events.clear();

    // A tenth of a millisecond short of the 3000 ms limit. The later advance of 0.1 reaches it
    // exactly, which shows that the wait ends at the limit and not after it.
    clock.advance (2999.9);
    // Called by hand so that the result depends on the manual clock alone; no messages are
    // dispatched in this stretch of the test.
    link.checkReplyTimeout();
    EXPECT_TRUE (events.empty());
    EXPECT_TRUE (link.isWaitingForReply());

    // The ports change while the request waits: the sentence names them as they are at the end.
    link.closeOutput();
    // Neither closing the output nor switching the input cancels the wait, so the request can
    // still run out below.
    ASSERT_TRUE (link.openInput ({ "Other", "other-in" }));
    clock.advance (0.1);
    link.checkReplyTimeout();
    // The second check finds the link idle and must stay silent; otherwise a repeated check would
    // report the same time-out again.
    link.checkReplyTimeout();

    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, qarn::device::timeout);
    // The closed output leaves an empty name in the sentence, and the input is the one opened
    // during the wait. The bytes named are those of the request that was pending.
    EXPECT_EQ (events[0].text, "No reply within 3000 ms. Sent F0 00 20 32 00 01 0A 77 01 02 F7 to \"\", listening on \"Other\" for "
                               "a pattern dump (F0 00 20 32 00 01 0A 78 ...). The unit may not answer this message, or may be on another port.");
    EXPECT_TRUE (events[0].bytes.empty());
    EXPECT_EQ (events[0].requestKind, qarn::device::none);
    EXPECT_FALSE (link.isWaitingForReply());
    EXPECT_TRUE (link.pendingRequest().empty());

    // Sent on the input that is open now; td3-in was closed when the other port was chosen.
    unitSends (someDump(), "other-in");
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].kind, qarn::device::unmatchedSysEx) << "a reply after the time-out belongs to no request";
    EXPECT_EQ (events[1].text, "On \"Other\"" + notMatched);

    // The output was closed during the wait. Without reopening it the next request would be
    // refused for lack of an output, and the idle state would not be tested.
    ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "td3-out" }));
    EXPECT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump)) << "the link is idle again";
}

TEST_F (LinkFixture, AReplyStopsTheTimeOut)
{
    openBoth();
    ASSERT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump));
    unitSends (someDump());
    // Far beyond 3000 ms, so a wait that had survived the reply would certainly end here. The two
    // events are the sent one and the reply.
    clock.advance (10000.0);
    link.checkReplyTimeout();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].kind, qarn::device::reply);
}

// The timer runs on JUCE's timer thread and looks at the link's clock: here a manual clock that
// has already passed the end of the wait. The limit only gives a loaded machine time.
TEST_F (LinkFixture, ItsOwnTimerEndsTheWait)
{
    openBoth();
    ASSERT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump));
    clock.advance (3000.0);
    // Runs the message loop until the wait is over. Nobody calls checkReplyTimeout here, so an end
    // of the wait can come from the link's timer alone.
    EXPECT_TRUE (qarn::test::dispatchUntil ([this]
                                            { return ! link.isWaitingForReply(); }));
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].kind, qarn::device::timeout);
}

//==============================================================================
// What comes from the unit's input

TEST_F (LinkFixture, NotesFromTheUnitBecomeUnitNoteEventsWithTheirTime)
{
    openBoth();
    const struct
    {
        const char* name;
        juce::MidiMessage message;
        // The values expected in the event. Note-offs are reported as velocity 0, so the release
        // velocity 64 of the third row is lost on purpose and a listener has one test for the end
        // of a note.
        int note, velocity;
    } cases[] = {
        { "note-on", juce::MidiMessage::noteOn (1, 60, static_cast<std::uint8_t> (100)), 60, 100 },
        { "note-on of velocity 0", juce::MidiMessage::noteOn (1, 61, static_cast<std::uint8_t> (0)), 61, 0 },
        { "note-off with a release velocity", juce::MidiMessage::noteOff (1, 62, static_cast<std::uint8_t> (64)), 62, 0 },
        { "channel 16, note 127", juce::MidiMessage::noteOn (16, 127, static_cast<std::uint8_t> (127)), 127, 127 },
        { "note 0 on channel 10", juce::MidiMessage::noteOn (10, 0, static_cast<std::uint8_t> (1)), 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        events.clear();
        // The table is const, so the time stamp is set on a copy.
        auto message = c.message;
        message.setTimeStamp (12.5);   // seconds, as JUCE's inputs stamp them
        ports.feed ("td3-in", message);
        EXPECT_TRUE (events.empty()) << "posted to the message thread, not called from the input";
        qarn::test::dispatchPendingMessages();

        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].kind, qarn::device::unitNote);
        EXPECT_EQ (events[0].note, c.note);
        EXPECT_EQ (events[0].velocity, c.velocity);
        // JUCE's stamp of 12.5 seconds becomes 12500 milliseconds, the unit the link's clock also
        // counts in.
        EXPECT_EQ (events[0].timeMs, 12500.0);
        EXPECT_TRUE (events[0].text.isEmpty());
        EXPECT_TRUE (events[0].bytes.empty());
    }
}

// Malformed and unrelated bytes go through one link with a dump pending. The same link is kept for
// every row, so harm done by one message would show in a later row or in the final reply.
TEST_F (LinkFixture, BytesNoUnitShouldSendNeitherEndNorConfuseTheWait)
{
    openBoth();
    ASSERT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump));
    // A SysEx start followed by 99999 data bytes and no F7: a message that is very long and also
    // never finished.
    Bytes endless (100000, 0x11);
    endless.front() = 0xf0;
    const struct
    {
        const char* name;
        Bytes bytes;
        // The first byte decides: rows that start with F0 are passed on even when cut off, the
        // others cause no event. None of them holds the start of a dump, so the wait goes on.
        bool forwarded;   // as unmatched SysEx
    } cases[] = {
        { "F0 alone", { 0xf0 }, true },
        { "a status reply without its F7", { 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x01, 0x00 }, true },
        { "an endless SysEx", endless, true },
        { "F7 alone", { 0xf7 }, false },
        { "an undefined status byte", { 0xf4 }, false },
        { "running status: data without a status byte", { 0x3c, 0x40 }, false },
        { "a note-on cut after its status", { 0x90 }, false },
        { "a note-on without its velocity", { 0x90, 0x3c }, false },
        { "a note-on whose data bytes are status bytes", { 0x90, 0xff, 0xfe }, false },
        { "a controller change", { 0xb0, 0x07, 0x64 }, false },
        { "a program change", { 0xc0, 0x05 }, false },
        { "a clock byte", { 0xf8 }, false },
        { "active sensing", { 0xfe }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        events.clear();
        unitSends (c.bytes);

        EXPECT_TRUE (link.isWaitingForReply());
        EXPECT_EQ (link.pendingKind(), qarn::device::patternDump);
        EXPECT_EQ (link.pendingRequest(), requestSlot18);
        ASSERT_EQ (events.size(), c.forwarded ? 1u : 0u);
        if (c.forwarded)
        {
            EXPECT_EQ (events[0].kind, qarn::device::unmatchedSysEx);
            EXPECT_EQ (events[0].bytes, c.bytes) << "only the bytes the message has";
        }
    }

    events.clear();
    // After all that junk a proper dump must still be recognised and end the wait, which shows
    // that nothing of the earlier messages was kept.
    unitSends (someDump());
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].kind, qarn::device::reply) << "the reply still finds its request";
}

TEST_F (LinkFixture, AFloodOnTheInputThreadNeverWaitsForTheMessageThread)
{
    openBoth();
    ASSERT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump));
    events.clear();

    // The message thread delivers nothing until the input thread is done: an input thread that
    // waited for it would never finish, and the test would not end.
    constexpr int notes = 20000;
    std::thread input ([this]
                       {
        for (int i = 0; i < notes; ++i)
        {
            const auto channel = i % 16 + 1;
            // Note numbers run through 0 to 127 and start again, which lets the reader below check
            // the order. Velocities alternate between 0 and 90, so note ends and note starts both
            // take part.
            ports.feed ("td3-in", juce::MidiMessage::noteOn (channel, i % 128, static_cast<std::uint8_t> (i % 2 == 0 ? 0 : 90)));
            // createSysExMessage adds the F0 and F7 itself, so it is given the four bytes between
            // them. An identity request is no dump and arrives as unmatched, once for each
            // thousand notes.
            if (i % 1000 == 0)
                ports.feed ("td3-in", juce::MidiMessage::createSysExMessage (identityRequest.data() + 1, 4));
        } });
    // Joined before anything is dispatched. The events vector is filled on the message thread
    // alone, so the two threads do not touch it at the same time.
    input.join();

    qarn::test::dispatchPendingMessages (100000);
    int unitNotes = 0, sysEx = 0;
    bool inOrder = true;
    for (const auto& event : events)
    {
        // Compares each note with its place in the sequence, so the 129th must be note 0 again.
        // After a first mismatch the && no longer counts, and the total below is then wrong as
        // well.
        if (event.kind == qarn::device::unitNote)
            inOrder = inOrder && event.note == unitNotes++ % 128;
        else if (event.kind == qarn::device::unmatchedSysEx)
            ++sysEx;
    }
    EXPECT_EQ (unitNotes, notes);
    // One SysEx for i = 0, 1000 and so on up to 19000, which makes 20.
    EXPECT_EQ (sysEx, notes / 1000);
    EXPECT_TRUE (inOrder) << "posted calls run in the order the input delivered";
    EXPECT_EQ (link.pendingRequest(), requestSlot18);
}

// The properties a fuzz target checks on any input, here on inputs made to hit each rule and on
// a fixed sweep of random ones.
TEST (DeviceConnection, AnyBytesFromTheInputKeepTheLinksProperties)
{
    // Builds the layout checkLinkInput reads: one byte for the awaited kind, then each message
    // with its length in front. framed (0, ...) with the six-byte identity reply gives 00 06 F0 7E
    // 01 06 02 F7.
    const auto framed = [] (std::uint8_t awaited, const std::vector<Bytes>& messages)
    {
        Bytes input { awaited };
        for (const auto& message : messages)
        {
            input.push_back (static_cast<std::uint8_t> (message.size()));
            input.insert (input.end(), message.begin(), message.end());
        }
        return input;
    };
    auto dump = someDump();
    // The shortened dump keeps its first eight bytes, so it still counts as a dump.
    dump.resize (100);   // a length byte holds at most 255
    // Two rows are written without framed, since it cannot build a wrong length: one announces 200
    // bytes where two follow. The other holds three messages of length 0.
    const struct
    {
        const char* name;
        Bytes input;
    } cases[] = {
        { "a reply, then the same again", framed (3, { dump, dump }) },
        { "a status while a dump is awaited, then notes", framed (3, { statusReply, { 0x90, 60, 100 }, { 0x8f, 60, 10 } }) },
        { "junk while any of the maker's messages is awaited", framed (2, { { 0xf7 }, { 0x3c, 0x40 }, { 0x90 }, { 0x90, 0x3c }, { 0xf0 }, statusReply }) },
        { "an identity reply while none is awaited", framed (0, { { 0xf0, 0x7e, 0x01, 0x06, 0x02, 0xf7 } }) },
        { "a kind no message matches", framed (4, { dump, statusReply }) },
        { "a length past the end", { 1, 200, 0xf0, 0x7e } },
        { "empty messages", { 3, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The result is text, so when a property breaks gtest prints what the check had to say.
        EXPECT_EQ (qarn::test::checkLinkInput (c.input.data(), c.input.size()), "");
    }

    // A fixed seed makes every run test the same inputs. The values are reduced with % and not
    // with a standard distribution, whose results may differ between library implementations.
    std::mt19937 random (15);
    for (int run = 0; run < 200; ++run)
    {
        // Between 0 and 399 bytes, so an input without even the awaited kind is possible.
        Bytes input (random() % 400);
        // A third of the bytes are drawn from F0 to FF. With those that plain random bytes add,
        // about three in eight fall in that range, so SysEx starts, ends and other system bytes
        // turn up far more often than by chance.
        for (auto& byte : input)
            byte = static_cast<std::uint8_t> (random() % 3 == 0 ? 0xf0 + random() % 16 : random() % 256);
        SCOPED_TRACE (run);
        EXPECT_EQ (qarn::test::checkLinkInput (input.data(), input.size()), "");
    }
}

// Clock, ports and the counter stand outside the inner block, so they outlive the link and the
// calls it posted.
TEST (DeviceConnection, MessagesDeliveredJustBeforeDestructionAreDropped)
{
    qarn::platform::ManualClock clock;
    VirtualMidiPorts ports { clock };
    ports.plugInput ("TD-3-MO", "in");
    ports.plugOutput ("TD-3-MO", "out");
    int heard = 0;
    {
        DeviceConnection link { clock, ports };
        link.listener = [&heard] (const DeviceEvent&)
        { ++heard; };
        ASSERT_TRUE (link.openInput ({ "TD-3-MO", "in" }));
        ASSERT_TRUE (link.openOutput ({ "TD-3-MO", "out" }));
        ASSERT_TRUE (link.sendRequest (requestSlot18, qarn::device::patternDump));
        // Nothing is dispatched inside the block, so the calls for this note and for the dump are
        // still queued when the link is destroyed.
        EXPECT_TRUE (ports.feed ("in", juce::MidiMessage::noteOn (1, 48, 0.8f)));
        EXPECT_TRUE (ports.feed ("in", juce::MidiMessage (someDump().data(), static_cast<int> (someDump().size()))));
    }
    // The queued calls run now, after the link is gone. They have to notice that and do nothing;
    // touching the link here would use a destroyed object.
    qarn::test::dispatchPendingMessages();
    EXPECT_EQ (heard, 1) << "only the sent event: the note and the reply posted before the end found no link";
}

TEST_F (LinkFixture, AHandlerMayEmptyTheListenerWhileItRuns)
{
    openBoth();
    // Shared between the test and the handler, so the count can still be read after the handler
    // has been destroyed.
    auto stillHere = std::make_shared<int> (0);
    link.listener = [this, stillHere] (const DeviceEvent&)
    {
        // Empties the very function that is being called. The handler's captures must survive
        // until it returns, because the next statement still uses stillHere.
        link.listener = nullptr;   // as a handler whose owner goes away does
        ++*stillHere;              // the handler's own state outlives the call
    };
    ASSERT_TRUE (link.sendRequest (identityRequest, qarn::device::none));
    // Still sent and still successful without a listener; the count stays at 1 because nobody
    // hears of it.
    ASSERT_TRUE (link.sendRequest (identityRequest, qarn::device::none));
    EXPECT_EQ (*stillHere, 1) << "events after it emptied the listener are lost";
}
