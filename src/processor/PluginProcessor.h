// The audio processor that the VST3 plug-in and the standalone program both host.
#pragma once

#include "device/ClockSender.h"
#include "device/DeviceConnection.h"
#include "device/PatternPortSender.h"
#include "domain/Pattern.h"
#include "domain/PatternDump.h"
#include "domain/PatternHistory.h"
#include "domain/Scales.h"
#include "domain/StepLocks.h"
#include "platform/Clock.h"
#include "platform/MidiPorts.h"
#include "processor/BlockTransport.h"
#include "processor/ControllerEvent.h"
#include "processor/KickBeatTracker.h"
#include "midimap/MappingSetup.h"
#include "processor/LogSink.h"
#include "processor/MappingCells.h"
#include "processor/PatternPlayState.h"
#include "processor/PatternPlayer.h"
#include "processor/SequencerEvent.h"
#include "processor/SessionBlock.h"
#include "processor/SlotContents.h"
#include "processor/PresetStatus.h"
#include "session/SessionState.h"
#include "storage/SettingsFile.h"
#include "storage/UserScales.h"
#include "sound/SoundSettings.h"
#include "processor/SoundSettingsSnapshot.h"
#include "processor/UiEvent.h"
#include "processor/Parameters.h"
#include "realtime/ClockTransportSnapshot.h"
#include "realtime/InFlightCounter.h"
#include "realtime/SpscQueue.h"
#include "realtime/TripleBuffer.h"
#include "sound/EffectsChain.h"
#include "sound/KickVoice.h"
#include "sound/PreviewVoice.h"
#include "storage/Preset.h"

// The collaborators the processor calls into.
#include "processor/Forwarder.h"
#include "processor/HubNotices.h"
#include "processor/IncomingMidi.h"
#include "processor/MidiMappings.h"
#include "processor/NoteOutputs.h"
#include "processor/PatternTransport.h"
#include "processor/PortWiring.h"
#include "processor/Recorder.h"
#include "processor/SlotMemory.h"
#include "processor/SoundModel.h"
#include "processor/ToolScales.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace stomp
{
    class Host;
    class Rig;
}

/** The hub every subsystem calls. It owns the session model and the main lock that guards it,
    the parameter tree, the sound engine, and the hardware link with its sender threads, for its
    whole life, and hands the rest of its work to collaborators of its own: the slot memory with
    its undo histories, the tool scales, the pattern transport with the own clock, the note
    outputs, the incoming MIDI, the mappings with learning, the recorder, the sound model with
    presets and calibration, and the port wiring. It keeps the lifecycle, the order of processBlock and of the 20 ms pump, the
    host state, the options in the settings file and the pedal board; every other public operation
    is a thin call into the collaborator that holds its state, whose header gives its contract.
    Each collaborator also has one accessor here (getSlotMemory() and the like): an operation a
    collaborator gains is reached through it, not through another thin call.
    It records which wrapper made it: the plug-in (a wrapper type that is neither the standalone
    one nor undefined) and the standalone program differ in a few named places.

    The session model is read and written only under the main lock, which the audio thread never
    takes; the audio thread gets the edited pattern and queued slot changes through two triple
    buffers. Every operation that changes the pattern memory ends with a change broadcast.

    Threads: construction, destruction and every operation below on the message thread unless its
    note says otherwise; processBlock on the audio thread. */
