// The die-face button of the randomizing actions, and the process-wide watcher of the Alt key
// that every dice and shuffle button, the piano roll and the octave grid listen to.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    /** A die with one to six pips, optionally with a label in a frame beside it. A click runs
        onAction; with Alt held it runs onAltAction when that is set; a right-click runs
        onRightClick when that is set (the die then never goes down for the right button).
        While Alt is held a die with an alternate action shows a back-arrow instead of its pips.
        Threads: message thread. */
    class DiceButton : public juce::Button,
                       private juce::ChangeListener
    {
    public:
        /** Polls the Alt key every 66 ms and broadcasts (asynchronously) when it goes down or
            up. One per process while anything holds it. */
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

            /** One poll: Alt counts as held when the realtime or the last known modifiers have it. */
            void timerCallback() override;

        private:
            bool altDown = false;

            JUCE_DECLARE_NON_COPYABLE (AltMode)
        };

        /** pips is limited to 1..6. */
        DiceButton (int pips, const juce::String& text);
        ~DiceButton() override;

        std::function<void()> onAction;
        std::function<void()> onAltAction;
        std::function<void()> onRightClick;

        int getPips() const noexcept { return pips; }

        /** Whether the die shows the back-arrow now: an alternate action and Alt held. */
        bool showsAlt() const;

        /** The width a labelled button needs at that height. */
        int getIdealWidth (int height) const;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    protected:
        using juce::Button::clicked;
        void clicked (const juce::ModifierKeys& modifiers) override;
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void dispatchClick();
        bool rightButtonTaken (const juce::MouseEvent& e) const;

        int pips;
        bool altLatched = false;
        std::shared_ptr<AltMode> altMode;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
    };
}
