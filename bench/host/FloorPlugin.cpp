// The floor of a block through JUCE's VST3 wrappers: an instrument shaped as Vantorel is (MIDI in
// and out, one mono or stereo output, as many parameters of its own) whose block only clears its
// buffer. What it costs a host is what the two JUCE wrappers cost, with nothing of a plug-in's
// own in it.
#include <juce_audio_processors/juce_audio_processors.h>

#ifndef QARN_FLOOR_PARAMETERS
#error "QARN_FLOOR_PARAMETERS: the number of parameters of the plug-in it stands beside"
#endif

namespace
{
    class FloorProcessor final : public juce::AudioProcessor
    {
    public:
        FloorProcessor()
            : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
            for (int i = 0; i < QARN_FLOOR_PARAMETERS; ++i)
            {
                const auto id = "floor" + juce::String (i);
                addParameter (new juce::AudioParameterFloat (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.5f));
            }
        }

        const juce::String getName() const override { return "Vantorel Floor"; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return true; }
        bool isMidiEffect() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            const auto out = layouts.getMainOutputChannelSet();
            return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
        }

        void prepareToPlay (double, int) override {}
        void releaseResources() override {}

        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            buffer.clear();
            midi.clear();
        }

        bool hasEditor() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }

        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}

        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FloorProcessor();
}