class VantorelAudioProcessor : public juce::AudioProcessor,
                               public juce::ChangeBroadcaster,
                               private qarn::HubNotices
{
public:
    /** The mapping text shared "with every open instance" in the process, and the instance that
        wrote it last. Message thread. */
    class MappingNews : public juce::ChangeBroadcaster
    {
    public:
        static std::shared_ptr<MappingNews> shared();

        juce::String mappingText;
        const VantorelAudioProcessor* writer = nullptr;
    };

    /** Every timer, time-out and time stamp reads the clock, and every port opens through the
        ports, for the processor's whole life: both must outlive it. JUCE's wrappers make it with
        neither, which gives the machine's clock and JUCE's MIDI devices. */
    explicit VantorelAudioProcessor (qarn::platform::Clock& clock = qarn::platform::Clock::machine(),
                                     qarn::platform::MidiPorts& ports = qarn::platform::MidiPorts::machine());
    ~VantorelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Vantorel"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    /** Audio thread; takes no lock, allocates nothing, never waits. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Covers the delay's echoes while the delay is on, so a host's bounce keeps them. */
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** True only for no input channels and a mono or stereo main output. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Runs inside a plug-in host (not the standalone program, and the wrapper type is known). */
    bool isPlugin() const noexcept;

    /** The clock every timer and time-out of the processor reads; views time their own on it too. */
    const qarn::platform::Clock& getClock() const noexcept { return clock; }

    /** Tells the host that state it saves, other than parameters, changed. Nothing while the
        processor is shutting down. */
    void markHostDirty() override;

    /** The host renders offline, or the audio callback saw faster-than-real-time rendering within
        the last 1000 ms. Any thread. */
    bool isRenderingOffline() const;

    /** The 20 ms message-thread turn, in this order: a sound preset the preset watch saw move
        is marked modified, and whether the unit's output is open is mirrored for the audio
        thread; the mapping table and the scale for incoming notes handed to the audio thread;
        the recorded events; a queued slot change the audio thread took or that the stop of the
        pattern ended, and the slots chosen by notes; the controller events of the inputs and the
        host's track; the pending learn capture; parameters moved by MIDI told to the host; a
        host-dirty notice held back while the host rendered offline; the port watch. */
    void pumpTick();

    // Pedal board.
    /** The board as its panels see it. */
    stomp::Host& getBoardHost() noexcept;
    /** Tells the host the board's latency when its parameters ask for another one. The 20 ms
        pump calls it on the message thread, and prepareToPlay on whichever thread the host
        prepares from: it reads the board's parameters from their atomics. */
    void reportBoardLatency();

    /** "Default calibration.vntrcal" beside the settings file; empty without a settings file. */
    juce::File defaultCalibrationFile() const;

    /** Any thread. */
    qarn::PatternPlayState getPatternPlayState() const noexcept { return patternTransport.getPatternPlayState(); }

    /** Any thread. The play position inside the pattern in steps; -1 while it does not play. */
    double getPlayPosition() const noexcept { return patternTransport.getPlayPosition(); }

    //==============================================================================
    // The collaborators, one accessor each. The sections below list the hub's own calls into
    // them; every other operation of a collaborator is reached through its accessor, and its
    // header gives the operation's contract and thread.
    qarn::SlotMemory& getSlotMemory() noexcept { return slotMemory; }
    const qarn::SlotMemory& getSlotMemory() const noexcept { return slotMemory; }
    qarn::ToolScales& getToolScales() noexcept { return toolScales; }
    const qarn::ToolScales& getToolScales() const noexcept { return toolScales; }
    qarn::PatternTransport& getPatternTransport() noexcept { return patternTransport; }
    const qarn::PatternTransport& getPatternTransport() const noexcept { return patternTransport; }
    qarn::NoteOutputs& getNoteOutputs() noexcept { return noteOutputs; }
    const qarn::NoteOutputs& getNoteOutputs() const noexcept { return noteOutputs; }
    qarn::IncomingMidi& getIncomingMidi() noexcept { return incomingMidi; }
    const qarn::IncomingMidi& getIncomingMidi() const noexcept { return incomingMidi; }
    qarn::MidiMappings& getMidiMappings() noexcept { return midiMappings; }
    const qarn::MidiMappings& getMidiMappings() const noexcept { return midiMappings; }
    qarn::Recorder& getRecorder() noexcept { return recorder; }
    const qarn::Recorder& getRecorder() const noexcept { return recorder; }
    qarn::SoundModel& getSoundModel() noexcept { return soundModel; }
    const qarn::SoundModel& getSoundModel() const noexcept { return soundModel; }
    qarn::PortWiring& getPortWiring() noexcept { return portWiring; }
    const qarn::PortWiring& getPortWiring() const noexcept { return portWiring; }

    //==============================================================================
    // Slot memory: the 64 slots with their undo histories, per-slot context, the unit's copies and
    // the queued slot change. Message thread; SlotMemory.h gives each operation's contract.
    int getCurrentSlot() const { return slotMemory.getCurrentSlot(); }
    bool isSlotFilled (int slot) const { return slotMemory.isSlotFilled (slot); }
    qarn::domain::Pattern getEditedPattern() const { return slotMemory.getEditedPattern(); }
    qarn::domain::Pattern getSlotPattern (int slot) const { return slotMemory.getSlotPattern (slot); }
    qarn::domain::Pattern getSlotPatternWithMutes (int slot) const { return slotMemory.getSlotPatternWithMutes (slot); }
    qarn::domain::SlotEditState getSlotEditState() const { return slotMemory.getSlotEditState(); }
    std::uint32_t getMuteMask (int slot) const { return slotMemory.getMuteMask (slot); }
    qarn::domain::StepLocks getLocks (int slot) const { return slotMemory.getLocks (slot); }
    std::array<std::int8_t, 16> getOctaveBands (int slot) const { return slotMemory.getOctaveBands (slot); }
    qarn::SlotScale getSlotScale (int slot) const { return slotMemory.getSlotScale (slot); }
    std::optional<qarn::SlotSource> getSlotSource (int slot) const { return slotMemory.getSlotSource (slot); }
    bool getChangeAtEnd() const { return slotMemory.getChangeAtEnd(); }
    void setEditedPattern (qarn::domain::Pattern pattern) { slotMemory.setEditedPattern (std::move (pattern)); }
    void editPattern (const qarn::domain::Pattern& pattern, const juce::String& description) { slotMemory.editPattern (pattern, description); }
    void recordPatternChange (const qarn::domain::Pattern& before, const juce::String& description) { slotMemory.recordPatternChange (before, description); }
    void applyEdit (const qarn::domain::Pattern& pattern, const qarn::domain::SlotEditState& state, const juce::String& description) { slotMemory.applyEdit (pattern, state, description); }
    void setSlotPattern (int slot, qarn::domain::Pattern pattern, const juce::String& description) { slotMemory.setSlotPattern (slot, std::move (pattern), description); }
    bool undo() { return slotMemory.undo(); }
    bool redo() { return slotMemory.redo(); }
    juce::String undoText() { return slotMemory.undoText(); }
    juce::String redoText() { return slotMemory.redoText(); }
    bool canUndo() { return slotMemory.canUndo(); }
    bool canRedo() { return slotMemory.canRedo(); }
    void applyPendingHistoryClear() { slotMemory.applyPendingHistoryClear(); }
    qarn::domain::PatternHistory& currentHistory() { return slotMemory.currentHistory(); }
    void setMuteMask (int slot, std::uint32_t mask) { slotMemory.setMuteMask (slot, mask); }
    void setMuteMaskUndoable (std::uint32_t previous, const juce::String& description) { slotMemory.setMuteMaskUndoable (previous, description); }
    void setLocks (int slot, const qarn::domain::StepLocks& stepLocks) { slotMemory.setLocks (slot, stepLocks); }
    void setOctaveBands (int slot, const std::array<std::int8_t, 16>& bands) { slotMemory.setOctaveBands (slot, bands); }
    void setSlotScale (int slot, const qarn::SlotScale& scale) { slotMemory.setSlotScale (slot, scale); }
    void applySlotEditState (const std::optional<qarn::domain::SlotEditState>& state) { slotMemory.applySlotEditState (state); }
    void setSlotSource (int slot, const std::optional<qarn::SlotSource>& source) { slotMemory.setSlotSource (slot, source); }
    void markSlotSource (int slot, qarn::SlotOrigin origin) { slotMemory.markSlotSource (slot, origin); }
    bool slotDiffersFromSource (int slot) const { return slotMemory.slotDiffersFromSource (slot); }
    void storeUnitDump (int slot, std::vector<std::uint8_t> bytes) { slotMemory.storeUnitDump (slot, std::move (bytes)); }
    std::optional<bool> slotMatchesUnitCopy (int slot) const { return slotMemory.slotMatchesUnitCopy (slot); }
    std::optional<std::vector<std::uint8_t>> unitDumpOf (int slot) const { return slotMemory.unitDumpOf (slot); }
    void setSlotCarriedBytes (int slot, const qarn::domain::CarriedDumpBytes& bytes) { slotMemory.setSlotCarriedBytes (slot, bytes); }
    void setCurrentSlotCarriedBytes (const qarn::domain::CarriedDumpBytes& bytes) { slotMemory.setCurrentSlotCarriedBytes (bytes); }
    void clearSlotCarriedBytes (int slot) { slotMemory.clearSlotCarriedBytes (slot); }
    std::optional<qarn::domain::CarriedDumpBytes> getSlotCarriedBytes (int slot) const { return slotMemory.getSlotCarriedBytes (slot); }
    using SeqHeaderTexts = qarn::SlotMemory::SeqHeaderTexts;
    void setSeqHeaderTexts (int slot, const std::optional<SeqHeaderTexts>& texts) { slotMemory.setSeqHeaderTexts (slot, texts); }
    std::optional<SeqHeaderTexts> getSeqHeaderTexts (int slot) const { return slotMemory.getSeqHeaderTexts (slot); }
    void selectSlot (int slot) { slotMemory.selectSlot (slot); }
    void requestSlot (int slot) { slotMemory.requestSlot (slot); }
    void cancelQueuedSlotChange() { slotMemory.cancelQueuedSlotChange(); }
    void setChangeAtEnd (bool on) { slotMemory.setChangeAtEnd (on); }
    void takeQueuedSlotChange() { slotMemory.takeQueuedSlotChange(); }
    void applyScaleChange (const qarn::domain::ScaleSpec& from, const qarn::domain::ScaleSpec& to, bool transpose, bool fit, const juce::String& description) { slotMemory.applyScaleChange (from, to, transpose, fit, description); }

    //==============================================================================
    // Transport and play state. The mirrors are written by the audio thread once per block and
    // read by the views without a lock.

    /** Message thread (the Space key, the transport bar). Stores the play state and keeps the
        session's "stopped" flag in step with it for saving. */
    void setPatternPlayState (qarn::PatternPlayState state) { patternTransport.setPatternPlayState (state); }

    /** Any thread. The host's transport runs. */
    bool isHostPlaying() const noexcept { return patternTransport.isHostPlaying(); }
    /** Any thread. The host's tempo in beats per minute; 0 when it gives none. */
    double getHostTempo() const noexcept { return patternTransport.getHostTempo(); }
    /** Any thread. Not playing, playing the host's transport, or playing on the own clock. */
    qarn::ClockMode getClockMode() const noexcept { return patternTransport.getClockMode(); }
    /** Any thread. The tempo the pattern plays at; 0 while it does not play. */
    double getClockTempo() const noexcept { return patternTransport.getClockTempo(); }

    //==============================================================================
    // Incoming MIDI. IncomingMidi.h gives each operation's contract.
    /** MIDI input threads. */
    void pushControllerEvent (int source, int channel, int controller, int value) noexcept
    {
        incomingMidi.pushControllerEvent (source, channel, controller, value);
    }
    void rebuildMappingTable() { incomingMidi.rebuildMappingTable(); }

    //==============================================================================
    // Recording. Recorder.h gives each operation's contract.
    void startRecording() { recorder.startRecording(); }
    std::vector<qarn::domain::Pattern> stopRecording() { return recorder.stopRecording(); }
    void drainRecordEvents() { recorder.drainRecordEvents(); }
    void setRecordMode (qarn::RecordMode mode) { recorder.setRecordMode (mode); }
    /** Any thread: the transport bar reads these on its timer. */
    bool isRecording() const noexcept { return recorder.isRecording(); }
    qarn::RecordMode getRecordMode() const noexcept { return recorder.getRecordMode(); }
    int getRecordCount() const noexcept { return recorder.getRecordCount(); }
    int getStepRecordPosition() const noexcept { return recorder.getStepRecordPosition(); }

    //==============================================================================
    // Tool settings and scales per slot: the scale in force for the current slot, follow root and
    // snap, the unset scale. Message thread; ToolScales.h gives each operation's contract.
    qarn::domain::ToolSettings getToolSettings() const { return toolScales.getToolSettings(); }
    void setToolSettings (const qarn::domain::ToolSettings& wanted) { toolScales.setToolSettings (wanted); }
    void shiftRoot (int from) { toolScales.shiftRoot (from); }
    bool isSlotScaleUnset (int slot) const { return toolScales.isSlotScaleUnset (slot); }
    void setSlotScaleUnset (int slot, bool unset) { toolScales.setSlotScaleUnset (slot, unset); }
    void adoptSlotScale (int slot, const qarn::SlotScale& scale, bool scaleUnknown, const std::array<std::int8_t, 16>& bands)
    {
        toolScales.adoptSlotScale (slot, scale, scaleUnknown, bands);
    }
    void resetSlotScale (int slot, const qarn::domain::Pattern& pattern) { toolScales.resetSlotScale (slot, pattern); }
    void answerUnsetScale (qarn::UnsetScaleAnswer answer, int root) { toolScales.answerUnsetScale (answer, root); }

    /** "askUnsetScale": switching it off settles every unset slot with the scale in force. */
    void setAskUnsetScale (bool on);
    bool getAskUnsetScale() const;

    /** The user's named scales from the settings file; rows without a name or with a mask outside
        1-4095 are skipped. Empty without a settings file. */
    std::vector<qarn::UserScale> readUserScales() const;
    /** Reads the settings file again, so that readUserScales gives the list as it is stored now,
        with the scales other instances and the standalone saved or deleted since. Message thread;
        touches the disk, so for a menu about to open rather than for every refresh. */
    void reloadUserScales();
    /** Stores the list in place of the readable rows, after reading the file afresh: the rows
        readUserScales skips are written back unchanged, and so is a scale another instance saved
        since this one last read the list, unless the list names it. A stored text that is no
        scale list is left alone, and nothing is stored without a settings file: the result then
        says why in one sentence. */
    juce::Result writeUserScales (const std::vector<qarn::UserScale>& scales);

    /** The tool settings new instances start with, kept in the settings file. The scale saved is
        the one in force for the current slot. Without a settings file nothing is saved, loaded or
        forgotten; text that does not read gives the factory settings without a word. */
    void saveDefaultToolSettings();
    qarn::domain::ToolSettings loadDefaultToolSettings() const;
    void forgetDefaultToolSettings();
    bool hasDefaultToolSettings() const;

    //==============================================================================
    // Options and process-wide news. Options live in the settings file that the standalone
    // program and every plug-in instance share; every write reloads it first. Without a settings
    // file each option reads as its default.

    /** Every open editor of the process listens to it and re-reads its panel colour. */
    class PanelColourNews : public juce::ChangeBroadcaster
    {
    public:
        static std::shared_ptr<PanelColourNews> shared();
    };

    /** ARGB; the panel colour when neither the session nor the shared setting gives one. */
    static constexpr std::uint32_t defaultPanelColour = 0xffc3c5c7u;

    void setShowTooltips (bool on);
    bool getShowTooltips() const;

    /** The sentence about a settings file that did not read and was moved aside (it begins
        "Settings file: "), once, for the editor to show; empty afterwards and when it read. */
    juce::String takeSettingsProblem();

    bool isPanelColourShared() const;
    /** Switching sharing on makes the colour this instance shows the shared one. */
    void setPanelColourShared (bool on);
    /** Stored in the settings file while sharing is on, else in the session (also when there is no
        settings file, so the colour is never lost). */
    void setSharedPanelColour (std::uint32_t argb);
    /** The colour in force for this instance: the session's own unless sharing is on or it chose
        none. */
    std::uint32_t getSharedPanelColour() const;

    void setSynthOrMidiExclusive (bool on);
    bool isSynthOrMidiExclusive() const;
    /** With "synthOrMidiExclusive" on and both "previewOn" and "midiOut" on, switches off the one
        that was not just turned on. */
    void applySynthOrMidiExclusive (bool previewOnWasTurnedOn);

    /** One user gesture to a plain (unnormalised) value, snapped to the range; an unknown id does
        nothing. */
    void setParameterPlainValue (const juce::String& parameterId, float plainValue);
    /** One user gesture to a normalised value 0-1; null does nothing. While the host renders
        faster than real time the value is only set and the pump tells the host later. */
    void setParameterValue (juce::RangedAudioParameter* parameter, float normalisedValue);

    /** "incomingMidi", whose choice index is the mode's number. */
    void setIncomingMidiMode (qarn::IncomingMidiMode mode);
    qarn::IncomingMidiMode getIncomingMidiMode() const;
    /** 1-16, or 0 for every channel ("Omni"). */
    void setMidiOutChannel (int channel);
    int getMidiOutChannel() const;
    void switchMidiOutOff();
    bool isMidiOutOn() const;

    /** The log file, "Vantorel.log" in the settings folder; empty without a settings folder. */
    juce::String logFilePath() const;
    /** "message" on the message thread, else the juce::Thread's name, else "thread 0x" and the
        system's thread id. Any thread. */
    static juce::String logThreadName();

    //==============================================================================
    // Sound model, calibration and presets. Message thread; SoundModel.h gives each operation's
    // contract.
    /** The parameter tree "Parameters"; panels bind their controls to it. */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    /** The lock-free copy of the sound model, which the setters below write at once. Any thread
        may read it. */
    const qarn::params::SoundModelLive& getSoundModelLive() const noexcept { return *soundModelLive; }
    /** The pedal board exists; panels show no pedal-board controls without it. */
    bool hasPedalBoard() const noexcept { return rig != nullptr; }

    void setFilter303 (bool on) { soundModel.setFilter303 (on); }
    void setFilter303Version (int version) { soundModel.setFilter303Version (version); }
    void setDistortion303 (bool on) { soundModel.setDistortion303 (on); }
    void setDistortionVoicing (int voicing) { soundModel.setDistortionVoicing (voicing); }
    void setModelLocked (bool on) { soundModel.setModelLocked (on); }
    bool isModelLocked() const { return soundModel.isModelLocked(); }
    void setCalibration (const qarn::CalibrationValues& values, bool commit) { soundModel.setCalibration (values, commit); }
    qarn::CalibrationValues getCalibration() const { return soundModel.getCalibration(); }
    qarn::CalibrationValues defaultCalibrationValues() const { return soundModel.defaultCalibrationValues(); }
    void decideForDefaultCalibration() { soundModel.decideForDefaultCalibration(); }
    bool calibrationDiffersFromDefault() const { return soundModel.calibrationDiffersFromDefault(); }
    /** Any thread. */
    int getSoundModelSerial() const noexcept { return soundModel.getSoundModelSerial(); }
    qarn::presets::Preset capturePresetWithModel (qarn::presets::Kind kind, const juce::String& name)
    {
        return soundModel.capturePresetWithModel (kind, name);
    }
    juce::String applyPreset (const qarn::presets::Preset& preset) { return soundModel.applyPreset (preset); }
    bool stepPreset (int direction) { return soundModel.stepPreset (direction); }
    void initSound (qarn::SoundGroups groups) { soundModel.initSound (groups); }
    void initSound (bool synthGroup, bool effectsGroup, bool kickGroup) { soundModel.initSound ({ synthGroup, effectsGroup, kickGroup }); }
    void setCurrentPreset (const qarn::presets::Preset& preset) { soundModel.setCurrentPreset (preset); }
    qarn::PresetStatus getCurrentPreset() const { return soundModel.getCurrentPreset(); }
    void markPresetModified() { soundModel.markPresetModified(); }
    juce::String getBoardPresetName() const { return soundModel.getBoardPresetName(); }
    bool isBoardPresetModified() const { return soundModel.isBoardPresetModified(); }

    //==============================================================================
    // Host state save and restore.

    /** The session model as it is now. */
    qarn::SessionState getSessionSnapshot() const;

    /** The sentence of a state the host handed over that could not be read, or of a state that
        could not be saved; given once, then empty. The editor shows it. */
    juce::String takeStateProblem();

    //==============================================================================
    // Hardware port wiring: the TD-3-MO's and the TB-03's ports, the routing switches, the clock,
    // the pattern port. Message thread; PortWiring.h gives each operation's contract.

    /** The ports whose last failure the MIDI ports panel shows. */
    using PortRoute = qarn::PortWiring::PortRoute;

    juce::String getPortFailure (PortRoute route) const { return portWiring.getPortFailure (route); }

    /** The hardware link to the TD-3-MO, for the device controller. */
    qarn::device::DeviceConnection& getDeviceConnection() noexcept { return link; }
    /** The MIDI ports every port of the processor opens through; the device controller lists
        them. */
    qarn::platform::MidiPorts& getMidiPorts() noexcept { return midiPorts; }
    /** The full path of the last complete Backup or Send all reading in this run of the
        program; empty until one. Written only by the device controller and not saved with the
        session. */
    juce::String getLastBackupFolder() const { return lastBackupFolder; }
    void setLastBackupFolder (const juce::String& path) { lastBackupFolder = path; }

    juce::String findUnitPorts() { return portWiring.findUnitPorts(); }
    juce::String rescanPorts() { return portWiring.rescanPorts(); }
    bool chooseUnitInput (const juce::MidiDeviceInfo& port) { return portWiring.chooseUnitInput (port); }
    bool chooseUnitOutput (const juce::MidiDeviceInfo& port) { return portWiring.chooseUnitOutput (port); }
    void openTb03Input() { portWiring.openTb03Input(); }
    void setTb03Input (const juce::MidiDeviceInfo& port) { portWiring.setTb03Input (port); }
    void setTb03Output (const juce::MidiDeviceInfo& port) { portWiring.setTb03Output (port); }
    juce::MidiDeviceInfo getTb03Input() const { return portWiring.getTb03Input(); }
    juce::MidiDeviceInfo getTb03Output() const { return portWiring.getTb03Output(); }
    /** One of the TB-03's five knob controllers (74, 71, 12, 75, 16) moves its parameter; any
        other controller does nothing. */
    void applyTb03Knob (int controller, int value) { incomingMidi.applyTb03Knob (controller, value); }
    void setSendToTd3 (bool on) { portWiring.setSendToTd3 (on); }
    bool getSendToTd3() const { return portWiring.getSendToTd3(); }
    void setSendToTb03 (bool on) { portWiring.setSendToTb03 (on); }
    bool getSendToTb03() const { return portWiring.getSendToTb03(); }
    void setTb03Controller (bool on) { portWiring.setTb03Controller (on); }
    bool getTb03Controller() const { return portWiring.getTb03Controller(); }
    void setTd3Controller (bool on) { portWiring.setTd3Controller (on); }
    bool getTd3Controller() const { return portWiring.getTd3Controller(); }
    void setTd3ReceivesTb03 (bool on) { portWiring.setTd3ReceivesTb03 (on); }
    bool getTd3ReceivesTb03() const { return portWiring.getTd3ReceivesTb03(); }
    void setClockTargets (const std::vector<qarn::SessionState::ClockTarget>& targets) { portWiring.setClockTargets (targets); }
    std::vector<qarn::SessionState::ClockTarget> getClockTargets() const { return portWiring.getClockTargets(); }
    void setClockOut (bool on) { portWiring.setClockOut (on); }
    bool isClockOutOn() const { return portWiring.isClockOutOn(); }
    void setClockDelayMs (int ms) { portWiring.setClockDelayMs (ms); }
    int getClockDelayMs() const { return portWiring.getClockDelayMs(); }
    juce::MidiDeviceInfo getPatternPort() const { return portWiring.getPatternPort(); }
    void setPatternPort (const juce::MidiDeviceInfo& port) { portWiring.setPatternPort (port); }
    void reapplyPatternPort() { portWiring.reapplyPatternPort(); }
    void resumePatternPort() { portWiring.resumePatternPort(); }
    void openDeviceOutputs() { portWiring.openDeviceOutputs(); }

    //==============================================================================
    // Controller events, the shared mapping and the inputs the mappings use.

    /** The source id of the TB-03's knob input. */
    static constexpr int sourceTb03Knobs = qarn::ControllerEvent::sourceTb03Knobs;

    void handleControllerEvent (int source, int channel, int cc, int value, bool handledByTable)
    {
        incomingMidi.handleControllerEvent (source, channel, cc, value, handledByTable);
    }
    /** The learn logic tells keys from knobs with it. */
    double lastNoteTime (int source) const { return incomingMidi.lastNoteTime (source); }
    void applyParameterTarget (const juce::String& target, int ccValue, bool press)
    {
        incomingMidi.applyParameterTarget (target, ccValue, press);
    }

    /** A mapping set shared by another instance: its controller input, channel and mappings. */
    void applyMappingSetup (const qarn::MappingSetup& setup) { midiMappings.applyMappingSetup (setup); }

    /** "Shared MIDI mapping.xml" beside the settings file; empty without a settings file. */
    juce::File sharedMappingFile() const;

    void reopenControllerInput() { portWiring.reopenControllerInput(); }
    void updateMappedInputs() { portWiring.updateMappedInputs(); }
    bool openNotesInput (const juce::MidiDeviceInfo& port) { return portWiring.openNotesInput (port); }
    juce::MidiDeviceInfo getNotesInput() const { return portWiring.getNotesInput(); }
    /** Whether the ports behind the saved choices are open now: the TB-03 sender's output, the
        standalone pattern port, and a clock target ("@td3" and "@tb03" always count as open; any
        other identifier while the clock holds an open output for it). */
    bool isTb03OutputActive() const noexcept { return tb03Sender.isActive(); }
    bool isPatternPortActive() const noexcept { return portSender.isActive(); }
    bool isClockTargetOpen (const juce::String& identifier) const { return clockSender.isTargetOpen (identifier); }

    //==============================================================================
    // The mappings and the controller input. Message thread; MidiMappings.h gives each
    // operation's contract.
    using MidiControlListener = qarn::MidiControlListener;
    using LastControllerEvent = qarn::LastControllerEvent;
    using MappedInputStatus = qarn::MappedInputStatus;

    std::vector<qarn::MidiMapping> getMappings() const { return midiMappings.getMappings(); }
    void setMappings (const std::vector<qarn::MidiMapping>& mappings, bool countAsChange) { midiMappings.setMappings (mappings, countAsChange); }
    qarn::MappingSetup getMappingSetup() const { return midiMappings.getMappingSetup(); }
    juce::MidiDeviceInfo getControllerInput() const { return portWiring.getControllerInput(); }
    bool openControllerInput (const juce::MidiDeviceInfo& device, bool countAsChange) { return midiMappings.openControllerInput (device, countAsChange); }
    void setControllerChannel (int channel, bool countAsChange) { midiMappings.setControllerChannel (channel, countAsChange); }
    int getControllerChannel() const { return midiMappings.getControllerChannel(); }
    void setNotesInChannel (int channel) { midiMappings.setNotesInChannel (channel); }
    int getNotesInChannel() const { return midiMappings.getNotesInChannel(); }
    std::vector<MappedInputStatus> getMappedInputStatus() const { return portWiring.getMappedInputStatus(); }
    int mappingChangeCounter() const noexcept { return midiMappings.mappingChangeCounter(); }
    void addMidiControlListener (MidiControlListener* listener) { midiMappings.addMidiControlListener (listener); }
    void removeMidiControlListener (MidiControlListener* listener) { midiMappings.removeMidiControlListener (listener); }

    /** The port watch at the end of every pump turn, at most every 3000 ms. */
    void watchPorts() { portWiring.watchPorts (clock.nowMs()); }

    // Learning.
    /** Learns the next control change for the target, under the notes rule as it stands now. */
    void startLearning (const juce::String& target, const juce::String& name) { midiMappings.startLearning (target, name, learnIgnoresNotes()); }
    void stopLearning() { midiMappings.stopLearning(); }
    void completeLearning (int source, int channel, int cc, const juce::MidiDeviceInfo& port) { midiMappings.completeLearning (source, channel, cc, port); }
    void finishPendingLearn() { midiMappings.finishPendingLearn(); }
    /** "learnIgnoresNotes", re-read from the shared settings file; true without one or a value. */
    bool learnIgnoresNotes() const;
    void setLearnIgnoresNotes (bool on);

    // Sharing the mappings with other instances.
    /** Writes the mapping set to the shared file that new instances read and, when asked, sends it
        to every open instance of the process (also when the file could not be written). Returns
        the sentence saying why the file was not written, empty when it was; the sentence is also
        kept for takeMappingShareProblem. */
    juce::String shareMapping (bool alsoOpenInstances);
    /** The sentence of the last share whose file could not be written; given once, then empty. */
    juce::String takeMappingShareProblem() { return std::exchange (mappingShareProblem, {}); }
    /** The mapping news another instance published: applied unless this processor wrote it, it
        is going, or the text does not read. */
    void reloadSharedMapping();
    /** "mappingShareChoice", re-read from the shared settings file: -1 ask, 0 every open instance
        and new ones, 1 new instances, 2 this one only; -1 without a file, a value or for one
        outside 0-2. */
    int getMappingShareChoice() const;
    /** Stored as given; nothing without a settings file. */
    void setMappingShareChoice (int choice);

private:
    //==============================================================================
    // The processor's own callbacks, each reached through a qarn::Forwarder member below.

    /** The host-dirty update: tells the host, or leaves it to the pump while the host renders
        offline. */
    void tellHostDirty();

    /** Turning "previewOn" or "midiOut" on asks, on the message thread, that the other one go off
        when the user wants them exclusive. Any thread that sets a parameter, the host's automation
        thread included: stores an atomic and triggers the update, nothing more. */
    void exclusiveParameterChanged (const juce::String& parameterID, float newValue);
    /** The exclusive update, on the message thread. */
    void applyExclusiveSwitch();

    /** One turn of the 20 ms pump timer: the pump, the board's latency, the board preset's touch. */
    void pumpTimerTurn();

    /** Reopens every port from the session's choices on the message thread: after construction
        and after a state restore. */
    void reopenPorts();

    /** Applies a mapping set another instance shared, unless this processor wrote it. */
    void mappingNewsChanged (juce::ChangeBroadcaster* source);

    // Tests look at what only the audio path and the processor's own updaters show.
    friend struct ProcessorTestAccess;

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout() const;

    void broadcastChange() override;
    void parameterTextsChanged() override;

    // Tool settings and scales per slot.
    void loadStartingToolSettings();

    // Options: every write reloads the shared file first, then saves it if anything changed.
    void storeSetting (const juce::String& key, const juce::var& value);
    void removeSetting (const juce::String& key);
    bool settingFlag (const juce::String& key, bool fallback) const;

    // Host state save and restore.
    qarn::SessionBlockResult makeStateBlock();

    // The shared mapping.
    void readSharedMappingAtStart();
    /** Under the main lock: the session's notes and controller channels into the atomics the
        audio thread and the controller input's thread read. Every change of either runs it. */
    void mirrorSessionChannelsLocked() noexcept;

    //==============================================================================
    // Audio callback and transport (audio thread unless noted).

    // Both take the block's one reading of the clock, in ms.
    void detectOfflineRendering (int numSamples, double nowMs) noexcept;
    void advanceBlockTime (int numSamples, double nowMs) noexcept;
    /** The block's sequencer events into sequencerEvents, switching to a queued slot at the
        pattern's end when one waits. */
    void renderSequencer (const qarn::domain::Pattern& pattern, const qarn::BlockTransport& transport) noexcept;
    /** Host MIDI and sequencer events in sample order, the voice rendered between them. */
    void mergeEventsAndRender (float* output, int numSamples, const juce::MidiBuffer& hostMidi) noexcept;
    void renderKick (float* left, float* right, int numSamples, const qarn::BlockTransport& transport,
                     const qarn::CallbackSettings& own) noexcept;
    /** The records' voice settings to the voice, unless it already has them. */
    void handVoiceItsSettings (const qarn::SoundSettingsSnapshot::Records& records) noexcept;

    //==============================================================================
    // MIDI out (audio thread).
    /** The player's event to the voice and the note outputs. */
    void handleSequencerEvent (const qarn::SequencerEvent& event) noexcept;

    //==============================================================================
    qarn::platform::Clock& clock;           // any thread
    qarn::platform::MidiPorts& midiPorts;   // message thread
    std::shared_ptr<qarn::logging::LogSink> logSink;
    std::atomic<bool> shuttingDown { false };
    qarn::realtime::InFlightCounter audioCallsInFlight;
    qarn::Forwarder<juce::AsyncUpdater, &VantorelAudioProcessor::tellHostDirty> hostDirty { *this };
    qarn::Forwarder<juce::AsyncUpdater, &VantorelAudioProcessor::applyExclusiveSwitch> exclusive { *this };
    qarn::Forwarder<juce::AudioProcessorValueTreeState::Listener, &VantorelAudioProcessor::exclusiveParameterChanged> exclusiveListener { *this };
    std::atomic<bool> previewOnTurnedOnLast { false };   // of the two, "previewOn" was the one turned on last, not "midiOut"

    std::unique_ptr<qarn::SettingsFile> settings;
    juce::CriticalSection mainLock;   // guards session, its tool settings and mappings; the audio thread never takes it
    qarn::SessionState session;

    // Read by the audio thread and the cutoff texts; written on the message thread.
    std::shared_ptr<qarn::params::CalibrationLive> calibrationLive = std::make_shared<qarn::params::CalibrationLive>();
    std::shared_ptr<qarn::params::SoundModelLive> soundModelLive = std::make_shared<qarn::params::SoundModelLive>();

    juce::AudioProcessorValueTreeState parameters;
    qarn::SoundSettingsSnapshot soundSettings { parameters, calibrationLive, soundModelLive };
    // Pedal board: made by the constructor body over the parameter tree, gone before the tree.
    std::unique_ptr<stomp::Rig> rig;
    std::atomic<double> effectsTempoMirror { 120.0 };            // the effects chain's tempo, written by the audio thread
    std::vector<juce::RangedAudioParameter*> rangedParameters;   // at most 128, in parameter order

    std::shared_ptr<MappingNews> mappingNews;
    bool hostDirtyPending = false;
    std::atomic<double> lastOfflineSeenMs { -1.0e9 };   // written by the audio callback
    qarn::Forwarder<juce::Timer, &VantorelAudioProcessor::pumpTimerTurn> ccPump { *this };

    // A plug-in waits for the host's transport; the standalone program starts stopped.
    qarn::PatternTransport patternTransport { isPlugin(),
                                              wrapperType != wrapperType_Standalone ? qarn::PatternPlayState::armed
                                                                                    : qarn::PatternPlayState::stopped,
                                              parameters.getParameter ("tempo"), parameters.getParameter ("playPattern"),
                                              mainLock, session, *this };

    // The 64 slots, their histories and the hand-off of the edited pattern to the audio thread.
    qarn::SlotMemory slotMemory { mainLock, session, *this, patternTransport.playPositionMirror() };
    qarn::ToolScales toolScales { mainLock, session, *this, slotMemory, [this]
                                  { return getAskUnsetScale(); } };

    //==============================================================================
    // Audio callback and transport. Audio thread unless noted.
    qarn::audio::PreviewVoice voice;
    std::uint64_t voiceSettingsSerial = 0;   // the records' serial the voice's settings come from; 0: none
    std::uint64_t driveSettingsSerial = 0;   // and the lent drive's
    qarn::PatternPlayer player;
    qarn::KickBeatTracker kickTracker;
    qarn::audio::KickVoice kick;
    qarn::audio::EffectsChain effects;
    qarn::audio::EffectsChain driveEffects;   // lends its drive stage to the voice
    std::vector<float> kickBuffer;            // sized by prepareToPlay
    float kickGain = 1.0f;                    // linear
    double effectsTempo = 120.0;              // beats per minute given to the effects
    float previewGain = 1.0f;                 // the "previewOn" ramp
    std::array<qarn::SequencerEvent, qarn::PatternPlayer::maxEventsPerBlock> sequencerEvents {};
    int sequencerEventCount = 0;
    double sampleRate = 44100.0;
    bool prepared = false;   // prepareToPlay ran at least once

    bool renderingNonRealtime = false;
    juce::MidiBuffer outgoingMidi;   // reserved by prepareToPlay, never handed away

    double offlineWindowStartMs = -1.0;
    std::int64_t offlineWindowSamples = 0;

    bool blockTimeStarted = false;
    double blockTimeOffsetMs = 0.0;
    double lastAudioMs = 0.0;
    std::int64_t totalSamples = 0;
    double blockStartMs = 0.0;   // the time the block's first sample plays

    //==============================================================================
    // MIDI out: the pattern's notes and the knobs, to the host, the pattern port and the hardware.
    qarn::NoteOutputs noteOutputs { isPlugin(),
                                    { parameters.getParameter ("midiOut"),
                                      { parameters.getParameter ("cutoff"), parameters.getParameter ("resonance"),
                                        parameters.getParameter ("envAmount"), parameters.getParameter ("decay"),
                                        parameters.getParameter ("accent") } },
                                    soundSettings,
                                    clock,
                                    lastOfflineSeenMs,
                                    outgoingMidi,
                                    { td3Sender, tb03Sender, portSender } };

    //==============================================================================
    // Recording: the take, the loop tracking and the ring of played notes and passes.
    qarn::Recorder recorder { slotMemory, *this };

    // Incoming MIDI: the host's MIDI, the inputs' callbacks and queues, the mapping table.
    qarn::IncomingMidi incomingMidi { isPlugin(), parameters.getParameter ("incomingMidi"), { voice, recorder, noteOutputs, outgoingMidi, rangedParameters, clock, mainLock, session } };

    // Test hook: called inside the audio callback's in-flight section when set.
    std::atomic<void (*) (void*)> audioCallbackProbe { nullptr };
    std::atomic<void*> audioCallbackProbeContext { nullptr };

    // Sound model, calibration and presets, with the preset watch.
    qarn::SoundModel soundModel { parameters, calibrationLive, soundModelLive, mainLock, session, *this, [this]
                                  { return defaultCalibrationFile(); } };

    // Host state: a state the reader refused is handed back unchanged until something changes,
    // so that the host's next save does not overwrite the project with defaults. Guarded by the
    // main lock.
    juce::MemoryBlock refusedState;
    juce::MemoryBlock stateWhenRefused;   // what this processor would have saved right after the refusal
    juce::MemoryBlock lastSavedState;     // handed back when a state cannot be made
    juce::String stateProblem;            // shown once by the editor

    // Hardware port wiring: it writes the note outputs' routing, which the audio thread reads, and
    // opens the inputs whose callbacks live in the incoming MIDI above.
    qarn::Forwarder<juce::AsyncUpdater, &VantorelAudioProcessor::reopenPorts> portReopen { *this };
    qarn::PortWiring portWiring { isPlugin(), { midiPorts, link, td3Sender, tb03Sender, portSender, clockSender }, mainLock, session, *this, noteOutputs, incomingMidi, shuttingDown };
    // The mappings and learning: the incoming MIDI hands them its checked controller events.
    qarn::MidiMappings midiMappings { mainLock, session, *this, incomingMidi, portWiring, clock };
    juce::String mappingShareProblem;   // shown once by the editor
    qarn::Forwarder<juce::ChangeListener, &VantorelAudioProcessor::mappingNewsChanged> mappingNewsListener { *this };
    juce::String lastBackupFolder;   // message thread; the device controller's, not saved

    // The hardware side. Declared last and so destroyed first, in this order: the TD-3-MO
    // sender, the standalone pattern port, the clock, the TB-03 sender, then the link, so that
    // every last message (note-offs, the clock's stop byte) still finds its output open. The note
    // outputs and the port wiring above hold references to them and use them only once
    // construction is over.
    qarn::device::DeviceConnection link { clock, midiPorts };
    qarn::ClockTransportSnapshot clockSnapshot;
    qarn::device::PatternPortSender tb03Sender { clock, midiPorts };
    qarn::device::ClockSender clockSender { clockSnapshot, link, tb03Sender, clock, midiPorts };
    qarn::device::PatternPortSender portSender { clock, midiPorts };
    qarn::device::PatternPortSender td3Sender { clock, midiPorts };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessor)
};
