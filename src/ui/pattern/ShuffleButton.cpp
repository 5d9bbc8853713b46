// The shuffle button's painting.
#include "ui/pattern/ShuffleButton.h"

#include "ui/pattern/ButtonIcons.h"

namespace qarn::ui
{
    ShuffleButton::ShuffleButton (const juce::String& label, int kind)
        : AltActionButton (label),
          iconKind (kind)
    {
    }

    ShuffleButton::~ShuffleButton() = default;

    void ShuffleButton::paintButton (juce::Graphics& g, bool over, bool down)
    {
        const auto ink = icons::buttonInk (isEnabled());
        // The frame goes down first and hands back the square that the icon is then drawn into,
        // over it.
        const auto square = icons::drawTextFrame (g, *this, getButtonText(), over, down, ink);

        // showsAlt() is asked first, so the back-arrow replaces the wave as well as the shuffle
        // arrows.
        if (showsAlt())
            icons::drawBackArrow (g, square, ink);
        else if (iconKind == 1)
            icons::drawEvolveWave (g, square, ink);
        else
            icons::drawShuffleArrows (g, square, ink);
    }
}
