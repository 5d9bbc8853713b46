// The panel palette and its helpers: colour lookup through the parents, the dark test, ink
// substitution, grooves, label widths, texts fitted to their boxes and shortcut texts.
#include "ui/support/UiFixture.h"

#include "ui/kit/PanelHelpers.h"

#include <cmath>

using namespace qarn::ui;
using qarn::test::pixelNear;

namespace
{
    // Equal channels give a weighted mean equal to the level itself as long as the weights add up
    // to one, so the limit of the dark test can be set between 127 and 128 without working out
    // channel shares.
    juce::Colour grey (juce::uint8 level)
    {
        return juce::Colour (level, level, level);
    }

    // An opaque colour such as 0xff445566 is beyond the range of int, and juce::var has no
    // unsigned 32-bit type, so the value goes in as int64 and stays positive.
    void setPanelColour (juce::Component& c, juce::uint32 argb)
    {
        c.getProperties().set (panelColourProperty(), static_cast<juce::int64> (argb));
    }

    // Measures the expected width apart from labelTextWidth and rounds it up, so that a width in
    // whole pixels still holds the text: 41.2 gives 42.
    int ceilWidth (const juce::String& line, float height)
    {
        return static_cast<int> (std::ceil (juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold)
                                                .getStringWidthFloat (line)));
    }
}

class PanelHelpers : public qarn::test::UiFixture
{
};

TEST_F (PanelHelpers, PanelColourComesFromTheNearestParentThatHoldsOne)
{
    juce::Component editor, panel, control;
    editor.addChildComponent (panel);
    panel.addChildComponent (control);

    EXPECT_EQ (findPanelColour (nullptr), PanelPalette::panel);
    EXPECT_EQ (findPanelColour (&control), PanelPalette::panel) << "no editor above: the default panel";

    // The colour sits two levels above control, and panel between them holds none, so the search
    // has to go on past a parent without a colour.
    setPanelColour (editor, PanelPalette::hardwareBlack.getARGB());
    EXPECT_EQ (findPanelColour (&control), PanelPalette::hardwareBlack);
    // editor has no parent, so this passes only if the search starts at the component itself.
    EXPECT_EQ (findPanelColour (&editor), PanelPalette::hardwareBlack);

    setPanelColour (panel, 0xff445566);
    EXPECT_EQ (findPanelColour (&control), juce::Colour (0xff445566)) << "the nearest one wins";
}

TEST_F (PanelHelpers, DarkTestWeighsTheChannelsAndIgnoresAlpha)
{
    // A plain average of the channels would give pure green 255 / 3 = 85 and call it dark, so that
    // row tells the weighted test from an unweighted one. The alpha row is white at alpha 16 of
    // 255: blended over black it would be dark, but the channels alone make it light.
    const struct
    {
        const char* name;
        juce::Colour colour;
        bool dark;
    } cases[] = {
        { "grey 127 is dark", grey (127), true },
        { "grey 128 is light", grey (128), false },
        { "the default panel is light", PanelPalette::panel, false },
        { "the black panel is dark", PanelPalette::hardwareBlack, true },
        { "alpha does not count", juce::Colour (0x10ffffff), false },
        { "pure green is light (weight 0.691)", juce::Colour (0xff00ff00), false },
        { "pure red is dark (weight 0.241)", juce::Colour (0xffff0000), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isDarkColour (c.colour), c.dark);
    }
}

TEST_F (PanelHelpers, InkTurnsLightOnDarkPanelsKeepingItsAlpha)
{
    // The colours are set on the editors and not on the controls, so inkOnPanel has to look them
    // up through the parents. loose has neither a parent nor a colour of its own and falls back to
    // the default panel, which is light.
    juce::Component lightEditor, darkEditor, lightControl, darkControl, loose;
    setPanelColour (lightEditor, PanelPalette::panel.getARGB());
    setPanelColour (darkEditor, PanelPalette::hardwareBlack.getARGB());
    lightEditor.addChildComponent (lightControl);
    darkEditor.addChildComponent (darkControl);

    const auto third = juce::Colour (0xff2f80ed);
    // The row at alpha 0x80 shows that ink is recognised by its channels alone: 0x801f2023 still
    // counts as ink and comes back as 0x80f2f1ec. The third colour is neither of the two inks, so
    // it passes unchanged even on a dark panel.
    const struct
    {
        const char* name;
        const juce::Component* on;
        juce::Colour ink, expected;
    } cases[] = {
        { "light panel keeps ink", &lightControl, PanelPalette::ink, PanelPalette::ink },
        { "light panel keeps secondary ink", &lightControl, PanelPalette::inkSecondary, PanelPalette::inkSecondary },
        { "no editor above keeps ink", &loose, PanelPalette::ink, PanelPalette::ink },
        { "dark panel: ink", &darkControl, PanelPalette::ink, PanelPalette::inkLight },
        { "dark panel: secondary ink", &darkControl, PanelPalette::inkSecondary, PanelPalette::inkSecondaryLight },
        { "dark panel: ink at alpha 0x80", &darkControl, PanelPalette::ink.withAlpha (static_cast<juce::uint8> (0x80)),
          PanelPalette::inkLight.withAlpha (static_cast<juce::uint8> (0x80)) },
        { "dark panel: a third colour passes", &darkControl, third, third },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (inkOnPanel (c.on, c.ink), c.expected);
    }
}

