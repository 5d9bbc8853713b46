// The board knob, text toggle, meter and the board's help texts.
#include "ui/sound/stomp/BoardControls.h"

#include "sound/stomp/BoardParams.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/ParameterAttachments.h"
#include "ui/sound/stomp/BoardLookAndFeel.h"

#include <cmath>

namespace stomp::ui
{
    using qarn::ui::drawFittedLabel;
    using qarn::ui::TextFit;

    namespace
    {
        // Clamps the index, so that the table read stays in range: 45 reads row 39 and -1 reads
        // row 0.
        const BoardParamSpec& rowOf (int index)
        {
            return boardParamTable[static_cast<size_t> (juce::jlimit (0, boardRow::count - 1, index))];
        }

    }

    const BoardParamSpec* boardRowOf (int index)
    {
        return index >= 0 && index < boardRow::count ? &boardParamTable[static_cast<size_t> (index)] : nullptr;
    }

    juce::String boardHelpText (int index)
    {
        // The clamp is the same as in rowOf(), so the default branch names the row that was
        // switched on.
        switch (juce::jlimit (0, boardRow::count - 1, index))
        {
        case boardRow::input:
            return "Input: the level going into the first pedal in use. Turn it up to drive the pedals harder";
        case boardRow::output:
            return "Output: the level leaving the board (after the last pedal in use), after Mix";
        case boardRow::mix:
            return "Mix: 0 % is the untouched signal, 100 % is the board only. In between, both, in step with each other. "
                   "With pedals on both sides of the filter, each side is mixed on its own";
        case boardRow::lowKeep:
            return "Low Keep: everything below this frequency goes round the pedals and stays clean, so the bass keeps its "
                   "weight however hard the board is driven. All the way down: off";
        case boardRow::gate:
            return "Gate: shuts the board between notes. It listens to the clean signal, so even pedals that hiss or howl "
                   "go silent when the synth does. Set it just above the noise. All the way down: off";
        case boardRow::limiter:
            return "Limiter: a safety net on the board's output, just under 0 dB. It leaves anything quieter untouched and "
                   "adds no latency. The button turns red while it is holding the level down. Off: nothing stops the peaks";
        case boardRow::dcBlock:
            return "DC Block: takes away any offset a pedal leaves (a lopsided pedal can push the whole wave off centre), "
                   "so it does not eat the next pedal's headroom or reach the output. Leave it on unless you want that "
                   "lopsidedness";
        case boardRow::oversampling:
            return "Oversampling for the whole board: higher means less aliasing from the distortion, more CPU and a little "
                   "more latency (reported to the host). Not automatable";
        case boardRow::on:
            return "The pedalboard in the synth's path, or not (its settings kept). Not automatable: it changes the latency";
        case boardRow::split:
            return "How many slots, from the left, run before the synth's filter (the FILTER bar). None: every pedal after "
                   "the filter, as pedals after a 303. Not automatable: it changes the latency";
        default:
            return rowOf (index).name;
        }
    }

