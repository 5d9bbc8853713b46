// The die button's right-click and painting.
#include "ui/pattern/DiceButton.h"

#include "ui/pattern/ButtonIcons.h"

namespace qarn::ui
{
    // At least one pip, because the blank face is what paintButton draws behind the back-arrow.
    DiceButton::DiceButton (int pipCount, const juce::String& label)
        : AltActionButton (label),
          pips (juce::jlimit (1, 6, pipCount))
    {
    }

    DiceButton::~DiceButton() = default;

    // Works for the release too, since JUCE still reports the released button in the modifiers of
    // mouseUp. Without an onRightClick the right button acts like the left.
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

        // Called through a copy, so the handler may replace onRightClick, or delete this button,
        // while it runs. Nothing after the call touches a member.
        const auto action = onRightClick;
        action();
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
            square = icons::drawTextFrame (g, *this, getButtonText(), over, down, ink);
            // Beside a label the frame shows hover and press, and its square has already moved, so
            // the die is drawn at rest.
            dieOver = dieDown = false;
        }
        else
        {
            // The 1.5 leaves room for the shadow: a 28 by 28 button gets a die of 24.5 at 1.75,
            // whose shadow ends at 27.75.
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
