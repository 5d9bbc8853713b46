// The tools panel's randomizer, tested as properties because every draw takes a fresh seed: the
// dials redraw the same line, shuffles and evolve runs walk back, locks and the step count hold,
// and a change that changes nothing makes no undo step.
#include "ui/pattern/ToolsPanelFixture.h"

#include "domain/StepLocks.h"

#include <limits>

using namespace qarn::ui;
using qarn::domain::Pattern;
using qarn::domain::StepState;
using qarn::test::majorMask;
using qarn::test::padded;
using qarn::test::sketch;
using qarn::test::sketchOf;
using qarn::test::UiDriver;

namespace
{

    // Taken before an action and compared after it. Two steps in a row can carry the same label,
    // as repeated shuffles do, so undoText() alone can't show whether a step was added.
    int undoDepth (VantorelAudioProcessor& p)
    {
        return static_cast<int> (p.currentHistory().undoEntries().size());
    }
}

class ToolsPanelRandomizer : public qarn::test::ToolsPanelFixture
{
protected:
    /** A knob drag as the mouse or a MIDI run makes it: one gesture around the values. */
    void dragKnob (const char* name, std::initializer_list<double> values)
    {
        auto& slider = knob (name).slider;
        // Its constructor starts the slider's drag and its destructor ends it, so it has to live
        // through the whole loop. The drag ends after the last settle(), as the function returns.
        const juce::Slider::ScopedDragNotification drag (slider);
        for (const auto v : values)
        {
            slider.setValue (v, juce::sendNotificationSync);
            settle();
        }
    }

    void typeIntoKnob (const char* name, const juce::String& text)
    {
        // The text goes in through the value label, as typed entry does, and with no drag around
        // it, so the panel sees a change outside a gesture.
        knob (name).getValueLabel().setText (text, juce::sendNotificationSync);
        settle();
    }

    void lockSteps (std::initializer_list<int> steps)
    {
        qarn::domain::StepLocks locks;
        for (const auto s : steps)
            locks.setStep (s, true);
        processor().setLocks (processor().getCurrentSlot(), locks);
        settle();
    }
};

// The dial stands at 1.0 when the line is drawn. A drag is judged by its ends: 0.8, 0.5, 1.0 lands
// where it began and records nothing, while 0.7, 0.5 records a single step for two values. Going
// back to 1.0 gives the identical notes because the dial redraws from the seed of the randomize
// and doesn't build on the thinned pattern.
TEST_F (ToolsPanelRandomizer, DensityRedrawsTheSameLineAndADragLeavesOneStep)
{
    panel();
    usePattern (sketch ("24 26 28 29 31 33 35 36"));
    panel().randomizePattern();
    settle();
    const auto line = edited();
    EXPECT_EQ (processor().undoText(), "Randomize");
    const auto depth = undoDepth (processor());

    dragKnob ("density", { 0.8, 0.5, 1.0 });
    EXPECT_EQ (edited(), line) << "back to where the drag began: the same line";
    EXPECT_EQ (undoDepth (processor()), depth) << "and no undo step for it";

    dragKnob ("density", { 0.7, 0.5 });
    const auto thinner = edited();
    EXPECT_NE (thinner, line);
    EXPECT_EQ (undoDepth (processor()), depth + 1);
    EXPECT_EQ (processor().undoText(), "Randomizer dials");

    dragKnob ("density", { 0.8, 1.0 });
    EXPECT_EQ (edited(), line) << "the line comes back with its seed";

    processor().undo();
    EXPECT_EQ (processor().getEditedPattern(), thinner);
    processor().undo();
    EXPECT_EQ (processor().getEditedPattern(), line);
}

