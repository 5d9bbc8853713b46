// The on/off switch of every panel: a lamp, a dark key cap and a label, with an optional second
// action on a right-click or Alt-click. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qarn::ui
{
    /** A toggle drawn as a lamp, a key cap and its label (one line, or two split at a line
        feed). Only the lamp, the key and the label's width take the mouse; the rest of its
        bounds lets clicks through to the panel behind. */
    class LampButton : public juce::ToggleButton
    {
    public:
        explicit LampButton (const juce::String& text);
        ~LampButton() override;

        /** The action of a right-click or Alt-click; empty: such clicks toggle as any other.
            Called through a copy, so the action may replace or clear it. */
        std::function<void()> onRightClick;

        /** (0, 0, labelTextWidth + 46, height), limited to the button's width. */
        juce::Rectangle<int> getLampAndTextBounds() const;

        /** labelTextWidth of the text + 46. */
        int getPreferredWidth() const;

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        bool pressTaken = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LampButton)
    };
}
