// The octave grid through the desktop peer: clicks and drags that put steps in octaves, the "all"
// boxes and the row menu, the dice's home row, the arrow keys, the octave names the randomizer
// may use (wired to the tools panel), the locks and the rows a root gives.
#include "ui/pattern/PatternViewsFixture.h"

using namespace qarn::ui;
using qarn::test::holdAlt;
using qarn::test::leadingThen;
using qarn::test::linesOf;
using qarn::test::padded;
using qarn::test::UiDriver;

class OctaveGridView : public qarn::test::PatternViewsFixture
{
protected:
    OctaveGridView() { showOnDesktop(); }
    // Lets go of Alt even when a test leaves its body early, so the key doesn't stay held for the
    // next test.
    ~OctaveGridView() override { holdAlt (false); }

    /** The label column's point of row r at x: 40 lies right of the dice and arrow keys, in the
        row's name and its "all" box. */
    juce::Point<int> label (int row, int x = 40) const { return { x, gridCell (1, row, grid->lowestRow()).y }; }

    std::vector<std::string> rightClick (juce::Point<int> at) { return rightClickOn (*grid, at); }

    qarn::domain::OctaveBands bands() { return processor().getOctaveBands (0); }

    // Gives the leading steps' bands and fills the remaining steps with the unset value.
    static qarn::domain::OctaveBands bandsOf (std::initializer_list<std::int8_t> leading)
    {
        return leadingThen<qarn::domain::OctaveBands> (leading, qarn::domain::unsetOctaveBand);
    }
};