    //==============================================================================
    Knob::Knob (Host& boardHost, int boardIndex, const juce::String& labelText)
        : host (boardHost),
          index (boardIndex),
          label (labelText)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // No text box: paint() draws the value itself, from the text that pollValue() keeps.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        setHelpText (boardHelpText (index));
        // Stored as a signed int because a juce::var holds no unsigned 32-bit value. An opaque
        // colour turns negative here, and drawRotarySlider() casts the same bits back.
        slider.getProperties().set (arcColourProperty(), static_cast<int> (BoardPalette::accent.getARGB()));
        // An index outside the table gives a knob without title, attachment or double-click value,
        // rather than one bound to the wrong parameter.
        if (const auto* row = boardRowOf (index))
        {
            slider.setTitle (row->name);
            attachment = qarn::ui::makeSliderAttachment (host.valueTreeState(), row->id, slider);
            // Set after the attachment is made, so that the row's default and the Alt-click are
            // the settings that stay in force.
            slider.setDoubleClickReturnValue (true, row->defaultValue, juce::ModifierKeys::altModifier);
        }
        // The flag follows the drag, during which the attachment holds a change gesture open; the
        // destructor needs to know about it.
        slider.onDragStart = [this]
        { dragging = true; };
        slider.onDragEnd = [this]
        { dragging = false; };
        addAndMakeVisible (slider);
        setSize (60, 84);
    }

    Knob::~Knob()
    {
        // The attachment is declared after the slider and so is destroyed before it. It can no
        // longer hear the drag end, so the gesture is closed here, while the host reference and
        // index are still at hand.
        if (dragging)
            if (auto* parameter = host.parameter (index))
                parameter->endChangeGesture();
    }

    void Knob::pollValue()
    {
        const auto* parameter = host.parameter (index);
        if (parameter == nullptr)
            return;
        const auto text = parameter->getCurrentValueAsText();
        // The texts are compared, not the values: a move too small to change the displayed digits
        // costs no repaint.
        if (text != valueText)
        {
            valueText = text;
            repaint();
        }
    }

    void Knob::setLabel (const juce::String& text)
    {
        if (text == label)
            return;
        label = text;
        repaint();
    }

    void Knob::setHelpText (const juce::String& text)
    {
        // The suffix brings its own full stop, which is why the texts of boardHelpText() end
        // without one.
        slider.setTooltip (text + ".  Double-click: back to the default");
    }

    void Knob::setArcColour (juce::Colour colour)
    {
        const juce::var value (static_cast<int> (colour.getARGB()));
        // The comparison is between integers in the form the constructor stored, so setting the
        // same colour again repaints nothing.
        if (slider.getProperties()[arcColourProperty()] == value)
            return;
        slider.getProperties().set (arcColourProperty(), value);
        slider.repaint();
    }

    void Knob::resized()
    {
        // The label takes the top 14 px and the value text the bottom 14, the dial gets the rest.
        // At 60 x 84 the dial is 84 - 14 - 14 = 56 high and min(56, 60) + 4 = 60 wide, at x 0.
        const auto w = getWidth(), h = getHeight();
        const auto top = juce::jmin (h, 14);
        // When height runs short the value strip shrinks with what is left, so the dial reaches 0
        // but not below: a height of 20 gives 20 - 14 - 6 = 0.
        const auto dial = h - top - juce::jmin (h - top, 14);
        const auto width = juce::jmin (dial, w) + 4;
        slider.setBounds ((w - width) / 2, top, width, dial);
    }

    void Knob::paint (juce::Graphics& g)
    {
        const auto w = getWidth(), h = getHeight();
        // A knob without a pedal keeps its texts readable: the label grey for both, where muted
        // on the card would be too faint at the board's scale; the greyed dial shows it is off.
        const auto enabled = isEnabled();
        const juce::Font font (11.5f);
        TextFit fit;
        fit.minimumHorizontalScale = 0.8f;
        g.setColour (BoardPalette::labelText);
        drawFittedLabel (g, *this, label, juce::Rectangle<int> (0, 0, w, 14).toFloat(), font, juce::Justification::centred, fit);
        g.setColour (enabled ? BoardPalette::text.withAlpha (0.85f) : BoardPalette::labelText);
        fit.minimumHorizontalScale = 0.75f;
        // This is the strip that resized() leaves free below the dial. It stays blank until the
        // first pollValue() has fetched a text.
        drawFittedLabel (g, *this, valueText, juce::Rectangle<int> (0, h - 14, w, 14).toFloat(), font, juce::Justification::centred, fit);
    }

    //==============================================================================
    ToggleText::ToggleText (Host& host, int index, const juce::String& caption)
        : juce::TextButton (caption)
    {
        // The click must flip the toggle state, since the attachment writes that state to the
        // parameter.
        setClickingTogglesState (true);
        setTooltip (boardHelpText (index));
        if (const auto* row = boardRowOf (index))
        {
            setTitle (row->name);
            attachment = qarn::ui::makeButtonAttachment (host.valueTreeState(), row->id, *this);
        }
    }

    ToggleText::~ToggleText() = default;

    //==============================================================================
    Meter::Meter (std::function<float()> levelSource, float rangeDb)
        : source (std::move (levelSource)),
          range (rangeDb)
    {
    }

    Meter::~Meter() = default;

    void Meter::tick()
    {
        auto target = source != nullptr ? source() : -120.0f;
        // NaN and both infinities count as silence. A NaN kept in the shown level would spoil the
        // comparisons of later ticks.
        if (! std::isfinite (target))
            target = -120.0f;
        // From -6 dB with a source at -20 the bar goes to -7.5, then -9, and so on; with a source
        // at -3 it goes to -3 at once.
        const auto next = juce::jmax (shown - 1.5f, target);
        // The shown level is left as it was, so a slow creep adds up against it and is drawn once
        // it passes 0.05 dB.
        if (std::abs (next - shown) <= 0.05f)
            return;
        shown = next;
        repaint();
    }

    void Meter::paint (juce::Graphics& g)
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setColour (BoardPalette::track);
        g.fillRoundedRectangle (bounds, 2.0f);

        // With a range of 48, -12 dB gives (48 - 12) / 48 = 0.75, so a bar 56 px high starts 14 px
        // from the top. The test keeps a range of 0 from dividing.
        const auto fraction = range > 0.0f ? juce::jlimit (0.0f, 1.0f, (shown + range) / range) : 0.0f;
        const auto top = (1.0f - fraction) * bounds.getHeight();
        // The colour follows the falling bar, not the source, so a short peak stays visible: after
        // +6 dB the bar is red until the fifth tick takes it to -1.5.
        g.setColour (shown > -0.5f ? BoardPalette::red : BoardPalette::green);
        g.fillRoundedRectangle (0.0f, top, bounds.getWidth(), juce::jmax (bounds.getHeight() - top, 0.0f), 2.0f);
    }
}
