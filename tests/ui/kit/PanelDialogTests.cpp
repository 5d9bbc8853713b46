// The in-window dialog over an editor: layout and look, answers, keys, the status line and its
// lifetime against the host.
#include "ui/support/UiFixture.h"

#include "ui/kit/PanelDialog.h"
#include "ui/kit/PanelHelpers.h"

#include <optional>

using namespace qarn::ui;
using qarn::test::pixelNear;
using qarn::test::UiDriver;

namespace
{
    /** Counts the keys that reach the editor. */
    struct KeyEar : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            // Returning true consumes the key, so JUCE offers it to nobody further up.
            keys.add (key);
            return true;
        }
        juce::Array<juce::KeyPress> keys;
    };

    /** The answers a dialog gave, in order. */
    struct Answers
    {
        // Grows with every answer of any kind, while the three lists below grow only with their
        // own kind. After mixed dialogs an index here need not match one there.
        std::vector<int> buttons;
        std::vector<juce::String> texts;
        std::vector<int> choices;
        std::vector<bool> ticks;

        // This and the three factories below return closures that hold a pointer to this object,
        // so it must outlive every dialog that can still answer.
        auto plain()
        {
            return [this] (int b)
            { buttons.push_back (b); };
        }
        auto text()
        {
            return [this] (int b, const juce::String& t)
            { buttons.push_back (b); texts.push_back (t); };
        }
        auto choice()
        {
            return [this] (int b, int c)
            { buttons.push_back (b); choices.push_back (c); };
        }
        auto toggle()
        {
            return [this] (int b, bool t)
            { buttons.push_back (b); ticks.push_back (t); };
        }
    };
}

class PanelDialogTest : public qarn::test::UiFixture
{
protected:
    PanelDialogTest()
    {
        editor = makeEditor (1120, 904);
        anchor.setBounds (100, 100, 40, 20);
        editor->addAndMakeVisible (anchor);
    }

    ~PanelDialogTest() override
    {
        // Members are destroyed in reverse order, so without this the answers and the anchor would
        // go before the editor and any dialog still open on it.
        editor.reset();
    }

    // Looks at direct children only, which is enough because a dialog is added to the editor
    // itself and not to the anchor.
    int dialogCount() const
    {
        int n = 0;
        for (auto* child : editor->getChildren())
            n += dynamic_cast<PanelDialog*> (child) != nullptr ? 1 : 0;
        return n;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component anchor;
    Answers answers;
};

TEST_F (PanelDialogTest, CoversTheEditorWithAVeilAndACentredBoxWhoseLastButtonIsRightmost)
{
    // Taken before the dialog opens, since the veil's expected colour is blended over what the
    // editor shows without it.
    const auto hostPixel = editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (10, 10);
    auto* dialog = PanelDialog::show (&anchor, "Send all to the unit?",
                                      "Every used slot is written to the TD-3-MO and read back.",
                                      { "Send all", "Back up first", "Cancel" }, answers.plain());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), editor.get()) << "the dialog lies over the editor, not the anchor";
    EXPECT_EQ (dialog->getBounds(), editor->getLocalBounds());

    const auto box = dialog->getBoxBounds();
    // 480 is the least width on a host with room for it. The centre is half of 1120 by 904, and
    // the vertical one may be a pixel off when the box height is odd.
    EXPECT_GE (box.getWidth(), 480);
    EXPECT_EQ (box.getCentreX(), 560);
    EXPECT_NEAR (box.getCentreY(), 452, 1);

    auto* cancel = dialog->getButton (2);
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (cancel->getButtonText(), "Cancel");
    // The buttons run from left to right in the order of the list, and the last ends 16 pixels
    // inside the box.
    EXPECT_EQ (cancel->getRight(), box.getRight() - 16);
    EXPECT_LT (dialog->getButton (1)->getRight(), cancel->getX());
    EXPECT_LT (dialog->getButton (0)->getRight(), dialog->getButton (1)->getX());
    EXPECT_EQ (dialog->getMessage(), "Every used slot is written to the TD-3-MO and read back.");

    const auto image = qarn::test::writeSnapshot (*editor, "dialog-1120x904");
    // An alpha of 0x59 is 89 of 255, about 35 % black over the host's pixel.
    EXPECT_TRUE (pixelNear (image, 10, 10, qarn::test::over (hostPixel, PanelPalette::black.withAlpha (static_cast<juce::uint8> (0x59))), 3))
        << "the veil";
    EXPECT_TRUE (pixelNear (image, box.getX() + 200, box.getY() + 45, PanelPalette::panel, 3)) << "the box, under its title row";
}

