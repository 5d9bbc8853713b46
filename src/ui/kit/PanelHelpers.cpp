// Panel colour lookup, ink substitution, grooves, the wordmark, label widths, fitted texts and
// shortcut texts.
#include "ui/kit/PanelHelpers.h"

#include "ui/kit/PanelPalette.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        const char* const wordmarkFirstWord = "KALVEX";
        const char* const wordmarkSecondWord = "AUDIO";

        juce::Font interfaceFont (float height, int style)
        {
            // The limits keep a zero or negative height, such as one computed from an empty box,
            // from reaching the font.
            return juce::Font (juce::Font::getDefaultSansSerifFontName(), juce::jlimit (0.1f, 10000.0f, height), style);
        }

        // Null unless a DrawnTextLog exists. That object registers itself here and stays owned by
        // its creator.
        DrawnTextLog* drawnTextLog = nullptr;

        juce::GlyphArrangement arrange (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box,
                                        juce::Justification justification, const TextFit& fit)
        {
            juce::GlyphArrangement glyphs;
            // Out-of-range settings are corrected here: at least one line, and a horizontal scale
            // between 0.5 and 1.
            glyphs.addFittedText (font, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification,
                                  juce::jmax (1, fit.maximumLines), juce::jlimit (0.5f, 1.0f, fit.minimumHorizontalScale));
            return glyphs;
        }

        /** Whether every visible character of text was laid out: nothing curtailed or elided. */
        bool arrangesWhole (juce::GlyphArrangement& glyphs, const juce::String& text)
        {
            // Walks the text and the glyphs side by side and ignores white space in both, since
            // wrapping may drop or move it. "Save as" shortened to "Save..." matches up to the e,
            // then the dot meets the a and the result is false. Text left over after the last
            // glyph also fails.
            auto wanted = text.getCharPointer();
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            {
                const auto& glyph = glyphs.getGlyph (i);
                if (glyph.isWhitespace())
                    continue;
                while (! wanted.isEmpty() && juce::CharacterFunctions::isWhitespace (*wanted))
                    ++wanted;
                if (wanted.isEmpty() || *wanted != glyph.getCharacter())
                    return false;
                ++wanted;
            }
            while (! wanted.isEmpty() && juce::CharacterFunctions::isWhitespace (*wanted))
                ++wanted;
            return wanted.isEmpty();
        }

        bool fitsAt (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box, const TextFit& fit)
        {
            // The justification moves the glyphs but doesn't decide whether they fit, so a fixed
            // one will do.
            auto glyphs = arrange (text, font, box, juce::Justification::centredLeft, fit);
            return arrangesWhole (glyphs, text);
        }
    }

    const juce::Identifier& panelColourProperty()
    {
        static const juce::Identifier id ("qarnPanelColour");
        return id;
    }

    juce::Colour findPanelColour (const juce::Component* c)
    {
        // Starts at the component itself, so its own property wins over a parent's. The mask keeps
        // the low 32 bits, because an opaque ARGB value stored as a signed int is negative: -1
        // becomes 0xffffffff. A null component gives the default panel colour.
        for (; c != nullptr; c = c->getParentComponent())
            if (const auto* value = c->getProperties().getVarPointer (panelColourProperty()))
                return juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (*value) & 0xffffffff));

        return PanelPalette::panel;
    }

    bool isDarkColour (juce::Colour c)
    {
        const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        // Perceived brightness as a weighted root mean square; the weights add up to 1 and alpha
        // is ignored. Pure red gives about 0.49 and counts as dark, pure green about 0.83 and
        // counts as light.
        return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) < 0.5f;
    }

    juce::Colour inkOnPanel (const juce::Component* c, juce::Colour ink)
    {
        if (! isDarkColour (findPanelColour (c)))
            return ink;

        // Compared without its transparency, so a faded ink is recognised too; the original alpha
        // is then put on the light replacement. Colours other than the two inks come back
        // unchanged, even on a dark panel.
        const auto opaque = ink.withAlpha (static_cast<juce::uint8> (0xff));
        const auto alpha = static_cast<float> (ink.getAlpha()) / 255.0f;

        if (opaque == PanelPalette::ink)
            return PanelPalette::inkLight.withAlpha (alpha);
        if (opaque == PanelPalette::inkSecondary)
            return PanelPalette::inkSecondaryLight.withAlpha (alpha);
        return ink;
    }

    void drawGroove (juce::Graphics& g, float x1, float x2, float y)
    {
        // A dark line with a light one directly below it looks engraved. The graphics context
        // keeps the light colour afterwards, so callers must set their own before drawing on.
        g.setColour (PanelPalette::grooveDark);
        g.drawLine (x1, y, x2, y, 1.0f);
        g.setColour (PanelPalette::grooveLight);
        g.drawLine (x1, y + 1.0f, x2, y + 1.0f, 1.0f);
    }

    void drawVerticalGroove (juce::Graphics& g, float x, float y1, float y2)
    {
        g.setColour (PanelPalette::grooveDark);
        g.drawLine (x, y1, x, y2, 1.0f);
        g.setColour (PanelPalette::grooveLight);
        g.drawLine (x + 1.0f, y1, x + 1.0f, y2, 1.0f);
    }

    void drawMakerWordmark (juce::Graphics& g, const juce::Component& owner, const juce::Rectangle<float>& box, float size,
                            juce::Justification justification)
    {
        const auto firstFont = [] (float height)
        { return interfaceFont (height, juce::Font::bold).withExtraKerningFactor (0.42f); };
        const auto lineHeights = [&box] (float scale)
        {
            // The first word is served first and the second gets what is left: in a box 20 px high
            // at scale 1 the rows are 17 and 3 px.
            const auto first = juce::jmin (box.getHeight(), 17.0f * scale);
            return std::make_pair (first, juce::jmin (box.getHeight() - first, 15.0f * scale));
        };

        // Both words shrink by the first's fit, so the mark keeps its proportions.
        const auto wanted = size / 15.0f;
        const auto fitted = fitTextFont (wordmarkFirstWord, firstFont (size), box);
        // Scale 1 stands for a 15 px first word. If a wanted size of 15 only fits at 12, s is 0.8
        // and the rows, given enough height, are 13.6 and 12 px.
        const auto s = juce::jmin (wanted, fitted.getHeight() / 15.0f);
        const auto [firstHeight, secondHeight] = lineHeights (s);
        const auto [wantedFirst, wantedSecond] = lineHeights (wanted);
        // Centres the shrunken pair in the height the full-sized one would have taken: (17 + 15 -
        // 13.6 - 12) / 2 moves it down by 3.2 px.
        const auto top = box.getY() + juce::jmax (0.0f, (wantedFirst + wantedSecond - firstHeight - secondHeight) / 2.0f);

        g.setColour (PanelPalette::wordmarkFirst);
        drawFittedLabel (g, owner, wordmarkFirstWord, { box.getX(), top, box.getWidth(), firstHeight }, firstFont (15.0f * s),
                         justification);

        g.setColour (PanelPalette::wordmarkSecond);
        drawFittedLabel (g, owner, wordmarkSecondWord, { box.getX(), top + firstHeight, box.getWidth(), secondHeight },
                         interfaceFont (12.5f * s, juce::Font::plain).withExtraKerningFactor (0.42f), justification);
    }

    juce::Font fitTextFont (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box, const TextFit& fit)
    {
        // Without text or room there is nothing to measure, and a font that already fits is
        // returned as it is. The result is never larger than the font passed in.
        if (text.isEmpty() || box.isEmpty() || fitsAt (text, font, box, fit))
            return font;

        const auto own = font.getHeight();
        // A font already below the minimum height is not enlarged to reach it.
        const auto floor = juce::jmin (fit.minimumHeight, own);
        if (floor >= own)
            return font;

        const auto smallest = font.withHeight (floor);
        // The smallest size is returned even though the text doesn't fit; the drawing then
        // shortens it.
        if (! fitsAt (text, smallest, box, fit))
            return smallest;

        // The largest quarter-pixel height between the two that still fits.
        auto fits = floor, fails = own;
        while (fails - fits > 0.25f)
        {
            // The midpoint rounded down to a quarter pixel. Between 9 and 14 it is 11.5; if that
            // fits, 12.75 is next, then 12 if 12.75 fails.
            const auto middle = std::floor ((fits + fails) * 2.0f) / 4.0f;
            // Rounding down can land on or below the lower height: 9.1 and 9.38 give 9.0. Stopping
            // here avoids repeating the same step for ever.
            if (middle <= fits)
                break;
            if (fitsAt (text, font.withHeight (middle), box, fit))
                fits = middle;
            else
                fails = middle;
        }
        return font.withHeight (fits);
    }

    void drawFittedLabel (juce::Graphics& g, const juce::Component& owner, const juce::String& text, juce::Rectangle<float> box,
                          const juce::Font& font, juce::Justification justification, const TextFit& fit)
    {
        if (text.isEmpty() || box.isEmpty() || ! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
            return;

        // The smallest size is a size on the screen: a view drawn scaled down (the pedal board)
        // stops shrinking its texts sooner.
        auto onScreen = fit;
        // A minimum of 8 at a scale of 0.5 becomes 16 in the component's own units, which is 8 on
        // the screen.
        if (const auto scale = juce::Component::getApproximateScaleFactorForComponent (&owner); scale > 0.0f)
            onScreen.minimumHeight = fit.minimumHeight / scale;

        // Most texts fit at their own size: one layout then serves the test and the drawing.
        auto used = font;
        auto glyphs = arrange (text, font, box, justification, onScreen);
        if (! arrangesWhole (glyphs, text))
        {
            // Must get the same limits as the layouts around it, or the size found might not fit
            // when drawn.
            used = fitTextFont (text, font, box, onScreen);
            glyphs = arrange (text, used, box, justification, onScreen);
        }
        glyphs.draw (g);

        // The outlines are built only while a log is listening, so normal painting doesn't pay for
        // them. Texts skipped at the top are not logged; the last value tells whether the text was
        // still cut short.
        if (drawnTextLog != nullptr)
        {
            juce::Path outlines;
            glyphs.createPath (outlines);
            drawnTextLog->texts.push_back ({ &owner, text, box, glyphs.getBoundingBox (0, -1, false), outlines.getBounds(), used.getHeight(),
                                             ! arrangesWhole (glyphs, text) });
        }
    }

    DrawnTextLog::DrawnTextLog()
    {
        // One log at a time: a second would take over the pointer and the first would stop
        // receiving texts.
        jassert (drawnTextLog == nullptr);
        drawnTextLog = this;
    }

    DrawnTextLog::~DrawnTextLog()
    {
        // Clears the pointer only if it is still this log's, so a log that has taken over is not
        // cut off.
        if (drawnTextLog == this)
            drawnTextLog = nullptr;
    }

    int labelTextWidth (const juce::String& text)
    {
        // A text with a line break is measured in the smaller font, 11.5 instead of 13.
        const auto font = interfaceFont (text.containsChar ('\n') ? 11.5f : 13.0f, juce::Font::bold);

        juce::StringArray lines;
        lines.addTokens (text, "\r\n", {});

        int widest = 0;
        // Each line is rounded up, so a label of this width isn't a fraction of a pixel too
        // narrow. The widest line counts, and an empty text gives 0.
        for (const auto& line : lines)
            widest = juce::jmax (widest, static_cast<int> (std::ceil (font.getStringWidthFloat (line))));
        return widest;
    }
}