TEST_F (OctaveGridView, AClickPutsTheStepsNoteInTheOctaveAndADragEveryStepItPasses)
{
    using Events = std::function<void (UiDriver&, OctaveGrid&)>;
    // Steps count from 1 and rows from 0 upwards. The lambdas capture by value because they run
    // later, in the loop, when the arguments are gone.
    const auto click = [] (int s, int r, int modifiers = 0) -> Events
    { return [=] (UiDriver& d, OctaveGrid& g)
      { d.click (g, gridCell (s, r), modifiers); }; };
    const auto drag = [] (int s0, int r0, int s1, int r1, int modifiers = 0) -> Events
    {
        return [=] (UiDriver& d, OctaveGrid& g)
        {
            d.press (g, gridCell (s0, r0), modifiers);
            d.dragTo (g, gridCell (s1, r1));
            d.release (g, gridCell (s1, r1));
        };
    };

    // With root C, row r holds pitches 12r to 12r + 11, and 48 is the highest note. A move keeps
    // the note's place in its row: 24 put in row 3 is 36, while 40 put in row 4 would be 52 and
    // stays. An empty undo list means the click recorded nothing.
    const struct
    {
        const char* name;
        std::string before;
        Events events;
        std::string after;
        std::vector<std::string> undo;
    } cases[] = {
        { "C2 on step 1 clicked into row C3", "24", click (1, 3), "36", { "Octave" } },
        { "the row the note is in already", "24", click (1, 2), "24", {} },
        { "a row the note cannot reach", "40", click (1, 4), "40", {} },
        { "the second step moves the whole note", "24 - 28", click (2, 1), "12 - 28", { "Octave" } },
        { "a rest only takes the band", "24 . 28", click (2, 4), "24 . 28", {} },
        { "a drag from step 2 to 9 in one event", "24 24 24 24 24 24 24 24 24 24", drag (2, 3, 9, 3), "24 36 36 36 36 36 36 36 36 24", { "Octave" } },
        { "each step to the row under the pointer", "24 24 24", drag (1, 3, 3, 1), "36 12 12", { "Octave" } },
        { "with Shift every step to the press row", "24 24 24 24", drag (1, 3, 4, 0, UiDriver::shift), "36 36 36 36", { "Octave" } },
        { "a drag right of the last column counts for step 16", padded ("24 24 24 24 24 24 24 24 24 24 24 24 24 24 24 24"), [] (UiDriver& d, OctaveGrid& g)
          {
              // x = 1200 lies beyond the last column. Step 15 takes the press and step 16 the
              // drag, so both go from 24 to 12.
              d.press (g, gridCell (15, 1));
              d.dragTo (g, { 1200, gridCell (15, 1).y });
              d.release (g, { 1200, gridCell (15, 1).y });
          },
          "24 24 24 24 24 24 24 24 24 24 24 24 24 24 12 12",
          { "Octave" } },
        { "an orphan tie holds no note", "- 28", click (1, 4), "- 28", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load (c.before);
        // Clears the bands the previous case stored; otherwise they could decide the row of this
        // case's steps.
        processor().setOctaveBands (0, qarn::domain::SlotEditState {}.octaveBands);
        settleViews();
        c.events (driver, *grid);
        settleViews();

        EXPECT_EQ (steps(), padded (c.after));
        EXPECT_EQ (undoNames(), c.undo);
        EXPECT_FALSE (grid->isDragging());
        // Undoes until nothing is left, to show that the recorded steps lead back to the pattern
        // loaded. The history is then cleared so that the next case's names start from an empty
        // list.
        while (processor().undo())
            settleViews();
        EXPECT_EQ (steps(), padded (c.before));
        processor().currentHistory().clear();
    }
}

TEST_F (OctaveGridView, ClicksStoreTheBandsOfEveryStepTheyPutInARow)
{
    load ("24 - 28");
    // Step 2 is the tie of the note on step 1, so 24 becomes 12 and both steps store row 1. Step 3
    // keeps row 2, where its 28 lies, and the steps after it stay unset.
    driver.click (*grid, gridCell (2, 1));
    settleViews();
    EXPECT_EQ (bands(), bandsOf ({ 1, 1, 2 })) << "both steps of the note";

    // Step 5 is a rest, at index 4 of the bands. There is no note to move, so only its band
    // changes.
    driver.click (*grid, gridCell (5, 4));
    settleViews();
    EXPECT_EQ (bands()[4], 4) << "live, with no undo step of its own";
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Octave" });

    // While a drag runs the grid keeps what it writes.
    driver.press (*grid, gridCell (3, 3));
    grid->setPattern (qarn::test::sketch ("24"));
    grid->setOctaveBands (qarn::domain::SlotEditState {}.octaveBands);
    EXPECT_EQ (grid->getPattern(), processor().getEditedPattern());
    EXPECT_EQ (grid->getOctaveBands()[2], 3);
    driver.release (*grid, gridCell (3, 3));
    settleViews();
    EXPECT_EQ (steps(), padded ("12 - 40"));
}

TEST_F (OctaveGridView, AllBoxesAndTheRowMenuPutEveryStepInOneOctave)
{
    load ("24 . 47 31 -");

    // Without Alt the "all" box is part of the name: a click there switches the octave instead.
    holdAlt (true);
    driver.moveTo (*grid, label (1, 34));
    EXPECT_EQ (grid->getHoverRow(), 1);
    EXPECT_TRUE (grid->isHoveringAll());
    EXPECT_EQ (grid->getTooltip(), "Alt: \"all\" puts every step in C1 (each note moves by octaves and keeps its row; one that would "
                                   "leave C0-C4 stays). One undo step.");
    // Notes move by whole octaves into pitches 12 to 23: 24 to 12, 47 to 23, 31 to 19. All sixteen
    // steps store band 1, rests and ties included.
    driver.click (*grid, label (1, 34), UiDriver::alt);
    settleViews();
    EXPECT_EQ (steps(), padded ("12 . 23 19 -")) << "B3 goes to row 1 as well, and the tie with G2";
    EXPECT_EQ (bands(), bandsOf ({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }));
    EXPECT_EQ (undoNames(), std::vector<std::string> { "All steps to C1" });

    // x = 60 is still in the label column but right of the "all" box, which x = 34 hits.
    driver.click (*grid, label (1, 60), UiDriver::alt);
    settleViews();
    EXPECT_EQ (undoNames().size(), 1u) << "Alt beside the box does nothing";
    holdAlt (false);
    EXPECT_TRUE (grid->getTooltip().startsWith ("The octave of each step."));

    const std::vector<std::string> rowMenu {
        "# Octave C4",
        "1 Put every step in C4 (notes move by octaves)",
        "2 Let the randomizer use C4",
    };
    EXPECT_EQ (rightClick (label (4)), rowMenu);
    // Picks from the menu opened just above. 12 rises to 48, the highest note; 23 and 19 would
    // become 59 and 55, so they stay. That is still one undo step.
    choose (1);
    EXPECT_EQ (steps(), padded ("48 . 23 19 -")) << "B1 and G1 cannot reach row 4 and stay";
    EXPECT_EQ (undoNames().back(), "Every step to C4");
    EXPECT_EQ (undoNames().size(), 2u);
}

TEST_F (OctaveGridView, OctaveNamesSwitchTheRandomizersOctavesAndOneAlwaysStays)
{
    const auto mask = [this]
    { return processor().getToolSettings().randomizer.randomOctaves; };
    // Row r is bit r + 1 of the mask: 28 = 4 + 8 + 16, which are rows 1, 2 and 3. Row 4 is 32.
    ASSERT_EQ (mask(), 28) << "rows 1 to 3";

    driver.click (*grid, label (4));
    settleViews();
    EXPECT_EQ (mask(), 28 | 32);
    EXPECT_TRUE (grid->isAllowed (4));
    // Entry 2 of the list is the switch, after the heading and the "put every step" item. Its
    // wording follows the present state, and choosing it does what a click on the name does.
    EXPECT_EQ (rightClick (label (4))[2], "2 Don't let the randomizer use C4");
    choose (2);
    EXPECT_EQ (mask(), 28);

    for (const auto row : { 1, 2 })
        driver.click (*grid, label (row));
    settleViews();
    // 28 - 4 - 8 leaves 16, row 3 alone. Clicking that name would empty the mask, so the click is
    // refused.
    EXPECT_EQ (mask(), 16);
    driver.click (*grid, label (3));
    settleViews();
    EXPECT_EQ (mask(), 16) << "the last allowed octave stays on";
    // The octaves allowed are a tool setting, not part of the pattern, so none of these clicks can
    // be undone.
    EXPECT_TRUE (undoNames().empty());
}

TEST_F (OctaveGridView, TheDiceRerollsOrPutsEveryStepInTheHomeRow)
{
    load ("12 . 40 - 5");
    driver.click (grid->getDice(), { 5, 5 }, UiDriver::right);
    ASSERT_FALSE (menus.shown.empty());
    EXPECT_EQ (linesOf (menus.shown.back()), std::vector<std::string> { "1 Reset octaves: every step to C2, the home row" });
    EXPECT_EQ (menus.shown.back().target.getComponent(), &grid->getDice());
    // The home row is row 2, pitches 24 to 35 for root C. Each note keeps its place in the octave:
    // 12 becomes 24, 40 becomes 28 and 5 becomes 29.
    choose (1);
    EXPECT_EQ (steps(), padded ("24 . 28 - 29"));
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Octaves to the home row" });

    // All notes are in row 2 already, and a reset that moves nothing records no undo step.
    grid->resetToHomeRow();
    settleViews();
    EXPECT_EQ (undoNames().size(), 1u) << "nothing left to move";

    load ("12 . 40 - 5");
    // Alt-click is the short way to the same reset, so it must give the same pattern and undo name
    // as the menu.
    driver.click (grid->getDice(), { 5, 5 }, UiDriver::alt);
    settleViews();
    EXPECT_EQ (steps(), padded ("24 . 28 - 29"));
    EXPECT_EQ (undoNames().back(), "Octaves to the home row");

    auto settings = processor().getToolSettings();
    settings.randomizer.randomOctaves = 0b1110;   // rows 0 to 2
    processor().setToolSettings (settings);
    settleViews();
    // The result is random, so the check is a bound and not a pattern: row 2, the highest one
    // allowed, ends at 35.
    driver.click (grid->getDice(), { 5, 5 });
    settleViews();
    EXPECT_EQ (undoNames().back(), "Randomize octaves");
    for (const auto& span : qarn::domain::noteSpans (processor().getEditedPattern()))
        EXPECT_LE (span.pitch, 35) << "only the allowed rows";
}

TEST_F (OctaveGridView, TheArrowKeysMoveThePatternAnOctaveWhileEveryNoteHasRoom)
{
    const struct
    {
        const char* pattern;
        bool up, down;
    } keys[] = {
        { "24 30", true, true },
        { "37", false, true },
        { "36 12", true, true },
        { "11 24", true, false },
        { "", false, false },
        { "- 24", true, true },   // the orphan tie does not count
    };
    // A key is enabled only if no note would leave 0 to 48. 36 may go up to 48, but 37 would reach
    // 49; 12 may go down to 0, but 11 would reach -1. A pattern without notes disables both keys.
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.pattern);
        load (k.pattern);
        EXPECT_EQ (grid->getUpKey().isEnabled(), k.up);
        EXPECT_EQ (grid->getDownKey().isEnabled(), k.down);
    }

    load ("24 . 28 -");
    // Starts from default bands, so the threes found after the click come from the key and not
    // from an earlier test step.
    processor().setOctaveBands (0, qarn::domain::SlotEditState {}.octaveBands);
    settleViews();
    driver.click (grid->getUpKey(), { 5, 5 });
    settleViews();
    EXPECT_EQ (steps(), padded ("36 . 40 -"));
    EXPECT_EQ (bands(), bandsOf ({ 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 })) << "the rests' octaves move too";
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Pattern octave up" });
    // Two octaves down from 36 and 40 gives 12 and 16, one below where the pattern began.
    for (int i = 0; i < 2; ++i)
    {
        driver.click (grid->getDownKey(), { 5, 5 });
        settleViews();
    }
    EXPECT_EQ (steps(), padded ("12 . 16 -"));
    EXPECT_EQ (undoNames().back(), "Pattern octave down");

    // Calls the grid directly instead of through the key. 12 and 16 become 0 and 4, and with a
    // note at 0 the down key goes off.
    grid->shiftPatternOctave (-1);
    settleViews();
    EXPECT_EQ (steps(), padded ("0 . 4 -"));
    EXPECT_FALSE (grid->getDownKey().isEnabled());
    // The call checks for room itself and does not rely on the disabled key: the count stays at
    // four, one step up and three down.
    grid->shiftPatternOctave (-1);
    settleViews();
    EXPECT_EQ (undoNames().size(), 4u) << "no room: nothing";
}

