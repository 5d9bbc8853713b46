// From the MIDI ports through the pump and the audio callback and back out to the units: the
// choices the port wiring stores steer where the pattern and the knobs go, every input the
// processor opens feeds its own queue, the pump hands the queued events on, and the channels and
// mappings of a session take effect whether they came from a shared setup or a restore. The ports
// are in memory, named as the units name themselves.
#include "PlaybackFixture.h"

#include "storage/SessionStateTestData.h"

using Wrapper = juce::AudioProcessor::WrapperType;
using Bytes = std::vector<std::uint8_t>;
using Message = juce::MidiMessage;

namespace
{
    // Keeps the raw bytes of each message sent to that port whose kind matches, in the order they
    // were sent. The mask drops the channel, so a status of 0x93 counts as 0x90. Asking for 0x90
    // brings the note-offs (0x80) along, so a single list shows whether each note was ended and
    // when.
    std::vector<Bytes> sentBytes (const qarn::platform::VirtualMidiPorts& ports, const juce::String& identifier, int status)
    {
        std::vector<Bytes> out;
        for (const auto& sent : ports.sentTo (identifier))
        {
            const auto* raw = sent.message.getRawData();
            const auto kind = raw[0] & 0xf0;
            if (kind == status || (status == 0x90 && kind == 0x80))
                out.emplace_back (raw, raw + sent.message.getRawDataSize());
        }
        return out;
    }

    std::vector<Bytes> notesSentTo (const qarn::platform::VirtualMidiPorts& ports, const juce::String& identifier)
    {
        return sentBytes (ports, identifier, 0x90);
    }

    std::vector<Bytes> controllersSentTo (const qarn::platform::VirtualMidiPorts& ports, const juce::String& identifier)
    {
        return sentBytes (ports, identifier, 0xb0);
    }

    /** A controller input and one mapped input, as a shared setup brings them. */
    qarn::MappingSetup controllerSetup (int channel, std::vector<qarn::MidiMapping> mappings = {})
    {
        qarn::MappingSetup setup;
        setup.controllerPortId = "ctl-in";
        setup.controllerPortName = "Knobs";
        // Channel 0 lets every channel through: with it, the tests below see events that arrive on
        // channel 2. Any other number passes that channel alone.
        setup.controllerChannel = channel;
        setup.mappings = std::move (mappings);
        return setup;
    }

