// The pedal-board overlay in the real editor: its scale and layout at the sizes that matter, the
// snapshot in the editor, the latency and board preset read-outs, the three bindings, the keys,
// Escape, the backdrop, and the editor's toggle, close and Escape chain.
#include "ui/support/UiFixture.h"

#include "processor/ProcessorTestAccess.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/sound/EffectsPanel.h"
#include "ui/sound/MonitorStrip.h"
#include "ui/sound/SoundModelPage.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/sound/stomp/BoardTestSupport.h"
#include "ui/sound/stomp/PedalboardOverlay.h"
#include "ui/window/PluginEditor.h"

using namespace qarn::ui;
using qarn::test::slotRow;
using qarn::test::UiDriver;
namespace row = stomp::boardRow;

// Runs the tests on a real editor, 1120 x 904, that the constructor leaves with the overlay open.
// A test that wants it closed toggles it once more. Nothing here waits for a timer: tests call
// timerCallback() for the read-outs that need a tick, and UiDriver::pumpPending() for closes that
// the overlay posts.
class PedalboardOverlayTest : public qarn::test::UiFixture
{
protected:
    PedalboardOverlayTest()
    {
        // The editor member is built before this body runs, so it can be used here. From this
        // point on a toggle closes the overlay and the next one opens a new one.
        editor->togglePedalboardOverlay();
    }

    // Null while the overlay is closed. board() goes through this pointer unchecked, so it may be
    // called only while the overlay is open, and a reference taken from it ends with that overlay.
    PedalboardOverlay* overlay() { return editor->getPedalboardOverlay(); }
    BoardView& board() { return overlay()->getBoard(); }
    stomp::Host& host() { return processor().getBoardHost(); }
    juce::AudioProcessorValueTreeState& tree() { return processor().getParameterTree(); }

    /** A bare part of a card's home, in the board's design coordinates. */
    static juce::Point<int> bareSpotOf (int slot) { return BoardView::homeBounds (slot, 0).getPosition() + juce::Point<int> (20, 250); }

    // The base class hands out an owning pointer to a more general type. release() passes that
    // ownership on to this member. As a member of the derived class it is destroyed before the
    // members of the base fixture.
    std::unique_ptr<VantorelAudioProcessorEditor> editor { static_cast<VantorelAudioProcessorEditor*> (makeEditor (1120, 904).release()) };
};

