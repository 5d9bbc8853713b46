// The octave grid and the lanes at sizes with no step area or no height, with note bytes no note
// may hold, one step, odd bands, roots and kinds: they paint, presses where there is nothing to
// press write nothing, and no byte changes that a gesture did not move.
#include "ui/pattern/PatternViewsFixture.h"

#include "ui/kit/PanelPalette.h"

#include <limits>

using namespace qarn::ui;
using qarn::test::padded;
using qarn::test::paintInto;
using qarn::test::pixelNear;
using qarn::test::sketch;
using qarn::test::UiDriver;

class PatternViewsBadInput : public qarn::test::PatternViewsFixture
{
protected:
    PatternViewsBadInput() { showOnDesktop(); }

    /** A press, a drag and a release straight to the view. */
    void gesture (juce::Component& view, juce::Point<int> from, juce::Point<int> to, int modifiers = UiDriver::left)
    {
        view.mouseDown (driver.eventFor (view, from, modifiers));
        view.mouseDrag (driver.eventFor (view, to, modifiers, 1, from));
        view.mouseUp (driver.eventFor (view, to, modifiers, 1, from));
        settleViews();
    }

    std::vector<juce::Component*> views() { return { grid.get(), &lane (0), &lane (1), &lane (2), muteLane.get() }; }
};

TEST_F (PatternViewsBadInput, WithoutAStepAreaOrAHeightNothingIsWrittenAndEverythingPaints)
{
    load ("24 26 - 28a");
    const auto before = processor().getEditedPattern();
    const auto bandsBefore = processor().getOctaveBands (0);

    const struct
    {
        const char* name;
        int rollWidth, viewHeight;
    } sizes[] = {
        { "no size at all", 0, 0 },
        { "a roll narrower than its key column", 60, 21 },
        { "a roll exactly as wide as the key column", 80, 21 },
        { "a step area but no height", 1086, 0 },
        { "one pixel of step area", 96, 1 },
    };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        roll->setSize (size.rollWidth, height);
        for (auto* view : views())
        {
            view->setSize (size.rollWidth, size.viewHeight);
            paintInto (*view);

            // The grid's label column works at any width; only its step area is gone.
            const auto xs = view == grid.get() ? std::vector<int> { 80, 81, 95, 200, 1085, 5000 }
                                               : std::vector<int> { 0, 40, 79, 80, 81, 95, 200, 1085, 5000 };
            for (const auto x : xs)
                for (const auto y : { 0, 5, 30 })
                {
                    gesture (*view, { x, y }, { x + 300, y + 40 });
                    gesture (*view, { x, y }, { x - 300, y }, UiDriver::left | UiDriver::alt);
                }
        }

        // A step a pixel wide is a step area and may be written; the other sizes have none.
        if (size.rollWidth <= 80 || size.viewHeight == 0)
        {
            EXPECT_EQ (processor().getEditedPattern(), before);
            EXPECT_EQ (processor().getOctaveBands (0), bandsBefore);
            EXPECT_EQ (processor().getLocks (0), qarn::domain::StepLocks {}) << "no Alt-click locked anything";
            EXPECT_EQ (processor().getMuteMask (0), 0u);
            EXPECT_TRUE (undoNames().empty());
        }
        load (before);
        processor().setOctaveBands (0, bandsBefore);
        processor().setLocks (0, {});
        processor().setMuteMask (0, 0);
        processor().currentHistory().clear();
        settleViews();
    }
}

