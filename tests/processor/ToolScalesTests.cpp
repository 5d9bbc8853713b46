// The tools' settings acting on the current slot: root and scale changes with follow root and snap,
// the global scale, the unset scale and its question, the user's scales and the saved defaults.
#include "CountingNotices.h"
#include "ProcessorFixture.h"
#include "processor/ScaleShift.h"
#include "processor/ToolScales.h"

#include "storage/ToolSettingsState.h"

#include <functional>

using qarn::domain::Pattern;
using qarn::domain::ScaleSpec;
using qarn::domain::ToolSettings;

namespace
{
    // Bit n of a mask stands for the note n semitones above the root, so a mask runs from 1 to
    // 4095. With all twelve bits set no note lies outside the scale, which lets a test change the
    // root without any folding.
    constexpr std::uint16_t allNotes = 4095;
    constexpr std::uint16_t major = 0x0ab5;   // C D E F G A B relative to the root

    /** Notes on steps 0-3 at the given pitches, rests after. */
    Pattern notes (std::initializer_list<int> pitches)
    {
        // Only the note field gets a value, the other four stay 0. The list must not be longer
        // than the pattern, as the index is not checked.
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

    /** The settings in force with the scale and the two switches changed. Tools is the processor
        or the tool scales alone: both take the same calls. */
    template <typename Tools>
    void setScale (Tools& tools, int root, std::uint16_t mask, bool follow, bool snap)
    {
        // Starts from the settings in force and changes four fields, so the rest, such as the
        // global switch, goes back as it was. All four arrive in one setToolSettings call, so
        // root, mask and switches act together as one change.
        auto settings = tools.getToolSettings();
        settings.scaleRoot = root;
        settings.scaleMask = mask;
        settings.rootTransposes = follow;
        settings.fitNotes = snap;
        tools.setToolSettings (settings);
    }

    template <typename Tools>
    void setSwitches (Tools& tools, bool follow, bool snap)
    {
        // Leaves root and mask as they are, so whatever moves in the pattern comes from the
        // switches alone.
        auto settings = tools.getToolSettings();
        settings.rootTransposes = follow;
        settings.fitNotes = snap;
        tools.setToolSettings (settings);
    }

    /** The tool scales over a slot memory and a session of their own, as the processor holds them;
        askUnset stands for the "askUnsetScale" setting. */
    struct ScaleRig
    {
        ScaleRig()
        {
            // The slot memory and the tool scales need each other. The scales take the slots by
            // reference when they are built, and the slots get their pointers back here, once both
            // exist. Without this wiring, selecting a slot or undoing a step could not reach the
            // scales.
            slots.setSlotSwitch (&scales);
            slots.setScaleKeeper (&scales);
        }

        void startWith (const Pattern& pattern)
        {
            // The pattern goes in first and its bands after it. Band 2 matches the pitches the
            // tests use: 24 is C2, and 24 / 12 = 2.
            slots.setSlotPattern (0, pattern, "Load pattern");
            slots.setOctaveBands (0, bands (2));
        }

        // The order of the members matters. They are built from top to bottom, and slots and
        // scales hold on to the lock, session and notices above them, so those must come first and
        // be destroyed last.
        juce::CriticalSection lock;
        qarn::SessionState session;
        qarn::test::CountingNotices notices;
        std::atomic<double> playPosition { -1.0 };
        qarn::SlotMemory slots { lock, session, notices, playPosition };
        bool askUnset = true;
        // The function reads askUnset at each call instead of keeping its value, so a test can
        // flip the flag while it runs. It captures this, which ties the scales to the rig they
        // were built in.
        qarn::ToolScales scales { lock, session, notices, slots, [this]
                                  { return askUnset; } };
    };

    class ScalesPerSlot : public testing::Test,
                          protected ScaleRig,
                          protected qarn::test::NoticeChecks
    {
    protected:
        // NoticeChecks is built from the rig's notices, so ScaleRig has to stay ahead of it in the
        // list of bases.
        ScalesPerSlot()
            : NoticeChecks (notices) {}
    };

    /** The processor with its settings file, for what the tools keep there. */
    class ToolScales : public ProcessorFixture
    {
    protected:
        // This member hides the free template of the same name inside the fixture's tests. They
        // write ::setScale when they mean a processor other than p().
        void setScale (int root, std::uint16_t mask, bool follow, bool snap) { ::setScale (p(), root, mask, follow, snap); }
    };
}

// A root change can be played as a move up or down, and the shorter one is taken. C to G is 7 up
// or 5 down, so -5; C to F# is 6 either way, and the tie goes down. The expected band follows: 24
// - 5 = 19 belongs to band 1, while 24 + 2 = 26 stays in band 2.
TEST_F (ScalesPerSlot, ARootChangeWithFollowRootMovesTheNotesTheShortestWay)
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
        // Each case gets a rig of its own that hides the fixture's, so every shift is counted from
        // C and no undo step of an earlier case is left over.
        ScaleRig rig;
        rig.slots.setSlotPattern (0, notes ({ 24, 26, 28 }), "Load pattern");
        rig.slots.setOctaveBands (0, bands (2));

