// Painting, presses, keys and the posted close of the card overlays.
#include "ui/sound/CardOverlay.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"

namespace qarn::ui
{
    CardOverlay::CardOverlay()
    {
        setWantsKeyboardFocus (true);
    }

    CardOverlay::~CardOverlay() = default;

    void CardOverlay::closeAsync (juce::Component* overlay)
    {
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<CardOverlay> (dynamic_cast<CardOverlay*> (overlay))]
                                         {
            if (auto* shown = safe.getComponent(); shown != nullptr && shown->onClose != nullptr)
            {
                // The owner deletes the overlay inside the call, so it runs from a copy.
                const auto close = shown->onClose;
                close();
            } });
    }

    void CardOverlay::placeCard (juce::Component& content, int cardHeight)
    {
        card = { 12, 8, juce::jmax (0, getWidth() - 24), juce::jmax (0, cardHeight) };
        content.setInterceptsMouseClicks (false, true);
        content.setBounds (card);
    }

    void CardOverlay::paint (juce::Graphics& g)
    {
        {
            // The card is opaque: the veil goes only where it shows, around it and at its corners.
            const juce::Graphics::ScopedSaveState outside (g);
            g.excludeClipRegion (card.reduced (8, 0));
            g.excludeClipRegion (card.reduced (0, 8));
            g.fillAll (PanelPalette::overlayVeil);
        }
        if (card.isEmpty())
            return;

        // The rectangle form of the shadow is drawn from gradients, where the path form blurs an
        // image of the whole card on every paint; what it fills lies under the card's corners.
        juce::DropShadow (PanelPalette::cardShadow, 14, { 0, 3 }).drawForRectangle (g, card);

        const auto box = card.toFloat();
        g.setColour (findPanelColour (this));
        g.fillRoundedRectangle (box, 8.0f);

        g.setColour (PanelPalette::grooveDark);
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                                juce::jmax (0.0f, box.getHeight() - 1.0f), 8.0f, 1.0f);
    }

    void CardOverlay::mouseDown (const juce::MouseEvent& e)
    {
        if (card.contains (e.getPosition()))
        {
            if (isShowing())
                grabKeyboardFocus();
            return;
        }
        closeAsync (this);
    }

    bool CardOverlay::keyPressed (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
            return false;

        closeAsync (this);
        return true;
    }
}
