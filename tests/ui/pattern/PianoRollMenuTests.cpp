// The piano roll's menus as tables through the menu seam (items, enabled, ticked, and what each
// choice records), the row actions, the row keys with their Alt tooltips and fade, and the fold
// button.
#include "ui/pattern/RollFixture.h"

using namespace qarn::ui;
using qarn::test::holdAlt;
using qarn::test::linesOf;
using qarn::test::padded;
using qarn::test::UiDriver;

namespace
{
    // Expected tail of both the note menu and the select menu. In these tables "---" is a
    // separator, "# " starts a heading, and any other line starts with the item's id. Ids from
    // 9000 up belong to lines that only inform, so they must stay clear of the small ids that act.
    const std::vector<std::string> quickReference {
        "---",
        "# Help",
        "0 Quick reference",
        "  # Mouse",
        "  9000 Click empty space:  add a note",
        "  9001 Drag on empty space:  paint notes (Ctrl: stay on one row)",
        "  9002 Shift-drag:  select with a box (Shift+Ctrl: add to the selection)",
        "  9003 Alt-drag:  draw one long note (snap to scale the other way)",
        "  9004 Drag a note:  move it; drag its right edge: longer or shorter",
        "  9005 Drag one of several selected:  move them all (Alt: by semitone, lanes go along)",
        "  9006 Double-click a note:  delete it",
        "  9007 Shift-click a note:  add it to the selection, or take it out",
        "  9008 Alt-click a note:  lock it (right-click: more locks)",
        "  9009 Click a key at the left:  select that row (Shift: add)",
        "  # Keys, on the selected notes",
        "  9010 Up / Down:  a semitone, or a scale note with by scale (Shift: an octave)",
        "  9011 Left / Right:  a step, wrapping; covered notes come back (Alt: lanes go along)",
        "  9012 Shift+Left / Right:  one note shorter or longer",
        "  9013 T:  add a tie, or take one off",
        "  9014 A / S:  accent / slide",
        "  9015 M:  mute or unmute (the note stays, silent)",
        "  9016 Delete:  delete them",
        "  9017 Ctrl+A:  select every note",
        "  9018 Ctrl+Z / Ctrl+Shift+Z:  undo / redo",
    };

    // The list comes in by value, so each test passes just its own items and gets the whole menu
    // back. The tests compare complete vectors, so the reference has to come last and in this
    // order.
    std::vector<std::string> withQuickReference (std::vector<std::string> lines)
    {
        lines.insert (lines.end(), quickReference.begin(), quickReference.end());
        return lines;
    }
}

class RollMenus : public qarn::test::RollFixture
{
protected:
    // Alt is set through a free function rather than held by the fixture, so a test that ends or
    // aborts with it down must not leave it down for the next one.
    ~RollMenus() override { holdAlt (false); }

    /** The right-click's menu, as lines. */
    std::vector<std::string> rightClick (juce::Point<int> at)
    {
        // The count is taken before the click, so a click that opens nothing yields "(no menu)"
        // instead of the lines of the previous menu.
        const auto before = menus.shown.size();
        driver.click (*roll, at, UiDriver::right);
        if (menus.shown.size() != before + 1)
            return { "(no menu)" };
        // This has to be an EXPECT: GoogleTest's ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ (menus.shown.back().target.getComponent(), roll.get());
        return linesOf (menus.shown.back());
    }

    // Answers the menu opened before it, then settles so that the change has reached both
    // processor and roll when the next line checks them. A test opens the menu again for each
    // further choice.
    void choose (int id)
    {
        menus.choose (id);
        settle();
    }

    // As a member of the derived class it is built after the base has made the roll, and destroyed
    // before the base lets go of it.
    qarn::test::OnDesktop window { *roll };
};