        auto tools = rig.scales.getToolSettings();
        tools.scaleRoot = c.root;
        rig.scales.setToolSettings (tools);

        EXPECT_EQ (pitchesOf (rig.slots.getEditedPattern(), 3), (std::vector<int> { 24 + c.shift, 26 + c.shift, 28 + c.shift }));
        EXPECT_EQ (rig.slots.getOctaveBands (0), bands (c.band));
        EXPECT_EQ (rig.slots.undoText(), "Transpose to the new root");
        EXPECT_EQ (rig.slots.getSlotScale (0), qarn::SlotScale (ScaleSpec { c.root, allNotes }));
        EXPECT_EQ (rig.scales.getToolSettings().scaleRoot, c.root);
        // With the global scale off, the new root belongs to the slot. getToolSettings shows the
        // slot's scale, while the session keeps the global one untouched beneath it.
        EXPECT_EQ (rig.session.toolSettings.scaleRoot, 0) << "the global scale stays stored";
    }
}

// While follow root is off, root changes leave the notes behind, and the slot remembers the root
// they were written on. That memory must survive several changes: from C over G to A the later
// move is counted C to A, not G to A, which would be 2 up.
TEST_F (ScalesPerSlot, FollowRootSwitchedOnLaterMovesThePatternFromTheFirstRootItWasWrittenOn)
{
    startWith (notes ({ 24, 26, 28 }));

    setScale (scales, 7, allNotes, false, false);   // C to G without following: no note moves
    EXPECT_EQ (pitchesOf (slots.getEditedPattern(), 3), (std::vector<int> { 24, 26, 28 }));
    EXPECT_EQ (slots.getOctaveBands (0), bands (1)) << "the bands are re-based all the same";

    setScale (scales, 9, allNotes, false, false);   // on to A: C stays the remembered root
    EXPECT_EQ (pitchesOf (slots.getEditedPattern(), 3), (std::vector<int> { 24, 26, 28 }));

    // The root changes above have given notices of their own. They are cleared here so that the
    // checks below see only what the switch causes.
    forgetNotices();
    setSwitches (scales, true, false);
    EXPECT_EQ (slots.undoText(), "Follow root: C to A");
    EXPECT_EQ (pitchesOf (slots.getEditedPattern(), 3), (std::vector<int> { 21, 23, 25 })) << "C to A is 3 down";
    EXPECT_TRUE (markedDirty());
    EXPECT_TRUE (broadcast());

    ASSERT_TRUE (slots.undo());
    EXPECT_EQ (pitchesOf (slots.getEditedPattern(), 3), (std::vector<int> { 24, 26, 28 }));
}

