// The device controller's own part: its first status line, the unit's ports, the readiness guard
// every transfer checks, the events it routes and broadcasts, and what happens to posted steps
// and answers once it is gone.
#include "ControllerFixture.h"
#include "processor/SessionBlock.h"
#include "storage/SessionStateFormat.h"

using namespace qarn::test;

namespace
{
    // This is the sentence the controller leaves when its search finds both ports. The table below
    // adds " Ready." for the case where both could also be opened.
    const juce::String bothFound = "Found the TD-3-MO: MIDI in \"TD-3-MO\"; MIDI out \"TD-3-MO\".";

    class DeviceControllerTest : public ControllerFixture
    {
    };
}

// Each row builds a new processor and a new controller, because the first status is formed while
// the controller is being made. Whatever a row wants the controller to meet must therefore be in
// place before makeController.
TEST_F (DeviceControllerTest, TheFirstStatusSaysWhatThePortSearchFoundOrWhatIsMissing)
{
    // `before` prepares ports or session for one row. `status` is the whole text when `error` is
    // false, but only its beginning when `error` is true, as an error sentence may go on with
    // further detail.
    const struct
    {
        const char* name;
        std::function<void (DeviceControllerTest&)> before;
        juce::String status;
        bool error;
    } cases[] = {
        { "both ports found", [] (DeviceControllerTest&) {}, bothFound + " Ready.", false },
        { "both saved ports already open",
          [] (DeviceControllerTest& t)
          {
              // Both ports are opened through the processor first, so the search has nothing left
              // to find and the status carries no "Found" part.
              ASSERT_TRUE (t.p().chooseUnitInput (t.unit.inputPort()));
              ASSERT_TRUE (t.p().chooseUnitOutput (t.unit.outputPort()));
          },
          "Ready.", false },
        { "only the input found",
          [] (DeviceControllerTest& t)
          {
              t.unit.unplug();
              // The lone input has the unit's name but another identifier than the simulator's own
              // port, so this row passes only if the name is enough to find it.
              t.ports.plugInput ("TD-3-MO", "lone-in");
          },
          "Found the TD-3-MO: MIDI in \"TD-3-MO\". Choose the other port in midi.", false },
        { "nothing found", [] (DeviceControllerTest& t)
          { t.unit.unplug(); },
          "Choose the TD-3-MO's MIDI in and out (midi).", false },
        { "a saved output that is gone",
          [] (DeviceControllerTest& t)
          {
              t.unit.unplug();
              // A session that saved an output this machine no longer has, as the host restores it.
              auto session = t.p().getSessionSnapshot();
              // No listed port has this identifier. The saved name matters as well, since the
              // status quotes "Old unit" and not the identifier.
              session.midiOutputIdentifier = "gone-out";
              session.midiOutputName = "Old unit";
              const auto block = qarn::writeSessionBlock (qarn::writeSessionState (session)).block.value();
              t.p().setStateInformation (block.getData(), static_cast<int> (block.getSize()));
              // The restored block itself has to be accepted. A missing port is the controller's
              // status to tell, not a problem with the state.
              ASSERT_TRUE (t.p().takeStateProblem().isEmpty());
          },
          "Saved MIDI output \"Old unit\" is not connected. Plug the unit in and press rescan, or choose another port.", true },
        { "a listed port that does not open",
          [] (DeviceControllerTest& t)
          { t.ports.refuseToOpen (t.unit.inputPort().identifier); },
          "Could not open MIDI input \"TD-3-MO\" (id td3mo-sim-in).", true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // The controller goes before the processor it was made with is replaced, so it never
        // outlives that processor.
        controller.reset();
        processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, clock, ports);
        // These three calls take back what an earlier row may have left: an unplugged unit, an
        // input that refuses to open and the lone input.
        unit.plugIn();
        ports.refuseToOpen (unit.inputPort().identifier, false);
        ports.unplug ("lone-in");
        row.before (*this);

        makeController();
        EXPECT_TRUE (c().statusText().startsWith (row.status)) << c().statusText();
        if (! row.error)
        {
            EXPECT_EQ (c().statusText(), row.status);
        }
        EXPECT_EQ (c().statusIsError(), row.error);
        EXPECT_EQ (c().runState(), DeviceRunState::Idle);
        // The list of inputs is filled in every row, also when the status is an error, so the user
        // still has something to choose from.
        EXPECT_EQ (c().inputs().size(), ports.availableInputs().size());
    }
}

