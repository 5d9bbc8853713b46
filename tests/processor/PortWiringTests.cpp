// The hardware ports: the TD-3-MO found by name, chosen, saved and reopened; the TB-03's ports and
// knobs; the routing switches and clock targets; the pattern port; the inputs the processor opens
// for notes, the controller and the mappings; and the sentences kept when a port does not open.
// The ports are in memory, named as the units name themselves.
#include "ProcessorFixture.h"

#include "processor/UnitPorts.h"
#include "storage/SessionStateTestData.h"

using Route = VantorelAudioProcessor::PortRoute;

namespace
{
    class PortWiring : public ProcessorFixture
    {
    protected:
        void SetUp() override { ProcessorTestAccess::reopenPorts (p()); }

        qarn::SessionState& session() { return ProcessorTestAccess::session (p()); }
    };
}

TEST (UnitPortNames, TheTd3moIsKnownByItsNameWhateverTheSpacingOrCase)
{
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
        EXPECT_EQ (qarn::looksLikeTd3mo (juce::String::fromUTF8 (c.name)), c.td3mo);
    }

    const juce::Array<juce::MidiDeviceInfo> one { juce::MidiDeviceInfo ("Keys", "a"), juce::MidiDeviceInfo ("TD-3-MO", "b") };
    const juce::Array<juce::MidiDeviceInfo> two { juce::MidiDeviceInfo ("TD-3-MO", "a"), juce::MidiDeviceInfo ("Keys", "b"),
                                                  juce::MidiDeviceInfo ("td3mo 2", "c") };
    EXPECT_EQ (qarn::findTd3moPort (one), 1);
    EXPECT_EQ (qarn::findTd3moPort (two), qarn::severalTd3moPorts);
    EXPECT_EQ (qarn::findTd3moPort ({}), qarn::noTd3moPort);
}

TEST_F (PortWiring, SeveralLikelyInputsChooseNoneButTheOnlyOutputIsOpenedAndStored)
{
    ports.plugInput ("TD-3-MO", "in-1");
    ports.plugInput ("MIDIIN2 (TD-3-MO)", "in-2");
    ports.plugOutput ("TD-3-MO", "out-1");
    forgetNotices();

    EXPECT_EQ (p().findUnitPorts(),
               "Found the TD-3-MO: several MIDI ins are named TD-3-MO, so none was chosen: pick one in midi; "
               "MIDI out \"TD-3-MO\".");
    EXPECT_FALSE (ProcessorTestAccess::link (p()).isInputOpen());
    EXPECT_TRUE (ProcessorTestAccess::link (p()).isOutputOpen());
    EXPECT_EQ (session().midiOutputIdentifier, "out-1");
    EXPECT_EQ (session().midiOutputName, "TD-3-MO");
    EXPECT_EQ (session().midiInputIdentifier, "");
    EXPECT_TRUE (markedDirty());
}

TEST_F (PortWiring, WithBothUnitPortsOpenTheSearchReportsNothingAndChangesNothing)
{
    ports.plugInput ("TD-3-MO", "in-1");
    ports.plugOutput ("TD-3-MO", "out-1");
    ASSERT_NE (p().findUnitPorts(), "");
    ports.plugOutput ("TD-3-MO 2", "out-2");
    forgetNotices();

    EXPECT_EQ (p().findUnitPorts(), "");
    EXPECT_EQ (session().midiOutputIdentifier, "out-1");
    EXPECT_FALSE (markedDirty());
}

