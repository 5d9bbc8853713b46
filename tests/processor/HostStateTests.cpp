// The session saved into the host's project and restored from it: a full round trip, states the
// reader refuses (kept and handed back, never replaced by defaults), and what a restore leaves
// alone.
#include "ProcessorFixture.h"

#include "processor/SessionBlock.h"
#include "storage/SessionStateCompare.h"
#include "storage/SessionStateTestData.h"

#include <cstring>

using Wrapper = juce::AudioProcessor::WrapperType;

namespace
{
    /** A private home: no test reaches the real settings. The processors get ports with nothing
        plugged in (makeProcessor's own), so none reaches a real device either. */
    struct Place
    {
        // Each test declares its Place before its processors, so the private home is still there
        // while they are destroyed.
        qarn::test::TempHome home;
    };

    // The terminating zero is left out and no wrapper is added, so the block holds the bare
    // characters: "junk" gives four bytes.
    juce::MemoryBlock blockOfText (const char* text)
    {
        return juce::MemoryBlock (text, std::strlen (text));
    }

    void restore (VantorelAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Takes the session by value and empties its parameters, as a processor's snapshot is compared
    // without them; the tests read parameter values from the parameters themselves.
    qarn::SessionState withoutParameters (qarn::SessionState session)
    {
        session.parameters = {};
        return session;
    }

    /** A processor with something changed in every corner a user reaches. */
    void changeEverything (VantorelAudioProcessor& p)
    {
        auto pattern = qarn::test::variedPattern (3, 11, true);
        // Folds the notes into 0 to 48, so a note of 60 becomes 11.
        for (auto& entry : pattern.entries)
            entry.note = static_cast<std::uint8_t> (entry.note % 49);
        p.setSlotPattern (9, pattern, "Load pattern");
        p.setSlotPattern (0, qarn::test::variedPattern (20, 16, false), "Load pattern");
        p.setMuteMask (9, 0x0505);
        p.setLocks (9, { 0x1, 0x2, 0x4, 0x8, 0x10 });
        p.setOctaveBands (9, { 1, 2, 3, 127, -1, 0, 4, 127, 127, 127, 127, 127, 127, 127, 127, 2 });
        p.setSlotScale (9, qarn::domain::ScaleSpec { 7, 0x0ab5 });
        p.setSlotScaleUnset (12, true);
        p.markSlotSource (9, qarn::SlotOrigin::file);
        p.selectSlot (9);
        p.setChangeAtEnd (true);

        // The settings are read, changed in two places and written back, which leaves the other
        // tools as they were.
        auto tools = p.getToolSettings();
        tools.evolve = 0.55;
        tools.foldScale = true;
        p.setToolSettings (tools);

        // These are plain values in the parameter's own unit, not the 0 to 1 a host uses.
        p.setParameterPlainValue ("cutoff", 1234.5f);
        p.setParameterPlainValue ("tempo", 133.3f);
        p.setParameterPlainValue ("waveform", 1.0f);
        p.setParameterPlainValue ("fxDelayTime", 3.0f);
        p.setParameterPlainValue ("eqMidGain", -7.25f);
        p.setSharedPanelColour (0xff203040u);
        p.setDistortion303 (true);
        p.setFilter303Version (2);
        p.setCalibration ({ 90.0f, 4000.0f, 0.25f, 2.5f, 0.0f, 1.5f }, false);
        p.setClockDelayMs (42);
        p.setSendToTb03 (true);
        p.setClockTargets ({ { "@td3", "TD-3-MO midi out" }, { "out-7", "Drum machine" } });
        p.setTb03Output ({ "TB-03", "tb03-out" });
    }
}

TEST (HostState, ASavedSessionComesBackWholeInAFreshInstanceWithNothingToUndoAndNoDirtyProject)
{
    // The same round trip runs as a plug-in and as a standalone program, each time in a new home
    // so that the first run leaves nothing for the second.
    for (const auto wrapper : { Wrapper::wrapperType_VST3, Wrapper::wrapperType_Standalone })
    {
        SCOPED_TRACE (wrapper == Wrapper::wrapperType_VST3 ? "VST3" : "standalone");
        Place place;
        auto first = makeProcessor (wrapper);
        changeEverything (*first);
        const auto saved = stateOf (*first);
        ASSERT_GT (saved.getSize(), 0u);

        auto second = makeProcessor (wrapper);
        ProcessorTestAccess::forgetHostDirtyRequest (*second);
        restore (*second, saved);

        // Compares everything but the parameters; an empty answer means that no difference was
        // found.
        EXPECT_EQ (qarn::test::firstDifference (second->getSessionSnapshot(), withoutParameters (first->getSessionSnapshot())), "");
        for (auto* parameter : first->getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            // A parameter of another type would leave a null pointer for the next line to follow,
            // so the test stops here.
            ASSERT_NE (ranged, nullptr);
            EXPECT_EQ (plainValueOf (*second, ranged->paramID), qarn::params::denormalisedValue (*ranged)) << ranged->paramID;
        }
        // Equal bytes show more than equal fields: reading and writing again neither lost, added
        // nor reordered anything.
        EXPECT_EQ (stateOf (*second), saved) << "saving again gives the same bytes";

        EXPECT_TRUE (first->canUndo());
        // Undo is asked about the selected slot, so each slot is selected in turn. This has to
        // come after the byte comparison, because selecting changes the session that would be
        // saved.
        for (int slot = 0; slot < qarn::slotCount; ++slot)
        {
            second->selectSlot (slot);
            EXPECT_FALSE (second->canUndo()) << slot;
        }

        EXPECT_EQ (second->getSharedPanelColour(), 0xff203040u);
        EXPECT_EQ (second->getCalibration(), first->getCalibration());
        EXPECT_TRUE (ProcessorTestAccess::portReopenPending (*second)) << "the ports reopen from the restored choices";
    }
}

TEST (HostState, ARestoreDoesNotMarkTheProjectModifiedNorTheRestoredPresetModified)
{
    Place place;
    auto first = makeProcessor (Wrapper::wrapperType_VST3);
    first->setCurrentPreset ({ "Acid", qarn::presets::Kind::synth, {}, true, {}, {} });
    first->setParameterPlainValue ("resonance", 0.91f);
    // Set a second time after the move, so that the session is saved with the preset unmodified
    // while the resonance is already 0.91. The restore then moves that parameter, which must not
    // count as a user's change.
    first->setCurrentPreset ({ "Acid", qarn::presets::Kind::synth, {}, true, {}, {} });
    const auto saved = stateOf (*first);

    auto second = makeProcessor (Wrapper::wrapperType_VST3);
    // A different name and kind, so a preset left over from before the restore cannot pass for the
    // restored one.
    second->setCurrentPreset ({ "Other", qarn::presets::Kind::everything, {}, true, {}, {} });
    // Forgets what the setup itself asked for, so a request seen at the end can only come from the
    // restore or the tick.
    ProcessorTestAccess::forgetHostDirtyRequest (*second);
    restore (*second, saved);
    // A tick of the pump gives work put off by the restore its chance to mark the preset or the
    // project before the checks.
    second->pumpTick();

    EXPECT_EQ (second->getCurrentPreset(), (qarn::PresetStatus { "Acid", qarn::presets::Kind::synth, false }));
    EXPECT_FALSE (ProcessorTestAccess::hostDirtyRequested (*second));
    EXPECT_FLOAT_EQ (plainValueOf (*second, "resonance"), 0.91f);
}

TEST (HostState, InThePlugInARunningSessionComesBackArmedAndAStoppedOneStopped)
{
    const struct
    {
        const char* name;
        bool stopped;
        qarn::PatternPlayState state;
    } cases[] = {
        { "saved while playing", false, qarn::PatternPlayState::armed },
        { "saved while stopped", true, qarn::PatternPlayState::stopped },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Place place;
        auto session = qarn::test::richSession();
        session.patternStopped = c.stopped;
        // The block is written straight from a session and not saved by a processor, so the
        // restore is tested apart from the processor's own saving.
        const auto block = qarn::test::hostBlock (qarn::writeSessionState (session));

        auto processor = makeProcessor (Wrapper::wrapperType_VST3);
        restore (*processor, block);
        EXPECT_EQ (processor->getPatternPlayState(), c.state);
        EXPECT_EQ (qarn::test::firstDifference (processor->getSessionSnapshot(), withoutParameters (session)), "");
    }
}

TEST (HostState, ACraftedSessionIsAppliedWithItsChannelsAndSoundModel)
{
    Place place;
    auto session = qarn::test::sessionAtTheTop();
    const auto block = qarn::test::hostBlock (qarn::writeSessionState (session));

    auto processor = makeProcessor (Wrapper::wrapperType_Standalone);
    // Read after construction, so that the check below can ask for exactly one step up from the
    // restore.
    const auto serial = processor->getSoundModelSerial();
    restore (*processor, block);

    EXPECT_EQ (qarn::test::firstDifference (processor->getSessionSnapshot(), withoutParameters (session)), "");
    // The channels are also checked in the copies that the processor keeps beside the session,
    // which a restore has to bring along.
    EXPECT_EQ (ProcessorTestAccess::notesChannelFilter (*processor), session.notesInChannel);
    EXPECT_EQ (ProcessorTestAccess::controllerChannelMirror (*processor), session.controllerChannel);
    EXPECT_EQ (processor->getSoundModelSerial(), serial + 1);
    EXPECT_EQ (processor->getEditedPattern(), session.editedPattern);
    EXPECT_EQ (processor->takeStateProblem(), "");
}

TEST (HostState, AStateTheReaderRefusesChangesNothingAndIsHandedBackUntilTheUserChangesSomething)
{
    Place place;
    auto source = makeProcessor (Wrapper::wrapperType_VST3);
    changeEverything (*source);
    // A state that reads well; the truncated case takes its first half, so the cut alone is what
    // makes it unreadable.
    const auto good = stateOf (*source);

    auto newer = qarn::writeSessionState (source->getSessionSnapshot());
    // Only the version number is changed, so nothing else in the session can be the reason for the
    // refusal.
    newer.setProperty ("version", 99, nullptr);
    const auto other = qarn::test::wrappedText ("<OtherSynthState preset=\"Lead\"/>");

    // JUCE's parser keeps every attribute name in a pool for the whole process, each put into a
    // sorted list: 96,000 names held it half a second, and more grow that with their square.
    std::string manyNames = "<VantorelState version=\"1\">";
    // Each element has one attribute with a name of its own, n0 to n95999, so the total of names
    // is what grows, not the count within an element.
    for (int i = 0; i < 96000; ++i)
        manyNames += "<Device n" + std::to_string (i) + "=\"\"/>";
    const auto namesBlock = qarn::test::wrappedText (manyNames + "</VantorelState>");
    std::string manyAttributes = "<VantorelState version=\"1\"";
    // The opposite case: just 1000 names in all, but every one of them in a single element.
    for (int i = 0; i < 1000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"\"";
    const auto attributesBlock = qarn::test::wrappedText (manyAttributes + "/>");

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        { "truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "random bytes", []
          {
              juce::MemoryBlock random (777);
              // The fixed seed gives the same 777 bytes on each run.
              juce::Random generator (1234);
              generator.fillBitsRandomly (random.getData(), random.getSize());
              return random;
          }() },
        { "a newer version", qarn::test::hostBlock (newer) },
        { "another plug-in's state", juce::MemoryBlock (other.data(), other.size()) },
        { "XML without the wrapper", blockOfText ("<VantorelState version=\"1\"/>") },
        { "more attribute names than any state's", juce::MemoryBlock (namesBlock.data(), namesBlock.size()) },
        { "more attributes in one element than any state's", juce::MemoryBlock (attributesBlock.data(), attributesBlock.size()) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (Wrapper::wrapperType_VST3);
        // Gives the processor content of its own and an undo step, so that falling back to
        // defaults or clearing the histories would show.
        processor->setSlotPattern (0, qarn::test::variedPattern (7, 16, false), "Load pattern");
        const auto before = processor->getSessionSnapshot();
        const auto cutoff = plainValueOf (*processor, "cutoff");
        // The edit above may have asked to mark the project, so that is forgotten before the
        // refused restore.
        ProcessorTestAccess::forgetHostDirtyRequest (*processor);

        restore (*processor, c.block);
        EXPECT_EQ (qarn::test::firstDifference (processor->getSessionSnapshot(), before), "");
        EXPECT_EQ (plainValueOf (*processor, "cutoff"), cutoff);
        EXPECT_TRUE (processor->canUndo()) << "the histories are left as they were";
        EXPECT_FALSE (ProcessorTestAccess::hostDirtyRequested (*processor));

        const auto sentence = processor->takeStateProblem();
        EXPECT_TRUE (sentence.startsWith ("Session state: ")) << sentence;
        EXPECT_EQ (processor->takeStateProblem(), "") << "the sentence is offered once";

        EXPECT_EQ (stateOf (*processor), c.block) << "the project keeps what it had";
        // Asked twice because saving must not use up the kept block: a host may save many times
        // before the user changes anything.
        EXPECT_EQ (stateOf (*processor), c.block);

        // One real edit ends the keeping. From here on the processor's own session is saved, and
        // the reader must accept it.
        processor->setMuteMask (0, 0x1);
        const auto fresh = stateOf (*processor);
        EXPECT_NE (fresh, c.block);
        EXPECT_TRUE (qarn::readSessionStateData (fresh.getData(), static_cast<int> (fresh.getSize())).value.has_value());
    }
}

TEST (HostState, AParameterMoveAlsoEndsTheRefusedBlocksTurnAndAGoodRestoreForgetsIt)
{
    Place place;
    auto processor = makeProcessor (Wrapper::wrapperType_VST3);
    const auto junk = blockOfText ("junk");
    restore (*processor, junk);
    EXPECT_EQ (stateOf (*processor), junk);

    // No slot or setting is touched here, so moving a parameter alone has to be enough to end the
    // keeping.
    processor->setParameterPlainValue ("decay", 900.0f);
    EXPECT_NE (stateOf (*processor), junk);

    // The refused block is in place again and the sentences of both refusals are still untaken, so
    // the good restore has to clear the block and the sentence alike.
    restore (*processor, junk);
    auto source = makeProcessor (Wrapper::wrapperType_VST3);
    const auto good = stateOf (*source);
    restore (*processor, good);
    EXPECT_EQ (processor->takeStateProblem(), "");
    EXPECT_EQ (stateOf (*processor), good);
}

TEST (HostState, NoDataAtAllIsRefusedWithItsSentenceAndNothingIsKept)
{
    Place place;
    auto processor = makeProcessor (Wrapper::wrapperType_VST3);
    const auto before = stateOf (*processor);
    processor->setStateInformation (nullptr, 0);
    EXPECT_EQ (processor->takeStateProblem(), "Session state: the host passed no data (0 bytes)");
    // The state equals the one saved before, not an empty block: with no bytes passed there is
    // nothing to hand back.
    EXPECT_EQ (stateOf (*processor), before);

    // The pointer is valid here and the size negative, so the size by itself must lead to the
    // refusal. Only the start of the sentence is compared, as its byte count differs.
    processor->setStateInformation ("x", -5);
    EXPECT_TRUE (processor->takeStateProblem().startsWith ("Session state: the host passed no data"));
}

TEST (HostState, ATreeThatGivesNoXmlIsReportedAndGivesNoBlock)
{
    // A default-made ValueTree is invalid and yields no XML, which is the one way used here to
    // make writing fail.
    const auto refused = qarn::writeSessionBlock (juce::ValueTree());
    EXPECT_FALSE (refused.block.has_value());
    EXPECT_TRUE (refused.problem.startsWith ("Session state: ")) << refused.problem;

    const auto written = qarn::writeSessionBlock (juce::ValueTree ("VantorelState"));
    // The block is dereferenced next, so the test stops here if there is none.
    ASSERT_TRUE (written.block.has_value());
    EXPECT_TRUE (written.problem.isEmpty());
    const auto& block = *written.block;
    // JUCE's own function reads the block back, which shows that it has the wrapper that JUCE
    // expects around the XML.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VantorelState"));
}
