// The tools' settings acting on the current slot: root and scale changes with follow root and snap,
// the global scale, the unset scale and its question, the user's scales and the saved defaults.
#include "ProcessorFixture.h"

#include "storage/ToolSettingsState.h"

using qarn::domain::Pattern;
using qarn::domain::ScaleSpec;
using qarn::domain::ToolSettings;

namespace
{
    constexpr std::uint16_t allNotes = 4095;
    constexpr std::uint16_t major = 0x0ab5;   // C D E F G A B relative to the root

    /** Notes on steps 0-3 at the given pitches, rests after. */
    Pattern notes (std::initializer_list<int> pitches)
    {
        auto pattern = qarn::domain::makeEmptyPattern();
        std::size_t i = 0;
        for (const auto pitch : pitches)
            pattern.entries[i++] = { static_cast<std::uint8_t> (pitch), 0, 0, 0, 0 };
        return pattern;
    }

    std::vector<int> pitchesOf (const Pattern& pattern, std::size_t count)
    {
        std::vector<int> pitches;
        for (std::size_t i = 0; i < count; ++i)
            pitches.push_back (pattern.entries[i].note);
        return pitches;
    }

    class ToolScales : public ProcessorFixture
    {
    protected:
        /** The settings in force with the scale and the two switches changed. */
        void setScale (int root, std::uint16_t mask, bool follow, bool snap)
        {
            auto tools = p().getToolSettings();
            tools.scaleRoot = root;
            tools.scaleMask = mask;
            tools.rootTransposes = follow;
            tools.fitNotes = snap;
            p().setToolSettings (tools);
        }

        void setSwitches (bool follow, bool snap)
        {
            auto tools = p().getToolSettings();
            tools.rootTransposes = follow;
            tools.fitNotes = snap;
            p().setToolSettings (tools);
        }

        void startWith (const Pattern& pattern)
        {
            p().setSlotPattern (0, pattern, "Load pattern");
            p().setOctaveBands (0, bands (2));
        }
    };
}