TEST_F (RollMenus, TheStepMenuLocksMutesAndSetsTheStepCount)
{
    load ("24 . . 28");
    const std::vector<std::string> step4 {
        "# Step 4",
        "1 Lock the whole step (note, octave, accent, slide, tie)",
        "2 Unlock everything on this step (off)",
        "4 Mute this step (silent, its note kept)",
        "---",
        "# Length",
        "3 Set the step count to 4",
    };
    // stepX counts steps from 1, while masks and lock queries count from 0: step 4 is bit 3, or
    // 0b1000. A y of 13 lies in the header strip above the grid.
    const juce::Point<int> header { stepX (4), 13 };
    EXPECT_EQ (rightClick (header), step4);

    choose (4);
    EXPECT_EQ (processor().getMuteMask (0), 0b1000u);
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Mute step" });
    auto menu = rightClick (header);
    // The index is the line's position with the heading as 0, not the item's id. Position 3
    // happens to hold id 4.
    EXPECT_EQ (menu[3], "4 Unmute this step (ticked)");
    choose (4);
    EXPECT_EQ (processor().getMuteMask (0), 0u);
    EXPECT_EQ (undoNames().back(), "Unmute step");

    rightClick (header);
    choose (1);
    EXPECT_TRUE (processor().getLocks (0).isFullyLocked (3));
    menu = rightClick (header);
    EXPECT_EQ (menu[1], "1 Lock the whole step (note, octave, accent, slide, tie) (ticked)");
    // With all five planes locked, the ticked item 1 is the way to unlock, so item 2 stays off. It
    // becomes available when only some planes are locked, as the accent-only case below shows.
    EXPECT_EQ (menu[2], "2 Unlock everything on this step (off)");
    choose (1);
    EXPECT_FALSE (processor().getLocks (0).any()) << "choosing it again unlocks all five planes";

    // Locks one plane out of five on step 4, a state that item 1 cannot produce.
    qarn::domain::StepLocks accentOnly;
    accentOnly.accent = 0b1000;
    processor().setLocks (0, accentOnly);
    settle();
    EXPECT_EQ (rightClick (header)[2], "2 Unlock everything on this step");
    choose (2);
    EXPECT_FALSE (processor().getLocks (0).any());
    // The two entries are the earlier mute and unmute. Everything done with locks since then has
    // added nothing.
    EXPECT_EQ (undoNames().size(), 2u) << "locks make no undo step";

    rightClick (header);
    choose (3);
    EXPECT_EQ (processor().getEditedPattern().stepCount, 4);
    EXPECT_EQ (undoNames().back(), "Set step count to 4");

    // The pattern is now 4 steps long, so this header cell lies past its end. It must still open
    // the menu, or the pattern could not be lengthened from here.
    rightClick ({ stepX (16), 13 });
    choose (3);
    EXPECT_EQ (undoNames().back(), "Set step count to 16");
    rightClick ({ stepX (16), 13 });
    choose (3);
    // Four entries: mute, unmute, step count 4 and step count 16. The repeated choice of 16 adds
    // no fifth.
    EXPECT_EQ (undoNames().size(), 4u) << "already 16 steps: nothing recorded";
}

