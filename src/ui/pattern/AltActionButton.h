// What the dice and shuffle buttons share: a normal and an Alt-click action, and the one
// process-wide watcher of the Alt key that tells every such view when Alt goes down or up.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    /** Polls the Alt key every 66 ms and broadcasts (asynchronously) when it goes down or up.
        One per process while anything holds it: the dice and shuffle buttons, the piano roll and
        the octave grid (as DiceButton::AltMode). Threads: message thread. */
    class AltMode : public juce::ChangeBroadcaster,
                    public juce::Timer
    {
    public:
        AltMode();
        ~AltMode() override;

        /** The live instance, or a new one when nobody holds one. */
        static std::shared_ptr<AltMode> shared();

        /** Whether Alt was held at the last poll. */
        bool isAltDown() const noexcept { return altDown; }

        /** One poll: Alt counts as held when the last known modifiers have it, or, while the
            pointer is over one of the windows, the realtime ones. */
        void timerCallback() override;

    private:
        bool altDown = false;

        JUCE_DECLARE_NON_COPYABLE (AltMode)
    };

    /** A button that runs onAction on a click, or onAltAction when Alt was held at the click and
        that is set (the Alt state is latched for the one click it came with). It repaints when
        Alt goes down or up, so that it can show its alternate look. Never takes the focus. */
    class AltActionButton : public juce::Button,
                            private juce::ChangeListener
    {
    public:
        ~AltActionButton() override;

        std::function<void()> onAction;
        std::function<void()> onAltAction;

        /** Whether the alternate look shows now: an alternate action and Alt held. */
        bool showsAlt() const;

        /** The width a labelled button needs at that height: the label's width in bold 13, plus
            min(26, height - 10) + 24, rounded up. */
        int getIdealWidth (int height) const;

    protected:
        explicit AltActionButton (const juce::String& label);

        using juce::Button::clicked;
        void clicked (const juce::ModifierKeys& modifiers) override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;

        bool altLatched = false;
        std::shared_ptr<AltMode> altMode;

        JUCE_DECLARE_NON_COPYABLE (AltActionButton)
    };
}
