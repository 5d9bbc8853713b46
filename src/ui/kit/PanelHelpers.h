// The free functions every panel shares: the panel colour through the parents, ink for light and
// dark panels, grooves, the maker's wordmark, label widths, texts fitted to their boxes and
// shortcut texts. Message thread.
#pragma once

#include "platform/ShortcutText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

    /** The maker's two-word wordmark in box (in owner's coordinates); size is the height of the
        first word (in pixels). When the first word is wider than the box at that size, both
        words shrink together by the fitting rule below and the pair stays centred in the box's
        height. */
    void drawMakerWordmark (juce::Graphics& g, const juce::Component& owner, const juce::Rectangle<float>& box, float size,
                            juce::Justification justification);

    /** The width in whole pixels that a label text needs in the bold interface font: height 13,
        or 11.5 when the text holds a line feed; the widest line counts; 0 for an empty text. */
    int labelTextWidth (const juce::String& text);

    //==============================================================================
    // Texts in boxes. The faces are Inter as the system ships it, whose widths differ from the
    // face the views' text sizes were chosen with, so every text goes into its box by one rule:
    // at its own size when it fits, else at the largest smaller size that fits, down to
    // smallestTextHeight (or its own size when that is smaller), and below that elided. No
    // text runs out of its box into its neighbours or is cut by it.

    /** The smallest size a text shrinks to before it is elided: smaller Inter stops being
        readable at the window's scale. */
    inline constexpr float smallestTextHeight = 9.0f;

    /** How a text may go into its box besides shrinking. */
    struct TextFit
    {
        int maximumLines = 1;                  // lines it may wrap into; line feeds always break
        float minimumHorizontalScale = 1.0f;   // squeeze allowed at each size (JUCE's fitted text)
        float minimumHeight = smallestTextHeight;
    };

    /** The font that text is drawn in by the rule: font itself, font at a smaller height, or
        font at the smallest height, where the text is then elided. */
    juce::Font fitTextFont (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box, const TextFit& fit = {});

    /** Draws text into box (in owner's coordinates, owner being the component painting) by the
        rule, in the graphics context's colour, and tells the DrawnTextLog where it went. The
        smallest size counts on the screen: on a component drawn scaled down (the pedal board)
        a text stops shrinking sooner. */
    void drawFittedLabel (juce::Graphics& g, const juce::Component& owner, const juce::String& text, juce::Rectangle<float> box,
                          const juce::Font& font, juce::Justification justification, const TextFit& fit = {});

    /** A text as drawFittedLabel drew it. */
    struct DrawnText
    {
        const juce::Component* owner = nullptr;
        juce::String text;             // the text asked for
        juce::Rectangle<float> box;    // its box, in the owner's coordinates
        juce::Rectangle<float> area;   // the glyphs' advances and line height, in the owner's coordinates
        juce::Rectangle<float> ink;    // the glyphs' outlines, in the owner's coordinates
        float height = 0.0f;           // the font height drawn at
        bool elided = false;           // not every character of the text was drawn
    };

    /** While one exists, every text drawn through drawFittedLabel is written down in it, so that
        the layout tests can see texts that run into each other or out of their boxes. One at a
        time; message thread. */
    class DrawnTextLog
    {
    public:
        DrawnTextLog();
        ~DrawnTextLog();

        std::vector<DrawnText> texts;

        JUCE_DECLARE_NON_COPYABLE (DrawnTextLog)
    };

    /** A help text written with macOS key names, rewritten for the platforms that have a Ctrl
        key in its place (platform/ShortcutText.h). */
    using qarn::platformShortcutText;
}
