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
        // The realtime state costs a round trip to the window system: it is asked only while
        // the pointer is over one of the windows, where Alt changes what the views show.
        const auto pointerOver = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr;
        const auto held = juce::ModifierKeys::currentModifiers.isAltDown() || (pointerOver && juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown());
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
