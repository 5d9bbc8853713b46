// The number box: drag, wheel, typed entry, Alt-click, Ctrl to the group, MIDI runs on the
// clock, and a disabled box.
#include "ui/support/RepaintCounter.h"
#include "ui/support/UiFixture.h"

#include "ui/pattern/NumberBox.h"

#include <limits>
#include <utility>

using namespace qarn::ui;
using qarn::test::UiDriver;

namespace
{
    /** Every callback of a box, written down in order. */
    struct Calls
    {
        // One log serves whichever boxes are attached, and its entries don't say which box made
        // them, so a test drives one box between two reads.
        std::vector<juce::String> log;

        // The callbacks hold a pointer to this object, so it must stay where it is for as long as
        // the box can call them. Attaching a second time replaces the four handlers. With
        // withSetAll false, onSetAll is left as it was, not cleared.
        void attach (NumberBox& box, bool withSetAll)
        {
            box.onChange = [this] (int v)
            { log.push_back ("change " + juce::String (v)); };
            box.onGestureStart = [this]
            { log.push_back ("start"); };
            box.onGestureEnd = [this]
            { log.push_back ("end"); };
            box.onMidiChange = [this]
            { log.push_back ("midi"); };
            if (withSetAll)
                box.onSetAll = [this] (int v)
                { log.push_back ("all " + juce::String (v)); };
        }

        // Empties the log as it hands it over, so a check compares just the calls made since the
        // previous take().
        std::vector<juce::String> take() { return std::exchange (log, {}); }
    };

    using Log = std::vector<juce::String>;

    /** The parent of the box: counts the wheel events that reach it. */
    struct WheelEar : qarn::test::Board
    {
        // The base class is not called, so a wheel event that the box hands up is counted here and
        // goes no further.
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
        int wheels = 0;
    };
}

class NumberBoxTest : public qarn::test::UiFixture
{
protected:
    NumberBoxTest()
    {
        // The box is 40 by 22, which makes (20, 11), used by the tests below, its centre. onSetAll
        // stays unset until a test attaches with true.
        parent.setSize (200, 100);
        parent.addAndMakeVisible (box);
        box.setBounds (20, 20, 40, 22);
        calls.attach (box, false);
    }

    /** A press at the box's centre, a drag dy pixels down (up when negative), a release. */
    void drag (int dy, int modifiers = 0)
    {
        const juce::Point<int> at (20, 11);
        // The modifiers go with the press alone; the drag and the release are sent without them.
        driver.press (box, at, modifiers);
        driver.dragTo (box, at.translated (0, dy));
        driver.release (box, at.translated (0, dy));
    }

    // Must stay above box: members are constructed in the order of declaration, and box is given
    // the clock in its initialiser.
    qarn::platform::ManualClock clock;
    WheelEar parent;
    NumberBox box { 50, clock };
    Calls calls;
};

TEST_F (NumberBoxTest, ADragMovesByPixelsPerUnitRoundingHalvesAwayFromZero)
{
    qarn::test::OnDesktop window (parent);
    const struct
    {
        const char* name;
        int dy, modifiers, expected;
    } cases[] = {
        { "3 px up at 2 px a unit", -3, 0, 52 },
        { "1 px up", -1, 0, 51 },
        { "3 px down", 3, 0, 48 },
        { "Shift: 8 px a unit, 8 px up", -8, UiDriver::shift, 51 },
        { "Shift: 3 px up rounds to 0", -3, UiDriver::shift, 50 },
        { "Shift+Alt starts a drag at 2 px a unit", -4, UiDriver::shift | UiDriver::alt, 52 },
    };

    // Screen y grows downwards, so a negative dy raises the value. 3 px at 2 px a unit is 1.5
    // units, which rounds to 2 both ways: 52 and 48. With Shift, 3 / 8 = 0.375 of a unit rounds to
    // 0 and the box stays at 50.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Puts the box back to 50 so that the cases don't add up.
        box.setValueSilently (50);
        drag (c.dy, c.modifiers);
        EXPECT_EQ (box.value, c.expected);
    }
}

