// The editor window of the processor.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VantorelAudioProcessor;

class VantorelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VantorelAudioProcessorEditor (VantorelAudioProcessor& owner);
    ~VantorelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    VantorelAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessorEditor)
};
