// The accent, slide and tie lanes and the mute lane through the desktop peer: what each press and
// drag writes live, the one undo step on release (none for no change), the tie memory, the lane
// locks and their menu, the reset, the dice wired to the tools panel, and the mute menu.
#include "ui/pattern/PatternViewsFixture.h"

#include "domain/NoteEdits.h"
#include "ui/kit/PanelPalette.h"

using namespace qarn::ui;
using qarn::test::linesOf;
using qarn::test::padded;
using qarn::test::sketchOf;
using qarn::test::UiDriver;

// Steps are counted in two ways here. The helpers, like the menus, take 1 to 16, while lock and
// mute masks, cellArea and the domain calls count from 0, so step 3 is bit 2, 0b100. The patterns
// are texts in the sketch notation: a number is a note, "a" and "s" after it its accent and slide,
// "-" a tie and "." a rest.
class StepLanes : public qarn::test::PatternViewsFixture
{
protected:
    StepLanes() { showOnDesktop(); }

    /** A press on step from, a drag through the steps given and a release on the last (1-16). */
    void dragOver (juce::Component& view, const std::vector<int>& steps, int modifiers = 0)
    {
        // The list must not be empty, since front() and back() need an element. The modifiers go
        // with the press only.
        driver.press (view, laneCell (steps.front()), modifiers);
        // The first drag event lands on the pressed step again, so a lane must not toggle a step
        // twice within one gesture. Only the listed steps get an event; a gap in the list is a gap
        // in the drag.
        for (auto s : steps)
            driver.dragTo (view, laneCell (s));
        driver.release (view, laneCell (steps.back()));
        settleViews();
    }

    void clickStep (juce::Component& view, int step, int modifiers = 0)
    {
        driver.click (view, laneCell (step), modifiers);
        settleViews();
    }

    // Returns the menu's rows as text and leaves the menu waiting for an answer, which the test
    // gives with choose.
    std::vector<std::string> rightClick (juce::Component& view, int step) { return rightClickOn (view, laneCell (step)); }

    // Brings slot 0 back to the loaded pattern so that the next case of a table starts clean. The
    // undo loop has to run before clear(), which would leave it nothing to take back. Locks need
    // their own reset because they make no undo step.
    void undoAll()
    {
        while (processor().undo())
            settleViews();
        processor().currentHistory().clear();
        processor().setLocks (0, {});
        processor().setMuteMask (0, 0);
        settleViews();
    }
};

// The pressed step sets the value for the whole drag: a flag that was off is switched on
// everywhere, one that was on is cleared everywhere. With "24a 26a 28" and steps 1, 2, 1 the press
// clears step 1, the drag clears step 2, and coming back leaves step 1 cleared.
TEST_F (StepLanes, PaintDragsWriteEveryStepTheyPassAsOneNamedUndoStep)
{
    const struct
    {
        const char* name;
        int kind;
        std::string before;
        // 1 to 16, or 17 for a point past the last cell.
        std::vector<int> steps;
        std::string after;
        // The names expected in the history after the release; empty when the drag changed
        // nothing.
        std::vector<std::string> undo;
    } cases[] = {
        { "a drag over four notes accents them", StepLane::accents, "24 26 28 29", { 1, 2, 3, 4 }, "24a 26a 28a 29a", { "Accent on" } },
        { "a press on a set accent clears, and back over it stays cleared", StepLane::accents, "24a 26a 28", { 1, 2, 1 }, "24 26 28", { "Accent off" } },
        { "rests and ties take no accent", StepLane::accents, "24 - . 28", { 1, 2, 3, 4 }, "24a - . 28a", { "Accent on" } },
        { "slides", StepLane::slides, "24 26 28", { 2, 3 }, "24 26s 28s", { "Slide on" } },
        { "ties continue the note before", StepLane::ties, "24 26 28", { 2, 3 }, "24 - -", { "Tie on" } },
        { "a drag off the end counts for step 16", StepLane::slides, padded ("24 24 24 24 24 24 24 24 24 24 24 24 24 24 24 24"), { 15, 17 }, "24 24 24 24 24 24 24 24 24 24 24 24 24 24 24s 24s", { "Slide on" } },
        { "step 1 takes no tie", StepLane::ties, "24 26", { 1 }, "24 26", {} },
        { "a step after a rest takes no tie", StepLane::ties, "24 . 28", { 3 }, "24 . 28", {} },
        { "a drag over rests changes nothing", StepLane::accents, "24 . . . 28", { 2, 3, 4 }, "24 . . . 28", {} },
    };

    // All cases share one processor, so each has to leave its history empty, or the next
    // comparison of undo names would find older entries.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (c.before);
        dragOver (lane (c.kind), c.steps);

        EXPECT_EQ (steps(), padded (c.after));
        EXPECT_EQ (undoNames(), c.undo);
        EXPECT_EQ (sketchOf (lane (c.kind).getPattern()), padded (c.after)) << "the lane's copy follows";
        EXPECT_FALSE (lane (c.kind).isDragging());
        undoAll();
        // One gesture is one entry, so undoing gives back every step at once. For the cases
        // without a change there is nothing to undo and the pattern must simply be untouched.
        EXPECT_EQ (steps(), padded (c.before));
    }
}

