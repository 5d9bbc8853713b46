// The board view: its controls, the refresh, card and FILTER-bar drags, layout and painting.
#include "ui/sound/stomp/BoardView.h"

#include "sound/stomp/BoardParams.h"
#include "ui/kit/PanelHelpers.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        using P = stomp::ui::BoardPalette;
        namespace row = stomp::boardRow;

        // A card is 196 px wide and the gap to the next is 14, which makes the pitch 210.
        constexpr int cardPitch = 210, slideMs = 140;

        juce::ComponentAnimator& animator()
        {
            // This is the desktop's shared animator, which outlives the view; the destructor
            // therefore stops the cards' slides.
            return juce::Desktop::getInstance().getAnimator();
        }

        juce::Rectangle<int> barHome (int split)
        {
            // The bar stands in the wide gap before card number split. At split 2, card 1 ends at
            // 422, the bar covers 436 to 476 and card 2 starts at 490, with 14 px free on each
            // side.
            return { cardPitch * split + 16, 30, 40, 346 };
        }
    }

    //==============================================================================
    BoardView::FilterBar::FilterBar (BoardView& owner)
        : board (owner)
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        setTooltip ("The synth's filter. Drag it between two pedals: the pedals to its left run before the filter (the filter "
                    "shapes what they make), the rest after it (as pedals after a 303). All the way left: every pedal after the "
                    "filter; all the way right: every pedal before it. Not automatable: it changes the latency");
    }

    void BoardView::FilterBar::mouseDown (const juce::MouseEvent& e)
    {
        // One drag at a time: cards and bar share grabOffset and the layout state. startSlotDrag()
        // makes the same test from its side.
        if (e.mods.isRightButtonDown() || board.draggedSlot >= 0 || board.splitDrag)
            return;
        // From here until finishSplitDrag(), pollState() leaves split alone and layoutSlots()
        // leaves the bar where the mouse puts it.
        board.splitDrag = true;
        board.grabOffset = e.getEventRelativeTo (&board).x - barHome (board.split).getX();
        toFront (false);
    }

    void BoardView::FilterBar::mouseDrag (const juce::MouseEvent& e)
    {
        if (! board.splitDrag)
            return;
        // The limits are the bar's homes at split 0 and split 6.
        const auto x = juce::jlimit (16, 1276, e.getEventRelativeTo (&board).x - board.grabOffset);
        setBounds (x, 30, 40, 346);
        // The nearest home wins: x 330 gives 314 / 210 = 1.495 and so split 1, x 332 gives 1.505
        // and so split 2.
        const auto candidate = juce::jlimit (0, 6, juce::roundToInt (static_cast<double> (x - 16) / cardPitch));
        if (candidate == board.split)
            return;
        // Only the view's own copy changes, as a preview. The parameter is written once, at the
        // end of the drag, since changing it changes the latency.
        board.split = candidate;
        board.layoutSlots (true);
        board.repaint();
    }

    void BoardView::FilterBar::mouseUp (const juce::MouseEvent&)
    {
        // This also arrives after a press that was ignored or a drag that was cancelled; splitDrag
        // is then false and the call does nothing.
        board.finishSplitDrag (false);
    }

    void BoardView::FilterBar::paint (juce::Graphics& g)
    {
        const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
        g.setColour (P::before);
        g.fillRoundedRectangle (w / 2.0f - 2.5f, 0.0f, 5.0f, h, 2.5f);
        g.fillRoundedRectangle (0.0f, h / 2.0f - 26.0f, w, 52.0f, 6.0f);

        g.setColour (P::background);
        drawFittedLabel (g, *this, "FILTER", { 0.0f, h / 2.0f - 26.0f, w, 32.0f }, juce::Font (10.5f, juce::Font::bold),
                         juce::Justification::centredBottom);
        drawFittedLabel (g, *this, "< drag >", { 0.0f, h / 2.0f + 4.0f, w, 16.0f }, juce::Font (10.0f), juce::Justification::centredTop);
    }

    //==============================================================================
    BoardView::BoardView (stomp::Host& boardHost)
        : host (boardHost),
          inputKnob (boardHost, row::input, "Input"),
          lowKeepKnob (boardHost, row::lowKeep, "Low Keep"),
          gateKnob (boardHost, row::gate, "Gate"),
          mixKnob (boardHost, row::mix, "Mix"),
          outputKnob (boardHost, row::output, "Output"),
          limiterToggle (boardHost, row::limiter, "Limiter"),
          dcBlockToggle (boardHost, row::dcBlock, "DC Block"),
          inputMeter ([&boardHost]
                      { return boardHost.takeInputPeakDb(); },
                      48.0f),
          outputMeter ([&boardHost]
                       { return boardHost.takeOutputPeakDb(); },
                       48.0f)
    {
        setLookAndFeel (&look);
        // Read before the first layout, because the cards' places depend on it.
        split = readSplit();

        for (int i = 0; i < 6; ++i)
        {
            auto& card = cards[static_cast<size_t> (i)];
            // Card i stays tied to slot i for good. A drop moves the pedal between slots through
            // the host, while the cards keep their order in the array.
            card = std::make_unique<stomp::ui::SlotPanel> (host, i);
            card->onDragStart = [this] (stomp::ui::SlotPanel& dragged, int x)
            { startSlotDrag (dragged, x); };
            card->onDrag = [this] (stomp::ui::SlotPanel& dragged, int x)
            { moveSlotDrag (dragged, x); };
            card->onDragEnd = [this] (stomp::ui::SlotPanel& dragged)
            {
                // Only the card that owns the current drag may end it; a late call after
                // cancelDrag(), or one from another card, has no effect.
                if (draggedSlot >= 0 && cards[static_cast<size_t> (draggedSlot)].get() == &dragged)
                    finishSlotDrag (false);
            };
            addAndMakeVisible (*card);
        }

        inputMeter.setTooltip ("The level going into the first pedal in use (after Input); red at 0 dB");
        outputMeter.setTooltip ("The level leaving the board (after Output); red at 0 dB");
        for (auto* toggle : { &limiterToggle, &dcBlockToggle })
        {
            toggle->setColour (juce::TextButton::buttonOnColourId, P::green.withAlpha (0.85f));
            toggle->setColour (juce::TextButton::textColourOnId, P::background);
        }

        for (auto* c : std::initializer_list<juce::Component*> { &inputKnob, &lowKeepKnob, &gateKnob, &mixKnob, &outputKnob,
                                                                 &limiterToggle, &dcBlockToggle, &inputMeter, &outputMeter,
                                                                 &filterBar })
            addAndMakeVisible (c);
        // Comes last because it runs resized(), and layoutSlots() needs the six cards to exist.
        setSize (1332, 476);
    }

    BoardView::~BoardView()
    {
        for (auto& card : cards)
            animator().cancelAnimation (card.get(), false);
        // JUCE requires a look and feel to be detached before it is destroyed, and look is a
        // member of this view.
        setLookAndFeel (nullptr);
    }

    juce::Rectangle<int> BoardView::homeBounds (int position, int split)
    {
        // Cards from split onwards sit 54 px further right, the bar's 40 plus one more gap of 14.
        // At split 2, card 1 is at 16 + 210 = 226 and card 2 at 70 + 420 = 490.
        return { (position < split ? 16 : 70) + cardPitch * position, 38, 196, 330 };
    }

    int BoardView::readSplit() const
    {
        const auto value = host.getValue (row::split);
        // A clamp does not reliably catch NaN, and rounding one to an integer has no defined
        // result.
        if (! std::isfinite (value))
            return 0;
        return juce::roundToInt (juce::jlimit (0.0f, 6.0f, value));
    }

    //==============================================================================
    void BoardView::pollState()
    {
        // During a card drag the places must hold still, and during a bar drag split is a preview
        // that the stored value would pull back. A change from outside is picked up after the
        // drag.
        if (draggedSlot < 0 && ! splitDrag)
        {
            if (const auto shown = readSplit(); shown != split)
            {
                split = shown;
                layoutSlots (true);
                repaint();
            }
        }

        for (auto& card : cards)
            card->pollParameters();
        for (auto* knob : { &inputKnob, &lowKeepKnob, &gateKnob, &mixKnob, &outputKnob })
            knob->pollValue();
        // Each call lets the bars fall by at most 1.5 dB, so the rate at which pollState() is
        // called sets their speed.
        inputMeter.tick();
        outputMeter.tick();

        // The key turns red only while the limiter is working and its switch is on, and the colour
        // and caption are touched only when that state changes.
        if (const auto nowLimiting = host.limiterActive() && limiterToggle.getToggleState(); nowLimiting != limiting)
        {
            limiting = nowLimiting;
            limiterToggle.setColour (juce::TextButton::buttonOnColourId, (limiting ? P::red : P::green).withAlpha (0.85f));
            if (const juce::String text (limiting ? "Limiting" : "Limiter"); limiterToggle.getButtonText() != text)
            {
                limiterToggle.setButtonText (text);
                limiterToggle.repaint();
            }
        }

        if (const auto on = host.getValue (row::on) > 0.5f; on != boardOn)
        {
            boardOn = on;
            for (auto& card : cards)
            {
                // A sliding card would take its old alpha at the end of the slide.
                if (animator().isAnimating (card.get()))
                    animator().animateComponent (card.get(), animator().getComponentDestination (card.get()), cardAlpha(), slideMs,
                                                 false, 1.0, 1.0);
                // Set at once for cards at rest and for sliding ones; the restarted slide above
                // heads for the same alpha and keeps its destination.
                card->setAlpha (cardAlpha());
            }
            repaint();
        }
    }

    void BoardView::layoutSlots (bool animate)
    {
        for (int i = 0; i < 6; ++i)
        {
            // The dragged card follows the mouse in moveSlotDrag().
            if (i == draggedSlot)
                continue;

            auto position = i;
            if (draggedSlot >= 0 && dropTarget >= 0)
            {
                // The other cards close the gap and open one at the target. Dragging 1 to 4 shifts
                // cards 2, 3 and 4 to places 1, 2 and 3; dragging 4 to 1 shifts cards 1, 2 and 3
                // to places 2, 3 and 4. The rest stay.
                const auto s = draggedSlot, t = dropTarget;
                if (t >= s && s < i && i <= t)
                    position = i - 1;
                else if (t < s && t <= i && i < s)
                    position = i + 1;
            }

            auto* card = cards[static_cast<size_t> (i)].get();
            const auto target = homeBounds (position, split);
            if (animate)
            {
                // For a card at rest the destination is its present bounds. A card already there
                // or on its way is left alone, so repeated calls do not restart its slide.
                if (animator().getComponentDestination (card) != target)
                    animator().animateComponent (card, target, cardAlpha(), slideMs, false, 1.0, 1.0);
            }
            else
            {
                // A slide still running would carry the card away from the bounds set next.
                animator().cancelAnimation (card, false);
                card->setBounds (target);
            }
        }

        if (! splitDrag)
            filterBar.setBounds (barHome (split));
    }

    //==============================================================================
    void BoardView::startSlotDrag (stomp::ui::SlotPanel& card, int x)
    {
        const auto slot = card.getSlot();
        // The slot is checked before it is used as an index, and the card must be the one this
        // view holds for it.
        if (draggedSlot >= 0 || splitDrag || slot < 0 || slot > 5 || cards[static_cast<size_t> (slot)].get() != &card)
            return;

        // With both equal, layoutSlots() shifts no card until the drop target changes.
        draggedSlot = dropTarget = slot;
        // Measured from the card's home, as moveSlotDrag() works in the view's coordinates: a grab
        // at x 250 on card 1 at split 2 gives 250 - 226 = 24.
        grabOffset = x - homeBounds (slot, split).getX();
        card.setDimmed (true);
        card.toFront (false);
        repaint();
    }

    void BoardView::moveSlotDrag (stomp::ui::SlotPanel& card, int x)
    {
        if (draggedSlot < 0 || cards[static_cast<size_t> (draggedSlot)].get() != &card)
            return;

        // These are the left edges of places 0 and 5 for the current split: 16 and 1120 at split
        // 2, 70 and 1120 at split 0, 16 and 1066 at split 6.
        const auto lowest = split <= 0 ? 70 : 16;
        const auto highest = cardPitch * 5 + (5 < split ? 16 : 70);
        const auto left = juce::jlimit (lowest, highest, x - grabOffset);
        // Stops a slide left over from before the drag, which would pull the card away from the
        // mouse.
        animator().cancelAnimation (&card, false);
        card.setBounds (left, 38, 196, 330);

        // Compares left edges, and a tie keeps the lower place. At split 2, places 1 and 2 are at
        // 226 and 490, so a card at 350 belongs to place 1 and one at 360 to place 2.
        auto nearest = 0;
        for (int s = 1; s < 6; ++s)
            if (std::abs (homeBounds (s, split).getX() - left) < std::abs (homeBounds (nearest, split).getX() - left))
                nearest = s;

        if (nearest != dropTarget)
        {
            dropTarget = nearest;
            layoutSlots (true);
            repaint();
        }
    }

    void BoardView::finishSlotDrag (bool cancel)
    {
        if (draggedSlot < 0)
            return;

        // Copied first, because the drag state is cleared before the layout: with draggedSlot at
        // -1, layoutSlots() sends each card, the dragged one included, to its own home.
        const auto from = draggedSlot, to = dropTarget;
        auto& card = *cards[static_cast<size_t> (from)];
        card.setDimmed (false);
        draggedSlot = dropTarget = -1;
        // No slide here: the cards snap back to their slots and it is the pedals that change
        // place, in moveSlot() below.
        layoutSlots (false);
        card.setBounds (homeBounds (from, split));
        card.setAlpha (cardAlpha());

        // A cancelled drag, or a drop on the card's own place, leaves the host untouched.
        if (! cancel && to >= 0 && to < 6 && to != from)
            host.moveSlot (from, to);

        // Polled right after the move, so that the cards need not wait for the next pollState().
        for (auto& c : cards)
            c->pollParameters();
        repaint();
    }

    void BoardView::finishSplitDrag (bool cancel)
    {
        if (! splitDrag)
            return;

        // Cleared first, so that layoutSlots() below puts the bar back at its home instead of
        // leaving it at the mouse.
        splitDrag = false;
        if (! cancel && split != readSplit())
            host.setValue (row::split, static_cast<float> (split));
        // Read back from the host in both cases: a cancel returns to the stored split, and after a
        // drop the view shows what the host actually holds.
        split = readSplit();
        layoutSlots (true);
        repaint();
    }

    bool BoardView::cancelDrag()
    {
        // At most one of the two drags is running, since each start tests for the other. The
        // result tells the caller whether there was a drag to cancel.
        if (draggedSlot >= 0)
        {
            finishSlotDrag (true);
            return true;
        }
        if (splitDrag)
        {
            finishSplitDrag (true);
            return true;
        }
        return false;
    }

    //==============================================================================
    void BoardView::resized()
    {
        layoutSlots (false);
        // Fixed places for the 1332 x 476 view. The knobs fill the strip's height from 380 to 464;
        // the meters end at 448, which leaves room for the captions that paint() puts under them.
        inputKnob.setBounds (40, 380, 60, 84);
        inputMeter.setBounds (110, 392, 8, 56);
        lowKeepKnob.setBounds (150, 380, 60, 84);
        gateKnob.setBounds (226, 380, 60, 84);
        mixKnob.setBounds (636, 380, 60, 84);
        dcBlockToggle.setBounds (1004, 409, 84, 26);
        limiterToggle.setBounds (1100, 409, 84, 26);
        outputMeter.setBounds (1214, 392, 8, 56);
        outputKnob.setBounds (1232, 380, 60, 84);
    }

    void BoardView::paint (juce::Graphics& g)
    {
        {
            // A card at full alpha covers its inside with an opaque fill (inset 1 px, corners of
            // 10 px), so the background goes only around and between the cards.
            const juce::Graphics::ScopedSaveState aroundTheCards (g);
            for (const auto& card : cards)
            {
                // A faded or hidden card, or one whose colour lets light through, needs the
                // background behind it.
                if (! card->isVisible() || card->getAlpha() < 1.0f || ! card->getPedalColour().isOpaque())
                    continue;
                const auto inside = card->getBounds().reduced (1);
                // Two overlapping rectangles leave out the rounded corners. For a 196 x 330 card
                // they are 174 x 328 and 194 x 308, so the four 10 px corner squares still get the
                // background.
                g.excludeClipRegion (inside.reduced (10, 0));
                g.excludeClipRegion (inside.reduced (0, 10));
            }
            g.fillAll (P::background);
        }

        const juce::Font caption (12.5f, juce::Font::bold);
        if (split > 0)
        {
            g.setColour (P::before);
            drawFittedLabel (g, *this, "BEFORE THE FILTER", { 16.0f, 10.0f, 400.0f, 20.0f }, caption, juce::Justification::centredLeft);
        }
        if (split < 6)
        {
            g.setColour (P::after);
            // Starts at the left edge of the first card after the bar, x 490 at split 2. At split
            // 6 there is no such card and the caption is left out.
            drawFittedLabel (g, *this, "AFTER THE FILTER", juce::Rectangle<int> (cardPitch * split + 70, 10, 400, 20).toFloat(), caption,
                             juce::Justification::centredLeft);
        }
        if (! boardOn)
        {
            g.setColour (P::text);
            drawFittedLabel (g, *this, "PEDALS OFF: the synth goes round the board", { 0.0f, 10.0f, 1316.0f, 20.0f }, caption,
                             juce::Justification::centredRight);
        }

        if (draggedSlot >= 0 && dropTarget >= 0)
        {
            // The drop place is the target's home drawn in by 1 px. It belongs to the view's own
            // painting, so the cards, its children, pass over it.
            const juce::Rectangle<float> place (static_cast<float> (homeBounds (dropTarget, split).getX() + 1), 39.0f, 194.0f, 328.0f);
            g.setColour (P::accent.withAlpha (static_cast<juce::uint8> (0x1a)));
            g.fillRoundedRectangle (place, 10.0f);
            juce::Path outline, dashes;
            outline.addRoundedRectangle (place, 10.0f);
            const float pattern[] = { 7.0f, 5.0f };
            // The result is the outline of the dashes as a shape, 7 px on and 5 off, which is why
            // it is filled and not stroked.
            juce::PathStrokeType (1.6f).createDashedStroke (dashes, outline, pattern, 2);
            g.setColour (P::accent);
            g.fillPath (dashes);
        }

        g.setColour (P::muted);
        const juce::PathStrokeType markStroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        for (int i = 1; i < 6; ++i)
        {
            // The bar stands in this gap, so it gets no arrow.
            if (i == split)
                continue;
            // The middle of the 14 px gap after card i - 1. At split 2 the first is 212 + 7 = 219,
            // and the one after card 2 is 266 + 420 + 7 = 693. The tip's y of 203 is the cards'
            // mid-height.
            const auto c = static_cast<float> ((i - 1 < split ? 212 : 266) + cardPitch * (i - 1) + 7);
            juce::Path mark;
            mark.startNewSubPath (c - 3.0f, 197.0f);
            mark.lineTo (c + 3.0f, 203.0f);
            mark.lineTo (c - 3.0f, 209.0f);
            g.strokePath (mark, markStroke);
        }

        g.setColour (P::card);
        g.fillRoundedRectangle (16.0f, 380.0f, 1300.0f, 84.0f, 8.0f);
        g.setColour (P::line);
        g.drawRoundedRectangle (16.5f, 380.5f, 1299.0f, 83.0f, 8.0f, 1.0f);

        // The meters' captions in the board's label grey: muted on the strip is too faint to read
        // at the board's scale.
        g.setColour (P::labelText);
        const juce::Font meterCaption (10.0f);
        const auto in = inputMeter.getBounds(), out = outputMeter.getBounds();
        // The box is wider than the 8 px bar by the same amount on both sides, so the caption
        // stays centred under it.
        drawFittedLabel (g, *this, "IN", juce::Rectangle<int> (in.getX() - 6, in.getBottom() + 1, in.getWidth() + 12, 11).toFloat(), meterCaption,
                         juce::Justification::centred);
        drawFittedLabel (g, *this, "OUT", juce::Rectangle<int> (out.getX() - 8, out.getBottom() + 1, out.getWidth() + 16, 11).toFloat(),
                         meterCaption, juce::Justification::centred);
    }
}
