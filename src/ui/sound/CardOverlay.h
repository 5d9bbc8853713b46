// The dimmed backdrop that holds a page on a rounded card over the editor's lower area and closes
// on a click beside the card or on Escape. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarn::ui
{
    /** A black veil at alpha 0x9e over the whole overlay, and a card in the panel colour with a
        drop shadow and a groove-coloured outline. The overlay never closes itself: it asks its
        owner through onClose, always from a posted call. */
    class CardOverlay : public juce::Component
    {
    public:
        CardOverlay();
        ~CardOverlay() override;

        /** Set by the owner (the editor), which deletes the overlay in it. */
        std::function<void()> onClose;

        /** Posts a call that runs onClose of the overlay when the overlay (a CardOverlay) still
            exists by then and onClose is set; otherwise nothing happens. */
        static void closeAsync (juce::Component* overlay);

        juce::Rectangle<int> getCardBounds() const noexcept { return card; }

        void paint (juce::Graphics& g) override;
        /** A press on the card takes the keyboard focus; a press beside it closes the overlay. */
        void mouseDown (const juce::MouseEvent& e) override;
        /** Escape without Shift, Ctrl or Alt closes the overlay; other keys are left to others. */
        bool keyPressed (const juce::KeyPress& key) override;

    protected:
        /** The card at (12, 8), max(0, w - 24) wide and cardHeight high, with content on it. The
            content lets presses on its empty parts through to the card. */
        void placeCard (juce::Component& content, int cardHeight);

    private:
        juce::Rectangle<int> card;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardOverlay)
    };
}