TEST_F (PedalboardOverlayTest, BoardScaleFollowsTheSpaceWithinItsLimits)
{
    // The expected scale is the smaller of (w - 48) / 1332 and (h - 80) / 476, held between 0.3
    // and 1.25. The 48 is 12 px outside and 12 px inside the panel on both sides; the 80 is 52
    // above and 12 below the board plus 8 px outside at top and bottom. At 447 wide the width
    // gives 399 / 1332 = 0.2995, just under the floor, and at 448 it gives 0.3003, just over it.
    ASSERT_NE (overlay(), nullptr);
    const struct
    {
        int w, h;
        float scale;
    } cases[] = {
        { 1120, 904, 1072.0f / 1332.0f },   // the editor's: the width decides
        { 447, 904, 0.3f },
        { 448, 904, 400.0f / 1332.0f },
        { 1120, 222, 0.3f },
        { 1713, 675, 1.25f },
        { 3000, 2000, 1.25f },
        { 1713, 600, 520.0f / 476.0f },   // the height decides
        { 30, 20, 0.3f },                 // smaller than its margins
        { 0, 0, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        // The same overlay is resized from case to case, so each layout must also undo what the
        // one before it left behind.
        overlay()->setBounds (0, 0, c.w, c.h);
        EXPECT_NEAR (overlay()->getBoardScale(), c.scale, 0.0001f);

        // For the first case this is 1072 x 383, because 476 * 0.8048 = 383.09 rounds down. The
        // panel is then 383 + 64 = 447 high.
        const auto scaledWidth = juce::roundToInt (c.scale * 1332.0f), scaledHeight = juce::roundToInt (c.scale * 476.0f);
        const auto panel = overlay()->getPanelArea();
        // The width stops at zero, for a case narrower than the two 12 px margins, while the
        // height still follows the board and may run past the overlay.
        EXPECT_EQ (panel, juce::Rectangle<int> (12, 8, juce::jmax (c.w - 24, 0), scaledHeight + 64));
        EXPECT_EQ (board().getBounds(), juce::Rectangle<int> (0, 0, 1332, 476)) << "the board keeps its design size";
        // getBounds() leaves the component's transform out and getBoundsInParent() applies it, so
        // the two together show that the scaling is done by the transform alone.
        const auto shown = board().getBoundsInParent();
        // Both halves are integer divisions, taken separately. For the first case that is 12 + 548
        // - 536 = 24. Halving the difference instead could land one pixel away when a width is
        // odd.
        EXPECT_EQ (shown.getX(), panel.getX() + panel.getWidth() / 2 - scaledWidth / 2);
        EXPECT_EQ (shown.getY(), panel.getY() + 52);
        // The transformed bounds are widened to whole pixels, so they can be one pixel off the
        // rounded width.
        EXPECT_NEAR (shown.getWidth(), scaledWidth, 1);

        // An image needs at least one pixel each way, which the 0 x 0 case would not give. It
        // starts out transparent, so a spot the overlay leaves unpainted shows up in the count
        // below.
        juce::Image image (juce::Image::ARGB, juce::jmax (c.w, 1), juce::jmax (c.h, 1), true);
        {
            // The graphics context ends with this block, so that its drawing is finished before
            // the pixels are read.
            juce::Graphics g (image);
            overlay()->paintEntireComponent (g, true);
        }
        // One pixel is taken off each side, because a scaled edge may fall between pixels and
        // blend with what is behind it.
        EXPECT_EQ (qarn::test::translucentPixelsIn (image, shown.reduced (1)), 0) << "the scaled board covers its area";
    }
}

TEST_F (PedalboardOverlayTest, PedalboardSnapshotInTheEditor)
{
    // Closes the overlay of the constructor, so that the board is filled while none is open. The
    // overlay opened afterwards has to show these values at once, since this test gives it no
    // tick.
    editor->togglePedalboardOverlay();
    host().setSlotType (0, 11);
    host().setSlotType (1, 3);
    host().setSlotType (4, 13);
    host().setValue (row::split, 1.0f);
    editor->togglePedalboardOverlay();
    ASSERT_NE (overlay(), nullptr);
    const auto image = qarn::test::writeSnapshot (*editor, "pedalboard");
    // The picture must be one pixel per editor pixel, or the positions sampled below would point
    // elsewhere. It is an ASSERT because those checks mean nothing at another size.
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1120, 904));

    // The overlay lies over the editor's lower area; scale 1072 / 1332 puts the board at (24, 60)
    // inside it, 1072 x 383.
    EXPECT_EQ (overlay()->getBounds(), editor->overlayArea());
    // Only y is shifted from overlay to editor coordinates. The x values are used as they stand,
    // which takes the overlay to begin at the editor's left edge.
    const auto top = overlay()->getY();
    EXPECT_EQ (overlay()->getPanelArea(), juce::Rectangle<int> (12, 8, 1096, 447));
    // The point lies below the panel, so the expected colour is the veil laid over the panel
    // colour of the editor behind it.
    EXPECT_TRUE (qarn::test::pixelNear (image, 600, 880, qarn::test::over (PanelPalette::panel, PanelPalette::overlayVeil)))
        << "the veil";
    // x = 20 lies between the panel's edge at 12 and the board's at 24, and 440 is still above the
    // panel's bottom at 8 + 447 = 455.
    EXPECT_TRUE (qarn::test::pixelNear (image, 20, top + 440, PanelPalette::panel)) << "the panel beside the board";
    EXPECT_TRUE (qarn::test::pixelNear (image, 30, top + 200, stomp::ui::BoardPalette::background)) << "the board's left edge";
    // The design point (226, 200) scales to (182, 161), which is (206, top + 221) in the picture.
    // The split was set to 1 above, which is what puts the bar there.
    EXPECT_TRUE (qarn::test::pixelNear (image, 24 + juce::roundToInt (226 * 1072.0 / 1332.0), top + 60 + juce::roundToInt (200 * 1072.0 / 1332.0),
                                        stomp::ui::BoardPalette::before))
        << "the FILTER bar after slot 1";
    // Text is looked for by its darkest pixel, which holds whatever the exact glyph shapes are on
    // the platform.
    EXPECT_LT (qarn::test::darkestIn (image, { 28, top + 8, 130, 44 }).getBrightness(), 0.3f) << "the title";
    EXPECT_TRUE (overlay()->getLatencyText() == "latency 0.0 ms");
}

