// Parameter bindings that leave a control unbound when the tree lacks its id.
#include "ui/kit/ParameterAttachments.h"

namespace qarn::ui
{
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    makeSliderAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Slider& slider)
    {
        // JUCE's SliderAttachment looks the id up itself and, for an unknown one, would still give
        // a non-null object that binds nothing. Checking first lets the caller see from the
        // pointer whether the slider is bound.
        if (tree.getParameter (parameterId) == nullptr)
            return nullptr;
        return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
    }

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
    makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button)
    {
        if (tree.getParameter (parameterId) == nullptr)
            return nullptr;
        return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterId, button);
    }

    std::unique_ptr<juce::ComboBoxParameterAttachment>
    makeComboAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::ComboBox& box)
    {
        auto* parameter = tree.getParameter (parameterId);
        if (parameter == nullptr)
            return nullptr;
        // This attachment takes the parameter by reference, so the null check has to come first.
        // The tree's undo manager may be null; changes then go unrecorded.
        return std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, box, tree.undoManager);
    }

    std::unique_ptr<juce::ParameterAttachment>
    makeParameterAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                             std::function<void (float)> onValue)
    {
        auto* parameter = tree.getParameter (parameterId);
        if (parameter == nullptr)
            return nullptr;

        auto attachment = std::make_unique<juce::ParameterAttachment> (*parameter, std::move (onValue), tree.undoManager);
        // ParameterAttachment reports nothing on construction, so the first value is pushed here.
        // On the message thread onValue runs inside this call, before the caller holds the
        // returned pointer, so whatever it touches must already exist.
        attachment->sendInitialUpdate();
        return attachment;
    }
}
