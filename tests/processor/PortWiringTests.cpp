// The hardware ports: the TD-3-MO found by name, chosen, saved and reopened; the TB-03's ports and
// knobs; the routing switches and clock targets; the pattern port; the inputs the processor opens
// for notes, the controller and the mappings; and the sentences kept when a port does not open.
// The ports are in memory, named as the units name themselves.
#include "IncomingRig.h"
#include "ProcessorFixture.h"
#include "processor/MidiMappings.h"
#include "processor/PortWiring.h"
#include "processor/UnitPorts.h"
#include "storage/SessionStateTestData.h"

using Route = qarn::PortWiring::PortRoute;

namespace
{
    /** The port wiring of the standalone program (or the plug-in) with the hardware it points at
        and the incoming MIDI whose callbacks its inputs use; the ports are in memory. */
    struct PortRig : qarn::test::IncomingRig
    {
        // The base class is built first, so the ports, the lock, the session and the incoming MIDI
        // exist before the members below take references to them.
        explicit PortRig (bool plugin = false)
            : IncomingRig (plugin),
              wiring (plugin, { ports, link, td3Sender, tb03Sender, portSender, clockSender }, lock, session, notices, outputs,
                      incoming, shuttingDown)
        {
            // Runs a first opening pass before the test plugs anything in. Tests that look at
            // notices or the dirty mark call forgetNotices first, to see only what their own steps
            // cause.
            wiring.reopenAll();
        }

        // Runs before any member is destroyed, so the inputs stop calling into the incoming MIDI
        // while everything they could reach still exists.
        ~PortRig() { wiring.closeInputs(); }

        // Declared after the incoming MIDI, and destroyed first: the senders before the link, so
        // that their last note-offs still find its output open.
        std::atomic<bool> shuttingDown { false };
        qarn::device::DeviceConnection link { clock, ports };
        qarn::ClockTransportSnapshot clockSnapshot;
        qarn::device::PatternPortSender tb03Sender { clock, ports };
        // Holds the snapshot, the link and the TB-03 sender, so it is declared after all three and
        // destroyed before them.
        qarn::device::ClockSender clockSender { clockSnapshot, link, tb03Sender, clock, ports };
        qarn::device::PatternPortSender portSender { clock, ports };
        qarn::device::PatternPortSender td3Sender { clock, ports };
        // Last of the members because it refers to all the senders and the link: it is built when
        // they are ready and goes before any of them.
        qarn::PortWiring wiring;
    };

    // Within these tests PortWiring means this fixture; the class under test is qarn::PortWiring,
    // reached through the member wiring. PortRig stands before NoticeChecks in the base list
    // because NoticeChecks is given the rig's notices and needs them built.
    class PortWiring : public testing::Test,
                       protected PortRig,
                       protected qarn::test::NoticeChecks
    {
    protected:
        PortWiring()
            : NoticeChecks (notices) {}
    };
}

