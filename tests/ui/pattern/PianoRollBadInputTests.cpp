// The piano roll at sizes with no step area or no grid, with note bytes no note may hold, orphan
// ties and odd step counts: it paints, presses do nothing where there is nothing to press, and
// the steps around a strange one are never touched.
#include "ui/pattern/RollFixture.h"

#include "domain/NoteEdits.h"
#include "domain/PatternText.h"

#include <cmath>
#include <limits>

using namespace qarn::ui;
using qarn::test::padded;
using qarn::test::paintInto;
using qarn::test::sketch;
using qarn::test::UiDriver;

// Calls the roll's mouse handlers directly rather than through a window, so a press arrives even
// at a point outside the roll's bounds, as happens at the tiny sizes below. The tests load a
// pattern, send presses and keys, and compare what the processor holds afterwards.
class RollBadInput : public qarn::test::RollFixture
{
protected:
    /** A press, a drag and a release straight to the roll, with the given click count. */
    void gesture (juce::Point<int> from, juce::Point<int> to, int modifiers = UiDriver::left, int clicks = 1)
    {
        roll->mouseDown (driver.eventFor (*roll, from, modifiers, clicks));
        roll->mouseDrag (driver.eventFor (*roll, to, modifiers, clicks, from));
        roll->mouseUp (driver.eventFor (*roll, to, modifiers, clicks, from));
        // JUCE calls mouseDoubleClick after the mouseUp of the second press, and this keeps that
        // order. The first press of the pair is not sent: the roll sees one press that already
        // carries the count of 2.
        if (clicks > 1)
            roll->mouseDoubleClick (driver.eventFor (*roll, to, modifiers, clicks, from));
        settle();
    }
};

TEST (StepColumns, AreZeroWideWithoutAStepAreaAndHoldEveryIndex)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The key column takes 80 px and the rest is split into 16 steps: (1086 - 80) / 16 = 62.875.
    // At x = 237 that gives 157 / 62.875 = 2.49, so index 2. The area is half open: 1085.9 is
    // inside, 1086 is not. Points outside still get an index from 0 to 15, and a NaN gives 0.
    const struct
    {
        float rollWidth, stepWidth, x;
        int step;
        bool inArea;
    } cases[] = {
        { 0.0f, 0.0f, 100.0f, 0, false },
        { 79.0f, 0.0f, 500.0f, 0, false },
        { 80.0f, 0.0f, 80.0f, 0, false },
        { nan, 0.0f, 100.0f, 0, false },
        { 96.0f, 1.0f, 95.5f, 15, true },
        { 1086.0f, 62.875f, 237.0f, 2, true },
        { 1086.0f, 62.875f, 1085.9f, 15, true },
        { 1086.0f, 62.875f, 1086.0f, 15, false },
        { 1086.0f, 62.875f, 1.0e30f, 15, false },
        { 1086.0f, 62.875f, -1.0e30f, 0, false },
        { 1086.0f, 62.875f, nan, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rollWidth) + " at " + juce::String (c.x));
        const auto columns = StepColumns::forRollWidth (c.rollWidth);
        // Exact comparison works because 62.875 has an exact binary float value.
        EXPECT_EQ (columns.stepWidth, c.stepWidth);
        EXPECT_EQ (columns.stepAtX (c.x), c.step);
        EXPECT_EQ (columns.inStepArea (c.x), c.inArea);
    }
    // Step index 2 spans x 205.75 to 268.625; the rectangle runs from 204 to 271, so it covers the
    // column's fractional edges with room on both sides.
    EXPECT_EQ (StepColumns::forRollWidth (1086.0f).playColumnRepaintArea (2, 301), juce::Rectangle<int> (204, 0, 67, 301));
    // Indices are zero-based, so 16 is one past the last step.
    EXPECT_TRUE (StepColumns::forRollWidth (1086.0f).playColumnRepaintArea (16, 301).isEmpty());
}