TEST_F (StepLanes, ADragWritesLiveAndOnlyTheReleaseRecords)
{
    load ("24 26 28 29");
    driver.press (lane (StepLane::accents), laneCell (1));
    // Goes from step 1 straight to step 3 with no event on step 2, which is why only 24 and 28 get
    // the accent.
    driver.dragTo (lane (StepLane::accents), laneCell (3));
    // Settles with the button still down, so the checks below see the state in mid-drag.
    settleViews();
    EXPECT_EQ (steps(), padded ("24a 26 28a 29")) << "the steps between two drag events are not filled in";
    EXPECT_TRUE (undoNames().empty());
    EXPECT_EQ (roll->getPattern(), processor().getEditedPattern()) << "the roll sees the live write";

    driver.release (lane (StepLane::accents), laneCell (3));
    settleViews();
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Accent on" });
    processor().undo();
    EXPECT_EQ (steps(), padded ("24 26 28 29"));

    // Presses left of the cells, in the letter column and right of the amount box, write nothing.
    driver.click (lane (StepLane::accents), { 28, laneHeight / 2 }, UiDriver::alt);
    // The amount box spans x 34 to 60, so 70 is past it but still short of the first cell. The Alt
    // press at 28 falls between the dice, which ends at 21, and the box; it must not set a lock
    // either.
    driver.click (lane (StepLane::accents), { 70, laneHeight / 2 });
    settleViews();
    EXPECT_EQ (steps(), padded ("24 26 28 29"));
    EXPECT_FALSE (processor().getLocks (0).any());
}

// A tie replaces the note in the pattern, so the lane itself has to remember what stood there. The
// blocks below check what it remembers, when a newer tie replaces that, and that slots are kept
// apart.
TEST_F (StepLanes, TieThenUntieGivesTheNoteBackWithItsAccentAndSlide)
{
    auto& ties = lane (StepLane::ties);
    load ("24 26as 28 . 30");
    clickStep (ties, 2);
    EXPECT_EQ (steps(), padded ("24 - 28 . 30"));

    // Another edit in between: the memory lasts while the lane and the slot do.
    processor().editPattern (qarn::domain::setAccent (processor().getEditedPattern(), 2, true), "Accent");
    settleViews();
    // setAccent counts from 0, so its 2 was step 3, the 28. This click is on step 2 and must
    // restore 26as there without losing the new accent on step 3.
    clickStep (ties, 2);
    EXPECT_EQ (steps(), padded ("24 26as 28a . 30"));
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Tie on", "Accent", "Tie off" }));

    // A tie drawn over a rest has no note to give back: untying gives the tied pitch, plain.
    load ("24 . 28");
    clickStep (ties, 2);
    EXPECT_EQ (steps(), padded ("24 - 28"));
    // The tie held the 24 of step 1, so step 2 becomes a plain 24.
    clickStep (ties, 2);
    EXPECT_EQ (steps(), padded ("24 24 28"));

    // Nor does a tie drawn over a rest after an older tie over a note there went some other way.
    load ("24 26as");
    clickStep (ties, 2);
    load ("24 .");
    // This tie covers a rest, so it must also drop the 26as remembered from the first tie on step
    // 2. Otherwise the next click would bring back a note the pattern no longer has.
    clickStep (ties, 2);
    clickStep (ties, 2);
    EXPECT_EQ (steps(), padded ("24 24"));

    // The memory is the slot's: another slot's tie comes off as a plain tie.
    load ("24 26as");
    clickStep (ties, 2);
    processor().selectSlot (1);
    load ("24 -");
    clickStep (ties, 2);
    EXPECT_EQ (steps(), padded ("24 24"));
    processor().selectSlot (0);
    // The views have to show slot 0 again before the click. Its tie from before the switch is
    // still in place, and the 26as remembered for it must have survived the edits in slot 1.
    settleViews();
    clickStep (ties, 2);
    EXPECT_EQ (steps(), padded ("24 26as"));
}