TEST_F (NumberBoxTest, ADragIsAGestureOnlyOnceItChangesTheValue)
{
    qarn::test::OnDesktop window (parent);
    drag (0);
    EXPECT_EQ (calls.take(), Log()) << "a press that changes nothing";

    const juce::Point<int> at (20, 11);
    // 4 px up is two units, hence 52. Coming back to the press point gives 50 again, which is a
    // second change, so the gesture has to be closed although start and end values agree.
    driver.press (box, at);
    driver.dragTo (box, at.translated (0, -4));
    driver.dragTo (box, at);
    driver.release (box, at);
    EXPECT_EQ (calls.take(), Log ({ "start", "change 52", "change 50", "end" })) << "back to the start still ends the gesture";

    // 10 px up asks for 98 + 5 = 103, limited to 100. 20 px asks for 108, also limited to 100, so
    // the second move changes nothing and makes no call.
    box.setValueSilently (98);
    driver.press (box, at);
    driver.dragTo (box, at.translated (0, -10));
    driver.dragTo (box, at.translated (0, -20));
    driver.release (box, at.translated (0, -20));
    EXPECT_EQ (box.value, 100);
    EXPECT_EQ (calls.take(), Log ({ "start", "change 100", "end" })) << "no calls past the limit";
}

TEST_F (NumberBoxTest, TheWheelCarriesItsRemainder)
{
    qarn::test::OnDesktop window (parent);
    // A turn of 0.1 is worth 0.7 of a unit, so 1.0 is worth seven. The turns build on one another:
    // each starts from the fraction the one before left over.
    driver.wheel (box, { 20, 11 }, 0.0f, 0.1f);
    EXPECT_EQ (box.value, 50) << "0.7 of a unit";
    driver.wheel (box, { 20, 11 }, 0.0f, 0.1f);
    EXPECT_EQ (box.value, 51) << "1.4: one unit, 0.4 kept";
    driver.wheel (box, { 20, 11 }, 0.0f, 0.1f);
    EXPECT_EQ (box.value, 52) << "0.4 + 0.7";
    // 0.5 across outweighs 0.1 down the other axis, so it counts as -0.5 * 7 = -3.5 units. With
    // the 0.1 kept from the last turn that is -3.4: three whole units down, 52 to 49.
    driver.wheel (box, { 20, 11 }, 0.5f, 0.1f);
    EXPECT_EQ (box.value, 49) << "a mostly horizontal turn counts negated";
    EXPECT_EQ (calls.take(), Log ({ "change 51", "change 52", "change 49" })) << "the wheel makes no gestures";
    // The box used up all four turns, even the first, which moved nothing visible; none went on to
    // the parent.
    EXPECT_EQ (parent.wheels, 0);
}

TEST_F (NumberBoxTest, TypedEntryTakesDigitsAndClampsToOneHundred)
{
    qarn::test::OnDesktop window (parent);
    ASSERT_TRUE (window.focus());

    const struct
    {
        const char* name;
        const char* typed;
        juce::KeyPress ending;
        int expected;
    } cases[] = {
        { "500 and Return", "500", juce::KeyPress (juce::KeyPress::returnKey), 100 },
        { "digits only, at most three", "7a8b9c1", juce::KeyPress (juce::KeyPress::returnKey), 100 },
        { "25 and Return", "25", juce::KeyPress (juce::KeyPress::returnKey), 25 },
        { "empty and Return", "", juce::KeyPress (juce::KeyPress::returnKey), 25 },
        { "Escape drops it", "60", juce::KeyPress (juce::KeyPress::escapeKey), 25 },
    };

    // The cases run on one box without a reset, so their order matters: the 25 typed in the third
    // is what the empty entry and Escape must leave alone. In the second, the letters are dropped
    // and the fourth digit refused, giving 789, then 100.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        driver.doubleClick (box, { 20, 11 });
        auto* editor = box.getTextEditor();
        // Stops the test here on failure, before the null pointer is used.
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), juce::String (box.value));
        EXPECT_TRUE (editor->hasKeyboardFocus (false));

        driver.key (box, juce::KeyPress (juce::KeyPress::backspaceKey));   // the whole text is selected
        driver.type (box, c.typed);
        driver.key (box, c.ending);
        UiDriver::pumpPending();   // the editor reports Return and Escape through its message queue
        EXPECT_EQ (box.value, c.expected);

        // The value is set before the editor is removed. Waiting for the removal matters for the
        // next case, because a double-click makes no new editor while the old one exists.
        UiDriver::pumpUntil ([&]
                             { return box.getTextEditor() == nullptr; });
        EXPECT_EQ (box.getTextEditor(), nullptr) << "the editor goes after its own callback";
    }

    // A click elsewhere takes the focus away: the typed text is dropped.
    driver.doubleClick (box, { 20, 11 });
    // Had the loss of focus confirmed the entry, the value would now be 9.
    driver.type (box, "9");
    juce::Component::unfocusAllComponents();
    UiDriver::pumpPending();
    EXPECT_EQ (box.value, 25);
}

