// The pictures the pattern editor panel's views keep between paints: after every change of what
// they show, each draws what it would paint afresh, at one and at two pixels a unit; a step of the
// play column paints only the two columns again, and a paint with nothing changed paints nothing.
#include "ui/support/BusyPattern.h"
#include "ui/support/CacheChecks.h"
#include "ui/support/UiFixture.h"

#include "domain/NoteEdits.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/pattern/PatternEditor.h"

using namespace qarn::ui;
using qarn::test::everyCacheDrawsAsFresh;
using qarn::test::paintWindow;
using qarn::test::UiDriver;

// Runs a whole pattern editor on a busy pattern and checks the pictures its views keep against
// fresh paint. The constructor loads the pattern before the panel is built and pumps what is
// pending, so each test starts on a settled panel. The first test puts one panel through a table
// of changes, each on top of the last. The second reads the counters of each view's PaintCache
// around a single move of the play column.
class PatternViewCachesTest : public qarn::test::UiFixture
{
protected:
    PatternViewCachesTest()
    {
        qarn::test::loadBusyPattern (processor());
        board.setSize (1096, 722);
        panel = std::make_unique<PatternEditor> (processor());
        panel->setBounds (board.getLocalBounds());
        board.addAndMakeVisible (*panel);
        UiDriver::pumpPending();
    }

    /** The play column of every view at the step, as the panel's tick moves it. */
    void movePlayColumn (int step)
    {
        panel->roll.setPlayStep (step);
        panel->octaveGrid.setPlayStep (step);
        for (auto* lane : { &panel->accentLane, &panel->slideLane, &panel->tieLane })
            lane->setPlayStep (step);
        // Set apart from the loop because the mute lane is of another type than the three step
        // lanes, and a braced list deduces one pointer type.
        panel->muteLane.setPlayStep (step);
    }

    std::vector<juce::Component*> patternViews()
    {
        return { &panel->roll, &panel->octaveGrid, &panel->accentLane, &panel->slideLane, &panel->tieLane, &panel->muteLane };
    }

    // Declared before the panel, so destroyed after it: the panel is a child that the board does
    // not own.
    qarn::test::Board board;
    std::unique_ptr<PatternEditor> panel;
};