TEST_F (RollMenus, TheNoteMenuActsOnTheNotesFirstStep)
{
    // A number is a note in semitones (24 is C, 28 is E), "-" ties the step to the note before it,
    // and "." is a rest. The first note therefore covers steps 1 and 2, and the clicks below land
    // on its tie.
    load ("24 - . 28");
    const auto notes = withQuickReference ({
        "# Note C2, step 1",
        "1 Lock note (the randomizer leaves it)",
        "2 Lock its accent",
        "3 Lock its slide",
        "5 Lock its octave",
        "6 Lock the whole step 1 (note, octave, accent, slide, tie)",
        "8 Mute note (M): silent, kept in the pattern",
        "---",
        "# Notes",
        "7 Select all notes (Ctrl+A)",
        "4 Delete note",
    });
    const auto onSecondStep = cell (2, 0);
    EXPECT_EQ (rightClick (onSecondStep), notes) << "whichever step of the note was clicked";

    choose (1);
    EXPECT_EQ (processor().getLocks (0).note, 0b11u) << "the note lock covers every step of the note";
    rightClick (onSecondStep);
    choose (2);
    EXPECT_EQ (processor().getLocks (0).accent, 0b1u) << "the others lock its first step only";
    rightClick (onSecondStep);
    choose (5);
    EXPECT_EQ (processor().getLocks (0).octave, 0b1u);
    const auto ticked = rightClick (onSecondStep);
    EXPECT_EQ (ticked[1], "1 Lock note (the randomizer leaves it) (ticked)");
    EXPECT_EQ (ticked[2], "2 Lock its accent (ticked)");
    choose (6);
    // Note, accent and octave were already locked here, so choosing item 6 on a partly locked step
    // completes the lock rather than removing it.
    EXPECT_TRUE (processor().getLocks (0).isFullyLocked (0));
    EXPECT_TRUE (undoNames().empty());

    rightClick (onSecondStep);
    choose (8);
    // Muting covers the tie as well: steps 1 and 2 give 0b11.
    EXPECT_EQ (processor().getMuteMask (0), 0b11u);
    EXPECT_EQ (rightClick (onSecondStep)[6], "8 Unmute note (M) (ticked)");
    choose (8);
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Mute note", "Unmute note" }));

    rightClick (onSecondStep);
    choose (7);
    // The selection has one bit per note, at its first step. Notes starting at steps 1 and 4 give
    // 0b1001; the tie on step 2 has no bit.
    EXPECT_EQ (roll->getSelection(), 0b1001u);
    rightClick (onSecondStep);
    choose (4);
    // Both notes were selected, yet only the clicked one goes, together with its tie.
    EXPECT_EQ (steps(), padded (". . . 28"));
    EXPECT_EQ (undoNames().back(), "Delete note");
    EXPECT_EQ (roll->getSelection(), 0u);
}

TEST_F (RollMenus, TheRowMenuNamesTheRowAndCountsItsNotes)
{
    load ("24 24 24 24 24 24 24 24 24 24 24 24 . 28");
    qarn::domain::StepLocks locks;
    // Locks the first three of the twelve notes on the bottom row. The lock item still counts all
    // 12, while the unlock item counts just these 3.
    locks.note = 0b111;
    processor().setLocks (0, locks);
    settle();

    const std::vector<std::string> bottom {
        "# Row C (bottom row)",
        "1 Select 12 notes",
        "8 Select all notes (Ctrl+A)",
        "---",
        "# Fill",
        "2 Fill empty steps with C (bottom row)",
        "3 Fill every step with C (bottom row)",
        "9 Paint: every note becomes C (bottom row), empty steps too",
        "---",
        "# Delete",
        "4 Delete 12 notes",
        "---",
        "# Locks",
        "5 Lock 12 notes",
        "6 Unlock 3 notes",
        "7 Unlock everything in this pattern",
    };
    EXPECT_EQ (rightClick ({ 30, rowY (0) }), bottom);
    EXPECT_EQ (rightClick ({ 30, rowY (12) })[0], "# Row C (top row)");
    const auto top = rightClick ({ 30, rowY (12) });
    EXPECT_EQ (top[1], "1 Select 0 notes (off)");
    EXPECT_EQ (top[10], "4 Delete 0 notes (off)");
    EXPECT_EQ (top[13], "5 Lock 0 notes (off)");
    EXPECT_EQ (top[14], "6 Unlock 0 notes (off)");
    // Row 4 holds the single 28 on step 14, which checks the singular wording.
    EXPECT_EQ (rightClick ({ 30, rowY (4) })[1], "1 Select 1 note");

    rightClick ({ 30, rowY (0) });
    choose (5);
    EXPECT_EQ (processor().getLocks (0).note, 0xfffu);
    rightClick ({ 30, rowY (0) });
    choose (6);
    EXPECT_EQ (processor().getLocks (0).note, 0u);
    rightClick ({ 30, rowY (0) });
    choose (1);
    EXPECT_EQ (roll->getSelection(), 0xfffu);
    EXPECT_TRUE (undoNames().empty());

    // Root 2 is D, and the rows are counted from the root, so the bottom row changes its name.
    setScale (2, 0xfff);
    load ("");
    EXPECT_EQ (rightClick ({ 30, rowY (0) })[0], "# Row D (bottom row)");
}

