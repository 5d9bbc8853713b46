// The bundle as a host sees it: what it says it is, that it processes, that its state moves.
#include "HostFixture.h"
#include "support/HostChangeCounter.h"

#include <map>
#include <set>
#include <vector>

// Tests the built bundle from the host's side, through the hosting classes and not the processor's
// own. The early tests look at the description, buses and parameters; the later ones run audio and
// MIDI against a moving transport, restore sessions, follow the latency and open the editor.
// Sessions with chosen content are made by saving an instance, unpacking the plug-in's XML from
// the host's state, editing it, packing it again and loading the result. Tests that process audio
// call prepareToPlay before the first block and releaseResources after the last.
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
    // The argument true asks for input buses and false for output buses. The output count is
    // asserted, not just expected, because bus 0 is dereferenced below.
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
        // processBlock works in place and also returns the plug-in's MIDI output in the same
        // buffer. Without the clearing, the output of one block would go in as the input of the
        // next.
        buffer.clear();
        midi.clear();
        plugin->processBlock (buffer, midi);
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // The state goes back into the instance it came from while that is still prepared. What a
    // restore brings back is compared in
    // ASavedProjectOpensInAFreshInstanceWithEverythingEqualAndUnmodified.
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    plugin->releaseResources();
}

TEST_F (HostFixture, OffersAMonoOrStereoOutputNamedOutputAndNothingElse)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");

    const struct
    {
        const char* name;
        juce::AudioChannelSet out;
        bool accepted;
    } cases[] = {
        { "mono", juce::AudioChannelSet::mono(), true },
        { "stereo", juce::AudioChannelSet::stereo(), true },
        { "5.1", juce::AudioChannelSet::create5point1(), false },
    };
    // The layouts are tried in turn on one instance, so 5.1 is asked for after mono and stereo
    // have been set. No input bus is put into the layout, in keeping with the plug-in's input bus
    // count of 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted);
    }

    // Whatever layout it ended with, it still processes.
    plugin->prepareToPlay (44100.0, 256);
    // The channel count is asked for after the layout changes, so the buffer fits the layout now
    // in force.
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
        // hashCode gives a signed 32-bit number. The cast and the mask bring it into 0 to
        // 2147483647, and it is then written in decimal: a hash of -1 would become "2147483647".
        const auto hash = static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7fffffffu;
        return juce::String (hash);
    }

    // The order here is part of the test, since the host has to list these ids in the same
    // sequence. Parameters with other ids are passed over, so a new parameter is checked only once
    // it stands here, at its place.
    const char* const ownParameterIds[] = {
        "waveform",
        "glide",
        "cutoff",
        "resonance",
        "envAmount",
        "decay",
        "accent",
        "level",
        "tempo",
        "previewOn",
        "kickOn",
        "kickStyle",
        "kickLevel",
        "oscRetrigger",
        "outInvert",
        "playPattern",
        "midiOut",
        "midiOutChannel",
        "incomingMidi",
        "kickDecay",
        "midiOutStyle",
        "fxDistOn",
        "fxDrive",
        "fxDistTone",
        "fxDistMix",
        "fxDelayOn",
        "fxDelayTime",
        "fxDelayFeedback",
        "fxDelayMix",
        "fxDelayTone",
        "fxDelayHighPass",
        "fxDelayPingPong",
        "fxDistType",
        "fxDistPre",
        "fxBypass",
        "eqOn",
        "eqLowCut",
        "eqHighCut",
        "eqLowShelfFreq",
        "eqLowShelfGain",
        "eqMidFreq",
        "eqMidGain",
        "eqMidQ",
        "eqHighShelfFreq",
        "eqHighShelfGain",
        // The pedal board's, after the processor's own.
        "stompSlot1Type",
        "stompSlot1On",
        "stompSlot1Drive",
        "stompSlot1Char",
        "stompSlot1Level",
        "stompSlot2Type",
        "stompSlot2On",
        "stompSlot2Drive",
        "stompSlot2Char",
        "stompSlot2Level",
        "stompSlot3Type",
        "stompSlot3On",
        "stompSlot3Drive",
        "stompSlot3Char",
        "stompSlot3Level",
        "stompSlot4Type",
        "stompSlot4On",
        "stompSlot4Drive",
        "stompSlot4Char",
        "stompSlot4Level",
        "stompSlot5Type",
        "stompSlot5On",
        "stompSlot5Drive",
        "stompSlot5Char",
        "stompSlot5Level",
        "stompSlot6Type",
        "stompSlot6On",
        "stompSlot6Drive",
        "stompSlot6Char",
        "stompSlot6Level",
        "stompInput",
        "stompOutput",
        "stompMix",
        "stompLowKeep",
        "stompGate",
        "stompLimiter",
        "stompDcBlock",
        "stompOversampling",
        "stompOn",
        "stompSplit",
    };
}

