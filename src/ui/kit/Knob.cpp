// Knob and fader layout, painting and typed values; the knob's menu; the edge drag.
#include "ui/kit/Knob.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"

#include <array>
#include <cmath>

namespace qarn::ui
{
    namespace
    {
        using P = PanelPalette;

        // Writes the slider's current text into the label only when it differs and nobody is
        // typing in it, so a value that changes meanwhile does not wipe a half-typed entry. It
        // sends no notification, because the label's onTextChange would take the written text for
        // a typed value and set the slider from its rounded form.
        void showValueText (juce::Slider& slider, juce::Label& label)
        {
            const auto text = slider.getTextFromValue (slider.getValue());
            if (! label.isBeingEdited() && label.getText() != text)
                label.setText (text, juce::dontSendNotification);
        }

        /** The value read-out of a knob or fader: typed values go to the slider, and the label
            then shows the slider's value again. */
        void setUpValueLabel (juce::Label& label, juce::Slider& slider)
        {
            label.setJustificationType (juce::Justification::centred);
            label.setColour (juce::Label::textColourId, P::inkSecondary);
            label.setColour (juce::Label::textWhenEditingColourId, P::ink);
            label.setColour (juce::Label::backgroundWhenEditingColourId, P::keyTop);
            label.setColour (juce::Label::outlineWhenEditingColourId, P::grooveDark);
            label.setFont (juce::Font (12.0f));
            // A single click does not edit, a double click does, and the last false means that
            // losing the focus keeps the typed text instead of discarding it.
            label.setEditable (false, true, false);
            label.setTooltip ("Double-click to type a value.");
            // The lambda holds both by reference, so the slider has to live as long as the label
            // can report a change. Knob and Fader meet this by owning the two together.
            label.onTextChange = [&label, &slider]
            {
                // The result can be ignored: whether the text was taken, refused or brought into
                // range, the next line writes the slider's own text back. The slider's listener
                // alone would not do, since a refused or unchanged value sends no change.
                applyTypedValue (slider, label.getText());
                showValueText (slider, label);
            };
        }

        /** The title row (up to 18) at the top and the value row (up to 15) at the bottom, which
            the read-out takes; returns what is left between them. */
        juce::Rectangle<int> layOutRows (const juce::Component& control, juce::Label& valueLabel)
        {
            // The title takes its height first, the read-out takes from what remains, and the
            // middle gets the rest, so no row goes negative. A height of 100 gives 18, 15 and 67;
            // a height of 25 gives 18, 7 and 0.
            const auto w = control.getWidth(), h = control.getHeight();
            const auto titleRow = juce::jmin (h, 18);
            const auto valueRow = juce::jmin (h - titleRow, 15);
            valueLabel.setBounds (0, h - valueRow, w, valueRow);
            return { 0, titleRow, w, h - titleRow - valueRow };
        }

        // Half strength for a disabled control. isEnabled() also looks at the parents, so a
        // control in a disabled panel dims too.
        float controlAlpha (const juce::Component& c)
        {
            return c.isEnabled() ? 1.0f : 0.5f;
        }

        // The row height of 18 has to match the title row in layOutRows, or the title would run
        // into the dial or slider. No colour is passed: both paint methods set it on g before the
        // call.
        void drawTitle (juce::Graphics& g, const juce::Component& control, const juce::String& title)
        {
            TextFit fit;
            fit.minimumHorizontalScale = 0.7f;
            drawFittedLabel (g, control, title,
                             juce::Rectangle<int> (0, 0, control.getWidth(), juce::jmin (control.getHeight(), 18)).toFloat(),
                             juce::Font (14.0f, juce::Font::bold), juce::Justification::centred, fit);
        }

        /** The two end texts of a knob at the dial's bottom corners, each centred on its place
            where it fits, else moved or, both alike, shrunk to stay between its limits: inside
            the knob, on its own side of the dial's centre, so that it meets neither the other
            end's text nor a neighbouring knob's. */
        void drawEndTexts (juce::Graphics& g, const juce::Component& knob, const std::array<juce::String, 2>& texts,
                           const std::array<float, 2>& centres, float top, const std::array<juce::Range<float>, 2>& limits)
        {
            auto font = juce::Font (12.0f);
            // The font carries over from the first text to the second and only ever shrinks, so
            // both ends finish with the size that suits the tighter one. Drawing waits for a
            // second loop because the first text's size is not settled until the second has been
            // measured.
            for (std::size_t i = 0; i < 2; ++i)
            {
                const auto& limit = limits[i];
                const auto fitted = fitTextFont (texts[i], font, { limit.getStart(), top, juce::jmax (0.0f, limit.getLength()), 14.0f });
                font = fitted.getHeight() < font.getHeight() ? fitted : font;
            }

            for (std::size_t i = 0; i < 2; ++i)
            {
                const auto low = limits[i].getStart(), room = juce::jmax (0.0f, limits[i].getLength());
                // The box is the text's width plus a little slack, but no wider than its side of
                // the knob or 60. With limits 2.5 to 37, a box 32 wide centred on 14.1 would start
                // at -1.9; the clamp below allows 2.5 to 5, so it starts at 2.5.
                const auto width = juce::jmin (room, 60.0f, std::ceil (font.getStringWidthFloat (texts[i])) + 2.0f);
                const auto x = juce::jlimit (low, juce::jmax (low, low + room - width), centres[i] - width / 2.0f);
                drawFittedLabel (g, knob, texts[i], { x, top, width, 14.0f }, font, juce::Justification::centred);
            }
        }
    }