TEST_F (PortWiring, AMissingSavedOutputGivesWayToAnotherTd3moAndAMissingInputIsNamedAndKept)
{
    session().midiOutputIdentifier = "gone-out";
    session().midiOutputName = "TD-3-MO (old)";
    session().midiInputIdentifier = "gone-in";
    session().midiInputName = "TD-3-MO in";
    ports.plugOutput ("TD-3-MO", "out-2");

    const auto report = p().rescanPorts();
    EXPECT_EQ (report, "Found the TD-3-MO: MIDI out \"TD-3-MO\".\n"
                       "Saved MIDI input \"TD-3-MO in\" is not connected. Plug the unit in and press rescan, or choose another port.");
    EXPECT_EQ (session().midiOutputIdentifier, "out-2");
    EXPECT_EQ (session().midiInputIdentifier, "gone-in") << "the saved choice stays";
    EXPECT_EQ (p().getPortFailure (Route::unitInput),
               "Saved MIDI input \"TD-3-MO in\" is not connected. Plug the unit in and press rescan, or choose another port.");

    // Plugged in later, the saved input opens on the next rescan.
    ports.plugInput ("TD-3-MO in", "gone-in");
    EXPECT_EQ (p().rescanPorts(), "");
    EXPECT_TRUE (ProcessorTestAccess::link (p()).isInputOpen());
}

TEST_F (PortWiring, AUnitPortThatDoesNotOpenIsNotStoredAndItsSentenceIsKept)
{
    forgetNotices();
    EXPECT_FALSE (p().chooseUnitInput ({ "TD-3-MO", "nowhere" }));
    EXPECT_EQ (session().midiInputIdentifier, "");
    EXPECT_FALSE (markedDirty());
    EXPECT_TRUE (p().getPortFailure (Route::unitInput).startsWith ("Could not open MIDI input \"TD-3-MO\" (id nowhere)"))
        << p().getPortFailure (Route::unitInput);

    ports.plugInput ("TD-3-MO", "nowhere");
    EXPECT_TRUE (p().chooseUnitInput ({ "TD-3-MO", "nowhere" }));
    EXPECT_EQ (p().getPortFailure (Route::unitInput), "");
}

TEST_F (PortWiring, ClockTargetsNeverReachOnePortTwice)
{
    ports.plugOutput ("TD-3-MO", "unit-out");
    ASSERT_TRUE (p().chooseUnitOutput ({ "TD-3-MO", "unit-out" }));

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
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        session().tb03OutputIdentifier = c.tb03Out;
        p().setClockTargets (c.targets);
        EXPECT_EQ (ProcessorTestAccess::clockTargetsSignature (p()), c.handed);
        EXPECT_EQ (p().getClockTargets(), c.targets);
    }

    forgetNotices();
    p().setClockTargets ({});
    EXPECT_FALSE (markedDirty()) << "the same list again changes nothing";
}

TEST_F (PortWiring, TheClockDelayIsHeldToItsRangeAndReachesEverySender)
{
    const struct
    {
        int asked, stored;
    } cases[] = { { 500, 300 }, { -250, -100 }, { 42, 42 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        p().setClockDelayMs (c.asked);
        EXPECT_EQ (p().getClockDelayMs(), c.stored);
        EXPECT_EQ (ProcessorTestAccess::clockSender (p()).delayMs.load(), c.stored);
        EXPECT_EQ (ProcessorTestAccess::tb03Sender (p()).delayMs.load(), c.stored);
        EXPECT_EQ (ProcessorTestAccess::portSender (p()).delayMs.load(), c.stored);
        EXPECT_EQ (ProcessorTestAccess::td3Sender (p()).delayMs.load(), c.stored);
    }
}

TEST_F (PortWiring, TheStandaloneRoutesNotesAndClockAsTheSessionSays)
{
    p().setSendToTd3 (true);
    p().setSendToTb03 (true);
    auto routing = ProcessorTestAccess::routing (p());
    EXPECT_TRUE (routing.notesToTd3);
    EXPECT_TRUE (routing.notesToTb03);

    p().setClockOut (true);
    EXPECT_TRUE (p().isClockOutOn());
    EXPECT_TRUE (ProcessorTestAccess::clockSender (p()).isEnabled());
    p().setClockOut (false);
    EXPECT_FALSE (ProcessorTestAccess::clockSender (p()).isEnabled());

    ports.plugOutput ("Drum machine", "pp-1");
    p().setPatternPort ({ "Drum machine", "pp-1" });
    EXPECT_EQ (p().getPatternPort().identifier, "pp-1");
    EXPECT_TRUE (ProcessorTestAccess::portSender (p()).isActive());
}

TEST (PortWiringPlugIn, ThePlugInSendsNoClockHasNoPatternPortAndNoHardwareNotes)
{
    qarn::test::TempHome home;
    qarn::platform::VirtualMidiPorts ports;
    ports.plugOutput ("Drum machine", "pp-1");
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3, qarn::platform::Clock::machine(), ports);
    ProcessorTestAccess::reopenPorts (*processor);

    processor->setClockOut (true);
    EXPECT_FALSE (processor->isClockOutOn());
    EXPECT_FALSE (ProcessorTestAccess::clockSender (*processor).isEnabled());

    processor->setPatternPort ({ "Drum machine", "pp-1" });
    EXPECT_EQ (processor->getPatternPort().identifier, "");
    EXPECT_EQ (ProcessorTestAccess::session (*processor).patternPortIdentifier, "");

    processor->setSendToTd3 (true);
    processor->setSendToTb03 (true);
    EXPECT_TRUE (processor->getSendToTd3());
    const auto routing = ProcessorTestAccess::routing (*processor);
    EXPECT_FALSE (routing.notesToTd3);
    EXPECT_FALSE (routing.notesToTb03);

    EXPECT_FALSE (processor->openNotesInput ({ "Keys", "keys" }));
}

