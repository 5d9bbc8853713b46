// The lamp button: its hit area, its second action and its look.
#include "ui/support/UiFixture.h"

#include "ui/kit/LampButton.h"
#include "ui/kit/PanelHelpers.h"

using namespace qarn::ui;
using qarn::test::UiDriver;

namespace
{
    /** The panel behind the button: counts the presses that reach it. */
    struct Behind : qarn::test::Board
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    };
}

// The panel is declared before the lamp, so the lamp is destroyed first, while its parent still
// exists.
class LampButtonTest : public qarn::test::UiFixture
{
protected:
    LampButtonTest()
    {
        panel.setSize (300, 40);
        panel.addAndMakeVisible (lamp);
        // The bounds are wider than the lamp and label, which leaves a strip, x 230 for one, that
        // belongs to the button but must not take the mouse.
        lamp.setBounds (0, 0, 240, 30);
        lamp.onClick = [this]
        { ++clicks; };
    }

    Behind panel;
    LampButton lamp { "filter" };
    int clicks = 0;
};

TEST_F (LampButtonTest, OnlyTheLampKeyAndLabelTakeTheMouse)
{
    qarn::test::OnDesktop window (panel);
    // The hit area covers x 0 to reach - 1, so the cases below probe both sides of that edge.
    const auto reach = lamp.getPreferredWidth();
    ASSERT_EQ (reach, labelTextWidth ("filter") + 46);

    const struct
    {
        const char* name;
        int x;
        bool toggles;
    } cases[] = {
        { "on the lamp", 4, true },
        { "on the label's last pixel", reach - 1, true },
        { "just right of the label", reach, false },
        { "far right, still inside the bounds", 230, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The toggle state carries over from case to case, so each case compares with the state
        // before its own click and not with a fixed value.
        const auto wasOn = lamp.getToggleState();
        const auto behindBefore = panel.presses;
        driver.click (lamp, { c.x, 15 });
        EXPECT_EQ (lamp.getToggleState() != wasOn, c.toggles);
        EXPECT_EQ (panel.presses - behindBefore, c.toggles ? 0 : 1) << "the panel behind gets what the button lets through";
    }
}

TEST_F (LampButtonTest, ANarrowButtonClipsItsHitAreaAndAZeroWidthOneHasNone)
{
    // 30 pixels is less than the 46 that come on top of the label's width, so the area is cut to
    // the bounds and x 29 is its last column.
    lamp.setSize (30, 30);
    EXPECT_EQ (lamp.getLampAndTextBounds(), juce::Rectangle<int> (0, 0, 30, 30));
    EXPECT_TRUE (lamp.hitTest (29, 10));

    lamp.setSize (0, 30);
    EXPECT_TRUE (lamp.getLampAndTextBounds().isEmpty());
    EXPECT_FALSE (lamp.hitTest (0, 10));
}

TEST_F (LampButtonTest, RightOrAltClickRunsTheSecondActionInsteadOfToggling)
{
    qarn::test::OnDesktop window (panel);
    int second = 0;

    const struct
    {
        const char* name;
        bool withAction;
        int modifiers;
        int secondCalls;
        bool toggles;
    } cases[] = {
        { "right-click with an action", true, UiDriver::right, 1, false },
        { "Alt-click with an action", true, UiDriver::alt, 1, false },
        { "plain click with an action", true, 0, 0, true },
        { "right-click without an action", false, UiDriver::right, 0, true },
        { "Alt-click without an action", false, UiDriver::alt, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The lambda is wrapped in std::function because a bare lambda and nullptr have no common
        // type for the conditional; nullptr then gives an empty function, which means no second
        // action.
        lamp.onRightClick = c.withAction ? std::function<void()> ([&second]
                                                                  { ++second; })
                                         : nullptr;
        second = 0;
        const auto wasOn = lamp.getToggleState();

        driver.click (lamp, { 20, 15 }, c.modifiers);

        EXPECT_EQ (second, c.secondCalls);
        EXPECT_EQ (lamp.getToggleState() != wasOn, c.toggles);
    }
}

TEST_F (LampButtonTest, TheSecondActionMayClearItself)
{
    qarn::test::OnDesktop window (panel);
    int calls = 0;
    // Assigning nullptr destroys the closure stored in the member while it may still be running,
    // so the button has to survive its action vanishing mid-call. The count goes up first because
    // the captures may be gone afterwards.
    lamp.onRightClick = [this, &calls]
    {
        ++calls;
        lamp.onRightClick = nullptr;
    };

    driver.click (lamp, { 20, 15 }, UiDriver::right);
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (lamp.getToggleState());

    // The same click now finds no action and falls back to toggling: the count stays at 1 and the
    // state goes from off to on.
    driver.click (lamp, { 20, 15 }, UiDriver::right);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (lamp.getToggleState()) << "without the action a right-click toggles";
}
