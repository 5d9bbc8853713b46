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

/** The hub every subsystem calls. It owns the session model and the 64-slot pattern memory with
    one undo history per slot, the parameter tree, and the hardware link with its sender threads,
    for its whole life. It records which wrapper made it: the plug-in (a wrapper type that is
    neither the standalone one nor undefined) and the standalone program differ in a few named
    places.

    The session model is read and written only under the main lock, which the audio thread never
    takes; the audio thread gets the edited pattern and queued slot changes through two triple
    buffers. Every operation that changes the pattern memory ends with a change broadcast.

    Threads: construction, destruction and every operation below on the message thread unless its
    note says otherwise; processBlock on the audio thread. */
class VantorelAudioProcessor : public juce::AudioProcessor,
                               public juce::ChangeBroadcaster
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

    /** Tells the host that state it saves, other than parameters, changed. Nothing while the
        processor is shutting down. */
    void markHostDirty();

    /** The host renders offline, or the audio callback saw faster-than-real-time rendering within
        the last 1000 ms. Any thread. */
    bool isRenderingOffline() const;

    /** The 20 ms message-thread turn, in this order: a sound preset the preset watch saw move
        is marked modified, and whether the unit's output is open is mirrored for the audio
        thread; the mapping table and the scale for incoming notes handed to the audio thread;
        the recorded events; a queued slot change the audio thread took or that the stop of the
        pattern ended, and the slots chosen by notes; the controller events of the inputs and the
        host's track; parameters moved by MIDI told to the host; a host-dirty notice held back
        while the host rendered offline. */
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
    qarn::PatternPlayState getPatternPlayState() const noexcept { return static_cast<qarn::PatternPlayState> (playState.load()); }

    /** Any thread. The play position inside the pattern in steps; -1 while it does not play. */
    double getPlayPosition() const noexcept { return playPosition.load(); }

    //==============================================================================
    // Slot memory. Setters ignore slots outside 0-63; getters clamp them (below 0 reads slot 0,
    // above 63 reads slot 63). A write that changes nothing neither marks the host dirty nor
    // broadcasts.

    int getCurrentSlot() const;
    bool isSlotFilled (int slot) const;
    qarn::domain::Pattern getEditedPattern() const;
    qarn::domain::Pattern getSlotPattern (int slot) const;

    /** What the unit and files get: the slot's pattern (the edited one for the current slot) with
        its muted steps turned into rests. */
    qarn::domain::Pattern getSlotPatternWithMutes (int slot) const;

    /** The current slot's octave bands, locks and mute mask. */
    qarn::domain::SlotEditState getSlotEditState() const;
    std::uint32_t getMuteMask (int slot) const;
    qarn::domain::StepLocks getLocks (int slot) const;
    std::array<std::int8_t, 16> getOctaveBands (int slot) const;
    qarn::SlotScale getSlotScale (int slot) const;
    std::optional<qarn::SlotSource> getSlotSource (int slot) const;
    bool getChangeAtEnd() const;

    /** The live write of a drag: stores the pattern (given the current slot's location) as the
        edited pattern, publishes it to the audio thread, marks dirty and broadcasts. No undo step. */
    void setEditedPattern (qarn::domain::Pattern pattern);

    /** setEditedPattern, recorded as one undo step when the pattern changed. */
    void editPattern (const qarn::domain::Pattern& pattern, const juce::String& description);

    /** The end of a gesture whose live writes already changed the pattern: one undo step back to
        before, unless the pattern is back where it was. */
    void recordPatternChange (const qarn::domain::Pattern& before, const juce::String& description);

    /** Sets the pattern and the current slot's edit context together, as one undo step. */
    void applyEdit (const qarn::domain::Pattern& pattern, const qarn::domain::SlotEditState& state, const juce::String& description);

    /** Puts a pattern into a slot as one undo step on that slot's history; the slot becomes filled
        even when the pattern is the one it holds. Putting a pattern into a muted slot clears its
        mutes in the same step. */
    void setSlotPattern (int slot, qarn::domain::Pattern pattern, const juce::String& description);

    /** Undo and redo work on the current slot's history; true when a step was applied. */
    bool undo();
    bool redo();
    juce::String undoText();
    juce::String redoText();
    bool canUndo();
    bool canRedo();

    /** Empties all 64 histories when a state restore asked for it. Every history operation starts
        with it. */
    void applyPendingHistoryClear();

    /** The current slot's history. */
    qarn::domain::PatternHistory& currentHistory();

    void setMuteMask (int slot, std::uint32_t mask);

    /** Records the undo step of a mute change already made with setMuteMask; previous is the mask
        from before it. */
    void setMuteMaskUndoable (std::uint32_t previous, const juce::String& description);

    void setLocks (int slot, const qarn::domain::StepLocks& stepLocks);
    void setOctaveBands (int slot, const std::array<std::int8_t, 16>& bands);
    void setSlotScale (int slot, const qarn::SlotScale& scale);

    /** Writes the octave bands, locks and mute mask of the current slot, when a state is given. */
    void applySlotEditState (const std::optional<qarn::domain::SlotEditState>& state);

    void setSlotSource (int slot, const std::optional<qarn::SlotSource>& source);

    /** origin 0 forgets the slot's source; 1 (the unit) or 2 (a file) records the slot's pattern
        with its mutes as it is now. */
    void markSlotSource (int slot, int origin);

    /** The slot's pattern with its mutes differs from the one it came as (location not compared). */
    bool slotDiffersFromSource (int slot) const;

    /** Keeps the raw dump last received from the unit for the slot and its decoded copy; a dump
        that does not decode keeps the bytes and leaves no copy. */
    void storeUnitDump (int slot, std::vector<std::uint8_t> bytes);

    /** Whether the unit's copy equals the slot's pattern with its mutes; absent outside 0-63 or
        without a copy. */
    std::optional<bool> slotMatchesUnitCopy (int slot) const;
    std::optional<std::vector<std::uint8_t>> unitDumpOf (int slot) const;

    /** Dump bytes to carry into the next dump written for the slot; forgets its sequence-file
        header texts. */
    void setSlotCarriedBytes (int slot, const qarn::domain::CarriedDumpBytes& bytes);
    void setCurrentSlotCarriedBytes (const qarn::domain::CarriedDumpBytes& bytes);
    void clearSlotCarriedBytes (int slot);
    std::optional<qarn::domain::CarriedDumpBytes> getSlotCarriedBytes (int slot) const;

    /** The two header texts of the sequence file a slot's pattern was loaded from. */
    using SeqHeaderTexts = std::pair<std::wstring, std::wstring>;
    void setSeqHeaderTexts (int slot, const std::optional<SeqHeaderTexts>& texts);
    std::optional<SeqHeaderTexts> getSeqHeaderTexts (int slot) const;

    /** The slot's whole contents; the slot is clamped like the getters above. */
    qarn::SlotContents getSlotContents (int slot) const;

    /** Puts whole contents into a slot as one undo step of that name on the slot's history, whose
        undo gives back everything the slot held before, all together; the slot becomes filled.
        Contents equal to the slot's record no step. */
    void setSlotContents (int slot, const qarn::SlotContents& contents, const juce::String& description);

    /** Makes the slot current at once. */
    void selectSlot (int slot);

    /** Makes the slot current at once, or, with change-at-end on while the pattern plays, at the
        end of the playing pattern. A later request replaces a queued one; requesting the current
        slot cancels it. */
    void requestSlot (int slot);
    void cancelQueuedSlotChange();
    void setChangeAtEnd (bool on);
    /** The slot requestSlot queued for the pattern's end; -1 when none. */
    int getQueuedSlot() const noexcept { return queuedSlot; }

    /** The pump's step: selects the slot the audio thread switched to, or the queued slot once the
        pattern stopped before its end came. */
    void takeQueuedSlotChange();

    /** Moves the current slot's pattern and octave bands from one scale to another: re-bases the
        bands when the roots differ, transposes by the shortest shift when asked, folds the notes
        into the new scale when asked; at most one undo step. */
    void applyScaleChange (const qarn::domain::ScaleSpec& from, const qarn::domain::ScaleSpec& to,
                           bool transpose, bool fit, const juce::String& description);

    //==============================================================================
    // Transport and play state. The mirrors are written by the audio thread once per block and
    // read by the views without a lock.

    /** Message thread (the Space key, the transport bar). Stores the play state and keeps the
        session's "stopped" flag in step with it for saving. */
    void setPatternPlayState (qarn::PatternPlayState state);

    /** Any thread. The host's transport runs. */
    bool isHostPlaying() const noexcept { return hostPlaying.load(); }
    /** Any thread. The host's tempo in beats per minute; 0 when it gives none. */
    double getHostTempo() const noexcept { return hostTempo.load(); }
    /** Any thread. 0 not playing, 1 playing the host's transport, 2 playing on the own clock. */
    int getClockMode() const noexcept { return clockMode.load(); }
    /** Any thread. The tempo the pattern plays at; 0 while it does not play. */
    double getClockTempo() const noexcept { return clockTempo.load(); }

    //==============================================================================
    // Incoming MIDI.

    /** The "incomingMidi" mode: 0 play the synth, 1 transpose the pattern, 2 pass through,
        3 choose a pattern. Any thread. */
    int incomingMidiMode() const noexcept;

    /** MIDI input threads. Queues one controller event for the pump; several inputs may push at
        once (a spin lock orders them); a full queue drops it. */
    void pushControllerEvent (int source, int channel, int controller, int value) noexcept;

    /** Message thread. Rebuilds the audio thread's mapping table from the session's mappings,
        only when they changed since the last build. */
    void rebuildMappingTable();

    //==============================================================================
    // Recording.

    /** Message thread. Starts a take in the current mode; nothing when already recording. */
    void startRecording();

    /** Message thread. Ends the take. In the passes mode it returns the distinct passes in
        order; otherwise nothing (an overdub take becomes one undo step "Overdub", step-recorded
        notes have theirs already). */
    std::vector<qarn::domain::Pattern> stopRecording();

    /** Message thread (the pump every 20 ms, and the start and stop of a take). Applies the
        notes and passes the audio thread posted while recording; otherwise throws them away. */
    void drainRecordEvents();

    /** Message thread. Only while not recording; a mode outside 0-2 changes nothing. */
    void setRecordMode (int mode);

    /** Any thread: the transport bar reads these on its timer. */
    bool isRecording() const noexcept { return recording.load(); }
    qarn::RecordMode getRecordMode() const noexcept { return static_cast<qarn::RecordMode> (recordMode.load()); }
    /** Passes mode: the passes that differ from the one before (the first counts); overdub
        mode: the notes recorded. */
    int getRecordCount() const noexcept { return recordCount.load(); }
    /** Step mode: the step the next note goes on. */
    int getStepRecordPosition() const noexcept { return stepRecordPosition.load(); }

    //==============================================================================
    // Tool settings and scales per slot. The record's scale fields always hold the global scale;
    // what the tools see is the scale in force for the current slot. Each pattern change made here
    // is one named undo step.

    /** The tool settings with the scale in force for the current slot in place of the global one.
        Tools build the record they hand to setToolSettings from this copy. */
    qarn::domain::ToolSettings getToolSettings() const;

    /** Stores the settings; a changed scale or root moves the current slot's pattern and octave
        bands as follow root and snap to scale say. wanted's scale fields are the scale the caller
        wants in force. */
    void setToolSettings (const qarn::domain::ToolSettings& wanted);

    /** Takes the current pattern as written on root from (held to 0-11) and moves it to the root
        in force by the shortest shift. */
    void shiftRoot (int from);

    bool isSlotScaleUnset (int slot) const;
    void setSlotScaleUnset (int slot, bool unset);

    /** A pattern loaded with scale data of its own: the slot takes that scale and those bands, or,
        when the scale is unknown, is left for the user to answer (or takes the scale in force when
        the user asked not to be asked). */
    void adoptSlotScale (int slot, const qarn::SlotScale& scale, bool scaleUnknown, const std::array<std::int8_t, 16>& bands);

    /** A pattern put into a slot without scale data: the slot's scale and bands are cleared; a
        pattern with notes leaves the scale unset for the user to answer. */
    void resetSlotScale (int slot, const qarn::domain::Pattern& pattern);

    /** The user's answer for the current slot's unset scale: 0 the pattern is on root (held to
        0-11), 1 fit the notes to the scale, anything else keep the notes. */
    void answerUnsetScale (int answer, int root);

    /** "askUnsetScale": switching it off settles every unset slot with the scale in force. */
    void setAskUnsetScale (bool on);
    bool getAskUnsetScale() const;

    /** The user's named scales from the settings file; rows without a name or with a mask outside
        1-4095 are skipped. Empty without a settings file. */
    std::vector<qarn::UserScale> readUserScales() const;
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

    /** "incomingMidi", 0-3. */
    void setIncomingMidiMode (int mode);
    int getIncomingMidiMode() const;
    /** 1-16, or 0 for every channel ("Omni"). */
    void setMidiOutChannel (int channel);
    int getMidiOutChannel() const;
    void switchMidiOutOff();
    bool isMidiOutOn() const;

    /** The log sink's file; empty, since no file logger is installed. */
    juce::String logFilePath() const;
    /** "message" on the message thread, else the juce::Thread's name, else "thread 0x" and the
        system's thread id. Any thread. */
    static juce::String logThreadName();

    //==============================================================================
    // Sound model, calibration and presets. The audio thread reads the model and calibration only
    // through their live atomics, which every setter writes right after the session.

    /** The parameter tree "Parameters"; panels bind their controls to it. */
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    /** The lock-free copy of the sound model, which the setters below write at once. Any thread
        may read it. */
    const qarn::params::SoundModelLive& getSoundModelLive() const noexcept { return *soundModelLive; }

    /** The pedal board exists; panels show no pedal-board controls without it. */
    bool hasPedalBoard() const noexcept { return rig != nullptr; }

    void setFilter303 (bool on);
    /** Held to 1-4. */
    void setFilter303Version (int version);
    void setDistortion303 (bool on);
    /** Held to 1-2. */
    void setDistortionVoicing (int voicing);
    /** While locked, presets and the Init sound leave the four model fields alone. */
    void setModelLocked (bool on);
    bool isModelLocked() const;

    /** Values that do not validate are refused without a word. commit false is a live value while
        a control is dragged; commit true also saves it as the user's default calibration. */
    void setCalibration (const qarn::CalibrationValues& values, bool commit);
    qarn::CalibrationValues getCalibration() const;
    /** The user's default calibration file, or the built-in default. */
    qarn::CalibrationValues defaultCalibrationValues() const;
    /** Records that this session goes with the default calibration, leaving its own values. */
    void decideForDefaultCalibration();
    /** The session's calibration is not the default and the session did not decide for it. */
    bool calibrationDiffersFromDefault() const;

    /** Raised by every change of the filter model, its version, the calibration and every state
        restore; the synth panel polls it. Any thread. */
    int getSoundModelSerial() const noexcept { return soundModelSerial.load(); }

    /** The preset of the kind's parameters with the sound-model keys the kind carries. */
    qarn::presets::Preset capturePresetWithModel (qarn::presets::Kind kind, const juce::String& name);
    /** Applies the values and, unless the model is locked, the model keys; the preset becomes the
        current sound preset (a board preset the current board preset). Returns the apply report. */
    juce::String applyPreset (const qarn::presets::Preset& preset);
    /** The next (+1) or previous (-1) preset of the current kind, built-in ones first; false when
        there is none or a user preset no longer reads. */
    bool stepPreset (int direction);
    /** Sets the chosen groups' parameters to their defaults; all three make "Init" current. */
    void initSound (bool synthGroup, bool effectsGroup, bool kickGroup);
    void setCurrentPreset (const qarn::presets::Preset& preset);
    qarn::PresetStatus getCurrentPreset() const;
    void markPresetModified();
    juce::String getBoardPresetName() const;
    bool isBoardPresetModified() const;

    //==============================================================================
    // Host state save and restore.

    /** The session model as it is now. */
    qarn::SessionState getSessionSnapshot() const;

    /** The sentence of a state the host handed over that could not be read, or of a state that
        could not be saved; given once, then empty. The editor shows it. */
    juce::String takeStateProblem();

    //==============================================================================
    // Hardware port wiring. The choices live in the session; opened ports, sender ports, the live
    // routing flags and the clock targets are rebuilt from it. The main lock is never held while a
    // port opens or a sender is reconfigured.

    /** The ports whose last failure the MIDI ports panel shows. */
    enum class PortRoute
    {
        unitInput,
        unitOutput,
        tb03Input,
        tb03Output,
        patternPort,
        notesInput,
        controllerInput
    };

    /** The last sentence saying why the route's port did not open; empty once it opened, or when
        the choice was cleared. */
    juce::String getPortFailure (PortRoute route) const;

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

    /** Opens the TD-3-MO input and output when exactly one port of each direction looks like one
        and that direction is not open yet. Returns "Found the TD-3-MO: ..." or empty. */
    juce::String findUnitPorts();
    /** Re-applies every saved port choice, then findUnitPorts; saved unit ports that are missing
        are named in the report, and their choice is kept. */
    juce::String rescanPorts();
    /** Opens the port through the link; the choice is stored only when it opened. */
    bool chooseUnitInput (const juce::MidiDeviceInfo& port);
    bool chooseUnitOutput (const juce::MidiDeviceInfo& port);

    /** Opens the saved TB-03 input when it is not open, and brings the TB-03 sender in line with
        the saved TB-03 output. A port that does not open is tried again next time. */
    void openTb03Input();
    void setTb03Input (const juce::MidiDeviceInfo& port);
    void setTb03Output (const juce::MidiDeviceInfo& port);
    juce::MidiDeviceInfo getTb03Input() const;
    juce::MidiDeviceInfo getTb03Output() const;
    /** One of the TB-03's five knob controllers (74, 71, 12, 75, 16) moves its parameter; any
        other controller does nothing. */
    void applyTb03Knob (int controller, int value);

    void setSendToTd3 (bool on);
    bool getSendToTd3() const;
    void setSendToTb03 (bool on);
    bool getSendToTb03() const;
    void setTb03Controller (bool on);
    bool getTb03Controller() const;
    void setTd3Controller (bool on);
    bool getTd3Controller() const;
    void setTd3ReceivesTb03 (bool on);
    bool getTd3ReceivesTb03() const;

    void setClockTargets (const std::vector<qarn::SessionState::ClockTarget>& targets);
    std::vector<qarn::SessionState::ClockTarget> getClockTargets() const;
    /** Always off in the plug-in. */
    void setClockOut (bool on);
    bool isClockOutOn() const;
    /** Held to -100..300 ms; applies to the clock and to all three pattern-port senders. */
    void setClockDelayMs (int ms);
    int getClockDelayMs() const;

    /** The standalone program's pattern port; empty in the plug-in, where setPatternPort does
        nothing. */
    juce::MidiDeviceInfo getPatternPort() const;
    void setPatternPort (const juce::MidiDeviceInfo& port);
    void reapplyPatternPort();
    void resumePatternPort();

    /** Brings the TD-3-MO sender, the live routing flags and the clock targets in line with the
        session. */
    void openDeviceOutputs();

    //==============================================================================
    // Controller events, the shared mapping and the inputs the mappings use.

    /** The source id of the TB-03's knob input. */
    static constexpr int sourceTb03Knobs = qarn::ControllerEvent::sourceTb03Knobs;

    /** One controller event from a MIDI input (source 1 the controller input, 2 and up a mapped
        input, sourceTb03Knobs the TB-03) or the host's track (source 0). handledByTable: the audio
        thread already applied it. */
    void handleControllerEvent (int source, int channel, int cc, int value, bool handledByTable);

    /** When the source last played a note-on, in ms on the processor's clock; -1e9 when it
        played none. Source 0 is the host's track and the notes input, as the audio thread saw
        them. The learn logic tells keys from knobs with it. */
    double lastNoteTime (int source) const;

    /** A "param:" target moved by a controller value 0-127; press: the value rose through 64.
        The parameter is set without telling the host; the pump tells it. */
    void applyParameterTarget (const juce::String& target, int ccValue, bool press);

    /** A mapping set shared by another instance: its controller input, channel and mappings. */
    void applyMappingSetup (const qarn::MappingSetup& setup);

    /** "Shared MIDI mapping.xml" beside the settings file; empty without a settings file. */
    juce::File sharedMappingFile() const;

    /** Opens the saved controller input when it is listed and none is open; the choice is kept
        when the device is missing or does not open. */
    void reopenControllerInput();

    /** Opens or closes the extra inputs so that exactly those the mappings name are open. */
    void updateMappedInputs();

    /** The user's choice of notes input (standalone only): closes the open one and opens this
        one; a choice that does not open falls back to none. In the plug-in nothing opens and the
        stored choice stays. */
    bool openNotesInput (const juce::MidiDeviceInfo& port);
    juce::MidiDeviceInfo getNotesInput() const;

