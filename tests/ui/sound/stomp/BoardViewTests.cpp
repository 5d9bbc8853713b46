// The board view on the real board: its geometry at every split, the strip, card drags that
// slide the others and move the pedal on release, the FILTER bar's drag, the board's on state
// and the limiter lamp, and what out-of-range values, refusals and overlapping drags do.
#include "ui/support/UiFixture.h"

#include "sound/stomp/PedalCatalog.h"
#include "ui/sound/SoundPanelSupport.h"
#include "ui/sound/stomp/BoardTestSupport.h"
#include "ui/sound/stomp/BoardView.h"

#include <limits>

using qarn::test::slotRow;
using qarn::test::UiDriver;
using qarn::ui::BoardView;
namespace row = stomp::boardRow;
using P = stomp::ui::BoardPalette;

namespace
{
    // The animator answers with the target bounds of a component that is sliding and with its
    // current bounds when it is at rest. Tests can thus check where a card or the bar is going
    // without waiting for the slide to end.
    juce::Rectangle<int> destinationOf (juce::Component& c)
    {
        return juce::Desktop::getInstance().getAnimator().getComponentDestination (&c);
    }

    // Compares both extremes: a caption lighter than the fill changes the brightest pixel and a
    // darker mark the darkest, so one stray glyph is enough to make this false.
    bool plainIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        return qarn::test::darkestIn (image, area) == colour && qarn::test::brightestIn (image, area) == colour;
    }
}

class BoardViewTest : public qarn::test::UiFixture
{
protected:
    stomp::Host& host() { return processor().getBoardHost(); }

    // Fills slots from 0 upward, so the list's order is the board's order. A list shorter than six
    // leaves the later slots as they were; the tests pass all six to have a known board.
    void setTypes (std::initializer_list<int> types)
    {
        int slot = 0;
        for (const auto type : types)
            host().setSlotType (slot++, type);
    }

    // Reads the real board slot by slot, so after a refused or cancelled drag it shows what the
    // board holds rather than what the cards display.
    std::vector<int> types()
    {
        std::vector<int> shown;
        for (int slot = 0; slot < 6; ++slot)
            shown.push_back (host().slotType (slot));
        return shown;
    }

    /** A press on a bare part of a card, in the board's coordinates, at the card's home. */
    static juce::Point<int> bareSpotOf (int slot, int split) { return BoardView::homeBounds (slot, split).getPosition() + juce::Point<int> (20, 250); }

    /** Presses a bare part of the card of a slot (split 0), starts its drag with 20 px and
        holds it by pixels to the side; returns where the pointer is. */
    juce::Point<int> holdCard (BoardView& view, int slot, int by)
    {
        // The first 20 px only begin the drag and do not carry the card, so it travels 20 px less
        // than the pointer. With split 0, slot 1 starts at x 280; held by 440 its left edge lands
        // at 280 + 440 - 20 = 700. The first step goes the same way as the rest, so a hold of -650
        // carries a card by -630.
        const auto down = bareSpotOf (slot, 0);
        driver.press (view, down);
        driver.dragTo (view, down + juce::Point<int> (by < 0 ? -20 : 20, 0));
        driver.dragTo (view, down + juce::Point<int> (by, 0));
        return down + juce::Point<int> (by, 0);
    }
};

