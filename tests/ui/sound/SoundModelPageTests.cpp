// The filter and distortion page and its overlay in the real editor: the model choices and what
// they set, the lock, the poll, the dimmed version block, the layout, and how the overlay closes.
#include "ui/support/UiFixture.h"

#include "ui/kit/Knob.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/window/PluginEditor.h"

using namespace qarn::ui;
using qarn::test::UiDriver;

// Runs the page inside a real editor of 1120 by 904. The overlay is open when a test begins, so
// the first toggle in a test closes it.
class SoundModelPageTest : public qarn::test::UiFixture
{
protected:
    SoundModelPageTest()
    {
        editor->toggleSoundModelOverlay();
    }

    VantorelAudioProcessorEditor& theEditor() { return *editor; }
    // Null while the overlay is closed. It is asked of the editor at each use because closing and
    // reopening gives another object.
    SoundModelOverlay* overlay() { return editor->getSoundModelOverlay(); }
    // Valid only while the overlay is open, since it goes through overlay() without a check.
    SoundModelPage& page() { return overlay()->getPage(); }

    // makeEditor hands over its editor as a more general type; release and the cast pass the
    // ownership on to this pointer. As a member it is initialised before the constructor's body
    // toggles the overlay.
    std::unique_ptr<VantorelAudioProcessorEditor> editor { static_cast<VantorelAudioProcessorEditor*> (makeEditor (1120, 904).release()) };
};

TEST_F (SoundModelPageTest, ListsTheFourFilterVersionsAndTwoVoicings)
{
    ASSERT_NE (overlay(), nullptr);
    // Joins id and text into one string per row, so a single comparison covers ids, texts and
    // order. The ids matter because they are the version numbers passed to the processor, and the
    // list runs from the newest down.
    const auto items = [] (juce::ComboBox& box)
    {
        juce::StringArray rows;
        for (int i = 0; i < box.getNumItems(); ++i)
            rows.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
        return rows;
    };
    EXPECT_EQ (items (page().getVersionBox()),
               juce::StringArray ({ "4 TB-03, env mod from none (1.1.1)", "3 TB-03, knobs as on a TB-03", "2 TB-03, 1.1.0's knobs",
                                    "1 the first 303 filter (1.1.0)" }));
    EXPECT_EQ (items (page().getVoicingBox()), juce::StringArray ({ "2 highs into the clipper", "1 1.1.0's" }));
    EXPECT_EQ (page().getTitle().getText(), "filter and distortion");
}

