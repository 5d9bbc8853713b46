// Drag, wheel, typed entry, Alt-click, MIDI runs and painting of the number box.
#include "ui/pattern/NumberBox.h"

#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        // Quiet time in ms after the last MIDI value before the run of values counts as one
        // finished gesture.
        constexpr double midiGestureEndMs = 400.0;

        int clampValue (int v)
        {
            return juce::jlimit (0, 100, v);
        }

        // Leaves a 2 px rim of the well around the editor; a box smaller than 4 px gives an empty
        // size, not a negative one.
        juce::Rectangle<int> editorBounds (const juce::Component& box)
        {
            return { 2, 2, juce::jmax (box.getWidth() - 4, 0), juce::jmax (box.getHeight() - 4, 0) };
        }
    }

    // The initial value doubles as the default that an Alt-click restores.
    NumberBox::NumberBox (int initialValue, const platform::Clock& clockToUse)
        : value (initialValue),
          defaultValue (initialValue),
          clock (clockToUse)
    {
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    }

    // The editor's callbacks capture this box, so they are cleared before the editor goes: a focus
    // loss during its deletion must not call back into a box being destroyed.
    NumberBox::~NumberBox()
    {
        stopTimer();
        if (editor != nullptr)
        {
            editor->onReturnKey = nullptr;
            editor->onEscapeKey = nullptr;
            editor->onFocusLost = nullptr;
            editor.reset();
        }
    }

    // Common path of drag, wheel, typed and MIDI input. An unchanged value after clamping reports
    // nothing. The value is stored before the callback runs, and ctrlGesture, set by the input
    // that led here, decides whether onSetAll replaces onChange.
    void NumberBox::setValue (int newValue)
    {
        const auto v = clampValue (newValue);
        if (v == value)
            return;

        value = v;
        repaint();

        if (ctrlGesture && onSetAll != nullptr)
            onSetAll (value);
        else if (onChange != nullptr)
            onChange (value);
    }

    // Same clamp and repaint as setValue, but no callback, so a caller can show a value without it
    // being reported back as an edit.
    void NumberBox::setValueSilently (int newValue)
    {
        const auto v = clampValue (newValue);
        if (v == value)
            return;

        value = v;
        repaint();
    }

    void NumberBox::setDimmed (bool shouldBeDimmed)
    {
        if (dimmed == shouldBeDimmed)
            return;

        dimmed = shouldBeDimmed;
        repaint();
    }

    // Also false when onSetAll is unset, so while ctrlGesture is true mouseDown can call onSetAll
    // without a null check.
    bool NumberBox::ctrlHeld (const juce::MouseEvent& e) const
    {
        return e.mods.isCommandDown() && onSetAll != nullptr;
    }

    //==============================================================================
    void NumberBox::mouseDown (const juce::MouseEvent& e)
    {
        if (! isEnabled() || editor != nullptr)
            return;

        ctrlGesture = ctrlHeld (e);

        if (e.mods.isAltDown() && ! e.mods.isShiftDown())
        {
            if (ctrlGesture)
            {
                // Goes round setValue, which returns early when this box already holds the
                // default; the others must still receive it.
                value = clampValue (defaultValue);
                repaint();
                onSetAll (value);
            }
            else
            {
                setValue (defaultValue);
            }
            // No drag is armed, so moving the mouse after an Alt-click changes nothing.
            return;
        }

        // The press alone sends the current value to all, before any movement.
        if (ctrlGesture)
            onSetAll (value);

        dragStartValue = value;
        dragging = true;
        gestureStarted = false;
    }

    // The target comes from the whole distance since the press, not from the last event, so
    // rounding errors don't add up. 10 px up gives 10 / 2 = 5 units, or with Shift 10 / 8 = 1.25,
    // rounded to 1. Alt with Shift keeps the 2 px rate.
    void NumberBox::mouseDrag (const juce::MouseEvent& e)
    {
        if (! dragging)
            return;

        const auto pixelsPerUnit = e.mods.isShiftDown() && ! e.mods.isAltDown() ? 8.0 : 2.0;
        // Screen y grows downwards, so the sign is turned to make an upward drag raise the value.
        const auto pixelsUp = -juce::roundToInt (e.position.y - e.mouseDownPosition.y);
        const auto units = static_cast<int> (std::lround (static_cast<double> (pixelsUp) / pixelsPerUnit));
        const auto target = dragStartValue + units;

        // The gesture opens only once the target leaves the current value, so a plain click
        // produces no start or end callback.
        if (! gestureStarted)
        {
            if (target == value)
                return;

            gestureStarted = true;
            if (onGestureStart != nullptr)
                onGestureStart();
        }

        setValue (target);
    }

    void NumberBox::mouseUp (const juce::MouseEvent&)
    {
        if (! dragging)
            return;

        dragging = false;
        if (gestureStarted)
        {
            gestureStarted = false;
            if (onGestureEnd != nullptr)
                onGestureEnd();
        }
    }

    void NumberBox::mouseDoubleClick (const juce::MouseEvent& e)
    {
        // Remembered until the edit is committed: text typed after a Ctrl double-click goes
        // through setValue to onSetAll.
        ctrlGesture = ctrlHeld (e);
        if (isEnabled())
            beginTextEdit();
    }

    void NumberBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    {
        if (! isEnabled() || editor != nullptr)
        {
            juce::Component::mouseWheelMove (e, wheel);
            return;
        }

        ctrlGesture = ctrlHeld (e);

        // The larger axis wins; horizontal movement counts with its sign reversed.
        const auto delta = std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;
        const auto d = delta * 7.0f + wheelRemainder;
        wheelRemainder = d;

        // Only whole units are applied and the fraction is carried over, so that small trackpad
        // steps still add up. Two events of 0.1 give 0.7, no change, then 1.4: one unit, with 0.4
        // kept.
        const auto n = static_cast<int> (d);
        if (n == 0)
            return;

        wheelRemainder = d - static_cast<float> (n);
        setValue (value + n);
    }

    //==============================================================================
    void NumberBox::beginTextEdit()
    {
        if (editor != nullptr)
            return;

        editor = std::make_unique<juce::TextEditor>();
        editor->setJustification (juce::Justification::centred);
        editor->setInputRestrictions (3, "0123456789");
        editor->setFont (juce::Font (15.0f));
        editor->setColour (juce::TextEditor::backgroundColourId, PanelPalette::numberWell);
        editor->setColour (juce::TextEditor::textColourId, PanelPalette::amber);
        editor->setColour (juce::TextEditor::outlineColourId, PanelPalette::amber.withAlpha (0.6f));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, PanelPalette::amber);
        editor->setText (juce::String (value), false);
        editor->selectAll();
        editor->onReturnKey = [this]
        { endTextEdit (true); };
        editor->onEscapeKey = [this]
        { endTextEdit (false); };
        editor->onFocusLost = [this]
        { endTextEdit (false); };

        addAndMakeVisible (*editor);
        editor->setBounds (editorBounds (*this));
        repaint();
        if (editor->isShowing())
            editor->grabKeyboardFocus();
    }

    // Hides the editor at once and deletes it later. The visibility test makes a second call
    // harmless, such as a focus loss brought on by the hiding itself. Until the deletion, editor
    // stays non-null, so no new edit can begin.
    void NumberBox::endTextEdit (bool commit)
    {
        if (editor == nullptr || ! editor->isVisible())
            return;

        const auto text = editor->getText();
        editor->setVisible (false);

        // The editor may be inside its own callback here; it is deleted once that has returned.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<NumberBox> (this)]
                                         {
            // The box may be gone, or the editor already deleted, by the time this message runs.
            if (safe == nullptr || safe->editor == nullptr || safe->editor->isVisible())
                return;
            safe->editor->onFocusLost = nullptr;
            safe->editor.reset();
            safe->repaint(); });

        // Empty text keeps the old value; three digits allow up to 999, which setValue clamps to
        // 100.
        if (commit && text.isNotEmpty())
            setValue (text.getIntValue());
        repaint();
    }

    //==============================================================================
    void NumberBox::setFromMidi (float midiValue, bool)
    {
        // NaN is turned away because it has no meaningful rounding to an integer.
        if (! isEnabled() || std::isnan (midiValue))
            return;

        // The first value of a run opens the gesture; later ones join it until timerCallback
        // closes it.
        if (! midiGesture)
        {
            midiGesture = true;
            if (onGestureStart != nullptr)
                onGestureStart();
        }

        // A Ctrl gesture made earlier by mouse must not send MIDI values to onSetAll. The 0..1
        // input maps to 0..100, so 0.504 becomes 50.
        ctrlGesture = false;
        setValue (juce::roundToInt (juce::jlimit (0.0f, 1.0f, midiValue) * 100.0f));

        lastMidiMs = clock.nowMs();
        // Each value restarts the countdown, so a steady stream stays one gesture.
        startTimer (static_cast<int> (midiGestureEndMs));

        if (onMidiChange != nullptr)
            onMidiChange();
    }

    void NumberBox::timerCallback()
    {
        // The clock decides, not the timer: if only 150 ms have passed, the timer is set again for
        // the remaining 250. Rounding up with a minimum of 1 avoids a zero interval.
        const auto waited = clock.nowMs() - lastMidiMs;
        if (midiGesture && waited < midiGestureEndMs)
        {
            startTimer (juce::jmax (1, static_cast<int> (std::ceil (midiGestureEndMs - waited))));
            return;
        }

        stopTimer();
        if (midiGesture)
        {
            midiGesture = false;
            if (onGestureEnd != nullptr)
                onGestureEnd();
        }
    }

    //==============================================================================
    void NumberBox::resized()
    {
        if (editor != nullptr)
            editor->setBounds (editorBounds (*this));
    }

    void NumberBox::enablementChanged()
    {
        // Disabling the box during typing discards the text.
        if (! isEnabled())
            endTextEdit (false);
        repaint();
    }

    void NumberBox::paint (juce::Graphics& g)
    {
        const auto enabled = isEnabled();
        const juce::Rectangle<float> field (1.0f, 1.0f, static_cast<float> (juce::jmax (getWidth() - 2, 0)),
                                            static_cast<float> (juce::jmax (getHeight() - 2, 0)));

        g.setColour (enabled ? PanelPalette::numberWell : PanelPalette::numberWellDisabled);
        g.fillRoundedRectangle (field, 3.0f);

        // A visible editor shows the text itself; a hidden one awaiting deletion doesn't stop the
        // value being drawn.
        if (editor != nullptr && editor->isVisible())
            return;

        auto colour = PanelPalette::numberTextDisabled;
        if (enabled)
            colour = dimmed ? PanelPalette::amber.withMultipliedSaturation (0.15f).withAlpha (0.45f) : PanelPalette::amber;

        // At most 15 and 4 less than the field, but never below the smallest readable size while
        // the field holds it: the lanes' boxes are small at the smallest window.
        const auto size = juce::jmin (field.getHeight(), juce::jmax (smallestTextHeight, juce::jmin (field.getHeight() - 4.0f, 15.0f)));
        // A field 24 high gets size 15, the cap. The 0.1 floor below keeps the font height
        // positive when the field has no height.
        g.setColour (colour);
        drawFittedLabel (g, *this, enabled ? juce::String (value) : juce::String ("-"), field, juce::Font (juce::jmax (0.1f, size)),
                         juce::Justification::centred);
    }
}