// Starts with no unit present, then lists, opens and closes ports by index, checking the sentence
// and the link after each step.
TEST_F (DeviceControllerTest, ChoosingAPortOpensItOrClosesItAndSaysWhatIsMissing)
{
    // With the unit away, the search at the start has nothing to open. "Keys" is a port that must
    // not be mistaken for the unit's.
    unit.unplug();
    ports.plugInput ("Keys", "keys-in");
    makeController();
    ASSERT_EQ (c().statusText(), "Choose the TD-3-MO's MIDI in and out (midi).");
    unit.plugIn();
    // Listing only refreshes the lists. It opens nothing, which is why the selected index is still
    // -1 below, although the unit is now plugged in.
    c().listPorts();

    const auto in = indexOf (c().inputs(), unit.inputPort().identifier);
    const auto out = indexOf (c().outputs(), unit.outputPort().identifier);
    // A negative index would not just fail to find the port: passed to chooseInput it means
    // "close", and the test would go on with the wrong meaning.
    ASSERT_GE (in, 0);
    ASSERT_GE (out, 0);
    EXPECT_EQ (c().selectedInputIndex(), -1);

    // With one of the two ports open, the sentence still asks for both. "Ready." needs the input
    // and the output.
    c().chooseInput (in);
    EXPECT_EQ (c().statusText(), "Choose the TD-3-MO's MIDI in and out.");
    EXPECT_EQ (c().selectedInputIndex(), in);
    c().chooseOutput (out);
    EXPECT_EQ (c().statusText(), "Ready.");
    EXPECT_FALSE (c().statusIsError());
    EXPECT_TRUE (c().unitPortsOpen());
    // The chosen output also has to reach the session, or the choice would be lost on the next
    // restore.
    EXPECT_EQ (p().getSessionSnapshot().midiOutputIdentifier, unit.outputPort().identifier);

    // Any index outside the list closes the port. With n outputs the valid ones are 0 to n - 1, so
    // -1 and n are the nearest values on either side.
    for (const auto closing : { -1, static_cast<int> (c().outputs().size()) })
    {
        SCOPED_TRACE (closing);
        // Opened again on each pass, so that the second closing index also has an open port to
        // close.
        c().chooseOutput (out);
        c().chooseOutput (closing);
        EXPECT_FALSE (link().isOutputOpen());
        EXPECT_EQ (c().selectedOutputIndex(), -1);
        EXPECT_EQ (c().statusText(), "Choose the TD-3-MO's MIDI in and out.");
        EXPECT_FALSE (c().statusIsError());
    }

    // The open input is no longer listed once it is unplugged, though the link still holds it.
    unit.unplug();
    c().listPorts();
    // A selected index of -1 thus does not prove that the port is closed. Only the link can tell
    // that.
    EXPECT_TRUE (link().isInputOpen());
    EXPECT_EQ (c().selectedInputIndex(), -1);
}

// Chooses an output that refuses to open, then lets it open and reads a slot to show that the
// controller still gets the link's events.
TEST_F (DeviceControllerTest, APortThatDoesNotOpenLeavesTheLinksSentenceAsAnError)
{
    makeController();
    // The output is already open from the controller's start. Choosing it again while it refuses
    // must leave it closed, not quietly keep the earlier connection.
    ports.refuseToOpen (unit.outputPort().identifier);
    const auto out = indexOf (c().outputs(), unit.outputPort().identifier);
    // Each call returns the broadcasts since the call before, so this one discards those of the
    // start.
    controllerBroadcastCount();

    c().chooseOutput (out);

    const auto failure = p().getPortFailure (VantorelAudioProcessor::PortRoute::unitOutput);
    EXPECT_TRUE (failure.startsWith ("Could not open MIDI output \"TD-3-MO\" (id td3mo-sim-out).")) << failure;
    EXPECT_EQ (c().statusText(), failure);
    EXPECT_TRUE (c().statusIsError());
    EXPECT_FALSE (link().isOutputOpen());
    EXPECT_GT (controllerBroadcastCount(), 0);

    // The handler is still the link's listener after the processor's open.
    ports.refuseToOpen (unit.outputPort().identifier, false);
    c().chooseOutput (out);
    EXPECT_EQ (c().statusText(), "Ready.");
    c().readCurrentSlot();
    ASSERT_TRUE (runUntilQuiet());
    EXPECT_EQ (c().statusText(), "Read group 1, pattern 1 from the unit. Ctrl+Z undoes it.");
}

