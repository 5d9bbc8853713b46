// What the octave grid, the roll and the four lanes draw stacked at one x and width: cell edges
// on the roll's columns, locked and muted cells, the play column, the rows past the step count,
// and the label columns.
#include "ui/pattern/PatternViewsFixture.h"

using namespace qarn::ui;
using qarn::test::brightestIn;
using qarn::test::over;
using qarn::test::pixelNear;

namespace
{
    using P = PanelPalette;

    bool differs (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance || std::abs (a.getBlue() - b.getBlue()) > tolerance;
    }

    /** The first x from x0 up to x1 whose pixel on row y is not the background, or -1. */
    int firstInk (const juce::Image& image, int x0, int x1, int y)
    {
        for (int x = x0; x <= x1; ++x)
            if (differs (image.getPixelAt (x, y), P::gridBackground, 4))
                return x;
        return -1;
    }

    /** Whether one of the pixels from x to x + 8 on row y is near the colour: the hatch of the
        steps past the end crosses some of them. */
    bool nearOnSomeOf (const juce::Image& image, int x, int y, juce::Colour colour)
    {
        for (int i = 0; i < 9; ++i)
            if (pixelNear (image, x + i, y, colour, 3))
                return true;
        return false;
    }
}

class PatternViewsSnapshot : public qarn::test::PatternViewsFixture
{
protected:
    /** The view's top in the board. */
    static int laneTop (int lane) { return lanesY + lane * laneHeight; }
    /** x in the board of a view's local x. */
    static int boardX (float x) { return 5 + static_cast<int> (std::floor (x)); }
};

TEST_F (PatternViewsSnapshot, GridRollAndLanesShareTheRollsColumnsWithLockedAndMutedCells)
{
    // Steps: 1 a locked accent; 3 a tie; 4 a muted accented note; 5 a muted rest; 6 an octave
    // lock; 9 a whole-step lock; 14 steps play.
    load ("24a 26s - 31a . 28 36as 12 - 19 . 40 24 24a", 14);
    qarn::domain::StepLocks locks;
    locks.accent = 0b1;
    locks.octave = 0b100000;
    locks.setStep (8, true);
    processor().setLocks (0, locks);
    processor().setMuteMask (0, 0b11000);
    settleViews();
    for (auto* view : std::initializer_list<juce::Component*> { grid.get(), roll.get(), &lane (0), &lane (1), &lane (2), muteLane.get() })
        EXPECT_EQ (view->getX(), 5) << "one x";
    grid->setPlayStep (6);
    for (int k = 0; k < 3; ++k)
        lane (k).setPlayStep (6);
    muteLane->setPlayStep (6);
    roll->setPlayStep (6);

    const auto image = qarn::test::writeSnapshot (board, "pattern-views-1096x500");
    const auto columns = roll->columns();
    ASSERT_FLOAT_EQ (columns.stepWidth, 62.875f);

    // Every view's cells start 4 px into the roll's step columns, whose lines the roll draws.
    const auto gridBottomRow = gridY + juce::roundToInt (4.5 * gridHeight / 5.0);
    const auto muteMiddle = laneTop (3) + laneHeight / 2;
    const auto rollTopRow = rollY + rowY (12);
    for (int i = 0; i < 14; ++i)
    {
        // Skipped: the play column (step 7); in the grid the badges of its locks (steps 6 and 9)
        // and the ties (step 3), whose cells join the one before. Within 1.5 px: antialiasing.
        SCOPED_TRACE (i + 1);
        if (i == 6)
            continue;
        const auto cellLeft = 5.0f + columns.stepX (i) + 4.0f;
        const auto x0 = boardX (columns.stepX (i)) + 1;
        if (i != 2 && i != 5 && i != 8)
        {
            EXPECT_NEAR (firstInk (image, x0, x0 + 8, gridY + gridHeight / 2), cellLeft, 1.5) << "grid";
            EXPECT_NEAR (firstInk (image, x0, x0 + 8, gridBottomRow), cellLeft, 1.5) << "grid, bottom row";
        }
        EXPECT_NEAR (firstInk (image, x0, x0 + 8, muteMiddle), cellLeft, 1.5) << "mute lane";
        EXPECT_FALSE (differs (image.getPixelAt (boardX (columns.stepX (i)), rollTopRow), i % 4 == 0 ? P::gridBeatLine : P::gridLine, 3))
            << "the roll's column line";
    }

    // The accent lane: step 1 locked (dimmed, hatched, red outline), step 4 plain, step 5 a dash.
    const auto accentTop = laneTop (0);
    const auto cellOf = [&] (int lane, int step)
    {
        auto cell = lane < 3 ? this->lane (lane).cellArea (step) : muteLane->cellArea (step);
        return cell.translated (5.0f, static_cast<float> (laneTop (lane))).toNearestInt();
    };
    const auto locked = cellOf (0, 0), plain = cellOf (0, 3);
    EXPECT_TRUE (pixelNear (image, locked.getCentreX(), accentTop, P::lockRed, 60)) << "the lock's outline above the cell";
    EXPECT_FALSE (pixelNear (image, plain.getCentreX(), accentTop, P::lockRed, 60));
    EXPECT_TRUE (pixelNear (image, plain.getX() + 3, plain.getCentreY(), P::noteAccent, 3));
    const auto under = qarn::test::darkestIn (image, locked.reduced (3, 3).withWidth (10));
    EXPECT_FALSE (differs (under, lockDimmed (P::noteAccent), 4)) << "dimmed under its hatch";
    const auto dash = cellOf (0, 4);
    EXPECT_TRUE (pixelNear (image, dash.getCentreX(), accentTop + laneHeight / 2, P::gridLine.brighter (0.5f), 3));
    EXPECT_TRUE (pixelNear (image, dash.getX() + 3, accentTop + laneHeight / 2, P::gridBackground, 3));

    // The ties lane shows the tie on step 3; the slides lane the slides of steps 2 and 7.
    EXPECT_TRUE (pixelNear (image, cellOf (2, 2).getX() + 3, laneTop (2) + laneHeight / 2, P::amber, 3));
    EXPECT_TRUE (pixelNear (image, cellOf (1, 1).getX() + 3, laneTop (1) + laneHeight / 2, P::noteSlide, 3));

    // The mute lane: the muted note light, the muted rest grey, the rest outlined.
    EXPECT_TRUE (pixelNear (image, cellOf (3, 3).getX() + 3, muteMiddle, P::gridInk, 3));
    EXPECT_TRUE (pixelNear (image, cellOf (3, 4).getX() + 3, muteMiddle, P::gridInkDim, 3));
    EXPECT_TRUE (pixelNear (image, cellOf (3, 5).getX() + 3, muteMiddle, P::gridBackground, 3));

    // The roll draws the muted note hollow; the grid badges the octave lock of step 6 and of the
    // locked step 9.
    EXPECT_TRUE (pixelNear (image, 5 + stepX (4) - 15, rollY + rowY (7), P::gridBackground, 8));
    for (const auto step : { 5, 8 })
        EXPECT_TRUE (pixelNear (image, boardX (columns.stepX (step) + 30.0f), gridY + 1, P::lockRed, 60)) << step + 1;
    EXPECT_FALSE (pixelNear (image, boardX (columns.stepX (4) + 30.0f), gridY + 1, P::lockRed, 60));

    // The play column veils the gaps of step 7 in every view.
    const auto gap = boardX (columns.stepX (6)) + 2;
    const auto veiled = over (P::gridBackground, P::white.withAlpha (0.07f));
    EXPECT_TRUE (pixelNear (image, gap, gridY + gridHeight / 2, veiled, 2));
    EXPECT_TRUE (pixelNear (image, gap, muteMiddle, veiled, 2));
    EXPECT_TRUE (pixelNear (image, boardX (columns.stepX (7)) + 2, muteMiddle, P::gridBackground, 2));

    // Steps 15 and 16 lie past the step count in every view.
    const auto dimmed = over (P::gridBackground, P::gridOutside);
    for (const auto y : { laneTop (0) + 10, laneTop (3) + 10 })
        EXPECT_TRUE (nearOnSomeOf (image, boardX (columns.stepX (14)) + 20, y, dimmed)) << y;
    EXPECT_TRUE (nearOnSomeOf (image, boardX (columns.stepX (15)) + 2, gridY + gridHeight / 2, over (P::gridRow, P::gridOutside)) || nearOnSomeOf (image, boardX (columns.stepX (15)) + 2, gridY + gridHeight / 2, dimmed));
}