TEST_F (PedalboardOverlayTest, TopRowStandsWhereTheWidthsPutIt)
{
    // The width of the text depends on the font in use, so it is measured here, and the places
    // after the switch are derived from it. The fixed 46 is the rest of the switch.
    const auto onWidth = labelTextWidth ("on") + 46;
    auto x = 28 + 130;
    // The switch is 22 high where the others are 26, so it starts 2 px lower to share their centre
    // line at y = 30.
    EXPECT_EQ (overlay()->getOnSwitch().getBounds(), juce::Rectangle<int> (x, 19, onWidth, 22));
    x += onWidth + 20;
    EXPECT_EQ (overlay()->getSplitLabel().getBounds(), juce::Rectangle<int> (x, 17, 116, 26));
    x += 116 + 6;
    EXPECT_EQ (overlay()->getSplitBox().getBounds(), juce::Rectangle<int> (x, 17, 76, 26));
    x += 76 + 16;
    EXPECT_EQ (overlay()->getOversamplingLabel().getBounds(), juce::Rectangle<int> (x, 17, 98, 26));
    x += 98 + 6;
    EXPECT_EQ (overlay()->getOversamplingBox().getBounds(), juce::Rectangle<int> (x, 17, 64, 26));
    x += 64 + 16;
    EXPECT_EQ (overlay()->getLatencyArea(), juce::Rectangle<int> (x, 17, 120, 26));
    x += 120;

    // From the right edge at 12 + 1096 - 16 = 1092.
    EXPECT_EQ (overlay()->getCloseKey().getBounds(), juce::Rectangle<int> (1064, 17, 28, 26));
    EXPECT_EQ (overlay()->getResetKey().getBounds(), juce::Rectangle<int> (992, 17, 64, 26));
    EXPECT_EQ (overlay()->getPresetsKey().getBounds(), juce::Rectangle<int> (908, 17, 76, 26));
    // The label takes what lies between the latency text and the keys. With a text width n for
    // "on" it starts at 742 + n and ends at 900, so a longer text takes its room from here.
    EXPECT_EQ (overlay()->getPresetLabel().getBounds(), juce::Rectangle<int> (x, 17, 900 - x, 26));

    // Too narrow for the row: every width is held to what is left, none below nothing.
    overlay()->setBounds (0, 0, 500, 400);
    // The panel is now 476 wide and its row runs from 28 to 472. The row is filled from the left
    // first: the oversampling box would start at 542 or later, so it gets nothing, and neither
    // does the close key on the far right.
    for (auto* c : std::initializer_list<juce::Component*> { &overlay()->getOnSwitch(), &overlay()->getSplitBox(), &overlay()->getOversamplingBox(),
                                                             &overlay()->getPresetLabel(), &overlay()->getPresetsKey(), &overlay()->getCloseKey() })
    {
        EXPECT_GE (c->getWidth(), 0);
        EXPECT_LE (c->getRight(), 12 + 476 - 16) << "inside the row";
    }
    EXPECT_EQ (overlay()->getOversamplingBox().getWidth(), 0);
    EXPECT_EQ (overlay()->getCloseKey().getWidth(), 0);
}