private:
    //==============================================================================
    class HostDirty final : public juce::AsyncUpdater
    {
    public:
        explicit HostDirty (VantorelAudioProcessor& p)
            : owner (p) {}
        void handleAsyncUpdate() override;

    private:
        VantorelAudioProcessor& owner;
    };

    /** Turning "previewOn" or "midiOut" on asks, on the message thread, that the other one go off
        when the user wants them exclusive. */
    class Exclusive final : public juce::AudioProcessorValueTreeState::Listener,
                            public juce::AsyncUpdater
    {
    public:
        explicit Exclusive (VantorelAudioProcessor& p)
            : owner (p) {}
        /** Any thread that sets a parameter, the host's automation thread included: stores an
            atomic and triggers the update, nothing more. */
        void parameterChanged (const juce::String& parameterID, float newValue) override;
        void handleAsyncUpdate() override;

        std::atomic<bool> previewOnWasTurnedOn { false };

    private:
        VantorelAudioProcessor& owner;
    };

    class CcPump final : public juce::Timer
    {
    public:
        explicit CcPump (VantorelAudioProcessor& p)
            : owner (p) {}
        void timerCallback() override;

    private:
        VantorelAudioProcessor& owner;
    };

    /** Marks the current sound preset or the board preset modified when one of their parameters
        moves. Any thread that sets a parameter: it only raises atomics, which the pump takes. */
    class PresetWatch final : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit PresetWatch (VantorelAudioProcessor& p)
            : owner (p) {}
        void parameterChanged (const juce::String& parameterID, float newValue) override;

    private:
        VantorelAudioProcessor& owner;
    };

    /** Reopens every port from the session's choices on the message thread: after construction
        and after a state restore. */
    class PortReopen final : public juce::AsyncUpdater
    {
    public:
        explicit PortReopen (VantorelAudioProcessor& p)
            : owner (p) {}
        void handleAsyncUpdate() override;

    private:
        VantorelAudioProcessor& owner;
    };

    // MIDI input callbacks. Each runs on a JUCE MIDI input thread and only writes a lock-free
    // queue, or the spin-locked controller-event queue.

    /** The notes input (standalone program): note-ons and note-offs into the notes queue. */
    class NotesCallback final : public juce::MidiInputCallback
    {
    public:
        explicit NotesCallback (VantorelAudioProcessor& p)
            : owner (p) {}
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    private:
        VantorelAudioProcessor& owner;
    };

    /** The controller input: control changes that pass its channel, and note-ons on any channel. */
    class ControllerCallback final : public juce::MidiInputCallback
    {
    public:
        explicit ControllerCallback (VantorelAudioProcessor& p)
            : owner (p) {}
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    private:
        VantorelAudioProcessor& owner;
    };

    /** An input opened for mappings: as the controller input, on any channel, under its own
        source id (2 and up). */
    class ExtraCallback final : public juce::MidiInputCallback
    {
    public:
        ExtraCallback (VantorelAudioProcessor& p, int sourceId)
            : owner (p),
              source (sourceId) {}
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    private:
        VantorelAudioProcessor& owner;
        const int source;
    };

    /** The TB-03's input: its five knob controllers (74, 71, 12, 75, 16), on any channel. */
    class Tb03Callback final : public juce::MidiInputCallback
    {
    public:
        explicit Tb03Callback (VantorelAudioProcessor& p)
            : owner (p) {}
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    private:
        VantorelAudioProcessor& owner;
    };

    /** One extra input a mapping names, under the name and identifier the mappings know it by.
        The input goes before its callback. */
    struct MappedInput
    {
        juce::MidiDeviceInfo info;
        int source = 0;
        std::unique_ptr<ExtraCallback> callback;
        std::unique_ptr<qarn::platform::MidiPorts::Input> input;
    };

    /** Applies a mapping set another instance shared, unless this processor wrote it. */
    class MappingNewsListener final : public juce::ChangeListener
    {
    public:
        explicit MappingNewsListener (VantorelAudioProcessor& p)
            : owner (p) {}
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        VantorelAudioProcessor& owner;
    };

    // Tests drive the audio side of the hand-offs, which the pattern player drives in use.
    friend struct ProcessorTestAccess;

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout() const;

    void broadcastChange();
    bool stepThroughHistory (bool backwards);
    /** The slot's scale, unset flag, source, carried bytes and sequence-file texts, for an undo
        step that gives them back. */
    std::shared_ptr<const qarn::domain::HistoryContext> slotContextOf (int slot) const;
    /** Gives a slot back what slotContextOf recorded; null or a context of another kind: nothing. */
    void restoreSlotContext (int slot, const qarn::domain::HistoryContext* context);

    /** Stores one slot's entry of a per-slot session field; out of range or unchanged: nothing. */
    template <typename Value>
    void storeSlotValue (int slot, std::array<Value, qarn::slotCount> qarn::SessionState::*field, const Value& value);
    static bool isSlot (int slot) noexcept { return slot >= 0 && slot < qarn::slotCount; }
    static std::size_t clampedSlot (int slot) noexcept;
    qarn::domain::SlotEditState editStateOfLocked (int slot) const;

    /** The current slot, its pattern and its edit context, copied in one hold of the lock. */
    struct CurrentSlot
    {
        int slot = 0;
        qarn::domain::Pattern pattern;
        qarn::domain::SlotEditState state;
    };
    CurrentSlot currentSlotNow() const;
    qarn::domain::Pattern slotPatternWithMutesLocked (int slot) const;
    qarn::domain::ScaleSpec scaleInForceLocked() const;
    bool isScaleUnsetLocked (int slot) const noexcept;
    void publishEditedPattern();
    void writeQueuedChange (const qarn::QueuedSlotChange& change);
    void bringSlotToGlobalScale (int slot);

    // Tool settings and scales per slot.
    static qarn::SlotScale ownScaleFor (const qarn::domain::ScaleSpec& scale);
    void loadStartingToolSettings();

    // Options: every write reloads the shared file first, then saves it if anything changed.
    void storeSetting (const juce::String& key, const juce::var& value);
    void removeSetting (const juce::String& key);
    bool settingFlag (const juce::String& key, bool fallback) const;

    // Sound model, calibration and presets.
    /** Under the main lock: the session's calibration and sound model into the live atomics the
        audio thread and the cutoff texts read. */
    void mirrorSoundModelLocked() noexcept;
    /** Stores one sound-model field in the session and its live atomic, then marks the preset
        that holds the field modified and the host dirty. A filter field also raises the serial and
        has the host re-read the cutoff's texts. */
    template <typename Value>
    void storeModelField (Value qarn::SessionState::*field, std::atomic<Value>& live, Value value, bool filterField);
    void markPresetModifiedForModel (bool filterField);
    void settleBoardPresetTouch();
    void watchPresetParameters (bool watch);

    // Host state save and restore.
    juce::MemoryBlock makeStateBlock (juce::String& problem);

    // Hardware port wiring.
    void setPortFailure (PortRoute route, const juce::String& sentence);
    /** Points the sender at the port; the route keeps the sentence of a port that did not open. */
    void pointSender (qarn::device::PatternPortSender& sender, PortRoute route, const char* what, const juce::MidiDeviceInfo& port);
    /** Points the sender at the port when it points at another one, else opens it again when it is
        closed; true only when it opened again. */
    bool bringSenderInLine (qarn::device::PatternPortSender& sender, PortRoute route, const char* what, const juce::MidiDeviceInfo& port);
    bool openUnitPort (bool input, const juce::MidiDeviceInfo& port);
    bool chooseUnitPort (bool input, const juce::MidiDeviceInfo& port);
    void setRoutingSwitch (bool qarn::SessionState::*field, bool on);
    bool routingSwitch (bool qarn::SessionState::*field) const;
    bool isStandalone() const noexcept { return ! isPlugin(); }
    void sendToUnitOutput (const juce::MidiMessage& message);

    // Controller events and the inputs the mappings use.
    void readSharedMappingAtStart();
    bool openControllerPort (const juce::MidiDeviceInfo& port);
    bool openNotesPort (const juce::MidiDeviceInfo& port);
    /** Closes the open input, then opens the port with the callback and starts it; the route
        keeps the sentence of a port that did not open. */
    bool openInputPort (std::unique_ptr<qarn::platform::MidiPorts::Input>& input, juce::MidiInputCallback& callback,
                        PortRoute route, const char* what, const juce::MidiDeviceInfo& port);
    void closeInputs();
    void openMappedInput (const juce::MidiDeviceInfo& device, const juce::MidiDeviceInfo& info);
    void flagMovedByMidi (const juce::RangedAudioParameter& parameter);
    /** Under the main lock: the session's notes and controller channels into the atomics the
        audio thread and the controller input's thread read. Every change of either runs it. */
    void mirrorSessionChannelsLocked() noexcept;

    // Audio thread.
    const qarn::domain::Pattern& takePlayedPattern() noexcept;
    void switchToQueuedChange (const qarn::QueuedSlotChange& change) noexcept;

    //==============================================================================
    // Audio callback and transport (audio thread unless noted).

    /** The pattern clock's own position when the host's does not drive it. */
    struct OwnClock
    {
        bool running = false;
        bool hasResumePosition = false;
        double basePpq = 0.0;
        std::int64_t samplesSinceBase = 0;
        double bpm = 120.0;
        bool gridOffsetValid = false;
        double gridOffset = 0.0;   // quarters added to the host's position
        double expectedHostPpq = 0.0;
        double ownEndPpq = 0.0;
        bool followedHostLastBlock = false;
    };

    /** The parameters the callback reads itself, looked up once by the constructor. */
    struct PlaybackParameters
    {
        juce::RangedAudioParameter* tempo = nullptr;
        juce::RangedAudioParameter* previewOn = nullptr;
        juce::RangedAudioParameter* kickOn = nullptr;
        juce::RangedAudioParameter* kickStyle = nullptr;
        juce::RangedAudioParameter* kickLevel = nullptr;
        juce::RangedAudioParameter* kickDecay = nullptr;
        juce::RangedAudioParameter* playPattern = nullptr;
        juce::RangedAudioParameter* midiOut = nullptr;
        juce::RangedAudioParameter* incomingMidi = nullptr;
    };

    /** Message thread, from the constructor: the parameters the callback and the knob output
        read, and the incoming-note and recording state they start from. */
    void initialisePlayback();
    /** The block's transport from the host's play head or the own clock; switches the play
        state between armed and playing as the host starts and stops. Once per block. */
    qarn::BlockTransport readTransport (int numSamples, bool triplet) noexcept;
    /** A full queue drops the event. */
    void postUiEvent (const qarn::UiEvent& event) noexcept;
    void detectOfflineRendering (int numSamples) noexcept;
    void advanceBlockTime (int numSamples) noexcept;
    /** The block's sequencer events into sequencerEvents, switching to a queued slot at the
        pattern's end when one waits. */
    void renderSequencer (const qarn::domain::Pattern& pattern, const qarn::BlockTransport& transport) noexcept;
    void trackLoopsAtBlockStart (const qarn::domain::Pattern& pattern, const qarn::BlockTransport& transport) noexcept;
    void trackLoopsAtBlockEnd() noexcept;
    /** Host MIDI and sequencer events in sample order, the voice rendered between them. */
    void mergeEventsAndRender (float* output, int numSamples, const juce::MidiBuffer& hostMidi) noexcept;
    void renderKick (float* left, float* right, int numSamples, const qarn::BlockTransport& transport) noexcept;
    bool parameterOn (const juce::RangedAudioParameter* parameter) const noexcept;
    float parameterValue (const juce::RangedAudioParameter* parameter, float fallback) const noexcept;

    //==============================================================================
    // Incoming MIDI (audio thread).

    /** One message of the host's MIDI (at its offset) or of the notes queue (at offset 0). */
    void handleIncomingMidi (const std::uint8_t* bytes, int size, int sampleOffset) noexcept;
    void handleIncomingController (int channel, int controller, int value) noexcept;
    void recordIncomingNote (bool isNoteOn, int note, int velocity, int sampleOffset) noexcept;
    void updateTransposition (int key, bool pressed) noexcept;

    /** Message thread (the pump): the scale incoming notes snap to, from the tool settings. */
    void handIncomingScaleToAudio();
    /** Message thread (the pump): the last slot chosen by a note since the last turn. */
    void takeSlotChoices();
    /** Message thread (the pump): the controller events of the MIDI inputs and the host's track. */
    void takeControllerEvents();
    /** Message thread (the pump): parameters that mapped controllers moved are told to the host
        as one gesture per burst of moves. */
    void tellHostAboutMidiMoves();

    //==============================================================================
    // MIDI out (audio thread).

    /** The host-or-port output of pattern notes. */
    struct HostNoteOut
    {
        int note = -1;          // sounding note, -1 none
        int channel = 1;        // 0 = all 16
        bool toPort = false;    // went to the standalone pattern port rather than the host
        int pendingNote = -1;   // a note whose note-off waits (TB-03 slide overlap)
        int pendingChannel = 1;
        int pendingDelay = 0;   // samples from the current block's start until its note-off
        bool pendingToPort = false;
        int cc102 = 0;   // the last controller-102 value sent
    };

    /** One hardware output of pattern notes, fed through its pattern-port sender. */
    struct HardwareNoteOut
    {
        qarn::device::PatternPortSender* sender = nullptr;
        bool tb03Style = false;
        bool enabled = false;   // the route is on for this block
        int note = -1;
        int channel = 1;
        int pendingNote = -1;
        int pendingChannel = 1;
        int pendingDelay = 0;
        int cc102 = 0;
    };

    void handleSequencerEvent (const qarn::SequencerEvent& event) noexcept;
    void updateNoteRoutes() noexcept;
    void setHardwareRoute (HardwareNoteOut& out, bool on) noexcept;
    void sendKnobControllers() noexcept;
    void hardwareNoteOn (HardwareNoteOut& out, int note, bool accent, bool slideIn, bool slide, int sampleOffset) noexcept;
    void endHostNote (int sampleOffset) noexcept;
    void endPendingHostNote (int sampleOffset) noexcept;
    void endHardwareNote (HardwareNoteOut& out, int sampleOffset) noexcept;
    void endPendingHardwareNote (HardwareNoteOut& out, int sampleOffset) noexcept;
    void sendDelayedNoteOffs (int numSamples) noexcept;
    /** Every note that sounds on any output ends at offset 0 (after a prepare reset the player). */
    void endEveryNote() noexcept;
    /** On the channel, or on all 16 for channel 0, by the route. */
    void sendHostMessage (std::uint8_t status, int channel, int data1, int data2, bool toPort, int sampleOffset) noexcept;
    void pushHardwareMessage (const HardwareNoteOut& out, std::uint8_t status, int channel, int data1, int data2, int sampleOffset) noexcept;
    double timeOfSample (int sampleOffset) const noexcept;
    int outChannel() const noexcept;

    //==============================================================================
    // Recording (message thread).
    /** True when the mode takes this kind of event. */
    bool applyRecordEvent (const qarn::UiEvent& event, qarn::RecordMode mode);
    bool applyOverdubEvent (const qarn::UiEvent& event);
    void applyStepRecordEvent (const qarn::UiEvent& event);

    //==============================================================================
    qarn::platform::Clock& clock;           // any thread
    qarn::platform::MidiPorts& midiPorts;   // message thread
    std::shared_ptr<qarn::logging::LogSink> logSink;
    std::atomic<bool> shuttingDown { false };
    qarn::realtime::InFlightCounter audioCallsInFlight;
    HostDirty hostDirty { *this };
    Exclusive exclusive { *this };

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
    CcPump ccPump { *this };

    // The hand-off of the edited pattern and of queued slot changes to the audio thread.
    qarn::realtime::TripleBuffer<qarn::domain::Pattern> editedPatternBuffer;
    qarn::realtime::TripleBuffer<qarn::QueuedSlotChange> queuedChangeBuffer;
    int queueSerial = 0;                                    // message thread
    int queuedSlot = -1;                                    // message thread
    int pumpTakenSerial = 0;                                // message thread
    std::int32_t audioSeenSerial = 0;                       // audio thread
    std::atomic<std::int32_t> takenSerial { 0 };            // written by the audio thread
    std::atomic<std::int32_t> takenSlot { -1 };             // written by the audio thread
    qarn::domain::Pattern adoptedPattern;                   // audio thread
    bool playingAdopted = false;                            // audio thread
    std::uint32_t adoptedAtCount = 0;                       // audio thread
    const qarn::domain::Pattern* playedPattern = nullptr;   // audio thread: what the last block played

    std::atomic<std::int32_t> playState { static_cast<std::int32_t> (qarn::PatternPlayState::stopped) };
    std::atomic<double> playPosition { -1.0 };   // written by the audio thread

    // Per-slot data kept beside the model; message thread only, not saved.
    std::array<qarn::domain::PatternHistory, qarn::slotCount> histories;
    std::atomic<bool> historiesClearPending { false };
    std::array<int, qarn::slotCount> followRootFrom;
    std::optional<qarn::domain::ScaleSpec> lastScaleInForce;
    std::array<std::optional<std::vector<std::uint8_t>>, qarn::slotCount> unitDumps;
    std::array<std::optional<qarn::domain::Pattern>, qarn::slotCount> unitCopies;
    std::array<std::optional<qarn::domain::CarriedDumpBytes>, qarn::slotCount> slotCarriedBytes;
    std::array<std::optional<SeqHeaderTexts>, qarn::slotCount> seqHeaderTexts;
    juce::String lastBackupFolder;

    //==============================================================================
    // Audio callback and transport. Audio thread unless noted.
    qarn::audio::PreviewVoice voice;
    PlaybackParameters playbackParameters;   // set by the constructor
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
    bool prepared = false;              // prepareToPlay ran at least once
    bool endNotesAtNextBlock = false;   // a prepare reset the player mid-note

    OwnClock ownClock;
    int lastSeenPlayState = 0;
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostTempo { 0.0 };
    bool lastHostPlaying = false;
    qarn::BlockTransport hostTransport;   // the host's own view of this block
    double hostFallbackPpq = 0.0;         // where a host that plays without a position stands
    std::atomic<int> clockMode { 0 };
    std::atomic<double> clockTempo { 0.0 };

    bool standalonePortInUse = false;
    bool renderingNonRealtime = false;
    juce::MidiBuffer outgoingMidi;   // reserved by prepareToPlay, never handed away

    double offlineWindowStartMs = -1.0;
    std::int64_t offlineWindowSamples = 0;

    bool blockTimeStarted = false;
    double blockTimeOffsetMs = 0.0;
    double lastAudioMs = 0.0;
    std::int64_t totalSamples = 0;
    double blockStartMs = 0.0;   // the time the block's first sample plays

    qarn::realtime::SpscQueue<qarn::UiEvent, 512> uiEvents;   // audio thread to the pump

    // Loop tracking for the recorder.
    std::int32_t trackedSerial = -1;
    bool loopTrackerStarted = false;
    bool startedLate = false;
    std::int32_t loopCount = 0;
    double lastLoopPosition = 0.0;
    bool loopTrackingActive = false;
    double stepsPerSample = 0.0;
    std::int32_t trackedStepCount = 16;
    std::int32_t blockSize = 0;
    double loopPosition = 0.0;

    //==============================================================================
    // Incoming MIDI.
    using NoteBytes = std::array<std::uint8_t, 3>;
    NotesCallback notesCallback { *this };
    ControllerCallback controllerCallback { *this };
    Tb03Callback tb03Callback { *this };
    qarn::realtime::SpscQueue<NoteBytes, 256> notesQueue;                            // notes input to the audio thread
    qarn::realtime::SpscQueue<qarn::HostControllerEvent, 256> hostControllerQueue;   // audio thread to the pump
    qarn::realtime::SpscQueue<std::int32_t, 64> slotChoiceQueue;                     // audio thread to the pump
    qarn::realtime::SpscQueue<qarn::ControllerEvent, 512> controllerEvents;          // MIDI inputs to the pump
    juce::SpinLock controllerEventsLock;                                             // held by each MIDI input thread while it pushes

    std::atomic<int> notesChannelFilter { 0 };        // 0 any, else 1-16; applied in the standalone program
    std::atomic<int> controllerChannelMirror { 0 };   // the session's controller channel, for the controller input's thread
    std::atomic<int> incomingScale { -1 };            // -1 none, else root x 4096 + mask; written by the pump
    std::array<std::int8_t, 128> noteMap;             // the note each incoming note was snapped to, -1 none
    std::array<int, 16> transposeNotes {};
    int transposeCount = 0;
    int transposition = 0;   // semitones added to the pattern's notes ("Transpose" mode)
    std::atomic<double> lastHostNoteOnMs { -1.0e9 };

    qarn::MappingTable mappingTable;
    std::vector<qarn::MidiMapping> mappingTableBuiltFrom;                                                           // message thread
    bool mappingTableBuilt = false;                                                                                 // message thread
    std::array<std::uint8_t, qarn::MappingTable::channels * qarn::MappingTable::controllers> lastControllerValue;   // 255 none yet
    bool refreshVoiceSettings = false;
    std::atomic<bool> learningActive { false };   // a learn waits: the table is left alone

    //==============================================================================
    // MIDI out. The mirrors are written on the message thread by the port wiring and the pump.
    HostNoteOut hostOut;
    HardwareNoteOut td3Out;
    HardwareNoteOut tb03Out;
    static constexpr std::array<int, 5> tb03KnobControllers { 74, 71, 12, 75, 16 };
    std::array<juce::RangedAudioParameter*, 5> knobParameters {};   // cutoff, resonance, envAmount, decay, accent
    std::array<int, 5> tb03KnobSent;
    std::array<std::atomic<int>, 5> tb03KnobReceived;   // the TB-03's own last knob values, -1 none
    int td3CutoffSent = -1;
    std::atomic<bool> tb03KnobsOn { false };         // "tb03Controller"
    std::atomic<bool> td3KnobOn { false };           // "td3Controller"
    std::atomic<bool> td3TakesTb03Knobs { false };   // "td3ReceivesTb03"
    std::atomic<bool> sendNotesToTd3 { false };      // "sendToTd3", standalone program only
    std::atomic<bool> sendNotesToTb03 { false };     // "sendToTb03", standalone program only
    std::atomic<bool> resendTb03Knobs { false };
    std::atomic<bool> resendTd3Knob { false };
    std::atomic<bool> td3OutputOpen { false };   // the link's output is open; refreshed by the pump

    //==============================================================================
    // Recording. recording, recordMode and recordSerial are read by the audio thread every
    // block; the rest is the message thread's.
    std::atomic<bool> recording { false };
    std::atomic<std::int32_t> recordMode { 0 };
    std::atomic<std::int32_t> recordSerial { 0 };
    std::vector<qarn::domain::Pattern> recordedPasses;
    std::atomic<int> recordCount { 0 };
    std::atomic<int> stepRecordPosition { 0 };
    std::array<int, 128> heldNoteStep;
    std::array<double, 128> heldNoteStart {};
    qarn::domain::Pattern recordStartPattern;

    // Test hook: called inside the audio callback's in-flight section when set.
    std::atomic<void (*) (void*)> audioCallbackProbe { nullptr };
    std::atomic<void*> audioCallbackProbeContext { nullptr };

    // Sound model, calibration and presets: the preset watch's state. The watch runs on whatever
    // thread moves a parameter, so all of it is atomic.
    PresetWatch presetWatch { *this };
    std::atomic<bool> applyingPreset { false };
    std::atomic<bool> soundPresetTouched { false };
    std::atomic<bool> boardPresetTouched { false };
    std::atomic<int> livePresetKind { static_cast<int> (qarn::presets::Kind::everything) };
    std::atomic<int> soundModelSerial { 0 };
    juce::StringArray synthParameterIds, effectParameterIds, kickParameterIds;

    // Host state: a state the reader refused is handed back unchanged until something changes,
    // so that the host's next save does not overwrite the project with defaults. Guarded by the
    // main lock.
    juce::MemoryBlock refusedState;
    juce::MemoryBlock stateWhenRefused;   // what this processor would have saved right after the refusal
    juce::MemoryBlock lastSavedState;     // handed back when a state cannot be made
    juce::String stateProblem;            // shown once by the editor

    // Hardware port wiring. It writes the routing flags of the MIDI-out block, which the audio
    // thread reads.
    PortReopen portReopen { *this };
    juce::String clockTargetsSignature { "(none yet)" };   // message thread
    std::array<juce::String, 7> portFailures;              // by PortRoute; message thread

    // The inputs the processor opens itself; message thread. Their callbacks, declared with the
    // incoming-MIDI state above, outlive them.
    std::unique_ptr<qarn::platform::MidiPorts::Input> controllerInput, tb03Input, notesInput;
    std::vector<std::unique_ptr<MappedInput>> mappedInputs;
    std::map<int, juce::MidiDeviceInfo> sourcePorts;   // every mapped input ever opened, by source id
    int nextSourceId = 2;
    std::map<int, double> lastNoteOnMs;   // per source: the last note-on a controller input reported
    MappingNewsListener mappingNewsListener { *this };

    // Parameters moved by MIDI without telling the host; the pump tells it, one gesture per run
    // of moves, closed 250 ms after the last one.
    static constexpr std::size_t maxIndexedParameters = 128;
    std::array<std::atomic<bool>, maxIndexedParameters> movedByMidi {};
    std::array<bool, maxIndexedParameters> midiGestureOpen {};
    std::array<double, maxIndexedParameters> lastMidiMoveMs {};

    // The hardware side. Declared last and so destroyed first, in this order: the TD-3-MO
    // sender, the standalone pattern port, the clock, the TB-03 sender, then the link, so that
    // every last message (note-offs, the clock's stop byte) still finds its output open.
    qarn::device::DeviceConnection link { clock, midiPorts };
    qarn::ClockTransportSnapshot clockSnapshot;
    qarn::device::PatternPortSender tb03Sender { clock, midiPorts };
    qarn::device::ClockSender clockSender { clockSnapshot, link, tb03Sender, clock, midiPorts };
    qarn::device::PatternPortSender portSender { clock, midiPorts };
    qarn::device::PatternPortSender td3Sender { clock, midiPorts };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessor)
};