// The number must open the text: "x50" and "% 50" hold one further in and are still refused. "nan"
// is there because common number parsers accept it. A refusal also has to put the label back to
// the old value, 100 %.
TEST_F (ToolsPanelRandomizer, ATypedTextThatStartsWithNoNumberChangesNeitherDialNorPattern)
{
    panel();
    usePattern (sketch ("24 26 28 29 31 33 35 36"));
    panel().randomizePattern();
    settle();
    const auto line = edited();
    const auto depth = undoDepth (processor());

    for (const auto* text : { "abc", "", "   ", "x50", "% 50", "nan" })
    {
        SCOPED_TRACE (text);
        typeIntoKnob ("density", text);
        EXPECT_EQ (knob ("density").slider.getValue(), 1.0);
        EXPECT_EQ (knob ("density").getValueLabel().getText(), "100 %");
        EXPECT_EQ (processor().getToolSettings().randomizer.density, 1.0);
        EXPECT_EQ (edited(), line);
        EXPECT_EQ (undoDepth (processor()), depth);
    }

    // The text is a percentage, and what follows the number is ignored, so " 30 %" gives 0.3.
    // Values outside 0 to 100 are held to the nearer end: 250 would be 2.5 and becomes 1.0, -7
    // would be -0.07 and becomes 0.0.
    const struct
    {
        const char* text;
        double value;
    } numbers[] = { { "50", 0.5 }, { " 30 %", 0.3 }, { "250", 1.0 }, { "-7", 0.0 } };
    for (const auto& n : numbers)
    {
        SCOPED_TRACE (n.text);
        typeIntoKnob ("density", n.text);
        EXPECT_DOUBLE_EQ (processor().getToolSettings().randomizer.density, n.value);
    }
    EXPECT_EQ (processor().undoText(), "Randomizer dials") << "a typed value is not a gesture: it makes its own step";
}

// Each dial gets one of the two gestures. Both are first moved off their defaults, to 0.7 and 0.9,
// as otherwise a click that did nothing would pass.
TEST_F (ToolsPanelRandomizer, AltClickOrADoubleClickPutsRootsAndEvolveBackToTheirDefaults)
{
    qarn::test::OnDesktop window (board);
    panel();
    changeSettings ([] (auto& t)
                    {
        t.randomizer.roots = 0.7;
        t.evolve = 0.9; });

    auto& roots = knob ("roots").slider;
    driver.click (roots, roots.getLocalBounds().getCentre(), UiDriver::alt);
    settle();
    EXPECT_DOUBLE_EQ (processor().getToolSettings().randomizer.roots, 0.12);

    auto& evolve = knob ("evolveAmount").slider;
    driver.doubleClick (evolve, evolve.getLocalBounds().getCentre());
    settle();
    EXPECT_DOUBLE_EQ (processor().getToolSettings().evolve, 0.3);
}

// Shuffling keeps its own history beside the processor's undo list. An Alt-click takes back one
// shuffle and is itself an undoable step. Once that history is empty, a further Alt-click must not
// record a step.
TEST_F (ToolsPanelRandomizer, FiveShufflesAndFiveAltClicksComeBackAndASixthDoesNothing)
{
    qarn::test::OnDesktop window (board);
    panel();
    usePattern (sketch ("24 - 28a . 31s 33 35 36", 8));
    const auto start = edited();

    auto& shuffle = button ("randomizeNotes");
    for (int i = 0; i < 5; ++i)
    {
        driver.click (shuffle, { 10, 10 });
        settle();
        EXPECT_EQ (processor().undoText(), "Shuffle notes");
        const auto steps = qarn::domain::unpackSteps (edited());
        const auto before = qarn::domain::unpackSteps (start);
        // Compared with the start and not with the previous shuffle, over sixteen steps although
        // eight are played, so drift and changes past the count both show. Note numbers are left
        // out because they are drawn at random.
        for (std::size_t s = 0; s < 16; ++s)
        {
            EXPECT_EQ (steps[s].state, before[s].state) << "the rhythm stays";
            EXPECT_EQ (steps[s].accent, before[s].accent);
            EXPECT_EQ (steps[s].slide, before[s].slide);
        }
    }

    for (int i = 0; i < 5; ++i)
    {
        driver.click (shuffle, { 10, 10 }, UiDriver::alt);
        settle();
    }
    EXPECT_EQ (edited(), start);
    EXPECT_EQ (processor().undoText(), "Undo shuffle");

    const auto depth = undoDepth (processor());
    driver.click (shuffle, { 10, 10 }, UiDriver::alt);
    settle();
    EXPECT_EQ (edited(), start);
    EXPECT_EQ (undoDepth (processor()), depth) << "a sixth Alt-click does nothing";

    driver.click (shuffle, { 10, 10 });
    settle();
    // Goes straight to the processor, so the panel has to notice that the pattern is no longer the
    // one its shuffle left. Otherwise the Alt-click below would overwrite the painted notes with
    // an older pattern.
    processor().editPattern (sketch ("24 24 24"), "Paint notes");   // an edit in the roll
    settle();
    driver.click (shuffle, { 10, 10 }, UiDriver::alt);
    settle();
    EXPECT_EQ (processor().undoText(), "Paint notes") << "an edit elsewhere empties the history";
}

