// The audio processor's construction, destruction, JUCE overrides and message-thread pump.
#include "processor/PluginProcessor.h"

#include "processor/SharedIdentifiers.h"
#include "midimap/MappingSetup.h"
#include "textio/GuardedXml.h"
#include "textio/StoredText.h"
#include "sound/stomp/Rig.h"
#include "storage/CalibrationFiles.h"
#include "storage/PresetParameters.h"
#include "storage/SettingsFolder.h"

namespace
{
    constexpr int pumpIntervalMs = 20;
    constexpr double offlineMemoryMs = 1000.0;
}

std::shared_ptr<VantorelAudioProcessor::MappingNews> VantorelAudioProcessor::MappingNews::shared()
{
    static qarn::SharedInstance<MappingNews> holder;
    return holder.get();
}

//==============================================================================
VantorelAudioProcessor::VantorelAudioProcessor (qarn::platform::Clock& timeSource, qarn::platform::MidiPorts& ports)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      clock (timeSource),
      midiPorts (ports),
      logSink (qarn::logging::LogSink::shared()),
      parameters (*this, nullptr, qarn::ids::parameters, makeParameterLayout()),
      mappingNews (MappingNews::shared())
{
    slotMemory.setSlotSwitch (&toolScales);
    slotMemory.setScaleUnsetFlags (&toolScales);
    slotMemory.setScaleKeeper (&toolScales);

    // The audio side holds the session's edited pattern from the first block on.
    {
        const juce::ScopedLock hold (mainLock);
        slotMemory.publishEditedPatternLocked();
    }

    // The settings file may be absent (no user folder): every option then reads as its default.
    qarn::moveLegacySettings (clock);
    settings = qarn::openSettingsFile ("Vantorel");

    {
        const juce::ScopedLock hold (mainLock);
        session.calibration = qarn::loadDefaultCalibration (defaultCalibrationFile());
        session.filter303 = true;
        session.filter303Version = 4;
        session.distortionVoicing = 2;
        soundModel.mirrorSoundModelLocked();
    }

    loadStartingToolSettings();
    readSharedMappingAtStart();
    mappingNews->addChangeListener (&mappingNewsListener);

    // The ports open on the message thread once construction is over.
    portReopen.triggerAsyncUpdate();

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (rangedParameters.size() < qarn::IncomingMidi::maxIndexedParameters)
                rangedParameters.push_back (ranged);

    soundModel.watchPresetParameters (true);

    // Pedal board.
    rig = std::make_unique<stomp::Rig> (parameters);

    {
        const juce::ScopedLock hold (mainLock);
        soundModel.mirrorPresetKindLocked();
    }

    rebuildMappingTable();

    ccPump.startTimer (pumpIntervalMs);

    parameters.addParameterListener ("previewOn", &exclusiveListener);
    parameters.addParameterListener ("midiOut", &exclusiveListener);
}

VantorelAudioProcessor::~VantorelAudioProcessor()
{
    shuttingDown.store (true);   // seq_cst: pairs with the audio callback's in-flight count

    parameters.removeParameterListener ("previewOn", &exclusiveListener);
    parameters.removeParameterListener ("midiOut", &exclusiveListener);
    soundModel.watchPresetParameters (false);

    exclusive.cancelPendingUpdate();
    hostDirty.cancelPendingUpdate();
    portReopen.cancelPendingUpdate();

    // Nothing the audio callback reads may go while one runs. The callback never blocks, so this
    // ends; giving up after a time would free the members under a running callback.
    audioCallsInFlight.waitUntilIdle();

    ccPump.stopTimer();
    mappingNews->removeChangeListener (&mappingNewsListener);
    portWiring.closeInputs();

    // The members now go in reverse order: the sender threads stop (held notes get their
    // note-offs, the clock its stop byte), then the link closes the unit's ports.
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout VantorelAudioProcessor::makeParameterLayout() const
{
    // The one place the parameter tree's layout is made. The live objects exist already: they
    // are declared before the tree.
    return qarn::params::createParameterLayout (calibrationLive, soundModelLive);
}

double VantorelAudioProcessor::getTailLengthSeconds() const
{
    return soundSettings.tailLengthSeconds (effectsTempoMirror.load());
}

juce::File VantorelAudioProcessor::defaultCalibrationFile() const
{
    if (settings == nullptr)
        return {};
    return settings->getFile().getSiblingFile (qarn::defaultCalibrationFileName);
}

bool VantorelAudioProcessor::isPlugin() const noexcept
{
    return wrapperType != wrapperType_Standalone && wrapperType != wrapperType_Undefined;
}

void VantorelAudioProcessor::markHostDirty()
{
    if (shuttingDown.load())
        return;
    hostDirty.triggerAsyncUpdate();
}

void VantorelAudioProcessor::broadcastChange()
{
    sendChangeMessage();
}

void VantorelAudioProcessor::parameterTextsChanged()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

bool VantorelAudioProcessor::isRenderingOffline() const
{
    return isNonRealtime() || clock.nowMs() - lastOfflineSeenMs.load() < offlineMemoryMs;
}

void VantorelAudioProcessor::pumpTick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    soundModel.takeSoundPresetTouch();
    noteOutputs.setUnitOutputOpen (link.isOutputOpen());

    rebuildMappingTable();
    incomingMidi.setIncomingScale (toolScales.incomingScale());

    drainRecordEvents();
    takeQueuedSlotChange();
    if (const auto chosen = incomingMidi.takeSlotChoice(); chosen >= 0)
        requestSlot (chosen);

    incomingMidi.takeControllerEvents();
    finishPendingLearn();
    if (! shuttingDown.load() && ! isRenderingOffline())
        incomingMidi.tellHostAboutMidiMoves();   // else the flags stay raised until the host renders in real time again

    if (hostDirtyPending && ! isRenderingOffline())
    {
        hostDirtyPending = false;
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    }

    watchPorts();
}