TEST_F (PanelHelpers, LabelWidthMeasuresTheWidestLineInBoldAtItsHeight)
{
    EXPECT_EQ (labelTextWidth (""), 0);
    EXPECT_EQ (labelTextWidth ("fold"), ceilWidth ("fold", 13.0f));

    // A line feed switches to height 11.5; lines end at a line feed, a carriage return or both,
    // and the wider line counts.
    for (const juce::String text : { "slide\nlane amount", "slide\r\nlane amount" })
    {
        SCOPED_TRACE (text.quoted());
        EXPECT_EQ (labelTextWidth (text), juce::jmax (ceilWidth ("slide", 11.5f), ceilWidth ("lane amount", 11.5f)));
    }
    // A lone carriage return still ends a line, since the result is the width of the second line
    // and not of the whole text, but it does not switch the height.
    EXPECT_EQ (labelTextWidth ("slide\rlane amount"), ceilWidth ("lane amount", 13.0f)) << "no line feed: height 13";
    // Makes sure that the two heights give different widths; if they did not, the checks above
    // would pass with either height.
    EXPECT_LT (labelTextWidth ("slide\nlane amount"), ceilWidth ("lane amount", 13.0f));
}

TEST_F (PanelHelpers, ShortcutTextsAreRewrittenForCtrl)
{
    // The order of the modifiers changes as well as the name: replacing only "Cmd" in
    // "Shift+Cmd+Z" would give "Shift+Ctrl+Z". The match is case-sensitive, so the lower-case row
    // stays as it is.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Shift+Cmd+Z", "Ctrl+Shift+Z" },
        { "Cmd+Z", "Ctrl+Z" },
        { "Undo (Cmd+Z), redo (Shift+Cmd+Z)", "Undo (Ctrl+Z), redo (Ctrl+Shift+Z)" },
        { "Alt-click resets", "Alt-click resets" },
        { "cmd+z", "cmd+z" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (platformShortcutText (c.text), juce::String (c.expected));
    }
}

TEST_F (PanelHelpers, GroovesAreADarkLineAboveOrLeftOfALightOne)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the Graphics before the pixels are read. The image starts out
        // transparent, so a half-covered pixel holds the line's own colour at half alpha with no
        // background mixed in.
        juce::Graphics g (image);
        drawGroove (g, 2.0f, 30.0f, 10.0f);
        drawVerticalGroove (g, 20.0f, 20.0f, 38.0f);
    }

    // A 1-pixel line at y = 10 covers the pixel rows 9 and 10 half each.
    EXPECT_TRUE (pixelNear (image, 15, 9, PanelPalette::grooveDark.withAlpha (0.5f), 2));
    // The light line lies one pixel further on, at y = 11, and covers rows 10 and 11 by half. Row
    // 10 gets both lines and is left out; row 9 holds only the dark one and row 11 only the light
    // one. The same goes for columns 19 and 21 of the vertical groove.
    EXPECT_TRUE (pixelNear (image, 15, 11, PanelPalette::grooveLight.withAlpha (0.5f), 2));
    EXPECT_TRUE (pixelNear (image, 19, 30, PanelPalette::grooveDark.withAlpha (0.5f), 2));
    EXPECT_TRUE (pixelNear (image, 21, 30, PanelPalette::grooveLight.withAlpha (0.5f), 2));
}