TEST_F (ToolsPanelRandomizer, AHundredAndOneShufflesKeepTheLastHundred)
{
    panel();
    usePattern (sketch ("24 26 28 29 31 33 35 36"));
    // seen[0] is the pattern at the start and seen[k] the one after shuffle k. The shuffles store
    // seen[0] to seen[100], 101 entries for 100 places, so seen[0] drops out. The hundredth undo
    // below reaches seen[1] and the last one finds nothing left.
    std::vector<Pattern> seen { edited() };
    for (int i = 0; i < 101; ++i)
    {
        panel().shuffleNotes();
        settle();
        seen.push_back (edited());
    }
    for (int i = 0; i < 101; ++i)
    {
        panel().undoShuffle();
        settle();
    }
    EXPECT_EQ (edited(), seen[1]) << "the pattern before the first shuffle fell out of the history";
}

// With no note to shuffle, shuffleNotes() falls back to drawing notes, as the undo label shows.
// That path must still put the old pattern into the shuffle history, or undoShuffle() couldn't
// bring it back.
TEST_F (ToolsPanelRandomizer, ShuffleOnAPatternWithoutNotesDrawsEveryPlayedStepAndAltClickStillReturns)
{
    panel();
    usePattern (sketch (". - . .", 4));
    const auto start = edited();

    panel().shuffleNotes();
    settle();
    EXPECT_EQ (processor().undoText(), "Generate pattern");
    const auto steps = qarn::domain::unpackSteps (edited());
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_EQ (steps[s].state, StepState::note) << s;
    EXPECT_EQ (steps[4].state, StepState::rest) << "steps past the count stay";

    panel().undoShuffle();
    settle();
    EXPECT_EQ (edited(), start);
}

TEST_F (ToolsPanelRandomizer, RandomizeNotesMakesEveryPlayedStepANoteKeepingTheFlagsOfNoteSteps)
{
    panel();
    usePattern (sketch ("24as . - 30a 31", 4));
    button ("generate").triggerClick();
    settle();

    EXPECT_EQ (processor().undoText(), "Generate pattern");
    const auto steps = qarn::domain::unpackSteps (edited());
    // Step 0 was "24as" and keeps both flags; step 3 was "30a" and keeps its accent. Steps 1 and 2
    // held no note, so their new notes start without flags. Index 4 is the first step past the
    // count and keeps its 31.
    const struct
    {
        bool accent, slide;
    } flags[] = { { true, true }, { false, false }, { false, false }, { true, false } };
    for (std::size_t s = 0; s < 4; ++s)
    {
        SCOPED_TRACE (s);
        EXPECT_EQ (steps[s].state, StepState::note);
        EXPECT_EQ (steps[s].accent != 0, flags[s].accent);
        EXPECT_EQ (steps[s].slide != 0, flags[s].slide);
    }
    EXPECT_EQ (steps[4].state, StepState::note) << "the steps past the count stay";
    EXPECT_EQ (steps[4].note, 31);
}

// Unlike shuffles, which walk back one at a time, a run of presses is taken back by a single
// Alt-click. That return is recorded as a step of its own and ends the run, so the second
// Alt-click has nothing to go back to.
TEST_F (ToolsPanelRandomizer, EvolveThreeTimesThenAltGoesBackToBeforeTheFirstPress)
{
    qarn::test::OnDesktop window (board);
    panel();
    usePattern (sketch ("24 26 28 29 31 33 35 36 24 26 28 29 31 33 35 36"));
    const auto start = edited();
    changeSettings ([] (auto& t)
                    { t.evolve = 0.8; });

    auto& evolve = button ("evolve");
    for (int i = 0; i < 3; ++i)
    {
        driver.click (evolve, { 10, 10 });
        settle();
        EXPECT_EQ (processor().undoText(), "Evolve");
    }
    EXPECT_NE (edited(), start);

    driver.click (evolve, { 10, 10 }, UiDriver::alt);
    settle();
    EXPECT_EQ (edited(), start);
    EXPECT_EQ (processor().undoText(), "Back to before evolving");

    const auto depth = undoDepth (processor());
    driver.click (evolve, { 10, 10 }, UiDriver::alt);
    settle();
    EXPECT_EQ (undoDepth (processor()), depth) << "no run: Alt does nothing";
}