TEST_F (HostFixture, ListsItsOwnParametersInOrderAtTheirDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // The wrapper adds hidden MIDI CC parameters for a plug-in with MIDI input; the system's own
    // are counted by id.
    std::map<juce::String, juce::AudioProcessorParameter*> byHostId;
    // The map below sorts by hashed id and loses the host's order, so that order is kept in this
    // vector; the map serves the lookups by id.
    std::vector<juce::String> ownInHostOrder;
    std::set<juce::String> wanted;
    for (const auto* id : ownParameterIds)
        wanted.insert (hostIdOf (id));

    // The id belongs to the hosted parameter type, hence the cast. A parameter of another type, or
    // one whose id is not wanted, is skipped.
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
    // A parameter that is absent or listed twice stops the test here, before the defaults are
    // looked up by id.
    ASSERT_EQ (ownInHostOrder.size(), std::size (ownParameterIds));
    EXPECT_EQ (ownInHostOrder, expectedOrder);

    // Both values are normalised. No state has been loaded into this instance, so each parameter
    // must still stand at its default.
    for (auto& [hostId, parameter] : byHostId)
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);

    const struct
    {
        const char* id;
        const char* text;
    } defaults[] = {
        { "waveform", "Saw" },
        { "glide", "60 ms" },
        { "tempo", "120 BPM" },
        { "level", "-6 dB" },
        { "kickStyle", "909" },
        { "fxDelayTime", "1/8D" },
        { "fxDistType", "soft clip" },
        { "fxDelayHighPass", "50 Hz" },
        { "fxDelayTone", "4.6 kHz" },
        { "stompSlot1Type", "Empty" },
        { "stompSlot6Level", "0.0 dB" },
        { "stompLowKeep", "Off" },
        { "stompOversampling", "4x" },
        { "stompOn", "Off" },
        { "stompSplit", "none" },
    };
    for (const auto& d : defaults)
    {
        SCOPED_TRACE (d.id);
        // For an id that is absent, operator[] adds a null entry, which the assertion below turns
        // into a failure before the pointer is used.
        auto* parameter = byHostId[hostIdOf (d.id)];
        ASSERT_NE (parameter, nullptr);
        // The text is made from the default value, not from the current one, so a wrong default
        // and a wrong unit or number of decimals both show up here.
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

        // Sets the position and tempo that advance() reads. It is called before the first block,
        // and ppq counts quarter notes.
        void play (double ppq, double bpm)
        {
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
        }

        // Call this after processBlock, so that during a block the position is that of the block's
        // first sample. Until play() has been called it changes nothing.
        void advance (int samples, double rate)
        {
            // Samples become quarter notes through the tempo: 500 samples at 120 BPM and 48000 Hz
            // are 500 * 120 / 60 / 48000, about 0.0208, so 48 such blocks make one beat.
            if (info.getIsPlaying())
                info.setPpqPosition (*info.getPpqPosition() + samples * *info.getBpm() / 60.0 / rate);
        }

        PositionInfo info;
    };

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    /** The host keeps the plug-in's own chunk base64-encoded in the "IComponent" child of its
        "VST3PluginState"; JUCE's wrapper appends a little private data after the plug-in's bytes. */
    juce::MemoryBlock componentChunk (const juce::MemoryBlock& hostState)
    {
        // Stays empty if the host's state cannot be read or has no "IComponent" child; of the two,
        // only the unreadable state is recorded as a failure here.
        juce::MemoryBlock chunk;
        const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        EXPECT_NE (head, nullptr);
        if (head != nullptr)
            if (auto* component = head->getChildByName ("IComponent"))
                chunk.fromBase64Encoding (component->getAllSubText());
        return chunk;
    }

    /** The host's state with the plug-in's chunk replaced. */
    juce::MemoryBlock withComponentChunk (const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        juce::MemoryBlock block;
        EXPECT_NE (head, nullptr);
        if (head == nullptr)
            return block;
        // Without this child the state is written out again with its content unchanged.
        if (auto* component = head->getChildByName ("IComponent"))
        {
            // The old text has to go first: addTextElement appends, and componentChunk joins all
            // the text it finds. The encoding is MemoryBlock's own, with the byte count in front,
            // so it must be read by fromBase64Encoding and not by a general base64 decoder.
            component->deleteAllTextElements();
            component->addTextElement (chunk.toBase64Encoding());
        }
        juce::AudioProcessor::copyXmlToBinary (*head, block);
        return block;
    }

    /** The plug-in's own session XML inside the host's state. */
    std::unique_ptr<juce::XmlElement> sessionXml (const juce::MemoryBlock& hostState)
    {
        const auto chunk = componentChunk (hostState);
        // Gives null when the chunk is not in JUCE's binary XML form. The wrapper's bytes after
        // the plug-in's own do not disturb the reading, because that form carries the length of
        // its text.
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    }

    // Finds a parameter by the plug-in's own id, which is hashed for the comparison because the
    // host sees the hash. Returns null if there is none.
    juce::AudioProcessorParameter* hostParameter (juce::AudioPluginInstance& plugin, const char* id)
    {
        for (auto* parameter : plugin.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (withId->getParameterID() == hostIdOf (id))
                    return parameter;
        return nullptr;
    }

    /** Sets one of the system's own parameters as a host does, from its normalised value. */
    void setOwnParameter (juce::AudioPluginInstance& plugin, const char* id, float normalised)
    {
        if (auto* parameter = hostParameter (plugin, id))
            parameter->setValueNotifyingHost (normalised);
        else
            ADD_FAILURE() << "no parameter " << id;
    }

    // One note as the host hears it. The sample is counted from the start of the run, not of the
    // block, so expected times do not depend on the block size. The tests store 0 as data2 for a
    // note-off, whatever its release velocity.
    struct HostHeard
    {
        std::int64_t sample;
        int status, data1, data2;
        bool operator== (const HostHeard&) const = default;
    };

    void PrintTo (const HostHeard& h, std::ostream* os)
    {
        *os << "@" << h.sample << " " << std::hex << h.status << std::dec << " " << h.data1 << " " << h.data2;
    }

    /** Hears whether the plug-in told the host that its project needs saving. */
    using DirtyWatch = qarn::test::HostChangeCounter<&juce::AudioProcessorListener::ChangeDetails::nonParameterStateChanged>;

    // Looks among the direct children only. A missing child is recorded as a failure but still
    // returned as null, so callers test the pointer.
    juce::XmlElement* childOf (juce::XmlElement& root, const char* type)
    {
        auto* child = root.getChildByName (type);
        EXPECT_NE (child, nullptr) << type;
        return child;
    }

    /** The session a user builds up, written into the state the first instance saved: a second
        slot with its own pattern, scale, accent locks and mutes, an unset slot, and options. */
    void addUserWork (juce::XmlElement& state)
    {
        auto* memory = childOf (state, "Memory");
        auto* edited = childOf (state, "Pattern");
        // A failing ASSERT leaves this helper only, and the calling test goes on with the state as
        // edited so far.
        ASSERT_TRUE (memory != nullptr && edited != nullptr);
        auto* slot = memory->createNewChildElement ("Slot");
        slot->setAttribute ("index", 5);
        // A deep copy, so the changes below leave the edited pattern as it was. The slot takes
        // ownership when the copy is added to it.
        auto* pattern = new juce::XmlElement (*edited);
        pattern->setAttribute ("locationPattern", 5);
        pattern->setAttribute ("stepCount", 12);
        // getChildByName gives the first "Step", so the other steps of the copy stay equal to
        // those of the edited pattern.
        if (auto* step = pattern->getChildByName ("Step"))
        {
            step->setAttribute ("pitch", 31);
            step->setAttribute ("rest", 0);
            step->setAttribute ("accent", 1);
        }
        slot->addChildElement (pattern);

        auto* scales = childOf (state, "Scales");
        ASSERT_NE (scales, nullptr);
        scales->setAttribute ("unset", "12");
        auto* scale = scales->createNewChildElement ("Scale");
        scale->setAttribute ("index", 5);
        scale->setAttribute ("scaleRoot", 7);
        scale->setAttribute ("scaleMask", 2741);

        // Locks and Mutes stand between Octaves and Editor.
        auto* editor = childOf (state, "Editor");
        ASSERT_NE (editor, nullptr);
        auto* locks = new juce::XmlElement ("Locks");
        auto* locked = locks->createNewChildElement ("Slot");
        locked->setAttribute ("index", 5);
        // All five planes are written, also those without locks, because the test compares the
        // whole XML after the restore and an attribute that is left out would count as a
        // difference. Each digit is one of 16 steps, so the accent plane locks the first four.
        for (const auto* plane : { "note", "accent", "slide", "tie", "octave" })
            locked->setAttribute (plane, juce::String (plane) == "accent" ? "1111000000000000" : "0000000000000000");
        auto* mutes = new juce::XmlElement ("Mutes");
        auto* muted = mutes->createNewChildElement ("Slot");
        muted->setAttribute ("index", 5);
        muted->setAttribute ("steps", "1010000000000001");
        // Counts the children before Editor, because insertChildElement works by index. With
        // Editor at 6, Locks goes in at 6 and moves Editor to 7; Mutes goes in at 7, between the
        // two. The order matters because the later comparison takes children in sequence.
        int editorIndex = 0;
        for (auto* child : state.getChildIterator())
        {
            if (child == editor)
                break;
            ++editorIndex;
        }
        state.insertChildElement (locks, editorIndex);
        state.insertChildElement (mutes, editorIndex + 1);

        auto* device = childOf (state, "Device");
        ASSERT_NE (device, nullptr);
        device->setAttribute ("clockDelayMs", 42);
        device->setAttribute ("changeAtEnd", 1);
        editor->setAttribute ("foldScale", 1);
    }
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
        // The notes go into the second block alone. The blocks after it would show a note that
        // came late or twice.
        if (block == 1)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);
        }
        plugin->processBlock (buffer, midi);
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            // The buffer now holds what the plug-in gave back. The status is set from the kind of
            // message, so this test compares note, velocity and time but not the channel.
            if (message.isNoteOnOrOff())
                heard.push_back ({ block * 512 + m.samplePosition, message.isNoteOn() ? 0x90 : 0x80, message.getNoteNumber(),
                                   message.isNoteOn() ? message.getVelocity() : 0 });
        }
    }
    // Block 1 starts at sample 512, so the events at 10 and 300 are expected at 522 and 812. The
    // vectors must match in full, which also rules out extra notes.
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
    // Holds one second, filled exactly by 96 blocks of 500 samples. The block size also divides
    // the beat: 48 blocks reach sample 24000, where the second beat falls at 120 BPM.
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
    // The transport is declared after the plug-in and so destroyed before it. Taking the pointer
    // back keeps the plug-in from holding a dead one.
    plugin->setPlayHead (nullptr);

    // The windows are 240 samples, 5 ms, from each beat, and the 200 samples from 23800 up to the
    // second beat at 24000. The middle one proves that the second kick is a new one and not the
    // tail of the first.
    EXPECT_GT (recorded.getMagnitude (0, 0, 240), 0.01f) << "a kick on the first beat";
    EXPECT_LT (recorded.getMagnitude (0, 23800, 200), 1.0e-5f) << "silence before the second";
    EXPECT_GT (recorded.getMagnitude (0, 24000, 240), 0.01f) << "a kick on the second beat, half a second on";
    plugin->releaseResources();
}

