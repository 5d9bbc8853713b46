// The bundle as a host sees it: what it says it is, that it processes, that its state moves.
#include "HostFixture.h"

#include <map>
#include <set>
#include <vector>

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

namespace
{
    // The VST3 wrapper names each parameter by the hash of its string id, top bit cleared.
    juce::String hostIdOf (const char* id)
    {
        const auto hash = static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7fffffffu;
        return juce::String (hash);
    }

    const char* const ownParameterIds[] = {
        "waveform", "glide", "cutoff", "resonance", "envAmount", "decay", "accent", "level", "tempo",
        "previewOn", "kickOn", "kickStyle", "kickLevel", "oscRetrigger", "outInvert", "playPattern",
        "midiOut", "midiOutChannel", "incomingMidi", "kickDecay", "midiOutStyle", "fxDistOn", "fxDrive",
        "fxDistTone", "fxDistMix", "fxDelayOn", "fxDelayTime", "fxDelayFeedback", "fxDelayMix",
        "fxDelayTone", "fxDelayHighPass", "fxDelayPingPong", "fxDistType", "fxDistPre", "fxBypass", "eqOn",
        "eqLowCut", "eqHighCut", "eqLowShelfFreq", "eqLowShelfGain", "eqMidFreq", "eqMidGain", "eqMidQ",
        "eqHighShelfFreq", "eqHighShelfGain",
        // The pedal board's, after the processor's own.
        "stompSlot1Type", "stompSlot1On", "stompSlot1Drive", "stompSlot1Char", "stompSlot1Level",
        "stompSlot2Type", "stompSlot2On", "stompSlot2Drive", "stompSlot2Char", "stompSlot2Level",
        "stompSlot3Type", "stompSlot3On", "stompSlot3Drive", "stompSlot3Char", "stompSlot3Level",
        "stompSlot4Type", "stompSlot4On", "stompSlot4Drive", "stompSlot4Char", "stompSlot4Level",
        "stompSlot5Type", "stompSlot5On", "stompSlot5Drive", "stompSlot5Char", "stompSlot5Level",
        "stompSlot6Type", "stompSlot6On", "stompSlot6Drive", "stompSlot6Char", "stompSlot6Level",
        "stompInput", "stompOutput", "stompMix", "stompLowKeep", "stompGate", "stompLimiter", "stompDcBlock",
        "stompOversampling", "stompOn", "stompSplit",
    };

    /** The system's own parameters by their host ids. */
    std::map<juce::String, juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
    {
        std::set<juce::String> wanted;
        for (const auto* id : ownParameterIds)
            wanted.insert (hostIdOf (id));

        std::map<juce::String, juce::AudioProcessorParameter*> byHostId;
        for (auto* parameter : plugin.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (wanted.count (withId->getParameterID()) != 0)
                    byHostId[withId->getParameterID()] = parameter;
        return byHostId;
    }
}

TEST_F (HostFixture, ListsItsOwnParametersInOrderAtTheirDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The wrapper adds hidden MIDI CC parameters for a plug-in with MIDI input; the system's own
    // are counted by id.
    std::map<juce::String, juce::AudioProcessorParameter*> byHostId;
    std::vector<juce::String> ownInHostOrder;
    std::set<juce::String> wanted;
    for (const auto* id : ownParameterIds)
        wanted.insert (hostIdOf (id));

    for (auto* parameter : plugin->getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (wanted.count (withId->getParameterID()) != 0)
            {
                byHostId[withId->getParameterID()] = parameter;
                ownInHostOrder.push_back (withId->getParameterID());
            }

    std::vector<juce::String> expectedOrder;
    for (const auto* id : ownParameterIds)
        expectedOrder.push_back (hostIdOf (id));
    ASSERT_EQ (ownInHostOrder.size(), std::size (ownParameterIds));
    EXPECT_EQ (ownInHostOrder, expectedOrder);

    for (auto& [hostId, parameter] : byHostId)
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);

    const struct { const char* id; const char* text; } defaults[] = {
        { "waveform", "Saw" }, { "glide", "60 ms" }, { "tempo", "120 BPM" }, { "level", "-6 dB" },
        { "kickStyle", "909" }, { "fxDelayTime", "1/8D" }, { "fxDistType", "soft clip" },
        { "fxDelayHighPass", "50 Hz" }, { "fxDelayTone", "4.6 kHz" },
        { "stompSlot1Type", "Empty" }, { "stompSlot6Level", "0.0 dB" }, { "stompLowKeep", "Off" },
        { "stompOversampling", "4x" }, { "stompOn", "Off" }, { "stompSplit", "none" },
    };
    for (const auto& d : defaults)
    {
        SCOPED_TRACE (d.id);
        auto* parameter = byHostId[hostIdOf (d.id)];
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 64), d.text);
    }
    EXPECT_EQ (byHostId[hostIdOf ("cutoff")]->getName (64), "Cutoff");
    EXPECT_TRUE (byHostId[hostIdOf ("cutoff")]->getText (byHostId[hostIdOf ("cutoff")]->getDefaultValue(), 64).endsWith ("Hz"));
}

TEST_F (HostFixture, ReportsTheBoardsLatencySoThatTheHostCanCompensateIt)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);   // the board starts off

    auto byHostId = ownParameters (*plugin);
    auto* on = byHostId[hostIdOf ("stompOn")];
    auto* split = byHostId[hostIdOf ("stompSplit")];
    ASSERT_NE (on, nullptr);
    ASSERT_NE (split, nullptr);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;

    // The plug-in looks at its board every 20 ms and tells the host; the host hears of it on
    // its message thread.
    const auto latencyAfter = [&] (juce::AudioProcessorParameter* parameter, float normalised, int expected) {
        parameter->setValueNotifyingHost (normalised);
        for (int wait = 0; wait < 200 && plugin->getLatencySamples() != expected; ++wait)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return plugin->getLatencySamples();
    };

    // The board's default oversampling is 4x: one chain is 60 samples late, two chains 120.
    EXPECT_EQ (latencyAfter (on, 1.0f, 60), 60);
    EXPECT_EQ (latencyAfter (split, 0.5f, 120), 120);   // slots 1-3 before the filter
    EXPECT_EQ (latencyAfter (on, 0.0f, 0), 0);
    plugin->releaseResources();
}