TEST_F (SoundModelPageTest, ChoosingAVersionSwitchesToTheFilterOnlyWhenThatChangesSomething)
{
    const auto& model = processor().getSoundModelLive();
    auto& box = page().getVersionBox();
    // Choosing a version does two things: it sets the version and turns the 303 filter on.
    // Choosing 2 while 2 is set but the classic filter is on therefore still counts as a change.
    // Choosing 3 while the 303 filter already runs version 3 changes nothing, and the serial must
    // stay.
    const struct
    {
        const char* name;
        bool filter303Before;
        int versionBefore, chosen;
        int versionAfter;
        bool changes;
    } cases[] = {
        { "another version while classic", false, 4, 1, 1, true },
        { "the current version while classic", false, 2, 2, 2, true },
        { "the current version while 303", true, 3, 3, 3, false },
        { "another version while 303", true, 3, 4, 4, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor().setFilter303Version (c.versionBefore);
        processor().setFilter303 (c.filter303Before);
        // The poll is called by hand, so the page shows the prepared state without waiting for its
        // timer.
        page().timerCallback();
        // Taken after the preparation, so that the setters above do not count as changes.
        const auto serial = processor().getSoundModelSerial();

        box.choose (c.chosen);

        EXPECT_TRUE (model.filter303.load());
        EXPECT_EQ (model.filter303Version.load(), c.versionAfter);
        EXPECT_EQ (processor().getSoundModelSerial() != serial, c.changes);
        // There is no poll between the choice and this check: the page brings its lamps up to date
        // itself.
        EXPECT_TRUE (page().getFilter303Lamp().getToggleState());
        EXPECT_FALSE (page().getFilterClassicLamp().getToggleState());
    }
}

TEST_F (SoundModelPageTest, TheVersionMenuTicksTheCurrentOneAndReportsEveryChoice)
{
    qarn::test::OnDesktop window (theEditor());
    processor().setFilter303Version (2);
    processor().setFilter303 (false);
    page().timerCallback();

    auto& box = page().getVersionBox();
    driver.click (box, box.getLocalBounds().getCentre());
    // The menu is looked for after the pending messages have run, not straight after the click.
    UiDriver::pumpPending();
    ASSERT_EQ (menus.shown.size(), 1u);
    std::vector<int> ticked;
    for (const auto& row : menus.shown.back().items())
        if (row.ticked)
            ticked.push_back (row.id);
    EXPECT_EQ (ticked, std::vector<int> ({ 2 }));

    // The shown version chosen again: a plain list box would report no change at all.
    menus.choose (2);
    // The filter was classic before, so this shows that the choice reached the page although the
    // selected id stayed 2.
    EXPECT_TRUE (processor().getSoundModelLive().filter303.load());
    EXPECT_EQ (processor().getSoundModelLive().filter303Version.load(), 2);

    driver.click (box, box.getLocalBounds().getCentre());
    UiDriver::pumpPending();
    ASSERT_EQ (menus.shown.size(), 2u) << "the box opens again";
    // Dismissing the menu must leave the selection as it was.
    menus.choose (0);
    EXPECT_EQ (box.getSelectedId(), 2);
}

TEST_F (SoundModelPageTest, LampsSetTheModelAndFollowIt)
{
    const auto& model = processor().getSoundModelLive();
    qarn::test::OnDesktop window (theEditor());

    // Clicks near the left end at half height, a spot that exists whatever the width of the lamp's
    // text.
    const auto clickLamp = [this] (LampButton& lamp)
    { driver.click (lamp, { 5, lamp.getHeight() / 2 }); };

    // The second click falls on a lamp that is already lit. The two filter lamps are a choice
    // between models, so a click selects and does not toggle; otherwise the second one would
    // switch the filter back.
    clickLamp (page().getFilter303Lamp());
    clickLamp (page().getFilter303Lamp());
    EXPECT_TRUE (model.filter303.load()) << "the lit lamp stays lit";
    EXPECT_TRUE (page().getFilter303Lamp().getToggleState());

    clickLamp (page().getFilterClassicLamp());
    EXPECT_FALSE (model.filter303.load());
    EXPECT_TRUE (page().getFilterClassicLamp().getToggleState());
    EXPECT_FALSE (page().getFilter303Lamp().getToggleState());

    clickLamp (page().getDistortion303Lamp());
    EXPECT_TRUE (model.distortion303.load());
    EXPECT_TRUE (page().getDistortion303Lamp().getToggleState());
    clickLamp (page().getDistortionClassicLamp());
    EXPECT_FALSE (model.distortion303.load());

    // Sets voicing 2 and lets the page see it, so that choosing 1 is a real change.
    processor().setDistortionVoicing (2);
    page().timerCallback();
    page().getVoicingBox().choose (1);
    EXPECT_EQ (model.distortionVoicing.load(), 1);

    // The lock lamp stands alone and does toggle: one click locks, the next unlocks. The test
    // relies on starting unlocked.
    ASSERT_FALSE (processor().isModelLocked());
    clickLamp (page().getLockLamp());
    EXPECT_TRUE (processor().isModelLocked());
    EXPECT_TRUE (page().getLockLamp().getToggleState());
    clickLamp (page().getLockLamp());
    EXPECT_FALSE (processor().isModelLocked());
    EXPECT_FALSE (page().getLockLamp().getToggleState());
}

TEST_F (SoundModelPageTest, ChangesMadeElsewhereShowWithinOneTick)
{
    // These calls go past the page to the processor, so the page can learn of them only through
    // its poll.
    processor().setFilter303 (true);
    processor().setFilter303Version (2);
    processor().setDistortion303 (true);
    processor().setDistortionVoicing (1);
    processor().setModelLocked (true);
    processor().setCalibration ({ 125.0f, 5000.0f, 0.0f, 6.0f, 0.0f, 2.0f }, false);

    page().timerCallback();
    // The calibration panel has a poll of its own, which the page's callback does not stand in for
    // here.
    page().getCalibrationPanel().timerCallback();

    EXPECT_TRUE (page().getFilter303Lamp().getToggleState());
    EXPECT_EQ (page().getVersionBox().getSelectedId(), 2);
    EXPECT_TRUE (page().getDistortion303Lamp().getToggleState());
    EXPECT_FALSE (page().getDistortionClassicLamp().getToggleState());
    EXPECT_EQ (page().getVoicingBox().getSelectedId(), 1);
    EXPECT_TRUE (page().getLockLamp().getToggleState());
    EXPECT_EQ (page().getCalibrationPanel().getPresetKey().getButtonText(), "TD-3-MO / Devil Fish  v");

    // A restored state is another change made elsewhere.
    juce::MemoryBlock state;
    // The state is captured with the lock off and the classic filter on. Both are then turned
    // round, so the lamps checked at the end can be right only if the restored state reached the
    // page.
    processor().setModelLocked (false);
    processor().setFilter303 (false);
    processor().getStateInformation (state);
    processor().setFilter303 (true);
    processor().setModelLocked (true);
    page().timerCallback();
    processor().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    page().timerCallback();
    EXPECT_TRUE (page().getFilterClassicLamp().getToggleState());
    EXPECT_FALSE (page().getLockLamp().getToggleState());
}

TEST_F (SoundModelPageTest, TheVersionBlockIsDimmedWhileClassicYetStillChooses)
{
    processor().setFilter303Version (4);
    processor().setFilter303 (true);
    page().timerCallback();
    for (auto* c : std::initializer_list<juce::Component*> { &page().getVersionHeading(), &page().getVersionBox(), &page().getVersionHelp() })
        EXPECT_EQ (c->getAlpha(), 1.0f);
    // The picture at full strength is the reference from which the dimmed colours below are worked
    // out.
    const auto lit = qarn::test::writeSnapshot (theEditor(), "sound-model-303");

    processor().setFilter303 (false);
    page().timerCallback();
    for (auto* c : std::initializer_list<juce::Component*> { &page().getVersionHeading(), &page().getVersionBox(), &page().getVersionHelp() })
        EXPECT_NEAR (c->getAlpha(), 0.55f, 0.005f);
    const auto dimmed = qarn::test::writeSnapshot (theEditor(), "sound-model");

    // A pixel of the version box, in the window's coordinates, mixes 55 % of the box with the card.
    const auto inWindow = page().getPosition() + overlay()->getPosition();
    const auto box = page().getVersionBox().getBounds() + inWindow;
    const auto at = juce::Point<int> (box.getX() + 6, box.getY() + 4);
    const auto full = lit.getPixelAt (at.x, at.y);
    // The alpha is taken from the component, not written as 0.55, so the expected mix has the same
    // rounding as the drawing.
    const auto dimmedAlpha = page().getVersionBox().getAlpha();
    const auto card = juce::Colour (qarn::ui::PanelPalette::panel);
    // If the box and the card had nearly the same colour, every mix of them would look alike and
    // the pixel check could not fail.
    ASSERT_GT (std::abs (full.getBrightness() - card.getBrightness()), 0.02f) << "the sample lies on the box's own fill";
    EXPECT_TRUE (qarn::test::pixelNear (dimmed, at.x, at.y, card.interpolatedWith (full, dimmedAlpha), 3));

    // The heading's text is dimmed too: its darkest ink is lighter than at full strength.
    const auto heading = page().getVersionHeading().getBounds() + inWindow;
    // The darkest pixel stands for the text, which avoids depending on where a letter falls.
    EXPECT_GT (qarn::test::darkestIn (dimmed, heading).getBrightness(), qarn::test::darkestIn (lit, heading).getBrightness());

    // The choice turns the 303 filter on, which also ends the dimming, again without a poll.
    page().getVersionBox().choose (3);
    EXPECT_TRUE (processor().getSoundModelLive().filter303.load()) << "dimmed, still usable";
    EXPECT_EQ (page().getVersionBox().getAlpha(), 1.0f);
}

TEST_F (SoundModelPageTest, OverlayAndPageLayOutAtTheirSizes)
{
    EXPECT_EQ (overlay()->getBounds(), theEditor().overlayArea());
    // The overlay fills the editor from y 258 to its lower edge: 258 + 646 = 904.
    EXPECT_EQ (overlay()->getBounds(), juce::Rectangle<int> (0, 258, 1120, 646));
    EXPECT_EQ (overlay()->getCardBounds(), juce::Rectangle<int> (12, 8, 1096, 358));
    EXPECT_EQ (page().getBounds(), overlay()->getCardBounds());

    EXPECT_EQ (page().getCloseKey().getBounds(), juce::Rectangle<int> (1052, 10, 28, 28));
    const auto lamp = page().getLockLamp().getBounds();
    // The lamp's right edge is fixed at 1042, 10 to the left of the close key, and its width
    // follows its text. The title takes what is left, up to the lamp's left edge.
    EXPECT_EQ (lamp, juce::Rectangle<int> (1042 - lamp.getWidth(), 13, page().getLockLamp().getPreferredWidth(), 22));
    EXPECT_EQ (page().getTitle().getBounds(), juce::Rectangle<int> (12, 10, lamp.getX() - 12, 28));

    // The three columns share top and height and have gaps of 36: 20 + 260 + 36 = 316, then 316 +
    // 464 + 36 = 816. The last one ends at 1076, 20 short of the card's width of 1096, which
    // mirrors the margin on the left.
    EXPECT_EQ (page().getFilterColumn(), juce::Rectangle<int> (20, 52, 260, 290));
    EXPECT_EQ (page().getKnobsColumn(), juce::Rectangle<int> (316, 52, 464, 290));
    EXPECT_EQ (page().getDistortionColumn(), juce::Rectangle<int> (816, 52, 260, 290));
    // The panel starts 34 below the column's top to leave room for the title and groove, and ends
    // with the column: 86 + 256 = 342 = 52 + 290.
    EXPECT_EQ (page().getCalibrationPanel().getBounds(), juce::Rectangle<int> (316, 86, 464, 256));

    EXPECT_EQ (page().getFilterClassicLamp().getBounds(), juce::Rectangle<int> (30, 86, page().getFilterClassicLamp().getPreferredWidth(), 22));
    EXPECT_EQ (page().getFilter303Lamp().getPosition(), juce::Point<int> (30, 142));
    EXPECT_EQ (page().getVersionHeading().getBounds(), juce::Rectangle<int> (30, 202, 250, 22));
    EXPECT_EQ (page().getVersionBox().getBounds(), juce::Rectangle<int> (30, 224, 244, 30));
    // The help text takes the rest of the column, down to 262 + 80 = 342.
    EXPECT_EQ (page().getVersionHelp().getBounds(), juce::Rectangle<int> (30, 262, 250, 80));
    // Same offset in its column as the version box: 816 + 10 here, 20 + 10 there, both at y 224.
    EXPECT_EQ (page().getVoicingBox().getBounds(), juce::Rectangle<int> (826, 224, 244, 30));

    // Margins taken off such small sizes could give negative widths or heights, so the card and
    // the page's children are checked for them.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 12) })
    {
        overlay()->setSize (size.x, size.y);
        EXPECT_GE (overlay()->getCardBounds().getWidth(), 0);
        EXPECT_GE (overlay()->getCardBounds().getHeight(), 0);
        for (auto* child : page().getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}

TEST_F (SoundModelPageTest, SnapshotShowsTheVeilTheCardAndTheColumns)
{
    const auto image = qarn::test::writeSnapshot (theEditor(), "sound-model-overlay-1120x904");
    const auto o = overlay()->getPosition();
    // The card covers x 12 to 1108 and y 8 to 366 of the overlay. The point (4, 390) lies outside
    // it, so the veil is seen over the editor's panel colour.
    EXPECT_TRUE (qarn::test::pixelNear (image, o.x + 4, o.y + 390, qarn::test::over (PanelPalette::panel, PanelPalette::overlayVeil)));
    EXPECT_TRUE (qarn::test::pixelNear (image, o.x + 300, o.y + 20, PanelPalette::panel)) << "the card";
    EXPECT_TRUE (qarn::test::pixelNear (image, o.x + 600, o.y + 8, PanelPalette::grooveDark, 24)) << "the card's outline";

    // The grooves under the column titles and between the columns, in the page's coordinates.
    const auto origin = page().getPosition() + o;
    const auto filter = page().getFilterColumn();
    EXPECT_TRUE (qarn::test::grooveAt (image, origin.x + filter.getX() + 5, origin.y + filter.getY() + 22, true));
    // The gap between two columns is 36 wide, so 18 past the right edge is its middle: 280 + 18 =
    // 298. The last argument tells the groove under a title (true) from one between columns
    // (false).
    EXPECT_TRUE (qarn::test::grooveAt (image, origin.x + filter.getRight() + 18, origin.y + filter.getY() + 100, false));
    const auto knobs = page().getKnobsColumn();
    EXPECT_TRUE (qarn::test::grooveAt (image, origin.x + knobs.getRight() + 18, origin.y + knobs.getY() + 100, false));
}

TEST_F (SoundModelPageTest, EscapeAndTheVeilCloseButShiftEscapeAndTheCardDoNot)
{
    qarn::test::OnDesktop window (theEditor());

    // The overlay returns false for a key it does not use, so the key is not swallowed.
    EXPECT_FALSE (overlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    // Closing goes through the message queue. Without running it, the overlay would still be there
    // even if the key had wrongly closed it.
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr);

    driver.click (*overlay(), { 600, 90 });   // the card, between the title and the columns
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr);

    EXPECT_TRUE (overlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr);

    theEditor().toggleSoundModelOverlay();
    ASSERT_NE (overlay(), nullptr);
    // The card ends at y 366, so 385 is on the veil.
    driver.click (*overlay(), { 600, 385 });   // the veil below the card
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr);
}

TEST_F (SoundModelPageTest, TheCloseKeyPressedTwiceClosesOnce)
{
    qarn::test::OnDesktop window (theEditor());
    int closes = 0;
    // The hook is replaced by one that counts and then closes as usual, so a second call would
    // show in the count.
    overlay()->onClose = [this, &closes]
    {
        ++closes;
        theEditor().closeSoundModelOverlay();
    };

    auto& close = page().getCloseKey();
    // Both clicks come before the queue runs, so the overlay and its key still exist for the
    // second one. After the pump `close` refers to a deleted key and must not be used.
    driver.click (close, close.getLocalBounds().getCentre());
    driver.click (close, close.getLocalBounds().getCentre());
    UiDriver::pumpPending();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (overlay(), nullptr);

    // A close with nobody to close it does nothing.
    theEditor().toggleSoundModelOverlay();
    // With no hook set, the queued close has nothing to call and the overlay stays. A null overlay
    // is accepted as well.
    overlay()->onClose = nullptr;
    CardOverlay::closeAsync (overlay());
    CardOverlay::closeAsync (nullptr);
    UiDriver::pumpPending();
    EXPECT_NE (overlay(), nullptr);
}

TEST_F (SoundModelPageTest, KnobMenusOfferThePageAndToggleIt)
{
    Knob cutoff ("cutoff", PanelPalette::knobCap, "min", "max"), resonance ("resonance", PanelPalette::knobCap, "0", "10");
    const auto toggle = [this]
    { theEditor().toggleSoundModelOverlay(); };
    // The flag picks the text: true adds the part about what the knobs cover.
    addSoundModelMenuItem (cutoff, true, toggle);
    addSoundModelMenuItem (resonance, false, toggle);
    theEditor().addAndMakeVisible (cutoff);
    theEditor().addAndMakeVisible (resonance);

    for (auto* knob : { &cutoff, &resonance })
    {
        juce::PopupMenu menu;
        ASSERT_TRUE (knob->hasMenuItems());
        // The knob numbers its extra items from the given first id, so the single item gets 1000
        // itself.
        knob->addMenuItems (menu, 1000);
        juce::PopupMenu::MenuItemIterator item (menu);
        ASSERT_TRUE (item.next());
        EXPECT_EQ (item.getItem().itemID, 1000);
        EXPECT_TRUE (item.getItem().isEnabled);
        EXPECT_FALSE (item.getItem().isTicked);
        EXPECT_EQ (item.getItem().text, knob == &cutoff ? "Filter and distortion (303 mode, what the knobs cover)..."
                                                        : "Filter and distortion (303 mode)...");
        EXPECT_FALSE (item.next());
    }

    ASSERT_NE (overlay(), nullptr);
    // menuItemChosen takes the index of the item, not the menu id: 0 is the item that had the id
    // 1000 above.
    cutoff.menuItemChosen (0);
    EXPECT_EQ (overlay(), nullptr) << "choosing it while the page is open closes the page";
    resonance.menuItemChosen (1);
    EXPECT_EQ (overlay(), nullptr) << "other indexes do nothing";
    resonance.menuItemChosen (0);
    EXPECT_NE (overlay(), nullptr);

    theEditor().removeChildComponent (&cutoff);
    theEditor().removeChildComponent (&resonance);
    Knob unhooked ("cutoff", PanelPalette::knobCap, "min", "max");
    // An empty function in place of the hook: the item can still be chosen but must not call it.
    addSoundModelMenuItem (unhooked, true, {});
    unhooked.menuItemChosen (0);
    EXPECT_NE (overlay(), nullptr) << "without a hook nothing happens";
}

TEST_F (SoundModelPageTest, OpeningTheEffectsClosesThePage)
{
    // Opening the effects or the pedalboard takes the page away at once; no messages have to run
    // in between.
    theEditor().toggleEffectsOverlay();
    EXPECT_EQ (overlay(), nullptr);
    theEditor().toggleSoundModelOverlay();
    theEditor().togglePedalboardOverlay();
    EXPECT_EQ (overlay(), nullptr);
}