TEST_F (PedalboardOverlayTest, ControlsAreSetUpWithTheirTextsAndTooltips)
{
    EXPECT_EQ (overlay()->getOnSwitch().getTooltip(),
               "The pedalboard in the synth's path, or not (its settings kept). Not automatable: it changes the latency. The same switch "
               "as \"pedals\" in the monitor strip.");
    EXPECT_EQ (overlay()->getSplitBox().getTooltip(),
               "How many slots, from the left, run before the synth's filter (the FILTER bar). None: every pedal after the filter, as "
               "pedals after a 303. Not automatable: it changes the latency. The FILTER bar on the board shows it, and can be dragged.");
    EXPECT_EQ (overlay()->getOversamplingBox().getTooltip(),
               "Oversampling for the whole board: higher means less aliasing from the distortion, more CPU and a little more latency "
               "(reported to the host). Not automatable. A setting of this project, not in the board's presets.");
    EXPECT_EQ (overlay()->getPresetsKey().getTooltip(),
               "The pedalboard's own presets: the six slots, their order, every knob and footswitch, the strip and the FILTER bar (not on, "
               "not oversampling). Presets for everything hold the board too.");
    EXPECT_EQ (overlay()->getResetKey().getTooltip(),
               "Every slot empty, the strip at its defaults, the FILTER bar all the way left (on and oversampling stay as they are).");
    EXPECT_EQ (overlay()->getCloseKey().getTooltip(), "Close the pedalboard (or Esc). It keeps playing.");

    EXPECT_EQ (overlay()->getSplitLabel().getText(), "filter after slot");
    EXPECT_EQ (overlay()->getOversamplingLabel().getText(), "oversampling");
    // Lists each row as its id and text. An id is the parameter's value plus one, because a
    // ComboBox keeps id 0 for "nothing selected"; "1 none" therefore stands for a split of 0.
    const auto items = [] (juce::ComboBox& box)
    {
        juce::StringArray rows;
        for (int i = 0; i < box.getNumItems(); ++i)
            rows.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
        return rows.joinIntoString (", ");
    };
    EXPECT_EQ (items (overlay()->getSplitBox()), "1 none, 2 1, 3 2, 4 3, 5 4, 6 5, 7 6");
    EXPECT_EQ (items (overlay()->getOversamplingBox()), "1 off, 2 2x, 3 4x, 4 8x");
    // A click on one of these controls must not take the keyboard away from the overlay, since the
    // overlay is what takes the focus and handles Escape.
    for (auto* c : std::initializer_list<juce::Component*> { &overlay()->getOnSwitch(), &overlay()->getSplitBox(), &overlay()->getOversamplingBox(),
                                                             &overlay()->getPresetsKey(), &overlay()->getResetKey(), &overlay()->getCloseKey() })
        EXPECT_FALSE (c->getWantsKeyboardFocus());
    EXPECT_TRUE (overlay()->getWantsKeyboardFocus());
    for (auto* label : { &overlay()->getSplitLabel(), &overlay()->getOversamplingLabel(), &overlay()->getPresetLabel() })
    {
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centredRight));
    }
}