// A rescan does two things: it lists the ports, and it searches for unit ports that are closed.
// Only the listing may happen while a transfer runs.
TEST_F (DeviceControllerTest, RescanFindsAClosedUnitPortButSearchesNothingWhileBusy)
{
    makeController();
    // Only the input is closed, so the sentence after the rescan names the input alone and then
    // says "Ready.", as the output never went away.
    c().chooseInput (-1);
    ASSERT_FALSE (link().isInputOpen());

    c().rescan();
    EXPECT_EQ (c().statusText(), "Found the TD-3-MO: MIDI in \"TD-3-MO\". Ready.");
    EXPECT_TRUE (link().isInputOpen());

    // Busy: a read waits for its reply when the input is closed under it.
    unit.setSlotFaults (0, { .silent = true });
    c().readCurrentSlot();
    // Closing the input does not end the read. The run stays in ReadingSlot until its reply is
    // given up, which gives the rescan a busy controller to meet.
    c().chooseInput (-1);
    ASSERT_EQ (c().runState(), DeviceRunState::ReadingSlot);
    const auto status = c().statusText();
    // A new port is the visible proof that the list was refreshed although the search was skipped.
    ports.plugInput ("Keys", "keys-in");

    c().rescan();
    EXPECT_FALSE (link().isInputOpen()) << "nothing is searched while a transfer runs";
    EXPECT_EQ (c().statusText(), status);
    EXPECT_GE (indexOf (c().inputs(), "keys-in"), 0) << "the ports are still listed again";
}

// Sends events through the link one at a time and counts the broadcasts after each. The count
// starts again at every call, so each expectation covers just the event before it.
TEST_F (DeviceControllerTest, EveryEventButAUnitNoteBroadcastsOnceAndOnlyFailuresChangeTheIdleStatus)
{
    makeController();
    const auto ready = c().statusText();

    unit.sendNote (1, 60, 100);
    turn();
    EXPECT_EQ (controllerBroadcastCount(), 0) << "a note from the unit is not the controller's business";

    // A complete SysEx message, f0 to f7, that arrives while no request is waiting.
    unit.sendFromUnit ({ 0xf0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0a, 0x78, 0x00, 0xf7 });
    turn();
    EXPECT_EQ (controllerBroadcastCount(), 1);
    EXPECT_EQ (c().statusText(), ready) << "an unmatched message while idle changes nothing";

    ASSERT_TRUE (link().sendRequest ({ 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, qarn::device::none));
    EXPECT_EQ (controllerBroadcastCount(), 1) << "a sent event";
    EXPECT_EQ (c().statusText(), ready);

    // This message lacks the closing f7, so the link refuses it. The refusal returns false, still
    // broadcasts once and becomes an error status.
    EXPECT_FALSE (link().sendRequest ({ 0xf0, 0x01 }, qarn::device::none));
    EXPECT_EQ (controllerBroadcastCount(), 1);
    EXPECT_TRUE (c().statusText().startsWith ("Nothing sent: ")) << c().statusText();
    EXPECT_TRUE (c().statusIsError());

    // A time-out that nobody waits for any more reaches the user too.
    unit.setSlotFaults (7, { .silent = true });
    // Sent straight through the link, so no run of the controller is waiting for the answer when
    // it times out.
    ASSERT_TRUE (link().sendRequest (requestFor (7), qarn::device::patternDump));
    turn (3000.0);
    EXPECT_EQ (c().statusText(), timeoutSentence (7));
    EXPECT_TRUE (c().statusIsError());
}

// Looks at the text during a single read and then before every turn of a full read.
TEST_F (DeviceControllerTest, ProgressNamesTheSlotAskedForAndNeverCountsPast64)
{
    makeController();
    EXPECT_EQ (c().progressText(), "");

    fillSlot (3, memoryPattern (1));
    p().selectSlot (3);
    // A silent slot keeps the read running until its time-out. Slots count from 0 and the text
    // from 1, so slot 3 shows as pattern 4.
    unit.setSlotFaults (3, { .silent = true });
    c().readCurrentSlot();
    EXPECT_EQ (c().progressText(), "Reading group 1, pattern 4...");
    ASSERT_TRUE (runUntilQuiet());
    unit.setSlotFaults (3, {});

    c().readAll();
    std::vector<juce::String> seen;
    // The limit of 1000 turns makes a run that never ends fail at the check for Idle instead of
    // hanging the test.
    for (int i = 0; i < 1000 && c().runState() != DeviceRunState::Idle; ++i)
    {
        seen.push_back (c().progressText());
        turn();
    }
    ASSERT_EQ (c().runState(), DeviceRunState::Idle);
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen.front(), "Read all: 1 of 64");
    EXPECT_EQ (seen.back(), "Read all: 64 of 64");
    // The number is read from after ": ", so "Read all: 64 of 64" gives 64, as getIntValue stops
    // at the first character that is no digit.
    for (const auto& text : seen)
        EXPECT_LE (text.fromFirstOccurrenceOf (": ", false, false).getIntValue(), 64) << text;
    EXPECT_EQ (c().progressText(), "");
}