    // Takes the same way in as a host's saved project, through setStateInformation. Ports are not
    // reopened by this helper, so a test that feeds an input afterwards calls reopenPorts first.
    void restore (VantorelAudioProcessor& p, const qarn::SessionState& saved)
    {
        const auto block = qarn::test::hostBlock (qarn::writeSessionState (saved));
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Gives one entry per event and keeps duplicates, so comparing the list also checks how many
    // events got through.
    std::vector<int> channelsOf (const std::vector<qarn::ControllerEvent>& events)
    {
        std::vector<int> channels;
        for (const auto& e : events)
            channels.push_back (e.channel);
        return channels;
    }
}

TEST (PortsToPlayback, TheRoutingSwitchesSendThePatternToEachUnitInItsOwnStyle)
{
    auto rig = standalone();
    plugInTheUnits (*rig);
    auto& p = rig->p();
    rig->pattern ("24a 26 28 - - -");
    p.setSendToTd3 (true);
    p.setSendToTb03 (true);
    p.setPatternPlayState (qarn::PatternPlayState::playing);

    // A step lasts 6000 samples here, so 12100 samples end 100 samples into the third step. Each
    // port has then had on, off, on, off, on: five messages, with the last note still sounding.
    rig->run (2 * 6000 + 100, 512);   // into the held third note
    ASSERT_EQ (notesSentTo (rig->ports, "unit-out").size(), 5u);
    ASSERT_EQ (notesSentTo (rig->ports, "tb03-out").size(), 5u);

    // The TD-3-MO is switched off while its note sounds: the note ends there at once, and the
    // unit hears nothing more while the TB-03 plays on.
    p.setSendToTd3 (false);
    // One block is enough for the note-off, and it is far too short to reach the next step at
    // 18000, so the sixth message comes from the switch.
    rig->run (512, 512);
    EXPECT_EQ (notesSentTo (rig->ports, "unit-out").size(), 6u) << "the sounding note's note-off";
    // Six more steps end a little past the eighth step. The TB-03 list below still holds each note
    // once, so the pattern has not come round to its first note by then.
    rig->run (6 * 6000, 512);

    // The pattern text is hexadecimal: 24, 26 and 28 are notes 36, 38 and 40. Only the first has
    // the accent mark, which gives 112 against 80 on this unit and 127 against 64 on the other.
    EXPECT_EQ (notesSentTo (rig->ports, "unit-out"),
               (std::vector<Bytes> { { 0x90, 36, 112 }, { 0x80, 36, 0 }, { 0x90, 38, 80 }, { 0x80, 38, 0 }, { 0x90, 40, 80 }, { 0x80, 40, 0 } }))
        << "TD-3 velocities";
    EXPECT_EQ (notesSentTo (rig->ports, "tb03-out"),
               (std::vector<Bytes> { { 0x90, 36, 127 }, { 0x80, 36, 0 }, { 0x90, 38, 64 }, { 0x80, 38, 0 }, { 0x90, 40, 64 }, { 0x80, 40, 0 } }))
        << "TB-03 velocities";
}

TEST (PortsToPlayback, ATb03KnobMovesItsParameterWithoutEchoAndReachesTheTd3moOnlyWhenItTakesTheTb03sKnobs)
{
    for (const auto td3TakesTb03 : { false, true })
    {
        SCOPED_TRACE (td3TakesTb03 ? "td3ReceivesTb03 on" : "td3ReceivesTb03 off");
        auto rig = standalone();
        plugInTheUnits (*rig);
        auto& p = rig->p();
        // Set before the modes come on, so the first cutoff message is known to carry 0. The case
        // with the switch off relies on this when it expects the last message to be { 0xb0, 74, 0
        // }.
        rig->set ("cutoff", 30.0f);   // controller value 0
        p.setTb03Controller (true);
        p.setTd3Controller (true);
        p.setTd3ReceivesTb03 (td3TakesTb03);

        rig->run (512, 512);   // every knob goes out once when the modes come on
        // These counts are the baseline: the checks at the end look for messages beyond the first
        // five and the first one.
        ASSERT_EQ (controllersSentTo (rig->ports, "tb03-out").size(), 5u);
        ASSERT_EQ (controllersSentTo (rig->ports, "unit-out").size(), 1u);

        // The unit's own cutoff knob, through its input and the pump.
        EXPECT_TRUE (rig->ports.feed ("tb03-in", Message::controllerEvent (1, 74, 100)));
        // Feeding the port only queues the event; the parameter moves when the pump takes it out.
        // Controller value 100 becomes 100/127, about 0.787.
        p.pumpTick();
        EXPECT_FLOAT_EQ (parameterById (p, "cutoff")->getValue(), 100.0f / 127.0f);
        // Knob index 0 belongs to controller 74, as index 3 belongs to controller 75 in the pump
        // test below.
        EXPECT_EQ (ProcessorTestAccess::tb03KnobReceived (p, 0), 100);

        // Senders need a block to run after the knob has moved. Without it, the check for no echo
        // would pass without proving anything.
        rig->run (512, 512);

        EXPECT_EQ (controllersSentTo (rig->ports, "tb03-out").size(), 5u) << "no echo to the TB-03";
        const auto toUnit = controllersSentTo (rig->ports, "unit-out");
        // With the switch off the parameter has still moved to 100/127, yet the TD-3-MO's last
        // message remains the 0 from the start.
        EXPECT_EQ (toUnit.back(), (td3TakesTb03 ? Bytes { 0xb0, 74, 100 } : Bytes { 0xb0, 74, 0 }));
        EXPECT_EQ (toUnit.size(), td3TakesTb03 ? 2u : 1u);
    }
}

TEST (PortsToPlayback, EveryInputTheProcessorOpensFeedsItsOwnQueue)
{
    auto rig = standalone();
    auto& p = rig->p();
    for (const auto* id : { "ctl-in", "pads-in", "tb03-in", "keys-in" })
        rig->ports.plugInput (id, id);

    // The mapping names its own input, pads-in, so applying the setup has to open that port as
    // well as the controller input.
    p.applyMappingSetup (controllerSetup (0, { { 0, 20, "param:cutoff", "Cutoff", "pads-in", "pads-in" } }));
    p.setTb03Input ({ "tb03-in", "tb03-in" });
    ASSERT_TRUE (p.openNotesInput ({ "keys-in", "keys-in" }));

    // Each input sends on a channel of its own (2, 3, 4 and 1), so an event that lands in the
    // wrong queue can be traced to its port.
    const struct
    {
        const char* input;
        Message message;
    } fed[] = {
        { "ctl-in", Message::controllerEvent (2, 21, 5) },
        { "ctl-in", Message::noteOn (2, 64, (juce::uint8) 90) },
        { "pads-in", Message::controllerEvent (3, 20, 6) },
        { "tb03-in", Message::controllerEvent (4, 71, 7) },
        { "tb03-in", Message::controllerEvent (4, 1, 8) },   // no TB-03 knob
        { "tb03-in", Message::noteOn (4, 60, (juce::uint8) 90) },
        { "keys-in", Message::noteOn (1, 60, (juce::uint8) 90) },
        { "keys-in", Message::controllerEvent (1, 22, 9) },   // the notes input takes notes only
    };
    // The port accepts all eight messages, including those the processor then ignores, so the
    // filtering shows only in the queues read below.
    for (const auto& f : fed)
        EXPECT_TRUE (rig->ports.feed (f.input, f.message)) << f.input;

    const auto events = ProcessorTestAccess::takeControllerEvents (p);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0], (qarn::ControllerEvent { 1, 2, 21, 5 }));
    // A note-on travels as a controller event, with the marker in the controller's place and the
    // velocity, 90, as its value. The note number 64 is not part of the expected event.
    EXPECT_EQ (events[1], (qarn::ControllerEvent { 1, 2, qarn::ControllerEvent::noteOnMarker, 90 }));
    EXPECT_GE (events[2].source, 2) << "a mapped input's own source";
    EXPECT_EQ ((std::vector<int> { events[2].channel, events[2].controller, events[2].value }), (std::vector<int> { 3, 20, 6 }));
    EXPECT_EQ (events[3], (qarn::ControllerEvent { qarn::ControllerEvent::sourceTb03Knobs, 4, 71, 7 }));

    // The note from the notes input waits until a block runs; only then can the voice hold it.
    rig->run (64, 64);
    EXPECT_EQ (ProcessorTestAccess::voice (p).heldCount, 1) << "the notes input's note plays the synth";
    EXPECT_TRUE (ProcessorTestAccess::takeHostControllers (p).empty());
}

