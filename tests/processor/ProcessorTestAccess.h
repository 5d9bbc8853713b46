// What processor tests reach inside the processor: the audio side of the hand-offs, which the
// pattern player drives in the running system, and a hook that holds an audio callback open.
#pragma once

#include "processor/PluginProcessor.h"

struct ProcessorTestAccess
{

    static bool hostDirtyRequested (const VantorelAudioProcessor& p) { return p.hostDirty.isUpdatePending(); }
    static void forgetHostDirtyRequest (VantorelAudioProcessor& p) { p.hostDirty.cancelPendingUpdate(); }
    static qarn::SessionState& session (VantorelAudioProcessor& p) { return p.session; }
    static bool isShuttingDown (const VantorelAudioProcessor& p) { return p.shuttingDown.load(); }
    /** One turn of the 20 ms pump timer, as the timer runs it: pumpTick, then the board's steps. */
    static void runPumpTurn (VantorelAudioProcessor& p) { p.ccPump.timerCallback(); }

    // Playback: the audio thread's state and the mirrors the port wiring and the pump write.
    static const qarn::ClockTransportSnapshot& clockSnapshot (const VantorelAudioProcessor& p) { return p.clockSnapshot; }
    /** Where the outgoing MIDI buffer keeps its bytes: the same address as long as nothing
        reallocated or took it away. */
    static const void* outgoingMidiStorage (VantorelAudioProcessor& p) { return p.outgoingMidi.data.getRawDataPointer(); }
    static qarn::audio::PreviewVoice::Probe voice (const VantorelAudioProcessor& p) { return p.voice.probe(); }
    static void routeNotesToTd3 (VantorelAudioProcessor& p, bool on)
    {
        auto routing = p.noteOutputs.getRouting();
        routing.notesToTd3 = on;
        p.noteOutputs.setRouting (routing);
    }
    static void routeNotesToTb03 (VantorelAudioProcessor& p, bool on)
    {
        auto routing = p.noteOutputs.getRouting();
        routing.notesToTb03 = on;
        p.noteOutputs.setRouting (routing);
    }
    static void setKnobOutputs (VantorelAudioProcessor& p, bool tb03, bool td3, bool td3TakesTb03)
    {
        auto routing = p.noteOutputs.getRouting();
        routing.tb03Knobs = tb03;
        routing.td3Knob = td3;
        routing.td3TakesTb03Knobs = td3TakesTb03;
        p.noteOutputs.setRouting (routing);
    }
    /** As the TB-03's own knob input does: the value the unit itself just sent. */
    static void receiveTb03Knob (VantorelAudioProcessor& p, int knob, int value) { p.noteOutputs.receivedTb03Knob ((std::size_t) knob, value); }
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

    // What waits in the queues for the pump.
    static std::vector<qarn::ControllerEvent> takeControllerEvents (VantorelAudioProcessor& p) { return p.incomingMidi.takeWaitingControllerEvents(); }
    static std::vector<qarn::HostControllerEvent> takeHostControllers (VantorelAudioProcessor& p) { return p.incomingMidi.takeWaitingHostControllers(); }
    static std::vector<qarn::UiEvent> takeUiEvents (VantorelAudioProcessor& p) { return p.recorder.takeWaitingEvents(); }

    /** The processor as it is without a settings folder. */
    static void dropSettingsFile (VantorelAudioProcessor& p) { p.settings.reset(); }
    static juce::PropertiesFile* settingsFile (VantorelAudioProcessor& p) { return p.settings.get(); }

    /** Runs the asynchronous updates now instead of on a later message-thread turn. */
    static void reopenPorts (VantorelAudioProcessor& p) { p.portReopen.handleUpdateNowIfNeeded(); }
    static void runExclusive (VantorelAudioProcessor& p) { p.exclusive.handleUpdateNowIfNeeded(); }
    static bool portReopenPending (const VantorelAudioProcessor& p) { return p.portReopen.isUpdatePending(); }

    static int tb03KnobReceived (const VantorelAudioProcessor& p, int knob) { return p.noteOutputs.tb03KnobReceivedValue (static_cast<std::size_t> (knob)); }
    static bool anyMovedByMidi (const VantorelAudioProcessor& p) { return p.incomingMidi.anyMovedByMidi(); }
    static int notesChannelFilter (const VantorelAudioProcessor& p) { return p.incomingMidi.getNotesChannel(); }
    static int controllerChannelMirror (const VantorelAudioProcessor& p) { return p.incomingMidi.getControllerChannel(); }
    static bool soundPresetTouched (const VantorelAudioProcessor& p) { return p.soundModel.isSoundPresetTouched(); }

    /** Calls probe (context) inside every audio callback's in-flight section; nullptr removes it. */
    static void setAudioCallbackProbe (VantorelAudioProcessor& p, void (*probe) (void*), void* context)
    {
        p.audioCallbackProbeContext = context;
        p.audioCallbackProbe = probe;
    }
};