TEST_F (ScalesPerSlot, TheGlobalScaleAdoptsTheSlotsScaleAndGivesItBackWithoutTouchingThePattern)
{
    startWith (notes ({ 24, 25, 26 }));
    // Follow root is on, so the notes move up 2 here already. The copy on the next line is
    // therefore taken after that move, and the global switch is measured against it.
    setScale (scales, 2, major, true, false);   // D major for slot 0
    const auto before = slots.getEditedPattern();
    const auto undoBefore = slots.undoText();

    auto tools = scales.getToolSettings();
    tools.scaleGlobal = true;
    scales.setToolSettings (tools);
    EXPECT_EQ (session.toolSettings.scaleRoot, 2);
    EXPECT_EQ (session.toolSettings.scaleMask, major);
    EXPECT_EQ (slots.getEditedPattern(), before);
    EXPECT_EQ (slots.undoText(), undoBefore);

    // With the global scale on, a new scale becomes the global one.
    setScale (scales, 5, major, true, false);
    // The settings are read again because the older copy still holds root 2. Handing that one back
    // would change the root along with the switch.
    tools = scales.getToolSettings();
    tools.scaleGlobal = false;
    scales.setToolSettings (tools);
    EXPECT_EQ (session.toolSettings.scaleRoot, 5) << "switching off keeps the stored global scale";
    EXPECT_EQ (scales.getToolSettings().scaleRoot, 2) << "the slot's own scale is in force again";
}

// Both notes lie outside C major, so a fold has to move them. An empty mask has no note to fold
// onto and must leave the pattern alone even with snap on. The root stays C throughout, so follow
// root adds no move of its own.
TEST_F (ScalesPerSlot, SnapFoldsTheNotesIntoANewScaleButAnEmptyMaskNeverFolds)
{
    startWith (notes ({ 25, 27 }));   // C#2 and D#2

    setScale (scales, 0, 0, true, true);
    EXPECT_EQ (pitchesOf (slots.getEditedPattern(), 2), (std::vector<int> { 25, 27 })) << "mask 0 is no scale";

    setScale (scales, 0, major, true, true);
    EXPECT_EQ (slots.undoText(), "Fit notes to scale");
    for (const auto pitch : pitchesOf (slots.getEditedPattern(), 2))
        EXPECT_TRUE (qarn::domain::isInScale ({ 0, major }, pitch)) << pitch;
}

TEST_F (ScalesPerSlot, SwitchingSnapOnFoldsTheCurrentPattern)
{
    startWith (notes ({ 25 }));
    // With snap off, a new scale leaves C# where it is, although it is not in C major. That gives
    // the switch below something to fold.
    setScale (scales, 0, major, true, false);
    EXPECT_EQ (slots.getEditedPattern().entries[0].note, 25);

    setSwitches (scales, true, true);
    // The step carries another name than a fold caused by a new scale, which is called "Fit notes
    // to scale".
    EXPECT_EQ (slots.undoText(), "Snap to scale");
    EXPECT_TRUE (qarn::domain::isInScale ({ 0, major }, slots.getEditedPattern().entries[0].note));
}

TEST_F (ScalesPerSlot, SettingsThatChangeNothingNeitherMarkDirtyNorBroadcast)
{
    // Building the fixture may already have given notices, so the count starts afresh before the
    // unchanged settings are handed back.
    forgetNotices();
    scales.setToolSettings (scales.getToolSettings());
    EXPECT_FALSE (markedDirty());
    EXPECT_FALSE (broadcast());
}

// shiftRoot takes the root the notes were written on and moves them to the root in force, here G.
// It works with follow root off, since the caller names the starting root: C to G is 5 down, 24 to
// 19.
TEST_F (ScalesPerSlot, ShiftRootMovesNotesWrittenOnAnotherRootToTheRootInForce)
{
    startWith (notes ({ 24 }));
    setScale (scales, 7, allNotes, false, false);
    scales.shiftRoot (0);
    EXPECT_EQ (slots.undoText(), "Shift from C to G");
    EXPECT_EQ (slots.getEditedPattern().entries[0].note, 19);

    const auto before = slots.getEditedPattern();
    // 19 is chosen to tell a limit from a wrap. Wrapped by 12 it would be 7, G to G, and no note
    // would move; held to 11 it is B, and 19 becomes 15.
    scales.shiftRoot (19);   // held to 11: B to G is 4 down
    EXPECT_EQ (slots.getEditedPattern().entries[0].note, before.entries[0].note - 4);
}