TEST_F (NumberBoxTest, ASecondEntryBeforeTheOldEditorIsGoneMakesNoNewOne)
{
    box.beginTextEdit();
    auto* first = box.getTextEditor();
    // Hides the editor and only posts its removal, so the pointer in first stays valid until the
    // messages are pumped below.
    box.endTextEdit (false);
    box.beginTextEdit();   // a double-click before the posted removal has run
    EXPECT_EQ (box.getTextEditor(), first);
    EXPECT_FALSE (first->isVisible());

    UiDriver::pumpPending();
    EXPECT_EQ (box.getTextEditor(), nullptr) << "the posted step removes the hidden editor";
    box.beginTextEdit();
    EXPECT_NE (box.getTextEditor(), nullptr);
    EXPECT_TRUE (box.getTextEditor()->isVisible());
}

TEST_F (NumberBoxTest, AltClickRestoresTheConstructorsValue)
{
    qarn::test::OnDesktop window (parent);
    NumberBox hundred (100, clock);
    parent.addAndMakeVisible (hundred);
    hundred.setBounds (100, 20, 40, 22);
    // Goes into the same log as the fixture's box, which is left untouched in this test.
    calls.attach (hundred, true);

    hundred.setValueSilently (40);
    driver.click (hundred, { 20, 11 }, UiDriver::alt);
    EXPECT_EQ (hundred.value, 100);
    EXPECT_EQ (calls.take(), Log ({ "change 100" }));

    driver.click (hundred, { 20, 11 }, UiDriver::alt);
    EXPECT_EQ (calls.take(), Log()) << "already at its default";

    driver.click (hundred, { 20, 11 }, UiDriver::alt | UiDriver::ctrl);
    EXPECT_EQ (calls.take(), Log ({ "all 100" })) << "Ctrl+Alt sets the group even when unchanged";
}

TEST_F (NumberBoxTest, CtrlSendsThePressAndTheDragToTheGroup)
{
    qarn::test::OnDesktop window (parent);
    calls.attach (box, true);

    // Ctrl is held for the press alone, yet the drag that follows still goes to the group: the
    // press decides it for the whole drag.
    const juce::Point<int> at (20, 11);
    driver.press (box, at, UiDriver::ctrl);
    EXPECT_EQ (calls.take(), Log ({ "all 50" })) << "the group takes this box's value on the press";
    driver.dragTo (box, at.translated (0, -2));
    driver.release (box, at.translated (0, -2));
    EXPECT_EQ (calls.take(), Log ({ "start", "all 51", "end" }));

    // Starts from 51: the group drag moved this box too, though it logged "all" and not "change".
    drag (-2);
    EXPECT_EQ (calls.take(), Log ({ "start", "change 52", "end" })) << "without Ctrl: the box alone";
}

