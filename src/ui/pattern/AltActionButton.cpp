// The Alt watcher and the click dispatch of the Alt-action buttons.
#include "ui/pattern/AltActionButton.h"

#include "processor/SharedInstance.h"

#include <cmath>
#include <utility>

namespace qarn::ui
{
    AltMode::AltMode()
    {
        startTimer (66);
    }

    AltMode::~AltMode()
    {
        stopTimer();
    }

    std::shared_ptr<AltMode> AltMode::shared()
    {
        static SharedInstance<AltMode> holder;
        return holder.get();
    }

    void AltMode::timerCallback()
    {
        const auto held = juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown() || juce::ModifierKeys::currentModifiers.isAltDown();
        if (held == altDown)
            return;

        altDown = held;
        sendChangeMessage();
    }

    //==============================================================================
    AltActionButton::AltActionButton (const juce::String& label)
        : juce::Button (label),
          altMode (AltMode::shared())
    {
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        altMode->addChangeListener (this);

        // juce::Button calls clicked (with the click's modifiers) before onClick.
        onClick = [this]
        {
            const auto alt = std::exchange (altLatched, false);
            if (alt && onAltAction != nullptr)
                onAltAction();
            else if (onAction != nullptr)
                onAction();
        };
    }

    AltActionButton::~AltActionButton()
    {
        altMode->removeChangeListener (this);
    }

    bool AltActionButton::showsAlt() const
    {
        return onAltAction != nullptr && altMode->isAltDown();
    }

    int AltActionButton::getIdealWidth (int height) const
    {
        const auto textWidth = juce::Font (13.0f, juce::Font::bold).getStringWidthFloat (getButtonText());
        return static_cast<int> (std::ceil (textWidth + static_cast<float> (juce::jmin (26, height - 10)) + 24.0f));
    }

    void AltActionButton::clicked (const juce::ModifierKeys& modifiers)
    {
        altLatched = modifiers.isAltDown();
    }

    void AltActionButton::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        repaint();
    }
}