TEST_F (HostFixture, ASavedProjectOpensInAFreshInstanceWithEverythingEqualAndUnmodified)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    // What a host changes itself: parameters, never touched before.
    const struct
    {
        const char* id;
        float normalised;
    } moves[] = {
        { "cutoff", 0.8125f },
        { "tempo", 0.25f },
        { "waveform", 1.0f },
        { "eqMidGain", 0.1f },
        { "kickOn", 1.0f },
    };
    for (const auto& m : moves)
    {
        auto* parameter = hostParameter (*first, m.id);
        ASSERT_NE (parameter, nullptr) << m.id;
        parameter->setValueNotifyingHost (m.normalised);
    }

    // Taken after the moves, so the saved session holds them. The user's work is added to the XML
    // alone; the first instance never receives it.
    const auto saved = stateOf (*first);
    auto xml = sessionXml (saved);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasTagName ("VantorelState"));
    addUserWork (*xml);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    const auto project = withComponentChunk (saved, chunk);

    auto second = load();
    ASSERT_NE (second, nullptr);
    DirtyWatch watch;
    // The listener is added after the load and before the restore, so changes made while the
    // instance was being created are not counted.
    second->addListener (&watch);
    second->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    // Gives notices that arrive through the message thread 300 ms to come in before the listener
    // is removed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    second->removeListener (&watch);
    EXPECT_EQ (watch.count, 0) << "a restore does not mark the project modified";

    const auto reread = sessionXml (stateOf (*second));
    ASSERT_NE (reread, nullptr);
    // The edited XML is both what went in and what must come out. The argument true ignores the
    // order of attributes, but the order of child elements still counts, so a restore that drops,
    // adds or moves an element fails.
    EXPECT_TRUE (reread->isEquivalentTo (xml.get(), true)) << "saved:\n"
                                                           << xml->toString().toStdString()
                                                           << "\nrestored and saved again:\n"
                                                           << reread->toString().toStdString();

    // Equal XML does not show what the host reads, so the values are also compared through the
    // host's parameters.
    for (const auto& m : moves)
        EXPECT_FLOAT_EQ (hostParameter (*second, m.id)->getValue(), hostParameter (*first, m.id)->getValue()) << m.id;
}