TEST_F (RollMenus, RowActionsFillPaintAndDeleteAsOneUndoStepEach)
{
    // Each case gives the pattern before, its step count, the row and menu id to use, and the
    // expected pattern and undo name. In the first, steps 3 to 8 are filled: the tie on step 2
    // does not count as empty, and steps 9 and 10 lie past the count of 8 and stay as they were.
    const struct
    {
        const char* name;
        std::string before;
        int stepCount;
        int row, id;
        std::string after;
        std::string undo;
    } cases[] = {
        { "fill empty steps, step count 8", "24 - . . . . . . . 31", 8, 4, 2, "24 - 28 28 28 28 28 28 . 31", "Fill empty steps with E" },
        { "fill every step, step count 8", "24 - - - - - - - . 31", 8, 4, 3, "28 28 28 28 28 28 28 28 . 31", "Fill row E" },
        { "paint an empty pattern", "", 16, 4, 9, "28 28 28 28 28 28 28 28 28 28 28 28 28 28 28 28", "Paint row E" },
        { "paint keeps lengths, accents and slides", "24a - 26s 31 - -", 4, 7, 9, "31a - 31s 31 - -", "Paint row G" },
        { "delete a row", "24 28 24 - 31", 16, 0, 4, ". 28 . . 31", "Delete row C (bottom row)" },
        { "delete a row without notes", "24", 16, 12, 4, "24", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (c.before, c.stepCount);
        // Everything is selected first, so the empty selection checked below is a result of the
        // action and not the starting state.
        roll->selectAll();
        rightClick ({ 30, rowY (c.row) });
        choose (c.id);

        EXPECT_EQ (steps(), padded (c.after));
        // An empty undo string in the table means that nothing may be recorded, as when a row
        // without notes is deleted.
        EXPECT_EQ (undoNames(), c.undo.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.undo });
        EXPECT_EQ (roll->getSelection(), 0u);
        EXPECT_EQ (roll->getAnchor(), -1);
        // Clears the history so that the next case sees only its own entry.
        processor().currentHistory().clear();
    }
}

TEST_F (RollMenus, TheSelectMenuCountsTheNotesAndEndsWithTheQuickReference)
{
    load ("");
    const auto empty = rightClick (cell (5, 5));
    EXPECT_EQ (empty, withQuickReference ({ "# Select", "1 Select all 0 notes (Ctrl+A) (off)", "2 Select none (off)" }));
    // JUCE popup menus report 0 when they close without a choice, so this ends the menu with no
    // action.
    choose (0);

    // The tie on step 4 follows a rest and belongs to no note. That leaves the notes on steps 1
    // and 5, hence 0b10001 once all are selected.
    load ("24 - . - 28");
    EXPECT_EQ (rightClick (cell (6, 5))[1], "1 Select all 2 notes (Ctrl+A)") << "an orphan tie is no note";
    choose (1);
    EXPECT_EQ (roll->getSelection(), 0b10001u);
    EXPECT_EQ (rightClick (cell (6, 5))[2], "2 Select none");
    choose (2);
    EXPECT_EQ (roll->getSelection(), 0u);

    // The reference lines do nothing.
    rightClick (cell (6, 5));
    // This is the line describing Ctrl+A. The selection has just been emptied, so a line that
    // really selected the notes would show up here.
    choose (9017);
    EXPECT_EQ (roll->getSelection(), 0u);
    EXPECT_TRUE (undoNames().empty());
}

TEST_F (RollMenus, AnswersForAGoneRollOrAnUnusedIdDoNothing)
{
    load ("24 - . 28");
    rightClick (cell (1, 0));
    choose (99);
    rightClick ({ 30, rowY (0) });
    choose (42);
    rightClick ({ stepX (2), 13 });
    // Id 5 locks the octave in the note menu and the row's notes in the row menu, but the step
    // menu has no such item. Ids only have meaning within their own menu.
    choose (5);
    EXPECT_EQ (steps(), padded ("24 - . 28"));
    EXPECT_TRUE (undoNames().empty());
    EXPECT_FALSE (processor().getLocks (0).any());

    // A second roll whose menus are still open when it goes.
    auto gone = std::make_unique<PianoRoll> (processor(), clock);
    gone->setSize (width, height);
    gone->showNoteMenu (0);
    gone->showRowMenu (0);
    gone->showStepMenu (1);
    gone->showSelectMenu ({ 500.0f, 100.0f });
    // Three menus from the right-clicks above and four from the second roll.
    ASSERT_EQ (menus.shown.size(), 7u);
    gone.reset();
    // These ids act in menus of a living roll. Both rolls share one processor, so an answer that
    // still took effect would show in its steps, history or locks.
    for (const auto id : { 1, 2, 4, 4 })
        menus.choose (id);
    settle();
    EXPECT_EQ (steps(), padded ("24 - . 28"));
    EXPECT_TRUE (undoNames().empty());
    EXPECT_FALSE (processor().getLocks (0).any());
}

