// The mappings the processor keeps: the list and the controller input's settings, the dispatch
// of one controller event to a parameter or to the editor's on-screen actions, the last event
// handled, and learning the next control change for a target.
#pragma once

#include "midimap/LearnRules.h"
#include "midimap/MappingSetup.h"
#include "midimap/MidiMapping.h"
#include "platform/Clock.h"
#include "processor/HubNotices.h"
#include "processor/IncomingMidi.h"
#include "processor/PortWiring.h"
#include "session/SessionState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <vector>

namespace qarn
{
    /** The last controller event the mappings handled, for the MIDI map overlay. */
    struct LastControllerEvent
    {
        int channel = 0;
        int cc = 0;
        int value = 0;
        // On the clock, whole ms, never below 1 once an event came; as wide as the clock, so that
        // an age taken after 2^32 ms of uptime is still right.
        std::int64_t timeMs = 0;
        juce::String sourceText;   // the input's name, or "DAW track"
        bool fromHost = false;     // it came with the host's MIDI (the standalone's own inputs there)
        bool notLearned = false;   // learning refused it: its input plays notes

        bool operator== (const LastControllerEvent&) const = default;
    };

    /** How mapped controllers reach the editor: a target other than "param:", the controller
        value as 0-1, and whether the value rose through 64. */
    class MidiControlListener
    {
    public:
        virtual ~MidiControlListener() = default;
        virtual void midiControl (const juce::String& target, float value, bool press) = 0;
    };

    /** The mapping list and the controller input's channel live in the session under the main
        lock; every change the user makes raises the change counter, which the editor watches to
        offer sharing. Learning opens every input for the next control change; the notes rule keeps
        keyboards from being learnt: a change from an input that played a note-on in the last
        2000 ms is refused, and a caught change is kept only when no note follows within 200 ms.

        Threads: message thread, all of it. The learning flag the audio thread reads is the
        incoming MIDI's. */
    class MidiMappings final : private ControllerDispatch
    {
    public:
        /** Everything handed in outlives this; it registers as the incoming MIDI's dispatch for
            its life. */
        MidiMappings (juce::CriticalSection& mainLock, SessionState& session, HubNotices& notices, IncomingMidi& incoming,
                      PortWiring& wiring, const platform::Clock& clock);
        ~MidiMappings() override;

        //==============================================================================
        std::vector<MidiMapping> getMappings() const;
        /** A list equal to the held one changes nothing; else it replaces it, the mapping table
            and the mapped inputs follow, the host is told and a change broadcast. */
        void setMappings (const std::vector<MidiMapping>& mappings, bool countAsChange);
        MappingSetup getMappingSetup() const;
        /** The user's choice of controller input; see PortWiring::openControllerInput. Counted
            when asked to and the identifier differs from the stored one. */
        bool openControllerInput (const juce::MidiDeviceInfo& device, bool countAsChange);
        /** Held to 0 (any) - 16; the same channel changes nothing. */
        void setControllerChannel (int channel, bool countAsChange);
        int getControllerChannel() const;
        /** Held to 0 (any) - 16; the same channel changes nothing; never counted. */
        void setNotesInChannel (int channel);
        int getNotesInChannel() const;
        /** A set another instance shared: its controller input, channel and mappings, none of it
            counted as this user's change. */
        void applyMappingSetup (const MappingSetup& setup);

        /** Raised by every change of the mappings or the controller input the user made. */
        int mappingChangeCounter() const noexcept { return changeCounter; }
        LastControllerEvent getLastControllerEvent() const { return lastEvent; }

        /** Adding one already added does nothing. A listener may remove itself while called. */
        void addMidiControlListener (MidiControlListener* listener);
        void removeMidiControlListener (MidiControlListener* listener);

        //==============================================================================
        /** Learns the next control change for the target; ignoresNotes is the notes rule as it
            stands now. An empty target learns nothing. A capture for an earlier target is
            dropped. */
        void startLearning (const juce::String& target, const juce::String& name, bool ignoresNotes);
        /** Nothing when nothing is being learnt (no change broadcast). */
        void stopLearning();
        /** The learnt mapping replaces every one of the same target and every one it conflicts
            with, and learning ends. port: the mapped input's, empty for the host's track and the
            controller input. */
        void completeLearning (int source, int channel, int cc, const juce::MidiDeviceInfo& port);
        /** The pump's turn after the queues: a caught change whose input played a note is dropped,
            one that waited 200 ms without a note becomes the mapping. */
        void finishPendingLearn();
        bool isLearning() const noexcept { return learnTarget.isNotEmpty(); }
        juce::String getLearnTarget() const { return learnTarget; }
        juce::String getLearnName() const { return learnName; }

    private:
        struct PendingLearn
        {
            bool active = false;
            int source = 0, channel = 0, cc = 0;
            double timeMs = 0.0;
            juce::MidiDeviceInfo port;
        };

        void dispatchControllerEvent (int source, int channel, int cc, int value, bool handledByTable) override;
        void captureForLearning (int source, int channel, int cc, const juce::MidiDeviceInfo& port);
        /** Stores a channel held to 0-16 and tells; false when it was the stored one. */
        bool storeChannel (int SessionState::*field, int channel);
        void endLearning();

        juce::CriticalSection& mainLock;
        SessionState& session;
        HubNotices& notices;
        IncomingMidi& incoming;
        PortWiring& wiring;
        const platform::Clock& clock;

        int changeCounter = 0;
        LastControllerEvent lastEvent;
        PressValues pressValues;
        juce::ListenerList<MidiControlListener> listeners;

        juce::String learnTarget, learnName;
        bool learnIgnoresNotes = true;   // the notes rule as it stood when learning started
        PendingLearn pending;
    };
}