TEST_F (PanelHelpers, ATextKeepsItsSizeWhenItFitsElseTakesTheLargestThatFitsAndBelowTheSmallestIsElided)
{
    const juce::Font font (13.0f, juce::Font::bold);
    const juce::String text ("fold to scale");
    const auto natural = font.getStringWidthFloat (text);
    const auto atNine = font.withHeight (smallestTextHeight).getStringWidthFloat (text);

    // The widths come from measured text because font metrics differ between machines. A box of
    // 0.85 of the natural width needs a height of about 13 * 0.85 = 11, which lies between the
    // font's own size and the smallest.
    const struct
    {
        float width;
        bool smaller, atSmallest, elided;
    } cases[] = {
        { natural + 2.0f, false, false, false },   // fits: its own size
        { natural * 0.85f, true, false, false },   // shrinks, not as far as the smallest
        { atNine - 6.0f, true, true, true },       // too narrow even at the smallest: elided there
    };

    juce::Component owner;
    owner.setSize (400, 40);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const juce::Rectangle<float> box (10.0f, 5.0f, c.width, 20.0f);
        const auto fitted = fitTextFont (text, font, box);
        EXPECT_EQ (fitted.getHeight() < font.getHeight(), c.smaller);
        EXPECT_EQ (fitted.getHeight() == smallestTextHeight, c.atSmallest);
        EXPECT_TRUE (fitted.isBold()) << "only the height changes";
        // Only the middle row gets here: the first does not shrink, and the last does not fit at
        // any allowed height, so neither bound would hold for it.
        if (c.smaller && ! c.atSmallest)
        {
            EXPECT_LE (fitted.getStringWidthFloat (text), c.width);
            // A quarter more height must already overflow: if 11 is returned, the text at 11.25
            // has to be wider than the box.
            EXPECT_GT (fitted.withHeight (fitted.getHeight() + 0.25f).getStringWidthFloat (text), c.width) << "the largest that fits";
        }

        // The log must exist before the drawing it records, and a new one for each row keeps the
        // count of one text true for that row alone.
        DrawnTextLog log;
        juce::Image image (juce::Image::ARGB, 400, 40, true);
        juce::Graphics g (image);
        drawFittedLabel (g, owner, text, box, font, juce::Justification::centredLeft);
        // Stops the test here if nothing was logged, since front() on an empty list is undefined.
        ASSERT_EQ (log.texts.size(), 1u);
        const auto& drawn = log.texts.front();
        EXPECT_EQ (drawn.owner, &owner);
        EXPECT_EQ (drawn.box, box);
        EXPECT_EQ (drawn.height, fitted.getHeight());
        EXPECT_EQ (drawn.elided, c.elided);
        EXPECT_LE (drawn.area.getWidth(), box.getWidth() + 0.01f) << "never wider than its box";
        EXPECT_TRUE (box.expanded (0.5f).contains (drawn.ink));
    }

    // A text whose own size is below the smallest keeps it and is elided rather than grown.
    const juce::Font tiny (7.0f);
    EXPECT_EQ (fitTextFont (text, tiny, { 0.0f, 0.0f, 10.0f, 10.0f }).getHeight(), 7.0f);

    // With lines to spare a long text wraps at its own size before it shrinks; line feeds break.
    TextFit twoLines;
    twoLines.maximumLines = 2;
    // Two lines at height 12 take 24 of the 40 pixels, so nothing forces the text to shrink.
    EXPECT_EQ (fitTextFont ("Empty slot: the signal goes straight through", juce::Font (12.0f), { 0.0f, 0.0f, 168.0f, 40.0f }, twoLines)
                   .getHeight(),
               12.0f);
    EXPECT_EQ (fitTextFont ("snap to\nscale", juce::Font (11.5f), { 0.0f, 0.0f, 60.0f, 25.0f }, twoLines).getHeight(), 11.5f);
}

TEST_F (PanelHelpers, OnAComponentDrawnScaledDownTheSmallestSizeCountsOnTheScreen)
{
    juce::Component parent, scaled;
    parent.addAndMakeVisible (scaled);
    scaled.setBounds (0, 0, 400, 40);
    scaled.setTransform (juce::AffineTransform::scale (0.5f));

    const juce::Font font (13.0f);
    const juce::String text ("BEFORE THE FILTER");
    // Without the transform this width would let the text shrink to 12 and be drawn whole, so the
    // expected 13 with elision can only come from the scale.
    const auto width = font.withHeight (12.0f).getStringWidthFloat (text) + 1.0f;   // fits at 12, not at 13

    DrawnTextLog log;
    juce::Image image (juce::Image::ARGB, 400, 40, true);
    // The Graphics itself has no scale. The factor of 0.5 is set on the component alone, so
    // drawFittedLabel has to take it from the owner it is given.
    juce::Graphics g (image);
    drawFittedLabel (g, scaled, text, { 0.0f, 0.0f, width, 20.0f }, font, juce::Justification::centredLeft);
    ASSERT_EQ (log.texts.size(), 1u);
    EXPECT_EQ (log.texts.front().height, 13.0f) << "shrinking to 12 would make it 6 px on the screen, below the smallest";
    EXPECT_TRUE (log.texts.front().elided);
}