// Pedal board.
stomp::Host& VantorelAudioProcessor::getBoardHost() noexcept
{
    return *rig;
}

void VantorelAudioProcessor::reportBoardLatency()
{
    if (rig == nullptr)
        return;

    // setLatencySamples tells the host itself when the figure changes.
    const auto latency = rig->currentLatency();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void VantorelAudioProcessor::applySynthOrMidiExclusive (bool previewOnWasTurnedOn)
{
    if (shuttingDown.load() || ! isSynthOrMidiExclusive())
        return;

    const auto isOn = [this] (const char* id)
    {
        const auto* value = parameters.getRawParameterValue (id);
        return value != nullptr && value->load() >= 0.5f;
    };
    if (! isOn ("previewOn") || ! isOn ("midiOut"))
        return;

    // The one just turned on stays on.
    setParameterPlainValue (previewOnWasTurnedOn ? "midiOut" : "previewOn", 0.0f);
}

void VantorelAudioProcessor::setParameterPlainValue (const juce::String& parameterId, float plainValue)
{
    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    setParameterValue (parameter, range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

void VantorelAudioProcessor::setParameterValue (juce::RangedAudioParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    // A host rendering faster than real time is not told about every move; the pump tells it.
    if (isRenderingOffline())
    {
        parameter->setValue (normalisedValue);
        incomingMidi.flagMovedByMidi (*parameter);
        return;
    }
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

//==============================================================================
void VantorelAudioProcessor::reopenPorts()
{
    portWiring.reopenAll();
}

void VantorelAudioProcessor::tellHostDirty()
{
    if (isRenderingOffline())
    {
        hostDirtyPending = true;   // the pump tells the host once rendering is real-time again
        return;
    }
    hostDirtyPending = false;
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void VantorelAudioProcessor::exclusiveParameterChanged (const juce::String& parameterID, float newValue)
{
    if ((parameterID != "previewOn" && parameterID != "midiOut") || newValue < 0.5f)
        return;
    previewOnTurnedOnLast = parameterID == "previewOn";
    exclusive.triggerAsyncUpdate();
}

void VantorelAudioProcessor::applyExclusiveSwitch()
{
    applySynthOrMidiExclusive (previewOnTurnedOnLast.load());
}

void VantorelAudioProcessor::pumpTimerTurn()
{
    pumpTick();
    reportBoardLatency();   // Pedal board.
    soundModel.settleBoardPresetTouch();
}

//==============================================================================
// The shared mapping.

juce::File VantorelAudioProcessor::sharedMappingFile() const
{
    if (settings == nullptr)
        return {};
    return settings->getFile().getSiblingFile ("Shared MIDI mapping.xml");
}

void VantorelAudioProcessor::readSharedMappingAtStart()
{
    const auto setup = qarn::readSharedMapping (qarn::loadXmlFileText (sharedMappingFile()));
    if (! setup)
        return;

    // Nothing opens here: the port reopen does it once construction is over.
    const juce::ScopedLock hold (mainLock);
    session.mappings = setup->mappings;
    session.controllerInputIdentifier = setup->controllerPortId;
    session.controllerInputName = setup->controllerPortName;
    session.controllerChannel = juce::jlimit (0, 16, setup->controllerChannel);
    mirrorSessionChannelsLocked();
}

void VantorelAudioProcessor::mirrorSessionChannelsLocked() noexcept
{
    incomingMidi.setChannels (session.notesInChannel, session.controllerChannel);
}

juce::String VantorelAudioProcessor::shareMapping (bool alsoOpenInstances)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto text = getMappingSetup().toXmlText();

    juce::String problem;
    const auto file = sharedMappingFile();
    if (file == juce::File())
    {
        problem = "Could not write the shared MIDI mapping: there is no settings folder.";
    }
    else
    {
        juce::String error;
        if (! qarn::writeStoredDocument (file, text, error))
            problem = "Could not write " + file.getFullPathName() + ".";
    }
    mappingShareProblem = problem;

    // The open instances hear of it even when the file could not be written.
    if (alsoOpenInstances)
    {
        mappingNews->mappingText = text;
        mappingNews->writer = this;
        mappingNews->sendChangeMessage();
    }
    return problem;
}

void VantorelAudioProcessor::reloadSharedMapping()
{
    if (shuttingDown.load() || mappingNews->writer == this)
        return;
    if (const auto setup = qarn::readSharedMapping (mappingNews->mappingText))
        applyMappingSetup (*setup);
}

void VantorelAudioProcessor::mappingNewsChanged (juce::ChangeBroadcaster*)
{
    reloadSharedMapping();
}

//==============================================================================
bool VantorelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    for (const auto& input : layouts.inputBuses)
        if (input.size() > 0)
            return false;

    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
// JUCE's wrappers call this to make the processor, after setting the wrapper type.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantorelAudioProcessor();
}