TEST_F (PortWiring, TheControllerModesReachTheKnobOutput)
{
    p().setTb03Controller (true);
    EXPECT_TRUE (ProcessorTestAccess::routing (p()).tb03Knobs);
    p().setTd3Controller (true);
    EXPECT_TRUE (ProcessorTestAccess::routing (p()).td3Knob);
    p().setTd3ReceivesTb03 (true);
    EXPECT_TRUE (ProcessorTestAccess::routing (p()).td3TakesTb03Knobs);
    p().setTb03Controller (false);
    EXPECT_FALSE (ProcessorTestAccess::routing (p()).tb03Knobs);
}

TEST_F (PortWiring, TheTb03PortsOpenFromTheSavedChoiceAndAMissingInputStaysChosen)
{
    ports.plugInput ("TB-03", "tb-in");
    ports.plugOutput ("TB-03", "tb-out");
    p().setTb03Input ({ "TB-03", "tb-in" });
    p().setTb03Output ({ "TB-03", "tb-out" });
    EXPECT_TRUE (ProcessorTestAccess::isTb03InputOpen (p()));
    EXPECT_EQ (ports.openPorts ("tb-in"), 1);
    EXPECT_TRUE (ProcessorTestAccess::tb03Sender (p()).isActive());

    p().setTb03Input ({ "TB-03 (old)", "tb-gone" });
    EXPECT_FALSE (ProcessorTestAccess::isTb03InputOpen (p()));
    EXPECT_EQ (p().getTb03Input().identifier, "tb-gone") << "tried again by the next reopen";
    EXPECT_TRUE (p().getPortFailure (Route::tb03Input).startsWith ("Could not open the TB-03 input \"TB-03 (old)\""));

    ports.plugInput ("TB-03 (old)", "tb-gone");
    p().openTb03Input();
    EXPECT_TRUE (ProcessorTestAccess::isTb03InputOpen (p()));
    EXPECT_EQ (p().getPortFailure (Route::tb03Input), "");

    p().setTb03Output ({ "TB-03", "tb-unplugged" });
    EXPECT_EQ (p().getTb03Output().identifier, "tb-unplugged");
    EXPECT_TRUE (p().getPortFailure (Route::tb03Output).startsWith ("Pattern port: could not open ")) << p().getPortFailure (Route::tb03Output);
}