TEST_F (OctaveGridView, TheDownKeyMovesANoteKeptOnTopOfTheLowestRowWithTheOthers)
{
    // C1 kept in row 0 (as painting the roll's top row in the lowest octave stores it) has room
    // down to C0 for root C, so the key is enabled and the note moves with every other note.
    load ("12 24");
    // By pitch alone 12 belongs to row 1. The stored band 0 keeps it in row 0, as the note just
    // above that row's 0 to 11.
    processor().setOctaveBands (0, bandsOf ({ 0 }));
    settleViews();
    ASSERT_EQ (grid->rowName (0), "C0");
    EXPECT_TRUE (grid->getDownKey().isEnabled());

    // If the key judged by rows, the first note would have none below it. Judged by pitch, 12 can
    // go to 0 while 24 goes to 12.
    driver.click (grid->getDownKey(), { 5, 5 });
    settleViews();
    EXPECT_EQ (steps(), padded ("0 12"));
    EXPECT_EQ (undoNames(), std::vector<std::string> { "Pattern octave down" });
    EXPECT_FALSE (grid->getDownKey().isEnabled()) << "C0 has no room further down";

    ASSERT_TRUE (processor().undo());
    settleViews();
    EXPECT_EQ (steps(), padded ("12 24"));
    // The undo has to leave the band as well as the pitch, or the 12 would show in row 1
    // afterwards.
    EXPECT_EQ (bands()[0], 0);
    EXPECT_TRUE (grid->getDownKey().isEnabled());
}

