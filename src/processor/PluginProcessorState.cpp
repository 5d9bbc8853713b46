// Saving the session into the host's project and restoring it, and the editor the host opens.
//
// Both overrides run on the host's thread while the audio thread keeps running. The main lock and
// the parameter tree's lock are never held together: the session is copied or replaced under the
// one, the parameter tree read or replaced under the other.
#include "processor/PluginProcessor.h"

#include "processor/SessionBlock.h"
#include "processor/SharedIdentifiers.h"
#include "storage/SessionStateFormat.h"
#include "ui/window/PluginEditor.h"

qarn::SessionBlockResult qarn::writeSessionBlock (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return { std::nullopt, "Session state: the session could not be written as XML, so the state saved before was kept." };
    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (*xml, written);
    return { std::move (written), {} };
}

//==============================================================================
juce::AudioProcessorEditor* VantorelAudioProcessor::createEditor()
{
    return new VantorelAudioProcessorEditor (*this);
}

qarn::SessionState VantorelAudioProcessor::getSessionSnapshot() const
{
    const juce::ScopedLock hold (mainLock);
    return session;
}

juce::String VantorelAudioProcessor::takeStateProblem()
{
    const juce::ScopedLock hold (mainLock);
    auto problem = stateProblem;
    stateProblem.clear();
    return problem;
}

qarn::SessionBlockResult VantorelAudioProcessor::makeStateBlock()
{
    auto copy = getSessionSnapshot();

    // copyState flushes the parameters into the tree and deep-copies it under the tree's lock.
    auto tree = parameters.copyState();

    // Every parameter goes out as its plain value snapped to its range, even one the host never
    // moved.
    for (const auto* parameter : rangedParameters)
    {
        auto child = tree.getChildWithProperty ("id", parameter->paramID);
        if (child.isValid())
            child.setProperty ("value", qarn::params::denormalisedValue (*parameter), nullptr);
    }
    copy.parameters = tree;

    return qarn::writeSessionBlock (qarn::writeSessionState (copy));
}

void VantorelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto made = makeStateBlock();

    const juce::ScopedLock hold (mainLock);
    if (refusedState.getSize() > 0)
    {
        // Until something changes, the project keeps the state this build could not read.
        if (! made.block || *made.block == stateWhenRefused)
        {
            destData = refusedState;
            return;
        }
        refusedState.reset();
        stateWhenRefused.reset();
    }

    if (! made.block)
    {
        // Never an empty block in place of the user's session: the last good one goes out again.
        stateProblem = made.problem;
        destData = lastSavedState;
        return;
    }
    lastSavedState = *made.block;
    destData = *made.block;
}

void VantorelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto result = qarn::readSessionStateData (data, sizeInBytes);
    if (! result.value)
    {
        // Nothing changes. The block is kept so that the host's next save hands it back as it
        // came, and its sentence waits for the editor.
        const auto now = makeStateBlock().block.value_or (juce::MemoryBlock());
        const juce::ScopedLock hold (mainLock);
        if (data != nullptr && sizeInBytes > 0)
        {
            refusedState.replaceAll (data, static_cast<size_t> (sizeInBytes));
            stateWhenRefused = now;
        }
        stateProblem = result.error.isNotEmpty() ? result.error : juce::String ("Session state: the host's state could not be read.");
        return;
    }

    auto restored = std::move (*result.value);
    const auto restoredParameters = restored.parameters;
    restored.parameters = {};   // the live session never holds the parameter tree
    bool colourChanged = false;
    {
        const juce::ScopedLock hold (mainLock);
        colourChanged = restored.panelColour != session.panelColour;
        session = std::move (restored);
        soundModel.adoptRestoredSessionLocked();
        slotMemory.publishEditedPatternLocked();

        refusedState.reset();
        stateWhenRefused.reset();
        stateProblem.clear();
        mirrorSessionChannelsLocked();
    }

    cancelQueuedSlotChange();

    bool stopped = false;
    {
        const juce::ScopedLock hold (mainLock);
        stopped = session.patternStopped;
    }
    patternTransport.restorePlayState (stopped);

    if (restoredParameters.isValid() && restoredParameters.hasType (qarn::ids::parameters))
        soundModel.restoreParameters (restoredParameters);

    slotMemory.clearHistoriesLater();
    broadcastChange();
    // An open editor shows the restored session's colour; the news is posted, so any thread may send it.
    if (colourChanged)
        PanelColourNews::shared()->sendChangeMessage();
    portReopen.triggerAsyncUpdate();
    // The host is not told: the project it just loaded is not modified.
}
