// Dice and shuffle buttons: their actions by modifier and button, the shared Alt watcher and
// the repaint it causes, and their sizes.
#include "ui/support/UiFixture.h"

#include "ui/support/RepaintCounter.h"

#include "ui/pattern/DiceButton.h"
#include "ui/pattern/ShuffleButton.h"

#include <cmath>

using namespace qarn::ui;
using qarn::test::UiDriver;

namespace
{
    // Replaces the whole modifier state, mouse button flags included. The watcher notices at its
    // next tick, so a test has to call timerCallback() afterwards.
    void holdAlt (bool down)
    {
        juce::ModifierKeys::currentModifiers = down ? juce::ModifierKeys (juce::ModifierKeys::altModifier) : juce::ModifierKeys();
    }
}

class DiceTest : public qarn::test::UiFixture
{
protected:
    // Neither button gets an action here; each test sets those it needs, so the fallbacks for a
    // missing action can be tested first.
    DiceTest()
    {
        board.setSize (300, 60);
        board.addAndMakeVisible (dice);
        dice.setBounds (10, 10, 30, 30);
        board.addAndMakeVisible (shuffle);
        shuffle.setBounds (60, 10, 120, 24);
    }

    // Puts the shared modifier state back even when a test ends early with Alt down.
    ~DiceTest() override { holdAlt (false); }

    std::vector<juce::String> log;
    qarn::test::Board board;
    DiceButton dice { 5, "" };
    ShuffleButton shuffle { "shuffle", 0 };
};

