// What processor tests reach inside the processor: the audio side of the hand-offs, which the
// pattern player drives in the running system, and a hook that holds an audio callback open.
#pragma once

#include "processor/PluginProcessor.h"
#include "sound/stomp/Rig.h"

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
    /** As the audio thread writes them while a recording runs, and as the host's play head gives it. */
    static void setRecordCount (VantorelAudioProcessor& p, int count) { p.recordCount = count; }
    static void setStepRecordPosition (VantorelAudioProcessor& p, int step) { p.stepRecordPosition = step; }
    static void setHostTempo (VantorelAudioProcessor& p, double bpm) { p.hostTempo = bpm; }

    /** A processor without a pedal board, as the panels must expect one; only for processors
        that never process audio afterwards. */
    static void dropPedalBoard (VantorelAudioProcessor& p) { p.rig.reset(); }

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
    /** One turn of the 20 ms pump timer, as the timer runs it: pumpTick, then the board's steps. */
    static void runPumpTurn (VantorelAudioProcessor& p) { p.ccPump.timerCallback(); }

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
    static void setControllerChannel (VantorelAudioProcessor& p, int channel) { p.controllerChannelMirror = channel; }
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

    /** The three pattern-port senders leave their passes to runSenderPasses(), so that what they
        send depends on the test's clock alone and reaches their ports before the call returns. */
    static void stepPatternSenders (VantorelAudioProcessor& p)
    {
        for (auto* sender : { &p.td3Sender, &p.tb03Sender, &p.portSender })
            sender->setPasses (qarn::device::PatternPortSender::Passes::calledByOwner);
    }

    /** Runs each sender's passes, as its thread would, until it waits for something not yet due. */
    static void runSenderPasses (VantorelAudioProcessor& p)
    {
        for (auto* sender : { &p.td3Sender, &p.tb03Sender, &p.portSender })
            while (sender->isActive() && sender->runPass() == qarn::device::SenderWait::none())
            {
            }
    }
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

    /** The processor as it is without a settings folder. */
    static void dropSettingsFile (VantorelAudioProcessor& p) { p.settings.reset(); }
    static qarn::SettingsFile* settingsFile (VantorelAudioProcessor& p) { return p.settings.get(); }

    /** Runs the asynchronous updates now instead of on a later message-thread turn. */
    static void reopenPorts (VantorelAudioProcessor& p) { p.portReopen.handleUpdateNowIfNeeded(); }
    static void runExclusive (VantorelAudioProcessor& p) { p.exclusive.handleUpdateNowIfNeeded(); }
    static bool portReopenPending (const VantorelAudioProcessor& p) { return p.portReopen.isUpdatePending(); }

    /** The routing the audio thread reads. */
    struct Routing
    {
        bool notesToTd3, notesToTb03, td3Knob, tb03Knobs, td3TakesTb03Knobs;
    };
    static Routing routing (const VantorelAudioProcessor& p)
    {
        return { p.sendNotesToTd3.load(), p.sendNotesToTb03.load(), p.td3KnobOn.load(), p.tb03KnobsOn.load(), p.td3TakesTb03Knobs.load() };
    }
    /** Takes the one-time requests to send every knob's value, as the audio thread does. */
    static bool takeTb03KnobResend (VantorelAudioProcessor& p) { return p.resendTb03Knobs.exchange (false); }
    static bool takeTd3KnobResend (VantorelAudioProcessor& p) { return p.resendTd3Knob.exchange (false); }
    static juce::String clockTargetsSignature (const VantorelAudioProcessor& p) { return p.clockTargetsSignature; }
    static int tb03KnobReceived (const VantorelAudioProcessor& p, int knob) { return p.tb03KnobReceived[static_cast<std::size_t> (knob)].load(); }
    static bool anyMovedByMidi (const VantorelAudioProcessor& p)
    {
        for (const auto& flag : p.movedByMidi)
            if (flag.load())
                return true;
        return false;
    }
    static int notesChannelFilter (const VantorelAudioProcessor& p) { return p.notesChannelFilter.load(); }
    static int controllerChannelMirror (const VantorelAudioProcessor& p) { return p.controllerChannelMirror.load(); }
    static bool isNotesInputOpen (const VantorelAudioProcessor& p) { return p.notesInput != nullptr; }
    static bool isControllerInputOpen (const VantorelAudioProcessor& p) { return p.controllerInput != nullptr; }
    static bool isTb03InputOpen (const VantorelAudioProcessor& p) { return p.tb03Input != nullptr; }
    static std::size_t mappedInputCount (const VantorelAudioProcessor& p) { return p.mappedInputs.size(); }
    static qarn::device::DeviceConnection& link (VantorelAudioProcessor& p) { return p.link; }
    static qarn::device::ClockSender& clockSender (VantorelAudioProcessor& p) { return p.clockSender; }
    static bool soundPresetTouched (const VantorelAudioProcessor& p) { return p.soundPresetTouched.load(); }
    static void settleBoardPresetTouch (VantorelAudioProcessor& p) { p.settleBoardPresetTouch(); }

    /** Calls probe (context) inside every audio callback's in-flight section; nullptr removes it. */
    static void setAudioCallbackProbe (VantorelAudioProcessor& p, void (*probe) (void*), void* context)
    {
        p.audioCallbackProbeContext = context;
        p.audioCallbackProbe = probe;
    }
};