TEST_F (PortWiring, APatternPortThatDoesNotOpenKeepsTheChoiceAndSaysWhy)
{
    p().setPatternPort ({ "Sequencer", "seq-1" });
    EXPECT_EQ (p().getPatternPort().identifier, "seq-1");
    EXPECT_TRUE (p().getPortFailure (Route::patternPort).startsWith ("Pattern port: could not open \"Sequencer\""));

    ports.plugOutput ("Sequencer", "seq-1");
    p().reapplyPatternPort();
    EXPECT_TRUE (ProcessorTestAccess::portSender (p()).isActive());
    EXPECT_EQ (p().getPortFailure (Route::patternPort), "");

    p().setPatternPort ({});
    EXPECT_FALSE (ProcessorTestAccess::portSender (p()).isConfigured());
}

TEST_F (PortWiring, PatternNotesForTheUnitGoThroughTheLinksOutput)
{
    ports.plugOutput ("TD-3-MO", "unit-out");
    ASSERT_TRUE (p().chooseUnitOutput ({ "TD-3-MO", "unit-out" }));
    auto& sender = ProcessorTestAccess::td3Sender (p());
    ASSERT_TRUE (sender.isConfigured());
    EXPECT_EQ (sender.getPort().name, "TD-3-MO midi out");

    const std::uint8_t noteOn[] = { 0x90, 36, 112 };
    sender.push (noteOn, 3, clock.nowMs());
    ASSERT_TRUE (ports.waitForSent ("unit-out", 1, 10000));
    const auto sent = ports.sentTo ("unit-out");
    EXPECT_TRUE (sent.front().message.isNoteOn());
    EXPECT_EQ (sent.front().message.getNoteNumber(), 36);

    p().openDeviceOutputs();
    EXPECT_EQ (sender.getPort().name, "TD-3-MO midi out") << "the sink is installed once";
}

TEST_F (PortWiring, ANotesInputTheUserChoosesFallsBackToNoneWhenItDoesNotOpen)
{
    ports.plugInput ("Keys", "keys-1");
    EXPECT_TRUE (p().openNotesInput ({ "Keys", "keys-1" }));
    EXPECT_TRUE (ProcessorTestAccess::isNotesInputOpen (p()));
    EXPECT_EQ (p().getNotesInput().identifier, "keys-1");

    forgetNotices();
    EXPECT_FALSE (p().openNotesInput ({ "Pads", "pads-1" }));
    EXPECT_EQ (p().getNotesInput().identifier, "");
    EXPECT_FALSE (ProcessorTestAccess::isNotesInputOpen (p()));
    EXPECT_TRUE (p().getPortFailure (Route::notesInput).startsWith ("Could not open the notes input \"Pads\""));
    EXPECT_TRUE (markedDirty());
}