//==============================================================================
// The readiness guard

namespace
{
    // One way to make a ready controller unready. `block` may leave a request or a question open,
    // which the test clears before the next one.
    struct Blocker
    {
        const char* name;
        std::function<void (DeviceControllerTest&)> block;
    };

    // One of the controller's calls that begin a transfer, wrapped so that the table can run them
    // all alike.
    struct Transfer
    {
        const char* name;
        std::function<void (DeviceController&)> start;
    };
}

// Tries each of the seven transfers under each of the five blockers. A refused call must leave no
// trace: no new status, run state, broadcast, message or question.
TEST_F (DeviceControllerTest, ATransferThatIsNotReadyChangesBroadcastsAsksAndSendsNothing)
{
    makeController();
    fillSlot (0, memoryPattern (2));
    // A restore point, so that restoreLastWrite gets as far as the guard.
    unit.setSlotFaults (0, { .ignoreWrite = true });
    // The write stops at a question and goes on only after the yes. The unit then ignores it, and
    // the restore point remains.
    c().writeSlot (0, 0);
    ASSERT_TRUE (runUntilQuiet());
    answer (true);
    ASSERT_TRUE (runUntilQuiet());
    ASSERT_TRUE (c().hasRestorePoint()) << c().statusText();
    unit.setSlotFaults (0, {});
    questions.clear();

    const Blocker blockers[] = {
        { "the unit's output is closed", [] (DeviceControllerTest& t)
          { t.c().chooseOutput (-1); } },
        { "the unit's input is closed", [] (DeviceControllerTest& t)
          { t.c().chooseInput (-1); } },
        { "a transfer runs",
          [] (DeviceControllerTest& t)
          {
              t.unit.setSlotFaults (5, { .silent = true });
              t.p().selectSlot (5);
              t.c().readCurrentSlot();
          } },
        { "the link awaits another reply",
          [] (DeviceControllerTest& t)
          {
              // Here the wait belongs to the link alone, with no run of the controller behind it.
              // The guard has to ask the link too, not just its own run state.
              t.unit.setSlotFaults (9, { .silent = true });
              ASSERT_TRUE (t.link().sendRequest (requestFor (9), qarn::device::patternDump));
          } },
        { "a question is open",
          [] (DeviceControllerTest& t)
          {
              // Read all asks its question after the reading is done. Leaving it unanswered keeps
              // the controller blocked.
              t.c().readAll();
              ASSERT_TRUE (t.runUntilQuiet());
              ASSERT_EQ (t.questions.size(), 1u);
          } },
    };

    const Transfer transfers[] = {
        { "readCurrentSlot", [] (DeviceController& d)
          { d.readCurrentSlot(); } },
        { "readAll", [] (DeviceController& d)
          { d.readAll(); } },
        { "backup", [] (DeviceController& d)
          { d.backup ({}); } },
        { "sendAll", [] (DeviceController& d)
          { d.sendAll(); } },
        { "writeCurrentSlot", [] (DeviceController& d)
          { d.writeCurrentSlot(); } },
        { "writeSlot", [] (DeviceController& d)
          { d.writeSlot (0, 0); } },
        { "restoreLastWrite", [] (DeviceController& d)
          { d.restoreLastWrite(); } },
    };

    for (const auto& blocker : blockers)
    {
        SCOPED_TRACE (blocker.name);
        blocker.block (*this);
        // The blocker's own messages are delivered before the counts are taken, or they would be
        // blamed on the first transfer.
        dispatchPendingMessages();
        const auto received = unit.received().size();
        const auto questionsBefore = questions.size();
        const auto stateBefore = c().runState();

        for (const auto& transfer : transfers)
        {
            SCOPED_TRACE (transfer.name);
            const auto status = c().statusText();
            const auto error = c().statusIsError();
            controllerBroadcastCount();

            transfer.start (c());
            // A step that was wrongly posted shows up only once the messages are dispatched, so
            // this has to come before the checks.
            dispatchPendingMessages();

            EXPECT_EQ (c().statusText(), status);
            EXPECT_EQ (c().statusIsError(), error);
            EXPECT_EQ (c().runState(), stateBefore);
            EXPECT_EQ (controllerBroadcastCount(), 0);
            EXPECT_EQ (unit.received().size(), received);
            EXPECT_EQ (questions.size(), questionsBefore);
        }

        // Back to ready for the next blocker.
        if (c().isQuestionOpen())
            answer (false);
        // Long enough for the silent slot's request to time out, which frees the link before the
        // faults are cleared.
        turn (3000.0);
        ASSERT_TRUE (runUntilQuiet());
        unit.setSlotFaults (5, {});
        unit.setSlotFaults (9, {});
        // Opens again the port that one of the first two blockers closed.
        c().rescan();
        questions.clear();
        ASSERT_TRUE (c().unitPortsOpen());
        ASSERT_FALSE (c().isBusy());
    }
}