TEST_F (PatternViewsBadInput, NoteBytesBeyondC4CountAsC4AndKeepTheirBytesUntilMoved)
{
    // Step 1: byte 60 (beyond C4); step 3: C2 with bit 7 set; step 5: C#4 with bit 7.
    auto pattern = sketch ("60 . 24 . 24");
    auto steps = qarn::domain::unpackSteps (pattern);
    steps[2].note = 0x80 | 24;
    steps[4].note = 0x80 | 49;
    pattern = qarn::domain::packSteps (pattern, steps);
    load (pattern);

    EXPECT_FALSE (grid->getUpKey().isEnabled()) << "60 counts as 48";
    EXPECT_TRUE (grid->getDownKey().isEnabled());
    const auto image = qarn::test::writeSnapshot (*grid, "octave-grid-raw-bytes-1086x65");
    EXPECT_TRUE (pixelNear (image, stepX (1) - 20, juce::roundToInt (0.5 * gridHeight / 5.0), PanelPalette::octaveRows[5], 4))
        << "step 1 in row 4, C4's";

    const auto noteByte = [this] (int step)
    { return static_cast<int> (qarn::domain::unpackSteps (processor().getEditedPattern())[static_cast<std::size_t> (step)].note); };

    // Clicks on the rows the notes are in change no byte.
    for (const auto& [step, row] : { std::pair { 1, 4 }, std::pair { 3, 2 }, std::pair { 5, 4 } })
        driver.click (*grid, gridCell (step, row));
    settleViews();
    EXPECT_EQ (noteByte (0), 60);
    EXPECT_EQ (noteByte (2), 0x80 | 24);
    EXPECT_EQ (noteByte (4), 0x80 | 49);
    EXPECT_TRUE (undoNames().empty());

    // A whole-pattern move to the row a note is in leaves that byte too.
    grid->setAllStepsToRow (2, "All steps to C2");
    settleViews();
    EXPECT_EQ (noteByte (0), 24) << "moved: a plain pitch";
    EXPECT_EQ (noteByte (2), 0x80 | 24) << "not moved: its byte";
    EXPECT_EQ (noteByte (4), 24);

    // Flags set on it by the lanes keep the byte as well.
    load (pattern);
    driver.click (lane (StepLane::accents), laneCell (3));
    settleViews();
    EXPECT_EQ (noteByte (2), 0x80 | 24);
    EXPECT_TRUE (lane (StepLane::accents).flagAt (processor().getEditedPattern(), 2));

    driver.click (*grid, gridCell (3, 3));
    settleViews();
    EXPECT_EQ (noteByte (2), 36) << "moved an octave: bit 7 goes";
}

TEST_F (PatternViewsBadInput, OneStepPaintsTheOthersAsPastTheEndInEveryView)
{
    load ("24a", 1);
    const auto image = qarn::test::writeSnapshot (board, "pattern-views-one-step-1096x500");
    const auto dimmed = qarn::test::over (PanelPalette::gridBackground, PanelPalette::gridOutside);
    const auto columns = roll->columns();
    for (int lane = 0; lane < 4; ++lane)
    {
        SCOPED_TRACE (lane);
        const auto y = lanesY + lane * laneHeight + 2;
        auto found = false;
        for (int dx = 0; dx < 9 && ! found; ++dx)
            found = pixelNear (image, 5 + juce::roundToInt (columns.stepX (8)) + 20 + dx, y, dimmed, 3);
        EXPECT_TRUE (found) << "the veil past the end";
    }
    EXPECT_TRUE (pixelNear (image, 5 + stepX (1) - 15, lanesY + laneHeight / 2, PanelPalette::noteAccent, 3)) << "step 1 plays";

    // A click past the end still edits the step: it is kept, and plays when the count grows.
    driver.click (lane (StepLane::accents), laneCell (2));
    settleViews();
    EXPECT_EQ (steps(), padded ("24a"));
}

TEST_F (PatternViewsBadInput, OddBandsRootsMasksAndKindsAreHeldToTheirRanges)
{
    load ("24 . 28");
    auto bands = qarn::domain::SlotEditState {}.octaveBands;
    bands[1] = 100;
    bands[3] = -100;
    bands[4] = std::numeric_limits<std::int8_t>::min();
    processor().setOctaveBands (0, bands);
    settleViews();
    paintInto (*grid);
    driver.click (*grid, gridCell (4, 3));
    settleViews();
    EXPECT_EQ (processor().getOctaveBands (0)[3], 3);

    grid->setScale ({ 27, 0 });
    EXPECT_EQ (grid->getRoot(), 11);
    grid->setScale ({ -5, 0 });
    EXPECT_EQ (grid->getRoot(), 0);
    qarn::domain::RandomizerSettings everyBit;
    everyBit.randomOctaves = 0xff;
    grid->setRandomizerSettings (everyBit);
    for (int row = -1; row <= 4; ++row)
        EXPECT_TRUE (grid->isAllowed (row)) << row;
    EXPECT_FALSE (grid->isAllowed (5));
    EXPECT_FALSE (grid->isAllowed (-2));
    paintInto (*grid);

    for (const auto& [kind, expected] : { std::pair { -3, 0 }, std::pair { 7, 2 } })
    {
        StepLane odd (processor(), *roll, kind);
        EXPECT_EQ (odd.getKind(), expected);
        odd.setSize (width, laneHeight);
        paintInto (odd);
    }
    grid->setPlayStep (99);
    lane (0).setPlayStep (-42);
    muteLane->setPlayStep (16);
    paintInto (*grid);
    paintInto (lane (0));
    paintInto (*muteLane);
}