TEST_F (RollBadInput, WithoutAStepAreaOrAGridPressesDoNothing)
{
    load ("24 - . 28 . 31");
    const auto before = processor().getEditedPattern();

    // The first four sizes are no wider than the 80 px key column, so they have no step area; the
    // last two are no taller than the 26 px header, so they have steps but no grid height for
    // rows.
    const struct
    {
        int w, h;
    } sizes[] = { { 0, 0 }, { 1, 1 }, { 79, 300 }, { 80, 300 }, { 300, 26 }, { 300, 10 } };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.w) + "x" + juce::String (size.h));
        roll->setSize (size.w, size.h);
        paintInto (*roll);
        EXPECT_GE (roll->getFoldButton().getWidth(), 0);
        if (size.w <= 80)
        {
            EXPECT_EQ (roll->stepAtX (500.0f), 0) << "no step area";
        }
        const auto row = roll->rowAtY (1000.0f);
        EXPECT_TRUE (row >= 0 && row <= 12) << row;

        // The grid's place: right of the key column, below the header.
        for (const auto x : { 80, 100, 400 })
            for (const auto y : { 26, 40, 200, 500 })
                for (const int mods : { UiDriver::left + 0, UiDriver::left | UiDriver::alt, UiDriver::left | UiDriver::shift, UiDriver::right + 0 })
                {
                    gesture ({ x, y }, { x + 200, y + 20 }, mods);
                    gesture ({ x, y }, { x, y }, mods, 2);
                }
        roll->setPlayStep (3);
        roll->setPlayStep (-1);
        paintInto (*roll);
    }

    // Right presses may have opened menus. Each is answered with 0, the result a JUCE popup menu
    // gives when nothing is picked, before the pattern is compared, so an edit made by an answer
    // would show up too.
    for (std::size_t i = 0; i < menus.shown.size(); ++i)
        menus.choose (0);
    EXPECT_EQ (processor().getEditedPattern(), before);
    EXPECT_TRUE (undoNames().empty());
    EXPECT_FALSE (roll->isGestureRunning());
}

TEST_F (RollBadInput, RawNoteBytesAndOrphanTiesNeverTouchTheirNeighbours)
{
    for (const std::uint8_t raw : { std::uint8_t { 0x98 }, std::uint8_t { 0xff } })
    {
        SCOPED_TRACE (static_cast<int> (raw));
        auto pattern = sketch ("0 - . 31a . - . 36s");
        // The step's noteIndex leads to its entry in the packed pattern, where the byte is written
        // directly. Both values, 152 and 255, lie far above 48, the highest pitch the grid
        // reaches.
        pattern.entries[static_cast<std::size_t> (qarn::domain::unpackSteps (pattern)[0].noteIndex)].note = raw;
        load (pattern);
        paintInto (*roll);

        // Steps 4 and 8, the accented and the sliding note, read afresh from the processor on each
        // call. The tie on step 6 follows a rest, so it has no note to belong to.
        const auto neighbours = [this]
        {
            const auto s = qarn::domain::unpackSteps (processor().getEditedPattern());
            return std::vector<qarn::domain::PatternStep> { s[3], s[7] };
        };
        const auto kept = neighbours();

        // The raw note dragged along its row stays where it is: no pitch it could take.
        const auto raw0 = roll->noteRect (roll->getSpans()[0]).getCentre().toInt();
        // The centre of the two-step note is at x = 142, still in step 1, and 60 px further is in
        // step 2, so the drag does cross a step border.
        gesture (raw0, raw0 + juce::Point<int> (60, 0));
        EXPECT_EQ (neighbours(), kept);
        EXPECT_EQ (qarn::domain::unpackSteps (processor().getEditedPattern())[0].note, raw);

        // Keys on it, and on the orphan tie.
        for (const auto focus : { 0, 5 })
        {
            roll->selectOnly (focus);
            for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey })
                roll->keyPressed (juce::KeyPress (key));
            roll->keyPressed (juce::KeyPress ('a', {}, 'a'));
            roll->keyPressed (juce::KeyPress ('m', {}, 'm'));
            settle();
            EXPECT_EQ (neighbours(), kept);
        }

        // Its menu names the byte as the unit sent it.
        roll->showNoteMenu (0);
        // The keys above may have given the note another pitch, so the menu text is checked only
        // while the raw byte is still there.
        if (roll->getSpans()[0].pitch == raw)
        {
            EXPECT_EQ (menus.shown.back().rows[0].text, "Note " + juce::String (qarn::domain::noteName (raw)) + ", step 1");
        }
        menus.choose (0);

        // The second byte runs on the same processor, so the undo steps and the mutes left by the
        // M key must not carry over.
        processor().currentHistory().clear();
        processor().setMuteMask (0, 0);
    }
}

TEST_F (RollBadInput, StepCountsOutsideOneToSixteenPaintAsTheirPlayingLength)
{
    for (const auto count : { 1, 16, 0, -3, 40 })
    {
        SCOPED_TRACE (count);
        auto pattern = sketch ("24 - 28");
        // The count is set on the pattern itself, after the text has been read, so that 0, -3 and
        // 40 reach the roll as they are.
        pattern.stepCount = count;
        load (pattern);
        const auto image = qarn::test::writeSnapshot (*roll, "roll-count" + juce::String (count) + "-1086x301");
        const auto length = qarn::domain::playingLength (pattern);
        // With all 16 steps playing, the end falls on the roll's right edge, where there is no
        // column after it to set a bar against.
        if (length < 16)
        {
            EXPECT_TRUE (qarn::test::pixelNear (image, static_cast<int> (roll->stepX (length)), rowY (11), qarn::ui::PanelPalette::gridBright, 2)) << "the end bar";
        }
    }
}
