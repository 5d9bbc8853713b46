// The die button's clicks and painting, and the shared Alt-key watcher.
#include "ui/pattern/DiceButton.h"

#include "ui/pattern/ButtonIcons.h"

#include <utility>

namespace qarn::ui
{
    DiceButton::AltMode::AltMode()
    {
        startTimer (66);
    }

    DiceButton::AltMode::~AltMode()
    {
        stopTimer();
    }

    std::shared_ptr<DiceButton::AltMode> DiceButton::AltMode::shared()
    {
        static juce::SpinLock lock;
        static std::weak_ptr<AltMode> held;

        const juce::SpinLock::ScopedLockType scope (lock);
        auto live = held.lock();
        if (live == nullptr)
        {
            live = std::make_shared<AltMode>();
            held = live;
        }
        return live;
    }

    void DiceButton::AltMode::timerCallback()
    {
        const auto held = juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown()
                          || juce::ModifierKeys::currentModifiers.isAltDown();
        if (held == altDown)
            return;

        altDown = held;
        sendChangeMessage();
    }

    //==============================================================================
    DiceButton::DiceButton (int pipCount, const juce::String& label)
        : juce::Button (label), pips (juce::jlimit (1, 6, pipCount)), altMode (AltMode::shared())
    {
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        altMode->addChangeListener (this);
        onClick = [this] { dispatchClick(); };
    }

    DiceButton::~DiceButton()
    {
        altMode->removeChangeListener (this);
    }

    bool DiceButton::showsAlt() const
    {
        return onAltAction != nullptr && altMode->isAltDown();
    }

    int DiceButton::getIdealWidth (int height) const
    {
        return icons::idealWidth (getButtonText(), height);
    }

    bool DiceButton::rightButtonTaken (const juce::MouseEvent& e) const
    {
        return onRightClick != nullptr && e.mods.isRightButtonDown();
    }

    void DiceButton::mouseDown (const juce::MouseEvent& e)
    {
        if (! rightButtonTaken (e))
            juce::Button::mouseDown (e);
    }

    void DiceButton::mouseDrag (const juce::MouseEvent& e)
    {
        // A right-button drag would otherwise draw the die pressed.
        if (! rightButtonTaken (e))
            juce::Button::mouseDrag (e);
    }

    void DiceButton::mouseUp (const juce::MouseEvent& e)
    {
        if (! rightButtonTaken (e))
        {
            juce::Button::mouseUp (e);
            return;
        }

        const auto action = onRightClick;
        action();
    }

    void DiceButton::clicked (const juce::ModifierKeys& modifiers)
    {
        altLatched = modifiers.isAltDown();
    }

    void DiceButton::dispatchClick()
    {
        const auto alt = std::exchange (altLatched, false);
        if (alt && onAltAction != nullptr)
            onAltAction();
        else if (onAction != nullptr)
            onAction();
    }

    void DiceButton::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        repaint();
    }

    void DiceButton::paintButton (juce::Graphics& g, bool over, bool down)
    {
        const auto enabled = isEnabled();
        const auto ink = icons::buttonInk (enabled);
        const auto w = static_cast<float> (juce::jmax (getWidth() - 2, 0));
        const auto h = static_cast<float> (juce::jmax (getHeight() - 2, 0));

        juce::Rectangle<float> square;
        auto dieOver = over, dieDown = down;

        if (getButtonText().isNotEmpty())
        {
            square = icons::drawTextFrame (g, getButtonText(), getWidth(), getHeight(), over, down, ink);
            dieOver = dieDown = false;
        }
        else
        {
            const auto d = juce::jmax (juce::jmin (w, h) - 1.5f, 0.0f);
            square = { (w - d) / 2.0f + 1.0f, (h - d) / 2.0f + 1.0f, d, d };
        }

        if (! showsAlt())
        {
            icons::drawDieFace (g, square, pips, dieOver, dieDown, enabled);
            return;
        }

        icons::drawDieFace (g, square, 0, dieOver, dieDown, enabled);
        icons::drawBackArrow (g, down ? square.translated (0.0f, 1.0f) : square, ink);
    }
}