TEST_F (BoardViewTest, BoardSnapshotShowsCardsBarStripAndCaptions)
{
    // Set before the view is built, together with the split and the on state, so the snapshot
    // shows one settled layout with two cards left of the bar and four right of it.
    setTypes ({ 1, 5, 14, 8, 0, 15 });
    host().setValue (slotRow (3, row::slotOn), 0.0f);
    host().setValue (row::split, 2.0f);
    host().setValue (row::on, 1.0f);
    BoardView board (host());
    board.pollState();

    // The width is the sum of its parts: two margins of 16, six cards of 196, the bar's 40 and six
    // gaps of 14 make 1332.
    EXPECT_EQ (board.getBounds(), juce::Rectangle<int> (0, 0, 1332, 476));
    // Cards step by 210, their width plus a gap. From the split on they move a further 54 for the
    // bar and its gap, so the third card stands at 16 + 420 + 54 = 490.
    const int cardX[] = { 16, 226, 490, 700, 910, 1120 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (board.getCard (i).getBounds(), juce::Rectangle<int> (cardX[i], 38, 196, 330)) << "card " << i;
    EXPECT_EQ (board.getFilterBar().getBounds(), juce::Rectangle<int> (436, 30, 40, 346));

    // The two ends mirror each other: the Input knob starts 40 px from the left edge and the
    // Output knob ends at 1292, 40 px from the right. Each meter sits 10 px inside its knob.
    const struct
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    } strip[] = {
        { &board.getInputKnob(), { 40, 380, 60, 84 } },
        { &board.getInputMeter(), { 110, 392, 8, 56 } },
        { &board.getLowKeepKnob(), { 150, 380, 60, 84 } },
        { &board.getGateKnob(), { 226, 380, 60, 84 } },
        { &board.getMixKnob(), { 636, 380, 60, 84 } },
        { &board.getDcBlockToggle(), { 1004, 409, 84, 26 } },
        { &board.getLimiterToggle(), { 1100, 409, 84, 26 } },
        { &board.getOutputMeter(), { 1214, 392, 8, 56 } },
        { &board.getOutputKnob(), { 1232, 380, 60, 84 } },
    };
    for (const auto& s : strip)
        EXPECT_EQ (s.control->getBounds(), s.bounds) << s.control->getTitle();
    EXPECT_EQ (board.getInputKnob().getLabel(), "Input");
    EXPECT_EQ (board.getLowKeepKnob().getLabel(), "Low Keep");
    EXPECT_EQ (board.getLimiterToggle().getButtonText(), "Limiter");
    EXPECT_EQ (board.getDcBlockToggle().getButtonText(), "DC Block");
    EXPECT_EQ (board.getInputMeter().getTooltip(), "The level going into the first pedal in use (after Input); red at 0 dB");
    EXPECT_EQ (board.getOutputMeter().getTooltip(), "The level leaving the board (after Output); red at 0 dB");
    EXPECT_TRUE (board.getFilterBar().getTooltip().startsWith ("The synth's filter. Drag it between two pedals"));
    EXPECT_EQ (board.getFilterBar().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    const auto image = qarn::test::writeSnapshot (board, "board");
    // Sample points are picked clear of text and controls: this one is in the 16 px left margin,
    // the strip's lies between the Gate and Mix knobs, and the limiter's is 10 px right and 6 px
    // down from its button's corner. Moving a control can put a point on something else.
    EXPECT_TRUE (qarn::test::pixelNear (image, 8, 200, P::background));
    EXPECT_TRUE (qarn::test::pixelNear (image, 400, 420, P::card)) << "the strip";
    EXPECT_TRUE (qarn::test::pixelNear (image, 456, 100, P::before)) << "the FILTER bar's stem";
    EXPECT_TRUE (qarn::test::pixelNear (image, 440, 203, P::before)) << "the FILTER bar's plate";
    EXPECT_TRUE (qarn::test::pixelNear (image, 1110, 415, qarn::test::over (P::card, P::green.withAlpha (0.85f)))) << "the limiter, on";
    // Captions live in the 20 px row above the cards, which start at y 38. The second one starts
    // at 490, the left edge of the first card after the bar.
    EXPECT_GT (qarn::test::brightestIn (image, { 16, 10, 400, 20 }).getBrightness(), 0.6f) << "BEFORE THE FILTER";
    EXPECT_GT (qarn::test::brightestIn (image, { 490, 10, 400, 20 }).getBrightness(), 0.6f) << "AFTER THE FILTER";
    EXPECT_TRUE (plainIn (image, { 910, 10, 406, 20 }, P::background)) << "no PEDALS OFF while on";
    EXPECT_TRUE (plainIn (image, { 269, 195, 8, 16 }, P::background) == false) << "a chain mark between cards 1 and 2";

    // Around each card's rounded corners and in the gaps the board's background shows; inside
    // a card (at full alpha) only the card's own fill.
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const auto card = board.getCard (i).getBounds();
        // One pixel in from the corner is within the card's bounds but outside its rounded
        // outline, so a card that filled its whole rectangle would fail here.
        EXPECT_TRUE (qarn::test::pixelNear (image, card.getX() + 1, card.getY() + 1, P::background, 3)) << "top-left corner";
        EXPECT_TRUE (qarn::test::pixelNear (image, card.getRight() - 2, card.getBottom() - 2, P::background, 3)) << "bottom-right corner";
    }
    EXPECT_EQ (qarn::test::translucentPixelsIn (image, image.getBounds()), 0) << "the board and its cards cover every pixel";
}

