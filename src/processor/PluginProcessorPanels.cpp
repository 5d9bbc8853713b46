// The processor's operations behind the MIDI ports panel and MIDI learn: the incoming notes
// and the controller's channels, the controller input, the mappings and the learn target, and
// whether the ports behind the saved choices are open. Message thread.
#include "processor/PluginProcessor.h"

void VantorelAudioProcessor::setNotesInChannel (int channel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    channel = juce::jlimit (0, 16, channel);
    {
        const juce::ScopedLock hold (mainLock);
        if (session.notesInChannel == channel)
            return;
        session.notesInChannel = channel;
        mirrorSessionChannelsLocked();
    }
    markHostDirty();
    broadcastChange();
}

int VantorelAudioProcessor::getNotesInChannel() const
{
    const juce::ScopedLock hold (mainLock);
    return session.notesInChannel;
}

juce::MidiDeviceInfo VantorelAudioProcessor::getControllerInput() const
{
    const juce::ScopedLock hold (mainLock);
    return { session.controllerInputName, session.controllerInputIdentifier };
}

bool VantorelAudioProcessor::openControllerInput (const juce::MidiDeviceInfo& device, bool countAsChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto previous = getControllerInput();

    auto opened = true;
    if (device.identifier.isEmpty())
    {
        if (controllerInput != nullptr)
        {
            controllerInput->stop();
            controllerInput.reset();
        }
        setPortFailure (PortRoute::controllerInput, {});
    }
    else
    {
        opened = openControllerPort (device);
    }

    // A choice that cannot be opened is forgotten, so the panel shows none.
    {
        const juce::ScopedLock hold (mainLock);
        session.controllerInputIdentifier = opened ? device.identifier : juce::String();
        session.controllerInputName = opened ? device.name : juce::String();
    }
    if (countAsChange && device.identifier != previous.identifier)
        ++mappingChangeCounter;

    updateMappedInputs();
    markHostDirty();
    broadcastChange();
    return opened;
}

void VantorelAudioProcessor::setControllerChannel (int channel, bool countAsChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    channel = juce::jlimit (0, 16, channel);
    {
        const juce::ScopedLock hold (mainLock);
        if (session.controllerChannel == channel)
            return;
        session.controllerChannel = channel;
        mirrorSessionChannelsLocked();
    }
    if (countAsChange)
        ++mappingChangeCounter;
    markHostDirty();
    broadcastChange();
}

int VantorelAudioProcessor::getControllerChannel() const
{
    const juce::ScopedLock hold (mainLock);
    return session.controllerChannel;
}

std::vector<qarn::MidiMapping> VantorelAudioProcessor::getMappings() const
{
    const juce::ScopedLock hold (mainLock);
    return session.mappings;
}

void VantorelAudioProcessor::setMappings (const std::vector<qarn::MidiMapping>& mappings, bool countAsChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        session.mappings = mappings;
    }
    if (countAsChange)
        ++mappingChangeCounter;
    rebuildMappingTable();
    updateMappedInputs();
    markHostDirty();
    broadcastChange();
}

void VantorelAudioProcessor::startLearning (const juce::String& target, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    learnTarget = target;
    learnName = name;
    broadcastChange();
}

void VantorelAudioProcessor::stopLearning()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (learnTarget.isEmpty())
        return;
    learnTarget.clear();
    learnName.clear();
    broadcastChange();
}
