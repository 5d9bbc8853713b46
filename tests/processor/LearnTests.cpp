// Learning the next control change for a target: the notes rule that keeps keyboards from being
// learnt, the 200 ms settle, the mapping it adds, which inputs open while learning, and what it
// tells. Every time is on the test's clock; the inputs are in memory.
#include "MappingFixture.h"

namespace
{
    using Mappings = std::vector<qarn::MidiMapping>;

    class Learn : public MappingFixture
    {
    protected:
        /** Moves the clock on and turns the pump. */
        void after (double ms)
        {
            clock.advance (ms);
            pump();
        }

        /** A cutoff mapping learnt from the controller input on the channel and controller. */
        static Mappings cutoffOn (int channel, int cc) { return { { channel, cc, "param:cutoff", "cutoff", "", "" } }; }
    };
}

TEST_F (Learn, AControlChangeIsCaughtOnlyFromAnInputQuietFor2000MsAndKeptAfter200MsWithoutANote)
{
    const struct
    {
        const char* name;
        double noteBeforeMs;   // < 0: no note
        bool caught;
    } cases[] = {
        { "no note played", -1.0, true },
        { "a note 1999 ms before", 1999.0, false },
        { "a note 2001 ms before", 2001.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p().setMappings ({}, false);
        clock.advance (10000.0);   // earlier notes lie far back
        p().startLearning ("param:cutoff", "cutoff");
        if (c.noteBeforeMs >= 0.0)
        {
            note ("ctl-1");
            pump();   // the pump stamps the note
            clock.advance (c.noteBeforeMs);
        }

        control ("ctl-1", 4, 20, 90);
        pump();
        EXPECT_EQ (p().getMidiMappings().getLastControllerEvent().notLearned, ! c.caught);
        after (199.0);
        EXPECT_TRUE (p().getMappings().empty()) << "not settled yet";
        EXPECT_TRUE (p().getMidiMappings().isLearning());

        forgetNotices();
        const auto counted = p().mappingChangeCounter();
        after (1.0);
        EXPECT_EQ (p().getMappings(), c.caught ? cutoffOn (4, 20) : Mappings {});
        EXPECT_EQ (p().getMidiMappings().isLearning(), ! c.caught);
        EXPECT_EQ (p().mappingChangeCounter() - counted, c.caught ? 1 : 0);
        EXPECT_EQ (markedDirty(), c.caught);
        EXPECT_EQ (broadcast(), c.caught);
        p().stopLearning();
    }
}

TEST_F (Learn, ANoteAfterTheCaptureDropsItAndTheNextControlChangeCanBeCaught)
{
    p().startLearning ("param:cutoff", "cutoff");
    control ("ctl-1", 1, 20, 90);
    pump();
    clock.advance (150.0);
    note ("ctl-1");
    pump();
    EXPECT_TRUE (p().getMidiMappings().getLastControllerEvent().notLearned) << "the dropped controller is the last one seen";
    after (500.0);
    EXPECT_TRUE (p().getMappings().empty());
    EXPECT_TRUE (p().getMidiMappings().isLearning());

    clock.advance (2001.0);
    control ("ctl-1", 1, 21, 90);
    pump();
    after (200.0);
    EXPECT_EQ (p().getMappings(), cutoffOn (1, 21));
}

TEST_F (Learn, TheFirstCaughtControllerStandsAndANewTargetDropsIt)
{
    p().startLearning ("param:decay", "decay");
    control ("ctl-1", 1, 20, 90);
    pump();
    // Another target: the capture for the first one is gone.
    p().startLearning ("param:cutoff", "cutoff");
    after (300.0);
    EXPECT_TRUE (p().getMappings().empty());

    control ("ctl-1", 2, 30, 90);
    pump();
    clock.advance (50.0);
    control ("ctl-1", 2, 31, 90);   // another knob within the settle
    pump();
    after (150.0);
    EXPECT_EQ (p().getMappings(), cutoffOn (2, 30));
}

TEST_F (Learn, WithTheNotesRuleOffTheFirstControlChangeIsLearntAtOnce)
{
    p().setLearnIgnoresNotes (false);
    p().startLearning ("param:cutoff", "cutoff");
    p().setLearnIgnoresNotes (true);   // the rule as it stood when learning started counts
    note ("ctl-1");
    control ("ctl-1", 6, 20, 90);
    pump();
    EXPECT_EQ (p().getMappings(), cutoffOn (6, 20));
    EXPECT_FALSE (p().getMidiMappings().isLearning());
}

TEST_F (Learn, ALearntMappingFromAMappedInputTakesItsPortAndReplacesWhatItConflictsWith)
{
    ports.plugInput ("X", "x-1");
    p().setMappings ({ { 0, 74, "param:cutoff", "cutoff", "", "" }, { 3, 20, "param:decay", "decay", "x-1", "X" } }, false);
    p().setLearnIgnoresNotes (false);
    p().startLearning ("param:cutoff", "cutoff");
    control ("x-1", 3, 20, 90);
    pump();
    EXPECT_EQ (p().getMappings(), (Mappings { { 3, 20, "param:cutoff", "cutoff", "x-1", "X" } }));

    // It answers that input at once.
    setValue ("cutoff", 0.0f);
    control ("x-1", 3, 20, 127);
    pump();
    EXPECT_EQ (value ("cutoff"), 1.0f);
}

TEST_F (Learn, WhileLearningEveryOtherInputOpensButTheTb03AndTheUnitsAndItsKnobsKeepMoving)
{
    ports.plugInput ("TB-03", "tb-in");
    ports.plugInput ("TD-3-MO", "td3-in");
    ports.plugInput ("Keys", "keys-1");
    p().setTb03Input ({ "TB-03", "tb-in" });
    ASSERT_TRUE (p().chooseUnitInput ({ "TD-3-MO", "td3-in" }));

    p().setLearnIgnoresNotes (false);
    p().startLearning ("param:decay", "decay");
    EXPECT_EQ (ports.openPorts ("keys-1"), 1);
    EXPECT_EQ (ports.openPorts ("pads-1"), 1);
    EXPECT_EQ (ports.openPorts ("ctl-1"), 1) << "the controller input only once";
    EXPECT_EQ (ports.openPorts ("td3-in"), 1) << "the unit's input only through the link";
    EXPECT_EQ (ports.openPorts ("tb-in"), 1) << "the TB-03's input only as its knob input";

    setValue ("cutoff", 0.0f);
    control ("tb-in", 1, 74, 127);
    pump();
    EXPECT_EQ (value ("cutoff"), 1.0f);
    EXPECT_TRUE (p().getMidiMappings().isLearning());
    EXPECT_TRUE (p().getMappings().empty());

    // A knob of another input is learnt; the inputs opened for learning close again.
    control ("keys-1", 1, 21, 90);
    pump();
    EXPECT_EQ (p().getMappings(), (Mappings { { 1, 21, "param:decay", "decay", "keys-1", "Keys" } }));
    EXPECT_EQ (ports.openPorts ("keys-1"), 1) << "its mapping keeps it open";
    EXPECT_EQ (ports.openPorts ("pads-1"), 0);
}

TEST_F (Learn, StartAndStopBroadcastButStoppingWhenIdleTellsNothing)
{
    p().stopLearning();
    EXPECT_FALSE (broadcast());

    p().startLearning ("param:cutoff", "cutoff");
    EXPECT_TRUE (broadcast());
    EXPECT_EQ (p().getMidiMappings().getLearnTarget(), "param:cutoff");
    EXPECT_EQ (p().getMidiMappings().getLearnName(), "cutoff");
    p().stopLearning();
    EXPECT_TRUE (broadcast());
    EXPECT_FALSE (p().getMidiMappings().isLearning());
    EXPECT_EQ (p().getMidiMappings().getLearnName(), "");

    // An empty target stores the name and learns nothing.
    p().startLearning ("", "nothing");
    EXPECT_TRUE (broadcast());
    EXPECT_FALSE (p().getMidiMappings().isLearning());
    control ("ctl-1", 1, 20, 90);
    after (500.0);
    EXPECT_TRUE (p().getMappings().empty());
    p().stopLearning();
    EXPECT_FALSE (broadcast());
}

TEST_F (Learn, TheNotesRuleIsReadFromTheSharedSettingsFile)
{
    EXPECT_TRUE (p().learnIgnoresNotes()) << "true while no value is stored";
    auto other = makeProcessor (juce::AudioProcessor::wrapperType_VST3, clock, ports);
    other->setLearnIgnoresNotes (false);
    EXPECT_FALSE (p().learnIgnoresNotes()) << "another instance's choice counts at once";
    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_TRUE (p().learnIgnoresNotes());
    p().setLearnIgnoresNotes (false);
    EXPECT_TRUE (p().learnIgnoresNotes());
}