TEST_F (PedalboardOverlayTest, OnSwitchAndBoxesFollowTheirParametersBothWays)
{
    // The counter is in place before the first click, so the counts below start from zero for this
    // test.
    qarn::test::GestureCounter gestures (processor());
    const auto onIndex = host().parameter (row::on)->getParameterIndex();
    qarn::test::OnDesktop window (*editor);
    auto& on = overlay()->getOnSwitch();

    EXPECT_FALSE (on.getToggleState());
    driver.click (on, { 5, 11 });
    EXPECT_FLOAT_EQ (host().getValue (row::on), 1.0f);
    EXPECT_TRUE (on.getToggleState());
    // One click is one gesture, begun once and ended once. A host uses the pair to tell where a
    // change by the user starts and stops, so an unmatched or doubled one would disturb its
    // automation.
    EXPECT_EQ (gestures.begun[onIndex], 1);
    EXPECT_EQ (gestures.ended[onIndex], 1);
    driver.click (on, { 5, 11 });
    EXPECT_FLOAT_EQ (host().getValue (row::on), 0.0f);
    EXPECT_FALSE (on.getToggleState());
    // A write that does not come from the switch. It has to show at once, without a call to
    // timerCallback().
    host().setValue (row::on, 1.0f);   // the monitor strip's pedals key
    EXPECT_TRUE (on.getToggleState());

    auto& split = overlay()->getSplitBox();
    // The synchronous notification makes the box write its parameter inside this call. With an
    // asynchronous one the next line would still read the old value. Id 4 is slot 3, so 3 is
    // expected.
    split.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host().getValue (row::split), 3.0f);
    // The other way round: 5 in the parameter selects id 6.
    host().setValue (row::split, 5.0f);
    EXPECT_EQ (split.getSelectedId(), 6);

    auto& oversampling = overlay()->getOversamplingBox();
    // Id 3 is the third row, which makes the parameter's default 2.
    EXPECT_EQ (oversampling.getSelectedId(), 3) << "4x by default";
    oversampling.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host().getValue (row::oversampling), 0.0f);
    host().setValue (row::oversampling, 3.0f);
    EXPECT_EQ (oversampling.getSelectedId(), 4);
}

TEST_F (PedalboardOverlayTest, LatencyReadsZeroBeforePrepareAndThenTheBoards)
{
    EXPECT_EQ (overlay()->getLatencyText(), "latency 0.0 ms");
    // The board is switched on and split before the processor is prepared, so that prepareToPlay()
    // already works with both values.
    host().setValue (row::on, 1.0f);
    host().setValue (row::split, 2.0f);
    processor().prepareToPlay (48000.0, 512);
    // The text is brought up to date in the timer callback, called directly here so that the test
    // does not depend on real time.
    overlay()->timerCallback();
    // Without this the comparison below could pass with zero on both sides, which is what the
    // overlay showed before it was prepared.
    ASSERT_GT (host().latencyMs(), 0.0);
    EXPECT_EQ (overlay()->getLatencyText(), "latency " + juce::String (host().latencyMs(), 1) + " ms");
    processor().releaseResources();
}

TEST_F (PedalboardOverlayTest, PresetLabelShowsTheBoardPresetAndAChangeByHandWithinATick)
{
    auto& label = overlay()->getPresetLabel();
    EXPECT_EQ (label.getText(), "no preset");

    // Each value is moved off its default first, or the checks after the reset could not tell a
    // restored value from an untouched one. The same goes for on and oversampling, which must come
    // through unchanged.
    host().setSlotType (2, 6);
    host().setValue (row::split, 4.0f);
    host().setValue (row::on, 1.0f);
    host().setValue (row::oversampling, 1.0f);
    host().setValue (row::mix, 0.4f);
    qarn::test::OnDesktop window (*editor);
    driver.click (overlay()->getResetKey(), { 30, 13 });
    // The reset changes the board, but the label takes up the preset's name at a tick.
    overlay()->timerCallback();
    EXPECT_EQ (label.getText(), "Empty");
    EXPECT_EQ (host().slotType (2), 0) << "every slot empty";
    EXPECT_FLOAT_EQ (host().getValue (row::split), 0.0f) << "the FILTER bar all the way left";
    EXPECT_FLOAT_EQ (host().getValue (row::mix), 1.0f) << "the strip at its defaults";
    EXPECT_FLOAT_EQ (host().getValue (row::on), 1.0f) << "on stays as it is";
    EXPECT_FLOAT_EQ (host().getValue (row::oversampling), 1.0f) << "oversampling stays as it is";

    host().setValue (row::gate, -30.0f);   // by hand, before the processor's pump has run
    // This one tick has to find the difference itself, as nothing in between has given the
    // processor a chance to note the change.
    overlay()->timerCallback();
    EXPECT_EQ (label.getText(), "Empty *");

    driver.click (overlay()->getResetKey(), { 30, 13 });
    overlay()->timerCallback();
    EXPECT_EQ (label.getText(), "Empty") << "reset takes the star away";
}