TEST_F (HostFixture, AStateTheBundleCannotReadIsHandedBackAsItCameInsteadOfDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // The 23 bytes are the text without its closing null. They are not JUCE's binary XML, so they
    // do not read as a session.
    const juce::MemoryBlock foreign ("another plug-in's chunk", 23);
    const auto project = withComponentChunk (stateOf (*plugin), foreign);
    plugin->setStateInformation (project.getData(), static_cast<int> (project.getSize()));

    const auto kept = componentChunk (stateOf (*plugin));
    // The chunk may be longer than what was put in, since the wrapper adds its own data at the
    // end; only the first 23 bytes are compared. The size is asserted first because the block
    // built below copies that many bytes.
    ASSERT_GE (kept.getSize(), foreign.getSize());
    EXPECT_EQ (juce::MemoryBlock (kept.getData(), foreign.getSize()), foreign) << "the project keeps its own bytes";
    // Had the plug-in saved its defaults instead, the chunk would read as a session here.
    EXPECT_EQ (sessionXml (stateOf (*plugin)), nullptr);

    hostParameter (*plugin, "cutoff")->setValueNotifyingHost (0.3f);
    const auto changed = sessionXml (stateOf (*plugin));
    ASSERT_NE (changed, nullptr) << "once the user changes something the session is saved again";
    EXPECT_TRUE (changed->hasTagName ("VantorelState"));
}

