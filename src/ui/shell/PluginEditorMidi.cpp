// The editor window's MIDI control of on-screen controls.
#include "ui/shell/PluginEditor.h"

#include "midimap/LearnTargets.h"
#include "midimap/ui/MidiMapOverlay.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    /** The control and every parent up to the window are enabled. */
    bool isEnabledUpTo (const juce::Component& control, const juce::Component& window)
    {
        // The window itself is still tested before the loop stops at it.
        for (auto* c = &control; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isEnabled())
                return false;
            if (c == &window)
                break;
        }
        return true;
    }

    /** The slider a control drives: itself, or a knob's inner slider. */
    juce::Slider* sliderOf (juce::Component& control)
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            return slider;
        if (auto* knob = dynamic_cast<qarn::ui::Knob*> (&control))
            return &knob->slider;
        return nullptr;
    }
}

void VantorelAudioProcessorEditor::midiControl (const juce::String& target, float value, bool press)
{
    if (midiMapOverlay != nullptr)
        return;
    // A value outside 0-1 (or not a number) is no controller value.
    if (! (value >= 0.0f && value <= 1.0f))
        return;

    juce::Array<juce::Component*> marked;
    qarn::ui::midi::collectMidiTargets (*this, marked);
    juce::Component* control = nullptr;
    // The loop runs to the end, so if two controls carry the same target the last one collected
    // wins.
    for (auto* c : marked)
        if (c->getProperties()[qarn::ui::midi::midiTargetProperty()].toString() == target)
            control = c;
    if (control == nullptr || ! isEnabledUpTo (*control, *this))
        return;

    // This test comes first, so a control with its own MIDI handling is never driven as a plain
    // slider, button or box.
    if (auto* own = dynamic_cast<qarn::ui::midi::Controllable*> (control))
    {
        own->setFromMidi (value, press);
        return;
    }

    if (auto* slider = sliderOf (*control))
    {
        if (midiSlider.getComponent() != slider)
        {
            // The previous slider's gesture must end before midiSlider changes, because
            // endMidiGesture() calls onDragEnd on whatever midiSlider holds and then clears it.
            endMidiGesture();
            midiSlider = slider;
            if (slider->onDragStart)
                slider->onDragStart();
        }
        // Each value renews the time stamp, so the gesture stays open until values have stopped
        // for midiGestureEndMs; timerCallback() then ends it.
        lastMidiValueMs = processorRef.getClock().nowMs();
        startTimer (midiGestureTickMs);
        // The value is a share of the slider's travel, not of its range, so on a skewed slider 0.5
        // lands at mid-travel.
        slider->setValue (slider->proportionOfLengthToValue (static_cast<double> (value)), juce::sendNotificationSync);
        return;
    }

    if (auto* button = dynamic_cast<juce::Button*> (control))
    {
        if (press)
            button->triggerClick();
        return;
    }

    if (auto* box = dynamic_cast<juce::ComboBox*> (control))
    {
        juce::Array<int> ordinary;
        // Items with ids of 400 and up are left out of the sweep, so a controller cannot select
        // them.
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemId (i) < 400)
                ordinary.add (i);
        if (ordinary.isEmpty())
            return;
        // Spreads 0-1 evenly over the remaining items: with five, 0.6 gives 4 * 0.6 = 2.4, so
        // position 2, and 1.0 gives position 4.
        const auto k = ordinary.size() == 1 ? 0 : static_cast<int> (std::lround (static_cast<double> (ordinary.size() - 1) * value));
        const auto index = ordinary[k];
        if (index != box->getSelectedItemIndex())
            box->setSelectedItemIndex (index, juce::sendNotificationSync);
    }
}

void VantorelAudioProcessorEditor::timerCallback()
{
    // A slider deleted in mid-gesture leaves midiSlider null, and the timer is then stopped
    // without waiting.
    if (midiSlider != nullptr && processorRef.getClock().nowMs() - lastMidiValueMs < midiGestureEndMs)
        return;
    endMidiGesture();
}

void VantorelAudioProcessorEditor::endMidiGesture()
{
    stopTimer();
    if (auto* slider = midiSlider.getComponent())
        if (slider->onDragEnd)
            slider->onDragEnd();
    midiSlider = nullptr;
}