TEST_F (BoardViewTest, SplitsZeroAndSixPutTheBarAtTheEndsAndDropTheEmptySidesCaption)
{
    host().setValue (row::on, 1.0f);
    // At split 0 the bar takes x 16 and pushes every card right by 54; at split 6 it stands at 6 *
    // 210 + 16 = 1276 and no card is pushed. The empty caption areas cover the place where the
    // missing side's caption would otherwise start.
    const struct
    {
        int split;
        int barX;
        int firstCardX, lastCardX;
        juce::Rectangle<int> emptyCaption, shownCaption;
    } cases[] = {
        { 0, 16, 70, 1120, { 16, 10, 54, 20 }, { 70, 10, 400, 20 } },
        { 6, 1276, 16, 1066, { 1066, 10, 250, 20 }, { 16, 10, 400, 20 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.split);
        host().setValue (row::split, static_cast<float> (c.split));
        // A new view for each case lays itself out at the split already set, so plain positions
        // can be read here instead of slide destinations.
        BoardView board (host());
        board.pollState();
        EXPECT_EQ (board.getFilterBar().getX(), c.barX);
        EXPECT_EQ (board.getCard (0).getX(), c.firstCardX);
        EXPECT_EQ (board.getCard (5).getX(), c.lastCardX);
        const auto image = qarn::test::writeSnapshot (board, "board-split" + juce::String (c.split) + "-1332x476");
        EXPECT_TRUE (plainIn (image, c.emptyCaption, P::background));
        EXPECT_GT (qarn::test::brightestIn (image, c.shownCaption).getBrightness(), 0.6f);
    }
}

TEST_F (BoardViewTest, SecondCardHeldOverTheFourthSlidesTheOthersAndMovesThePedalOnRelease)
{
    setTypes ({ 1, 2, 3, 4, 0, 0 });
    BoardView board (host());
    qarn::test::OnDesktop window (board);
    auto& card = board.getCard (1);

    const auto held = holdCard (board, 1, 440);   // the card's left edge at 700, the fourth place
    EXPECT_EQ (board.getDraggedSlot(), 1);
    EXPECT_TRUE (card.isDimmed());
    EXPECT_EQ (card.getX(), 700);
    EXPECT_EQ (board.getDropTarget(), 3);
    // Only cards between the old place and the target give way, each by one place towards the gap.
    // Dragging from 1 to 3 shifts cards 2 and 3 left and leaves 0, 4 and 5 alone.
    EXPECT_EQ (destinationOf (board.getCard (2)), BoardView::homeBounds (1, 0)) << "the third card slides left";
    EXPECT_EQ (destinationOf (board.getCard (3)), BoardView::homeBounds (2, 0)) << "the fourth card slides left";
    for (const auto i : { 0, 4, 5 })
        EXPECT_EQ (destinationOf (board.getCard (i)), BoardView::homeBounds (i, 0)) << "card " << i << " stays";
    EXPECT_EQ (types(), (std::vector<int> { 1, 2, 3, 4, 0, 0 })) << "nothing moves while it is held";
    const auto dragging = qarn::test::writeSnapshot (board, "board-dragging-1332x476");
    EXPECT_EQ (qarn::test::translucentPixelsIn (dragging, dragging.getBounds()), 0) << "a lifted card shows the board through it";

    driver.release (board, held);
    // The pedal is taken out and put in again rather than swapped: type 2 leaves slot 1, types 3
    // and 4 close up, and it lands in slot 3. A swap would have given 1, 4, 3, 2.
    EXPECT_EQ (types(), (std::vector<int> { 1, 3, 4, 2, 0, 0 }));
    EXPECT_EQ (board.getDraggedSlot(), -1);
    EXPECT_FALSE (card.isDimmed());
    // A card belongs to its slot, not to its pedal. After the move every card, the dragged one
    // too, is back at its own slot's home and only the names have changed. Reading real bounds
    // instead of destinations also demands that no slide is left over.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (board.getCard (i).getBounds(), BoardView::homeBounds (i, 0)) << "card " << i << " at home";
        EXPECT_EQ (board.getCard (i).getNameKey().getButtonText(), stomp::pedalDisplayName (host().slotType (i)));
    }
}

