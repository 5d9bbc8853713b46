// The mapping list and the controller input's settings: which changes count as the user's, what
// each rebuilds and tells, the mapped inputs' status, a controller input that does not open, and
// the port watch that brings unplugged and returning devices back in line.
#include "MappingFixture.h"
#include "storage/SessionStateTestData.h"

namespace
{
    using Mappings = std::vector<qarn::MidiMapping>;

    // Runs an operation on the fixture's processor and gathers its three effects in one value, so
    // that a table of cases can compare them at once.
    class MappingOperations : public MappingFixture
    {
    protected:
        /** What the last operation did: counted, host told, change broadcast. */
        struct Told
        {
            // The difference in the change counter, not its value, since the counter runs on from
            // one case to the next.
            int counted = 0;
            bool dirty = false, broadcast = false;
            bool operator== (const Told&) const = default;
        };

        template <typename Operation>
        Told told (Operation&& operation)
        {
            // Notices left by earlier steps are dropped first, so whatever is found afterwards
            // comes from this operation alone.
            forgetNotices();
            const auto before = p().mappingChangeCounter();
            operation();
            const auto dirty = markedDirty();
            return { p().mappingChangeCounter() - before, dirty, broadcast() };
        }
    };

    /** MIDI ports that list every device of the virtual ports but refuse to open some. */
    struct RefusingPorts final : qarn::platform::MidiPorts
    {
        // Keeps only a reference, so the virtual ports have to outlive this object.
        explicit RefusingPorts (qarn::platform::VirtualMidiPorts& ports)
            : inner (ports) {}

        juce::Array<juce::MidiDeviceInfo> availableInputs() override { return inner.availableInputs(); }
        juce::Array<juce::MidiDeviceInfo> availableOutputs() override { return inner.availableOutputs(); }
        std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
        {
            // A refused device gives a null input although it is still listed, which is a
            // different case from an unplugged one. Identifiers not in the list open as usual.
            return refused.contains (identifier) ? nullptr : inner.openInput (identifier, callback);
        }
        std::unique_ptr<Output> openOutput (const juce::String& identifier) override { return inner.openOutput (identifier); }

        qarn::platform::VirtualMidiPorts& inner;
        juce::StringArray refused;
    };
}

