// The audio processor that the VST3 plug-in and the standalone program both host.
#include "processor/PluginProcessor.h"

#include "ui/shell/PluginEditor.h"

VantorelAudioProcessor::VantorelAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

VantorelAudioProcessor::~VantorelAudioProcessor() = default;

void VantorelAudioProcessor::prepareToPlay (double, int) {}

void VantorelAudioProcessor::releaseResources() {}

bool VantorelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::disabled())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void VantorelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* VantorelAudioProcessor::createEditor()
{
    return new VantorelAudioProcessorEditor (*this);
}

void VantorelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void VantorelAudioProcessor::setStateInformation (const void*, int) {}

// JUCE's wrappers call this to make the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantorelAudioProcessor();
}
