// Sharing a mapping set between instances: with every open instance of the process through the
// mapping news, and with new instances through "Shared MIDI mapping.xml"; the share choice, and
// the sentence kept when the file cannot be written. Three processors live in one test process,
// under a private home.
#include "MappingFixture.h"
#include "storage/SessionStateTestData.h"

namespace
{
    using Mappings = std::vector<qarn::MidiMapping>;

    class SharedMapping : public MappingFixture
    {
    protected:
        // Instances made here use the fixture's one clock and one set of ports, so a test can
        // count how often a port was opened across all of them.
        std::unique_ptr<VantorelAudioProcessor> instance()
        {
            auto made = makeProcessor (juce::AudioProcessor::wrapperType_VST3, clock, ports);
            ProcessorTestAccess::reopenPorts (*made);
            return made;
        }

        /** The news reaches the listeners on a later message-thread turn; this is that turn. */
        static void deliverNews() { VantorelAudioProcessor::MappingNews::shared()->dispatchPendingMessages(); }

        // Reading also clears the request, so each call tells only of what happened since the last
        // one. Asking twice in a row gives false the second time.
        static bool dirty (VantorelAudioProcessor& p)
        {
            const auto requested = ProcessorTestAccess::hostDirtyRequested (p);
            ProcessorTestAccess::forgetHostDirtyRequest (p);
            return requested;
        }

        // One mapping names no port and the other is tied to "pads-1", so both forms have to
        // survive the news and the file.
        const Mappings shared { { 0, 74, "param:cutoff", "cutoff", "", "" }, { 2, 20, "ui:pattern.undo", "undo", "pads-1", "Pads" } };
    };
}

TEST_F (SharedMapping, AllChangesTheOtherOpenInstancesWithoutCountingOrEcho)
{
    auto a = instance(), b = instance(), c = instance();
    ASSERT_TRUE (b->openControllerInput ({ "Knobs", "ctl-1" }, false));
    a->setMappings (shared, true);
    a->setControllerChannel (4, true);
    ASSERT_TRUE (a->openControllerInput ({ "Knobs", "ctl-1" }, true));
    // Runs whatever the set-up left pending, so the counters, dirty flags and port count taken
    // next are a settled starting point.
    deliverNews();

    const auto counters = std::array { a->mappingChangeCounter(), b->mappingChangeCounter(), c->mappingChangeCounter() };
    for (auto* each : { a.get(), b.get(), c.get() })
        (void) dirty (*each);
    const auto opened = ports.timesOpened ("ctl-1");

    EXPECT_EQ (a->shareMapping (true), "");
    deliverNews();

    for (auto* receiver : { b.get(), c.get() })
    {
        EXPECT_EQ (receiver->getMappings(), shared);
        EXPECT_EQ (receiver->getControllerChannel(), 4);
        EXPECT_EQ (receiver->getControllerInput().identifier, "ctl-1");
        EXPECT_TRUE (dirty (*receiver)) << "the receiving project changed";
    }
    // Instances a and b already have "ctl-1" open, so only c opens it. A receiver that reopened a
    // port it already had would raise the difference to 2.
    EXPECT_EQ (ports.timesOpened ("ctl-1") - opened, 1) << "only the instance without it opens the controller input";
    EXPECT_EQ (ProcessorTestAccess::controllerChannelMirror (*c), 4);
    EXPECT_FALSE (dirty (*a)) << "the sharing instance does not apply its own news";
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ ((std::array { a->mappingChangeCounter(), b->mappingChangeCounter(), c->mappingChangeCounter() }), counters)
        << "nobody is asked to share again";
}

TEST_F (SharedMapping, NewOnesWritesTheFileThatANewInstanceStartsWithUnlessItsProjectIsRestored)
{
    auto a = instance(), b = instance();
    a->setMappings (shared, true);
    a->setControllerChannel (9, true);
    EXPECT_EQ (a->shareMapping (false), "");
    deliverNews();
    EXPECT_TRUE (b->getMappings().empty()) << "the open instances keep theirs";

    const auto file = a->sharedMappingFile();
    EXPECT_EQ (file.getFileName(), "Shared MIDI mapping.xml");
    juce::MemoryBlock bytes;
    // Loaded as raw bytes because the checks below are about the exact line ends and the very
    // start of the file.
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << "no byte-order mark";
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CR LF pair taken out, a line feed that is left must have stood without its
    // carriage return.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends with CR LF";
    EXPECT_EQ (qarn::readSharedMapping (text)->mappings, shared);

    // Made only after the file was written: the set is picked up as an instance starts, which is
    // why b, already open, still has none.
    auto d = instance();
    EXPECT_EQ (d->getMappings(), shared);
    EXPECT_EQ (d->getControllerChannel(), 9);
    // Starting with the shared set is not a change by the user, so the counter stays at 0, as it
    // does for receivers of the news.
    EXPECT_EQ (d->mappingChangeCounter(), 0);

    // The host restores the project of that instance: the project's set wins.
    auto project = d->getSessionSnapshot();
    project.mappings = { { 0, 75, "param:decay", "decay", "", "" } };
    // The file gave channel 9. Going back to 0 shows that the project replaces the channel as well
    // as the list, even with the value a fresh instance has.
    project.controllerChannel = 0;
    const auto block = qarn::test::hostBlock (qarn::writeSessionState (project));
    d->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    pump();
    EXPECT_EQ (d->getMappings(), project.mappings);
    EXPECT_EQ (d->getControllerChannel(), 0);
}