TEST_F (ToolScales, ARootChangeWithFollowRootMovesTheNotesTheShortestWay)
{
    const struct
    {
        const char* name;
        int root;
        int shift;
        std::int8_t band;
    } cases[] = {
        { "C to G goes down 5", 7, -5, 1 },
        { "C to F# goes down 6", 6, -6, 1 },
        { "C to D goes up 2", 2, 2, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qarn::test::TempHome caseHome;
        auto caseProcessor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        caseProcessor->setSlotPattern (0, notes ({ 24, 26, 28 }), "Load pattern");
        caseProcessor->setOctaveBands (0, bands (2));

        auto tools = caseProcessor->getToolSettings();
        tools.scaleRoot = c.root;
        caseProcessor->setToolSettings (tools);

        EXPECT_EQ (pitchesOf (caseProcessor->getEditedPattern(), 3), (std::vector<int> { 24 + c.shift, 26 + c.shift, 28 + c.shift }));
        EXPECT_EQ (caseProcessor->getOctaveBands (0), bands (c.band));
        EXPECT_EQ (caseProcessor->undoText(), "Transpose to the new root");
        EXPECT_EQ (caseProcessor->getSlotScale (0), qarn::SlotScale (ScaleSpec { c.root, allNotes }));
        EXPECT_EQ (caseProcessor->getToolSettings().scaleRoot, c.root);
        EXPECT_EQ (ProcessorTestAccess::session (*caseProcessor).toolSettings.scaleRoot, 0) << "the global scale stays stored";
    }
}

TEST_F (ToolScales, FollowRootSwitchedOnLaterMovesThePatternFromTheFirstRootItWasWrittenOn)
{
    startWith (notes ({ 24, 26, 28 }));

    setScale (7, allNotes, false, false);   // C to G without following: no note moves
    EXPECT_EQ (pitchesOf (p().getEditedPattern(), 3), (std::vector<int> { 24, 26, 28 }));
    EXPECT_EQ (p().getOctaveBands (0), bands (1)) << "the bands are re-based all the same";

    setScale (9, allNotes, false, false);   // on to A: C stays the remembered root
    EXPECT_EQ (pitchesOf (p().getEditedPattern(), 3), (std::vector<int> { 24, 26, 28 }));

    forgetNotices();
    setSwitches (true, false);
    EXPECT_EQ (p().undoText(), "Follow root: C to A");
    EXPECT_EQ (pitchesOf (p().getEditedPattern(), 3), (std::vector<int> { 21, 23, 25 })) << "C to A is 3 down";
    EXPECT_TRUE (markedDirty());
    EXPECT_TRUE (broadcast());

    ASSERT_TRUE (p().undo());
    EXPECT_EQ (pitchesOf (p().getEditedPattern(), 3), (std::vector<int> { 24, 26, 28 }));
}

TEST_F (ToolScales, TheGlobalScaleAdoptsTheSlotsScaleAndGivesItBackWithoutTouchingThePattern)
{
    startWith (notes ({ 24, 25, 26 }));
    setScale (2, major, true, false);   // D major for slot 0
    const auto before = p().getEditedPattern();
    const auto undoBefore = p().undoText();

    auto tools = p().getToolSettings();
    tools.scaleGlobal = true;
    p().setToolSettings (tools);
    EXPECT_EQ (ProcessorTestAccess::session (p()).toolSettings.scaleRoot, 2);
    EXPECT_EQ (ProcessorTestAccess::session (p()).toolSettings.scaleMask, major);
    EXPECT_EQ (p().getEditedPattern(), before);
    EXPECT_EQ (p().undoText(), undoBefore);

    // With the global scale on, a new scale becomes the global one.
    setScale (5, major, true, false);
    tools = p().getToolSettings();
    tools.scaleGlobal = false;
    p().setToolSettings (tools);
    EXPECT_EQ (ProcessorTestAccess::session (p()).toolSettings.scaleRoot, 5) << "switching off keeps the stored global scale";
    EXPECT_EQ (p().getToolSettings().scaleRoot, 2) << "the slot's own scale is in force again";
}

TEST_F (ToolScales, SnapFoldsTheNotesIntoANewScaleButAnEmptyMaskNeverFolds)
{
    startWith (notes ({ 25, 27 }));   // C#2 and D#2

    setScale (0, 0, true, true);
    EXPECT_EQ (pitchesOf (p().getEditedPattern(), 2), (std::vector<int> { 25, 27 })) << "mask 0 is no scale";

    setScale (0, major, true, true);
    EXPECT_EQ (p().undoText(), "Fit notes to scale");
    for (const auto pitch : pitchesOf (p().getEditedPattern(), 2))
        EXPECT_TRUE (qarn::domain::isInScale ({ 0, major }, pitch)) << pitch;
}

TEST_F (ToolScales, SwitchingSnapOnFoldsTheCurrentPattern)
{
    startWith (notes ({ 25 }));
    setScale (0, major, true, false);
    EXPECT_EQ (p().getEditedPattern().entries[0].note, 25);

    setSwitches (true, true);
    EXPECT_EQ (p().undoText(), "Snap to scale");
    EXPECT_TRUE (qarn::domain::isInScale ({ 0, major }, p().getEditedPattern().entries[0].note));
}

TEST_F (ToolScales, SettingsThatChangeNothingNeitherMarkDirtyNorBroadcast)
{
    forgetNotices();
    p().setToolSettings (p().getToolSettings());
    EXPECT_FALSE (markedDirty());
    EXPECT_FALSE (broadcast());
}

TEST_F (ToolScales, ShiftRootMovesNotesWrittenOnAnotherRootToTheRootInForce)
{
    startWith (notes ({ 24 }));
    setScale (7, allNotes, false, false);
    p().shiftRoot (0);
    EXPECT_EQ (p().undoText(), "Shift from C to G");
    EXPECT_EQ (p().getEditedPattern().entries[0].note, 19);

    const auto before = p().getEditedPattern();
    p().shiftRoot (19);   // held to 11: B to G is 4 down
    EXPECT_EQ (p().getEditedPattern().entries[0].note, before.entries[0].note - 4);
}

TEST_F (ToolScales, AnAnsweredRootMovesThePatternOntoTheScale)
{
    startWith (notes ({ 24, 26 }));
    p().adoptSlotScale (0, {}, true, bands (2));   // arrived without a scale
    ASSERT_TRUE (p().isSlotScaleUnset (0));

    p().answerUnsetScale (0, 9);
    EXPECT_FALSE (p().isSlotScaleUnset (0));
    EXPECT_EQ (p().undoText(), "Root A: to the scale");
    EXPECT_EQ (pitchesOf (p().getEditedPattern(), 2), (std::vector<int> { 27, 29 })) << "A to C is 3 up";

    const auto before = p().getEditedPattern();
    p().answerUnsetScale (0, 5);   // no longer unset: nothing happens
    EXPECT_EQ (p().getEditedPattern(), before);
}

TEST_F (ToolScales, WhileASlotIsUnsetTheToolsShowTheScaleInForceBefore)
{
    setScale (4, major, true, false);
    p().resetSlotScale (0, notes ({ 24 }));
    EXPECT_TRUE (p().isSlotScaleUnset (0));
    EXPECT_EQ (p().getSlotScale (0), qarn::SlotScale {});
    EXPECT_EQ (p().getOctaveBands (0), bands (qarn::domain::unsetOctaveBand));
    EXPECT_EQ (p().getToolSettings().scaleRoot, 4);
    EXPECT_EQ (p().getToolSettings().scaleMask, major);

    p().resetSlotScale (1, qarn::domain::makeEmptyPattern());
    EXPECT_FALSE (p().isSlotScaleUnset (1)) << "a pattern without notes asks nothing";
}

TEST_F (ToolScales, TurningTheQuestionOffSettlesEveryUnsetSlotWithoutMovingANote)
{
    setScale (2, major, true, false);
    startWith (notes ({ 25 }));
    p().adoptSlotScale (0, {}, true, bands (2));
    p().adoptSlotScale (5, {}, true, bands (3));
    const auto before = p().getEditedPattern();

    p().setAskUnsetScale (false);
    EXPECT_FALSE (p().getAskUnsetScale());
    EXPECT_FALSE (p().isSlotScaleUnset (0));
    EXPECT_FALSE (p().isSlotScaleUnset (5));
    EXPECT_EQ (p().getSlotScale (5), qarn::SlotScale (ScaleSpec { 2, major }));
    EXPECT_EQ (p().getEditedPattern(), before);

    // From now on a pattern without a scale takes the scale in force.
    p().adoptSlotScale (6, {}, true, bands (2));
    EXPECT_FALSE (p().isSlotScaleUnset (6));
    EXPECT_EQ (p().getSlotScale (6), qarn::SlotScale (ScaleSpec { 2, major }));
}

TEST_F (ToolScales, AKnownScaleComesWithItsBands)
{
    p().adoptSlotScale (3, qarn::SlotScale (ScaleSpec { 9, major }), false, bands (1));
    EXPECT_EQ (p().getSlotScale (3), qarn::SlotScale (ScaleSpec { 9, major }));
    EXPECT_EQ (p().getOctaveBands (3), bands (1));
    EXPECT_FALSE (p().isSlotScaleUnset (3));

    p().adoptSlotScale (64, qarn::SlotScale (ScaleSpec { 9, major }), false, bands (1));   // ignored
}

TEST_F (ToolScales, UserScalesKeepOnlyRowsWithANameAndAMaskOf1To4095)
{
    p().writeUserScales ({ { "Mine", 0x091 }, { "Other", 4095 } });
    EXPECT_EQ (p().readUserScales(), (std::vector<qarn::UserScale> { { "Mine", 0x091 }, { "Other", 4095 } }));

    auto* file = ProcessorTestAccess::settingsFile (p());
    ASSERT_NE (file, nullptr);
    const struct
    {
        const char* name;
        const char* text;
        std::vector<qarn::UserScale> read;
    } cases[] = {
        { "bad rows skipped",
          "<Scales><Scale name=\"\" mask=\"5\"/><Scale name=\"Zero\" mask=\"0\"/><Scale name=\"Big\" mask=\"4096\"/>"
          "<Scale name=\"NoMask\"/><Anything name=\"Kept\" mask=\"7\"/></Scales>",
          { { "Kept", 7 } } },
        { "not XML", "<Scales", {} },
        { "empty", "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file->setValue ("userScales", c.text);
        EXPECT_EQ (p().readUserScales(), c.read);
    }

    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_TRUE (p().readUserScales().empty());
    p().writeUserScales ({ { "Lost", 5 } });   // nowhere to go, and nothing breaks
}

TEST_F (ToolScales, SavedDefaultsGiveNewInstancesTheCurrentSlotsScale)
{
    setScale (9, major, true, false);
    auto tools = p().getToolSettings();
    tools.evolve = 0.8;
    p().setToolSettings (tools);
    p().saveDefaultToolSettings();
    ASSERT_TRUE (p().hasDefaultToolSettings());

    const auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (ProcessorTestAccess::session (*second).toolSettings.evolve, 0.8);
    for (int slot = 0; slot < qarn::slotCount; ++slot)
        EXPECT_EQ (second->getSlotScale (slot), qarn::SlotScale (ScaleSpec { 9, major })) << slot;

    p().forgetDefaultToolSettings();
    EXPECT_FALSE (p().hasDefaultToolSettings());
    EXPECT_EQ (p().loadDefaultToolSettings(), ToolSettings {});
}

TEST_F (ToolScales, DefaultsWithAllNotesOrAGlobalScaleLeaveTheSlotScalesAlone)
{
    const struct
    {
        const char* name;
        bool global;
        std::uint16_t mask;
    } cases[] = {
        { "all notes", false, allNotes },
        { "global", true, major },
    };
    auto* file = ProcessorTestAccess::settingsFile (p());
    ASSERT_NE (file, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToolSettings tools;
        tools.scaleGlobal = c.global;
        tools.scaleRoot = 0;
        tools.scaleMask = c.mask;
        file->setValue ("defaultToolSettings", qarn::toolDefaultsText (tools));
        file->saveIfNeeded();
        const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (ProcessorTestAccess::session (*fresh).toolSettings, tools);
        EXPECT_EQ (fresh->getSlotScale (17), qarn::SlotScale {});
    }
}

TEST_F (ToolScales, DefaultsThatDoNotReadGiveTheFactorySettings)
{
    auto* file = ProcessorTestAccess::settingsFile (p());
    ASSERT_NE (file, nullptr);
    for (const auto* text : { "", "not xml", "<Other/>", "<Editor scaleRoot=\"99\"/>" })
    {
        SCOPED_TRACE (text);
        file->setValue ("defaultToolSettings", text);
        file->saveIfNeeded();
        EXPECT_EQ (p().loadDefaultToolSettings(), ToolSettings {});
        const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (ProcessorTestAccess::session (*fresh).toolSettings, ToolSettings {});
    }
}

TEST_F (ToolScales, ASlotSelectedUnderAGlobalScaleIsBroughtToIt)
{
    auto& tools = ProcessorTestAccess::session (p()).toolSettings;
    tools.scaleGlobal = true;
    tools.scaleRoot = 7;   // G major
    tools.scaleMask = 0x0ab5;
    tools.rootTransposes = true;
    tools.fitNotes = false;

    auto pattern = qarn::domain::makeEmptyPattern();
    pattern.entries[0] = { 24, 0, 0, 0, 0 };   // one C2 on the first step
    p().setSlotPattern (3, pattern, "Load pattern");
    p().setOctaveBands (3, bands (2));

    p().selectSlot (3);
    EXPECT_EQ (p().getSlotScale (3), qarn::SlotScale (qarn::domain::ScaleSpec { 7, 0x0ab5 }));
    EXPECT_EQ (p().getEditedPattern().entries[0].note, 19) << "C to G is 5 down, the shortest way";
    EXPECT_EQ (p().getOctaveBands (3), bands (1));
    EXPECT_EQ (p().undoText(), "To the global scale");
}