TEST_F (StepLanes, AltClickLocksOnlyTheLanesFlagAndTheFlagStaysEditable)
{
    load ("24a 26 28");
    auto& accentLane = lane (StepLane::accents);
    clickStep (accentLane, 1, UiDriver::alt);
    EXPECT_EQ (processor().getLocks (0).accent, 0b1u);
    // The other three masks are joined with OR, so a single stray bit in one of them fails the
    // check.
    EXPECT_EQ (processor().getLocks (0).note | processor().getLocks (0).slide | processor().getLocks (0).tie, 0u);
    EXPECT_TRUE (lane (StepLane::slides).getLocks().accent == 0b1u) << "every lane sees the slot's locks";
    EXPECT_TRUE (undoNames().empty());

    // Hatched and badged: the red outline just above the cell, the padlock at its right end.
    clickStep (accentLane, 2, UiDriver::alt);
    const auto image = qarn::test::writeSnapshot (accentLane, "accent-lane-locked-1086x21");
    // Counts from 0, as cellArea does: these are steps 1 and 2, the two locked so far.
    for (const auto step : { 0, 1 })
    {
        SCOPED_TRACE (step + 1);
        const auto cell = accentLane.cellArea (step).toNearestInt();
        EXPECT_TRUE (qarn::test::pixelNear (image, cell.getCentreX(), 0, qarn::ui::PanelPalette::lockRed, 60));
        // Looks for the padlock in a strip 8 px wide that starts 12 px left of the cell's right
        // edge, 3 px clear of its top and bottom. One bright pixel is enough.
        EXPECT_GT (qarn::test::brightestIn (image, { cell.getRight() - 12, cell.getY() + 3, 8, cell.getHeight() - 6 }).getPerceivedBrightness(), 0.85f);
    }
    const auto unlocked = accentLane.cellArea (2).toNearestInt();
    EXPECT_FALSE (qarn::test::pixelNear (image, unlocked.getCentreX(), 0, qarn::ui::PanelPalette::lockRed, 60));
    // A second Alt-click takes the lock off again, so only step 1 stays locked for the checks
    // below.
    clickStep (accentLane, 2, UiDriver::alt);

    clickStep (accentLane, 1);
    EXPECT_EQ (steps(), padded ("24 26 28")) << "a locked flag is still clicked off";
    EXPECT_EQ (processor().getLocks (0).accent, 0b1u);

    clickStep (lane (StepLane::slides), 1, UiDriver::alt);
    clickStep (accentLane, 1, UiDriver::alt);
    EXPECT_EQ (processor().getLocks (0).accent, 0u);
    EXPECT_EQ (processor().getLocks (0).slide, 0b1u);
    // Of all the clicks in this test only the plain one changed the pattern; the Alt-clicks leave
    // no entry.
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Accent off" });
}

TEST_F (StepLanes, TheLockMenuLocksTheLaneOrTheWholeStep)
{
    load ("24 26s 28");
    auto& slideLane = lane (StepLane::slides);
    const std::vector<std::string> offMenu {
        "# Step 3",
        "1 Lock slide (the randomizer leaves it off)",
        "2 Lock the whole step (note, octave, accent, slide, tie)",
    };
    EXPECT_EQ (rightClick (slideLane, 3), offMenu);
    choose (1);
    EXPECT_EQ (processor().getLocks (0).slide, 0b100u);
    // The text follows the flag's present state: step 2 has its slide on, step 3 has it off.
    EXPECT_EQ (rightClick (slideLane, 2)[1], "1 Lock slide (the randomizer leaves it on)");
    // Closes the menu without a choice, 0 being the result of a dismissed menu, so step 2 stays
    // unlocked.
    menus.choose (0);
    EXPECT_EQ (rightClick (slideLane, 3)[1], "1 Lock slide (the randomizer leaves it off) (ticked)");
    choose (1);
    EXPECT_FALSE (processor().getLocks (0).any());

    // The whole-step lock is the same from whichever lane it is set: made here in the tie lane, it
    // shows as ticked in the slide lane's menu.
    rightClick (lane (StepLane::ties), 3);
    choose (2);
    EXPECT_TRUE (processor().getLocks (0).isFullyLocked (2));
    EXPECT_EQ (rightClick (slideLane, 3)[2], "2 Lock the whole step (note, octave, accent, slide, tie) (ticked)");
    choose (2);
    EXPECT_FALSE (processor().getLocks (0).any());
    EXPECT_TRUE (undoNames().empty()) << "locks make no undo step";

    // A menu answered after its lane is gone does nothing.
    rightClick (slideLane, 1);
    // Destroys the lane while its menu is still open. slideLane refers to nothing from here on and
    // must not be used again.
    lanes[StepLane::slides].reset();
    choose (1);
    EXPECT_FALSE (processor().getLocks (0).any());
}