TEST (PortsToPlayback, ThePumpHandsEveryControllerEventOnAndRemembersEachSourcesLastNote)
{
    auto rig = standalone();
    auto& p = rig->p();
    rig->ports.plugInput ("Knobs", "ctl-in");
    rig->ports.plugInput ("TB-03", "tb03-in");
    p.applyMappingSetup (controllerSetup (0));
    p.setTb03Input ({ "TB-03", "tb03-in" });
    EXPECT_EQ (p.lastNoteTime (1), -1.0e9) << "no note yet";

    // The host's note is stamped by the audio callback as its block runs; the controller
    // input's by the pump, after the block moved the clock on.
    const auto blockTime = rig->clock.nowMs();
    rig->ports.feed ("ctl-in", Message::noteOn (1, 60, (juce::uint8) 90));
    rig->ports.feed ("tb03-in", Message::controllerEvent (1, 75, 100));
    rig->block (64, { { 10, Message::noteOn (1, 48, (juce::uint8) 90) }, { 11, Message::controllerEvent (1, 30, 64) } });
    rig->clock.advance (5.0);
    p.pumpTick();

    // Index 0 is the host and index 1 the controller input. Index 2 has had no note, and a knob
    // movement does not count as one, so it keeps the value that means no note yet.
    EXPECT_EQ (p.lastNoteTime (0), blockTime);
    EXPECT_EQ (p.lastNoteTime (1), rig->clock.nowMs());
    EXPECT_EQ (p.lastNoteTime (2), -1.0e9);
    EXPECT_FLOAT_EQ (parameterById (p, "decay")->getValue(), 100.0f / 127.0f) << "the TB-03 knob reached its parameter";
    EXPECT_EQ (ProcessorTestAccess::tb03KnobReceived (p, 3), 100);
    EXPECT_TRUE (ProcessorTestAccess::takeControllerEvents (p).empty());
    EXPECT_TRUE (ProcessorTestAccess::takeHostControllers (p).empty()) << "the host's controller was handed on too";
}

TEST (PortsToPlayback, TheChannelsFollowASharedSetupAndEveryRestore)
{
    auto rig = standalone();
    auto& p = rig->p();
    rig->ports.plugInput ("Knobs", "ctl-in");
    // Feeds the same controller on three channels, so the one that survives tells which channel
    // the input listens to.
    const auto feedEveryChannel = [&rig]
    {
        for (const auto channel : { 1, 3, 5 })
            rig->ports.feed ("ctl-in", Message::controllerEvent (channel, 21, 64));
    };

    p.applyMappingSetup (controllerSetup (3));
    feedEveryChannel();
    EXPECT_EQ (channelsOf (ProcessorTestAccess::takeControllerEvents (p)), (std::vector<int> { 3 }));

    auto saved = qarn::test::richSession();
    saved.controllerInputIdentifier = "ctl-in";
    saved.controllerInputName = "Knobs";
    // Differs from the 3 set above, so a channel left over from the shared setup would show.
    saved.controllerChannel = 5;
    saved.notesInChannel = 2;
    restore (p, saved);
    // Reopening is an asynchronous update, and no message loop turns in this test, so it has to be
    // run by hand before the port is fed.
    ProcessorTestAccess::reopenPorts (p);
    feedEveryChannel();
    EXPECT_EQ (channelsOf (ProcessorTestAccess::takeControllerEvents (p)), (std::vector<int> { 5 }));

    rig->block (64, { { 0, Message::noteOn (1, 50, (juce::uint8) 90) } });
    EXPECT_EQ (ProcessorTestAccess::voice (p).heldCount, 0) << "notes on channel 1 do nothing";
    rig->block (64, { { 0, Message::noteOn (2, 50, (juce::uint8) 90) } });
    EXPECT_EQ (ProcessorTestAccess::voice (p).heldCount, 1);
}