// The answer names the root the notes were written on, not a new scale for the slot. The scale in
// force is still on C, so root 9 moves the notes from A to C: 3 up is shorter than 9 down, and 24
// becomes 27.
TEST_F (ScalesPerSlot, AnAnsweredRootMovesThePatternOntoTheScale)
{
    startWith (notes ({ 24, 26 }));
    scales.adoptSlotScale (0, {}, true, bands (2));   // arrived without a scale
    ASSERT_TRUE (scales.isSlotScaleUnset (0));

    scales.answerUnsetScale (qarn::UnsetScaleAnswer::onRoot, 9);
    EXPECT_FALSE (scales.isSlotScaleUnset (0));
    EXPECT_EQ (slots.undoText(), "Root A: to the scale");
    EXPECT_EQ (pitchesOf (slots.getEditedPattern(), 2), (std::vector<int> { 27, 29 })) << "A to C is 3 up";

    const auto before = slots.getEditedPattern();
    scales.answerUnsetScale (qarn::UnsetScaleAnswer::onRoot, 5);   // no longer unset: nothing happens
    EXPECT_EQ (slots.getEditedPattern(), before);
}

// An unset slot has no scale of its own to show, so the tools go on showing E major, the last one
// in force. The slot itself stays without a scale and its bands carry the unset mark until the
// question is answered.
TEST_F (ScalesPerSlot, WhileASlotIsUnsetTheToolsShowTheScaleInForceBefore)
{
    setScale (scales, 4, major, true, false);
    scales.resetSlotScale (0, notes ({ 24 }));
    EXPECT_TRUE (scales.isSlotScaleUnset (0));
    EXPECT_EQ (slots.getSlotScale (0), qarn::SlotScale {});
    EXPECT_EQ (slots.getOctaveBands (0), bands (qarn::domain::unsetOctaveBand));
    EXPECT_EQ (scales.getToolSettings().scaleRoot, 4);
    EXPECT_EQ (scales.getToolSettings().scaleMask, major);

    scales.resetSlotScale (1, qarn::domain::makeEmptyPattern());
    EXPECT_FALSE (scales.isSlotScaleUnset (1)) << "a pattern without notes asks nothing";
}

TEST_F (ScalesPerSlot, TurningTheQuestionOffSettlesEveryUnsetSlotWithoutMovingANote)
{
    // The scale is set while the slot is still empty. Follow root is on, so setting it after the
    // pattern was loaded would transpose the note.
    setScale (scales, 2, major, true, false);
    startWith (notes ({ 25 }));
    scales.adoptSlotScale (0, {}, true, bands (2));
    scales.adoptSlotScale (5, {}, true, bands (3));
    const auto before = slots.getEditedPattern();

    // Changing the setting does not settle anything by itself; settleUnsetSlots has to be called
    // after it. It reaches beyond the current slot: slot 5 was never selected and still takes D
    // major.
    askUnset = false;
    scales.settleUnsetSlots();
    EXPECT_FALSE (scales.isSlotScaleUnset (0));
    EXPECT_FALSE (scales.isSlotScaleUnset (5));
    EXPECT_EQ (slots.getSlotScale (5), qarn::SlotScale (ScaleSpec { 2, major }));
    EXPECT_EQ (slots.getEditedPattern(), before);

    // From now on a pattern without a scale takes the scale in force.
    scales.adoptSlotScale (6, {}, true, bands (2));
    EXPECT_FALSE (scales.isSlotScaleUnset (6));
    EXPECT_EQ (slots.getSlotScale (6), qarn::SlotScale (ScaleSpec { 2, major }));
}

// A pattern that brings its scale raises no question, even though askUnset is on here. Its scale
// and bands are stored as given, in a slot that is not the current one.
TEST_F (ScalesPerSlot, AKnownScaleComesWithItsBands)
{
    scales.adoptSlotScale (3, qarn::SlotScale (ScaleSpec { 9, major }), false, bands (1));
    EXPECT_EQ (slots.getSlotScale (3), qarn::SlotScale (ScaleSpec { 9, major }));
    EXPECT_EQ (slots.getOctaveBands (3), bands (1));
    EXPECT_FALSE (scales.isSlotScaleUnset (3));

    // The index is out of range on purpose. No expectation follows, since the call only has to
    // return without writing anywhere.
    scales.adoptSlotScale (64, qarn::SlotScale (ScaleSpec { 9, major }), false, bands (1));   // ignored
}