TEST_F (BoardViewTest, ADropOnItsOwnPlaceOrARefusedMoveChangesNothing)
{
    setTypes ({ 1, 2, 3, 0, 0, 0 });
    qarn::test::StandInHost board (host());
    BoardView view (board);
    qarn::test::OnDesktop window (view);

    const auto down = bareSpotOf (2, 0);
    driver.press (view, down);
    driver.dragTo (view, down + juce::Point<int> (80, 0));
    driver.dragTo (view, down + juce::Point<int> (-90, 0));   // nearer the second place than its own at 91 px
    // Leaving the second place again before the release shows that the last position decides, not
    // a place the card passed on the way.
    driver.dragTo (view, down + juce::Point<int> (60, 0));
    driver.release (view, down + juce::Point<int> (60, 0));
    EXPECT_TRUE (board.moves.empty()) << "released over its own place";

    board.refuseMoves = true;
    driver.release (view, holdCard (view, 0, 440));
    EXPECT_EQ (board.moves, (std::vector<std::pair<int, int>> { { 0, 2 } }));
    EXPECT_EQ (types(), (std::vector<int> { 1, 2, 3, 0, 0, 0 }));
    EXPECT_EQ (view.getCard (0).getNameKey().getButtonText(), "Rodent") << "the cards show the unchanged board";
    EXPECT_EQ (view.getCard (0).getBounds(), BoardView::homeBounds (0, 0));
}