TEST_F (DiceTest, PipsAreLimitedToOneToSix)
{
    // Both limits are tried with their outside neighbours: 0 becomes 1 and 7 becomes 6, while 1
    // and 6 stay.
    const struct
    {
        int given, kept;
    } cases[] = { { -3, 1 }, { 0, 1 }, { 1, 1 }, { 6, 6 }, { 7, 6 }, { 99, 6 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        EXPECT_EQ (DiceButton (c.given, "").getPips(), c.kept);
    }
}

TEST_F (DiceTest, AltClickRunsTheAlternateActionOnlyWhenThereIsOne)
{
    qarn::test::OnDesktop window (board);
    dice.onAction = [this]
    { log.push_back ("roll"); };
    shuffle.onAction = [this]
    { log.push_back ("shuffle"); };

    // Positions are relative to the button: (15, 15) is the middle of the 30 x 30 die, and y 12 is
    // half the height of the shuffle button.
    driver.click (dice, { 15, 15 }, UiDriver::alt);
    driver.click (shuffle, { 15, 12 }, UiDriver::alt);
    EXPECT_EQ (log, std::vector<juce::String> ({ "roll", "shuffle" })) << "without an alternate action Alt-click is a click";

    dice.onAltAction = [this]
    { log.push_back ("reset"); };
    shuffle.onAltAction = [this]
    { log.push_back ("undo shuffle"); };
    log.clear();
    // Each Alt-click is followed by a plain one on the same button, so an Alt state kept from the
    // first click would log "reset" twice.
    driver.click (dice, { 15, 15 }, UiDriver::alt);
    driver.click (dice, { 15, 15 });
    driver.click (shuffle, { 15, 12 }, UiDriver::alt);
    driver.click (shuffle, { 15, 12 });
    EXPECT_EQ (log, std::vector<juce::String> ({ "reset", "roll", "undo shuffle", "shuffle" })) << "the latch clears after each click";
}

TEST_F (DiceTest, ARightClickRunsOnlyTheRightActionAndNeverPressesTheDie)
{
    qarn::test::OnDesktop window (board);
    dice.onAction = [this]
    { log.push_back ("roll"); };

    driver.click (dice, { 15, 15 }, UiDriver::right);
    EXPECT_EQ (log, std::vector<juce::String> ({ "roll" })) << "without a right action a right-click is a click";

    dice.onRightClick = [this]
    { log.push_back ("menu"); };
    log.clear();
    // Press, drag and release are separate steps here because the button's state has to be read
    // while the mouse is still down.
    driver.press (dice, { 15, 15 }, UiDriver::right);
    EXPECT_NE (dice.getState(), juce::Button::buttonDown);
    // The move ends inside the die, so the release still counts as a click on it. The log must
    // then hold "menu" once and no "roll".
    driver.dragTo (dice, { 16, 18 });
    EXPECT_NE (dice.getState(), juce::Button::buttonDown);
    driver.release (dice, { 16, 18 });
    EXPECT_EQ (log, std::vector<juce::String> ({ "menu" }));
}

// A plain TEST on purpose of lifetime: the fixture's own buttons would keep the watcher alive, and
// it could not expire.
TEST (DiceAltMode, OneWatcherServesEveryButtonGoesWithTheLastAndIsMadeAgain)
{
    // A weak pointer observes the watcher without keeping it alive; a shared one would itself be
    // the last user.
    std::weak_ptr<DiceButton::AltMode> first;
    {
        DiceButton die (1, "");
        ShuffleButton shuffle ("shuffle", 1);
        first = DiceButton::AltMode::shared();
        EXPECT_EQ (first.lock(), DiceButton::AltMode::shared());
        EXPECT_EQ (first.lock()->getTimerInterval(), 66);
    }
    EXPECT_TRUE (first.expired()) << "the last user released it";

    DiceButton again (2, "");
    // The temporary shared pointer is gone at the end of this statement, so the watcher lives on
    // through the button above alone.
    const std::weak_ptr<DiceButton::AltMode> second = DiceButton::AltMode::shared();
    EXPECT_FALSE (second.expired());
    EXPECT_TRUE (first.expired());
}

TEST_F (DiceTest, AltDownAndUpRepaintsTheButtonsWithinOnePoll)
{
    dice.onAltAction = [] {};
    // The counters go on before the first tick. take() returns the repaints since the last take
    // and starts again from 0, which lets each phase be checked by itself.
    auto& dieRepaints = qarn::test::RepaintCounter::attachTo (dice);
    auto& shuffleRepaints = qarn::test::RepaintCounter::attachTo (shuffle);
    auto watcher = DiceButton::AltMode::shared();

    holdAlt (true);
    watcher->timerCallback();   // the 66 ms tick
    // The state changes within the tick itself, before any news is delivered; just the repaints
    // wait for the message queue.
    EXPECT_TRUE (watcher->isAltDown());
    EXPECT_TRUE (dice.showsAlt());
    EXPECT_FALSE (shuffle.showsAlt()) << "no alternate action: never the back-arrow";
    UiDriver::pumpPending();   // the news is delivered asynchronously
    EXPECT_GE (dieRepaints.take(), 1);
    EXPECT_GE (shuffleRepaints.take(), 1) << "every button repaints on the news";

    watcher->timerCallback();   // Alt still down: no news
    // Pending messages are delivered before the count is read, otherwise a needless repaint could
    // still be queued and the 0 would prove nothing.
    UiDriver::pumpPending();
    EXPECT_EQ (dieRepaints.take(), 0);

    holdAlt (false);
    watcher->timerCallback();
    UiDriver::pumpPending();
    EXPECT_FALSE (dice.showsAlt());
    EXPECT_GE (dieRepaints.take(), 1);
}

TEST_F (DiceTest, ALabelledButtonNeedsItsTextPlusTheIconAndMargins)
{
    // Measured with the font at run time, as text widths differ between machines. For a text of
    // 45.3 the height 24 gives ceil (83.3) = 84 and the height 60 gives ceil (95.3) = 96: just 12
    // wider for 36 more in height.
    const auto textWidth = juce::Font (13.0f, juce::Font::bold).getStringWidthFloat ("shuffle");
    EXPECT_EQ (shuffle.getIdealWidth (24), static_cast<int> (std::ceil (textWidth + 38.0f)));
    EXPECT_EQ (DiceButton (1, "shuffle").getIdealWidth (24), shuffle.getIdealWidth (24));
    EXPECT_EQ (shuffle.getIdealWidth (60), static_cast<int> (std::ceil (textWidth + 26.0f + 24.0f)));
}