TEST_F (StepLanes, ResetKeepsLockedFlagsAndRecordsNothingWhenNothingIsOn)
{
    load ("24a 26a 28a 30as");
    auto locks = processor().getLocks (0);
    // Bit 1, so step 2 keeps its accent through the resets below.
    locks.accent = 0b10;
    processor().setLocks (0, locks);
    settleViews();

    auto& accentLane = lane (StepLane::accents);
    // triggerClick only posts the click, so nothing has happened until settleViews has run.
    accentLane.getDice().triggerClick();   // no Alt: the reroll
    settleViews();
    ASSERT_FALSE (undoNames().empty());
    EXPECT_EQ (undoNames().back(), "Randomize accents");
    // Takes the reroll back, so the reset starts from the loaded accents and not from random ones.
    processor().undo();
    settleViews();

    // The dice's Alt-click resets the lane; the reset key does the same.
    driver.click (accentLane.getDice(), { 5, 5 }, UiDriver::alt);
    settleViews();
    // Steps 1, 3 and 4 lose the accent and step 2 keeps its locked one. The slide on step 4 stays,
    // as it belongs to another lane.
    EXPECT_EQ (steps(), padded ("24 26a 28 30s"));
    EXPECT_EQ (undoNames().back(), "Reset accents");
    const auto count = undoNames().size();
    accentLane.getResetKey().triggerClick();
    settleViews();
    EXPECT_EQ (undoNames().size(), count) << "nothing left to clear";

    lane (StepLane::slides).getResetKey().triggerClick();
    settleViews();
    EXPECT_EQ (steps(), padded ("24 26a 28 30"));
    EXPECT_EQ (undoNames().back(), "Reset slides");

    load ("24 - - 28");
    lane (StepLane::ties).resetLane();
    settleViews();
    // A cleared tie becomes a note of the pitch it held, so both tied steps turn into 24.
    EXPECT_EQ (steps(), padded ("24 24 24 28"));
    EXPECT_EQ (undoNames().back(), "Reset ties");
}

TEST_F (StepLanes, EachDiceRerollsItsOwnLaneAndHoldsItsAmountBox)
{
    const struct
    {
        int kind;
        juce::Component* box;
        const char* undo;
        const char* tooltip;
    } cases[] = {
        { StepLane::accents, &tools->accentsBox, "Randomize accents", "Randomize only the accents: " },
        { StepLane::slides, &tools->slidesBox, "Randomize slides", "Randomize only the slides: " },
        { StepLane::ties, &tools->tiesBox, "Randomize ties", "Randomize only the ties: " },
    };

    auto settings = processor().getToolSettings();
    // At low amounts a reroll might leave a lane as it was, and then there would be no entry to
    // check.
    settings.randomizer.accents = settings.randomizer.slides = settings.randomizer.ties = 1.0;
    processor().setToolSettings (settings);
    settleViews();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undo);
        load ("24 26 28 29 31 33 35 36");
        // Drops the entry of the case before, as exactly one is expected after the click.
        processor().currentHistory().clear();
        auto& l = lane (c.kind);
        EXPECT_EQ (l.getAmountBox(), c.box);
        // The box is a member of the tools panel but a child of the lane, which places and shows
        // it.
        EXPECT_EQ (c.box->getParentComponent(), &l);
        EXPECT_TRUE (c.box->isVisible());
        EXPECT_EQ (c.box->getBounds(), juce::Rectangle<int> (34, 2, 26, 17));
        EXPECT_EQ (l.getDice().getBounds(), juce::Rectangle<int> (2, 1, 19, 19));
        EXPECT_TRUE (l.getDice().getTooltip().startsWith (c.tooltip));
        EXPECT_TRUE (l.getResetKey().getBounds().isEmpty()) << "the reset key has no place";

        driver.click (l.getDice(), { 9, 9 });
        settleViews();
        ASSERT_EQ (undoNames().size(), 1u);
        EXPECT_EQ (undoNames().front(), c.undo);
    }
}