TEST_F (PedalboardOverlayTest, PresetsKeyOpensThePedalboardPresetMenu)
{
    qarn::test::OnDesktop window (*editor);
    driver.click (overlay()->getPresetsKey(), { 30, 13 });
    // The fixture's menus record what would have been shown, so no real popup opens. An ASSERT,
    // because back() on an empty list is undefined.
    ASSERT_EQ (menus.shown.size(), 1u);
    const auto& menu = menus.shown.back();
    EXPECT_EQ (menu.target.getComponent(), &overlay()->getPresetsKey());
    EXPECT_EQ (menu.rows.front().text, "Pedalboard");
    EXPECT_NE (menu.row ("Save pedalboard as a preset..."), std::nullopt);
    for (const auto& row : menu.rows)
        EXPECT_FALSE (row.text.endsWith (" only")) << "the board kind alone: " << row.text;

    const auto empty = menu.row ("Empty");
    ASSERT_TRUE (empty.has_value());
    // Moves the mix off its default, so that its return to 1 proves the preset was loaded and not
    // merely named.
    host().setValue (row::mix, 0.3f);
    menus.choose (empty->id);
    // Work the choice may have posted is run before the tick that reads the label.
    UiDriver::pumpPending();
    overlay()->timerCallback();
    EXPECT_EQ (overlay()->getPresetLabel().getText(), "Empty");
    EXPECT_FLOAT_EQ (host().getValue (row::mix), 1.0f);
}

TEST_F (PedalboardOverlayTest, EscapeCancelsADragFirstAndClosesOnTheNextOne)
{
    host().setSlotType (0, 1);
    qarn::test::OnDesktop window (*editor);
    // A key press goes to the component with the focus, and only a focused window can give it one.
    // Without focus the rest of the test would say nothing about Escape.
    ASSERT_TRUE (window.focus());
    overlay()->grabKeyboardFocus();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    const auto down = bareSpotOf (0);
    driver.press (board(), down);
    // The first short move is past the distance at which a press becomes a drag. The second
    // carries the card from slot 0 to over slot 2.
    driver.dragTo (board(), down + juce::Point<int> (20, 0));
    driver.dragTo (board(), down + juce::Point<int> (440, 0));
    // Makes sure a drop is really pending, so that the Escape below has something to cancel.
    ASSERT_EQ (board().getDropTarget(), 2);
    EXPECT_TRUE (driver.key (*editor, escape));
    // A close would be posted, so the messages must run before the overlay can be said to have
    // survived this Escape.
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr) << "the first Escape ends the drag";
    EXPECT_EQ (board().getDraggedSlot(), -1);
    // The button is still down when Escape ends the drag. Its release arrives later and must not
    // count as a drop.
    driver.release (board(), down + juce::Point<int> (440, 0));
    EXPECT_EQ (host().slotType (0), 1) << "nothing moved";
    EXPECT_EQ (host().slotType (2), 0);

    // Escape with a modifier is another key to the overlay: it returns false, so that the press
    // travels on to the parents.
    EXPECT_FALSE (driver.key (*editor, juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (driver.key (*editor, juce::KeyPress ('a')));
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr) << "other keys are left to the parents";

    EXPECT_TRUE (driver.key (*editor, escape));
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr) << "the second Escape closes";
}