TEST_F (RollMenus, AltShowsTheRowKeysWithTheirTooltips)
{
    load ("24 . 28");
    const auto y = rowY (7);
    // The three keys sit 18 px apart, at x 15, 33 and 51. x 24 falls in the gap between the first
    // two, where the zone is -1 and the tooltip explains all the keys.
    const struct
    {
        int x;
        int zone;
        const char* tooltip;
    } keys[] = {
        { 15, 0, "C: clear. Every note on G is deleted. One undo step." },
        { 33, 1, "F: fill. Every empty step gets G, in its step's octave. One undo step." },
        { 51, 2, "P: paint. Every note becomes G (lengths, accents and slides stay), and every empty step gets one. One undo step." },
        { 24, -1, "Alt over a key: C clears its notes, F fills the empty steps with this note, P paints every step with it." },
    };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.x);
        driver.moveTo (*roll, { k.x, y });
        holdAlt (false);
        EXPECT_EQ (roll->getTooltip(), "") << "no tooltip without Alt";
        holdAlt (true);
        EXPECT_EQ (roll->getHoverRow(), 7);
        EXPECT_EQ (roll->getHoverZone(), k.zone);
        EXPECT_EQ (roll->getTooltip(), k.tooltip);
    }

    driver.moveTo (*roll, { 33, y });
    holdAlt (true);
    const auto image = qarn::test::writeSnapshot (*roll, "roll-rowkeys-1086x301");
    // rowY gives the middle of a row, so half a row height up is its top edge. The samples are
    // taken 4 px below that.
    const auto top = qarn::test::RollFixture::rowY (7) - roll->rowHeight() / 2.0;
    EXPECT_TRUE (qarn::test::pixelNear (image, 33, juce::roundToInt (top + 4.0), PanelPalette::accent, 2)) << "the hovered key";
    EXPECT_TRUE (qarn::test::pixelNear (image, 10, juce::roundToInt (top + 4.0), PanelPalette::rowKey, 2));
    // x 24 is in the gap between the keys, so it shows the plate alone: the grid background at
    // alpha 0xeb (235 of 255) over the white piano key of G.
    EXPECT_TRUE (qarn::test::pixelNear (image, 24, juce::roundToInt (top + 4.0), qarn::test::over (PanelPalette::rollKeyWhite, PanelPalette::gridBackground.withAlpha (static_cast<juce::uint8> (0xeb))), 3))
        << "the plate over the key";

    EXPECT_EQ (roll->rowName (12), "C (top row)");
}

TEST_F (RollMenus, AltClickOnARowKeyRunsItsAction)
{
    // Runs on row 0 with the same x positions as the tooltip test. The last entry clicks the gap
    // between two keys and must change nothing.
    const struct
    {
        int x;
        std::string after, undo;
    } keys[] = {
        { 15, ". . 28", "Delete row C (bottom row)" },
        { 33, "24 24 28 24 24 24 24 24 24 24 24 24 24 24 24 24", "Fill empty steps with C (bottom row)" },
        { 51, "24 24 24 24 24 24 24 24 24 24 24 24 24 24 24 24", "Paint row C (bottom row)" },
        { 24, "24 . 28", "" },
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.undo);
        load ("24 . 28");
        driver.click (*roll, { k.x, rowY (0) }, UiDriver::alt);
        settle();
        EXPECT_EQ (steps(), padded (k.after));
        EXPECT_EQ (undoNames(), k.undo.empty() ? std::vector<std::string> {} : std::vector<std::string> { k.undo });
        processor().currentHistory().clear();
    }
}