    // Accepts leading spaces, any number of plus signs with spaces after them, then at most one
    // minus and one point, and wants a digit next. "+ 3 dB" and "-.5" pass; "- 5", "-" and an
    // empty text do not. Plus signs are skipped the way juce::Slider skips them in its own
    // parsing.
    bool startsWithNumber (const juce::String& text)
    {
        auto t = text.trimStart();
        while (t.startsWithChar ('+'))
            t = t.substring (1).trimStart();
        if (t.startsWithChar ('-'))
            t = t.substring (1);
        if (t.startsWithChar ('.'))
            t = t.substring (1);
        return t.isNotEmpty() && juce::CharacterFunctions::isDigit (t[0]);
    }

    // Sets the slider from typed text and tells whether the text was accepted. The check is needed
    // because the slider's default parsing turns text without a number into 0, so a stray word
    // would otherwise move the control.
    bool applyTypedValue (juce::Slider& slider, const juce::String& text)
    {
        const auto value = slider.getValueFromText (text);

        if (! startsWithNumber (text))
        {
            // A text without a leading number counts only if the slider has its own parser and the
            // parsed value reads back as the same text, ignoring case and outer spaces. If a value
            // is shown as "Off" and the parser knows it, "off" is accepted; a word the parser
            // merely falls back on is not.
            const auto namesItsValue = slider.valueFromTextFunction != nullptr && slider.getTextFromValue (value).trim().equalsIgnoreCase (text.trim());
            if (! namesItsValue)
                return false;
        }

        // setValue limits the value to the slider's range and snaps it to its interval, so true
        // means accepted, not stored exactly as typed. With the synchronous notification the
        // listeners have run before this returns.
        slider.setValue (value, juce::sendNotificationSync);
        return true;
    }

    //==============================================================================
    void KnobSlider::mouseDown (const juce::MouseEvent& e)
    {
        // The callback decides: true takes the press away from the slider, false lets it go on as
        // an ordinary one. The slider must survive the call, since pressTaken is written after it.
        if (e.mods.isRightButtonDown() && onRightClick != nullptr && onRightClick (e))
        {
            pressTaken = true;
            return;
        }

        pressTaken = false;
        juce::Slider::mouseDown (e);
    }

    void KnobSlider::mouseDrag (const juce::MouseEvent& e)
    {
        // The slider never saw the start of a taken press, so it must not see its drag or release
        // either.
        if (! pressTaken)
            juce::Slider::mouseDrag (e);
    }

    void KnobSlider::mouseUp (const juce::MouseEvent& e)
    {
        if (! pressTaken)
            juce::Slider::mouseUp (e);
        // Cleared only after the test above, so that the release of a taken press is held back as
        // well.
        pressTaken = false;
    }

    //==============================================================================
    Knob::Knob (const juce::String& titleText, juce::Colour fill, const juce::String& minimumText, const juce::String& maximumText)
        : title (titleText),
          minText (minimumText),
          maxText (maximumText)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Angles run clockwise from the top: 1.25 pi is the lower left, 2.75 pi the lower right, a
        // sweep of 270 degrees with the gap at the bottom. The final true stops a drag at the ends
        // instead of letting it wrap round.
        slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
        // Pixels of drag for the whole range.
        slider.setMouseDragSensitivity (220);
        slider.setScrollWheelEnabled (true);
        slider.addListener (this);
        slider.onRightClick = [this] (const juce::MouseEvent&)
        { return showMenu(); };
        addAndMakeVisible (slider);

        setUpValueLabel (valueLabel, slider);
        addAndMakeVisible (valueLabel);