namespace
{
    /** Writes one pattern entry into a saved session's "Pattern" element. */
    void setStep (juce::XmlElement& pattern, int index, int pitch, bool accent, bool slide)
    {
        // The index counts all children of the pattern, not just the steps, so the tag is checked
        // before the attributes are written. Tie and rest are cleared so that nothing from the
        // saved step remains to change the note.
        auto* step = pattern.getChildElement (index);
        ASSERT_NE (step, nullptr);
        ASSERT_TRUE (step->hasTagName ("Step"));
        step->setAttribute ("pitch", pitch);
        step->setAttribute ("accent", accent ? 1 : 0);
        step->setAttribute ("slide", slide ? 1 : 0);
        step->setAttribute ("tie", 0);
        step->setAttribute ("rest", 0);
    }

    // Takes the plain value as the session stores it, not the normalised one that setOwnParameter
    // needs: 4.0 for midiOutChannel is the fifth channel, counted from zero. The id is the plain
    // string here, not its hash.
    void setSavedParameter (juce::XmlElement& parameters, const char* id, double plainValue)
    {
        for (auto* param : parameters.getChildIterator())
            if (param->getStringAttribute ("id") == id)
            {
                param->setAttribute ("value", plainValue);
                return;
            }
        ADD_FAILURE() << "no saved parameter " << id;
    }
}