TEST_F (BoardViewTest, FilterBarStopsAtTheEndsWritesTheSplitOncePerReleaseAndSnapsBackOnEscape)
{
    qarn::test::GestureCounter gestures (processor());
    // The counter is indexed by the processor's parameter index, which is not the same thing as
    // the board row, so the row has to be translated first.
    const auto splitIndex = host().parameter (row::split)->getParameterIndex();
    BoardView board (host());
    qarn::test::OnDesktop window (board);
    auto& bar = board.getFilterBar();

    driver.press (bar, { 20, 173 });
    // The pointer grips the bar 20 px from its left edge. With the bar at 16, -200 is board x
    // -164, which would put the left edge at -184 if it were not held to 16.
    driver.dragTo (bar, { -200, 173 });
    EXPECT_EQ (bar.getX(), 16) << "stops at the left end";
    // From here on positions are given in the board's coordinates, because those of the bar shift
    // as it moves. The height 203 is the bar's top, 30, plus the 173 where it was pressed.
    driver.dragTo (board, { 2400, 203 });
    EXPECT_EQ (bar.getX(), 1276) << "stops at the right end, even outside the board";
    EXPECT_EQ (board.getShownSplit(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (destinationOf (board.getCard (i)), BoardView::homeBounds (i, 6)) << "the cards make room, card " << i;
    EXPECT_FLOAT_EQ (host().getValue (row::split), 0.0f) << "nothing is written while the bar is held";
    driver.release (board, { 2400, 203 });
    EXPECT_FLOAT_EQ (host().getValue (row::split), 6.0f);
    EXPECT_EQ (gestures.begun[splitIndex], 1);
    EXPECT_EQ (gestures.ended[splitIndex], 1);

    driver.press (bar, { 20, 173 });
    driver.dragTo (board, { 800, 203 });
    // With the 20 px grip the bar's left edge is at 780. Split 3 stands at 646 and split 4 at 856,
    // so 4 is nearer.
    EXPECT_EQ (board.getShownSplit(), 4);
    EXPECT_TRUE (board.cancelDrag());
    EXPECT_EQ (board.getShownSplit(), 6) << "Escape puts the bar back where the parameter says";
    EXPECT_EQ (bar.getX(), 1276);
    // Had the drag survived the cancel, a left edge of 280 would have meant split 1 and a second
    // gesture on release.
    driver.dragTo (board, { 300, 203 });
    driver.release (board, { 300, 203 });
    EXPECT_FLOAT_EQ (host().getValue (row::split), 6.0f) << "the cancelled drag writes nothing on release";
    EXPECT_EQ (gestures.begun[splitIndex], 1);
    EXPECT_FALSE (board.cancelDrag()) << "nothing left to cancel";

    // Back over its own place: the release writes nothing.
    driver.press (bar, { 20, 173 });
    driver.dragTo (board, { 1000, 203 });
    // A left edge of 1270 is nearest to 1276, so the split is 6 again after a visit to 5. The
    // release compares with the parameter, and an unchanged value must not open a gesture.
    driver.dragTo (board, { 1290, 203 });
    driver.release (board, { 1290, 203 });
    EXPECT_EQ (gestures.begun[splitIndex], 1);

    driver.press (bar, { 20, 173 }, UiDriver::right);
    driver.dragTo (board, { 500, 203 });
    driver.release (board, { 500, 203 });
    EXPECT_FALSE (board.isSplitDragging());
    EXPECT_EQ (bar.getX(), 1276) << "the right button does not drag the bar";
}

TEST_F (BoardViewTest, EscapeDuringACardDragPutsTheCardBackAndMovesNothing)
{
    setTypes ({ 0, 7, 0, 0, 9, 0 });
    qarn::test::StandInHost board (host());
    BoardView view (board);
    qarn::test::OnDesktop window (view);

    // Slot 4 starts at 910 and is carried by -630 to 280, the second place. Cards 1 to 3 then
    // slide right, the opposite way to a drag towards the right.
    const auto held = holdCard (view, 4, -650);
    EXPECT_EQ (view.getDropTarget(), 1);
    // A poll refreshes the view from the board, where nothing has moved yet. It must not send the
    // sliding cards home or forget the target.
    view.pollState();   // a poll while the cards slide
    EXPECT_EQ (view.getDropTarget(), 1);
    EXPECT_EQ (destinationOf (view.getCard (1)), BoardView::homeBounds (2, 0));

    EXPECT_TRUE (view.cancelDrag());
    EXPECT_EQ (view.getDraggedSlot(), -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (view.getCard (i).getBounds(), BoardView::homeBounds (i, 0)) << "card " << i;
    EXPECT_FALSE (view.getCard (4).isDimmed());
    // The button is still down after the cancel, so more drag events arrive. A live drag would
    // have the card at 630 here, nearest the fourth place, and would move the pedal on release.
    driver.dragTo (view, held + juce::Point<int> (350, 0));
    driver.release (view, held + juce::Point<int> (350, 0));
    EXPECT_TRUE (board.moves.empty());
    EXPECT_EQ (view.getCard (4).getBounds(), BoardView::homeBounds (4, 0)) << "the rest of the gesture moves nothing";
}

TEST_F (BoardViewTest, DragsThatStartDuringAnotherOrFromAForeignCardAreIgnored)
{
    // The callbacks are called directly because one driven pointer cannot hold two cards at once.
    // No window is needed for that.
    qarn::test::StandInHost board (host());
    BoardView view (board);
    auto& first = view.getCard (1);
    auto& second = view.getCard (3);
    // The callbacks take the pointer's x in the board's coordinates; this is a grip 30 px inside a
    // card at its home.
    const auto x = [] (int slot)
    { return BoardView::homeBounds (slot, 0).getX() + 30; };

    first.onDragStart (first, x (1));
    ASSERT_EQ (view.getDraggedSlot(), 1);
    second.onDragStart (second, x (3));
    EXPECT_EQ (view.getDraggedSlot(), 1) << "a second card during a drag";
    second.onDrag (second, x (5));
    EXPECT_EQ (second.getBounds(), BoardView::homeBounds (3, 0)) << "the other card is not moved";
    second.onDragEnd (second);
    EXPECT_EQ (view.getDraggedSlot(), 1) << "nor does its release end the drag";

    view.getFilterBar().mouseDown (driver.eventFor (view.getFilterBar(), { 20, 173 }));
    EXPECT_FALSE (view.isSplitDragging()) << "the bar during a card drag";
    // Ends the card drag where it began, which asks for no move and frees the view for the bar
    // drag below.
    first.onDragEnd (first);
    EXPECT_TRUE (board.moves.empty());

    view.getFilterBar().mouseDown (driver.eventFor (view.getFilterBar(), { 20, 173 }));
    ASSERT_TRUE (view.isSplitDragging());
    first.onDragStart (first, x (1));
    EXPECT_EQ (view.getDraggedSlot(), -1) << "a card during a bar drag";
    view.finishSplitDrag (false);
    EXPECT_TRUE (board.writes.empty()) << "the bar was not moved";

    // Slots count from 0 to 5, while the messages count from 1. The handler works on the panel it
    // is handed, not on the card it was attached to, so an index outside that range has to be
    // turned away before it is used to find a card.
    stomp::ui::SlotPanel foreign (board, 7);
    first.onDragStart (foreign, 100);
    EXPECT_EQ (view.getDraggedSlot(), -1) << "a card of slot 8";
    stomp::ui::SlotPanel below (board, -1);
    first.onDragStart (below, 100);
    EXPECT_EQ (view.getDraggedSlot(), -1) << "a card of slot 0";
}

TEST_F (BoardViewTest, SwitchingTheBoardOffFadesTheCardsAndSaysSoWithinATick)
{
    setTypes ({ 3, 0, 0, 0, 0, 0 });
    host().setValue (row::on, 1.0f);
    BoardView board (host());
    board.pollState();
    ASSERT_TRUE (board.isBoardOn());

    host().setValue (row::on, 0.0f);   // the monitor strip's pedals key, a preset
    // The view learns of a change made elsewhere only by polling; one poll has to bring the fade,
    // the captions and the on state up to date together.
    board.pollState();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (board.getCard (i).getAlpha(), 0.55f, 0.01f) << "card " << i;
    auto image = qarn::test::writeSnapshot (board, "board-off-1332x476");
    EXPECT_GT (qarn::test::brightestIn (image, { 1000, 10, 316, 20 }).getBrightness(), 0.8f) << "PEDALS OFF";
    // With the split at 0 this is x 300, y 288, a part of the second card that shows only its
    // fill.
    const auto bare = bareSpotOf (1, 0);
    EXPECT_TRUE (qarn::test::pixelNear (image, bare.x, bare.y, qarn::test::over (P::background, P::card.withAlpha (0.55f)), 3))
        << "a faded card shows the board through it";
    EXPECT_EQ (qarn::test::translucentPixelsIn (image, image.getBounds()), 0);
    EXPECT_TRUE (plainIn (image, { 16, 10, 40, 20 }, P::background));

    // A drag while off keeps the cards faded.
    qarn::test::OnDesktop window (board);
    const auto held = holdCard (board, 0, 230);
    EXPECT_EQ (board.getDropTarget(), 1);
    EXPECT_EQ (destinationOf (board.getCard (1)), BoardView::homeBounds (0, 0));
    // The release ends the held card's dimming, and that must return it to the fade of a board
    // that is off, not to full alpha.
    driver.release (board, held);
    EXPECT_EQ (host().slotType (1), 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (board.getCard (i).getAlpha(), 0.55f, 0.01f) << "card " << i;

    host().setValue (row::on, 1.0f);
    board.pollState();
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (board.getCard (i).getAlpha(), 1.0f) << "card " << i;
    image = qarn::test::writeSnapshot (board, "board-on-1332x476");
    EXPECT_TRUE (plainIn (image, { 1000, 10, 316, 20 }, P::background));
}

TEST_F (BoardViewTest, LimiterLampTurnsRedWhileTheLimiterHoldsTheLevel)
{
    qarn::test::StandInHost board (host());
    BoardView view (board);
    auto& limiter = view.getLimiterToggle();

    board.limiting = true;
    view.pollState();
    EXPECT_TRUE (view.isLimiting());
    EXPECT_EQ (limiter.getButtonText(), "Limiting");
    // 0xd9 is 217, the rounded value of 0.85 * 255, so red and green are laid over the strip at
    // the same strength as in the first snapshot.
    EXPECT_EQ (limiter.findColour (juce::TextButton::buttonOnColourId), P::red.withAlpha (static_cast<juce::uint8> (0xd9)));
    const auto image = qarn::test::writeSnapshot (view, "board-limiting-1332x476");
    EXPECT_TRUE (qarn::test::pixelNear (image, 1110, 415, qarn::test::over (P::card, P::red.withAlpha (static_cast<juce::uint8> (0xd9)))));

    host().setValue (row::limiter, 0.0f);
    view.pollState();
    EXPECT_FALSE (view.isLimiting()) << "the limiter switched off shows no limiting";
    EXPECT_EQ (limiter.getButtonText(), "Limiter");
    EXPECT_EQ (limiter.findColour (juce::TextButton::buttonOnColourId), P::green.withAlpha (static_cast<juce::uint8> (0xd9)));

    host().setValue (row::limiter, 1.0f);
    board.limiting = false;
    view.pollState();
    EXPECT_FALSE (view.isLimiting());
}

TEST_F (BoardViewTest, SplitValuesOutsideTheBoardAreHeldToIt)
{
    qarn::test::StandInHost board (host());
    BoardView view (board);
    // 2.6 tells rounding from cutting off, which would give 2. 1e30 does not fit an int, so it
    // must be limited before it is converted. NaN fails every comparison and would slip through a
    // plain limit, so it needs a rule of its own, here split 0.
    const struct
    {
        float value;
        int split;
    } cases[] = {
        { 9.0f, 6 },
        { -1.0f, 0 },
        { 2.6f, 3 },
        { 1e30f, 6 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        board.values[row::split] = c.value;
        EXPECT_EQ (view.readSplit(), c.split);
        view.pollState();
        EXPECT_EQ (view.getShownSplit(), c.split);
        // One view serves all cases and may still be sliding from the last one, so the bar's
        // destination is read. For 2.6 it is 210 * 3 + 16 = 646.
        EXPECT_EQ (destinationOf (view.getFilterBar()), juce::Rectangle<int> (210 * c.split + 16, 30, 40, 346));
    }
}

TEST_F (BoardViewTest, APollDuringADragLeavesTheSplitUntilTheDragEnds)
{
    qarn::test::StandInHost board (host());
    BoardView view (board);
    auto& card = view.getCard (0);
    card.onDragStart (card, 100);
    host().setValue (row::split, 3.0f);   // automation, a preset
    view.pollState();
    // The homes of the cards depend on the split. Taking the new value now would shift the places
    // under the held card and change what its position means.
    EXPECT_EQ (view.getShownSplit(), 0);
    card.onDragEnd (card);
    view.pollState();
    EXPECT_EQ (view.getShownSplit(), 3);
    // Only cards the bar passes change their homes: card 0 goes from 70 to 16, while card 4 is
    // right of the bar at both splits and stays at 910.
    EXPECT_EQ (destinationOf (view.getCard (0)), BoardView::homeBounds (0, 3));
    EXPECT_EQ (destinationOf (view.getCard (4)), BoardView::homeBounds (4, 3));
}

TEST_F (BoardViewTest, ABoardDeletedMidDragWritesNothing)
{
    setTypes ({ 1, 2, 0, 0, 0, 0 });
    qarn::test::StandInHost board (host());
    // The view sits in a parent of the same size so that something remains to receive the rest of
    // the gesture once the view is gone. It lies at the parent's origin, so positions in one hold
    // for the other.
    qarn::test::Board window;
    window.setSize (1332, 476);
    auto view = std::make_unique<BoardView> (board);
    window.addAndMakeVisible (*view);
    qarn::test::OnDesktop onScreen (window);

    const auto held = holdCard (*view, 0, 450);
    EXPECT_EQ (view->getDropTarget(), 2);
    view.reset();
    // A drag still alive would have the card at 300 here, nearest the second place, and the
    // release would ask for a move from 0 to 1.
    driver.dragTo (window, held + juce::Point<int> (-200, 0));
    driver.release (window, held + juce::Point<int> (-200, 0));
    EXPECT_TRUE (board.moves.empty());
    EXPECT_TRUE (board.writes.empty());
    EXPECT_EQ (types(), (std::vector<int> { 1, 2, 0, 0, 0, 0 }));
}
