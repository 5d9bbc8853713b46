// The shuffle button's clicks and painting.
#include "ui/pattern/ShuffleButton.h"

#include "ui/pattern/ButtonIcons.h"

#include <utility>

namespace qarn::ui
{
    ShuffleButton::ShuffleButton (const juce::String& label, int kind)
        : juce::Button (label), iconKind (kind), altMode (DiceButton::AltMode::shared())
    {
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        altMode->addChangeListener (this);
        onClick = [this]
        {
            const auto alt = std::exchange (altLatched, false);
            if (alt && onAltAction != nullptr)
                onAltAction();
            else if (onAction != nullptr)
                onAction();
        };
    }

    ShuffleButton::~ShuffleButton()
    {
        altMode->removeChangeListener (this);
    }

    bool ShuffleButton::showsAlt() const
    {
        return onAltAction != nullptr && altMode->isAltDown();
    }

    int ShuffleButton::getIdealWidth (int height) const
    {
        return icons::idealWidth (getButtonText(), height);
    }

    void ShuffleButton::clicked (const juce::ModifierKeys& modifiers)
    {
        altLatched = modifiers.isAltDown();
    }

    void ShuffleButton::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        repaint();
    }

    void ShuffleButton::paintButton (juce::Graphics& g, bool over, bool down)
    {
        const auto ink = icons::buttonInk (isEnabled());
        const auto square = icons::drawTextFrame (g, getButtonText(), getWidth(), getHeight(), over, down, ink);

        if (showsAlt())
            icons::drawBackArrow (g, square, ink);
        else if (iconKind == 1)
            icons::drawEvolveWave (g, square, ink);
        else
            icons::drawShuffleArrows (g, square, ink);
    }
}