TEST_F (MappingOperations, OnlyTheUsersChangesCountAndEveryChangeRebuildsTellsTheHostAndBroadcasts)
{
    const Mappings cutoff { { 0, 74, "param:cutoff", "cutoff", "", "" } };
    // The same controller number as the cutoff mapping, so the host's control change at the end
    // shows which of the two lists is in force.
    const Mappings decay { { 0, 74, "param:decay", "decay", "", "" } };
    ports.plugInput ("Faders", "faders-1");

    // The cases share one processor and run in order, each starting from the state the one before
    // left. "The same mappings again" tells nothing only because the first case has just set them,
    // so reordering or removing a case changes what the next should expect. A change counts only
    // when it is flagged as the user's and differs from what is set. Choosing the same controller
    // input again is not counted but still tells the host and broadcasts, whereas the same
    // mappings or channel do neither.
    const struct
    {
        const char* name;
        std::function<void (VantorelAudioProcessor&)> operation;
        Told expected;
    } cases[] = {
        { "mappings the user set", [&] (auto& p)
          { p.setMappings (cutoff, true); },
          { 1, true, true } },
        { "the same mappings again", [&] (auto& p)
          { p.setMappings (cutoff, true); },
          { 0, false, false } },
        { "mappings given", [&] (auto& p)
          { p.setMappings (decay, false); },
          { 0, true, true } },
        { "a controller input the user chose", [] (auto& p)
          { p.openControllerInput ({ "Faders", "faders-1" }, true); },
          { 1, true, true } },
        { "the same controller input again", [] (auto& p)
          { p.openControllerInput ({ "Faders", "faders-1" }, true); },
          { 0, true, true } },
        { "a controller input given", [] (auto& p)
          { p.openControllerInput ({ "Knobs", "ctl-1" }, false); },
          { 0, true, true } },
        { "a controller channel the user chose", [] (auto& p)
          { p.setControllerChannel (5, true); },
          { 1, true, true } },
        { "the same channel again", [] (auto& p)
          { p.setControllerChannel (5, true); },
          { 0, false, false } },
        { "a channel given, held to 16", [] (auto& p)
          { p.setControllerChannel (40, false); },
          { 0, true, true } },
        { "a notes channel", [] (auto& p)
          { p.setNotesInChannel (3); },
          { 0, true, true } },
        { "the same notes channel", [] (auto& p)
          { p.setNotesInChannel (3); },
          { 0, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (told ([&]
                         { c.operation (p()); }),
                   c.expected);
    }

    // The values left by the last case of each kind: the decay list, the Knobs input, channel 40
    // held to 16, and notes channel 3.
    EXPECT_EQ (p().getMappings(), decay);
    EXPECT_EQ (p().getControllerChannel(), 16);
    EXPECT_EQ (ProcessorTestAccess::controllerChannelMirror (p()), 16);
    EXPECT_EQ (p().getNotesInChannel(), 3);
    EXPECT_EQ (ProcessorTestAccess::notesChannelFilter (p()), 3);
    const auto setup = p().getMappingSetup();
    EXPECT_EQ (setup.mappings, decay);
    EXPECT_EQ (setup.controllerPortId, "ctl-1");
    EXPECT_EQ (setup.controllerPortName, "Knobs");
    EXPECT_EQ (setup.controllerChannel, 16);

    // The table follows at once: the host's control change moves decay on the audio thread.
    setValue ("decay", 0.0f);
    // The mapping's channel 0 answers a change on channel 1. No pump turn comes between the block
    // and the check, so the value must have moved inside processBlock.
    fromHost (1, 74, 127);
    EXPECT_EQ (value ("decay"), 1.0f);
}

TEST_F (MappingOperations, TheMappedInputStatusListsEachPortOnceAndOpensNothing)
{
    // Five mappings give three entries, in the order their ports first appear. For pads-1 the
    // first name stands and "Other name" is passed over, an empty name falls back to the
    // identifier, and the mapping without a port gives no entry.
    p().setMappings ({ { 0, 20, "param:cutoff", "cutoff", "pads-1", "Pads" },
                       { 0, 21, "param:decay", "decay", "pads-1", "Other name" },
                       { 0, 22, "param:accent", "accent", "ctl-1", "Knobs" },
                       { 0, 23, "param:resonance", "resonance", "gone-1", "" },
                       { 0, 24, "param:envAmount", "env mod", "", "" } },
                     false);
    // Taken after the mappings are set, so that only an attempt made by the status query itself
    // would show.
    const auto opened = ports.timesOpened ("gone-1");
    EXPECT_EQ (p().getMappedInputStatus(), (std::vector<VantorelAudioProcessor::MappedInputStatus> {
                                               { "pads-1", "Pads", true },
                                               { "ctl-1", "Knobs", true },
                                               { "gone-1", "gone-1", false } }));
    EXPECT_EQ (ports.timesOpened ("gone-1"), opened);
}

TEST_F (MappingOperations, AChosenControllerInputThatDoesNotOpenIsForgottenButAStoredOneIsKept)
{
    // Declared before the processor that uses it, so it is destroyed after it.
    RefusingPorts refusing { ports };
    refusing.refused.add ("stuck-1");
    ports.plugInput ("Stuck", "stuck-1");

    // The choice arrives through a saved session and not through openControllerInput, which makes
    // it a stored one that has to survive a failed opening.
    auto saved = qarn::test::richSession();
    saved.controllerInputIdentifier = "stuck-1";
    saved.controllerInputName = "Stuck";
    const auto block = qarn::test::hostBlock (qarn::writeSessionState (saved));

    auto other = makeProcessor (juce::AudioProcessor::wrapperType_Standalone, clock, refusing);
    other->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    ProcessorTestAccess::reopenPorts (*other);
    EXPECT_EQ (other->getControllerInput().identifier, "stuck-1") << "listed but not opening: the reopen keeps it";
    // Each turn comes 3000 ms after the one before, long enough for the port watch to be due
    // again.
    for (int turn = 0; turn < 3; ++turn)
    {
        clock.advance (3000.0);
        ProcessorTestAccess::runPumpTurn (*other);
    }
    EXPECT_EQ (other->getControllerInput().identifier, "stuck-1") << "and so does the port watch";
    // The snapshot has to keep the identifier too, or the next saved session would lose the
    // device.
    EXPECT_EQ (other->getSessionSnapshot().controllerInputIdentifier, "stuck-1");

    // The user's own choice of it falls back to none.
    EXPECT_FALSE (other->openControllerInput ({ "Stuck", "stuck-1" }, true));
    EXPECT_EQ (other->getControllerInput().identifier, "");
}

TEST_F (MappingOperations, ThePortWatchRunsAtMostEvery3000MsAndBringsDevicesBackWithTheirChoicesKept)
{
    ports.plugInput ("TB-03", "tb-in");
    ports.plugOutput ("TB-03", "tb-out");
    ports.plugOutput ("Clock box", "clk-1");
    p().setTb03Input ({ "TB-03", "tb-in" });
    p().setTb03Output ({ "TB-03", "tb-out" });
    p().setClockTargets ({ { "clk-1", "Clock box" } });
    p().setClockOut (true);
    // All three ports must be open before they are unplugged, otherwise finding them closed later
    // would prove nothing.
    ASSERT_EQ (ports.openPorts ("tb-in"), 1);
    ASSERT_EQ (ports.openPorts ("tb-out"), 1);
    ASSERT_EQ (ports.openPorts ("clk-1"), 1);

    // A stored controller input and a mapped input whose devices are not there yet.
    p().setMappings ({ { 0, 20, "param:cutoff", "cutoff", "late-1", "Late pads" } }, false);
    // Opening an empty choice means no controller input and counts as success.
    EXPECT_TRUE (p().openControllerInput ({}, false));
    {
        // Starting from the processor's own snapshot changes only the controller input; the TB-03,
        // clock and mapping choices go back in as they were.
        auto saved = p().getSessionSnapshot();
        saved.controllerInputIdentifier = "knobs-2";
        saved.controllerInputName = "Knobs two";
        const auto block = qarn::test::hostBlock (qarn::writeSessionState (saved));
        p().setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        ProcessorTestAccess::reopenPorts (p());
    }

    const auto watchAt = [this] (double ms)
    {
        // Sets absolute times, so the limits can be read off directly: after a watch at 3000 the
        // next is due at 6000, and 5999 is one millisecond short.
        clock.set (ms);
        pump();
    };
    watchAt (3000.0);   // the first watch: nothing is missing yet

    for (const auto* id : { "tb-in", "tb-out", "clk-1" })
        ports.unplug (id);
    watchAt (5999.0);
    // An unplugged port still counts as open until a watch closes it, which is how the test can
    // tell whether the watch has run.
    EXPECT_EQ (ports.openPorts ("tb-in"), 1) << "less than 3000 ms since the last watch";
    watchAt (6000.0);
    EXPECT_EQ (ports.openPorts ("tb-in"), 0);
    EXPECT_EQ (ports.openPorts ("tb-out"), 0);
    EXPECT_EQ (ports.openPorts ("clk-1"), 0);
    // Closing the port leaves the choice in place; the later watch needs it to find the device
    // again.
    EXPECT_EQ (p().getTb03Input().identifier, "tb-in");
    EXPECT_EQ (p().getTb03Output().identifier, "tb-out");

    ports.plugInput ("TB-03", "tb-in");
    ports.plugOutput ("TB-03", "tb-out");
    ports.plugOutput ("Clock box", "clk-1");
    ports.plugInput ("Knobs two", "knobs-2");
    ports.plugInput ("Late pads", "late-1");
    // The devices are back, but only 2999 ms have passed since the watch at 6000, so they stay
    // closed.
    watchAt (8999.0);
    EXPECT_EQ (ports.openPorts ("tb-in"), 0);
    watchAt (9000.0);
    // knobs-2 and late-1 were absent when they were chosen, so this is their first opening; the
    // other three are reopened. Each must be open exactly once.
    for (const auto* id : { "tb-in", "tb-out", "clk-1", "knobs-2", "late-1" })
        EXPECT_EQ (ports.openPorts (id), 1) << id;
    // Only ports named by a mapping are listed, so the controller input knobs-2 is absent although
    // it is open.
    EXPECT_EQ (p().getMappedInputStatus(), (std::vector<VantorelAudioProcessor::MappedInputStatus> { { "late-1", "Late pads", true } }));

    // Back in use: the TB-03's knobs move their parameters again.
    setValue ("cutoff", 0.0f);
    // The only mapping is controller 20 on late-1, so cutoff can move here only through the
    // TB-03's own knob input.
    control ("tb-in", 1, 74, 127);
    pump();
    EXPECT_EQ (value ("cutoff"), 1.0f);
}
