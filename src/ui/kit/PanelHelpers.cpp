// Panel colour lookup, ink substitution, grooves, the wordmark, label widths and shortcut texts.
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
            return juce::Font (juce::Font::getDefaultSansSerifFontName(), juce::jlimit (0.1f, 10000.0f, height), style);
        }
    }

    const juce::Identifier& panelColourProperty()
    {
        static const juce::Identifier id ("qarnPanelColour");
        return id;
    }

    juce::Colour findPanelColour (const juce::Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (const auto* value = c->getProperties().getVarPointer (panelColourProperty()))
                return juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (*value) & 0xffffffff));

        return PanelPalette::panel;
    }

    bool isDarkColour (juce::Colour c)
    {
        const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) < 0.5f;
    }

    juce::Colour inkOnPanel (const juce::Component* c, juce::Colour ink)
    {
        if (! isDarkColour (findPanelColour (c)))
            return ink;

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

    void drawMakerWordmark (juce::Graphics& g, const juce::Rectangle<float>& box, float size,
                            juce::Justification justification)
    {
        const auto s = size / 15.0f;
        const auto firstHeight = juce::jmin (box.getHeight(), 17.0f * s);

        g.setColour (PanelPalette::wordmarkFirst);
        g.setFont (interfaceFont (size, juce::Font::bold).withExtraKerningFactor (0.42f));
        g.drawText (wordmarkFirstWord, box.withHeight (firstHeight), justification, false);

        g.setColour (PanelPalette::wordmarkSecond);
        g.setFont (interfaceFont (12.5f * s, juce::Font::plain).withExtraKerningFactor (0.42f));
        g.drawText (wordmarkSecondWord,
                    juce::Rectangle<float> (box.getX(), box.getY() + firstHeight, box.getWidth(),
                                            juce::jmin (box.getHeight() - firstHeight, 15.0f * s)),
                    justification, false);
    }

    int labelTextWidth (const juce::String& text)
    {
        const auto font = interfaceFont (text.containsChar ('\n') ? 11.5f : 13.0f, juce::Font::bold);

        juce::StringArray lines;
        lines.addTokens (text, "\r\n", {});

        int widest = 0;
        for (const auto& line : lines)
            widest = juce::jmax (widest, static_cast<int> (std::ceil (font.getStringWidthFloat (line))));
        return widest;
    }
}