TEST_F (StepLanes, WithEveryStepLockedRerollsAndResetsRecordNothing)
{
    // Holds an accent, a slide, a tie and a rest, so each lane has something that a reset or
    // reroll would change if the locks did not hold.
    load ("24a 26s - 28a . 30");
    processor().setLocks (0, everyStepLocked());
    settleViews();
    processor().currentHistory().clear();

    for (int kind = 0; kind < 3; ++kind)
    {
        // A plain click rerolls and an Alt-click resets, so both ways are tried on each lane.
        driver.click (lane (kind).getDice(), { 9, 9 });
        driver.click (lane (kind).getDice(), { 9, 9 }, UiDriver::alt);
    }
    driver.click (grid->getDice(), { 9, 9 });
    settleViews();
    EXPECT_EQ (steps(), padded ("24a 26s - 28a . 30"));
    EXPECT_TRUE (undoNames().empty());
}

TEST_F (StepLanes, AMuteDragMutesARunThatTheRollShowsHollow)
{
    load ("24 24 24 24 24 24 24 24");
    dragOver (*muteLane, { 3, 4, 5, 6 });
    // Steps 3 to 6 are bits 2 to 5.
    EXPECT_EQ (processor().getMuteMask (0), 0b111100u);
    EXPECT_EQ (roll->getMuteMask(), 0b111100u);
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Mute" });
    EXPECT_EQ (steps(), padded ("24 24 24 24 24 24 24 24")) << "muted notes stay in the pattern";

    const auto image = qarn::test::writeSnapshot (*roll, "roll-muted-1086x301");
    const auto y = rowY (0);
    // Off the cross that marks each muted step.
    EXPECT_TRUE (qarn::test::pixelNear (image, stepX (4) - 15, y, qarn::ui::PanelPalette::gridBackground, 8)) << "hollow";
    EXPECT_FALSE (qarn::test::pixelNear (image, stepX (2) - 15, y, qarn::ui::PanelPalette::gridBackground, 40)) << "filled";

    // A press on a muted step unmutes; the drag writes that to every step it passes, and going
    // back does not restore them.
    dragOver (*muteLane, { 4, 5, 4 });
    // Steps 4 and 5, bits 3 and 4, are cleared from 0b111100, which leaves steps 3 and 6.
    EXPECT_EQ (processor().getMuteMask (0), 0b100100u);
    EXPECT_EQ (undoNames().back(), "Unmute");

    // A refresh while a drag runs does not take back the lane's own mask.
    driver.press (*muteLane, laneCell (1));
    // Hands in an empty mask in mid-drag, as a refresh might. The lane has to keep the bit it has
    // just set, or the release would lose the mute.
    muteLane->setPattern (processor().getEditedPattern(), 0);
    EXPECT_EQ (muteLane->getMuteMask() & 1u, 1u);
    driver.release (*muteLane, laneCell (1));
    settleViews();
    EXPECT_EQ (processor().getMuteMask (0), 0b100101u);

    // Alt makes no difference; a press left of the cells none.
    clickStep (*muteLane, 1, UiDriver::alt);
    driver.click (*muteLane, { 40, laneHeight / 2 });
    settleViews();
    // The Alt-click unmuted step 1 as a plain click would, taking 0b100101 back to 0b100100.
    EXPECT_EQ (processor().getMuteMask (0), 0b100100u);
}

TEST_F (StepLanes, TheMuteMenuMutesAStepOrUnmutesEveryStep)
{
    load ("24 . 28");
    // The second row is off while the mask is empty, and the first names the opposite of the
    // step's present state.
    EXPECT_EQ (rightClick (*muteLane, 3), (std::vector<std::string> { "# Step 3", "1 Mute this step", "2 Unmute every step (off)" }));
    choose (1);
    EXPECT_EQ (processor().getMuteMask (0), 0b100u);
    // Step 2 is a rest; it can be muted all the same.
    rightClick (*muteLane, 2);
    choose (1);
    EXPECT_EQ (processor().getMuteMask (0), 0b110u);
    EXPECT_EQ (rightClick (*muteLane, 3), (std::vector<std::string> { "# Step 3", "1 Unmute this step", "2 Unmute every step" }));
    choose (2);
    EXPECT_EQ (processor().getMuteMask (0), 0u);
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Mute step", "Mute step", "Unmute every step" }));

    // Takes back only the last entry, "Unmute every step", so both single mutes return together.
    processor().undo();
    settleViews();
    EXPECT_EQ (muteLane->getMuteMask(), 0b110u) << "undo brings the mask back";
    EXPECT_EQ (linesOf (menus.shown.back())[0], "# Step 3");
    EXPECT_TRUE (muteLane->getTooltip().startsWith ("Mute: click a step to silence it"));
}