TEST_F (NumberBoxTest, AMidiRunIsOneGestureEndingFourHundredMillisecondsAfterItsLastValue)
{
    box.setFromMidi (0.0f, false);
    EXPECT_EQ (box.value, 0);
    for (int i = 1; i <= 3; ++i)
    {
        // Values arrive at 0, 100, 200 and 300 ms. The last two repeat 100, so they log "midi"
        // without "change", but they still put off the end of the run.
        clock.advance (100.0);
        box.timerCallback();   // a tick between values ends nothing
        box.setFromMidi (1.0f, false);
    }
    EXPECT_EQ (box.value, 100);
    EXPECT_EQ (calls.take(), Log ({ "start", "change 0", "midi", "change 100", "midi", "midi", "midi" }));

    // Time is now 699 ms, 399 after the last value. One more millisecond makes exactly 400, which
    // already ends the run.
    clock.advance (399.0);
    box.timerCallback();
    EXPECT_TRUE (box.isInMidiGesture());
    EXPECT_EQ (calls.take(), Log());

    clock.advance (1.0);
    // Advancing the clock alone ends nothing; the box compares the times when its timer callback
    // runs, here called by hand.
    box.timerCallback();
    EXPECT_FALSE (box.isInMidiGesture());
    EXPECT_EQ (calls.take(), Log ({ "end" }));
}

TEST_F (NumberBoxTest, MidiValuesOutsideTheRangeAreLimitedAndNotANumberChangesNothing)
{
    const struct
    {
        float midi;
        int expected;
    } cases[] = { { 1.7f, 100 }, { -0.5f, 0 }, { 0.444f, 44 }, { std::numeric_limits<float>::quiet_NaN(), 44 } };

    // Not a number comes last on purpose of the table's order: it must leave the 44 that 0.444
    // gave, which neither limit could produce.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.midi);
        box.setFromMidi (c.midi, true);
        EXPECT_EQ (box.value, c.expected);
    }
}

TEST_F (NumberBoxTest, ADisabledBoxIgnoresPressesDoubleClicksAndMidiAndPassesTheWheelOn)
{
    qarn::test::OnDesktop window (parent);
    box.setEnabled (false);

    // On an enabled box these 10 px would give 55.
    drag (-10);
    driver.doubleClick (box, { 20, 11 });
    box.setFromMidi (1.0f, true);
    driver.wheel (box, { 20, 11 }, 0.0f, 1.0f);

    EXPECT_EQ (box.value, 50);
    EXPECT_EQ (box.getTextEditor(), nullptr);
    EXPECT_EQ (calls.take(), Log());
    EXPECT_EQ (parent.wheels, 1);
}

TEST_F (NumberBoxTest, TurningDisabledRepaintsTheBoxAndClosesTypedEntryUnchanged)
{
    auto& repaints = qarn::test::RepaintCounter::attachTo (box);
    box.beginTextEdit();
    ASSERT_NE (box.getTextEditor(), nullptr);
    // 80 differs from the box's 50, so closing the editor with its text applied would show in the
    // value below.
    box.getTextEditor()->setText ("80", false);
    // Drops the repaints caused by opening the editor, so that the next count belongs to the
    // disabling.
    repaints.take();

    // A parent's change counts as the box's own: the scale section disables its column.
    parent.setEnabled (false);
    EXPECT_GT (repaints.take(), 0) << "the \"-\" shows at once";
    EXPECT_FALSE (box.getTextEditor()->isVisible());
    UiDriver::pumpPending();
    EXPECT_EQ (box.getTextEditor(), nullptr);
    EXPECT_EQ (box.value, 50);
    EXPECT_EQ (calls.take(), Log());

    parent.setEnabled (true);
    EXPECT_GT (repaints.take(), 0) << "and the number again";
}

TEST_F (NumberBoxTest, AZeroSizedBoxPaintsAndEditsWithoutNegativeSizes)
{
    box.setBounds (0, 0, 0, 0);
    box.beginTextEdit();
    ASSERT_NE (box.getTextEditor(), nullptr);
    // The editor sits 2 px inside the box on all sides. For a width of 0 that would be 0 - 4 = -4,
    // so the size is held at 0.
    EXPECT_EQ (box.getTextEditor()->getBounds(), juce::Rectangle<int> (2, 2, 0, 0));
    box.endTextEdit (false);
    UiDriver::pumpPending();

    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    box.paintEntireComponent (g, true);
    EXPECT_EQ (box.value, 50);
}
