// Text frame, die face, back-arrow, shuffle arrows and evolve wave.
#include "ui/pattern/ButtonIcons.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"

#include <cmath>
#include <utility>

namespace qarn::ui::icons
{
    namespace
    {
        using P = PanelPalette;

        // Extends a stroke that ends at tip: the base lies half a pixel back, inside the stroke,
        // so no gap shows, and the point reaches 0.17 m further right. For m = 20 the head is 4.8
        // high and its point 3.4 beyond the tip. It fills with the colour already set.
        void fillArrowHead (juce::Graphics& g, juce::Point<float> tip, float m)
        {
            juce::Path head;
            head.addTriangle (tip.x - 0.5f, tip.y - 0.12f * m, tip.x - 0.5f, tip.y + 0.12f * m, tip.x + 0.17f * m, tip.y);
            g.fillPath (head);
        }
    }

    juce::Colour buttonInk (bool enabled)
    {
        // 102 of 255 is 40 % opacity. The cast selects the overload that takes a whole-number
        // alpha; the float one expects 0 to 1.
        return enabled ? P::ink : P::ink.withAlpha (static_cast<juce::uint8> (102));
    }

    juce::Rectangle<float> drawTextFrame (juce::Graphics& g, const juce::Component& button, const juce::String& text, bool over,
                                          bool down, juce::Colour ink)
    {
        const auto w = button.getWidth(), h = button.getHeight();
        const auto innerW = static_cast<float> (juce::jmax (w - 2, 0));
        const auto innerH = static_cast<float> (juce::jmax (h - 2, 0));
        // A pressed frame moves down by one pixel at the same size. With a height of 28 it spans 1
        // to 27 at rest and 2 to 28 when down, so it still fits the button.
        const auto y0 = down ? 2.0f : 1.0f;

        g.setColour (over ? P::keyTop : P::panel.brighter (0.05f));
        g.fillRoundedRectangle (1.0f, y0, innerW, innerH, 4.0f);

        g.setColour (P::keyBottom.darker (0.25f));
        // The half-pixel inset puts the one-pixel outline on pixel centres, where it stays sharp.
        g.drawRoundedRectangle (1.5f, y0 + 0.5f, juce::jmax (innerW - 1.0f, 0.0f), juce::jmax (innerH - 1.0f, 0.0f), 4.0f, 1.0f);

        // A height of 30 gives an icon of 20, and from 36 up it stays at 26.
        // AltActionButton::getIdealWidth reckons with the same size, so the two must change
        // together.
        const auto s = juce::jmax (0.0f, juce::jmin (26.0f, innerH - 8.0f));

        g.setColour (ink);
        // The label starts 6 pixels right of the icon. At the ideal width it has about 8 pixels
        // more than its text needs.
        drawFittedLabel (g, button, text, { s + 13.0f, y0, juce::jmax (innerW - s - 14.0f, 0.0f), innerH },
                         juce::Font (13.0f, juce::Font::bold), juce::Justification::centredLeft);

        // The square already includes the shift of a pressed frame.
        return { 7.0f, innerH / 2.0f + y0 - s / 2.0f, s, s };
    }

    void drawDieFace (juce::Graphics& g, juce::Rectangle<float> square, int pips, bool hovered, bool down, bool enabled)
    {
        const auto d = square.getWidth();
        const auto x = square.getX();
        auto y = square.getY();
        const auto corner = 0.2f * d;

        // Pressed, the die drops one pixel and loses its shadow, as if pushed onto the panel.
        if (down)
            y += 1.0f;
        else
        {
            g.setColour (P::black.withAlpha (static_cast<juce::uint8> (71)));
            g.fillRoundedRectangle (x, y + 1.5f, d, d, corner);
        }

        auto face = hovered ? P::dieFaceHovered : P::dieFace;
        if (! enabled)
            face = face.withMultipliedAlpha (0.45f);
        g.setColour (face);
        g.fillRoundedRectangle (x, y, d, d, corner);

        g.setColour (P::ink.withAlpha (enabled ? 0.85f : 0.35f));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (d - 1.0f, 0.0f), juce::jmax (d - 1.0f, 0.0f), corner, 1.2f);

        // Indexed by pip count, then pip, then x and y in quarters of the side: on a die of 20, {
        // 3, 1 } is centred at 15, 5. Shorter rows are filled with zeros, which the loop never
        // reaches.
        static const int grid[7][6][2] = {
            {},
            { { 2, 2 } },
            { { 1, 1 }, { 3, 3 } },
            { { 1, 1 }, { 2, 2 }, { 3, 3 } },
            { { 1, 1 }, { 3, 1 }, { 1, 3 }, { 3, 3 } },
            { { 1, 1 }, { 3, 1 }, { 1, 3 }, { 3, 3 }, { 2, 2 } },
            { { 1, 1 }, { 3, 1 }, { 1, 2 }, { 3, 2 }, { 1, 3 }, { 3, 3 } },
        };