TEST (PortsToPlayback, AMappingMovesTheHostsControllersAsSoonAsItIsSetUpAndARestoredOneFromTheNextPumpTurn)
{
    auto rig = standalone();
    auto& p = rig->p();
    auto* resonance = parameterById (p, "resonance");
    auto* decay = parameterById (p, "decay");
    // Each parameter starts at the end opposite to where its controller will take it: 127 lifts
    // resonance to 1 and 0 drops decay to 0. A mapping that does nothing therefore fails the test.
    resonance->setValueNotifyingHost (0.0f);
    decay->setValueNotifyingHost (1.0f);

    p.applyMappingSetup (controllerSetup (0, { { 0, 21, "param:resonance", "Resonance", "", "" } }));
    rig->block (64, { { 0, Message::controllerEvent (1, 21, 127) } });
    EXPECT_FLOAT_EQ (resonance->getValue(), 1.0f) << "no pump turn in between";

    auto saved = qarn::test::richSession();
    saved.mappings = { { 0, 22, "param:decay", "Decay", "", "" } };
    restore (p, saved);
    // Set after the restore, so that the starting values do not depend on what the saved session
    // holds.
    resonance->setValueNotifyingHost (1.0f);
    decay->setValueNotifyingHost (1.0f);
    p.pumpTick();
    // Controller 21 is sent as well: if the replaced mapping were still in force, it would pull
    // resonance down to 0.
    rig->block (64, { { 0, Message::controllerEvent (1, 22, 0) }, { 1, Message::controllerEvent (1, 21, 0) } });
    EXPECT_FLOAT_EQ (decay->getValue(), 0.0f) << "the restored mapping";
    EXPECT_FLOAT_EQ (resonance->getValue(), 1.0f) << "the mapping the restore replaced";
}

TEST (PortsToPlayback, MovesMadeWhileTheHostRendersOfflineReachItFromThePumpAsOneGesture)
{
    // Both ways of moving a parameter must end in the same pending move, so they run through
    // identical checks.
    const struct
    {
        const char* name;
        std::function<void (VantorelAudioProcessor&)> move;
    } cases[] = {
        { "a user move", [] (VantorelAudioProcessor& p)
          { p.setParameterValue (parameterById (p, "cutoff"), 0.25f); } },
        { "a parameter target", [] (VantorelAudioProcessor& p)
          { p.applyParameterTarget ("param:cutoff", 32, false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto rig = standalone();
        auto& p = rig->p();
        HostEar ear;
        p.addListener (&ear);

        p.setNonRealtime (true);
        c.move (p);
        EXPECT_EQ (ear.changes, 0);
        // The flag covers more than MIDI: a move made by the user while rendering offline is held
        // under it too, until a pump turn can pass it on.
        EXPECT_TRUE (ProcessorTestAccess::anyMovedByMidi (p));
        p.pumpTick();
        EXPECT_EQ (ear.changes, 0) << "nothing while the host renders offline";

        p.setNonRealtime (false);
        p.pumpTick();
        EXPECT_EQ (ear.begun, 1);
        EXPECT_EQ (ear.changes, 1);
        EXPECT_FALSE (ProcessorTestAccess::anyMovedByMidi (p));

        // The clock is manual and has stood still since the move was passed on, so this is exactly
        // 250 ms. The limit itself still counts as open; 250.5 ms closes the gesture.
        rig->clock.advance (250.0);
        p.pumpTick();
        EXPECT_EQ (ear.ended, 0) << "still open 250 ms after the last move";
        rig->clock.advance (0.5);
        p.pumpTick();
        EXPECT_EQ (ear.ended, 1) << "the gesture closes once more than 250 ms passed";
        // The processor keeps a plain pointer to the listener, and ear is destroyed before rig, so
        // it must be taken off first.
        p.removeListener (&ear);
    }
}
