// The drawing the dice and shuffle buttons share: the text frame, the die face, the back-arrow
// shown while Alt is held, the shuffle arrows and the evolve wave. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui::icons
{
    /** The ink of the icons and labels: PanelPalette::ink, or at alpha 102 when disabled. */
    juce::Colour buttonInk (bool enabled);

    /** The frame of a button that carries a label, with the label drawn in it; returns the icon
        square at its left. The button paints; its size gives the frame's. */
    juce::Rectangle<float> drawTextFrame (juce::Graphics& g, const juce::Component& button, const juce::String& text, bool over,
                                          bool down, juce::Colour ink);

    /** A die of side square.getWidth() with 0..6 pips (0: a blank face). */
    void drawDieFace (juce::Graphics& g, juce::Rectangle<float> square, int pips, bool hovered, bool down, bool enabled);

    /** A circular arrow turning back, in the ink. */
    void drawBackArrow (juce::Graphics& g, juce::Rectangle<float> square, juce::Colour ink);

    /** Two crossing arrows. */
    void drawShuffleArrows (juce::Graphics& g, juce::Rectangle<float> square, juce::Colour ink);

    /** One and a half periods of a wave growing from 8 % to 30 % of the square, with an arrowhead. */
    void drawEvolveWave (juce::Graphics& g, juce::Rectangle<float> square, juce::Colour ink);
}