        // No value change has been sent yet, so the read-out would stay empty without this.
        updateValueText();
    }

    Knob::~Knob()
    {
        slider.removeListener (this);
    }

    // Changes the slider announces arrive through sliderValueChanged. A value set without
    // notification, or a new text function on the slider, needs a call to this.
    void Knob::updateValueText()
    {
        showValueText (slider, valueLabel);
    }

    void Knob::setMarks (bool first, bool second)
    {
        if (first == firstMark && second == secondMark)
            return;

        firstMark = first;
        secondMark = second;
        repaint();
    }

    // Adds the knob's items to a menu of the caller's, numbered from firstItemId. menuItemChosen
    // wants an index from 0, so the caller subtracts that first id from the chosen one, as
    // showMenu does with 1.
    void Knob::addMenuItems (juce::PopupMenu& menu, int firstItemId)
    {
        if (onAddMenuItems != nullptr)
            onAddMenuItems (menu, firstItemId);
    }

    void Knob::menuItemChosen (int index)
    {
        if (onMenuItemChosen != nullptr)
            onMenuItemChosen (index);
    }

    // Tells whether a callback is there to add items, not whether it would add any.
    bool Knob::hasMenuItems()
    {
        return onAddMenuItems != nullptr;
    }

    // Returns false when no callback can fill the menu; KnobSlider::mouseDown then treats the
    // right press as an ordinary one.
    bool Knob::showMenu()
    {
        if (onAddMenuItems == nullptr)
            return false;

        juce::PopupMenu menu;
        menu.addSectionHeader (title);
        onAddMenuItems (menu, 1);

        // The menu opens asynchronously and this method returns before a choice is made. The knob
        // may be deleted meanwhile, hence the SafePointer. An id of 0 means the menu was
        // dismissed; id 3 becomes index 2.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (this),
                       [safe = juce::Component::SafePointer<Knob> (this)] (int id)
                       {
                           if (id > 0 && safe != nullptr && safe->onMenuItemChosen != nullptr)
                               safe->onMenuItemChosen (id - 1);
                       });
        return true;
    }

    void Knob::sliderValueChanged (juce::Slider*)
    {
        updateValueText();
    }

    void Knob::resized()
    {
        const auto middle = layOutRows (*this, valueLabel);
        const auto w = getWidth();
        // Keeps up to 12 px under the dial for the end texts. A knob of 80 by 110 has a middle of
        // 77 from y 18, so 65 are left for the dial; 74 % of the width gives a side of 59, placed
        // at (10, 21).
        const auto dialArea = middle.getHeight() - juce::jmin (middle.getHeight(), 12);
        const auto side = juce::jmax (0, juce::jmin (static_cast<int> (static_cast<float> (w) * 0.74f), dialArea));
        dial = { (w - side) / 2, middle.getY() + (dialArea - side) / 2, side, side };
        slider.setBounds (dial);
    }

    void Knob::paint (juce::Graphics& g)
    {
        const auto alpha = controlAlpha (*this);
        const auto dialArea = dial.toFloat();

        // The first ring drawn lies 2.5 px outside the dial and the next one 3 px further, which
        // leaves 1 px between the 2 px strokes. The distance grows only for a ring that is on, so
        // the second mark alone takes the inner place.
        auto expansion = 2.5f;
        const struct
        {
            bool on;
            juce::Colour colour;
        } rings[] = { { firstMark, P::knobMarkFirst }, { secondMark, P::knobMarkSecond } };

        for (const auto& ring : rings)
        {
            if (! ring.on)
                continue;

            g.setColour (ring.colour.withMultipliedAlpha (0.45f * alpha));
            g.drawEllipse (dialArea.expanded (expansion), 2.0f);
            expansion += 3.0f;
        }

        // Set after the rings, which leave their own colour on g; the title and the end texts both
        // rely on it.
        g.setColour (inkOnPanel (this, P::ink).withMultipliedAlpha (alpha));
        drawTitle (g, *this, title);

        // The end texts keep 2.5 px from the knob's edges and from the dial's centre line, so that
        // they stand apart from each other and from a neighbouring knob's by more than a word
        // space.
        constexpr auto edge = 2.5f, middle = 2.5f;
        const auto cx = dialArea.getCentreX();
        const auto d = dialArea.getWidth();
        // The end texts start 1 px above the dial's lower edge, beside the gap in its sweep. For a
        // dial 59 wide centred on 39.5 they aim at x 14.1 and 64.9.
        const auto b = dialArea.getY() + d - 1.0f;
        drawEndTexts (g, *this, { minText, maxText }, { cx - 0.43f * d, cx + 0.43f * d }, b,
                      { juce::Range<float> (edge, cx - middle), juce::Range<float> (cx + middle, static_cast<float> (getWidth()) - edge) });
    }

    //==============================================================================
    Fader::Fader (const juce::String& titleText, juce::Colour track, const juce::String& minimumText, const juce::String& maximumText)
        : title (titleText),
          minText (minimumText),
          maxText (maximumText)
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setColour (juce::Slider::trackColourId, track);
        slider.setScrollWheelEnabled (true);
        slider.addListener (this);
        addAndMakeVisible (slider);

        setUpValueLabel (valueLabel, slider);
        // Lets a long value be squeezed to 70 % of its width before it is cut short.
        valueLabel.setMinimumHorizontalScale (0.7f);
        addAndMakeVisible (valueLabel);

        updateValueText();
    }

    Fader::~Fader()
    {
        slider.removeListener (this);
    }

    void Fader::updateValueText()
    {
        showValueText (slider, valueLabel);
    }

    void Fader::sliderValueChanged (juce::Slider*)
    {
        updateValueText();
    }

    void Fader::resized()
    {
        const auto middle = layOutRows (*this, valueLabel);
        // A fixed strip at the left, which leaves the width beside it to the marks that paint
        // draws. One pixel stays free above the read-out, and jmin keeps the height from going
        // below 0 when there is no room.
        slider.setBounds (2, middle.getY(), 26, middle.getHeight() - juce::jmin (middle.getHeight(), 1));
    }

    void Fader::paint (juce::Graphics& g)
    {
        const auto alpha = controlAlpha (*this);
        const auto ink = inkOnPanel (this, P::ink).withMultipliedAlpha (alpha);

        g.setColour (ink);
        drawTitle (g, *this, title);

        const auto s = slider.getBounds();
        // Just right of the track's middle: 2 + 13 + 6 = 21. The tick runs from 21 to 25 and its
        // text starts at 27, with a width of 0 if the fader is narrower than that.
        const auto tx = s.getX() + s.getWidth() / 2 + 6;
        const struct
        {
            int y;
            // References to the fader's own strings, good only because the array does not outlive
            // this call. The maximum comes first, as a vertical slider has it at the top.
            const juce::String& text;
        } marks[] = { { s.getY() + 5, maxText }, { s.getBottom() - 5, minText } };

        for (const auto& mark : marks)
        {
            g.setColour (P::grooveDark);
            g.drawLine (static_cast<float> (tx), static_cast<float> (mark.y), static_cast<float> (tx + 4), static_cast<float> (mark.y), 1.0f);
            g.setColour (ink);
            drawFittedLabel (g, *this, mark.text, juce::Rectangle<int> (tx + 6, mark.y - 7, juce::jmax (getWidth() - tx - 6, 0), 14).toFloat(),
                             juce::Font (11.0f), juce::Justification::centredLeft);
        }
    }

    //==============================================================================
    bool KnobEdgeDrag::goesUnbounded (const Drag& drag)
    {
        // Only an ordinary drag of an enabled rotary slider qualifies. Velocity mode is left out
        // because juce::Slider switches to unbounded movement by itself there.
        if (! drag.rotary || ! drag.enabled || drag.velocityMode || drag.rightButtonDown)
            return false;
        if (drag.touch || drag.alreadyUnbounded || ! drag.displayArea.has_value())
            return false;

        // True once the pointer is in the outermost 3 px of the display, or beyond them. On a
        // display 1920 wide starting at 0, x 1916 still counts as inside and 1917 does not.
        return ! drag.displayArea->reduced (3).contains (drag.screenPosition);
    }

    void KnobEdgeDrag::mouseDrag (const juce::MouseEvent& e)
    {
        // Works as a listener on other components, so the event may come from something that is no
        // slider; that is ignored.
        auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent);
        if (slider == nullptr)
            return;

        const auto style = slider->getSliderStyle();
        const auto position = e.source.getScreenPosition().roundToInt();

        Drag drag;
        drag.rotary = style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
        drag.enabled = slider->isEnabled();
        drag.velocityMode = slider->getVelocityBasedMode();
        drag.rightButtonDown = e.mods.isRightButtonDown();
        drag.touch = e.source.isTouch();
        drag.alreadyUnbounded = e.source.isUnboundedMouseMovementEnabled();
        drag.screenPosition = position;
        // Without a display displayArea stays empty, and goesUnbounded then refuses.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (position))
            drag.displayArea = display->totalArea;

        // From here the drag goes on although the pointer can move no further on the screen. JUCE
        // ends this mode itself when the mouse button is released, so nothing here switches it
        // off.
        if (goesUnbounded (drag))
            e.source.enableUnboundedMouseMovement (true);
    }
}
