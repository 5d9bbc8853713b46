// A processor that holds only a parameter tree with the processor's and the pedal board's
// parameter ids and ranges, for the preset tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qarn::test
{
    class TestParameterTree : public juce::AudioProcessor
    {
    public:
        TestParameterTree();

        juce::AudioProcessorValueTreeState tree;

        /** The parameter's current plain value. */
        float plain (const juce::String& id) const;

        /** Sets a parameter to a plain value, bypassing any preset code. */
        void setPlain (const juce::String& id, float value);

        //==============================================================================
        using juce::AudioProcessor::processBlock;
        const juce::String getName() const override { return "Test"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
}