TEST_F (PanelDialogTest, OnADarkPanelTheBoxIsDarkAndItsTextsLight)
{
    // The colour is stored as a 64-bit integer because an opaque ARGB value exceeds the range of a
    // signed 32-bit one.
    editor->getProperties().set (panelColourProperty(), static_cast<juce::int64> (PanelPalette::hardwareBlack.getARGB()));
    auto* dialog = PanelDialog::show (&anchor, "Forget this mapping?", "The controller stops moving the cutoff.",
                                      { "Forget", "Cancel" }, answers.plain());
    const auto image = qarn::test::writeSnapshot (*editor, "dialog-dark-1120x904");
    const auto box = dialog->getBoxBounds();
    const auto inner = box.reduced (16);

    // 4 pixels in lies within the 16-pixel margin, so no text can disturb the sample.
    EXPECT_TRUE (pixelNear (image, box.getX() + 4, box.getCentreY(), PanelPalette::hardwareBlack, 3));
    // Glyph pixels are antialiased and their places depend on the font, so the brightest pixel of
    // the strip stands for the text colour.
    EXPECT_GT (qarn::test::brightestIn (image, inner.withHeight (24)).getRed(), 0xd8) << "title";
    // Relies on the message being the first child the dialog adds; a new child in front of it
    // would move this check elsewhere.
    EXPECT_GT (qarn::test::brightestIn (image, dialog->getChildComponent (0)->getBounds()).getRed(), 0xd8) << "message";
}

TEST_F (PanelDialogTest, NoAnchorAnswersTheLastButtonAtOnce)
{
    const struct
    {
        juce::StringArray buttons;
        // The index of the last button. An empty list counts as a single OK button, so it answers
        // 0 and not -1.
        int expected;
    } cases[] = { { { "Yes", "No", "Cancel" }, 2 }, { { "OK" }, 0 }, { {}, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttons.joinIntoString (","));
        Answers a;
        // Without an anchor no dialog is made and the callback runs inside the call, so the
        // answers can be read below without pumping messages.
        EXPECT_EQ (PanelDialog::show (nullptr, "t", "m", c.buttons, a.plain()), nullptr);
        EXPECT_EQ (PanelDialog::showTextPrompt (nullptr, "t", "m", "typed", c.buttons, a.text()), nullptr);
        EXPECT_EQ (PanelDialog::showChoice (nullptr, "t", "m", { "A", "B" }, 1, c.buttons, a.choice()), nullptr);
        EXPECT_EQ (PanelDialog::showWithToggle (nullptr, "t", "m", "tick", c.buttons, a.toggle()), nullptr);

        // One entry from each of the four calls: three buttons give 2, 2, 2, 2.
        EXPECT_EQ (a.buttons, std::vector<int> (4, c.expected));
        // The values passed in, "typed" and choice 1, are not echoed. An unasked question answers
        // with empty text, choice -1 and no tick.
        EXPECT_EQ (a.texts, std::vector<juce::String> ({ "" }));
        EXPECT_EQ (a.choices, std::vector<int> ({ -1 }));
        EXPECT_EQ (a.ticks, std::vector<bool> ({ false }));
    }
}

TEST_F (PanelDialogTest, AnswersAfterItHasClosedAndOnlyForTheFirstPress)
{
    qarn::test::OnDesktop window (*editor);
    auto* dialog = PanelDialog::show (&anchor, "Discard?", "", { "Discard", "Cancel" }, answers.plain());
    // The dialog deletes itself later, from the message loop, so the raw pointer is good only
    // until messages are pumped; this one turns null.
    const juce::Component::SafePointer<PanelDialog> safe (dialog);

    // The first click settles the answer as 0 and starts the closing. The click and the Escape
    // after it would both mean button 1 and must be ignored.
    driver.click (*dialog->getButton (0), { 10, 10 });
    driver.click (*dialog->getButton (1), { 10, 10 });
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (answers.buttons.empty()) << "nothing is reported before the dialog has gone";
    EXPECT_TRUE (dialog->isClosing());

    // Both the deletion and the answer happen while messages are dispatched.
    UiDriver::pumpUntil ([&]
                         { return safe == nullptr; });
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (answers.buttons, std::vector<int> ({ 0 }));
}

