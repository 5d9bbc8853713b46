// How MIDI learn is shown wherever it is shown: the label drawn on a control's box, in the
// palette's two learn colours. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui::learn
{
    /** The text on the box of the control being learned. */
    inline const char* const learningText = "move a control";

    /** The box drawn around a control's bounds b: 2 pixels larger on every side, never negative. */
    juce::Rectangle<float> boxAround (juce::Rectangle<int> b);

    /** The label's font: the default sans-serif face, bold, height 11. */
    juce::Font labelFont();

    /** The label box for text at the box's left edge, its top 13 above the box's bottom, 15 high
        and as wide as the text (rounded up) plus 8. */
    juce::Rectangle<float> labelBox (juce::Rectangle<float> box, const juce::String& text);

    /** Draws the label: the label box filled as a rounded rectangle (corner 3) in fill, and the
        text white, centred, without ellipsis. */
    void drawLabel (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& text, juce::Colour fill);

    /** Marks the control being learned: the box filled (corner 4) in the learn colour at
        fillAlpha, outlined 2.5 wide in it, and labelled "move a control". */
    void drawLearning (juce::Graphics& g, juce::Rectangle<float> box, juce::uint8 fillAlpha);
}
