// The piano roll's geometry at 1086 x 301 and its rows: where steps, rows and notes lie, what a
// point hits, and which rows the fold keeps.
#include "ui/pattern/RollFixture.h"

#include "ui/support/RepaintCounter.h"

using namespace qarn::ui;

class RollGeometry : public qarn::test::RollFixture
{
};

TEST_F (RollGeometry, StepsRowsAndNotesLieWhereTheGridPutsThem)
{
    EXPECT_EQ (roll->gridBounds(), juce::Rectangle<float> (80.0f, 26.0f, 1006.0f, 275.0f));
    EXPECT_FLOAT_EQ (roll->stepWidth(), 62.875f);
    EXPECT_FLOAT_EQ (roll->rowHeight(), 275.0f / 13.0f);

    const struct
    {
        float y;
        int row;
    } rows[] = { { -50.0f, 12 }, { 10.0f, 12 }, { 26.0f, 12 }, { 205.8f, 4 }, { 300.9f, 0 }, { 900.0f, 0 } };
    for (const auto& r : rows)
        EXPECT_EQ (roll->rowAtY (r.y), r.row) << r.y << ": above the grid the top row, below it the bottom row";
    EXPECT_FLOAT_EQ (roll->rowCentreY (4), 26.0f + 8.5f * 275.0f / 13.0f);

    load (". . 28 - -");
    const auto span = roll->getSpans()[0];
    EXPECT_EQ (roll->displayRow (span), 4);
    const auto rect = roll->noteRect (span);
    EXPECT_FLOAT_EQ (rect.getX(), 80.0f + 2.0f * 62.875f);
    EXPECT_FLOAT_EQ (rect.getWidth(), 3.0f * 62.875f);

    // The right edge: the last min(35 % of the width, 8 px).
    const auto y = rect.getCentreY();
    EXPECT_TRUE (roll->hitTestNote ({ rect.getX() + 1.0f, y }).span.has_value());
    EXPECT_FALSE (roll->hitTestNote ({ rect.getX() + 1.0f, y }).onRightEdge);
    EXPECT_FALSE (roll->hitTestNote ({ rect.getRight() - 8.0f, y }).onRightEdge);
    EXPECT_TRUE (roll->hitTestNote ({ rect.getRight() - 7.5f, y }).onRightEdge);
    EXPECT_FALSE (roll->hitTestNote ({ rect.getRight(), y }).span.has_value());
    EXPECT_FALSE (roll->hitTestNote ({ rect.getX() + 1.0f, rect.getY() - 1.0f }).span.has_value());

    // Row values are the root's semitones in each step's octave row, folded into 0..48.
    EXPECT_EQ (roll->pitchForRow (4, 2), 28);
    EXPECT_EQ (roll->pitchForRow (12, 4), 48) << "C5 folds to C4";
    EXPECT_EQ (roll->pitchForRow (3, -1), 3);
}

TEST_F (RollGeometry, TheFoldKeepsTheScalesRowsOrAllWhenItWouldKeepNone)
{
    const struct
    {
        int root;
        std::uint16_t mask;
        std::vector<int> rows;
    } cases[] = {
        { 0, 0xab5, { 12, 11, 9, 7, 5, 4, 2, 0 } },   // C major: row 12 with its root
        { 2, 0x6ac, { 10, 9, 7, 5, 3, 2 } },          // no root: no rows 0 and 12
        { 0, 0x000, { 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        setScale (c.root, c.mask, true);
        load ("24 25 26");
        EXPECT_EQ (roll->getRows(), c.rows);
        if (c.mask == 0)
        {
            EXPECT_EQ (roll->getHiddenNotes(), 0);
        }
    }

    setScale (0, 0xab5, false);
    EXPECT_EQ (roll->getRows().size(), 13u) << "without the fold every row shows";
}

TEST_F (RollGeometry, ThePlayColumnRepaintsOnlyWhenItMoves)
{
    roll->setVisible (true);   // repaints of a hidden component are dropped
    auto& repaints = qarn::test::RepaintCounter::attachTo (*roll);
    repaints.take();
    roll->setPlayStep (3);
    EXPECT_EQ (repaints.take(), 1) << "the new column only";
    roll->setPlayStep (3);
    EXPECT_EQ (repaints.take(), 0);
    roll->setPlayStep (4);
    EXPECT_EQ (repaints.take(), 2) << "the old and the new column";
    roll->setPlayStep (-1);
    EXPECT_EQ (repaints.take(), 1);

    roll->setPattern (roll->getPattern());
    roll->showLocks (roll->getLocks());
    roll->setMuteMask (roll->getMuteMask());
    roll->setScale (roll->getScale(), roll->isFolded());
    EXPECT_EQ (repaints.take(), 0) << "unchanged values repaint nothing";
}
