// The pedal board as the overlay shows it, at its design size of 1332 x 476: six slot cards in a
// row, the FILTER bar between those before the synth's filter and those after it, and the strip
// of board-wide knobs, switches and meters. Message thread.
#pragma once

#include "sound/stomp/Host.h"
#include "ui/sound/stomp/BoardControls.h"
#include "ui/sound/stomp/BoardLookAndFeel.h"
#include "ui/sound/stomp/SlotPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace qarn::ui
{
    /** Owns no board state: everything is read from and written to the host. A card dragged
        along the board moves its pedal on release; the FILTER bar dragged between two cards
        writes the split on release. Escape (cancelDrag) ends either drag without a write. The
        owner calls pollState every 33 ms. Cards slide through the desktop's component animator. */
    class BoardView : public juce::Component
    {
    public:
        /** The draggable marker of the synth's filter, 40 x 346. */
        class FilterBar : public juce::Component,
                          public juce::SettableTooltipClient
        {
        public:
            explicit FilterBar (BoardView& board);

            void mouseDown (const juce::MouseEvent& e) override;
            void mouseDrag (const juce::MouseEvent& e) override;
            void mouseUp (const juce::MouseEvent& e) override;
            void paint (juce::Graphics& g) override;

        private:
            BoardView& board;
        };

        explicit BoardView (stomp::Host& host);
        ~BoardView() override;

        /** The board's share of the 33 ms refresh: the split when no drag runs, every card, the
            strip's value texts, the meters, the limiter's lamp and the board's on state. */
        void pollState();
        /** Places every card but a dragged one at its position, sliding when animate is set. */
        void layoutSlots (bool animate);
        /** The host's split (row 39) rounded and held to 0-6. */
        int readSplit() const;
        void finishSlotDrag (bool cancel);
        void finishSplitDrag (bool cancel);
        /** Cancels a card drag, else a FILTER-bar drag; false when neither was in progress. */
        bool cancelDrag();

        /** Where card i stands at rest for a split. */
        static juce::Rectangle<int> homeBounds (int position, int split);

        int getShownSplit() const noexcept { return split; }
        bool isSplitDragging() const noexcept { return splitDrag; }
        int getDraggedSlot() const noexcept { return draggedSlot; }
        int getDropTarget() const noexcept { return dropTarget; }
        bool isBoardOn() const noexcept { return boardOn; }
        bool isLimiting() const noexcept { return limiting; }
        stomp::ui::SlotPanel& getCard (int slot) noexcept { return *cards[static_cast<size_t> (juce::jlimit (0, 5, slot))]; }
        stomp::ui::Knob& getInputKnob() noexcept { return inputKnob; }
        stomp::ui::Knob& getLowKeepKnob() noexcept { return lowKeepKnob; }
        stomp::ui::Knob& getGateKnob() noexcept { return gateKnob; }
        stomp::ui::Knob& getMixKnob() noexcept { return mixKnob; }
        stomp::ui::Knob& getOutputKnob() noexcept { return outputKnob; }
        stomp::ui::ToggleText& getLimiterToggle() noexcept { return limiterToggle; }
        stomp::ui::ToggleText& getDcBlockToggle() noexcept { return dcBlockToggle; }
        stomp::ui::Meter& getInputMeter() noexcept { return inputMeter; }
        stomp::ui::Meter& getOutputMeter() noexcept { return outputMeter; }
        FilterBar& getFilterBar() noexcept { return filterBar; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        void startSlotDrag (stomp::ui::SlotPanel& card, int x);
        void moveSlotDrag (stomp::ui::SlotPanel& card, int x);
        float cardAlpha() const noexcept { return boardOn ? 1.0f : 0.55f; }

        stomp::Host& host;
        stomp::ui::LookAndFeel look;
        std::array<std::unique_ptr<stomp::ui::SlotPanel>, 6> cards;
        stomp::ui::Knob inputKnob, lowKeepKnob, gateKnob, mixKnob, outputKnob;
        stomp::ui::ToggleText limiterToggle, dcBlockToggle;
        stomp::ui::Meter inputMeter, outputMeter;
        FilterBar filterBar { *this };
        int split = 0;
        bool splitDrag = false;
        int draggedSlot = -1;
        int dropTarget = -1;
        int grabOffset = 0;
        bool boardOn = true;
        bool limiting = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoardView)
    };
}
