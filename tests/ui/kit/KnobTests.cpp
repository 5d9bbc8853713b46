// Knob and fader: layout, typed values, the knob's menu and marker rings, the edge drag.
#include "ui/support/UiFixture.h"

#include "ui/kit/Knob.h"

using namespace qarn::ui;
using qarn::test::pixelNear;
using qarn::test::UiDriver;

namespace
{
    // Replaces a label's text the way a user does. The assertion leaves only this helper when no
    // editor opens; the calling test goes on.
    void typeInto (juce::Label& label, const juce::String& text)
    {
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        // `false` sends no change message, so the text reaches the control only when the editor is
        // closed.
        label.getCurrentTextEditor()->setText (text, false);
        label.hideEditor (false);   // commits, as Return or a loss of focus does
    }
}

// Puts a knob and a fader, both at 40 in a range of 0 to 100, on a board that is shown on the
// desktop.
class KnobTest : public qarn::test::UiFixture
{
protected:
    KnobTest()
    {
        knob.slider.setRange (0.0, 100.0, 1.0);
        // The value is set without a notification, so the read-out has to be refreshed by hand on
        // the next line.
        knob.slider.setValue (40.0, juce::dontSendNotification);
        knob.updateValueText();
        knob.setSize (60, 90);

        fader.slider.setRange (0.0, 100.0, 1.0);
        fader.slider.setValue (40.0, juce::dontSendNotification);
        fader.updateValueText();
        fader.setSize (60, 160);

        board.setSize (200, 200);
        board.addAndMakeVisible (knob);
        board.addAndMakeVisible (fader);
        // Starts at x = 100, so the fader stays clear of the knob even in the tests that make it
        // 100 wide.
        fader.setTopLeftPosition (100, 0);
    }

    Knob knob { "Cutoff", PanelPalette::knobCap, "0", "100" };
    Fader fader { "Level", PanelPalette::amber, "-inf", "0 dB" };
    qarn::test::Board board;
    // Declared after the board and therefore destroyed before it, so the window never holds a
    // board that is gone.
    qarn::test::OnDesktop window { board };   // a label can only be edited on screen
};

TEST_F (KnobTest, LayoutGivesTitleValueRowAndASquareDial)
{
    // The title takes the top 18 pixels and the value row the bottom 15. At 100 x 90 the height
    // limits the dial to 45, and (100 - 45) / 2 = 27.5 is cut to 27. Small sizes must shrink to
    // empty areas and never to negative ones.
    const struct
    {
        int w, h;
        juce::Rectangle<int> dial, value;
    } cases[] = {
        { 60, 90, { 8, 18, 44, 44 }, { 0, 75, 60, 15 } },   // middle 57, dial area 45, d = min(44, 45)
        { 100, 90, { 27, 18, 45, 45 }, { 0, 75, 100, 15 } },
        { 60, 10, { 30, 10, 0, 0 }, { 0, 10, 60, 0 } },   // lower than 18: all of it is title
        { 0, 0, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        knob.setSize (c.w, c.h);
        EXPECT_EQ (knob.getDialBounds(), c.dial);
        EXPECT_EQ (knob.slider.getBounds(), c.dial);
        EXPECT_EQ (knob.getValueLabel().getBounds(), c.value);
    }
}

TEST_F (KnobTest, FaderLayoutKeepsItsSliderInAColumnOf26)
{
    // The slider runs from 18 to 144 and the value row starts at 145, which is 160 - 15.
    EXPECT_EQ (fader.slider.getBounds(), juce::Rectangle<int> (2, 18, 26, 126));
    EXPECT_EQ (fader.getValueLabel().getBounds(), juce::Rectangle<int> (0, 145, 60, 15));

    fader.setSize (0, 0);
    EXPECT_GE (fader.slider.getHeight(), 0);
    EXPECT_GE (fader.getValueLabel().getHeight(), 0);
}

// Leading blanks and text after the number are accepted. The slider then applies its own rules:
// 7.6 goes to the nearest step, 8, while 500 and -20 stop at the ends of the range.
TEST_F (KnobTest, TypedTextsSetTheValueOnlyWhenTheyAreNumbers)
{
    // A text whose start is no number used to read as 0 and send the control to its minimum.
    const struct
    {
        const char* typed;
        double expected;
    } cases[] = {
        { "abc", 40.0 },
        { "x50", 40.0 },
        { "  ", 40.0 },
        { "-", 40.0 },
        { " 55", 55.0 },
        { "70 %", 70.0 },
        { "+12", 12.0 },
        { "7.6", 8.0 },
        { "500", 100.0 },
        { "-20", 0.0 },
        { "33.4", 33.0 },
    };

    for (auto* label : { &knob.getValueLabel(), &fader.getValueLabel() })
    {
        // The cast gives both branches the same type, so one reference can stand for either
        // slider.
        auto& slider = label == &knob.getValueLabel() ? static_cast<juce::Slider&> (knob.slider) : fader.slider;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (label == &knob.getValueLabel() ? "knob: " : "fader: ") + c.typed);
            // Every case starts from 40, so a refused text can be told from one that was read as
            // 0.
            slider.setValue (40.0, juce::sendNotificationSync);
            typeInto (*label, c.typed);
            EXPECT_EQ (slider.getValue(), c.expected);
            // Holds for refused texts too: "abc" must not stay in the label.
            EXPECT_EQ (label->getText(), slider.getTextFromValue (slider.getValue())) << "the label shows the value again";
        }
    }
}

