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
#include "processor/LogSink.h"
#include "processor/PatternPlayState.h"
#include "processor/SessionState.h"
#include "processor/SoundSettings.h"
#include "processor/SoundSettingsSnapshot.h"
#include "processor/Parameters.h"
#include "processor/realtime/ClockTransportSnapshot.h"
#include "processor/realtime/InFlightCounter.h"
#include "processor/realtime/TripleBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stomp { class Host; class Rig; }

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

    VantorelAudioProcessor();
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

    /** The 20 ms message-thread turn: a queued slot change the audio thread took or that the
        stop of the pattern ended, then a host-dirty notice held back while the host rendered
        offline. */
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

    /** Makes the slot current at once. */
    void selectSlot (int slot);

    /** Makes the slot current at once, or, with change-at-end on while the pattern plays, at the
        end of the playing pattern. A later request replaces a queued one; requesting the current
        slot cancels it. */
    void requestSlot (int slot);
    void cancelQueuedSlotChange();
    void setChangeAtEnd (bool on);

    /** The pump's step: selects the slot the audio thread switched to, or the queued slot once the
        pattern stopped before its end came. */
    void takeQueuedSlotChange();

    /** Moves the current slot's pattern and octave bands from one scale to another: re-bases the
        bands when the roots differ, transposes by the shortest shift when asked, folds the notes
        into the new scale when asked; at most one undo step. */
    void applyScaleChange (const qarn::domain::ScaleSpec& from, const qarn::domain::ScaleSpec& to,
                           bool transpose, bool fit, const juce::String& description);

private:
    //==============================================================================
    class HostDirty final : public juce::AsyncUpdater
    {
    public:
        explicit HostDirty (VantorelAudioProcessor& p) : owner (p) {}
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
        explicit Exclusive (VantorelAudioProcessor& p) : owner (p) {}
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
        explicit CcPump (VantorelAudioProcessor& p) : owner (p) {}
        void timerCallback() override;

    private:
        VantorelAudioProcessor& owner;
    };

    // Tests drive the audio side of the hand-offs, which the pattern player drives in use.
    friend struct ProcessorTestAccess;

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout() const;
    void applySynthOrMidiExclusive (bool previewOnWasTurnedOn);
    void setParameterPlainValue (const juce::String& parameterId, float plainValue);
    void setParameterValue (juce::RangedAudioParameter* parameter, float normalisedValue);

    void broadcastChange();
    bool stepThroughHistory (bool backwards);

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

    // Audio thread.
    const qarn::domain::Pattern& takePlayedPattern() noexcept;
    void takeQueuedChangeCancellation() noexcept;
    void switchToQueuedChange (const qarn::QueuedSlotChange& change) noexcept;

    //==============================================================================
    std::shared_ptr<qarn::logging::LogSink> logSink;
    std::atomic<bool> shuttingDown { false };
    qarn::realtime::InFlightCounter audioCallsInFlight;
    HostDirty hostDirty { *this };
    Exclusive exclusive { *this };

    std::unique_ptr<juce::PropertiesFile> settings;
    juce::CriticalSection mainLock;   // guards session, its tool settings and mappings; the audio thread never takes it
    qarn::SessionState session;

    // Read by the audio thread and the cutoff texts; written on the message thread.
    std::shared_ptr<qarn::params::CalibrationLive> calibrationLive = std::make_shared<qarn::params::CalibrationLive>();
    std::shared_ptr<qarn::params::SoundModelLive> soundModelLive = std::make_shared<qarn::params::SoundModelLive>();

    juce::AudioProcessorValueTreeState parameters;
    qarn::SoundSettingsSnapshot soundSettings { parameters, calibrationLive, soundModelLive };
    // Pedal board: made by the constructor body over the parameter tree, gone before the tree.
    std::unique_ptr<stomp::Rig> rig;
    std::atomic<double> effectsTempoMirror { 120.0 };   // the effects chain's tempo, written by the audio thread
    std::vector<juce::RangedAudioParameter*> rangedParameters;   // at most 128, in parameter order

    std::shared_ptr<MappingNews> mappingNews;
    bool hostDirtyPending = false;
    std::atomic<double> lastOfflineSeenMs { -1.0e9 };   // written by the audio callback
    CcPump ccPump { *this };

    // The hand-off of the edited pattern and of queued slot changes to the audio thread.
    qarn::realtime::TripleBuffer<qarn::domain::Pattern> editedPatternBuffer;
    qarn::realtime::TripleBuffer<qarn::QueuedSlotChange> queuedChangeBuffer;
    int queueSerial = 0;                           // message thread
    int queuedSlot = -1;                           // message thread
    int pumpTakenSerial = 0;                       // message thread
    std::int32_t audioSeenSerial = 0;              // audio thread
    std::atomic<std::int32_t> takenSerial { 0 };   // written by the audio thread
    std::atomic<std::int32_t> takenSlot { -1 };    // written by the audio thread
    qarn::domain::Pattern adoptedPattern;          // audio thread
    bool playingAdopted = false;                   // audio thread
    std::uint32_t adoptedAtCount = 0;              // audio thread
    const qarn::domain::Pattern* playedPattern = nullptr;   // audio thread: what the last block played

    std::atomic<std::int32_t> playState { static_cast<std::int32_t> (qarn::PatternPlayState::stopped) };
    std::atomic<double> playPosition { -1.0 };    // written by the audio thread

    // Per-slot data kept beside the model; message thread only, not saved.
    std::array<qarn::domain::PatternHistory, qarn::slotCount> histories;
    std::atomic<bool> historiesClearPending { false };
    std::array<int, qarn::slotCount> followRootFrom;
    std::optional<qarn::domain::ScaleSpec> lastScaleInForce;
    std::array<std::optional<std::vector<std::uint8_t>>, qarn::slotCount> unitDumps;
    std::array<std::optional<qarn::domain::Pattern>, qarn::slotCount> unitCopies;
    std::array<std::optional<qarn::domain::CarriedDumpBytes>, qarn::slotCount> slotCarriedBytes;
    std::array<std::optional<SeqHeaderTexts>, qarn::slotCount> seqHeaderTexts;

    // Test hook: called inside the audio callback's in-flight section when set.
    std::atomic<void (*) (void*)> audioCallbackProbe { nullptr };
    std::atomic<void*> audioCallbackProbeContext { nullptr };

    // The hardware side. Declared last and so destroyed first, in this order: the TD-3-MO
    // sender, the standalone pattern port, the clock, the TB-03 sender, then the link, so that
    // every last message (note-offs, the clock's stop byte) still finds its output open.
    qarn::device::DeviceConnection link;
    qarn::ClockTransportSnapshot clockSnapshot;
    qarn::device::PatternPortSender tb03Sender;
    qarn::device::ClockSender clockSender { clockSnapshot, link, tb03Sender };
    qarn::device::PatternPortSender portSender;
    qarn::device::PatternPortSender td3Sender;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelAudioProcessor)
};
