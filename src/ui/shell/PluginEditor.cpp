// The editor window of the processor.
#include "ui/shell/PluginEditor.h"

#include "processor/PluginProcessor.h"

VantorelAudioProcessorEditor::VantorelAudioProcessorEditor (VantorelAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner)
{
    setSize (640, 360);
}

VantorelAudioProcessorEditor::~VantorelAudioProcessorEditor() = default;

void VantorelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2d31));
    g.setColour (juce::Colours::white);
    g.setFont (20.0f);
    g.drawFittedText ("Vantorel", getLocalBounds(), juce::Justification::centred, 1);
}