// The knob works from the pattern as it was before the last press, not from the result of that
// press. So 0.3 then 0.0 ends at the start pattern, and 0.6 gives back what the press at 0.6 made.
// An edit from elsewhere cuts that link, and a turn to 0.2 must then leave the painted 24 alone.
TEST_F (ToolsPanelRandomizer, TheEvolveKnobRedoesTheLastPressWithItsSeedUntilSomethingElseChanges)
{
    panel();
    usePattern (sketch ("24 26 28 29 31 33 35 36 24 26 28 29 31 33 35 36"));
    const auto start = edited();
    changeSettings ([] (auto& t)
                    { t.evolve = 0.0; });

    panel().evolvePattern();
    settle();
    EXPECT_EQ (edited(), start) << "at 0 a press changes nothing";
    EXPECT_FALSE (processor().canUndo());

    changeSettings ([] (auto& t)
                    { t.evolve = 0.6; });
    panel().evolvePattern();
    settle();
    const auto pressed = edited();
    ASSERT_NE (pressed, start);

    dragKnob ("evolveAmount", { 0.3, 0.0 });
    EXPECT_EQ (edited(), start) << "no amount: none of the press's changes";
    EXPECT_EQ (processor().undoText(), "Evolve amount");
    dragKnob ("evolveAmount", { 0.6 });
    EXPECT_EQ (edited(), pressed) << "the same seed gives the same changes back";

    processor().editPattern (sketch ("24"), "Paint notes");
    settle();
    dragKnob ("evolveAmount", { 0.2 });
    EXPECT_EQ (sketchOf (edited()), padded ("24")) << "after another edit the knob only stores the amount";
    EXPECT_DOUBLE_EQ (processor().getToolSettings().evolve, 0.2);
}

TEST_F (ToolsPanelRandomizer, LockedStepsTheStepCountAndTheTripletNeverChange)
{
    panel();
    auto tripletPattern = sketch ("24a 26s - 29 31 33 . 36 24 26 28 29", 12);
    tripletPattern.triplet = true;
    usePattern (tripletPattern);
    const auto start = edited();
    lockSteps ({ 0, 1, 2, 3 });
    // Raised so that the actions have something to change in each lane; with low amounts a broken
    // lock could go unnoticed. 0x3f allows the six octave rows, -1 to 4.
    changeSettings ([] (auto& t)
                    {
        t.evolve = 1.0;
        t.randomizer.ties = 0.5;
        t.randomizer.accents = 0.5;
        t.randomizer.slides = 0.5;
        t.randomizer.randomOctaves = 0x3f; });

    // The actions run on the pattern the one before left, without a reset, and each result is
    // compared with the first pattern. The trace names the action after which a locked step
    // differs.
    const std::pair<const char*, std::function<void()>> actions[] = {
        { "randomize", [this]
          { panel().randomizePattern(); } },
        { "generate", [this]
          { panel().generatePattern(); } },
        { "shuffle", [this]
          { panel().shuffleNotes(); } },
        { "evolve", [this]
          { panel().evolvePattern(); } },
        { "ties", [this]
          { panel().rerollLane (0); } },
        { "slides", [this]
          { panel().rerollLane (1); } },
        { "accents", [this]
          { panel().rerollLane (2); } },
        { "octaves", [this]
          { panel().rerollOctaves(); } },
        { "density", [this]
          { dragKnob ("density", { 0.4 }); } },
    };

    const auto lockedSteps = [] (const Pattern& p)
    {
        const auto steps = qarn::domain::unpackSteps (p);
        return std::vector<qarn::domain::PatternStep> (steps.begin(), steps.begin() + 4);
    };
    for (const auto& [name, act] : actions)
    {
        SCOPED_TRACE (name);
        act();
        settle();
        EXPECT_EQ (lockedSteps (edited()), lockedSteps (start));
        EXPECT_EQ (edited().stepCount, 12);
        EXPECT_TRUE (edited().triplet);
    }
}