TEST_F (KnobTest, AChoiceNameIsTakenWhenTheSlidersOwnTextsKnowIt)
{
    const juce::StringArray names { "Saw", "Square" };
    knob.slider.setRange (0.0, 1.0, 1.0);
    // The names are copied into both functions because the knob, which keeps them, outlives this
    // test's local variables.
    knob.slider.textFromValueFunction = [names] (double v)
    { return names[juce::roundToInt (v)]; };
    // An unknown name gives index -1, which jmax turns into 0, the same number as "Saw". The
    // number alone thus cannot show that a name is unknown, and "triangle" must still leave the
    // value at 1.
    knob.slider.valueFromTextFunction = [names] (const juce::String& t)
    { return juce::jmax (0, names.indexOf (t.trim(), true)) * 1.0; };
    knob.slider.setValue (0.0, juce::sendNotificationSync);

    typeInto (knob.getValueLabel(), "square");
    EXPECT_EQ (knob.slider.getValue(), 1.0);
    EXPECT_EQ (knob.getValueLabel().getText(), "Square");

    typeInto (knob.getValueLabel(), "triangle");
    EXPECT_EQ (knob.slider.getValue(), 1.0) << "a name the slider does not know changes nothing";
    EXPECT_EQ (knob.getValueLabel().getText(), "Square");
}

// A value that moves while the editor is open must not overwrite what is being typed.
TEST_F (KnobTest, TheReadOutStaysWhileTheUserTypesEvenWhenTheValueMoves)
{
    auto& label = knob.getValueLabel();
    label.showEditor();
    label.getCurrentTextEditor()->setText ("6", false);

    knob.slider.setValue (80.0, juce::sendNotificationSync);   // a MIDI move, say
    EXPECT_TRUE (label.isBeingEdited());
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "6");

    // `true` throws the typed text away, so the 80 that was set meanwhile stays.
    label.hideEditor (true);   // dropped
    knob.updateValueText();
    EXPECT_EQ (label.getText(), "80");
}

// Follows the knob's items through both users: the knob's own right-click menu, and a foreign menu
// that numbers them from another id.
TEST_F (KnobTest, RightClickShowsTheKnobsOwnItemsUnderItsTitle)
{
    const auto centre = knob.getDialBounds().getCentre();

    // The click goes to the slider, so the knob's centre has to be converted to the slider's
    // coordinates.
    driver.click (knob.slider, knob.slider.getLocalPoint (&knob, centre), UiDriver::right);
    EXPECT_TRUE (menus.shown.empty()) << "no items: a plain slider right-click";
    EXPECT_FALSE (knob.hasMenuItems());

    std::vector<int> chosen;
    // The items must be numbered upwards from `first`, as the answer comes back as an index
    // counted from 0.
    knob.onAddMenuItems = [] (juce::PopupMenu& menu, int first)
    {
        menu.addItem (first, "Shift from C");
        menu.addItem (first + 1, "Shift from D");
    };
    knob.onMenuItemChosen = [&chosen] (int index)
    { chosen.push_back (index); };
    EXPECT_TRUE (knob.hasMenuItems());

    driver.click (knob.slider, knob.slider.getLocalPoint (&knob, centre), UiDriver::right);
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& menu = menus.shown.back();
    EXPECT_EQ (menu.target.getComponent(), &knob);
    ASSERT_EQ (menu.rows.size(), 3u);
    EXPECT_TRUE (menu.rows[0].header);
    EXPECT_EQ (menu.rows[0].text, "Cutoff");
    EXPECT_EQ (menu.rows[1].id, 1);
    EXPECT_EQ (menu.rows[2].id, 2);

    // The knob's own menu starts at id 1, so id 1 arrives as index 0.
    menus.choose (1);
    EXPECT_EQ (chosen, std::vector<int> ({ 0 }));
    EXPECT_EQ (knob.slider.getValue(), 40.0) << "the press taken by the menu moved nothing";

    // The learn menu numbers the same items from 1000.
    juce::PopupMenu learn;
    knob.addMenuItems (learn, 1000);
    // Takes the index and not the menu id, so the caller has to subtract its own first id: 1001 -
    // 1000 = 1.
    knob.menuItemChosen (1);
    EXPECT_EQ (chosen, std::vector<int> ({ 0, 1 }));
    juce::PopupMenu::MenuItemIterator it (learn);
    ASSERT_TRUE (it.next());
    // The first entry is already the item itself: addMenuItems adds no title row to a foreign
    // menu.
    EXPECT_EQ (it.getItem().itemID, 1000);
}