TEST_F (OctaveGridView, AltClickAndTheStepMenuLockOctavesWithoutAnUndoStep)
{
    load ("24 28");
    // The row clicked doesn't matter for a lock: the note is in row 2, the click is in row 0, and
    // the note stays at 28.
    driver.click (*grid, gridCell (2, 0), UiDriver::alt);
    settleViews();
    // One bit per step, lowest first, so step 2 is 0b10.
    EXPECT_EQ (processor().getLocks (0).octave, 0b10u);
    EXPECT_EQ (processor().getLocks (0).note, 0u);
    EXPECT_EQ (steps(), padded ("24 28"));

    const std::vector<std::string> stepMenu {
        "# Step 2",
        "1 Lock octave (the randomizer keeps the note in it) (ticked)",
        "2 Lock the whole step (note, octave, accent, slide, tie)",
    };
    EXPECT_EQ (rightClick (gridCell (2, 3)), stepMenu);
    choose (2);
    // The index counts from 0, so 1 is step 2.
    EXPECT_TRUE (processor().getLocks (0).isFullyLocked (1));
    rightClick (gridCell (2, 3));
    // Choosing the item on a fully locked step removes all its locks, including the octave lock
    // set by the Alt-click before.
    choose (2);
    EXPECT_FALSE (processor().getLocks (0).any());
    rightClick (gridCell (2, 3));
    choose (1);
    EXPECT_EQ (processor().getLocks (0).octave, 0b10u);
    EXPECT_TRUE (undoNames().empty());

    // Locks hold against the randomizer, not against the user: 28 still moves to 40.
    driver.click (*grid, gridCell (2, 3));
    settleViews();
    EXPECT_EQ (steps(), padded ("24 40")) << "a locked octave is still clicked";
}

