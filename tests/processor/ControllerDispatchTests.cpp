// Controller events from the host's track, the controller input and mapped inputs: the last
// event handled, presses per source, which mapping answers which input, and what reaches the
// editor's side. The inputs are in memory and the pump is turned by hand.
#include "MappingFixture.h"

namespace
{
    using Mappings = std::vector<qarn::MidiMapping>;

    qarn::MidiMapping mapping (int channel, int cc, const char* target, const char* port = "", const char* portName = "")
    {
        return { channel, cc, target, target, port, portName };
    }

    class ControllerDispatch : public MappingFixture
    {
    };
}

TEST_F (ControllerDispatch, AHostControlChangeTheTableMovedIsRecordedAsTheDawTrackAndNotDispatchedAgain)
{
    // A switch shows a second dispatch: it would toggle back.
    p().setMappings ({ mapping (0, 74, "param:kickOn") }, false);
    const auto before = value ("kickOn");

    fromHost (5, 74, 127);
    EXPECT_NE (value ("kickOn"), before) << "the audio thread toggles it at once";
    pump();
    EXPECT_NE (value ("kickOn"), before);

    const auto last = p().getMidiMappings().getLastControllerEvent();
    EXPECT_EQ (last.sourceText, "DAW track");
    EXPECT_EQ (last.channel, 5);
    EXPECT_EQ (last.cc, 74);
    EXPECT_EQ (last.value, 127);
    EXPECT_EQ (last.timeMs, static_cast<std::int64_t> (clock.nowMs()));
    EXPECT_FALSE (last.notLearned);
}

TEST_F (ControllerDispatch, WhileLearningAHostControlChangeGoesToLearningAndMovesNothing)
{
    p().setLearnIgnoresNotes (false);
    p().setMappings ({ mapping (0, 74, "param:cutoff") }, false);
    const auto cutoff = value ("cutoff");
    p().startLearning ("param:decay", "decay");

    fromHost (5, 74, 127);
    EXPECT_EQ (value ("cutoff"), cutoff);
    pump();
    EXPECT_EQ (value ("cutoff"), cutoff);
    EXPECT_FALSE (p().getMidiMappings().isLearning());
    // The learnt mapping listens to the change's channel only and replaces the one it conflicts with.
    EXPECT_EQ (p().getMappings(), (Mappings { { 5, 74, "param:decay", "decay", "", "" } }));
}

TEST_F (ControllerDispatch, SwitchesTogglePerPressAndFixedValuesSetOncePerPressFromEverySource)
{
    p().setMappings ({ mapping (0, 20, "param:kickOn"), mapping (0, 21, "param:waveform=1"),
                       mapping (0, 22, "param:kickOn", "pads-1", "Pads") },
                     false);

    // 0, 100, 100, 0, 127 from the controller input: toggled at the first 100 and at 127.
    const auto off = value ("kickOn");
    std::vector<float> seen;
    for (const auto v : { 0, 100, 100, 0, 127 })
    {
        control ("ctl-1", 1, 20, v);
        pump();
        seen.push_back (value ("kickOn"));
    }
    const auto on = 1.0f - off;
    EXPECT_EQ (seen, (std::vector<float> { off, on, on, on, off }));

    // 100 then 120 sets the fixed value once: a value put back in between stays.
    setValue ("waveform", 0.0f);
    control ("ctl-1", 1, 21, 100);
    pump();
    EXPECT_EQ (value ("waveform"), 1.0f);
    setValue ("waveform", 0.0f);
    control ("ctl-1", 1, 21, 120);
    pump();
    EXPECT_EQ (value ("waveform"), 0.0f);

    // The first value ever seen from a new mapped input, 64, is a press.
    ASSERT_EQ (ports.openPorts ("pads-1"), 1);
    control ("pads-1", 1, 22, 64);
    pump();
    EXPECT_EQ (value ("kickOn"), on);
}

TEST_F (ControllerDispatch, AnOnScreenTargetBeforeAParameterOnOneControllerReachesOnlyTheListeners)
{
    p().setMappings ({ mapping (0, 20, "ui:pattern.undo"), mapping (0, 20, "param:cutoff") }, false);
    const auto cutoff = value ("cutoff");

    control ("ctl-1", 3, 20, 100);
    pump();
    fromHost (4, 20, 127);
    pump();

    EXPECT_EQ (value ("cutoff"), cutoff);
    EXPECT_EQ (controls.take(), (std::vector<HeardControls::Heard> { { "ui:pattern.undo", 100.0f / 127.0f, true },
                                                                     { "ui:pattern.undo", 1.0f, true } }));

    // A listener added twice hears once; one removed hears nothing.
    p().addMidiControlListener (&controls);
    control ("ctl-1", 3, 20, 0);
    pump();
    EXPECT_EQ (controls.take().size(), 1u);
    p().removeMidiControlListener (&controls);
    control ("ctl-1", 3, 20, 90);
    pump();
    EXPECT_TRUE (controls.take().empty());
    p().addMidiControlListener (&controls);
}

