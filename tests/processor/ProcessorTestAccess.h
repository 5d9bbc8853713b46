// What processor tests reach inside the processor: the audio side of the hand-offs, which the
// pattern player drives in the running system, and a hook that holds an audio callback open.
#pragma once

#include "processor/PluginProcessor.h"

struct ProcessorTestAccess
{
    /** Everything waiting in a queue, taken out in order. */
    template <typename T, std::size_t N>
    static std::vector<T> drain (qarn::realtime::SpscQueue<T, N>& queue)
    {
        std::vector<T> out;
        T value {};
        while (queue.tryPop (value))
            out.push_back (value);
        return out;
    }

    using Pattern = qarn::domain::Pattern;

    static void setPlayPosition (VantorelAudioProcessor& p, double steps) { p.playPosition = steps; }

    /** Stands in for the player at the end of the playing pattern: switches to the newest queued
        change, as the audio thread does at the boundary. */
    static void reachPatternEnd (VantorelAudioProcessor& p)
    {
        p.queuedChangeBuffer.takeNewest();
        const auto& entry = p.queuedChangeBuffer.current();
        if (entry.serial != p.audioSeenSerial && entry.slot >= 0)
            p.switchToQueuedChange (entry);
    }

    static const Pattern& lastPlayedPattern (const VantorelAudioProcessor& p) { return *p.playedPattern; }
    static std::uint32_t publications (const VantorelAudioProcessor& p) { return p.editedPatternBuffer.publications(); }
    static int queuedSlot (const VantorelAudioProcessor& p) { return p.queuedSlot; }
    static std::int32_t audioSeenSerial (const VantorelAudioProcessor& p) { return p.audioSeenSerial; }
    static bool hostDirtyRequested (const VantorelAudioProcessor& p) { return p.hostDirty.isUpdatePending(); }
    static void forgetHostDirtyRequest (VantorelAudioProcessor& p) { p.hostDirty.cancelPendingUpdate(); }
    static void raiseHistoriesClear (VantorelAudioProcessor& p) { p.historiesClearPending = true; }
    static qarn::SessionState& session (VantorelAudioProcessor& p) { return p.session; }
    static bool isShuttingDown (const VantorelAudioProcessor& p) { return p.shuttingDown.load(); }

    // Playback: the audio thread's state and the mirrors the port wiring and the pump write.
    static qarn::BlockTransport readTransport (VantorelAudioProcessor& p, int numSamples, bool triplet = false)
    {
        return p.readTransport (numSamples, triplet);
    }
    static const qarn::ClockTransportSnapshot& clockSnapshot (const VantorelAudioProcessor& p) { return p.clockSnapshot; }
    /** Where the outgoing MIDI buffer keeps its bytes: the same address as long as nothing
        reallocated or took it away. */
    static const void* outgoingMidiStorage (VantorelAudioProcessor& p) { return p.outgoingMidi.data.getRawDataPointer(); }
    static int transposition (const VantorelAudioProcessor& p) { return p.transposition; }
    static qarn::audio::PreviewVoice::Probe voice (const VantorelAudioProcessor& p) { return p.voice.probe(); }
    static void setLearning (VantorelAudioProcessor& p, bool on) { p.learningActive = on; }
    static void setNotesChannel (VantorelAudioProcessor& p, int channel) { p.notesChannelFilter = channel; }
    static void setControllerChannel (VantorelAudioProcessor& p, int channel) { p.controllerChannel = channel; }
    static void routeNotesToTd3 (VantorelAudioProcessor& p, bool on) { p.sendNotesToTd3 = on; }
    static void routeNotesToTb03 (VantorelAudioProcessor& p, bool on) { p.sendNotesToTb03 = on; }
    static void setKnobOutputs (VantorelAudioProcessor& p, bool tb03, bool td3, bool td3TakesTb03)
    {
        p.tb03KnobsOn = tb03;
        p.td3KnobOn = td3;
        p.td3TakesTb03Knobs = td3TakesTb03;
    }
    /** As the TB-03's own knob input does: the value the unit itself just sent. */
    static void receiveTb03Knob (VantorelAudioProcessor& p, int knob, int value) { p.tb03KnobReceived[(std::size_t) knob] = value; }
    static qarn::device::PatternPortSender& td3Sender (VantorelAudioProcessor& p) { return p.td3Sender; }
    static qarn::device::PatternPortSender& tb03Sender (VantorelAudioProcessor& p) { return p.tb03Sender; }
    static qarn::device::PatternPortSender& portSender (VantorelAudioProcessor& p) { return p.portSender; }
    static bool movedByMidi (const VantorelAudioProcessor& p, std::size_t index) { return p.movedByMidi[index].load(); }
    static std::size_t parameterIndex (const VantorelAudioProcessor& p, const juce::String& id)
    {
        for (std::size_t i = 0; i < p.rangedParameters.size(); ++i)
            if (p.rangedParameters[i]->getParameterID() == id)
                return i;
        return p.rangedParameters.size();
    }
    static qarn::MappingTable::Cell mappingCell (const VantorelAudioProcessor& p, int channel, int controller)
    {
        return p.mappingTable.cell (channel, controller);
    }

    /** The MIDI input threads' callbacks, called as JUCE calls them. */
    static void notesInput (VantorelAudioProcessor& p, const juce::MidiMessage& m) { p.notesCallback.handleIncomingMidiMessage (nullptr, m); }
    static void controllerInput (VantorelAudioProcessor& p, const juce::MidiMessage& m) { p.controllerCallback.handleIncomingMidiMessage (nullptr, m); }
    static void tb03Input (VantorelAudioProcessor& p, const juce::MidiMessage& m) { p.tb03Callback.handleIncomingMidiMessage (nullptr, m); }
    static void mappedInput (VantorelAudioProcessor& p, int source, const juce::MidiMessage& m)
    {
        VantorelAudioProcessor::ExtraCallback callback (p, source);
        callback.handleIncomingMidiMessage (nullptr, m);
    }

    // What waits in the queues for the pump.
    static std::vector<qarn::ControllerEvent> takeControllerEvents (VantorelAudioProcessor& p) { return drain (p.controllerEvents); }
    static std::vector<qarn::HostControllerEvent> takeHostControllers (VantorelAudioProcessor& p) { return drain (p.hostControllerQueue); }
    static void postUiEvent (VantorelAudioProcessor& p, const qarn::UiEvent& e) { p.postUiEvent (e); }
    static std::vector<qarn::UiEvent> takeUiEvents (VantorelAudioProcessor& p) { return drain (p.uiEvents); }

    /** Calls probe (context) inside every audio callback's in-flight section; nullptr removes it. */
    static void setAudioCallbackProbe (VantorelAudioProcessor& p, void (*probe) (void*), void* context)
    {
        p.audioCallbackProbeContext = context;
        p.audioCallbackProbe = probe;
    }
};