TEST_F (PatternViewsSnapshot, TheGridsLabelColumnNamesTheRowsAndMarksTheAllowedOctaves)
{
    load ("24 36 12");
    const auto image = qarn::test::writeSnapshot (*grid, "octave-grid-1086x65");

    // Rows 1 to 3 allowed by default: their squares are filled, rows 0 and 4 only outlined.
    const auto rh = gridHeight / 5.0;
    const auto rowColour = [] (int r)
    { return P::octaveRows[static_cast<std::size_t> (r + 1)]; };   // by row + 1, from the row below C0
    for (int r = 0; r < 5; ++r)
    {
        SCOPED_TRACE (r);
        const auto y = juce::roundToInt ((4 - r + 0.5) * rh);
        const auto filled = r >= 1 && r <= 3;
        EXPECT_EQ (pixelNear (image, 50, y, rowColour (r), 4), filled);
        EXPECT_EQ (grid->isAllowed (r), filled);
    }

    // The names end right at x 43 and grow dim when the octave is not allowed.
    const auto nameInk = [&] (int r)
    {
        const auto y = juce::roundToInt ((4 - r) * rh);
        return brightestIn (image, { 28, y + 2, 16, juce::roundToInt (rh) - 4 });
    };
    EXPECT_GT (nameInk (2).getPerceivedBrightness(), nameInk (4).getPerceivedBrightness() + 0.1f);
    EXPECT_TRUE (pixelNear (image, 45, juce::roundToInt (2.5 * rh), P::gridBackground, 2));

    // The note cells: C2 on step 1 in row 2, C3 on step 2 in row 3, C1 on step 3 in row 1, each
    // in its row's colour; the rests after it outlined in C1's row.
    const auto columns = roll->columns();
    for (const auto& [step, row] : { std::pair { 0, 2 }, std::pair { 1, 3 }, std::pair { 2, 1 } })
    {
        const auto x = juce::roundToInt (columns.stepX (step) + 8.0f);
        EXPECT_TRUE (pixelNear (image, x, juce::roundToInt ((4 - row + 0.5) * rh) - 3, rowColour (row), 4)) << step;
    }
    const auto restCell = grid->cellArea (3, 1).toNearestInt();
    EXPECT_TRUE (pixelNear (image, restCell.getX(), restCell.getCentreY(), rowColour (1), 40));
    EXPECT_TRUE (pixelNear (image, restCell.getCentreX(), restCell.getCentreY(), P::gridRow, 2));
}