TEST_F (SharedMapping, ASharedFileThatDoesNotReadGivesNewInstancesNothing)
{
    // In turn: nothing, no XML, a wrong root, a setup without its map list, and a map on channel
    // 17 where MIDI has 16. The last two carry channel 3, yet the instance must stay at 0: a file
    // is taken whole or not at all.
    const juce::String texts[] = {
        "",
        "not XML at all",
        "<?xml version=\"1.0\"?><Other/>",
        "<MappingSetup port=\"\" portName=\"\" channel=\"3\"/>",
        "<MappingSetup port=\"\" portName=\"\" channel=\"3\"><MidiMap><Map channel=\"17\" cc=\"1\" target=\"param:cutoff\"/></MidiMap></MappingSetup>",
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        // Written before the instance is made, since that is when the file is read.
        ASSERT_TRUE (p().sharedMappingFile().replaceWithText (text));
        auto fresh = instance();
        EXPECT_TRUE (fresh->getMappings().empty());
        EXPECT_EQ (fresh->getControllerChannel(), 0);
    }
}

TEST_F (SharedMapping, TheShareChoiceReadsMinusOneForAnythingButZeroToTwo)
{
    auto other = instance();
    EXPECT_EQ (p().getMappingShareChoice(), -1) << "none stored: ask";
    const struct
    {
        // The values are stored one after another in the same setting, so 7 following 2 must read
        // as -1 and not as the choice before it. One instance writes and another reads, which
        // shows that the setting is shared.
        int stored, read;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 7, -1 }, { -1, -1 }, { 3, -1 } };
    for (const auto& c : cases)
    {
        other->setMappingShareChoice (c.stored);
        EXPECT_EQ (p().getMappingShareChoice(), c.read) << "stored by another instance: " << c.stored;
    }
    // The whole text must be a number. A plain integer conversion would stop at the x and read
    // this as a valid 1.
    ProcessorTestAccess::settingsFile (p())->setValue ("mappingShareChoice", "1x");
    EXPECT_EQ (p().getMappingShareChoice(), -1);

    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_EQ (p().getMappingShareChoice(), -1);
    // Without a settings file the choice is not kept in memory either: setting 1 is accepted
    // quietly and still reads as -1.
    p().setMappingShareChoice (1);
    EXPECT_EQ (p().getMappingShareChoice(), -1);
}

TEST_F (SharedMapping, WithoutASettingsFileAllStillReachesTheOpenInstancesAndTheSentenceIsKept)
{
    auto a = instance(), b = instance();
    ProcessorTestAccess::dropSettingsFile (*a);
    a->setMappings (shared, true);

    const juce::String sentence = "Could not write the shared MIDI mapping: there is no settings folder.";
    EXPECT_EQ (a->shareMapping (true), sentence);
    deliverNews();
    EXPECT_EQ (b->getMappings(), shared);
    // Asked of p(), whose settings file was not dropped, because a no longer has a folder to name
    // the file in.
    EXPECT_FALSE (p().sharedMappingFile().exists());
    EXPECT_EQ (a->takeMappingShareProblem(), sentence);
    EXPECT_EQ (a->takeMappingShareProblem(), "") << "given once";
}

TEST_F (SharedMapping, AFailedWriteIsReportedWithThePathAndTheNewsStillGoesOut)
{
    auto a = instance(), b = instance();
    // A folder with something in it where the file should be: nothing can replace it.
    const auto file = a->sharedMappingFile();
    // Creating the child also creates its parent, so the shared file's own path becomes a folder
    // that is not empty.
    ASSERT_TRUE (file.getChildFile ("kept").create());
    a->setMappings (shared, true);

    // The failed write does not end the share: the sentence comes back to the caller and is kept
    // for takeMappingShareProblem, while the news is delivered below.
    EXPECT_EQ (a->shareMapping (true), "Could not write " + file.getFullPathName() + ".");
    deliverNews();
    EXPECT_EQ (b->getMappings(), shared);
    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (a->takeMappingShareProblem(), "Could not write " + file.getFullPathName() + ".");

    // A later share that writes clears the sentence.
    ASSERT_TRUE (file.deleteRecursively());
    EXPECT_EQ (a->shareMapping (false), "");
    EXPECT_EQ (a->takeMappingShareProblem(), "");
    EXPECT_TRUE (file.existsAsFile());
}