TEST (UnitPortNames, TheTd3moIsKnownByItsNameWhateverTheSpacingOrCase)
{
    // The rows show what may vary: case, separators, and text before or after the name, as in
    // "MIDIIN2 (TD-3-MO)". "TD-3" fails because the MO is required, which keeps that other unit
    // from being taken for this one.
    const struct
    {
        const char* name;
        bool td3mo;
    } cases[] = {
        { "TD-3-MO", true },
        { "td3 mo", true },
        { "TD_3_MO 2", true },
        { "MIDIIN2 (TD-3-MO)", true },
        { "TD-3", false },
        { "TB-03", false },
        { "", false },
        { "t d 3 m o", true },
        { "TD-3-MO\xc3\xbc", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One row ends in a character outside ASCII, so the bytes are read as UTF-8;
        // juce::String's plain char constructor expects ASCII.
        EXPECT_EQ (qarn::looksLikeTd3mo (juce::String::fromUTF8 (c.name)), c.td3mo);
    }

    const juce::Array<juce::MidiDeviceInfo> one { juce::MidiDeviceInfo ("Keys", "a"), juce::MidiDeviceInfo ("TD-3-MO", "b") };
    const juce::Array<juce::MidiDeviceInfo> two { juce::MidiDeviceInfo ("TD-3-MO", "a"), juce::MidiDeviceInfo ("Keys", "b"),
                                                  juce::MidiDeviceInfo ("td3mo 2", "c") };
    // A single match gives its index in the list, here 1 because "Keys" is at 0. Two matches, or
    // none, give a named constant instead, so a caller must check for both before using the result
    // as an index.
    EXPECT_EQ (qarn::findTd3moPort (one), 1);
    EXPECT_EQ (qarn::findTd3moPort (two), qarn::severalTd3moPorts);
    EXPECT_EQ (qarn::findTd3moPort ({}), qarn::noTd3moPort);
}

TEST_F (PortWiring, SeveralLikelyInputsChooseNoneButTheOnlyOutputIsOpenedAndStored)
{
    // Both input names count as a TD-3-MO, while there is one such output. The search judges the
    // two directions apart: the doubt about the input does not stop the output from being opened.
    ports.plugInput ("TD-3-MO", "in-1");
    ports.plugInput ("MIDIIN2 (TD-3-MO)", "in-2");
    ports.plugOutput ("TD-3-MO", "out-1");
    forgetNotices();

    EXPECT_EQ (wiring.findUnitPorts(),
               "Found the TD-3-MO: several MIDI ins are named TD-3-MO, so none was chosen: pick one in midi; "
               "MIDI out \"TD-3-MO\".");
    EXPECT_FALSE (link.isInputOpen());
    EXPECT_TRUE (link.isOutputOpen());
    // Identifier and name are stored together: the first finds the port again, the second lets a
    // message name it while it is unplugged.
    EXPECT_EQ (session.midiOutputIdentifier, "out-1");
    EXPECT_EQ (session.midiOutputName, "TD-3-MO");
    EXPECT_EQ (session.midiInputIdentifier, "");
    EXPECT_TRUE (markedDirty());
}

TEST_F (PortWiring, WithBothUnitPortsOpenTheSearchReportsNothingAndChangesNothing)
{
    ports.plugInput ("TD-3-MO", "in-1");
    ports.plugOutput ("TD-3-MO", "out-1");
    ASSERT_NE (wiring.findUnitPorts(), "");
    // A second matching output would make a new search ambiguous. With both unit ports already
    // open it must make no difference, and out-1 stays the choice.
    ports.plugOutput ("TD-3-MO 2", "out-2");
    forgetNotices();

    EXPECT_EQ (wiring.findUnitPorts(), "");
    EXPECT_EQ (session.midiOutputIdentifier, "out-1");
    EXPECT_FALSE (markedDirty());
}

TEST_F (PortWiring, AMissingSavedOutputGivesWayToAnotherTd3moAndAMissingInputIsNamedAndKept)
{
    // Both saved ports are absent. The output has one other TD-3-MO to fall back on, the input has
    // no candidate at all, so the two directions end differently in the same rescan.
    session.midiOutputIdentifier = "gone-out";
    session.midiOutputName = "TD-3-MO (old)";
    session.midiInputIdentifier = "gone-in";
    session.midiInputName = "TD-3-MO in";
    ports.plugOutput ("TD-3-MO", "out-2");

    // The report joins what was found and what is still missing, a line for each. The missing
    // input's sentence is also kept under its route, where getPortFailure finds it.
    const auto report = wiring.rescanPorts();
    EXPECT_EQ (report, "Found the TD-3-MO: MIDI out \"TD-3-MO\".\n"
                       "Saved MIDI input \"TD-3-MO in\" is not connected. Plug the unit in and press rescan, or choose another port.");
    EXPECT_EQ (session.midiOutputIdentifier, "out-2");
    EXPECT_EQ (session.midiInputIdentifier, "gone-in") << "the saved choice stays";
    EXPECT_EQ (wiring.getPortFailure (Route::unitInput),
               "Saved MIDI input \"TD-3-MO in\" is not connected. Plug the unit in and press rescan, or choose another port.");

    // Plugged in later, the saved input opens on the next rescan.
    ports.plugInput ("TD-3-MO in", "gone-in");
    // The report is empty because the saved port simply opened: nothing new was found and nothing
    // is missing any more.
    EXPECT_EQ (wiring.rescanPorts(), "");
    EXPECT_TRUE (link.isInputOpen());
}

TEST_F (PortWiring, AUnitPortThatDoesNotOpenIsNotStoredAndItsSentenceIsKept)
{
    forgetNotices();
    // The port is not plugged in, so the choice is refused and the session stays as it was,
    // without a dirty mark. The TB-03 input and the pattern port differ: they keep a choice that
    // did not open.
    EXPECT_FALSE (wiring.chooseUnitInput ({ "TD-3-MO", "nowhere" }));
    EXPECT_EQ (session.midiInputIdentifier, "");
    EXPECT_FALSE (markedDirty());
    EXPECT_TRUE (wiring.getPortFailure (Route::unitInput).startsWith ("Could not open MIDI input \"TD-3-MO\" (id nowhere)"))
        << wiring.getPortFailure (Route::unitInput);

    ports.plugInput ("TD-3-MO", "nowhere");
    EXPECT_TRUE (wiring.chooseUnitInput ({ "TD-3-MO", "nowhere" }));
    // Opening the same port successfully clears the sentence left by the failed attempt.
    EXPECT_EQ (wiring.getPortFailure (Route::unitInput), "");
}

TEST_F (PortWiring, ClockTargetsNeverReachOnePortTwice)
{
    ports.plugOutput ("TD-3-MO", "unit-out");
    // The duplicate checks need a chosen unit output to compare with: "@td3" leads to this port,
    // so a target with the identifier "unit-out" would reach it a second time.
    ASSERT_TRUE (wiring.chooseUnitOutput ({ "TD-3-MO", "unit-out" }));

    const struct
    {
        const char* name;
        std::vector<qarn::SessionState::ClockTarget> targets;
        const char* tb03Out;
        const char* handed;
    } cases[] = {
        { "the unit's own port beside @td3", { { "@td3", "TD-3-MO midi out" }, { "unit-out", "TD-3-MO" } }, "", "@td3\n" },
        { "@tb03 when the TB-03 output is the unit's port", { { "@td3", "TD-3-MO midi out" }, { "@tb03", "TB-03" } }, "unit-out", "@td3\n" },
        { "the TB-03's port beside @tb03", { { "@tb03", "TB-03" }, { "tb-out", "TB-03" }, { "drums", "Drums" } }, "tb-out", "@tb03\ndrums\n" },
        { "nothing", {}, "", "" },
    };
    // The signature lists the targets left after duplicates are dropped, one identifier per line.
    // In the third row "@tb03" already leads to "tb-out", so that entry goes and "@tb03" and
    // "drums" remain. getClockTargets still returns the full list as it was set.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written straight into the session, with no such port opened, and before setClockTargets,
        // which works out the duplicates from it.
        session.tb03OutputIdentifier = c.tb03Out;
        wiring.setClockTargets (c.targets);
        EXPECT_EQ (wiring.getClockTargetsSignature(), c.handed);
        EXPECT_EQ (wiring.getClockTargets(), c.targets);
    }

    forgetNotices();
    // Relies on the last row above having left an empty list; a row added after it with targets
    // would turn this into a real change.
    wiring.setClockTargets ({});
    EXPECT_FALSE (markedDirty()) << "the same list again changes nothing";
}

