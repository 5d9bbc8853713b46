// The panel look: keys, caps, lamps, sliders, knobs, scroll bars, tabs, call-outs and the fonts.
#include "ui/kit/PanelLookAndFeel.h"

#include "processor/SharedInstance.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"

#include <InterFontData.h>

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // The opacity factor that the drawing methods below multiply into their colours. A JUCE
        // component also counts as disabled when one of its parents is, so disabling a whole panel
        // fades the controls inside it as well.
        float enabledAlpha (const juce::Component& c, float disabledAlpha)
        {
            return c.isEnabled() ? 1.0f : disabledAlpha;
        }

        // Angles follow JUCE's rotary sliders: radians, 0 straight up, growing clockwise. That is
        // why x takes the sine and y, which grows downward, subtracts the cosine. With centre (50,
        // 50), radius 10 and angle pi/2 the point is (60, 50).
        juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
        {
            return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
        }

        // Gives null for absent or empty data; getTypefaceForFont tests for that and falls back to
        // the base look.
        juce::Typeface::Ptr loadFace (const char* data, int size)
        {
            if (data == nullptr || size <= 0)
                return nullptr;
            return juce::Typeface::createSystemTypefaceFor (data, static_cast<std::size_t> (size));
        }

        // The cap is 10 px high and centred on position, so its middle line marks the value
        // exactly. Colours with a fixed opacity take alpha as a factor inside withAlpha, which
        // replaces the opacity; palette colours use withMultipliedAlpha, which scales the opacity
        // they have.
        void drawFaderCap (juce::Graphics& g, float cx, float position, int width, float alpha)
        {
            // At least 2 px of the slider's width stay free and the cap never grows past 22 px: a
            // slider 20 wide gets a cap of 18, one 40 wide gets 22.
            const auto capWidth = static_cast<float> (juce::jmin (22, width - 2));
            const auto left = cx - capWidth / 2.0f;
            const auto top = position - 5.0f;

            g.setColour (P::black.withAlpha (0.25f * alpha));
            g.fillRoundedRectangle (left, top + 1.5f, capWidth, 10.0f, 2.5f);

            g.setGradientFill (juce::ColourGradient (P::capBody.brighter (0.3f).withMultipliedAlpha (alpha), left, top,
                                                     P::capBody.withMultipliedAlpha (alpha), left, top + 10.0f, false));
            g.fillRoundedRectangle (left, top, capWidth, 10.0f, 2.5f);

            g.setColour (P::capLine.withMultipliedAlpha (alpha));
            g.drawLine (left + 3.0f, position, left + capWidth - 3.0f, position, 1.5f);
        }
    }

    // The key under which a button carries its tint, read by drawButtonBackground. The identifier
    // is built on the first call, so it doesn't depend on the order in which static objects are
    // initialised.
    const juce::Identifier& keyTintProperty()
    {
        static const juce::Identifier id ("keyTint");
        return id;
    }

    //==============================================================================
    void drawLamp (juce::Graphics& g, juce::Point<float> centre, float diameter, bool on)
    {
        const auto r = diameter / 2.0f;
        const auto cx = centre.x, cy = centre.y;

        // The glow goes under the lamp body and reaches past diameter: its outer disc is 1.9 times
        // as wide. A lamp of 7 px glows 13.3 px wide, about 3.2 px beyond each side, and the
        // caller has to leave that room.
        if (on)
        {
            g.setColour (P::lampOn.withAlpha (0.28f));
            g.fillEllipse (juce::Rectangle<float> (3.8f * r, 3.8f * r).withCentre (centre));
            g.setColour (P::lampOn.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (2.7f * r, 2.7f * r).withCentre (centre));
        }

        const auto inner = on ? P::lampOn.brighter (0.6f) : P::lampOff.brighter (0.25f);
        const auto outer = on ? P::lampOn : P::lampOff.darker (0.4f);
        // A radial gradient whose centre lies up and to the left of the lamp's, so that the light
        // seems to fall from there; the small glint drawn last sits on the same side.
        g.setGradientFill (juce::ColourGradient (inner, cx - 0.4f * r, cy - 0.4f * r, outer, cx + r, cy + r, true));
        g.fillEllipse (cx - r, cy - r, diameter, diameter);

        g.setColour (P::black.withAlpha (0.55f));
        g.drawEllipse (cx - r, cy - r, diameter, diameter, 1.0f);

        g.setColour (P::white.withAlpha (on ? 0.75f : 0.3f));
        g.fillEllipse (cx - 0.45f * r, cy - 0.55f * r, 0.5f * r, 0.4f * r);
    }

    void drawKeyCap (juce::Graphics& g, juce::Rectangle<float> r, bool down, bool over)
    {
        const auto x = r.getX(), w = r.getWidth(), h = r.getHeight();
        auto y = r.getY();

        // The shadow is placed from r itself, before y moves. A pressed cap therefore sinks 1 px
        // into a shadow that stays where it is.
        g.setColour (P::black.withAlpha (0.22f));
        g.fillRoundedRectangle (x - 1.0f, y + 1.0f, w + 2.0f, h + 2.0f, 3.5f);

        if (down)
            y += 1.0f;

        g.setGradientFill (juce::ColourGradient (P::capBody.brighter (over ? 0.25f : 0.12f), x, y,
                                                 P::capBody.darker (0.2f), x, y + h, false));
        g.fillRoundedRectangle (x, y, w, h, 3.0f);

        // The light strip at the cap's foot is its front side, and it gets shorter when the key
        // goes down. For h = 40 it starts 9.6 px above the foot and is 8.1 px high when up, and
        // starts 4 px above and is 2.5 px high when down. The jmax calls keep very small caps from
        // giving negative sizes.
        const auto faceTop = y + h - (down ? 0.1f : 0.24f) * h;
        g.setColour (P::capBody.brighter (0.55f));
        g.fillRoundedRectangle (x + 1.5f, faceTop, juce::jmax (w - 3.0f, 0.0f), juce::jmax (y + h - faceTop - 1.5f, 0.0f), 2.0f);

        g.setColour (P::black.withAlpha (0.7f));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
    }

    // The body shared by buttons and combo boxes, so both look alike. It fills r exactly and casts
    // no shadow; the half pixel insets of the outline keep its 1 px stroke inside r.
    void drawKeyBody (juce::Graphics& g, juce::Rectangle<float> r, bool down, bool over, float alpha,
                      juce::Colour tint)
    {
        const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

        // Down wins over hover: a pressed key has the same colours whether the mouse is over it or
        // not.
        auto top = down ? P::keyBottom : P::keyTop.brighter (over ? 0.12f : 0.05f);
        auto bottom = down ? P::keyBottom.darker (0.06f) : P::keyBottom;

        // A fully transparent tint means no tint. The test is needed because blending 28% towards
        // a transparent colour would also make the key itself partly transparent.
        if (tint.getAlpha() != 0)
        {
            top = top.interpolatedWith (tint, 0.28f);
            bottom = bottom.interpolatedWith (tint, 0.28f);
        }

        g.setGradientFill (juce::ColourGradient (top.withMultipliedAlpha (alpha), x, y,
                                                 bottom.withMultipliedAlpha (alpha), x, y + h, false));
        g.fillRoundedRectangle (r, 4.0f);

        // The highlight along the upper edge makes the key look raised, so a pressed key goes
        // without it.
        if (! down)
        {
            g.setColour (P::white.withAlpha (0.45f * alpha));
            g.drawLine (x + 4.0f, y + 1.5f, x + w - 4.0f, y + 1.5f, 1.0f);
        }

        g.setColour (P::grooveDark.darker (0.25f).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);
    }

    //==============================================================================
    PanelLookAndFeel::PanelLookAndFeel()
        : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::ColourScheme (P::panel, P::keyTop, P::keyTop, P::grooveDark, P::ink,
                                                                    P::selection, P::white, P::selection, P::ink))
    {
        // The index is the weight, 0 for regular and 1 for bold, and getTypefaceForFont relies on
        // this order. An entry stays null if its face couldn't be loaded.
        typefaces[0] = loadFace (InterFontData::InterRegular_otf, InterFontData::InterRegular_otfSize);
        typefaces[1] = loadFace (InterFontData::InterBold_otf, InterFontData::InterBold_otfSize);

        // These set single colours over those the base class derived from the scheme above.
        // Colours not named here still come from the scheme, among them the button colour that
        // drawButtonBackground compares with and the slider track colour that drawLinearSlider
        // asks for.
        setColour (juce::ResizableWindow::backgroundColourId, P::panel);
        setColour (juce::Label::textColourId, P::ink);
        setColour (juce::TextButton::textColourOffId, P::ink);
        setColour (juce::TextButton::textColourOnId, P::ink);
        setColour (juce::ToggleButton::textColourId, P::ink);
        setColour (juce::ToggleButton::tickColourId, P::ink);
        setColour (juce::ComboBox::textColourId, P::ink);
        setColour (juce::ComboBox::arrowColourId, P::ink);
        setColour (juce::ComboBox::outlineColourId, P::grooveDark);
        setColour (juce::Slider::textBoxTextColourId, P::amber);
        setColour (juce::Slider::textBoxBackgroundColourId, P::well);
        setColour (juce::Slider::textBoxOutlineColourId, P::transparent);
        setColour (juce::Slider::textBoxHighlightColourId, P::selection);
        setColour (juce::Slider::rotarySliderFillColourId, P::knobCap);
        setColour (juce::TooltipWindow::backgroundColourId, P::keyTop);
        setColour (juce::TooltipWindow::textColourId, P::ink);
        setColour (juce::TooltipWindow::outlineColourId, P::grooveDark);
        setColour (juce::PopupMenu::backgroundColourId, P::keyTop);
        setColour (juce::PopupMenu::textColourId, P::ink);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, P::selection);
        setColour (juce::PopupMenu::highlightedTextColourId, P::white);
        setColour (juce::TabbedComponent::outlineColourId, P::transparent);
        setColour (juce::TabbedComponent::backgroundColourId, P::panel);
    }

    PanelLookAndFeel::~PanelLookAndFeel() = default;

    //==============================================================================
    void PanelLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                          bool isMouseOver, bool isMouseDown)
    {
        g.setColour (P::scrollTrack);
        g.fillRect (x, y, width, height);

        // The track is painted in any case; without a thumb there is nothing to add to it.
        if (thumbSize < 1)
            return;

        // The thumb's start and size run along the bar, so they are y and height for a vertical
        // bar, x and width for a horizontal one. The other axis takes the bar's full extent.
        auto thumb = (isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                          : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height))
                         .toFloat();
        // Takes 2.5 px off each side, so a bar 14 px wide shows a thumb 9 px wide. A thumb shorter
        // than 5 px shrinks to zero length instead of a negative one.
        thumb = thumb.withSizeKeepingCentre (juce::jmax (thumb.getWidth() - 5.0f, 0.0f), juce::jmax (thumb.getHeight() - 5.0f, 0.0f));

        g.setColour (isMouseDown ? P::keyBottom : isMouseOver ? P::keyTop
                                                              : P::panel.darker (0.05f));
        g.fillRoundedRectangle (thumb, 3.0f);

        const auto centre = thumb.getCentre();
        g.setColour (P::inkSecondary);
        for (int i = -1; i <= 1; ++i)
        {
            const auto offset = 3.0f * static_cast<float> (i);
            if (isScrollbarVertical)
                g.drawLine (centre.x - 4.0f, centre.y + offset, centre.x + 4.0f, centre.y + offset, 1.0f);
            else
                g.drawLine (centre.x + offset, centre.y - 4.0f, centre.x + offset, centre.y + 4.0f, 1.0f);
        }
    }

    juce::Typeface::Ptr PanelLookAndFeel::getTypefaceForFont (const juce::Font& font)
    {
        // Only fonts that ask for the default sans-serif name get the loaded faces; a font that
        // names another typeface goes to the base look, as does everything when the face is null.
        // The choice looks at bold alone, so an italic default font gets an upright face.
        if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
            if (auto face = typefaces[font.isBold() ? 1u : 0u])
                return face;

        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }

    //==============================================================================
    void PanelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        const auto width = static_cast<float> (button.getWidth());
        const auto height = static_cast<float> (button.getHeight());
        // Inset by half a pixel at the sides and 1 px above and below. drawComboBox uses the same
        // rectangle, so a button and a combo box of equal height line up.
        const juce::Rectangle<float> r (0.5f, 1.0f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f));
        const auto alpha = enabledAlpha (button, 0.5f);
        const auto pressed = shouldDrawButtonAsDown || button.getToggleState();

        // The look's own button colour stands for "a plain key". The comparison is with the look's
        // colour and not the button's, so a button that is painted in any other colour gets the
        // flat plate below, which has no tint, hover or pressed state.
        if (backgroundColour == findColour (juce::TextButton::buttonColourId))
        {
            // A button without the property yields a void value and so the transparent tint, which
            // drawKeyBody takes as none. The text is hexadecimal ARGB and needs its alpha digits:
            // "ffcc0000" tints the key, while "cc0000" has alpha 0 and leaves it plain.
            const auto& tintText = button.getProperties()[keyTintProperty()];
            const auto tint = tintText.isVoid() ? P::transparent : juce::Colour::fromString (tintText.toString());
            drawKeyBody (g, r, pressed, shouldDrawButtonAsHighlighted, alpha, tint);
            return;
        }

        g.setColour (backgroundColour.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (P::black.withAlpha (0.5f * alpha));
        g.drawRoundedRectangle (1.0f, 1.5f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (height - 3.0f, 0.0f), 4.0f, 1.0f);
    }

    // A caption with a line feed gets the smaller factor so that two lines fit: together they take
    // 0.74 of the height. At height 24 one line is 13.2 high and each of two is 8.88; from about
    // 25.5 on, a single line stays at 14.
    juce::Font PanelLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
    {
        const auto factor = button.getButtonText().containsChar ('\n') ? 0.37f : 0.55f;
        return juce::Font (juce::jmin (static_cast<float> (buttonHeight) * factor, 14.0f));
    }

    // Draws the caption in the font the caller passes, so code with its own key faces can share
    // the layout. drawButtonText calls it with the look's font.
    void drawTextButtonCaption (juce::Graphics& g, juce::TextButton& button, const juce::Font& font)
    {
        const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
        g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

        const auto h = button.getHeight();
        // The indents depend on font and shape, and a side joined to a neighbouring button gets a
        // smaller one. For a button of 80 by 28 with a 14 px font, yIndent is 4, cornerSize 14 and
        // fontHeight 8. A free side is indented by min (8, 2 + 7) = 8, a joined one by min (8, 2 +
        // 3) = 5. With both sides free, 64 px remain for the text.
        const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
        const auto cornerSize = juce::jmin (h, button.getWidth()) / 2;
        const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
        const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
        const auto textWidth = button.getWidth() - leftIndent - rightIndent;

        // The caption may wrap once and be squeezed to JUCE's default scale at each size;
        // minimumHeight keeps its default, smallestTextHeight.
        TextFit fit;
        fit.maximumLines = 2;
        fit.minimumHorizontalScale = juce::Font::getDefaultMinimumHorizontalScaleFactor();
        // On a very narrow button the indents can use up the whole width, and then no caption is
        // drawn.
        if (textWidth > 0)
            drawFittedLabel (g, button, button.getButtonText(),
                             juce::Rectangle<int> (leftIndent, yIndent, textWidth, h - yIndent * 2).toFloat(), font,
                             juce::Justification::centred, fit);
    }

    void PanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
    {
        drawTextButtonCaption (g, button, getTextButtonFont (button, button.getHeight()));
    }

    void PanelLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
    {
        // Box and text both scale with the button's height up to a font of 15. At height 16 the
        // font is 12 and the box 13.2 wide, from x = 4 to 17.2; the text starts at 13 + 10 = 23.
        // Changing the box's left edge or size means changing the trim of the text area too.
        const auto fontSize = juce::jmin (15.0f, static_cast<float> (button.getHeight()) * 0.75f);
        const auto tickWidth = fontSize * 1.1f;
        drawTickBox (g, button, 4.0f, (static_cast<float> (button.getHeight()) - tickWidth) * 0.5f, tickWidth, tickWidth,
                     button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

        g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        TextFit fit;
        // In effect the height limits the lines: a long caption wraps as far as the button has
        // room before it has to shrink.
        fit.maximumLines = 10;
        fit.minimumHorizontalScale = juce::Font::getDefaultMinimumHorizontalScaleFactor();
        drawFittedLabel (g, button, button.getButtonText(),
                         button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2).toFloat(),
                         juce::Font (fontSize), juce::Justification::centredLeft, fit);
    }

    //==============================================================================
    void PanelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                         juce::ComboBox& box)
    {
        const auto alpha = enabledAlpha (box, 0.5f);
        const auto w = static_cast<float> (width), h = static_cast<float> (height);

        // A combo box has no hover flag here, so keyboard focus, on the box or a child of it,
        // takes that place and brightens the key.
        drawKeyBody (g, { 0.5f, 1.0f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) }, isButtonDown,
                     box.hasKeyboardFocus (true), alpha, P::transparent);

        // The arrow keeps a fixed distance from the right edge whatever the box's width, ignoring
        // the button rectangle JUCE passes in. In a box 100 px wide it runs from x = 84 to 92 with
        // its tip at 88.
        juce::Path chevron;
        chevron.startNewSubPath (w - 16.0f, h / 2.0f - 2.0f);
        chevron.lineTo (w - 12.0f, h / 2.0f + 2.5f);
        chevron.lineTo (w - 8.0f, h / 2.0f - 2.0f);
        g.setColour (P::ink.withMultipliedAlpha (alpha));
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The same rule as for a one-line button, so texts match in size beside each other at equal
    // heights.
    juce::Font PanelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
    {
        return juce::Font (juce::jmin (static_cast<float> (box.getHeight()) * 0.55f, 14.0f));
    }

    //==============================================================================
    void PanelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));

        // During editing the label's text editor shows the text, so drawing it here as well would
        // put a second copy behind it.
        if (! label.isBeingEdited())
        {
            const auto alpha = enabledAlpha (label, 0.5f);
            const auto font = getLabelFont (label);

            // A combo box's own label sits on the light key body, not on the panel: its ink stays.
            const auto colour = label.findColour (juce::Label::textColourId);
            const auto onKey = dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr;
            // On a dark panel only the two standard inks are swapped for light ones; a label with
            // a colour of its own keeps it, such as the amber of a slider's text box.
            g.setColour ((onKey ? colour : inkOnPanel (&label, colour)).withMultipliedAlpha (alpha));

            const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
            TextFit fit;
            // As many whole lines as the area holds, but at least one: a 40 px area with a 13 px
            // font gives 3, a 10 px area gives 0 and is raised to 1.
            fit.maximumLines = juce::jmax (1, static_cast<int> (static_cast<float> (textArea.getHeight()) / font.getHeight()));
            // A label's scale of 0 means that it sets none, and JUCE's default applies.
            fit.minimumHorizontalScale = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale()
                                                                                  : juce::Font::getDefaultMinimumHorizontalScaleFactor();
            drawFittedLabel (g, label, label.getText(), textArea.toFloat(), font, label.getJustificationType(), fit);

            // Replaces the text's ink before the shared drawRect at the end, which would otherwise
            // frame the label in the text colour.
            g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        }
        else if (label.isEnabled())
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
        }

        g.drawRect (label.getLocalBounds());
    }

    //==============================================================================
    juce::Label* PanelLookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        // The slider takes ownership of the label that is returned, so nothing here may keep or
        // delete it.
        auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);

        // A label's editor takes the look's "text when editing" colour over the text colour the
        // box gives it, and that is the ink for light panels: dark on the box's dark well.
        const auto ink = slider.findColour (juce::Slider::textBoxTextColourId);
        box->setColour (juce::Label::textWhenEditingColourId, ink);
        box->setColour (juce::CaretComponent::caretColourId, ink);
        return box;
    }

    void PanelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                             juce::Slider& slider)
    {
        // Handles the two bar styles and the two vertical fader styles itself, each ending in a
        // return; any other style falls through to the base look. The slider positions are pixels
        // in the slider's coordinates, not values.
        const auto alpha = enabledAlpha (slider, 0.45f);

        if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
        {
            // A bar fills the whole component, so its size is taken from the slider and x, y,
            // width and height go unused.
            const auto w = static_cast<float> (slider.getWidth()), h = static_cast<float> (slider.getHeight());

            g.setColour (P::well.withMultipliedAlpha (alpha));
            g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

            g.setColour (P::amber.withAlpha (0.2f * alpha));
            // The fill stays 2 px inside the well. A vertical bar fills from the value down: with
            // h = 100 and sliderPos = 30 it is 96 + 2 - 30 = 68 high and ends at 98. A horizontal
            // one fills from the left: sliderPos = 60 gives a width of 58. Positions beyond the
            // inset give an empty fill, not a negative size.
            if (style == juce::Slider::LinearBarVertical)
                g.fillRoundedRectangle (2.0f, sliderPos, juce::jmax (w - 4.0f, 0.0f),
                                        juce::jmax (juce::jmax (h - 4.0f, 0.0f) + 2.0f - sliderPos, 0.0f), 2.0f);
            else
                g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (sliderPos, 2.0f) - 2.0f, juce::jmax (h - 4.0f, 0.0f), 2.0f);

            // 26 of 255, about a tenth. The cast selects the overload that takes a byte; the float
            // one expects 0 to 1. Unlike the well and the fill, this rim doesn't fade when the
            // slider is disabled.
            g.setColour (P::white.withAlpha (static_cast<juce::uint8> (26)));
            g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f, 1.0f);
            return;
        }

        if (style == juce::Slider::LinearVertical || style == juce::Slider::TwoValueVertical)
        {
            const auto cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
            const auto top = static_cast<float> (y), length = static_cast<float> (height);

            g.setColour (P::well.withMultipliedAlpha (alpha));
            // The slot runs 2 px past both ends of the travel, and the light line beside it gives
            // it a lit right edge.
            g.fillRoundedRectangle (cx - 2.0f, top - 2.0f, 4.0f, length + 4.0f, 2.0f);

            g.setColour (P::grooveLight.withMultipliedAlpha (alpha));
            g.drawLine (cx + 2.5f, top, cx + 2.5f, top + length, 1.0f);

            g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (alpha));
            if (style == juce::Slider::LinearVertical)
            {
                // The fill goes from the value to the slot's lower end, which is why it adds the
                // same 2 px. With top = 10, length = 100 and sliderPos = 40 it is 72 long and ends
                // at 112. The cap is drawn afterwards to cover its upper end.
                g.fillRoundedRectangle (cx - 1.5f, sliderPos, 3.0f, juce::jmax (top + length + 2.0f - sliderPos, 0.0f), 1.5f);
                drawFaderCap (g, cx, sliderPos, width, alpha);
            }
            else
            {
                // The larger value lies higher and so has the smaller y: with the minimum at 80
                // and the maximum at 30, the fill starts at 30 and is 50 long. When the two caps
                // meet, the maximum's lies on top.
                g.fillRoundedRectangle (cx - 1.5f, juce::jmin (minSliderPos, maxSliderPos), 3.0f,
                                        juce::jmax (minSliderPos - maxSliderPos, 0.0f), 1.5f);
                drawFaderCap (g, cx, minSliderPos, width, alpha);
                drawFaderCap (g, cx, maxSliderPos, width, alpha);
            }
            return;
        }

        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    }

    void PanelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
    {
        const auto alpha = enabledAlpha (slider, 0.45f);
        const auto cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
        const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;
        // R is the ring's radius. At 0.4 of the shorter side it leaves room for the end ticks,
        // which reach out to 1.22 R: in a 60 px square R is 24 and the ticks end 29.3 px from the
        // centre, just inside the edge at 30.
        const auto R = 0.4f * static_cast<float> (juce::jmin (width, height));
        const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

        // The ticks lie on the panel itself, so their ink has to follow the panel's colour. The
        // parts of the knob bring their own background and use fixed colours.
        const auto tickInk = inkOnPanel (&slider, P::ink);
        g.setColour (tickInk.withAlpha (tickInk.getFloatAlpha() * 0.8f * alpha));
        for (const auto angle : { rotaryStartAngle, rotaryEndAngle })
            g.drawLine (juce::Line<float> (onCircle (cx, cy, 1.06f * R, angle), onCircle (cx, cy, 1.22f * R, angle)),
                        juce::jmax (0.05f * R, 1.2f));

        // Two soft discs, both reaching lower than the knob, form its shadow. They must come
        // before the ring, which covers all but their edges.
        g.setColour (P::black.withAlpha (0.16f * alpha));
        g.fillEllipse (cx - 1.04f * R, cy - 0.96f * R, 2.08f * R, 2.12f * R);
        g.setColour (P::black.withAlpha (0.18f * alpha));
        g.fillEllipse (cx - R, cy - R + 0.07f * R, 2.0f * R, 2.0f * R);

        g.setColour (P::knobRing.withMultipliedAlpha (alpha));
        g.fillEllipse (cx - R, cy - R, 2.0f * R, 2.0f * R);

        // The cap is smaller than the ring and leaves a rim of 0.16 R showing. The pointer below
        // is measured in r, so it stays on the cap.
        const auto r = 0.84f * R;
        g.setGradientFill (juce::ColourGradient (fill.brighter (0.22f).withMultipliedAlpha (alpha), cx - 0.6f * r, cy - 0.7f * r,
                                                 fill.darker (0.18f).withMultipliedAlpha (alpha), cx + 0.6f * r, cy + 0.8f * r, false));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

        g.setColour (P::white.withAlpha (0.18f * alpha));
        g.drawEllipse (cx - r + 0.5f, cy - r + 0.5f, 2.0f * r - 1.0f, 2.0f * r - 1.0f, 1.0f);

        // sliderPos is the proportion of the travel, 0 to 1. With a start of 1.2 pi and an end of
        // 2.8 pi, 0.5 gives 2 pi, which onCircle places straight up.
        const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
        juce::Path pointer;
        pointer.startNewSubPath (onCircle (cx, cy, 0.18f * r, angle));
        pointer.lineTo (onCircle (cx, cy, 0.86f * r, angle));
        g.setColour (P::capLine.withMultipliedAlpha (alpha));
        // The pointer's width follows the knob but never falls below 2 px, so it stays visible on
        // small knobs.
        g.strokePath (pointer, juce::PathStrokeType (juce::jmax (0.1f * R, 2.0f), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    //==============================================================================
    int PanelLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
    {
        // Measured in bold even for tabs at the back, because drawTabButton sets the front tab in
        // bold; the width thus stays the same when the selection changes. A text 60.2 wide gives
        // 61 + 46 = 107. Of that, drawTabButton uses 28 for margins and lamp, which leaves the
        // text a box of 79. Font size and offsets have to be changed in both methods together.
        const juce::Font font (15.0f, juce::Font::bold);
        return static_cast<int> (std::ceil (font.getStringWidthFloat (button.getButtonText()))) + 46;
    }

    void PanelLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
    {
        const auto area = button.getActiveArea().toFloat();
        const auto left = area.getX() + 2.0f, top = area.getY() + 2.0f;
        const auto tw = juce::jmax (area.getWidth() - 4.0f, 0.0f), th = juce::jmax (area.getHeight() - 2.0f, 0.0f);
        const auto front = button.getToggleState();

        juce::Path shape;
        // Only the upper corners are round, and the shape runs 4 px past the lower edge of the
        // active area, so the bottom stroke falls outside it and the tab looks open towards its
        // page. In an area 30 px high the shape runs from 2 to 34. This suits a bar that sits
        // above its pages.
        shape.addRoundedRectangle (left, top, tw, th + 4.0f, 5.0f, 5.0f, true, true, false, false);

        g.setColour (front ? P::panel : isMouseOver ? P::keyBottom.brighter (0.08f)
                                                    : P::keyBottom);
        g.fillPath (shape);
        g.setColour (P::grooveDark);
        g.strokePath (shape, juce::PathStrokeType (1.0f));

        // The lit lamp marks the front tab. Its glow ends about 20.7 px from left, short of the
        // text at 24.
        drawLamp (g, { left + 14.0f, top + th / 2.0f }, 7.0f, front);

        g.setColour (front ? P::ink : P::inkSecondary);
        drawFittedLabel (g, button, button.getButtonText(), juce::Rectangle<float> (left + 24.0f, top, juce::jmax (tw - 24.0f, 0.0f), th),
                         juce::Font (15.0f, front ? juce::Font::bold : juce::Font::plain), juce::Justification::centredLeft);
    }

    void PanelLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics& g, int w, int h)
    {
        // JUCE paints this behind the front tab but over the others, so the groove closes off the
        // back tabs and is interrupted by the front one.
        drawGroove (g, 0.0f, static_cast<float> (w), static_cast<float> (h - 1));
    }

    //==============================================================================
    void PanelLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path, juce::Image&)
    {
        // The shadow comes first, so that the body covers its inner part. The image JUCE offers as
        // a cache is not used; the shadow is rendered anew with each paint.
        juce::DropShadow (P::black.withAlpha (0.35f), 10, { 0, 3 }).drawForPath (g, path);

        // The call-out looks upward from itself for the colour, so inside a coloured window it
        // matches that window; with no such parent it gets PanelPalette::panel.
        g.setColour (findPanelColour (&box));
        g.fillPath (path);

        g.setColour (P::grooveDark.darker (0.3f));
        g.strokePath (path, juce::PathStrokeType (1.2f));
    }

    int PanelLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
    {
        // Room around the content for the arrow and the shadow. The shadow reaches 10 + 3 = 13 px
        // downward, so a larger blur or offset there needs a larger border here.
        return 16;
    }

    //==============================================================================
    PanelLookAndFeelInstall::PanelLookAndFeelInstall()
        : lookAndFeel (std::make_unique<PanelLookAndFeel>())
    {
        // Components without a look of their own now use this one. The cache is cleared afterwards
        // because typefaces found through the previous default look would otherwise stay in use
        // for the same fonts.
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        juce::Typeface::clearTypefaceCache();
    }

    PanelLookAndFeelInstall::~PanelLookAndFeelInstall()
    {
        // The order matters: JUCE must let go of the look before it is destroyed, and the cache
        // must drop the faces found through it. Passing null brings back JUCE's built-in default.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
        lookAndFeel.reset();
    }

    // All calls go through one static holder. A caller should keep the returned pointer for as
    // long as its components need the look, since destroying the install takes the default look
    // away from the whole process.
    std::shared_ptr<PanelLookAndFeelInstall> sharedPanelLookAndFeel()
    {
        static SharedInstance<PanelLookAndFeelInstall> holder;
        return holder.get();
    }
}