TEST_F (PortWiring, StoredInputsWhoseDevicesAreAbsentWhenASessionLoadsAreKept)
{
    auto saved = qarn::test::richSession();
    saved.notesInputIdentifier = "keys-1";
    saved.notesInputName = "Keys";
    saved.controllerInputIdentifier = "ctl-1";
    saved.controllerInputName = "Knobs";
    saved.tb03InputIdentifier = "tb-in";
    saved.tb03InputName = "TB-03";
    const auto block = qarn::test::hostBlock (qarn::writeSessionState (saved));
    p().setStateInformation (block.getData(), static_cast<int> (block.getSize()));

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
    EXPECT_TRUE (ProcessorTestAccess::isNotesInputOpen (p()));
    EXPECT_TRUE (ProcessorTestAccess::isControllerInputOpen (p()));
    EXPECT_TRUE (ProcessorTestAccess::isTb03InputOpen (p()));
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
    setup.mappings = {
        { 0, 20, "ui:pattern.undo", "Undo", "pads-1", "Pads" },
        { 0, 21, "param:cutoff", "Cutoff", "pads-1", "Pads" },
        { 0, 22, "param:decay", "Decay", "faders-old-id", "Faders" },   // found by its name
        { 0, 23, "param:accent", "Accent", "ctl-1", "Knobs" },          // the controller input's own
        { 0, 24, "param:level", "Level", "", "" },
    };
    forgetNotices();
    p().applyMappingSetup (setup);

    EXPECT_TRUE (ProcessorTestAccess::isControllerInputOpen (p()));
    EXPECT_EQ (ProcessorTestAccess::mappedInputCount (p()), 2u);
    EXPECT_EQ (ports.openPorts ("pads-1"), 1);
    EXPECT_EQ (ports.openPorts ("faders-9"), 1);
    EXPECT_EQ (ProcessorTestAccess::controllerChannelMirror (p()), 3);
    EXPECT_EQ (p().getSessionSnapshot().mappings, setup.mappings);
    EXPECT_TRUE (markedDirty());
    EXPECT_TRUE (broadcast());

    setup.mappings.resize (1);
    p().applyMappingSetup (setup);
    EXPECT_EQ (ProcessorTestAccess::mappedInputCount (p()), 1u);
    EXPECT_EQ (ports.openPorts ("faders-9"), 0);
    EXPECT_EQ (ports.openPorts ("ctl-1"), 1) << "the controller input with the same identifier stays as it is";
    EXPECT_EQ (ports.timesOpened ("ctl-1"), 1);
}

TEST_F (PortWiring, SharedMappingsReachOtherInstancesAndNewOnes)
{
    qarn::MappingSetup setup;
    setup.controllerChannel = 7;
    setup.mappings = { { 2, 74, "param:cutoff", "Cutoff", "", "" } };

    // The file beside the settings file is read by every new instance.
    ASSERT_NE (p().sharedMappingFile(), juce::File());
    ASSERT_TRUE (p().sharedMappingFile().replaceWithText (setup.toXmlText()));
    const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (fresh->getSessionSnapshot().mappings, setup.mappings);
    EXPECT_EQ (fresh->getSessionSnapshot().controllerChannel, 7);

    // News from another instance is applied; the writer's own is not.
    auto news = VantorelAudioProcessor::MappingNews::shared();
    setup.mappings.push_back ({ 0, 75, "param:decay", "Decay", "", "" });
    news->mappingText = setup.toXmlText();
    news->writer = fresh.get();
    news->sendSynchronousChangeMessage();
    EXPECT_EQ (p().getSessionSnapshot().mappings, setup.mappings);
    EXPECT_EQ (fresh->getSessionSnapshot().mappings.size(), 1u);

    news->mappingText = "not a mapping";
    news->writer = nullptr;
    news->sendSynchronousChangeMessage();
    EXPECT_EQ (p().getSessionSnapshot().mappings, setup.mappings);

    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_EQ (p().sharedMappingFile(), juce::File());
}

TEST_F (PortWiring, AParameterTargetMovesOnlyIndexedParametersAsItsKindSays)
{
    const struct
    {
        const char* name;
        const char* target;
        int value;
        bool press;
        const char* id;
        float expected;
    } cases[] = {
        { "continuous", "param:resonance", 127, false, "resonance", 1.0f },
        { "tempo in whole steps", "param:tempo", 64, false, "tempo", 141.0f },
        { "toggle on a press", "param:kickOn", 100, true, "kickOn", 1.0f },
        { "toggle without a press", "param:kickOn", 100, false, "kickOn", 1.0f },
        { "fixed value on a press", "param:waveform=1", 100, true, "waveform", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p().applyParameterTarget (c.target, c.value, c.press);
        EXPECT_NEAR (parameterById (p(), c.id)->convertFrom0to1 (parameterById (p(), c.id)->getValue()), c.expected, 1.0e-3f);
    }

    p().pumpTick();
    for (const auto* target : { "param:noSuchParameter", "ui:pattern.undo", "cutoff" })
        p().applyParameterTarget (target, 90, true);
    EXPECT_FALSE (ProcessorTestAccess::anyMovedByMidi (p()));
}
