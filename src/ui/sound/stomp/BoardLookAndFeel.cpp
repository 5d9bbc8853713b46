// The pedal board's colours, key backgrounds, text-button font and rotary dial.
#include "ui/sound/stomp/BoardLookAndFeel.h"

#include "ui/kit/PanelLookAndFeel.h"

#include <cmath>

namespace stomp::ui
{
    const juce::Identifier& arcColourProperty()
    {
        // Built once and kept for the life of the program, so the returned reference stays valid.
        // The knobs write the property and drawRotarySlider() reads it under this same name.
        static const juce::Identifier id ("colour");
        return id;
    }

    LookAndFeel::LookAndFeel()
    {
        using P = BoardPalette;
        setColour (juce::ResizableWindow::backgroundColourId, P::background);
        setColour (juce::Slider::rotarySliderFillColourId, P::accent);
        setColour (juce::Slider::thumbColourId, P::text);
        setColour (juce::Slider::trackColourId, P::accent);
        setColour (juce::Slider::backgroundColourId, P::track);
        setColour (juce::TextButton::buttonColourId, P::key);
        setColour (juce::TextButton::textColourOffId, P::text);
        // These are defaults. drawButtonBackground() asks the button with findColour(), so a
        // colour set on a button itself wins, as BoardView does for its limiter and DC block keys.
        setColour (juce::TextButton::buttonOnColourId, P::accent);
        setColour (juce::TextButton::textColourOnId, P::background);
        setColour (juce::Label::textColourId, P::text);
    }

    LookAndFeel::~LookAndFeel() = default;

    juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& font)
    {
        auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
        // Without this test the call below would come back to this same method without end
        // whenever this object is the default look and feel.
        if (&fallback == this)
            return juce::LookAndFeel_V4::getTypefaceForFont (font);
        return fallback.getTypefaceForFont (font);
    }

    void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto on = button.getToggleState();
        // The colour is looked up from the toggle state and the colour passed in is ignored. The
        // changes below build on each other: JUCE reports a pressed button as highlighted too, so
        // a press gets both brightenings.
        auto base = button.findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
        if (! button.isEnabled())
            base = base.withAlpha (0.4f);
        if (shouldDrawButtonAsHighlighted)
            base = base.brighter (0.12f);
        if (shouldDrawButtonAsDown)
            base = base.brighter (0.2f);

        // The half-pixel inset keeps the 1 px outline inside the component: at 84 x 26 the
        // rectangle is 83 x 25 and its stroke reaches exactly to the edges. The jmax keeps a
        // zero-sized button from giving a negative size.
        const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (static_cast<float> (button.getWidth()) - 1.0f, 0.0f),
                                        juce::jmax (static_cast<float> (button.getHeight()) - 1.0f, 0.0f));
        g.setColour (base);
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (on ? base.brighter (0.2f) : BoardPalette::line);
        g.drawRoundedRectangle (r, 5.0f, 1.0f);
    }

    juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
    {
        // The cap takes over at a height of 22.5 px: a 20 px key gets 12, the strip's 26 px keys
        // get 13.5 instead of 15.6.
        return juce::Font (juce::jmin (13.5f, 0.6f * static_cast<float> (buttonHeight)));
    }

    void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        qarn::ui::drawTextButtonCaption (g, button, getTextButtonFont (button, button.getHeight()));
    }

    // Draws the full track, the value arc over it, then the body and its pointer. Angles are in
    // radians, clockwise from the top, and position runs from 0 to 1 across the sweep.
    void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                        float startAngle, float endAngle, juce::Slider& slider)
    {
        const auto w = static_cast<float> (juce::jmax (width - 6, 0));
        const auto h = static_cast<float> (juce::jmax (height - 6, 0));
        const auto cx = static_cast<float> (x) + 3.0f + w / 2.0f;
        const auto cy = static_cast<float> (y) + 3.0f + h / 2.0f;
        // For the 60 x 56 dial of a board knob, w is 54 and h is 50, so the radius is 22. The last
        // 3 px leave room for the half of the 3.2 px stroke that lies outside it.
        const auto radius = juce::jmin (w, h) / 2.0f - 3.0f;
        const auto enabled = slider.isEnabled();

        const auto& stored = slider.getProperties()[arcColourProperty()];
        // A slider without the property gets the accent colour. The casts undo the signed storage,
        // keeping the alpha bits.
        auto arc = stored.isVoid() ? BoardPalette::accent : juce::Colour (static_cast<juce::uint32> (static_cast<int> (stored)));
        if (! enabled)
            arc = arc.withSaturation (0.0f).withAlpha (0.4f);

        const juce::PathStrokeType stroke (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        const auto strokeArc = [&] (float from, float to, juce::Colour colour)
        {
            // A dial too small for its margins has a radius of 0 or less, and no arc is drawn.
            if (radius <= 0.0f)
                return;
            juce::Path path;
            path.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
            g.setColour (colour);
            g.strokePath (path, stroke);
        };

        strokeArc (startAngle, endAngle, BoardPalette::track);

        // A range symmetric around zero (input, output) shows its value from the top middle.
        const auto angle = startAngle + position * (endAngle - startAngle);
        const auto minimum = slider.getMinimum(), maximum = slider.getMaximum();
        // The small tolerance accepts limits that are not exact mirror images after rounding.
        const auto symmetric = minimum < 0.0 && maximum > 0.0 && std::abs (minimum + maximum) < 0.000001;
        const auto origin = symmetric ? (startAngle + endAngle) / 2.0f : startAngle;
        // The value may lie on either side of the origin, so the ends are put in order. At
        // position 0.25 on a symmetric range the arc runs from a quarter of the sweep up to its
        // middle; at 0.5 it has no length.
        strokeArc (juce::jmin (origin, angle), juce::jmax (origin, angle), arc);

        const auto bodyRadius = radius - 4.5f;
        if (bodyRadius <= 0.0f)
            return;
        // The 1-pixel outline centred on the body's edge, as two filled discs (cheaper than a stroke).
        const auto disc = [&] (float radiusOfDisc, juce::Colour colour)
        {
            g.setColour (colour);
            g.fillEllipse (cx - radiusOfDisc, cy - radiusOfDisc, 2.0f * radiusOfDisc, 2.0f * radiusOfDisc);
        };
        // The larger disc goes first; the smaller one covers it except for a ring 1 px wide.
        disc (bodyRadius + 0.5f, BoardPalette::line);
        disc (bodyRadius - 0.5f, BoardPalette::body);

        const auto inner = bodyRadius / 4.0f, outer = bodyRadius - 2.0f;
        // Angle 0 points up, so x takes the sine and y the negative cosine.
        const auto sine = std::sin (angle), cosine = std::cos (angle);
        g.setColour (enabled ? BoardPalette::text : BoardPalette::muted);
        g.drawLine (cx + inner * sine, cy - inner * cosine, cx + outer * sine, cy - outer * cosine, 2.0f);
    }
}