TEST_F (RollMenus, TheRowKeysLingerAndFadeWhenThePointerLeaves)
{
    // The pointer passes over row 4, then row 5, then out into the grid. Only the row it left last
    // may linger.
    driver.moveTo (*roll, { 30, rowY (4) });
    holdAlt (true);
    driver.moveTo (*roll, { 30, rowY (5) });
    holdAlt (true);
    driver.moveTo (*roll, { 300, rowY (5) });
    holdAlt (true);

    EXPECT_EQ (roll->getHoverRow(), -1);
    EXPECT_EQ (roll->getLingerRow(), 5);
    EXPECT_TRUE (roll->getLingerTimer().isTimerRunning());

    // Full strength holds for 450 ms, then falls evenly to nothing over the next 350. At 625 ms
    // that leaves (800 - 625) / 350 = 0.5, and at 799 ms 1 / 350.
    const struct
    {
        double at;
        float alpha;
    } fade[] = { { 0.0, 1.0f }, { 449.0, 1.0f }, { 625.0, 0.5f }, { 799.0, 1.0f / 350.0f } };
    const auto start = clock.nowMs();
    for (const auto& f : fade)
    {
        clock.set (start + f.at);
        EXPECT_NEAR (roll->lingerAlpha(), f.alpha, 1.0e-4) << f.at;
        // The callback is run by hand and the clock is set, so no real time passes. Before 800 ms
        // it must keep the row.
        roll->getLingerTimer().timerCallback();
        EXPECT_EQ (roll->getLingerRow(), 5);
    }

    clock.set (start + 800.0);
    roll->getLingerTimer().timerCallback();
    EXPECT_EQ (roll->getLingerRow(), -1);
    EXPECT_FALSE (roll->getLingerTimer().isTimerRunning());

    // Entering another row ends a running fade at once.
    driver.moveTo (*roll, { 30, rowY (5) });
    holdAlt (true);
    driver.moveTo (*roll, { 300, rowY (5) });
    holdAlt (true);
    // An ASSERT, because without a lingering row the checks after the next move would pass without
    // proving anything.
    ASSERT_EQ (roll->getLingerRow(), 5);
    driver.moveTo (*roll, { 30, rowY (2) });
    EXPECT_EQ (roll->getLingerRow(), -1);
    EXPECT_FALSE (roll->getLingerTimer().isTimerRunning());

    // Without Alt nothing lingers.
    holdAlt (false);
    driver.moveTo (*roll, { 300, rowY (2) });
    EXPECT_EQ (roll->getLingerRow(), -1);
}

TEST_F (RollMenus, TheFoldButtonAsksItsOwnerAndLeavesTheFocusWithTheRoll)
{
    int asked = 0;
    // Stands in for the owner: the button only asks, and the handler flips the setting in the
    // processor. It captures a local by reference, so it must not be called once the test body has
    // ended.
    roll->onToggleFold = [&]
    {
        ++asked;
        auto tools = processor().getToolSettings();
        tools.foldScale = ! tools.foldScale;
        processor().setToolSettings (tools);
    };
    // The roll can take the keyboard focus only while its window has it, so without this the focus
    // check further down would mean nothing.
    ASSERT_TRUE (window.focus());
    roll->grabKeyboardFocus();

    auto& fold = roll->getFoldButton();
    EXPECT_EQ (fold.getBounds(), juce::Rectangle<int> (6, 4, 20, 18));
    EXPECT_EQ (fold.getButtonText(), "F");
    driver.click (fold, { 10, 9 });
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (fold.getToggleState()) << "its lamp shows the setting, which comes back through the panel";
    EXPECT_TRUE (roll->hasKeyboardFocus (false));
    // Settling brings the changed setting back to the roll, and only then do the lamp and the fold
    // follow.
    settle();
    EXPECT_TRUE (fold.getToggleState());
    EXPECT_TRUE (roll->isFolded());
}