TEST_F (PanelDialogTest, EscapeAnswersTheLastButtonAndReturnOnlyALoneOne)
{
    const struct
    {
        const char* name;
        juce::StringArray buttons;
        juce::KeyPress key;
        // Empty when the key must not answer. Escape gives the last index, 2 for three buttons,
        // while Return needs a lone button because with two it could confirm by accident what the
        // user should choose.
        std::vector<int> answer;
    } cases[] = {
        { "Escape, three buttons", { "A", "B", "C" }, juce::KeyPress (juce::KeyPress::escapeKey), { 2 } },
        { "Return, two buttons", { "A", "B" }, juce::KeyPress (juce::KeyPress::returnKey), {} },
        { "Return, no buttons (OK)", {}, juce::KeyPress (juce::KeyPress::returnKey), { 0 } },
        { "Escape, no buttons (OK)", {}, juce::KeyPress (juce::KeyPress::escapeKey), { 0 } },
        { "Shift+Escape", { "A", "B" }, juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Answers a;
        auto* dialog = PanelDialog::show (&anchor, "t", "m", c.buttons, a.plain());
        // True even for keys that answer nothing, such as Return with two buttons, so they do not
        // reach the editor underneath.
        EXPECT_TRUE (dialog->keyPressed (c.key)) << "keys without Ctrl stop at the dialog";
        UiDriver::pumpPending();
        EXPECT_EQ (a.buttons, c.answer);
        // Two of the cases leave their dialog open. It has to go before the local answers its
        // callback points to leave scope, and before the next case opens another.
        PanelDialog::closeAll (*editor);
    }
}

TEST_F (PanelDialogTest, CtrlKeysPassOnToTheEditor)
{
    qarn::test::OnDesktop window (*editor);
    // Keys go to the focused component, so the window needs focus first for the dialog to be able
    // to take it when shown.
    ASSERT_TRUE (window.focus());
    KeyEar ear;
    editor->addKeyListener (&ear);

    auto* dialog = PanelDialog::show (&anchor, "t", "m", { "OK", "Cancel" }, answers.plain());
    ASSERT_TRUE (dialog->hasKeyboardFocus (false));

    // JUCE offers a key to the focused component and then to its parents. The dialog declines one
    // with Ctrl, so it climbs to the editor, where the listener consumes it.
    EXPECT_TRUE (driver.key (*editor, juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z')));
    ASSERT_EQ (ear.keys.size(), 1);
    EXPECT_EQ (ear.keys[0].getKeyCode(), 'z');

    // This also counts as handled, but by the dialog: the listener's count stays at 1.
    EXPECT_TRUE (driver.key (*editor, juce::KeyPress ('z', {}, 'z')));
    EXPECT_EQ (ear.keys.size(), 1) << "a key without Ctrl stops at the dialog";

    // The listener is local while the editor lives until teardown, so it must be taken off before
    // the test returns.
    editor->removeKeyListener (&ear);
}

TEST_F (PanelDialogTest, TextPromptAnswersWithTheTextAndReturnPressesTheFirstButton)
{
    qarn::test::OnDesktop window (*editor);
    ASSERT_TRUE (window.focus());
    auto* dialog = PanelDialog::showTextPrompt (&anchor, "Save scale", "Name:", "Dorian b2", { "Save", "Replace", "Cancel" },
                                                answers.text());
    auto* field = dialog->getTextField();
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    // The whole initial text is selected, so typing replaces it; otherwise the answer below would
    // be the old name with "Mine" added.
    EXPECT_EQ (field->getHighlightedText(), "Dorian b2");

    driver.type (*editor, "Mine");
    // Return answers 0 here despite three buttons, unlike in a plain dialog, where it works only
    // for a lone one.
    driver.key (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    UiDriver::pumpPending();

    EXPECT_EQ (answers.buttons, std::vector<int> ({ 0 }));
    EXPECT_EQ (answers.texts, std::vector<juce::String> ({ "Mine" }));
}

TEST_F (PanelDialogTest, ChoiceListSkipsEmptyTextsButKeepsTheirIndices)
{
    auto* dialog = PanelDialog::showChoice (&anchor, "Pick", "", { "A", "", "C" }, 0, { "OK", "Cancel" }, answers.choice());
    auto* list = dialog->getChoiceList();
    ASSERT_NE (list, nullptr);
    // An item's id is its index plus 1, because JUCE keeps id 0 for no selection. "A" gets 1 and
    // "C" gets 3, and the empty text leaves a gap at 2.
    EXPECT_EQ (list->getNumItems(), 2);
    EXPECT_EQ (list->getSelectedId(), 1);

    // Id 3 is "C", so the answer is index 2, its place in the list the caller passed and not its
    // place among the visible items.
    list->setSelectedId (3);
    dialog->buttonPressed (0);
    UiDriver::pumpPending();
    EXPECT_EQ (answers.choices, std::vector<int> ({ 2 }));

    // -1 and 3 lie outside the three texts, whose indices run from 0 to 2.
    for (const auto initial : { -1, 3, 1 })
    {
        SCOPED_TRACE (initial);
        Answers a;
        auto* d = PanelDialog::showChoice (&anchor, "Pick", "", { "A", "", "C" }, initial, { "OK" }, a.choice());
        d->buttonPressed (0);
        UiDriver::pumpPending();
        EXPECT_EQ (a.choices, std::vector<int> ({ -1 })) << "no selection (index 1 is the skipped empty text)";
    }
}

TEST_F (PanelDialogTest, ToggleAnswersWithItsTick)
{
    auto* dialog = PanelDialog::showWithToggle (&anchor, "Share?", "", "Don't ask again", { "Share", "Keep" }, answers.toggle());
    ASSERT_NE (dialog->getToggle(), nullptr);
    // Set without notification, so the dialog has to read the toggle itself when it answers.
    dialog->getToggle()->setToggleState (true, juce::dontSendNotification);
    // The tick is reported with the last button as well, so a caller gets it whichever way the
    // question was answered.
    dialog->buttonPressed (1);
    UiDriver::pumpPending();
    EXPECT_EQ (answers.buttons, std::vector<int> ({ 1 }));
    EXPECT_EQ (answers.ticks, std::vector<bool> ({ true }));
}

TEST_F (PanelDialogTest, StatusLineEnablesTheFirstButtonAndLightsItsLampOnThePoll)
{
    auto* dialog = PanelDialog::show (&anchor, "Connect the TB-03", "Plug in the unit.", { "Continue", "Choose a folder...", "Cancel" },
                                      answers.plain());
    bool found = false;
    // The returned flag drives both the first button and the lamp, and the text goes out through
    // the reference. The closure refers to the local flag, so it must not be called after this
    // test returns.
    dialog->setStatusSource ([&found] (juce::String& text)
                             {
        text = found ? "TB-03 found" : "Waiting for the TB-03";
        return found; });

    // Disabled as soon as the source is set, without a poll in between; the other buttons stay
    // usable so that the user can still leave.
    EXPECT_FALSE (dialog->getButton (0)->isEnabled());
    EXPECT_TRUE (dialog->getButton (2)->isEnabled());
    EXPECT_EQ (dialog->getStatusPollInterval(), 500);
    const auto status = dialog->getStatusBounds();
    ASSERT_FALSE (status.isEmpty());
    // The lamp's centre: 9 pixels in from the left end of the status row and halfway down it.
    const juce::Point<int> lamp (status.getX() + 9, status.getCentreY());

    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_LT (image.getPixelAt (lamp.x, lamp.y).getRed(), 120) << "unlit";

    found = true;
    dialog->pollStatus();   // the 500 ms tick
    EXPECT_TRUE (dialog->getButton (0)->isEnabled());
    image = qarn::test::writeSnapshot (*editor, "dialog-status-1120x904");
    EXPECT_GT (image.getPixelAt (lamp.x, lamp.y).getRed(), 200) << "lit";

    // Removing the source takes the row away and stops the polling, shown by the interval of 0. It
    // also matters here because the dialog stays open until teardown, after the local flag has
    // gone.
    dialog->setStatusSource (nullptr);
    EXPECT_TRUE (dialog->getStatusBounds().isEmpty());
    EXPECT_EQ (dialog->getStatusPollInterval(), 0);
}

TEST_F (PanelDialogTest, DeletingTheHostDeletesTheDialogAndCallsNothing)
{
    const juce::Component::SafePointer<PanelDialog> open (PanelDialog::show (&anchor, "t", "m", { "OK" }, answers.plain()));
    const juce::Component::SafePointer<PanelDialog> closing (PanelDialog::show (&anchor, "t", "m", { "OK" }, answers.plain()));
    // Pressed but not yet gone: its answer is still pending when the host is deleted, and must be
    // dropped with it.
    closing->buttonPressed (0);

    editor->removeChildComponent (&anchor);
    editor.reset();
    // Runs whatever the closing dialog had left in the message queue, which must find it gone and
    // report nothing.
    UiDriver::pumpPending();

    EXPECT_EQ (open.getComponent(), nullptr);
    EXPECT_EQ (closing.getComponent(), nullptr);
    EXPECT_TRUE (answers.buttons.empty());
}

TEST_F (PanelDialogTest, CloseAllDeletesEveryDialogWithoutAnswers)
{
    PanelDialog::show (&anchor, "one", "", { "OK" }, answers.plain());
    PanelDialog::show (&anchor, "two", "", { "OK" }, answers.plain());
    // A second dialog neither replaces nor closes the first on the same editor.
    EXPECT_EQ (dialogCount(), 2);

    // Unlike Escape, this does not count as choosing the last button; the callbacks are dropped.
    PanelDialog::closeAll (*editor);
    UiDriver::pumpPending();
    EXPECT_EQ (dialogCount(), 0);
    EXPECT_TRUE (answers.buttons.empty());
}

TEST_F (PanelDialogTest, ALongTitleWidensTheBoxUpToTheHost)
{
    const juce::String title = juce::String::repeatedString ("Wide title ", 8);
    auto* dialog = PanelDialog::show (&anchor, title, "", { "OK" }, answers.plain());
    const auto titleWidth = juce::roundToInt (juce::Font (16.0f, juce::Font::bold).getStringWidthFloat (title));
    // Ensures that the title, plus 40 for the margins, exceeds the least width of 480; otherwise
    // the next check would measure that minimum instead.
    ASSERT_GT (titleWidth, 440);
    EXPECT_EQ (dialog->getBoxBounds().getWidth(), titleWidth + 40);

    // The host's limit, 400 - 40 = 360, wins over both the title's width and the usual minimum of
    // 480, and the open dialog follows the resize.
    editor->setSize (400, 300);
    EXPECT_EQ (dialog->getBoxBounds().getWidth(), 360) << "at most the host width - 40";
}

TEST_F (PanelDialogTest, AHostBelowItsMarginsGivesNoNegativeSizes)
{
    auto* dialog = PanelDialog::showTextPrompt (&anchor, "t", juce::String::repeatedString ("long message ", 40), "x",
                                                { "A", "B", "C" }, answers.text());
    // With the long message, the text field, three buttons and this status row, the layout has
    // many parts competing for too little room.
    dialog->setStatusSource ([] (juce::String&)
                             { return true; });

    // At widths 0 and 30 the host width less 40 is negative, -40 and -10, so sizes must be held at
    // zero. At 150 the box may be 110 wide, still too little for its contents.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 20), juce::Point<int> (150, 90) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        // The dialog follows the host down to an empty size, and its children are laid out again
        // at each step.
        EXPECT_EQ (dialog->getBounds(), editor->getLocalBounds());
        for (auto* child : dialog->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The picture is not examined; taking it runs the paint code on the cramped layouts of 30
        // by 20 and 150 by 90.
        editor->createComponentSnapshot (editor->getLocalBounds().withSize (juce::jmax (1, size.x), juce::jmax (1, size.y)), true, 1.0f);
    }
}
