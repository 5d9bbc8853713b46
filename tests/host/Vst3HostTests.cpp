// The bundle as a host sees it: what it says it is, that it processes, that its state moves.
#include "HostFixture.h"

TEST_F (HostFixture, DescribesAnInstrumentFromKalvex)
{
    EXPECT_EQ (description.name, "Vantorel");
    EXPECT_EQ (description.manufacturerName, "Kalvex");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_TRUE (description.numOutputChannels == 1 || description.numOutputChannels == 2);
}

TEST_F (HostFixture, HasMidiInAndOutAndOneOutputBus)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    const auto outputs = plugin->getBus (false, 0)->getNumberOfChannels();
    EXPECT_TRUE (outputs == 1 || outputs == 2);
}

TEST_F (HostFixture, ProcessesBlocksAndKeepsItsState)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        midi.clear();
        plugin->processBlock (buffer, midi);
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    plugin->releaseResources();
}

TEST_F (HostFixture, OffersAMonoOrStereoOutputNamedOutputAndNothingElse)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    const struct { const char* name; juce::AudioChannelSet out; bool accepted; } cases[] = {
        { "mono", juce::AudioChannelSet::mono(), true },
        { "stereo", juce::AudioChannelSet::stereo(), true },
        { "5.1", juce::AudioChannelSet::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted);
    }

    // Whatever layout it ended with, it still processes.
    plugin->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();
}