// Sixteen steps are locked in both rounds, also when just one is played. An action that ends with
// the pattern it began with must not be recorded, or the user's next Undo would seem to do
// nothing.
TEST_F (ToolsPanelRandomizer, WithEveryStepLockedNoActionRecordsAnything)
{
    panel();
    for (const auto count : { 16, 1 })
    {
        SCOPED_TRACE (count);
        usePattern (sketch ("24 26 28 29 31 33 35 36", count));
        const auto start = edited();
        lockSteps ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        const auto depth = undoDepth (processor());

        panel().rerollLane (0);
        panel().rerollLane (1);
        panel().rerollLane (2);
        panel().rerollOctaves();
        panel().generatePattern();
        panel().shuffleNotes();
        panel().randomizePattern();
        panel().evolvePattern();
        settle();
        EXPECT_EQ (edited(), start);
        EXPECT_EQ (undoDepth (processor()), depth);
    }
}

// Kind 1 is the slides lane and kind 2 the accents lane. At 100 the draw is certain, so the flag
// can be expected on every note step although the seed is random. -1 and 3 lie just outside the
// kinds 0 to 2 and must record nothing.
TEST_F (ToolsPanelRandomizer, TheRerollsDrawTheirLaneAtItsAmountAndOtherKindsDoNothing)
{
    panel();
    usePattern (sketch ("24 26 28 29 31 33 35 36"));
    const struct
    {
        int kind;
        NumberBox& box;
        const char* undo;
        std::uint8_t qarn::domain::PatternStep::*flag;
    } lanes[] = { { 1, panel().slidesBox, "Randomize slides", &qarn::domain::PatternStep::slide },
                  { 2, panel().accentsBox, "Randomize accents", &qarn::domain::PatternStep::accent } };

    for (const auto& lane : lanes)
    {
        SCOPED_TRACE (lane.undo);
        holdKeys (UiDriver::shift | UiDriver::alt);   // the amount alone, the pattern stays
        lane.box.setValue (100);
        holdKeys (0);
        settle();
        panel().rerollLane (lane.kind);
        settle();
        EXPECT_EQ (processor().undoText(), lane.undo);
        for (const auto& step : qarn::domain::unpackSteps (edited()))
            EXPECT_TRUE (step.state != StepState::note || step.*lane.flag != 0);
    }

    const auto depth = undoDepth (processor());
    panel().rerollLane (-1);
    panel().rerollLane (3);
    settle();
    EXPECT_EQ (undoDepth (processor()), depth);
}

TEST_F (ToolsPanelRandomizer, OneAllowedOctaveAlwaysStays)
{
    panel();
    // The octave grid's row names call this with the row clicked.
    const std::function<void (int)> onOctaveNameClicked = [this] (int row)
    { panel().toggleAllowedOctave (row); };

    // Row r is bit r + 1, so 28 = 4 + 8 + 16 is rows 1, 2 and 3. Clicking rows 1 and 2 takes away
    // 4 and 8 and leaves 16. Clicking row 3 would then leave no octave at all, so it is refused;
    // -2, 5 and 99 fall outside the rows -1 to 4. Row -1 adds 1, giving 17.
    ASSERT_EQ (processor().getToolSettings().randomizer.randomOctaves, 28) << "rows 1 to 3";
    onOctaveNameClicked (1);
    onOctaveNameClicked (2);
    settle();
    EXPECT_EQ (processor().getToolSettings().randomizer.randomOctaves, 16);

    for (const auto row : { 3, -2, 5, 99 })
        onOctaveNameClicked (row);
    settle();
    EXPECT_EQ (processor().getToolSettings().randomizer.randomOctaves, 16) << "the last row stays, other numbers mean nothing";

    onOctaveNameClicked (-1);
    settle();
    EXPECT_EQ (processor().getToolSettings().randomizer.randomOctaves, 17) << "row -1 is bit 0";
}