TEST_F (ScalesPerSlot, ASlotSelectedUnderAGlobalScaleIsBroughtToIt)
{
    // This is a reference into the session, not a copy as in the other tests. Writing the fields
    // directly bypasses setToolSettings, so nothing reacts to the global scale until slot 3 is
    // selected.
    auto& tools = session.toolSettings;
    tools.scaleGlobal = true;
    tools.scaleRoot = 7;   // G major
    tools.scaleMask = 0x0ab5;
    tools.rootTransposes = true;
    tools.fitNotes = false;

    auto pattern = qarn::domain::makeEmptyPattern();
    pattern.entries[0] = { 24, 0, 0, 0, 0 };   // one C2 on the first step
    slots.setSlotPattern (3, pattern, "Load pattern");
    slots.setOctaveBands (3, bands (2));

    // Selecting the slot is what moves the notes: the slot memory tells the tool scales through
    // the switch wired up in ScaleRig. The slot also takes the global scale as its own, so its
    // scale matches its moved notes.
    slots.selectSlot (3);
    EXPECT_EQ (slots.getSlotScale (3), qarn::SlotScale (qarn::domain::ScaleSpec { 7, 0x0ab5 }));
    EXPECT_EQ (slots.getEditedPattern().entries[0].note, 19) << "C to G is 5 down, the shortest way";
    EXPECT_EQ (slots.getOctaveBands (3), bands (1));
    EXPECT_EQ (slots.undoText(), "To the global scale");
}