        // Keeps the row index inside the table.
        const auto count = juce::jlimit (0, 6, pips);
        const auto diameter = juce::jmax (2.0f, 0.17f * d);
        g.setColour (buttonInk (enabled));
        for (int i = 0; i < count; ++i)
        {
            const auto cx = x + static_cast<float> (grid[count][i][0]) * d / 4.0f;
            const auto cy = y + static_cast<float> (grid[count][i][1]) * d / 4.0f;
            g.fillEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
        }
    }

    void drawBackArrow (juce::Graphics& g, juce::Rectangle<float> square, juce::Colour ink)
    {
        const auto d = square.getWidth();
        const auto centre = square.getCentre();
        const auto r = 0.32f * d;
        // Radians clockwise from twelve o'clock: the arc runs from 63 to 342 degrees and leaves
        // the gap at the upper right.
        const auto start = 1.0995574f, end = 5.9690261f;

        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, start, end, true);
        g.setColour (ink);
        g.strokePath (arc, juce::PathStrokeType (juce::jmax (1.6f, 0.1f * d), juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));

        // The start of the arc in the same clockwise measure, hence sine for x and minus cosine
        // for y. With the head at the start instead of the end, the arrow reads as turning back.
        const juce::Point<float> p (centre.x + r * std::sin (start), centre.y - r * std::cos (start));
        const auto k = 0.75f * r;
        juce::Path head;
        head.addTriangle (p.x - k, p.y - 0.9f * k, p.x + 0.9f * k, p.y - 0.15f * k, p.x - 0.2f * k, p.y + 0.9f * k);
        g.fillPath (head);
    }

    void drawShuffleArrows (juce::Graphics& g, juce::Rectangle<float> square, juce::Colour ink)
    {
        const auto d = square.getWidth();
        const auto k = 0.06f * d;
        const auto m = juce::jmax (d - 2.0f * k, 0.0f);
        const auto L = square.getX() + k;
        // The lines stop at 84 % of the width because the arrowhead takes about 17 % more.
        const auto R = L + 0.84f * m;
        const auto M = (L + R) / 2.0f;
        // The bend fills the middle 44 % of each line, leaving a flat 28 % on either side.
        const auto c = 0.22f * (R - L);
        const auto yU = square.getY() + k + 0.28f * m;
        const auto yD = square.getY() + k + 0.72f * m;

        g.setColour (ink);
        const juce::PathStrokeType stroke (juce::jmax (1.6f, 0.09f * m), juce::PathStrokeType::curved, juce::PathStrokeType::butt);

        for (const auto& [from, to] : { std::pair<float, float> { yU, yD }, std::pair<float, float> { yD, yU } })
        {
            juce::Path path;
            path.startNewSubPath (L, from);
            path.lineTo (M - c, from);
            // Both control points sit at the middle x, level with their own ends, so the curve
            // meets the flat parts without a corner.
            path.cubicTo (M, from, M, to, M + c, to);
            path.lineTo (R, to);
            g.strokePath (path, stroke);
            fillArrowHead (g, { R, to }, m);
        }
    }

    void drawEvolveWave (juce::Graphics& g, juce::Rectangle<float> square, juce::Colour ink)
    {
        const auto d = square.getWidth();
        const auto k = 0.06f * d;
        const auto m = juce::jmax (d - 2.0f * k, 0.0f);
        const auto L = square.getX() + k;
        const auto yM = square.getY() + k + m / 2.0f;
        const auto E = L + 0.82f * m;

        juce::Path wave;
        wave.startNewSubPath (L, yM);
        juce::Point<float> last (L, yM);
        for (int i = 1; i <= 24; ++i)
        {
            const auto u = static_cast<float> (i) / 24.0f;
            // Minus makes the first hump rise, as y grows downwards. At i = 12, u is 0.5 and the
            // sine -1, so the point lies 0.19 m below the middle. At i = 24 the sine is back to
            // about zero, so the arrowhead sits on the middle line. With 8 segments per half wave
            // the peaks fall on drawn points.
            last = { L + (E - L) * u, yM - std::sin (u * 3.0f * juce::MathConstants<float>::pi) * (0.08f + 0.22f * u) * m };
            wave.lineTo (last);
        }

        g.setColour (ink);
        g.strokePath (wave, juce::PathStrokeType (juce::jmax (1.6f, 0.09f * m), juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
        fillArrowHead (g, last, m);
    }
}