TEST_F (HostFixture, APatternInAProjectPlaysItsNotesIntoTheHostsMidiOutput)
{
    // A project saved by one instance, with its edited pattern written in: four steps, an accent
    // on the first and a slide from the third into the fourth.
    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto saved = stateOf (*first);
    auto xml = sessionXml (saved);
    ASSERT_NE (xml, nullptr);
    auto* pattern = childOf (*xml, "Pattern");
    auto* parameters = childOf (*xml, "Parameters");
    ASSERT_TRUE (pattern != nullptr && parameters != nullptr);
    pattern->setAttribute ("stepCount", 4);
    // Saved pitches are heard 12 higher as MIDI notes: 24, 26, 28 and 31 are expected below as 36,
    // 38, 40 and 43.
    setStep (*pattern, 0, 24, true, false);
    setStep (*pattern, 1, 26, false, false);
    setStep (*pattern, 2, 28, false, true);
    setStep (*pattern, 3, 31, false, false);
    setSavedParameter (*parameters, "playPattern", 1.0);
    setSavedParameter (*parameters, "midiOut", 1.0);
    setSavedParameter (*parameters, "midiOutChannel", 4.0);   // channel 5: a plug-in still sends on 1
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    const auto project = withComponentChunk (saved, chunk);

    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    HostTransport transport;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, 512);
    transport.play (0.0, 120.0);

    // Two turns of the pattern, in blocks that do not divide its 6000-sample steps.
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    std::vector<HostHeard> heard;
    // 48000 is not a multiple of 512, so the loop runs 94 blocks and ends at sample 48128. The
    // test on the sample below drops what falls in the last 128, such as the first note of a third
    // turn at 48000.
    for (std::int64_t start = 0; start < 48000; start += 512)
    {
        buffer.clear();
        midi.clear();
        plugin->processBlock (buffer, midi);
        for (const auto m : midi)
        {
            const auto message = m.getMessage();
            if (message.isNoteOnOrOff() && start + m.samplePosition < 48000)
                heard.push_back ({ start + m.samplePosition, message.getRawData()[0], message.getNoteNumber(),
                                   message.isNoteOn() ? message.getVelocity() : 0 });
        }
        transport.advance (512, 48000.0);
    }
    plugin->setPlayHead (nullptr);
    plugin->releaseResources();

    // Each note from its step's start to the middle of its step; the slide's new note before the
    // old note's end; TD-3 velocities, channel 1.
    std::vector<HostHeard> expected;
    // A turn is 4 steps of 6000 samples, so the second one starts at 24000 and repeats the same
    // events.
    for (const std::int64_t turn : { 0, 24000 })
    {
        // The third note starts at 12000 and without the slide would end at 15000; the slide holds
        // it until 18000, where the fourth begins. The two events at 18000 must come in this
        // order, since the vectors are compared in sequence. The accented first note has velocity
        // 112, the others 80.
        const std::vector<HostHeard> one {
            { turn + 0, 0x90, 36, 112 },
            { turn + 3000, 0x80, 36, 0 },
            { turn + 6000, 0x90, 38, 80 },
            { turn + 9000, 0x80, 38, 0 },
            { turn + 12000, 0x90, 40, 80 },
            { turn + 18000, 0x90, 43, 80 },
            { turn + 18000, 0x80, 40, 0 },
            { turn + 21000, 0x80, 43, 0 },
        };
        expected.insert (expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ (heard, expected);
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
    const auto latencyAfter = [&] (const char* id, float normalised, int expected)
    {
        setOwnParameter (*plugin, id, normalised);
        // Up to 30 s of turns, left as soon as the latency arrives: a margin a busy machine
        // cannot miss.
        for (int wait = 0; wait < 3000 && plugin->getLatencySamples() != expected; ++wait)
        {
            // Audio blocks and turns of the message loop alternate on this one thread, so both
            // sides of the plug-in keep running while the test waits.
            buffer.clear();
            plugin->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        // Returns the latency as it stands, also after the wait has run out, so a failure below
        // shows the value that was reached.
        return plugin->getLatencySamples();
    };

    // The board's default oversampling is 4x: one chain is 60 samples late, two chains 120.
    EXPECT_EQ (latencyAfter ("stompOn", 1.0f, 60), 60);
    EXPECT_EQ (latencyAfter ("stompSplit", 0.5f, 120), 120);   // slots 1-3 before the filter
    // The calls build on one another: the split is still set here, and switching the board off
    // must bring 120 down to 0 all the same.
    EXPECT_EQ (latencyAfter ("stompOn", 0.0f, 0), 0);
    plugin->releaseResources();
}

TEST_F (HostFixture, OpensItsEditorAtItsInitialSizeAndClosesItBeforeTheInstance)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // The caller owns the editor. It is declared after the instance, so it is destroyed first even
    // when an assertion ends the test early, as JUCE requires of an editor and its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 904);

    // As a host closes the window: the editor goes first, and the instance then has none.
    editor.reset();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    instance.reset();
}
