// The labelled button of the shuffle and evolve actions, drawn as crossing arrows or a wave.
#pragma once

#include "ui/pattern/DiceButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    /** A framed button with an icon (iconKind 1: the evolve wave; any other: the shuffle arrows)
        and a label. A click runs onAction; with Alt held onAltAction when that is set, which
        also makes the icon a back-arrow while Alt is held. Threads: message thread. */
    class ShuffleButton : public juce::Button,
                          private juce::ChangeListener
    {
    public:
        ShuffleButton (const juce::String& text, int iconKind);
        ~ShuffleButton() override;

        std::function<void()> onAction;
        std::function<void()> onAltAction;

        bool showsAlt() const;
        int getIdealWidth (int height) const;

    protected:
        using juce::Button::clicked;
        void clicked (const juce::ModifierKeys& modifiers) override;
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        bool altLatched = false;
        int iconKind;
        std::shared_ptr<DiceButton::AltMode> altMode;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShuffleButton)
    };
}
