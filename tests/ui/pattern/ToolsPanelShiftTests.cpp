// The tools panel's shift arrows and revert: rotation within the step count, transposition by
// semitones and by scale degree with their limits, the run that revert undoes, and bit 7.
#include "ui/pattern/ToolsPanelFixture.h"

using namespace qarn::ui;
using qarn::test::majorMask;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;

namespace
{

    // Takes the pattern by value and returns the altered copy. Only the given entry changes: a
    // note of 24 becomes 24 | 0x80 = 152.
    qarn::domain::Pattern withHighBit (qarn::domain::Pattern pattern, std::size_t entry)
    {
        pattern.entries[entry].note = static_cast<std::uint8_t> (pattern.entries[entry].note | 0x80);
        return pattern;
    }
}

class ToolsPanelShift : public qarn::test::ToolsPanelFixture
{
protected:
    /** Presses an arrow as the user does. */
    void press (const char* arrow)
    {
        // triggerClick() posts the click instead of running it, so settle() must follow before a
        // test reads the pattern. A disabled button ignores the posted click.
        button (arrow).triggerClick();
        settle();
    }
};

// Rotation wraps within stepCount: with 5, the 31 in the fifth entry comes round to the first
// while 36 and 38 stay put. Transposition is all or nothing: a single 48 blocks a press up, a
// single 0 a press down. By degree, 30 is outside the major scale and goes to the next scale note
// in the arrow's direction, 31 or 29.
TEST_F (ToolsPanelShift, EachPressMovesThePlayedStepsOrNotesAsOneNamedStep)
{
    panel();
    const struct
    {
        const char* arrow;
        bool byScale;
        // Entries from this index on are neither moved nor held against the limits: with 8 steps,
        // the 48 in the ninth entry does not stop 24 and 30 from going up.
        int stepCount;
        const char* before;
        const char* after;   // empty: unchanged, and no undo step
        const char* undo;
    } cases[] = {
        { "shiftRight", false, 5, "24 26 28 29 31 36 38", "31 24 26 28 29 36 38", "Shift right" },
        { "shiftLeft", false, 5, "24 26 28 29 31 36 38", "26 28 29 31 24 36 38", "Shift left" },
        { "shiftRight", false, 1, "24 26", "", "" },
        { "shiftRight", false, 4, "24 - . 28", "28 24 - .", "Shift right" },
        { "shiftUp", false, 16, "24 - . 31a", "25 - . 32a", "Transpose up" },
        { "shiftUp", false, 16, "24 48 - .", "", "" },
        { "shiftDown", false, 16, "0 30", "", "" },
        { "shiftDown", false, 16, "- . 1", "- . 0", "Transpose down" },
        { "shiftUp", false, 8, "24 30 . . . . . . 48", "25 31 . . . . . . 48", "Transpose up" },
        { "shiftUp", false, 16, ". . -", "", "" },
        { "shiftUp", true, 16, "24 28 30", "26 29 31", "Transpose up a degree" },
        { "shiftDown", true, 16, "24 28 30", "23 26 29", "Transpose down a degree" },
        { "shiftUp", true, 16, "24 48 36", "", "" },
        { "shiftDown", true, 16, "0 24", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.arrow) + " " + c.before);
        changeSettings ([&c] (auto& t)
                        {
            t.byDegree = c.byScale;
            t.scaleMask = c.byScale ? majorMask : 4095; });
        // Empties the history left by the row before, so that canUndo() below answers for this
        // press alone.
        while (processor().undo())
            ;
        usePattern (sketch (c.before, c.stepCount));

        press (c.arrow);

        const auto unchanged = juce::String (c.after).isEmpty();
        EXPECT_EQ (sketchOf (edited()), padded (unchanged ? c.before : c.after));
        EXPECT_EQ (edited().stepCount, c.stepCount);
        EXPECT_EQ (processor().canUndo(), ! unchanged);
        EXPECT_EQ (processor().canUndo() ? processor().undoText() : juce::String(), c.undo);
    }
}

// An empty mask offers no degree to move to, so both arrows must leave the notes alone and add no
// undo step.
TEST_F (ToolsPanelShift, ByDegreeWithNoScaleDoesNothing)
{
    panel();
    changeSettings ([] (auto& t)
                    {
        t.byDegree = true;
        t.fitNotes = false;
        t.scaleMask = 0; });
    usePattern (sketch ("24 26"));
    press ("shiftUp");
    press ("shiftDown");
    EXPECT_EQ (sketchOf (edited()), padded ("24 26"));
    EXPECT_FALSE (processor().canUndo());
}

TEST_F (ToolsPanelShift, RevertGoesBackToBeforeTheRunAsOneStepAndTheRunGoesOnAfterIt)
{
    panel();
    usePattern (sketch ("24 26 28 29", 4));
    EXPECT_FALSE (button ("revert").isEnabled());

    press ("shiftRight");
    press ("shiftUp");
    press ("shiftRight");
    EXPECT_TRUE (button ("revert").isEnabled());
    // The three presses give 29 24 26 28, then 30 25 27 29, then 29 30 25 27. Revert has to skip
    // back over all of them, while one undo of that revert must return exactly here.
    const auto afterThird = edited();

    press ("revert");
    EXPECT_EQ (sketchOf (edited()), padded ("24 26 28 29"));
    EXPECT_EQ (processor().undoText(), "Reset shifts");
    EXPECT_FALSE (button ("revert").isEnabled()) << "nothing left to revert";

    press ("shiftLeft");
    EXPECT_TRUE (button ("revert").isEnabled()) << "the run goes on from the restored pattern";
    press ("revert");
    EXPECT_EQ (sketchOf (edited()), padded ("24 26 28 29"));

    processor().undo();   // the second revert
    processor().undo();   // the shift after the first
    processor().undo();   // the first revert
    settle();
    EXPECT_EQ (edited(), afterThird) << "undoing the revert comes back to after the third press";
}

TEST_F (ToolsPanelShift, AnEditElsewhereEndsTheRun)
{
    panel();
    usePattern (sketch ("24 26"));
    press ("shiftUp");
    ASSERT_TRUE (button ("revert").isEnabled());

    processor().editPattern (sketch ("24 26 31"), "Paint notes");   // an edit in the roll
    settle();
    EXPECT_FALSE (button ("revert").isEnabled());
    // The button is disabled, so this press does nothing: the newest undo step is still the edit,
    // and its 31 is not thrown away.
    press ("revert");
    EXPECT_EQ (processor().undoText(), "Paint notes");
}

// Rotation carries the whole byte, so 152 reaches the other entry unchanged. Transposition starts
// from the low seven bits: 152 counts as 24 and becomes 25, not 153.
TEST_F (ToolsPanelShift, ANoteFromTheUnitLosesBit7OnlyWhenItIsTransposed)
{
    panel();
    usePattern (withHighBit (sketch ("24 26", 2), 0));

    press ("shiftRight");
    EXPECT_EQ (edited().entries[0].note, 26);
    EXPECT_EQ (edited().entries[1].note, 24 | 0x80) << "moved in time: the byte is kept";

    press ("shiftUp");
    EXPECT_EQ (edited().entries[0].note, 27);
    EXPECT_EQ (edited().entries[1].note, 25) << "transposed: a plain pitch";
}