TEST_F (PortWiring, TheClockDelayIsHeldToItsRangeAndReachesEverySender)
{
    // The range is -100 to 300: 500 is held to 300, -250 to -100, and 42 passes unchanged.
    const struct
    {
        int asked, stored;
    } cases[] = { { 500, 300 }, { -250, -100 }, { 42, 42 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        wiring.setClockDelayMs (c.asked);
        EXPECT_EQ (wiring.getClockDelayMs(), c.stored);
        // The four senders each hold their own copy of the delay, so one that was left out would
        // run apart from the others.
        EXPECT_EQ (clockSender.delayMs.load(), c.stored);
        EXPECT_EQ (tb03Sender.delayMs.load(), c.stored);
        EXPECT_EQ (portSender.delayMs.load(), c.stored);
        EXPECT_EQ (td3Sender.delayMs.load(), c.stored);
    }
}

TEST_F (PortWiring, TheStandaloneRoutesNotesAndClockAsTheSessionSays)
{
    wiring.setSendToTd3 (true);
    wiring.setSendToTb03 (true);
    // Read from the outputs rather than the wiring, to show that the switches got through to the
    // part that routes the notes.
    auto routing = outputs.getRouting();
    EXPECT_TRUE (routing.notesToTd3);
    EXPECT_TRUE (routing.notesToTb03);

    wiring.setClockOut (true);
    EXPECT_TRUE (wiring.isClockOutOn());
    EXPECT_TRUE (clockSender.isEnabled());
    wiring.setClockOut (false);
    EXPECT_FALSE (clockSender.isEnabled());

    ports.plugOutput ("Drum machine", "pp-1");
    wiring.setPatternPort ({ "Drum machine", "pp-1" });
    EXPECT_EQ (wiring.getPatternPort().identifier, "pp-1");
    EXPECT_TRUE (portSender.isActive());
}

TEST (PortWiringPlugIn, ThePlugInSendsNoClockHasNoPatternPortAndNoHardwareNotes)
{
    // Builds its own rig, because the fixture's default one is the standalone program.
    PortRig rig (true);
    rig.ports.plugOutput ("Drum machine", "pp-1");
    auto& wiring = rig.wiring;

    wiring.setClockOut (true);
    EXPECT_FALSE (wiring.isClockOutOn());
    EXPECT_FALSE (rig.clockSender.isEnabled());

    // The port is plugged in, so it is not a missing device that leaves the choice empty: the
    // plug-in does not take a pattern port, nor store one in its session.
    wiring.setPatternPort ({ "Drum machine", "pp-1" });
    EXPECT_EQ (wiring.getPatternPort().identifier, "");
    EXPECT_EQ (rig.session.patternPortIdentifier, "");

    wiring.setSendToTd3 (true);
    wiring.setSendToTb03 (true);
    // The switch itself remembers what was set, but the routing below stays off in a plug-in. Code
    // that wants to know whether notes go out must ask the routing, not the switch.
    EXPECT_TRUE (wiring.getSendToTd3());
    const auto routing = rig.outputs.getRouting();
    EXPECT_FALSE (routing.notesToTd3);
    EXPECT_FALSE (routing.notesToTb03);

    EXPECT_FALSE (wiring.openNotesInput ({ "Keys", "keys" }));
}

TEST_F (PortWiring, TheControllerModesReachTheKnobOutput)
{
    wiring.setTb03Controller (true);
    EXPECT_TRUE (outputs.getRouting().tb03Knobs);
    wiring.setTd3Controller (true);
    EXPECT_TRUE (outputs.getRouting().td3Knob);
    wiring.setTd3ReceivesTb03 (true);
    EXPECT_TRUE (outputs.getRouting().td3TakesTb03Knobs);
    // Switching a mode off has to reach the routing just as switching it on does.
    wiring.setTb03Controller (false);
    EXPECT_FALSE (outputs.getRouting().tb03Knobs);
}

TEST_F (PortWiring, TheTb03PortsOpenFromTheSavedChoiceAndAMissingInputStaysChosen)
{
    ports.plugInput ("TB-03", "tb-in");
    ports.plugOutput ("TB-03", "tb-out");
    wiring.setTb03Input ({ "TB-03", "tb-in" });
    wiring.setTb03Output ({ "TB-03", "tb-out" });
    EXPECT_TRUE (wiring.isTb03InputOpen());
    EXPECT_EQ (ports.openPorts ("tb-in"), 1);
    EXPECT_TRUE (tb03Sender.isActive());

    // Choosing an absent input gives up the one that was open, yet the new choice is kept, with a
    // sentence that says why it is not open.
    wiring.setTb03Input ({ "TB-03 (old)", "tb-gone" });
    EXPECT_FALSE (wiring.isTb03InputOpen());
    EXPECT_EQ (wiring.getTb03Input().identifier, "tb-gone") << "tried again by the next reopen";
    EXPECT_TRUE (wiring.getPortFailure (Route::tb03Input).startsWith ("Could not open the TB-03 input \"TB-03 (old)\""));

    ports.plugInput ("TB-03 (old)", "tb-gone");
    // Takes no port: it tries the stored choice again, which works now that the device is there,
    // and the old sentence is cleared.
    wiring.openTb03Input();
    EXPECT_TRUE (wiring.isTb03InputOpen());
    EXPECT_EQ (wiring.getPortFailure (Route::tb03Input), "");

    wiring.setTb03Output ({ "TB-03", "tb-unplugged" });
    EXPECT_EQ (wiring.getTb03Output().identifier, "tb-unplugged");
    // The sentence speaks of a pattern port because the TB-03 output is served by a
    // PatternPortSender too, the same type the pattern port uses.
    EXPECT_TRUE (wiring.getPortFailure (Route::tb03Output).startsWith ("Pattern port: could not open ")) << wiring.getPortFailure (Route::tb03Output);
}

TEST_F (PortWiring, APatternPortThatDoesNotOpenKeepsTheChoiceAndSaysWhy)
{
    wiring.setPatternPort ({ "Sequencer", "seq-1" });
    EXPECT_EQ (wiring.getPatternPort().identifier, "seq-1");
    EXPECT_TRUE (wiring.getPortFailure (Route::patternPort).startsWith ("Pattern port: could not open \"Sequencer\""));

    ports.plugOutput ("Sequencer", "seq-1");
    // Opens the stored choice again without the user choosing it a second time.
    wiring.reapplyPatternPort();
    EXPECT_TRUE (portSender.isActive());
    EXPECT_EQ (wiring.getPortFailure (Route::patternPort), "");

    // An empty port means none: the sender is left without a configured port, not merely with one
    // that is closed.
    wiring.setPatternPort ({});
    EXPECT_FALSE (portSender.isConfigured());
}

TEST_F (PortWiring, PatternNotesForTheUnitGoThroughTheLinksOutput)
{
    ports.plugOutput ("TD-3-MO", "unit-out");
    ASSERT_TRUE (wiring.chooseUnitOutput ({ "TD-3-MO", "unit-out" }));
    // This sender has no port of its own; it hands its messages to the link's output. Its port
    // name is therefore the fixed label "TD-3-MO midi out" and not the name of the device.
    auto& sender = td3Sender;
    ASSERT_TRUE (sender.isConfigured());
    EXPECT_EQ (sender.getPort().name, "TD-3-MO midi out");

    const std::uint8_t noteOn[] = { 0x90, 36, 112 };
    sender.push (noteOn, 3, clock.nowMs());
    // The message leaves later than push returns, so the test waits for it to arrive at the port
    // before looking at what was sent.
    ASSERT_TRUE (ports.waitForSent ("unit-out", 1, 10000));
    const auto sent = ports.sentTo ("unit-out");
    EXPECT_TRUE (sent.front().message.isNoteOn());
    EXPECT_EQ (sent.front().message.getNoteNumber(), 36);

    // A repeated call must leave the sender as it is.
    wiring.openDeviceOutputs();
    EXPECT_EQ (sender.getPort().name, "TD-3-MO midi out") << "the sink is installed once";
}

TEST_F (PortWiring, ANotesInputTheUserChoosesFallsBackToNoneWhenItDoesNotOpen)
{
    ports.plugInput ("Keys", "keys-1");
    EXPECT_TRUE (wiring.openNotesInput ({ "Keys", "keys-1" }));
    EXPECT_TRUE (wiring.isNotesInputOpen());
    EXPECT_EQ (wiring.getNotesInput().identifier, "keys-1");

    forgetNotices();
    // The failed choice also drops the working one: "Keys" is closed and the stored input becomes
    // none. That changes the session, hence the dirty mark expected below.
    EXPECT_FALSE (wiring.openNotesInput ({ "Pads", "pads-1" }));
    EXPECT_EQ (wiring.getNotesInput().identifier, "");
    EXPECT_FALSE (wiring.isNotesInputOpen());
    EXPECT_TRUE (wiring.getPortFailure (Route::notesInput).startsWith ("Could not open the notes input \"Pads\""));
    EXPECT_TRUE (markedDirty());
}

TEST_F (PortWiring, TheMappedInputsAreExactlyThoseTheMappingsName)
{
    ports.plugInput ("Pads", "pads-1");
    ports.plugInput ("Faders", "faders-9");
    ports.plugInput ("Knobs", "ctl-1");
    qarn::MappingSetup setup;
    setup.controllerPortId = "ctl-1";
    setup.controllerPortName = "Knobs";
    setup.controllerChannel = 3;
    // Five mappings, but two inputs to open: the two on "pads-1" share one, "Faders" is found by
    // name as "faders-9", "ctl-1" is already open as the controller input, and the last names no
    // port.
    setup.mappings = {
        { 0, 20, "ui:pattern.undo", "Undo", "pads-1", "Pads" },
        { 0, 21, "param:cutoff", "Cutoff", "pads-1", "Pads" },
        { 0, 22, "param:decay", "Decay", "faders-old-id", "Faders" },   // found by its name
        { 0, 23, "param:accent", "Accent", "ctl-1", "Knobs" },          // the controller input's own
        { 0, 24, "param:level", "Level", "", "" },
    };
    qarn::MidiMappings mappings { lock, session, notices, incoming, wiring, clock };
    forgetNotices();
    mappings.applyMappingSetup (setup);

    EXPECT_TRUE (wiring.isControllerInputOpen());
    EXPECT_EQ (wiring.getMappedInputCount(), 2u);
    EXPECT_EQ (ports.openPorts ("pads-1"), 1);
    EXPECT_EQ (ports.openPorts ("faders-9"), 1);
    EXPECT_EQ (incoming.getControllerChannel(), 3);
    // The stored mappings equal the setup that was given, so the outdated "faders-old-id" stays in
    // the session although the port was found under another identifier.
    EXPECT_EQ (session.mappings, setup.mappings);
    EXPECT_TRUE (markedDirty());
    EXPECT_TRUE (broadcast());

    // Leaves the undo mapping on "pads-1" alone, so nothing names the faders any more and their
    // input has to close.
    setup.mappings.resize (1);
    mappings.applyMappingSetup (setup);
    EXPECT_EQ (wiring.getMappedInputCount(), 1u);
    EXPECT_EQ (ports.openPorts ("faders-9"), 0);
    EXPECT_EQ (ports.openPorts ("ctl-1"), 1) << "the controller input with the same identifier stays as it is";
    // Opened once in total: the input was left running through both setups, not closed and opened
    // again.
    EXPECT_EQ (ports.timesOpened ("ctl-1"), 1);
}

namespace
{
    class PortWiringInProcessor : public ProcessorFixture
    {
    protected:
        // Gives each test a processor whose ports have been through their first opening.
        void SetUp() override { ProcessorTestAccess::reopenPorts (p()); }
    };
}

TEST_F (PortWiringInProcessor, StoredInputsWhoseDevicesAreAbsentWhenASessionLoadsAreKept)
{
    auto saved = qarn::test::richSession();
    saved.notesInputIdentifier = "keys-1";
    saved.notesInputName = "Keys";
    saved.controllerInputIdentifier = "ctl-1";
    saved.controllerInputName = "Knobs";
    saved.tb03InputIdentifier = "tb-in";
    saved.tb03InputName = "TB-03";
    // The session goes in the way a host hands it back, as a block of bytes, so reading it is part
    // of the test.
    const auto block = qarn::test::hostBlock (qarn::writeSessionState (saved));
    p().setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // Two attempts with no device present, a reopen and then a rescan; neither may clear the
    // stored choices. This differs from a user's choice of a notes input, which falls back to none
    // when it does not open.
    ProcessorTestAccess::reopenPorts (p());
    (void) p().rescanPorts();
    const auto now = p().getSessionSnapshot();
    EXPECT_EQ (now.notesInputIdentifier, "keys-1");
    EXPECT_EQ (now.controllerInputIdentifier, "ctl-1");
    EXPECT_EQ (now.tb03InputIdentifier, "tb-in");

    // Once the devices are back they open from the kept choices.
    ports.plugInput ("Keys", "keys-1");
    ports.plugInput ("Knobs", "ctl-1");
    ports.plugInput ("TB-03", "tb-in");
    (void) p().rescanPorts();
    // The count of 1 shows that each device was opened, and not twice by the two passes before and
    // the one after plugging in.
    EXPECT_TRUE (p().getNotesInput().identifier.isNotEmpty() && ports.openPorts ("keys-1") == 1);
    EXPECT_TRUE (ports.openPorts ("ctl-1") == 1);
    EXPECT_TRUE (ports.openPorts ("tb-in") == 1);
}

TEST_F (PortWiringInProcessor, ASessionRestoredIntoARunningInstanceOpensTheControllerInputItNames)
{
    ports.plugInput ("Knobs", "ctl-1");
    ports.plugInput ("Faders", "fad-1");
    ASSERT_TRUE (p().openControllerInput ({ "Knobs", "ctl-1" }, false));
    ASSERT_TRUE (p().getPortWiring().isControllerInputOpen());

    // Restores a session that differs in the controller input it names. It leaves the ports alone,
    // so each step below calls reopenPorts itself and can look at the state in between.
    const auto restore = [this] (const juce::String& identifier, const juce::String& name)
    {
        auto saved = qarn::test::richSession();
        saved.controllerInputIdentifier = identifier;
        saved.controllerInputName = name;
        saved.mappings.resize (1);   // no mapped input of its own
        const auto block = qarn::test::hostBlock (qarn::writeSessionState (saved));
        p().setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    };

    // Another input: until the ports reopen, the open one is not the named one.
    restore ("fad-1", "Faders");
    // Open means that the open input is the one the session names. Right after the restore Knobs
    // is still open, but it no longer counts.
    EXPECT_FALSE (p().getPortWiring().isControllerInputOpen()) << "Knobs is open, but the session names Faders";
    ProcessorTestAccess::reopenPorts (p());
    EXPECT_EQ (ports.openPorts ("ctl-1"), 0) << "the old device no longer drives the mappings";
    EXPECT_EQ (ports.openPorts ("fad-1"), 1);
    EXPECT_TRUE (p().getPortWiring().isControllerInputOpen());

    // The same input again stays open as it is.
    restore ("fad-1", "Faders");
    ProcessorTestAccess::reopenPorts (p());
    // Still 1 after the second restore, so the input was not closed and opened again.
    EXPECT_EQ (ports.timesOpened ("fad-1"), 1);
    EXPECT_TRUE (p().getPortWiring().isControllerInputOpen());

    // One that is not plugged in: the open one closes and the choice is kept for the watch.
    restore ("ghost-1", "Ghost");
    ProcessorTestAccess::reopenPorts (p());
    // The old input closes even though the new one cannot open; otherwise a device the session
    // does not name would go on driving the mappings.
    EXPECT_EQ (ports.openPorts ("fad-1"), 0);
    EXPECT_FALSE (p().getPortWiring().isControllerInputOpen());
    EXPECT_EQ (p().getControllerInput().identifier, "ghost-1");
    ports.plugInput ("Ghost", "ghost-1");
    (void) p().rescanPorts();
    EXPECT_EQ (ports.openPorts ("ghost-1"), 1);
    EXPECT_TRUE (p().getPortWiring().isControllerInputOpen());

    // None: the open one closes.
    restore ({}, {});
    // An empty identifier is a choice of none, so the open input closes and no other takes its
    // place.
    ProcessorTestAccess::reopenPorts (p());
    EXPECT_EQ (ports.openPorts ("ghost-1"), 0);
    EXPECT_FALSE (p().getPortWiring().isControllerInputOpen());
}

TEST_F (PortWiringInProcessor, SharedMappingsReachOtherInstancesAndNewOnes)
{
    qarn::MappingSetup setup;
    setup.controllerChannel = 7;
    setup.mappings = { { 2, 74, "param:cutoff", "Cutoff", "", "" } };

    // The file beside the settings file is read by every new instance.
    ASSERT_NE (p().sharedMappingFile(), juce::File());
    // Written before the next instance is made, because that instance picks the setup up while it
    // is being constructed.
    ASSERT_TRUE (p().sharedMappingFile().replaceWithText (setup.toXmlText()));
    const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (fresh->getSessionSnapshot().mappings, setup.mappings);
    EXPECT_EQ (fresh->getSessionSnapshot().controllerChannel, 7);

    // News from another instance is applied; the writer's own is not.
    auto news = VantorelAudioProcessor::MappingNews::shared();
    setup.mappings.push_back ({ 0, 75, "param:decay", "Decay", "", "" });
    // Text and writer are set before the message is sent: the send is synchronous, so listeners
    // read both during the call.
    news->mappingText = setup.toXmlText();
    news->writer = fresh.get();
    news->sendSynchronousChangeMessage();
    EXPECT_EQ (p().getSessionSnapshot().mappings, setup.mappings);
    // The writer still has the one mapping it read from the file, while the other instance now has
    // both.
    EXPECT_EQ (fresh->getSessionSnapshot().mappings.size(), 1u);

    news->mappingText = "not a mapping";
    // With no writer named, no instance skips this news as its own, so the mappings survive
    // because the text is not a valid setup.
    news->writer = nullptr;
    news->sendSynchronousChangeMessage();
    EXPECT_EQ (p().getSessionSnapshot().mappings, setup.mappings);

    // The shared file's place follows from the settings file, so without that there is no path and
    // an empty File comes back.
    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_EQ (p().sharedMappingFile(), juce::File());
}
