// The die-face button of the randomizing actions.
#pragma once

#include "ui/pattern/AltActionButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarn::ui
{
    /** A die with one to six pips, optionally with a label in a frame beside it. A click runs
        onAction; with Alt held it runs onAltAction when that is set; a right-click runs
        onRightClick when that is set (the die then never goes down for the right button).
        While Alt is held a die with an alternate action shows a back-arrow instead of its pips.
        Threads: message thread. */
    class DiceButton : public AltActionButton
    {
    public:
        /** The process-wide Alt watcher. */
        using AltMode = qarn::ui::AltMode;

        /** pips is limited to 1..6. */
        DiceButton (int pips, const juce::String& text);
        ~DiceButton() override;

        std::function<void()> onRightClick;

        int getPips() const noexcept { return pips; }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        bool rightButtonTaken (const juce::MouseEvent& e) const;

        int pips;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
    };
}