// One undo step must carry notes, bands and scale together. Were the scale left behind, the tools
// would show a root that the restored notes no longer stand on, and a later follow would count
// from the wrong place.
TEST_F (ToolScales, UndoOfARootOrScaleChangeGivesBackTheScaleAndBandsWithTheNotesAndRedoTheNewOnes)
{
    const struct
    {
        const char* name;
        bool global;
        std::initializer_list<int> before;
        // In the fitted D major row the notes are transposed first and folded after: 25 goes to
        // 27, which is not in D major, and then to 26. Folding first would keep 25, a C# and so in
        // the scale, and end on 27, outside it.
        int root;
        std::uint16_t mask;
        bool snap;
        const char* undo;
        std::vector<int> after;
        std::int8_t bandAfter;
    } cases[] = {
        { "C to D, transposed up 2", false, { 24, 26, 28 }, 2, allNotes, false, "Transpose to the new root", { 26, 28, 30 }, 2 },
        { "C to B, transposed down 1 with the bands", false, { 24, 26, 28 }, 11, allNotes, false, "Transpose to the new root", { 23, 25, 27 }, 1 },
        { "C to G in the global scale", true, { 24, 26, 28 }, 7, allNotes, false, "Transpose to the new root", { 19, 21, 23 }, 1 },
        { "C major to D major, transposed and fitted", false, { 24, 25, 28 }, 2, major, true, "Transpose to the new root", { 26, 26, 30 }, 2 },
        { "all notes to C major, fitted", false, { 25, 27 }, 0, major, true, "Fit notes to scale", { 26, 26 }, 2 },
        { "all notes to C major in the global scale, fitted", true, { 25, 27 }, 0, major, true, "Fit notes to scale", { 26, 26 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        auto& tools = *fresh;
        auto settings = tools.getToolSettings();
        // The global switch is set before the pattern is loaded, so that the root change below is
        // the first step to act on these notes.
        settings.scaleGlobal = c.global;
        tools.setToolSettings (settings);
        tools.setSlotPattern (0, notes (c.before), "Load pattern");
        tools.setOctaveBands (0, bands (2));
        const auto patternBefore = tools.getEditedPattern();
        const auto count = c.before.size();

        ::setScale (tools, c.root, c.mask, true, c.snap);
        // Transposing and folding share a single undo step named after the transposition. The one
        // undo below must therefore lead all the way back to patternBefore.
        ASSERT_EQ (tools.undoText(), c.undo);
        const auto patternAfter = tools.getEditedPattern();
        ASSERT_EQ (pitchesOf (patternAfter, count), c.after);
        ASSERT_EQ (tools.getOctaveBands (0), bands (c.bandAfter));

        ASSERT_TRUE (tools.undo());
        EXPECT_EQ (tools.getEditedPattern(), patternBefore);
        EXPECT_EQ (tools.getToolSettings().scaleRoot, 0) << "the root it replaced";
        EXPECT_EQ (tools.getToolSettings().scaleMask, allNotes) << "the scale it replaced";
        // The slot goes back to having no value, not to a stored scale with root 0 and every note.
        // Slots compare as different if these two are mixed up.
        EXPECT_EQ (tools.getSlotScale (0), qarn::SlotScale {}) << "all notes on C is no scale of its own";
        EXPECT_EQ (tools.getOctaveBands (0), bands (2));

        ASSERT_TRUE (tools.redo());
        EXPECT_EQ (tools.getEditedPattern(), patternAfter);
        EXPECT_EQ (tools.getToolSettings().scaleRoot, c.root);
        EXPECT_EQ (tools.getToolSettings().scaleMask, c.mask);
        EXPECT_EQ (tools.getOctaveBands (0), bands (c.bandAfter));
        EXPECT_EQ (tools.undoText(), c.undo);
    }
}

// A shift or a follow settles the remembered root, so undoing it must bring that root back as
// well. If only the notes returned, the slot would count as written on G, and follow root would
// find nothing to move.
TEST_F (ScalesPerSlot, AfterAnUndoneShiftOrFollowFollowRootStillMovesTheNotesFromTheRootTheyWereWrittenOn)
{
    const struct
    {
        const char* name;
        std::function<void (ScaleRig&)> step;
    } cases[] = {
        { "shift from", [] (ScaleRig& rig)
          { rig.scales.shiftRoot (0); } },
        { "follow root, switched off again after the undo", [] (ScaleRig& rig)
          { setSwitches (rig.scales, true, false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScaleRig rig;
        rig.startWith (notes ({ 24, 26, 28 }));
        setScale (rig.scales, 7, allNotes, false, false);   // C to G without following: C is remembered

        c.step (rig);
        ASSERT_EQ (pitchesOf (rig.slots.getEditedPattern(), 3), (std::vector<int> { 19, 21, 23 }));
        ASSERT_TRUE (rig.slots.undo());
        ASSERT_EQ (pitchesOf (rig.slots.getEditedPattern(), 3), (std::vector<int> { 24, 26, 28 }));

        // Follow root acts when it is switched on, so it has to be off first. In the second case
        // it is still on after the undo; in the first it is off already and this call changes
        // nothing.
        setSwitches (rig.scales, false, false);
        setSwitches (rig.scales, true, false);
        EXPECT_EQ (rig.slots.undoText(), "Follow root: C to G");
        EXPECT_EQ (pitchesOf (rig.slots.getEditedPattern(), 3), (std::vector<int> { 19, 21, 23 }));
    }
}

namespace
{
    /** Everything a slot holds that a scale step may change, with the scale the tools show. */
    struct SlotScaleState
    {
        // The own scale and the shown one are kept apart because they can differ: under a global
        // scale, or while the slot is unset, the tools show a scale that is not the slot's.
        Pattern pattern;
        qarn::domain::SlotEditState edit;
        qarn::SlotScale own;
        bool unset = false;
        ScaleSpec shown;
    };

    SlotScaleState scaleStateOf (VantorelAudioProcessor& processor, int slot)
    {
        auto& slots = processor.getSlotMemory();
        SlotScaleState state;
        state.pattern = slots.getSlotPattern (slot);
        state.edit = { slots.getOctaveBands (slot), slots.getLocks (slot), slots.getMuteMask (slot) };
        state.own = slots.getSlotScale (slot);
        state.unset = processor.getToolScales().isSlotScaleUnset (slot);
        // The shown scale comes from the tools and does not depend on the slot asked for. It
        // belongs to that slot only when the slot is current or a global scale is on.
        state.shown = qarn::scaleOf (processor.getToolScales().getToolSettings());
        return state;
    }

    // The checks do not stop at the first difference, so one run lists all fields that failed to
    // come back. The presence of an own scale is compared first, and the test below it only keeps
    // an empty one from being read.
    void expectSameState (const SlotScaleState& actual, const SlotScaleState& expected, const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (actual.pattern, expected.pattern);
        EXPECT_EQ (actual.edit.octaveBands, expected.edit.octaveBands);
        EXPECT_TRUE (actual.edit.locks == expected.edit.locks);
        EXPECT_EQ (actual.edit.muteMask, expected.edit.muteMask);
        EXPECT_EQ (actual.own.has_value(), expected.own.has_value());
        if (actual.own && expected.own)
        {
            EXPECT_EQ (actual.own->root, expected.own->root);
            EXPECT_EQ (actual.own->mask, expected.own->mask);
        }
        EXPECT_EQ (actual.unset, expected.unset);
        EXPECT_EQ (actual.shown.root, expected.shown.root);
        EXPECT_EQ (actual.shown.mask, expected.shown.mask);
    }
}

// Each row splits a scale step in two: prepare builds the slot, command performs the one step
// under test. The state is taken between and after them, so undo is held to the first state and
// redo to the second, whichever command made the step.
TEST_F (ToolScales, EveryScaleStepsUndoGivesBackTheWholeSlotAsItWasAndItsRedoTheSlotAsTheStepLeftIt)
{
    using Processor = VantorelAudioProcessor;
    const auto startWith = [] (Processor& tools, int slot, std::initializer_list<int> pitches)
    {
        tools.getSlotMemory().setSlotPattern (slot, notes (pitches), "Load pattern");
        tools.getSlotMemory().setOctaveBands (slot, bands (2));
    };
    const struct
    {
        const char* name;
        std::function<void (Processor&)> prepare;
        std::function<void (Processor&)> command;
        int slot;
        const char* undo;
    } cases[] = {
        { "shift from the root the notes were written on",
          [&] (Processor& tools)
          {
              startWith (tools, 0, { 24, 26, 28 });
              ::setScale (tools, 7, allNotes, false, false);   // C to G: no note moves, the bands are re-based
          },
          [] (Processor& tools)
          { tools.getToolScales().shiftRoot (0); },
          0, "Shift from C to G" },
        { "follow root switched on after a root change without it",
          [&] (Processor& tools)
          {
              startWith (tools, 0, { 24, 26, 28 });
              ::setScale (tools, 9, allNotes, false, false);
          },
          [] (Processor& tools)
          { setSwitches (tools, true, false); },
          0, "Follow root: C to A" },
        { "snap to scale switched on",
          [&] (Processor& tools)
          {
              startWith (tools, 0, { 25, 27 });
              ::setScale (tools, 0, major, true, false);
          },
          [] (Processor& tools)
          { setSwitches (tools, true, true); },
          0, "Snap to scale" },
        { "the root a pattern without a scale was written on",
          [&] (Processor& tools)
          {
              ::setScale (tools, 0, major, true, false);
              // Loaded after the scale, so that nothing transposes the notes. Adopting an empty
              // scale then leaves the slot unset, the state in which an answer is accepted.
              startWith (tools, 0, { 24, 26 });
              tools.getToolScales().adoptSlotScale (0, {}, true, bands (2));
          },
          [] (Processor& tools)
          { tools.getToolScales().answerUnsetScale (qarn::UnsetScaleAnswer::onRoot, 9); },
          0,
          "Root A: to the scale" },
        { "a pattern without a scale fitted to the scale",
          [&] (Processor& tools)
          {
              ::setScale (tools, 0, major, true, true);
              // Snap is already on here, yet loading must leave 25 and 27 as they are. Were they
              // folded on arrival, the answer would have no note to move and the check that the
              // step moves notes would fail.
              startWith (tools, 0, { 25, 27 });
              tools.getToolScales().adoptSlotScale (0, {}, true, bands (2));
          },
          [] (Processor& tools)
          { tools.getToolScales().answerUnsetScale (qarn::UnsetScaleAnswer::fitNotes, 0); },
          0,
          "Fit notes to scale" },
        { "a slot brought to the global scale",
          [&] (Processor& tools)
          {
              auto settings = tools.getToolSettings();
              settings.scaleGlobal = true;
              tools.setToolSettings (settings);
              ::setScale (tools, 7, major, true, false);   // slot 0 is empty: nothing moves
              // Slot 3 is filled while slot 0 is current, so the global scale has not reached it
              // yet. Only selecting it brings the notes from C to G.
              startWith (tools, 3, { 24, 26, 28 });
          },
          [] (Processor& tools)
          { tools.getSlotMemory().selectSlot (3); },
          3, "To the global scale" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        auto& tools = *fresh;
        c.prepare (tools);
        const auto before = scaleStateOf (tools, c.slot);

        c.command (tools);
        auto& slots = tools.getSlotMemory();
        ASSERT_EQ (slots.getCurrentSlot(), c.slot);
        ASSERT_EQ (slots.undoText(), c.undo);
        const auto after = scaleStateOf (tools, c.slot);
        // Guards the test itself: a command that did nothing would pass the undo and redo checks
        // below without proving anything.
        ASSERT_NE (after.pattern, before.pattern) << "the step moves notes";

        ASSERT_TRUE (slots.undo());
        expectSameState (scaleStateOf (tools, c.slot), before, "undone");

        ASSERT_TRUE (slots.redo());
        expectSameState (scaleStateOf (tools, c.slot), after, "redone");
        EXPECT_EQ (slots.undoText(), c.undo);
    }
}

// Rows are judged one by one, and a bad one does not spoil its neighbours. A mask of 4096 sets
// only a thirteenth bit and is refused like 0 or a missing mask, while the element's tag is not
// looked at, so "Anything" is kept.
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
        // Written straight into the file, past writeUserScales, to give the reader text that the
        // program's own writer would not produce.
        file->setValue ("userScales", c.text);
        EXPECT_EQ (p().readUserScales(), c.read);
    }

    // From here on the processor has no settings file. Reading gives an empty list and writing is
    // dropped without an error; the file pointer from above is not used again.
    ProcessorTestAccess::dropSettingsFile (p());
    EXPECT_TRUE (p().readUserScales().empty());
    p().writeUserScales ({ { "Lost", 5 } });   // nowhere to go, and nothing breaks
}

TEST_F (ToolScales, SavedDefaultsGiveNewInstancesTheCurrentSlotsScale)
{
    setScale (9, major, true, false);
    // Read after the scale was set, so the copy holds A major along with the new evolve value. An
    // older copy would put the former scale back.
    auto tools = p().getToolSettings();
    tools.evolve = 0.8;
    p().setToolSettings (tools);
    p().saveDefaultToolSettings();
    ASSERT_TRUE (p().hasDefaultToolSettings());

    const auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (second->getSessionSnapshot().toolSettings.evolve, 0.8);
    // The saved scale goes to each slot of the new instance and not just to the one that was
    // current when it was saved.
    for (int slot = 0; slot < qarn::slotCount; ++slot)
        EXPECT_EQ (second->getSlotScale (slot), qarn::SlotScale (ScaleSpec { 9, major })) << slot;

    p().forgetDefaultToolSettings();
    EXPECT_FALSE (p().hasDefaultToolSettings());
    EXPECT_EQ (p().loadDefaultToolSettings(), ToolSettings {});
}

// All notes on C counts as no scale, and a global scale belongs to the session. In both cases the
// settings themselves load as saved, but no slot gets a scale of its own; slot 17 stands in for
// the slots that are not current.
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
        // setValue changes the value in memory only. The file has to be written before the next
        // processor is made, which reads its defaults from disk.
        file->saveIfNeeded();
        const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (fresh->getSessionSnapshot().toolSettings, tools);
        EXPECT_EQ (fresh->getSlotScale (17), qarn::SlotScale {});
    }
}

TEST_F (ToolScales, DefaultsThatDoNotReadGiveTheFactorySettings)
{
    auto* file = ProcessorTestAccess::settingsFile (p());
    ASSERT_NE (file, nullptr);
    // The four texts fail at different stages: nothing there, no XML, a wrong outer tag, and a
    // root beyond 11. The last is not held to 11 as shiftRoot does it, since that would give root
    // 11 and not the factory settings.
    for (const auto* text : { "", "not xml", "<Other/>", "<Editor scaleRoot=\"99\"/>" })
    {
        SCOPED_TRACE (text);
        file->setValue ("defaultToolSettings", text);
        file->saveIfNeeded();
        EXPECT_EQ (p().loadDefaultToolSettings(), ToolSettings {});
        // The same text is tried by two ways: the direct load above and the start of a new
        // instance, which must not fail on it either.
        const auto fresh = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (fresh->getSessionSnapshot().toolSettings, ToolSettings {});
    }
}
