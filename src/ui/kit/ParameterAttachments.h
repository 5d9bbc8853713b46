// The bindings of panel controls to the processor's parameters. Each lookup of an id the tree
// does not hold gives no binding, and the control stays unbound. Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace qarn::ui
{
    /** The slider bound to the parameter, or null when the tree has no such id. */
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    makeSliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& slider);

    /** The button's toggle state bound to the parameter, or null when the tree has no such id. */
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
    makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button);

    /** The box bound to a choice parameter with the tree's undo manager, or null when the tree
        has no such id. The box shows the parameter's value at once. */
    std::unique_ptr<juce::ComboBoxParameterAttachment>
    makeComboAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& box);

    /** A binding that reports the parameter's plain value to onValue, once at once and then on
        every change (on the message thread), and sets it as complete gestures; null when the tree
        has no such id. */
    std::unique_ptr<juce::ParameterAttachment>
    makeParameterAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                             std::function<void (float plainValue)> onValue);
}