TEST_F (PatternViewCachesTest, EveryViewShowsEachChangeOfWhatItPaints)
{
    // Changes copies of the pattern and the slot's edit state, then writes both back in one
    // applyEdit, so a row may touch either.
    const auto edit = [this] (auto change)
    {
        auto pattern = processor().getEditedPattern();
        auto state = processor().getSlotEditState();
        change (pattern, state);
        processor().applyEdit (pattern, state, "Change");
    };
    const auto tools = [this] (auto change)
    {
        auto settings = processor().getToolSettings();
        change (settings);
        processor().setToolSettings (settings);
    };

    // The rows run in order and their effects add up, so a row must still alter the picture the
    // earlier ones left. With the step count cut to 11, the later lane lock (bit 10) and mute (bit
    // 9) still fall on steps that play.
    const struct
    {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        { "a note placed", [&]
          { edit ([] (auto& p, auto&)
                  { p = qarn::domain::placeNote (p, 4, 31); }); } },
        { "a step's accent", [&]
          { edit ([] (auto& p, auto&)
                  { p = qarn::domain::setAccent (p, 12, true); }); } },
        { "the step count", [&]
          { edit ([] (auto& p, auto&)
                  { p = qarn::domain::withStepCount (p, 11); }); } },
        { "the triplet flag", [&]
          { edit ([] (auto& p, auto&)
                  { p = qarn::domain::withTriplet (p, true); }); } },
        { "a lock", [&]
          { edit ([] (auto&, auto& s)
                  { s.locks.setStep (1, true); }); } },
        { "a lane lock", [&]
          { edit ([] (auto&, auto& s)
                  { s.locks.slide |= 1u << 10; }); } },
        { "a mute", [&]
          { edit ([] (auto&, auto& s)
                  { s.muteMask |= 1u << 9; }); } },
        { "the octave row of a rest", [&]
          { edit ([] (auto&, auto& s)
                  { s.octaveBands[9] = 3; }); } },
        { "the root", [&]
          { tools ([] (auto& t)
                   { t.scaleRoot = 5; }); } },
        { "the scale", [&]
          { tools ([] (auto& t)
                   { t.scaleMask = 0b101010110101; }); } },
        { "fold to scale", [&]
          { tools ([] (auto& t)
                   { t.foldScale = true; }); } },
        { "the randomizer's octaves", [&]
          { tools ([] (auto& t)
                   { t.randomizer.randomOctaves = 0b111; }); } },
        { "the play column", [&]
          { movePlayColumn (6); } },
        { "the play column's next step", [&]
          { movePlayColumn (7); } },
        { "a selection", [&]
          { panel->roll.selectAll(); } },
        { "the panel colour", [&]
          { board.getProperties().set (panelColourProperty(), static_cast<juce::int64> (0xff25272a)); } },
        { "the size", [&]
          { board.setSize (2376, 1618);
            // Reads the board's new bounds, so the board has to be resized first.
            panel->setBounds (board.getLocalBounds()); } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.name);
        // This paint also fills the caches with the old state, so a view that misses the change is
        // caught holding a stale picture.
        const auto before = paintWindow (board);
        c.change();
        UiDriver::pumpPending();
        EXPECT_TRUE (everyCacheDrawsAsFresh (board));
        // Each change shows: else the check above proves nothing about it.
        EXPECT_FALSE (qarn::test::sameImages (before, paintWindow (board)));
    }

    // At two pixels a unit the pictures are painted anew and follow a change as well.
    paintWindow (board, 2.0f);
    // The paint just before left pictures at two pixels a unit, so this edit has old ones to
    // replace.
    edit ([] (auto& p, auto&)
          { p = qarn::domain::placeNote (p, 2, 40); });
    UiDriver::pumpPending();
    EXPECT_TRUE (everyCacheDrawsAsFresh (board, 2.0f));
    qarn::test::writeImage (paintWindow (board), "pattern-views-cached-2376x1618");
}

TEST_F (PatternViewCachesTest, AStepOfThePlayColumnPaintsOnlyTheColumnsItLeavesAndReaches)
{
    // The column has to be painted on a step first, so that the later move has one to leave; the
    // counters are reset only after that paint.
    movePlayColumn (3);
    paintWindow (board);
    for (auto* view : patternViews())
        PaintCache::of (*view)->resetCounts();

    // Nothing changed: nothing is painted again.
    paintWindow (board);
    for (auto* view : patternViews())
        EXPECT_EQ (PaintCache::of (*view)->getRenderCount(), 0) << typeid (*view).name();

    movePlayColumn (4);
    paintWindow (board);
    const auto columns = panel->roll.columns();
    for (auto* view : patternViews())
    {
        SCOPED_TRACE (typeid (*view).name());
        const auto& cache = *PaintCache::of (*view);
        juce::RectangleList<int> expected;
        // The list keeps its rectangles from overlapping, so pixels shared by the neighbouring
        // strips count once: two strips 70 wide that overlap by 6 in a view 21 high would give 134
        // x 21 = 2814.
        for (const auto step : { 3, 4 })
            expected.add (columns.playColumnRepaintArea (step, view->getHeight()).getIntersection (view->getLocalBounds()));
        std::int64_t area = 0;
        for (const auto& r : expected)
            area += static_cast<std::int64_t> (r.getWidth()) * r.getHeight();
        EXPECT_EQ (cache.getRenderCount(), 1);
        // Exact on purpose: a larger area means more than the two columns was painted, a smaller
        // one that part of them was left out.
        EXPECT_EQ (cache.getRenderedArea(), area);
    }
    // The counters tell how much was painted, not what; this shows that the old column is gone and
    // the new one drawn.
    EXPECT_TRUE (everyCacheDrawsAsFresh (board));
}
