// Where the keys go after menus and dialogs: a page or overlay opened while the window had lost
// the focus keeps the keys when the window gets the focus back, and the keys come back to the
// window after a dialog window of the program has closed.
#include "ui/window/EditorFixture.h"

#include "ui/kit/PanelDialog.h"
#include "ui/midimap/MidiMapOverlay.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/window/AboutPanel.h"

#include <functional>

using qarn::test::UiDriver;

namespace
{
    class EditorFocusTest : public qarn::test::EditorFixture
    {
    protected:
        /** The last choice box of the pattern editor that takes the focus (the tools' root box). */
        static juce::ComboBox* lastChoiceBoxIn (juce::Component& root)
        {
            juce::ComboBox* found = nullptr;
            std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
            {
                if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box->isShowing() && box->getWantsKeyboardFocus())
                    found = box;
                for (auto* child : c.getChildren())
                    walk (*child);
            };
            walk (root);
            return found;
        }

        static bool focusIsIn (juce::Component* page)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return page != nullptr && focused != nullptr && (focused == page || page->isParentOf (focused));
        }

        static juce::KeyPress key (int code) { return juce::KeyPress (code); }
    };
}

TEST_F (EditorFocusTest, APageOpenedFromTheOptionsMenuKeepsTheKeysWhenTheWindowGetsTheFocusBack)
{
    auto& e = editor();
    qarn::test::OnDesktop shown (e);
    ASSERT_TRUE (shown.focus());
    auto* box = lastChoiceBoxIn (e.getPatternEditor());
    ASSERT_NE (box, nullptr);

    const struct
    {
        const char* name;
        int menuId;
        std::function<juce::Component*()> page;
    } openers[] = {
        { "about page", 3, [&e]
          { return static_cast<juce::Component*> (e.getAboutPanel()); } },
        { "MIDI map", 8, [&e]
          { return static_cast<juce::Component*> (e.getMidiMapOverlay()); } },
        { "filter and distortion page", 21, [&e]
          { return static_cast<juce::Component*> (e.getSoundModelOverlay()); } },
        { "save defaults dialog", 9, [&e]
          { return static_cast<juce::Component*> (qarn::test::newestDialogOn (e)); } },
    };
    for (const auto& opener : openers)
    {
        SCOPED_TRACE (opener.name);
        // A choice box clicked earlier has the focus; the menu takes it from the window.
        box->grabKeyboardFocus();
        ASSERT_TRUE (box->hasKeyboardFocus (false));
        shown.peer().handleFocusLoss();
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

        e.showOptionsMenu();
        menus.choose (opener.menuId);
        UiDriver::pumpPending();
        ASSERT_NE (opener.page(), nullptr);

        // The window gets the focus back once the menu has gone.
        shown.peer().handleFocusGain();
        EXPECT_TRUE (focusIsIn (opener.page())) << "the focus went back to the choice box";

        driver.key (e, key (juce::KeyPress::escapeKey));
        UiDriver::pumpPending();
        EXPECT_EQ (opener.page(), nullptr) << "Escape closes what opened";
        EXPECT_FALSE (box->isPopupActive());
        juce::PopupMenu::dismissAllActiveMenus();
        UiDriver::pumpPending();
    }

    // Return closes the about page and never reaches the choice box.
    box->grabKeyboardFocus();
    shown.peer().handleFocusLoss();
    e.showOptionsMenu();
    menus.choose (3);
    UiDriver::pumpPending();
    shown.peer().handleFocusGain();
    driver.key (e, key (juce::KeyPress::returnKey));
    UiDriver::pumpPending();
    EXPECT_EQ (e.getAboutPanel(), nullptr);
    EXPECT_FALSE (box->isPopupActive()) << "Return opened the choice box's list";
    juce::PopupMenu::dismissAllActiveMenus();
    UiDriver::pumpPending();
}

TEST_F (EditorFocusTest, AfterADialogWindowClosesTheKeysComeBackToTheWindow)
{
    using State = qarn::PatternPlayState;
    auto& e = editor();
    qarn::test::OnDesktop shown (e);
    ASSERT_TRUE (shown.focus());
    e.grabKeyboardFocus();
    ASSERT_TRUE (e.hasKeyboardFocus (false));
    UiDriver::pumpPending();
    ASSERT_EQ (processor().getPatternPlayState(), State::stopped);

    // A dialog window as the standalone's audio settings are shown: modal, closed with Escape.
    const auto openDialog = []
    {
        juce::DialogWindow::LaunchOptions options;
        auto content = std::make_unique<juce::Label> ("settings", "Audio/MIDI Settings");
        content->setSize (400, 300);
        content->setWantsKeyboardFocus (true);
        options.content.setOwned (content.release());
        options.dialogTitle = "Audio/MIDI Settings";
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        return juce::Component::SafePointer<juce::DialogWindow> (options.launchAsync());
    };
    auto dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (UiDriver::pumpUntil ([&dialog]
                                      { return dialog != nullptr && dialog->hasKeyboardFocus (true); }));
    ASSERT_FALSE (e.hasKeyboardFocus (true));
    UiDriver::pumpPending();

    driver.key (*dialog, key (juce::KeyPress::escapeKey));
    UiDriver::pumpUntil ([&dialog]
                         { return dialog == nullptr; });
    ASSERT_EQ (dialog, nullptr);
    EXPECT_TRUE (UiDriver::pumpUntil ([&e]
                                      { return e.hasKeyboardFocus (false); }))
        << "the keys reach the editor without a click";
    driver.key (e, key (juce::KeyPress::spaceKey));
    EXPECT_EQ (processor().getPatternPlayState(), State::playing);

    // A question open in the window when the dialog came gets the keys back.
    int answered = -1;
    qarn::ui::PanelDialog::show (&e, "A question", "Still open?", { "Yes", "No" }, [&answered] (int button)
                                 { answered = button; });
    auto* question = qarn::test::newestDialogOn (e);
    ASSERT_NE (question, nullptr);
    UiDriver::pumpPending();
    dialog = openDialog();
    ASSERT_TRUE (UiDriver::pumpUntil ([&dialog]
                                      { return dialog != nullptr && dialog->hasKeyboardFocus (true); }));
    UiDriver::pumpPending();
    driver.key (*dialog, key (juce::KeyPress::escapeKey));
    ASSERT_TRUE (UiDriver::pumpUntil ([&dialog]
                                      { return dialog == nullptr; }));
    EXPECT_TRUE (UiDriver::pumpUntil ([question]
                                      { return question->hasKeyboardFocus (true); }));
    driver.key (e, key (juce::KeyPress::escapeKey));
    UiDriver::pumpPending();
    EXPECT_EQ (answered, 1) << "Escape answers the question with its last button";

    // A window that is not a dialog of this one (the user went elsewhere) takes nothing back.
    {
        juce::Label elsewhere ("elsewhere", "another window");
        elsewhere.setWantsKeyboardFocus (true);
        qarn::test::OnDesktop other (elsewhere);
        elsewhere.setTopLeftPosition (1300, 100);
        ASSERT_TRUE (other.focus());
        elsewhere.grabKeyboardFocus();
        UiDriver::pumpPending();
        ASSERT_FALSE (e.hasKeyboardFocus (true));
    }
    UiDriver::pumpPending();
    EXPECT_FALSE (e.hasKeyboardFocus (true)) << "the editor does not pull the focus back from another window";
}