TEST_F (PedalboardOverlayTest, EditorsEscapeChainReachesTheBoardThenTheOverlay)
{
    qarn::test::OnDesktop window (*editor);
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    auto& bar = board().getFilterBar();

    driver.press (bar, { 20, 173 });
    driver.dragTo (board(), { 700, 203 });
    ASSERT_TRUE (board().isSplitDragging());
    // The key goes straight to the editor here, without a window focus, which tests the editor's
    // own order of handling: a drag on the board comes before the overlay that holds it.
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_FALSE (board().isSplitDragging());
    // The bar follows the mouse on its own during the drag. Cancelling has to bring the shown
    // split back to the parameter's 0, and the late release must not write the dragged one.
    EXPECT_EQ (board().getShownSplit(), 0) << "back where the parameter says";
    driver.release (board(), { 700, 203 });
    EXPECT_FLOAT_EQ (host().getValue (row::split), 0.0f);
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr);

    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_TRUE (editor->keyPressed (escape));
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr);

    // The overlays replace each other, so each one is opened alone and closed with its own Escape.
    editor->toggleEffectsOverlay();
    ASSERT_NE (editor->getEffectsOverlay(), nullptr);
    EXPECT_TRUE (editor->keyPressed (escape));
    UiDriver::pumpPending();
    EXPECT_EQ (editor->getEffectsOverlay(), nullptr) << "then the effects overlay";

    editor->toggleSoundModelOverlay();
    EXPECT_TRUE (editor->keyPressed (escape));
    UiDriver::pumpPending();
    EXPECT_EQ (editor->getSoundModelOverlay(), nullptr) << "then the filter and distortion overlay";
    // The editor must report the key as unused when no overlay is open, so that whoever contains
    // the editor can have it.
    EXPECT_FALSE (editor->keyPressed (escape)) << "nothing left to close";
}

TEST_F (PedalboardOverlayTest, ABackdropClickClosesAndAClickInsideTakesTheFocus)
{
    qarn::test::OnDesktop window (*editor);
    ASSERT_TRUE (window.focus());
    // The point is in the overlay's coordinates and inside the panel, which starts at (12, 8).
    driver.click (*overlay(), { 60, 30 });   // the title
    UiDriver::pumpPending();
    ASSERT_NE (overlay(), nullptr);
    // Passing false asks about the overlay itself and leaves its children out, so focus on one of
    // its controls would not do.
    EXPECT_TRUE (overlay()->hasKeyboardFocus (false));

    // The panel ends at 8 + 447 = 455, so y = 600 hits the backdrop.
    driver.click (*overlay(), { 600, 600 });   // below the panel
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr);
}

TEST_F (PedalboardOverlayTest, CloseKeyAndTheEditorsToggleKeepOneOverlayAtATime)
{
    qarn::test::OnDesktop window (*editor);
    driver.click (overlay()->getCloseKey(), { 14, 13 });
    // The key belongs to the overlay it closes. If the close ran at once, the button would be
    // destroyed in the middle of its own click.
    ASSERT_NE (overlay(), nullptr) << "closing is a posted call";
    UiDriver::pumpPending();
    EXPECT_EQ (overlay(), nullptr);

    editor->togglePedalboardOverlay();
    ASSERT_NE (overlay(), nullptr);
    EXPECT_EQ (overlay()->getBounds(), editor->overlayArea());
    // Unlike the close key, the editor's toggle takes effect at once, so there is no pump before
    // the check.
    editor->togglePedalboardOverlay();
    EXPECT_EQ (overlay(), nullptr) << "a second toggle closes it";

    editor->togglePedalboardOverlay();
    editor->toggleSoundModelOverlay();
    EXPECT_EQ (overlay(), nullptr) << "the filter and distortion overlay takes its place";
    editor->togglePedalboardOverlay();
    EXPECT_EQ (editor->getSoundModelOverlay(), nullptr);
    ASSERT_NE (overlay(), nullptr);
    editor->toggleEffectsOverlay();
    EXPECT_EQ (overlay(), nullptr) << "the effects overlay takes its place";
    editor->togglePedalboardOverlay();
    EXPECT_EQ (editor->getEffectsOverlay(), nullptr);
    ASSERT_NE (overlay(), nullptr);
    editor->togglePedalboardOverlay();

    // The monitor strip's pedals key reaches the same toggle.
    MonitorStrip strip (processor());
    // Connects the strip's keys to the editor. Without it the click below would have nothing to
    // toggle.
    editor->connectPanel (strip);
    editor->addAndMakeVisible (strip);
    strip.setBounds (840, 40, 280, 112);
    driver.click (strip.getPedalsKey(), { 5, strip.getPedalsKey().getHeight() / 2 });
    ASSERT_NE (overlay(), nullptr);
    // Among siblings a higher child index is drawn in front. The strip was there first, so the
    // overlay must be placed above it when it opens.
    EXPECT_GT (editor->getIndexOfChildComponent (overlay()), editor->getIndexOfChildComponent (&strip)) << "above the panels";
    // The strip is a local object that the editor does not own, and it leaves the editor before
    // the resize below.
    editor->removeChildComponent (&strip);

    // An open overlay has to follow the editor's size, since its area is not set only at opening.
    editor->setSize (1300, 1000);
    EXPECT_EQ (overlay()->getBounds(), editor->overlayArea());
}