TEST_F (ControllerDispatch, AMappingWithAPortAnswersOnlyItsInputAndAPortlessOneTheControllerInputAndTheHost)
{
    p().setMappings ({ mapping (0, 30, "param:decay", "pads-1", "Pads"), mapping (0, 31, "param:accent", "ctl-1", "Knobs"),
                       mapping (0, 32, "param:resonance") },
                     false);
    const struct
    {
        const char* name;
        const char* input;   // nullptr: the host's track
        int cc;
        const char* moves;   // nullptr: nothing moves
    } cases[] = {
        { "the pad input's own mapping", "pads-1", 30, "decay" },
        { "not from the controller input", "ctl-1", 30, nullptr },
        { "not from the host", nullptr, 30, nullptr },
        { "the controller input's identifier as the port", "ctl-1", 31, "accent" },
        { "that one not from the host", nullptr, 31, nullptr },
        { "a port-less mapping from the controller input", "ctl-1", 32, "resonance" },
        { "and from the host", nullptr, 32, "resonance" },
        { "but not from a mapped input", "pads-1", 32, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const auto* id : { "decay", "accent", "resonance" })
            setValue (id, 0.0f);
        if (c.input != nullptr)
            control (c.input, 2, c.cc, 100);
        else
            fromHost (2, c.cc, 100);
        pump();
        for (const auto* id : { "decay", "accent", "resonance" })
            EXPECT_EQ (value (id) > 0.0f, c.moves != nullptr && juce::String (id) == c.moves) << id;
        EXPECT_EQ (p().getMidiMappings().getLastControllerEvent().sourceText, c.input == nullptr ? "DAW track" : juce::String (c.input) == "ctl-1" ? "Knobs"
                                                                                                                                                   : "Pads");
    }
}

TEST_F (ControllerDispatch, EventsThatDoNotReadChangeNothing)
{
    p().setMappings ({ mapping (0, 20, "ui:pattern.undo"), mapping (0, 21, "param:nothing"), mapping (0, 22, "ui:no.such") }, false);
    control ("ctl-1", 1, 40, 10);
    pump();
    const auto last = p().getMidiMappings().getLastControllerEvent();

    const struct
    {
        const char* name;
        int source, channel, cc;
    } cases[] = {
        { "channel 0", 1, 0, 20 },
        { "channel 17", 1, 17, 20 },
        { "a cc above 127", 1, 1, 128 },
        { "a source never handed out", 77, 1, 20 },
        { "a negative source", -3, 1, 20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p().handleControllerEvent (c.source, c.channel, c.cc, 100, false);
        EXPECT_EQ (p().getMidiMappings().getLastControllerEvent(), last);
        EXPECT_TRUE (controls.take().empty());
    }

    // A target nothing carries reaches the editor's side, which finds no control; one naming no
    // parameter does nothing.
    const auto before = allValues();
    control ("ctl-1", 1, 21, 100);
    pump();
    EXPECT_EQ (allValues(), before);
    EXPECT_TRUE (controls.take().empty());
    control ("ctl-1", 1, 22, 100);
    pump();
    EXPECT_EQ (controls.take().size(), 1u);
}

TEST_F (ControllerDispatch, AFullQueueDropsTheNextEventUntilThePumpHasRun)
{
    for (int i = 0; i < 512; ++i)
        control ("ctl-1", 1, i % 100, i % 128);
    const auto waiting = ProcessorTestAccess::takeControllerEvents (p());
    ASSERT_EQ (waiting.size(), 511u);
    EXPECT_EQ (waiting.back().controller, 510 % 100);

    control ("ctl-1", 1, 5, 5);
    EXPECT_EQ (ProcessorTestAccess::takeControllerEvents (p()).size(), 1u) << "room again once taken";
}

TEST_F (ControllerDispatch, ADeviceOpenedByTheMappingsPortNameAnswersItsMapping)
{
    // The system lists the device under another identifier than the one the mapping was made with.
    ports.plugInput ("Faders", "faders-9");
    p().setMappings ({ mapping (0, 40, "param:decay", "faders-old", "Faders") }, false);
    ASSERT_EQ (ports.openPorts ("faders-9"), 1);

    setValue ("decay", 0.0f);
    control ("faders-9", 7, 40, 127);
    pump();
    EXPECT_EQ (value ("decay"), 1.0f);
    EXPECT_EQ (p().getMidiMappings().getLastControllerEvent().sourceText, "Faders");
}
