// The piano roll's pointer gestures through the desktop peer: what each press and drag writes,
// the one undo step it leaves (none when nothing changed) and the selection after it.
#include "ui/pattern/RollFixture.h"

#include <functional>

using namespace qarn::ui;
using qarn::test::padded;
using qarn::test::UiDriver;

// Puts the roll on the desktop and drives it with real pointer events. Gestures are stored as
// functions, so a table can list them beside the expected pattern, undo names and selection, and
// each runs later on the fixture's own driver and roll.
class RollGestures : public qarn::test::RollFixture
{
protected:
    /** A click, drag or double-click on the roll. */
    using Events = std::function<void (UiDriver&, PianoRoll&)>;

    // Sends a single move event between press and release, so the roll itself has to fill in the
    // steps the pointer skipped. The modifiers are passed with the press only.
    static Events drag (juce::Point<int> from, juce::Point<int> to, int modifiers = 0)
    {
        // Captures by copy, because the function runs after drag has returned and its arguments
        // are gone.
        return [=] (UiDriver& d, PianoRoll& r)
        {
            d.press (r, from, modifiers);
            d.dragTo (r, to);
            d.release (r, to);
        };
    }

    static Events click (juce::Point<int> at, int modifiers = 0)
    {
        return [=] (UiDriver& d, PianoRoll& r)
        { d.click (r, at, modifiers); };
    }

    // Turns step numbers into the roll's selection mask, where step 1 is bit 0: steps 1 and 3 give
    // 0b101. Steps must be 1 or higher, as a lower one would shift by a negative amount.
    static std::uint32_t stepsOf (std::initializer_list<int> oneBased)
    {
        std::uint32_t bits = 0;
        for (auto s : oneBased)
            bits |= 1u << (s - 1);
        return bits;
    }

    /** The note's first step (1-16) clicked, as a musician picks a note. */
    void pick (int step, int row, int modifiers = 0)
    {
        driver.click (*roll, cell (step, row), modifiers);
        settle();
    }

    // As a member of the derived class it is built after the fixture's roll and destroyed before
    // it, so the roll outlives its window.
    qarn::test::OnDesktop window { *roll };
};