TEST_F (KnobTest, AMenuAnswerAfterTheKnobIsGoneIsIgnored)
{
    auto doomed = std::make_unique<Knob> ("Env", PanelPalette::knobCap, "", "");
    doomed->setSize (60, 90);
    int chosen = 0;
    doomed->onAddMenuItems = [] (juce::PopupMenu& menu, int first)
    { menu.addItem (first, "one"); };
    doomed->onMenuItemChosen = [&chosen] (int)
    { ++chosen; };

    // This knob is not on the board, so the press is handed straight to its slider.
    doomed->slider.mouseDown (driver.eventFor (doomed->slider, { 20, 20 }, UiDriver::right));
    ASSERT_EQ (menus.shown.size(), 1u);

    // The knob is destroyed while its menu is still open, so the late answer has to find out that
    // it is gone.
    doomed.reset();
    menus.choose (1);
    EXPECT_EQ (chosen, 0);
}

TEST_F (KnobTest, MarkerRingsSitBesideEachOther)
{
    knob.setSize (100, 110);   // dial (17, 18, 65, 65)
    const auto dial = knob.getDialBounds();
    ASSERT_EQ (dial, juce::Rectangle<int> (17, 18, 65, 65));
    const auto midY = dial.getCentreY();
    // Gives the x of a pixel a certain distance left of the dial. With the dial at 17, a distance
    // of 2.5 gives 14 and 5.5 gives 11, one for each ring.
    const auto at = [&] (float outside)
    { return juce::roundToInt (static_cast<float> (dial.getX()) - outside - 0.5f); };

    const auto& blue = PanelPalette::knobMarkFirst;
    const auto& purple = PanelPalette::knobMarkSecond;
    // At the board's origin the knob's coordinates are also those of the snapshot.
    knob.setTopLeftPosition (0, 0);
    knob.setMarks (true, true);
    auto both = qarn::test::writeSnapshot (board, "knob-two-rings");
    EXPECT_TRUE (pixelNear (both, at (2.5f), midY, qarn::test::over (PanelPalette::panel, blue.withAlpha (0.45f)), 12));
    EXPECT_TRUE (pixelNear (both, at (5.5f), midY, qarn::test::over (PanelPalette::panel, purple.withAlpha (0.45f)), 12));

    // Without the first mark, the second moves to the inner place and the outer one shows the bare
    // panel.
    knob.setMarks (false, true);
    auto second = board.createComponentSnapshot (board.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (pixelNear (second, at (2.5f), midY, qarn::test::over (PanelPalette::panel, purple.withAlpha (0.45f)), 12));
    EXPECT_TRUE (pixelNear (second, at (5.5f), midY, PanelPalette::panel, 4));
}

TEST (KnobEdgeDragDecision, GoesUnboundedOnlyForARotaryMouseDragAtTheScreensEdge)
{
    using Drag = KnobEdgeDrag::Drag;

    // Each case starts from a rotary mouse drag at (x, y) on a 1920 x 1080 display.
    const struct
    {
        const char* name;
        juce::Point<int> at;
        // Changes one property of the drag, or is null where only the position matters. The rows
        // that use it sit at x = 0, which alone would go unbounded, so it is the changed property
        // that refuses.
        std::function<void (Drag&)> change;
        bool unbounded;
    } cases[] = {
        { "in the middle", { 900, 500 }, nullptr, false },
        { "3 pixels from the left edge", { 3, 500 }, nullptr, false },
        { "2 pixels from the left edge", { 2, 500 }, nullptr, true },
        { "on the bottom row", { 900, 1079 }, nullptr, true },
        { "beyond the right edge", { 1925, 500 }, nullptr, true },
        { "a linear slider", { 0, 500 }, [] (Drag& d)
          { d.rotary = false; },
          false },
        { "a velocity-mode slider", { 0, 500 }, [] (Drag& d)
          { d.velocityMode = true; },
          false },
        { "a right-button drag", { 0, 500 }, [] (Drag& d)
          { d.rightButtonDown = true; },
          false },
        { "a touch drag", { 0, 500 }, [] (Drag& d)
          { d.touch = true; },
          false },
        { "a disabled slider", { 0, 500 }, [] (Drag& d)
          { d.enabled = false; },
          false },
        { "already unbounded", { 0, 500 }, [] (Drag& d)
          { d.alreadyUnbounded = true; },
          false },
        { "no display", { 0, 500 }, [] (Drag& d)
          { d.displayArea.reset(); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new drag for every case, so that one row's change cannot reach the next.
        Drag drag;
        drag.displayArea = juce::Rectangle<int> (0, 0, 1920, 1080);
        drag.screenPosition = c.at;
        // Calling an empty std::function throws, so the rows without a change have to be skipped.
        if (c.change != nullptr)
            c.change (drag);
        EXPECT_EQ (KnobEdgeDrag::goesUnbounded (drag), c.unbounded);
    }
}
