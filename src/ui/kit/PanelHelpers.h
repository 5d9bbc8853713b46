// The free functions every panel shares: the panel colour through the parents, ink for light and
// dark panels, grooves, the maker's wordmark, label widths and shortcut texts. Message thread.
#pragma once

#include "platform/ShortcutText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qarn::ui
{
    /** The component property that holds a window's panel colour as an integer (ARGB in its low
        32 bits). Only the editor sets it; everything inside inherits it by looking upward. */
    const juce::Identifier& panelColourProperty();

    /** The panel colour of c: its own "qarnPanelColour" or that of its nearest parent holding
        one; PanelPalette::panel when none does or c is null. Walks the parents without
        allocating. */
    juce::Colour findPanelColour (const juce::Component* c);

    /** Perceived brightness sqrt(0.241 R² + 0.691 G² + 0.068 B²) below 0.5, R, G, B in 0..1.
        Alpha is ignored. */
    bool isDarkColour (juce::Colour c);

    /** The ink to paint with on c's panel: unchanged on a light panel; on a dark one ink and
        inkSecondary (compared without alpha) become their light forms, keeping their alpha. */
    juce::Colour inkOnPanel (const juce::Component* c, juce::Colour ink);

    /** A horizontal groove: grooveDark at y, grooveLight at y + 1. */
    void drawGroove (juce::Graphics& g, float x1, float x2, float y);

    /** A vertical groove: grooveDark at x, grooveLight at x + 1. */
    void drawVerticalGroove (juce::Graphics& g, float x, float y1, float y2);

    /** The maker's two-word wordmark in box; size is the height of the first word (in pixels). */
    void drawMakerWordmark (juce::Graphics& g, const juce::Rectangle<float>& box, float size,
                            juce::Justification justification);

    /** The width in whole pixels that a label text needs in the bold interface font: height 13,
        or 11.5 when the text holds a line feed; the widest line counts; 0 for an empty text. */
    int labelTextWidth (const juce::String& text);

    /** A help text written with macOS key names, rewritten for the platforms that have a Ctrl
        key in its place (platform/ShortcutText.h). */
    using qarn::platformShortcutText;
}