TEST_F (ToolsPanelRandomizer, ShiftAltMovesADialWithoutThePatternAndTheNextMoveReshapesFromIt)
{
    panel();
    usePattern (sketch ("24 . 28 . 31 . 35 ."));
    const auto own = edited();
    EXPECT_TRUE (weightBox (0).isDimmed()) << "the user's own pattern: the weights add nothing now";

    // The held keys make the dial store its value without reshaping, so 0.3 becomes the setting
    // that belongs to the pattern as it stands. The next move without keys is measured from there.
    holdKeys (UiDriver::shift | UiDriver::alt);
    dragKnob ("density", { 0.3 });
    holdKeys (0);
    EXPECT_EQ (edited(), own);
    EXPECT_DOUBLE_EQ (processor().getToolSettings().randomizer.density, 0.3);
    EXPECT_FALSE (processor().canUndo());

    // Raised all the way, the dial reaches every rest: a smaller rise reaches a random share of
    // them, and now and then none.
    dragKnob ("density", { 1.0 });
    EXPECT_NE (edited(), own) << "raised from 0.3: notes are added to the pattern as it was";
    EXPECT_FALSE (weightBox (0).isDimmed()) << "a density above the base's draws notes by the weights";
    EXPECT_EQ (processor().undoText(), "Shape pattern");

    dragKnob ("density", { 0.3 });
    EXPECT_EQ (edited(), own) << "back to the base's setting: the base itself";
}

TEST_F (ToolsPanelRandomizer, ACtrlDragOnAWeightSetsEveryInScaleWeight)
{
    qarn::test::OnDesktop window (board);
    panel();
    changeSettings ([] (auto& t)
                    { t.scaleMask = majorMask; });

    auto& box = weightBox (2);
    // Two pixels are one unit, so 40 pixels down take the box from 100 to 80. Box 2 is in the
    // major scale; the boxes of notes outside it must keep their 100.
    const juce::Point<int> at (box.getWidth() / 2, 10);
    driver.press (box, at, UiDriver::ctrl);
    driver.dragTo (box, at.translated (0, 40));   // 20 units down
    driver.release (box, at.translated (0, 40));
    settle();

    const auto weights = processor().getToolSettings().weight;
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE (k);
        const auto inScale = ((majorMask >> k) & 1) != 0;
        EXPECT_DOUBLE_EQ (weights[static_cast<std::size_t> (k)], inScale ? 0.8 : 1.0);
        EXPECT_EQ (weightBox (k).value, inScale ? 80 : 100);
        EXPECT_EQ (weightBox (k).isEnabled(), inScale);
    }
}

// MIDI values come with no mouse release to end them, so a run ends by time: the timer records the
// step once the clock has moved on. The test moves its own clock and calls the timer itself, so
// nothing waits for real time. Values are held to the ends: 7.5 becomes 1.0 and -3.0 becomes 0.0.
TEST_F (ToolsPanelRandomizer, AMidiRunIsOneGestureAndItsValuesAreHeldToTheRange)
{
    panel();
    usePattern (sketch ("24 26 28 29 31 33 35 36"));
    const auto depth = undoDepth (processor());

    auto& accents = panel().accentsBox;
    accents.setFromMidi (7.5f, false);
    settle();
    EXPECT_DOUBLE_EQ (processor().getToolSettings().randomizer.accents, 1.0);
    EXPECT_EQ (undoDepth (processor()), depth) << "the run writes live";

    clock.advance (400.0);
    accents.timerCallback();
    settle();
    EXPECT_EQ (undoDepth (processor()), depth + 1);
    EXPECT_EQ (processor().undoText(), "Shape pattern");

    const auto before = edited();
    auto& share = shareBox (0);
    share.setFromMidi (-3.0f, false);
    share.setFromMidi (std::numeric_limits<float>::quiet_NaN(), false);
    clock.advance (400.0);
    share.timerCallback();
    settle();
    EXPECT_DOUBLE_EQ (processor().getToolSettings().randomizer.octave[0], 0.0);
    // Whether a new share alters the notes depends on the random draw, so both outcomes are
    // allowed. An unchanged pattern must leave the depth where the accents run put it; a changed
    // one must carry the shares' label.
    if (edited() == before)
        EXPECT_EQ (undoDepth (processor()), depth + 1) << "no step for a run that changed nothing";
    else
        EXPECT_EQ (processor().undoText(), "Octave shares");
}