TEST_F (PedalboardOverlayTest, WithoutAPedalBoardThereIsNoOverlay)
{
    // Declared in this order so that they are destroyed in reverse: the editor first, then its
    // processor, then the ports and the clock. A JUCE editor must be gone before its processor.
    qarn::platform::ManualClock bareClock;
    qarn::platform::VirtualMidiPorts barePorts { bareClock };
    auto bare = qarn::test::makeProcessorAs (juce::AudioProcessor::wrapperType_Standalone, bareClock, barePorts);
    // The board is dropped before the editor is created, so the editor never sees one.
    ProcessorTestAccess::dropPedalBoard (*bare);
    std::unique_ptr<VantorelAudioProcessorEditor> lean (static_cast<VantorelAudioProcessorEditor*> (bare->createEditor()));
    lean->togglePedalboardOverlay();
    EXPECT_EQ (lean->getPedalboardOverlay(), nullptr);
    lean->toggleSoundModelOverlay();
    // The toggle normally closes another open overlay to make room. Here it must give up before
    // that step, or the user would lose one overlay and get none in return.
    lean->togglePedalboardOverlay();
    EXPECT_NE (lean->getSoundModelOverlay(), nullptr) << "nothing opens, so nothing closes";
}

TEST_F (PedalboardOverlayTest, AnOverlayClosedMidDragLeavesNoGestureOpenAndWritesNothing)
{
    qarn::test::GestureCounter gestures (processor());
    const auto mixIndex = host().parameter (row::mix)->getParameterIndex();
    host().setSlotType (1, 2);
    qarn::test::OnDesktop window (*editor);

    // This reference ends with the overlay closed below. After that the test reads the value
    // through the host instead.
    auto& mix = board().getMixKnob();
    driver.press (mix, { 30, 42 });
    driver.dragTo (mix, { 30, 10 });
    ASSERT_EQ (gestures.begun[mixIndex], 1);
    // Read in the middle of the drag, because what the knob has already written stays. Only what
    // comes after the close must not change it.
    const auto mixValue = host().getValue (row::mix);
    editor->togglePedalboardOverlay();
    // The knob is destroyed with its gesture open and has to end it on the way out; otherwise the
    // host would go on treating the parameter as held.
    EXPECT_EQ (gestures.ended[mixIndex], 1);
    // The knob no longer exists, so the release goes to the editor, as it would with a real mouse.
    driver.release (*editor, { 30, 10 });
    EXPECT_FLOAT_EQ (host().getValue (row::mix), mixValue);

    editor->togglePedalboardOverlay();
    // The overlay is a new one, so the board is fetched again. This drag carries slot 1's card to
    // over slot 4 and is cut off before the drop.
    const auto down = bareSpotOf (1);
    driver.press (board(), down);
    driver.dragTo (board(), down + juce::Point<int> (20, 0));
    driver.dragTo (board(), down + juce::Point<int> (660, 0));
    editor->togglePedalboardOverlay();
    driver.release (*editor, { 900, 400 });
    EXPECT_EQ (host().slotType (1), 2) << "no move the user did not drop";
    EXPECT_EQ (host().slotType (4), 0);
}