TEST_F (OctaveGridView, TheRowsAreNamedFromTheRoot)
{
    const struct
    {
        int root;
        std::vector<std::string> headers;
    } roots[] = {
        { 0, { "# Octave C4", "# Octave C3", "# Octave C2", "# Octave C1", "# Octave C0" } },
        { 2, { "# Octave D3", "# Octave D2", "# Octave D1", "# Octave D0", "# Octave D-1" } },
        { 11, { "# Octave B3", "# Octave B2", "# Octave B1", "# Octave B0", "# Octave B-1" } },
    };
    for (const auto& r : roots)
    {
        SCOPED_TRACE (r.root);
        // Changes the root while allowing all twelve notes, so the scale itself leaves no note
        // out.
        setScale (r.root, 0xfff);
        settleViews();
        std::vector<std::string> headers;
        for (int i = 0; i < 5; ++i)
        {
            // Goes down the label column by height instead of by row number, taking the middle of
            // each fifth from the top. This works for roots whose lowest row is 0 and for those
            // where it is -1.
            headers.push_back (rightClick ({ 40, juce::roundToInt ((i + 0.5) * gridHeight / 5.0) }).front());
            // The menu's items are numbered from 1, so 0 picks nothing and the settings stay as
            // they are.
            menus.choose (0);
        }
        EXPECT_EQ (headers, r.headers);
    }

    // Root D: row -1 holds the notes below the lowest D.
    setScale (2, 0xfff);
    // With root D, row 0 starts at 2, so 1 lies in row -1 and 26 in row 2. The -1 passed to
    // gridCell below tells it that the grid's lowest row is now -1.
    load ("1 26");
    // Two rows down takes 26 to 2, the lowest D.
    driver.click (*grid, gridCell (2, 0, -1));
    settleViews();
    EXPECT_EQ (steps(), padded ("1 2"));
    // From row -1 to row 3 is four octaves: 1 + 48 = 49, one above the highest note, so the step
    // stays.
    driver.click (*grid, gridCell (1, 3, -1));
    settleViews();
    EXPECT_EQ (steps(), padded ("1 2")) << "C#4 is no note";
    // Three octaves up is 1 + 36 = 37, which is in range.
    driver.click (*grid, gridCell (1, 2, -1));
    settleViews();
    EXPECT_EQ (steps(), padded ("37 2"));
}