TEST_F (RollGestures, EachGestureWritesItsEditAsOneNamedUndoStep)
{
    // The raw points follow from the layout. For { 237, 206 }, (237 - 80) / 62.875 = 2.49 is step
    // 3, and (206 - 26) / 21.15 = 8.51 is the ninth row from the top, row 4, so pitch 24 + 4 = 28.
    // A one-step note on step 1 ends at x = 142.875 and its resize edge is the last 8 px, which is
    // why a press at 140 resizes.
    const struct
    {
        const char* name;
        std::string before;
        Events events;
        std::string after;
        std::vector<std::string> undo;
        std::uint32_t selection;
        // Only the header case that sets the count to 8 gives its own value.
        int stepCount = 16;
    } cases[] = {
        { "a click paints E2 on step 3", "", click ({ 237, 206 }), ". . 28", { "Paint notes" }, stepsOf ({ 3 }) },
        { "a one-event drag paints every step crossed", "", drag ({ 111, 291 }, { 300, 291 }), "24 24 24 24", { "Paint notes" }, stepsOf ({ 4 }) },
        { "a fast drag from step 2 to 9", "", drag (cell (2, 0), cell (9, 0)), ". 24 24 24 24 24 24 24 24", { "Paint notes" }, stepsOf ({ 9 }) },
        { "Ctrl keeps the press row", "", drag (cell (1, 0), cell (4, 7), UiDriver::ctrl), "24 24 24 24", { "Paint notes" }, stepsOf ({ 4 }) },
        { "an Alt-drag draws one long note", "", drag ({ 111, 291 }, { 300, 291 }, UiDriver::alt), "24 - - -", { "Draw note" }, stepsOf ({ 1 }) },
        { "a draw dragged left stays one step", "", drag (cell (5, 0), cell (2, 0), UiDriver::alt), ". . . . 24", { "Draw note" }, stepsOf ({ 5 }) },
        { "the right edge resizes", "24", drag ({ 140, 291 }, { 300, 291 }), "24 - - -", { "Resize note" }, stepsOf ({ 1 }) },
        { "a resize left of the start leaves one step", ". . 24 - -", drag ({ 390, 291 }, cell (1, 0)), ". . 24", { "Resize note" }, stepsOf ({ 3 }) },
        { "a sideways move keeps the pitch", "25", drag (cell (1, 1), cell (4, 1)), ". . . 25", { "Move note" }, stepsOf ({ 4 }) },
        { "a move to another row takes its pitch", "24", drag (cell (1, 0), cell (2, 4)), ". 28", { "Move note" }, stepsOf ({ 2 }) },
        { "a click on a note only selects it", "24 . 28", click (cell (3, 4)), "24 . 28", {}, stepsOf ({ 3 }) },
        { "a double-click deletes the note", "24 . 28", [] (UiDriver& d, PianoRoll& r)
          { d.doubleClick (r, cell (1, 0)); },
          ". . 28",
          { "Delete note" },
          0 },
        { "a header click sets the step count", "24", click ({ 552, 13 }), "24", { "Set step count to 8" }, stepsOf ({}), 8 },
        { "a header click on the last step changes nothing", "24", click ({ stepX (16), 13 }), "24", {}, stepsOf ({}) },
        { "Alt-click in the header locks the step without an undo step", "24", click ({ stepX (2), 13 }, UiDriver::alt), "24", {}, stepsOf ({}) },
        { "a Shift rubber band selects what it touches", "24 . 28 . 31", drag ({ stepX (1) - 25, rowY (8) }, { stepX (3) + 20, rowY (0) + 5 }, UiDriver::shift), "24 . 28 . 31", {}, stepsOf ({ 1, 3 }) },
        { "a click on a key selects the row", "24 28 24", click ({ 30, rowY (0) }), "24 28 24", {}, stepsOf ({ 1, 3 }) },
        { "presses beside the grid do nothing", "24", [] (UiDriver& d, PianoRoll& r)
          {
              d.click (r, { 30, 10 });
              d.click (r, { 70, 13 });
          },
          "24",
          {},
          stepsOf ({}) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (c.before);
        // Clears the selection, so that what is checked below comes from this gesture and not from
        // the case before.
        roll->selectOnly (-1);
        c.events (driver, *roll);
        settle();

        EXPECT_EQ (steps(), padded (c.after));
        EXPECT_EQ (undoNames(), c.undo);
        EXPECT_EQ (roll->getSelection(), c.selection);
        // The step text alone cannot show this: the case that sets 8 steps leaves the notes as
        // they were.
        EXPECT_EQ (processor().getEditedPattern().stepCount, c.stepCount);
        EXPECT_FALSE (roll->isGestureRunning());

        // Undoes until nothing is left, which also covers the cases that record nothing.
        while (processor().undo())
            settle();
        EXPECT_EQ (steps(), padded (c.before)) << "undo brings the pattern back";
        processor().currentHistory().clear();
        // Locks are not part of the undo history, so the Alt-click case has to be reset by hand.
        processor().setLocks (0, {});
    }
}

TEST_F (RollGestures, AltClickLocksANoteWithoutAnUndoStepAndAltDragMovesIt)
{
    load ("24 - . 28");
    driver.click (*roll, cell (2, 0), UiDriver::alt);
    settle();
    // The click was on step 2, the tied part, yet bits 0 and 1 are both set: the lock goes by
    // note, not by the step under the pointer.
    EXPECT_EQ (processor().getLocks (0).note, 0b11u) << "every step of the note";
    EXPECT_TRUE (undoNames().empty());

    driver.click (*roll, cell (1, 0), UiDriver::alt);
    settle();
    EXPECT_EQ (processor().getLocks (0).note, 0u);

    driver.click (*roll, { stepX (2), 13 }, UiDriver::alt);
    // isFullyLocked takes a zero-based step, so 1 is step 2.
    EXPECT_TRUE (processor().getLocks (0).isFullyLocked (1)) << "Alt-click in the header: the whole step";
    driver.click (*roll, { stepX (2), 13 }, UiDriver::alt);
    EXPECT_FALSE (processor().getLocks (0).any());

    // Alt-drag moves the note (a press on a note with Alt is a move) and leaves the lock alone.
    drag (cell (4, 4), cell (6, 4), UiDriver::alt) (driver, *roll);
    settle();
    EXPECT_EQ (steps(), padded ("24 - . . . 28"));
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Move note" });
    EXPECT_EQ (processor().getLocks (0).note, 0u);
}

TEST_F (RollGestures, ShiftClickTogglesANoteAndShiftCtrlBandsAddToTheSelection)
{
    load ("24 . 28 . 31");
    pick (5, 7);
    driver.click (*roll, cell (1, 0), UiDriver::shift);
    EXPECT_EQ (roll->getSelection(), stepsOf ({ 1, 5 }));
    EXPECT_EQ (roll->getAnchor(), 0);

    driver.click (*roll, cell (1, 0), UiDriver::shift);
    EXPECT_EQ (roll->getSelection(), stepsOf ({ 5 }));
    EXPECT_EQ (roll->getAnchor(), 4) << "the anchor moves to what is left";

    // The band covers steps 1 to 3 only. Step 5 lies outside it and stays selected because Ctrl
    // adds to the selection.
    drag ({ stepX (1) - 25, rowY (8) }, { stepX (3) + 20, rowY (0) + 5 }, UiDriver::shift | UiDriver::ctrl) (driver, *roll);
    EXPECT_EQ (roll->getSelection(), stepsOf ({ 1, 3, 5 }));
    EXPECT_TRUE (undoNames().empty());
}

TEST_F (RollGestures, SeveralNotesMovedPastOthersAndBackComeBackWhole)
{
    load ("24 26 . 31 - . 33");
    const auto before = processor().getEditedPattern();
    pick (1, 0);
    driver.click (*roll, cell (2, 2), UiDriver::shift);
    ASSERT_EQ (roll->getSelection(), stepsOf ({ 1, 2 }));

    // Over the two-step G2: it goes while the notes cover it.
    drag (cell (2, 2), cell (4, 2)) (driver, *roll);
    settle();
    EXPECT_EQ (steps(), padded (". . 24 26 . . 33"));
    EXPECT_EQ (roll->getSelection(), stepsOf ({ 3, 4 }));
    EXPECT_EQ (roll->getAnchor(), 3);

    drag (cell (4, 2), cell (2, 2)) (driver, *roll);
    settle();
    // This is a second gesture, so the roll has to remember the covered note beyond the release of
    // the first one.
    EXPECT_EQ (processor().getEditedPattern(), before) << "the covered note is whole again";
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Move notes", "Move notes" }));

    // Two steps out and back in one drag records nothing.
    driver.press (*roll, cell (1, 0));
    driver.dragTo (*roll, cell (3, 0));
    driver.dragTo (*roll, cell (1, 0));
    driver.release (*roll, cell (1, 0));
    settle();
    EXPECT_EQ (undoNames().size(), 2u);
    EXPECT_EQ (processor().getEditedPattern(), before);

    // The drags above rely on a press leaving the whole selection in place, so it can narrow to
    // one note only once the press ends without a move.
    driver.click (*roll, cell (2, 2));
    EXPECT_EQ (roll->getSelection(), stepsOf ({ 2 })) << "a press on one of several that never moves picks it alone";
}

TEST_F (RollGestures, SeveralNotesMoveByScaleDegreesUnlessAltOrAllTwelveNotes)
{
    setScale (0, 0xab5);   // C major
    load ("24 28");
    pick (1, 0);
    driver.click (*roll, cell (2, 4), UiDriver::shift);

    // The pressed note goes from 24 to 26, one degree in C major. The other also goes up one
    // degree, from 28 to 29, which is one semitone and not two.
    drag (cell (1, 0), cell (1, 2)) (driver, *roll);
    settle();
    EXPECT_EQ (steps(), padded ("26 29")) << "one degree up: D2 and F2";

    // Both notes rise by one semitone, to 27 and 30, neither of them in C major: with Alt the
    // scale is not applied.
    drag (cell (1, 2), cell (1, 3), UiDriver::alt) (driver, *roll);
    settle();
    EXPECT_EQ (steps(), padded ("27 30")) << "with Alt by a semitone";

    setScale (0, 0xfff);
    drag (cell (1, 3), cell (1, 4)) (driver, *roll);
    settle();
    EXPECT_EQ (steps(), padded ("28 31")) << "all twelve notes: chromatic";
}

TEST_F (RollGestures, ADoublePressInsideALongNoteBreaksItsTieAsOneUndoStep)
{
    load ("24 - - -");
    // The pressed cell is on row 4, above the note itself, so the first press is a paint. The
    // second takes that paint back and splits the note: each step becomes a note of its own at 24,
    // except step 3, which takes the pressed pitch 28.
    driver.doubleClick (*roll, cell (3, 4));
    settle();

    EXPECT_EQ (steps(), padded ("24 24 28 24"));
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Break tie" }) << "the first press's paint gave way";
    EXPECT_EQ (roll->getSelection(), stepsOf ({ 3 }));

    processor().undo();
    settle();
    EXPECT_EQ (steps(), padded ("24 - - -"));
}

TEST_F (RollGestures, ATieBreakAfterAPaintThatChangedNothingLeavesEarlierStepsAlone)
{
    // C minor pentatonic: a press on the C# row snaps to C, the long note's own pitch.
    setScale (0, 0x4a9);
    load ("24 - - -");
    driver.click (*roll, cell (9, 7));
    settle();
    ASSERT_EQ (undoNames(), std::vector<std::string> { "Paint notes" });

    // The first press paints 24 over a note that is already 24, so it records nothing. The last
    // undo step is then the paint on step 9, and the tie break must not take it back.
    driver.doubleClick (*roll, cell (3, 1));
    settle();

    EXPECT_EQ (steps(), padded ("24 24 24 24 . . . . 31"));
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Paint notes", "Break tie" })) << "the earlier paint is still there";
    processor().undo();
    settle();
    EXPECT_EQ (steps(), padded ("24 - - - . . . . 31"));
}

TEST_F (RollGestures, ASecondPressAfterAnotherEditIsAnOrdinaryPress)
{
    load ("24 - - -");
    driver.click (*roll, cell (3, 4));
    settle();
    processor().editPattern (qarn::test::sketch ("28 - - 31"), "Elsewhere");
    settle();

    // The edited pattern is no longer the one the paint left: the quick second press paints.
    const auto second = driver.eventFor (*roll, cell (3, 2), UiDriver::left, 2);
    roll->mouseDown (second);
    roll->mouseUp (second);
    settle();
    // A paint inside a long note gives the whole note the new pitch, here 28 to 26, and keeps its
    // ties.
    EXPECT_EQ (steps(), padded ("26 - - 31"));
    EXPECT_EQ (undoNames(), (std::vector<std::string> { "Paint notes", "Elsewhere", "Paint notes" }));
}
