// Painting, hit area and the second action of the lamp button.
#include "ui/kit/LampButton.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelLookAndFeel.h"
#include "ui/kit/PanelPalette.h"

namespace qarn::ui
{
    LampButton::LampButton (const juce::String& label)
        : juce::ToggleButton (label)
    {
        // Refusing focus alone is not enough: a click could still move the focus to a parent, so
        // the second call stops clicks from moving it at all.
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    LampButton::~LampButton() = default;

    juce::Rectangle<int> LampButton::getLampAndTextBounds() const
    {
        // The inner jmax keeps the upper limit from falling below the lower one. With a text 60
        // wide the preferred width is 106: a 200-wide button gives 106, a 90-wide one gives 90.
        return { 0, 0, juce::jlimit (0, juce::jmax (getWidth(), 0), getPreferredWidth()), getHeight() };
    }

    int LampButton::getPreferredWidth() const
    {
        // The label is painted from x = 42, so 46 leaves it 4 pixels more than its measured width.
        return labelTextWidth (getButtonText()) + 46;
    }

    void LampButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto w = getWidth(), h = getHeight();
        const auto on = getToggleState();
        const auto faded = ! isEnabled();

        // The layer fades lamp, key and label as one picture; it must be closed by the matching
        // end below, which tests the same stored flag.
        if (faded)
            g.beginTransparencyLayer (0.45f);

        const auto height = static_cast<float> (h);
        drawLamp (g, { 5.0f, height / 2.0f }, 8.0f, on);
        // The cap also lights while the button is held down, whereas the lamp follows the toggle
        // state alone.
        drawKeyCap (g, { 14.0f, height / 2.0f - 8.0f, 22.0f, 15.0f }, on || shouldDrawButtonAsDown, shouldDrawButtonAsHighlighted);

        const auto label = getButtonText();
        const auto twoLines = label.containsChar ('\n');
        g.setColour (inkOnPanel (this, PanelPalette::ink));
        const juce::Font font (twoLines ? 11.5f : 13.0f, on ? juce::Font::bold : juce::Font::plain);

        const auto textWidth = juce::jmax (w - 42, 0);
        TextFit fit;
        if (twoLines)
        {
            fit.maximumLines = 2;
            // The 25-pixel box is centred, then rounded to whole pixels: at height 31 it starts at
            // y = 3.
            drawFittedLabel (g, *this, label,
                             juce::Rectangle<float> (42.0f, (height - 25.0f) / 2.0f, static_cast<float> (textWidth), 25.0f).toNearestInt().toFloat(),
                             font, juce::Justification::centredLeft, fit);
        }
        else
        {
            fit.minimumHorizontalScale = 0.8f;
            drawFittedLabel (g, *this, label, juce::Rectangle<int> (42, 0, textWidth, h).toFloat(), font, juce::Justification::centredLeft, fit);
        }

        if (faded)
            g.endTransparencyLayer();
    }

    bool LampButton::hitTest (int x, int y)
    {
        return getLampAndTextBounds().contains (x, y);
    }

    void LampButton::mouseDown (const juce::MouseEvent& e)
    {
        if (onRightClick != nullptr && (e.mods.isRightButtonDown() || e.mods.isAltDown()))
        {
            // Set before the action runs, so that a drag or release arriving during it is already
            // held back.
            pressTaken = true;
            const auto action = onRightClick;
            action();
            return;
        }

        pressTaken = false;
        juce::ToggleButton::mouseDown (e);
    }

    void LampButton::mouseDrag (const juce::MouseEvent& e)
    {
        if (! pressTaken)
            juce::ToggleButton::mouseDrag (e);
    }

    void LampButton::mouseUp (const juce::MouseEvent& e)
    {
        // The base class never saw this press, so its release is swallowed too and the toggle
        // state stays as it was.
        if (pressTaken)
        {
            pressTaken = false;
            return;
        }
        juce::ToggleButton::mouseUp (e);
    }
}
