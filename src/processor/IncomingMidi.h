// Incoming MIDI: the host's MIDI and the notes input on the audio thread, the controller inputs'
// callbacks, the mapping table the audio thread reads, and the pump's side of their queues.
#pragma once

#include "midimap/MidiMapping.h"
#include "platform/Clock.h"
#include "processor/ControllerEvent.h"
#include "processor/Forwarder.h"
#include "processor/NoteOutputs.h"
#include "processor/Recorder.h"
#include "sound/ChangeFlag.h"
#include "realtime/MappingTable.h"
#include "realtime/SpscQueue.h"
#include "session/SessionState.h"
#include "sound/PreviewVoice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qarn
{
    /** Where a controller event of any source but the TB-03's knobs goes once the incoming MIDI
        has checked it: the last-event record, learning and the mappings. Message thread. */
    class ControllerDispatch
    {
    public:
        virtual ~ControllerDispatch() = default;
        /** channel 1-16, cc 0-127. handledByTable: the audio thread already applied it. */
        virtual void dispatchControllerEvent (int source, int channel, int cc, int value, bool handledByTable) = 0;
    };

    /** What a played note does ("incomingMidi"; the parameter's choice index is its number). */
    enum class IncomingMidiMode : std::int32_t
    {
        playSynth = 0,
        transposePattern = 1,
        passThrough = 2,
        choosePattern = 3
    };

    /** The mode of the "incomingMidi" choice index, held to the four modes. */
    [[nodiscard]] constexpr IncomingMidiMode incomingMidiModeOf (int choiceIndex) noexcept
    {
        return static_cast<IncomingMidiMode> (choiceIndex < 0 ? 0 : choiceIndex > 3 ? 3
                                                                                    : choiceIndex);
    }

    /** What comes in as MIDI. On the audio thread the host's MIDI and the notes input's notes act
        by the "incomingMidi" mode (play the synth, transpose the pattern, pass through, choose a
        pattern); notes snap to the scale while snap to scale is on; control changes of the host's
        track move the parameters the mapping table names at once. The controller input, the mapped
        inputs and the TB-03's knob input push their control changes for the pump, which applies
        them on the message thread and tells the host about parameters MIDI moved.

        Threads: handleIncomingMidi, handleQueuedNotes, takeVoiceSettingsRefresh,
        takeQuietParameterMoves and patternTransposition on the audio thread (no lock, no allocation, no wait); the four input
        callbacks and pushControllerEvent on JUCE's MIDI input threads (several at once: a spin
        lock orders them); the pump's side (rebuildMappingTable, takeSlotChoice,
        takeControllerEvents, tellHostAboutMidiMoves, handleControllerEvent, applyParameterTarget,
        applyTb03Knob, lastNoteTime) on the message thread; the setters of the mirrors on the
        message thread, read anywhere. */
    class IncomingMidi
    {
    public:
        /** The source id of the TB-03's knob input. */
        static constexpr int sourceTb03Knobs = ControllerEvent::sourceTb03Knobs;
        /** The most parameters the mappings can name. */
        static constexpr std::size_t maxIndexedParameters = 128;

        /** An input opened for mappings: as the controller input, on any channel, under its own
            source id (2 and up). */
        class MappedInputCallback final : public juce::MidiInputCallback
        {
        public:
            MappedInputCallback (IncomingMidi& owner, int sourceId);
            void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

        private:
            IncomingMidi& incoming;
            const int source;
        };

        /** What the incoming MIDI drives and reads; everything outlives this. rangedParameters is
            the processor's list of at most 128 parameters the mappings name by position; outgoing
            is the block's MIDI for the host. */
        struct Links
        {
            audio::PreviewVoice& voice;
            Recorder& recorder;
            NoteOutputs& noteOutputs;
            juce::MidiBuffer& outgoing;
            const std::vector<juce::RangedAudioParameter*>& rangedParameters;
            platform::Clock& clock;
            juce::CriticalSection& mainLock;
            SessionState& session;
        };

        /** incomingMidi is the "incomingMidi" choice (null reads as "Play synth"). */
        IncomingMidi (bool plugin, const juce::RangedAudioParameter* incomingMidi, const Links& links);

        //==============================================================================
        /** The "incomingMidi" mode. Any thread. */
        IncomingMidiMode incomingMidiMode() const noexcept;

        /** Message thread: the session's notes channel (0 any, else 1-16; applied in the standalone
            program) and controller channel (0 any, else 1-16), for the audio thread and the
            controller input's thread. */
        void setChannels (int notesChannel, int controllerChannel) noexcept;
        int getNotesChannel() const noexcept { return notesChannelFilter.load(); }
        int getControllerChannel() const noexcept { return controllerChannelMirror.load(); }
        /** Message thread (the pump): the scale incoming notes snap to, root x 4096 + mask, or -1. */
        void setIncomingScale (int scale) noexcept { incomingScale.store (scale); }
        /** While a learn waits, the mapping table is left alone. Any thread. */
        void setLearning (bool waiting) noexcept { learningActive.store (waiting); }
        bool isLearning() const noexcept { return learningActive.load(); }
        /** Message thread: where checked controller events go on; null drops them after the
            TB-03's knobs. The dispatch must stay until it is replaced or the pump has stopped. */
        void setDispatch (ControllerDispatch* next) noexcept { dispatch = next; }

        /** The callbacks of the inputs the port wiring opens. */
        juce::MidiInputCallback& notesCallback() noexcept { return notesInput; }
        juce::MidiInputCallback& controllerCallback() noexcept { return controllerInput; }
        juce::MidiInputCallback& tb03Callback() noexcept { return tb03Input; }

        /** MIDI input threads. Queues one controller event for the pump; several inputs may push
            at once (a spin lock orders them); a full queue drops it. */
        void pushControllerEvent (int source, int channel, int controller, int value) noexcept;

        //==============================================================================
        /** One message of the host's MIDI (at its offset) or of the notes queue (at offset 0). */
        void handleIncomingMidi (const std::uint8_t* bytes, int size, int sampleOffset) noexcept;
        /** The notes the notes input queued since the last block, at offset 0. */
        void handleQueuedNotes() noexcept;
        /** A mapped controller moved a parameter since the last call: the voice takes new settings. */
        bool takeVoiceSettingsRefresh() noexcept { return std::exchange (refreshVoiceSettings, false); }
        /** A parameter took a value without telling its listeners since the last call (MIDI moved
            it, or the processor set it while rendering offline): whoever reads parameters only
            when they move reads them again. */
        bool takeQuietParameterMoves() noexcept { return quietParameterMoves.take(); }
        /** Semitones the "Transpose" mode adds to the pattern's notes; 0 in the other modes. */
        int patternTransposition() const noexcept { return incomingMidiMode() == IncomingMidiMode::transposePattern ? transposition : 0; }

        //==============================================================================
        /** Rebuilds the audio thread's mapping table from the session's mappings, only when they
            changed since the last build. */
        void rebuildMappingTable();
        const MappingTable& getMappingTable() const noexcept { return mappingTable; }
        /** The last slot chosen by a note since the last call; -1 none. */
        int takeSlotChoice();
        /** The controller events of the MIDI inputs and the host's track that wait now; events that
            arrive meanwhile wait for the next turn, so a busy input cannot hold the pump. */
        void takeControllerEvents();
        /** The events of the MIDI inputs that wait now, oldest first, taken out of the queue. */
        std::vector<ControllerEvent> takeWaitingControllerEvents();
        /** The host's control changes the audio thread handed on, oldest first, taken out. */
        std::vector<HostControllerEvent> takeWaitingHostControllers();
        /** Parameters that mapped controllers moved are told to the host as one gesture per burst
            of moves, closed 250 ms after the last one. Only while the host renders in real time:
            the flags stay raised meanwhile. */
        void tellHostAboutMidiMoves();
        /** The parameter moved by MIDI without telling the host yet. */
        bool isMovedByMidi (const juce::RangedAudioParameter& parameter) const noexcept;
        bool anyMovedByMidi() const noexcept;
        /** A parameter set without telling the host (while it renders offline): the pump tells it. */
        void flagMovedByMidi (const juce::RangedAudioParameter& parameter) noexcept;

        /** One controller event from a MIDI input (source 1 the controller input, 2 and up a
            mapped input, sourceTb03Knobs the TB-03) or the host's track (source 0).
            handledByTable: the audio thread already applied it. A channel outside 1-16 or a cc
            above 127 is ignored; the TB-03's knobs move their parameters and nothing else; every
            other event goes to the dispatch. */
        void handleControllerEvent (int source, int channel, int cc, int value, bool handledByTable);
        /** A "param:" target moved by a controller value 0-127; press: the value rose through 64.
            The parameter is set without telling the host; the pump tells it. */
        void applyParameterTarget (const juce::String& target, int ccValue, bool press);
        /** One of the TB-03's five knob controllers (74, 71, 12, 75, 16) moves its parameter; any
            other controller does nothing. */
        void applyTb03Knob (int controller, int value);
        /** When the source last played a note-on, in ms on the clock; -1e9 when it played none.
            Source 0 is the host's track and the notes input, as the audio thread saw them. */
        double lastNoteTime (int source) const;

    private:
        using NoteBytes = std::array<std::uint8_t, 3>;

        // The inputs' callbacks, each reached through a Forwarder below. MIDI input threads.
        /** The notes input (standalone program): note-ons and note-offs into the notes queue. */
        void handleNotesMessage (juce::MidiInput* source, const juce::MidiMessage& message);
        /** The controller input: control changes that pass its channel, and note-ons on any channel. */
        void handleControllerMessage (juce::MidiInput* source, const juce::MidiMessage& message);
        /** The TB-03's input: its five knob controllers (74, 71, 12, 75, 16), on any channel. */
        void handleTb03Message (juce::MidiInput* source, const juce::MidiMessage& message);

        void handleIncomingController (int channel, int controller, int value) noexcept;
        void updateTransposition (int key, bool pressed) noexcept;

        const bool plugin;
        const juce::RangedAudioParameter* const incomingMidiParameter;
        audio::PreviewVoice& voice;
        Recorder& recorder;
        NoteOutputs& noteOutputs;
        juce::MidiBuffer& outgoingMidi;
        const std::vector<juce::RangedAudioParameter*>& rangedParameters;
        platform::Clock& clock;
        juce::CriticalSection& mainLock;
        SessionState& session;

        Forwarder<juce::MidiInputCallback, &IncomingMidi::handleNotesMessage> notesInput { *this };
        Forwarder<juce::MidiInputCallback, &IncomingMidi::handleControllerMessage> controllerInput { *this };
        Forwarder<juce::MidiInputCallback, &IncomingMidi::handleTb03Message> tb03Input { *this };
        realtime::SpscQueue<NoteBytes, 256> notesQueue;                      // notes input to the audio thread
        realtime::SpscQueue<HostControllerEvent, 256> hostControllerQueue;   // audio thread to the pump
        realtime::SpscQueue<std::int32_t, 64> slotChoiceQueue;               // audio thread to the pump
        realtime::SpscQueue<ControllerEvent, 512> controllerEvents;          // MIDI inputs to the pump
        juce::SpinLock controllerEventsLock;                                 // held by each MIDI input thread while it pushes

        std::atomic<int> notesChannelFilter { 0 };        // 0 any, else 1-16; applied in the standalone program
        std::atomic<int> controllerChannelMirror { 0 };   // the session's controller channel, for the controller input's thread
        std::atomic<int> incomingScale { -1 };            // -1 none, else root x 4096 + mask; written by the pump
        std::atomic<bool> learningActive { false };       // a learn waits: the table is left alone
        std::atomic<double> lastHostNoteOnMs { -1.0e9 };

        // Audio thread.
        std::array<std::int8_t, 128> noteMap;   // the note each incoming note was snapped to, -1 none
        std::array<int, 16> transposeNotes {};
        int transposeCount = 0;
        int transposition = 0;                                                                              // semitones added to the pattern's notes ("Transpose" mode)
        std::array<std::uint8_t, MappingTable::channels * MappingTable::controllers> lastControllerValue;   // 255 none yet
        bool refreshVoiceSettings = false;

        MappingTable mappingTable;
        std::vector<MidiMapping> mappingTableBuiltFrom;   // message thread
        bool mappingTableBuilt = false;                   // message thread

        // Parameters moved by MIDI without telling the host; the pump tells it, one gesture per run
        // of moves, closed 250 ms after the last one.
        std::array<std::atomic<bool>, maxIndexedParameters> movedByMidi {};
        audio::ChangeFlag quietParameterMoves;   // raised with any of the above
        /** Any thread: the parameter at index took a value quietly; the pump tells the host. */
        void markMovedByMidi (std::size_t index) noexcept;
        std::array<bool, maxIndexedParameters> midiGestureOpen {};    // message thread
        std::array<double, maxIndexedParameters> lastMidiMoveMs {};   // message thread
        std::map<int, double> lastNoteOnMs;                           // per source; message thread
        ControllerDispatch* dispatch = nullptr;                       // message thread
    };
}
