// Menus and file choosers reach whatever presenter is in place, and answer when it does.
#include "ui/support/UiFixture.h"

#include "ui/kit/Seams.h"

using namespace qarn::ui;

class SeamsTest : public qarn::test::UiFixture
{
};

TEST_F (SeamsTest, MenusAndChoosersGoThroughThePresenterInPlace)
{
    juce::Component target;
    juce::PopupMenu menu;
    menu.addSectionHeader ("Scale");
    menu.addItem (1, "Dorian", true, true);
    menu.addItem (2, "Phrygian", false);
    juce::PopupMenu more;
    more.addItem (3, "Lydian");
    menu.addSubMenu ("More", more);

    // The value -1 matches no item here, and JUCE answers 0 for a dismissed menu, so it can only
    // mean that the callback has not run.
    int chosen = -1;
    showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&target), [&chosen] (int id)
                   { chosen = id; });
    ASSERT_EQ (menus.shown.size(), 1u);
    EXPECT_EQ (chosen, -1) << "nothing is answered until the test says";

    const auto& shown = menus.shown[0];
    EXPECT_EQ (shown.target.getComponent(), &target);
    ASSERT_TRUE (shown.row ("Dorian").has_value());
    EXPECT_TRUE (shown.row ("Dorian")->ticked);
    EXPECT_FALSE (shown.row ("Phrygian")->enabled);
    EXPECT_TRUE (shown.rows[0].header);
    // The submenu's rows stand in the same list as the outer ones, and the depth tells them apart:
    // 1 is one menu down.
    EXPECT_EQ (shown.row ("Lydian")->depth, 1);
    EXPECT_EQ (shown.row ("Lydian")->id, 3);

    menus.choose (3);
    EXPECT_EQ (chosen, 3);

    // It starts with one file in it, so an empty array afterwards proves that the cancelled
    // chooser did call back, with nothing picked.
    juce::Array<juce::File> picked { juce::File ("/no/such/file") };
    chooseFilesAsync ({ "Open a pattern", home.home(), "*.vntr;*.syx" }, [&picked] (const juce::Array<juce::File>& files)
                      { picked = files; });
    ASSERT_EQ (choosers.asked.size(), 1u);
    EXPECT_EQ (choosers.asked[0].request.title, "Open a pattern");
    EXPECT_EQ (choosers.asked[0].request.folder, home.home());
    EXPECT_EQ (choosers.asked[0].request.patterns, "*.vntr;*.syx");
    choosers.answer ({});
    EXPECT_TRUE (picked.isEmpty()) << "cancelled";
}

TEST (JuceFileChoosers, AnOpenedChooserGoesWithItsOwnerAndNeverAnswers)
{
    // No presenter in place: JUCE's own chooser, its in-window box where the desktop has no
    // chooser program.
    const auto boxesOnTheDesktop = []
    {
        int boxes = 0;
        // JUCE's in-window box is a top-level component, so it is found by its type among the
        // desktop's components.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            boxes += dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)) != nullptr ? 1 : 0;
        return boxes;
    };
    const auto inWindow = ! juce::FileChooser::isPlatformDialogAvailable();
    qarn::test::TempHome home;
    int answers = 0;

    // The returned object owns the open chooser, so it has to be kept for as long as the chooser
    // should stay.
    auto shown = openFileChooser ({ "Open a pattern", home.home(), "*.vntr" }, [&answers] (const juce::Array<juce::File>&)
                                  { ++answers; });
    qarn::test::UiDriver::pumpPending();
    if (inWindow)
    {
        EXPECT_EQ (boxesOnTheDesktop(), 1);
    }

    shown.reset();
    // Pumping gives a late answer the chance to arrive before the count is checked; without it a
    // posted callback would go unnoticed.
    qarn::test::UiDriver::pumpPending();
    EXPECT_EQ (boxesOnTheDesktop(), 0);
    EXPECT_EQ (answers, 0);
}