//==============================================================================
// Once the controller is gone

TEST_F (DeviceControllerTest, ARunStopsWhenTheControllerGoesAndItsLateReplyReachesNobody)
{
    makeController();
    c().readAll();
    // Five turns stop the run well before its 64 slots are done, with a request still out.
    for (int i = 0; i < 5; ++i)
        turn();
    ASSERT_EQ (c().runState(), DeviceRunState::ReadingAll);
    const auto before = memory();

    controller.reset();
    // The link belongs to the processor's side and lives on, so the controller has to take its
    // handler off when it goes.
    EXPECT_FALSE (static_cast<bool> (link().listener));
    for (int i = 0; i < 20; ++i)
        turn (1000.0);

    // The request that was out when it went is the last one: no step asked for another.
    const auto received = receivedBytes();
    ASSERT_FALSE (received.empty());
    // The first request leaves with readAll and five turns add at most one each, which makes six.
    EXPECT_LE (received.size(), 6u);
    // Requests go out in slot order from 0, so the last of n requests is for slot n - 1; with six
    // received that is slot 5.
    EXPECT_EQ (received.back(), requestFor (static_cast<int> (received.size()) - 1));
    EXPECT_FALSE (link().isWaitingForReply());
    EXPECT_EQ (memory(), before);
}

// The question boxes and the target menu can outlive the controller. Their callbacks must notice
// that and neither touch memory nor send.
TEST_F (DeviceControllerTest, AnswersAndPicksThatComeAfterTheControllerIsGoneDoNothing)
{
    const struct
    {
        const char* name;
        std::function<void (DeviceControllerTest&)> ask;
    } cases[] = {
        { "the Read all question", [] (DeviceControllerTest& t)
          { t.c().readAll(); } },
        { "the write question", [] (DeviceControllerTest& t)
          { t.c().writeSlot (4, 4); } },
        { "the Send all question", [] (DeviceControllerTest& t)
          { t.c().sendAll(); } },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // Every row destroys its controller, so each needs a new one. The processor and the unit
        // are kept.
        makeController();
        fillSlot (4, memoryPattern (4));
        questions.clear();
        row.ask (*this);
        ASSERT_TRUE (runUntilQuiet());
        ASSERT_EQ (questions.size(), 1u);
        const auto before = memory();
        const auto received = unit.received().size();

        controller.reset();
        // The yes is given twice, and neither may start anything.
        answer (true);
        answer (true);
        for (int i = 0; i < 10; ++i)
            turn (1000.0);

        EXPECT_EQ (memory(), before);
        EXPECT_EQ (unit.received().size(), received);
        EXPECT_EQ (unit.slotBytes (4), Td3moSimulator::initialDump (4));
    }

    // A write target picked after the controller went.
    std::function<void (int)> pick;
    makeController();
    // Instead of showing a menu, this keeps the callback, so that it can be called after the
    // controller is destroyed.
    c().chooseTarget = [&pick] (int, std::function<void (int)> chosen)
    { pick = std::move (chosen); };
    c().writeCurrentSlot();
    // The target is asked for within writeCurrentSlot itself, so no turn is needed before the
    // callback is there.
    ASSERT_TRUE (static_cast<bool> (pick));
    const auto received = unit.received().size();
    controller.reset();
    pick (7);
    turn();
    EXPECT_EQ (unit.received().size(), received);
}
