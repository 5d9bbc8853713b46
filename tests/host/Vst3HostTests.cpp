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

namespace
{
    /** The host's transport, moved on by each block. */
    class HostTransport final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override { return info; }

        void play (double ppq, double bpm)
        {
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
        }

        void advance (int samples, double rate)
        {
            if (info.getIsPlaying())
                info.setPpqPosition (*info.getPpqPosition() + samples * *info.getBpm() / 60.0 / rate);
        }

        PositionInfo info;
    };

    /** Sets one of the system's own parameters as a host does, from its normalised value. */
    void setOwnParameter (juce::AudioPluginInstance& plugin, const char* id, float normalised)
    {
        for (auto* parameter : plugin.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (withId->getParameterID() == hostIdOf (id))
                {
                    parameter->setValueNotifyingHost (normalised);
                    return;
                }
        ADD_FAILURE() << "no parameter " << id;
    }

    struct HostHeard
    {
        std::int64_t sample;
        int status, data1, data2;
        bool operator== (const HostHeard& o) const { return sample == o.sample && status == o.status && data1 == o.data1 && data2 == o.data2; }
    };

    void PrintTo (const HostHeard& h, std::ostream* os) { *os << "@" << h.sample << " " << std::hex << h.status << std::dec << " " << h.data1 << " " << h.data2; }
}

TEST_F (HostFixture, TheHostsNotesPassThroughToItsMidiOutputAtTheirSamples)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    setOwnParameter (*plugin, "incomingMidi", 2.0f / 3.0f);   // "Pass through"
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    std::vector<HostHeard> heard;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        midi.clear();
        if (block == 1)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
        }
        plugin->processBlock (buffer, midi);
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            if (message.isNoteOnOrOff())
                heard.push_back ({ block * 512 + m.samplePosition, message.isNoteOn() ? 0x90 : 0x80, message.getNoteNumber(),
                                   message.isNoteOn() ? message.getVelocity() : 0 });
        }
    }
    EXPECT_EQ (heard, (std::vector<HostHeard> { { 522, 0x90, 60, 100 }, { 812, 0x80, 60, 0 } }));
    plugin->releaseResources();
}

TEST_F (HostFixture, TheKickFollowsTheHostsTransportThroughTheBundle)
{
    auto plugin = load (48000.0, 500);
    ASSERT_NE (plugin, nullptr);
    HostTransport transport;
    plugin->setPlayHead (&transport);
    setOwnParameter (*plugin, "previewOn", 0.0f);
    setOwnParameter (*plugin, "kickOn", 1.0f);
    setOwnParameter (*plugin, "kickDecay", 0.0f);   // the shortest kick
    plugin->prepareToPlay (48000.0, 500);
    transport.play (0.0, 120.0);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 500);
    juce::AudioBuffer<float> recorded (1, 48000);
    juce::MidiBuffer midi;
    for (int block = 0; block < 96; ++block)
    {
        buffer.clear();
        midi.clear();
        plugin->processBlock (buffer, midi);
        recorded.copyFrom (0, block * 500, buffer, 0, 0, 500);
        transport.advance (500, 48000.0);
    }
    plugin->setPlayHead (nullptr);

    EXPECT_GT (recorded.getMagnitude (0, 0, 240), 0.01f) << "a kick on the first beat";
    EXPECT_LT (recorded.getMagnitude (0, 23800, 200), 1.0e-5f) << "silence before the second";
    EXPECT_GT (recorded.getMagnitude (0, 24000, 240), 0.01f) << "a kick on the second beat, half a second on";
    plugin->releaseResources();
}

TEST_F (HostFixture, ReportsTheBoardsLatencySoThatTheHostCanCompensateIt)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);   // the board starts off

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;

    // The plug-in looks at its board every 20 ms and tells the host; the host hears of it on
    // its message thread.
    const auto latencyAfter = [&] (const char* id, float normalised, int expected) {
        setOwnParameter (*plugin, id, normalised);
        for (int wait = 0; wait < 200 && plugin->getLatencySamples() != expected; ++wait)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        return plugin->getLatencySamples();
    };

    // The board's default oversampling is 4x: one chain is 60 samples late, two chains 120.
    EXPECT_EQ (latencyAfter ("stompOn", 1.0f, 60), 60);
    EXPECT_EQ (latencyAfter ("stompSplit", 0.5f, 120), 120);   // slots 1-3 before the filter
    EXPECT_EQ (latencyAfter ("stompOn", 0.0f, 0), 0);
    plugin->releaseResources();
}
