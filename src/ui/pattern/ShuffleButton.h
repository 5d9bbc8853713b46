// The labelled button of the shuffle and evolve actions, drawn as crossing arrows or a wave.
#pragma once

#include "ui/pattern/AltActionButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui
{
    /** A framed button with an icon (iconKind 1: the evolve wave; any other: the shuffle arrows)
        and a label. A click runs onAction; with Alt held onAltAction when that is set, which
        also makes the icon a back-arrow while Alt is held. Threads: message thread. */
    class ShuffleButton : public AltActionButton
    {
    public:
        ShuffleButton (const juce::String& text, int iconKind);
        ~ShuffleButton() override;

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        int iconKind;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShuffleButton)
    };
}
