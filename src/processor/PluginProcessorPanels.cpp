// The processor's operations behind the MIDI ports panel and MIDI learn: the incoming notes'
// and the controller's channels, the controller input, the mappings and the learn target.
// Message thread.
#include "processor/PluginProcessor.h"

namespace
{
    /** Stores the channel (held to 0-16) in the session field; false when it was already set. */
    bool storeChannel (juce::CriticalSection& lock, int& field, int channel)
    {
        // Held to the range before the comparison, so asking for 20 when the field already holds
        // 16 counts as no change.
        channel = juce::jlimit (0, 16, channel);
        const juce::ScopedLock hold (lock);
        if (field == channel)
            return false;
        field = channel;
        return true;
    }
}

// An unchanged channel returns early, so the host's project is not marked as modified for nothing.
void VantorelAudioProcessor::setNotesInChannel (int channel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! storeChannel (mainLock, session.notesInChannel, channel))
        return;
    {
        const juce::ScopedLock hold (mainLock);
        // Needs the main lock, and runs after the store so that it works from the new channel.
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
    return portWiring.getControllerInput();
}

bool VantorelAudioProcessor::openControllerInput (const juce::MidiDeviceInfo& device, bool countAsChange)
{
    // The previous identifier is read before the open, which overwrites the session's choice.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto previous = portWiring.getControllerInput().identifier;
    const auto opened = portWiring.openControllerInput (device);
    if (countAsChange && device.identifier != previous)
        ++mappingChangeCounter;
    // Runs after the controller's choice has settled, because a port used by the controller is
    // left out of the mapped inputs.
    portWiring.updateMappedInputs();
    markHostDirty();
    broadcastChange();
    return opened;
}

void VantorelAudioProcessor::setControllerChannel (int channel, bool countAsChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! storeChannel (mainLock, session.controllerChannel, channel))
        return;
    {
        const juce::ScopedLock hold (mainLock);
        mirrorSessionChannelsLocked();
    }
    // With countAsChange false the channel is stored and announced, but the mapping change counter
    // stays as it was.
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
    // Returns a copy, so the caller can walk the list without holding the lock.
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
    // Follows the store, as updateMappedInputs takes its ports from the session's list. The lock
    // is already released here because ports may open.
    rebuildMappingTable();
    portWiring.updateMappedInputs();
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
    // Stopping when nothing is being learnt returns before the broadcast, so repeated calls cause
    // no extra updates.
    JUCE_ASSERT_MESSAGE_THREAD
    if (learnTarget.isEmpty())
        return;
    learnTarget.clear();
    learnName.clear();
    broadcastChange();
}
