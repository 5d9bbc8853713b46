// What processor tests reach inside the processor that no public operation shows: what the audio
// callback leaves behind (the voice, the outgoing buffer, the transport it publishes, the queues
// it fills for the pump, the senders it feeds, a hook inside it), the processor's own updaters,
// timer and settings file, and the mirrors its audio thread and input threads read. Each
// collaborator is tested on its own, without this.
#pragma once

#include "processor/PluginProcessor.h"
#include "sound/stomp/Rig.h"

struct ProcessorTestAccess
{
    //==============================================================================
    // The audio path.

    static qarn::audio::PreviewVoice::Probe voice (const VantorelAudioProcessor& p) { return p.voice.probe(); }
    /** The settings the voice and the board's chain behind the filter run with. */
    static const qarn::VoiceSettings& voiceSettings (const VantorelAudioProcessor& p) { return p.voice.getSettings(); }
    static const stomp::RigSettings& boardSettings (const VantorelAudioProcessor& p) { return p.rig->afterFilterSettings(); }
    /** Where the outgoing MIDI buffer keeps its bytes: the same address as long as nothing
        reallocated or took it away. */
    static const void* outgoingMidiStorage (VantorelAudioProcessor& p) { return p.outgoingMidi.data.getRawDataPointer(); }
    static const qarn::ClockTransportSnapshot& clockSnapshot (const VantorelAudioProcessor& p) { return p.clockSnapshot; }

    /** What the audio thread and the input threads queued for the pump, taken out in order. */
    static std::vector<qarn::ControllerEvent> takeControllerEvents (VantorelAudioProcessor& p) { return p.incomingMidi.takeWaitingControllerEvents(); }
    static std::vector<qarn::HostControllerEvent> takeHostControllers (VantorelAudioProcessor& p) { return p.incomingMidi.takeWaitingHostControllers(); }
    static std::vector<qarn::UiEvent> takeUiEvents (VantorelAudioProcessor& p) { return p.recorder.takeWaitingEvents(); }

    /** What the audio thread leaves for the views: the play position, the host's tempo as a play
        head giving it (0: none) makes it known, and the recorder's events as the audio thread
        posts them, applied as the pump applies them. */
    static void setPlayPosition (VantorelAudioProcessor& p, double steps) { p.patternTransport.setPlayPosition (steps); }
    static void setHostTempo (VantorelAudioProcessor& p, double bpm)
    {
        struct Head : juce::AudioPlayHead
        {
            double bpm = 0.0;
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                if (bpm > 0.0)
                    info.setBpm (bpm);
                return info;
            }
        } head;
        head.bpm = bpm;
        p.patternTransport.readTransport (&head, 1, false);
    }
    static void postAndApplyUiEvent (VantorelAudioProcessor& p, const qarn::UiEvent& event)
    {
        p.recorder.postUiEvent (event);
        p.recorder.drainRecordEvents();
    }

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

    /** Calls probe (context) inside every audio callback's in-flight section; nullptr removes it. */
    static void setAudioCallbackProbe (VantorelAudioProcessor& p, void (*probe) (void*), void* context)
    {
        p.audioCallbackProbeContext = context;
        p.audioCallbackProbe = probe;
    }

    //==============================================================================
    // The mirrors the audio thread and the input threads read.

    static int tb03KnobReceived (const VantorelAudioProcessor& p, int knob) { return p.noteOutputs.tb03KnobReceivedValue (static_cast<std::size_t> (knob)); }
    static bool anyMovedByMidi (const VantorelAudioProcessor& p) { return p.incomingMidi.anyMovedByMidi(); }
    /** The play position the audio thread writes, in steps; -1 while the pattern does not play. */
    static int notesChannelFilter (const VantorelAudioProcessor& p) { return p.incomingMidi.getNotesChannel(); }
    static int controllerChannelMirror (const VantorelAudioProcessor& p) { return p.incomingMidi.getControllerChannel(); }
    static bool soundPresetTouched (const VantorelAudioProcessor& p) { return p.soundModel.isSoundPresetTouched(); }

    //==============================================================================
    // The processor's own updaters, timer and settings file.

    static bool hostDirtyRequested (const VantorelAudioProcessor& p) { return p.hostDirty.isUpdatePending(); }
    static void forgetHostDirtyRequest (VantorelAudioProcessor& p) { p.hostDirty.cancelPendingUpdate(); }
    static bool isShuttingDown (const VantorelAudioProcessor& p) { return p.shuttingDown.load(); }
    /** One turn of the 20 ms pump timer, as the timer runs it: pumpTick, then the board's steps. */
    static void runPumpTurn (VantorelAudioProcessor& p) { p.ccPump.timerCallback(); }

    /** Runs the asynchronous updates now instead of on a later message-thread turn. */
    static void reopenPorts (VantorelAudioProcessor& p) { p.portReopen.handleUpdateNowIfNeeded(); }
    static void runExclusive (VantorelAudioProcessor& p) { p.exclusive.handleUpdateNowIfNeeded(); }
    static bool portReopenPending (const VantorelAudioProcessor& p) { return p.portReopen.isUpdatePending(); }

    /** The processor as it is without a settings folder. */
    static void dropSettingsFile (VantorelAudioProcessor& p) { p.settings.reset(); }
    /** A processor without a pedal board, as the panels must expect one; only for processors
        that never process audio afterwards. */
    static void dropPedalBoard (VantorelAudioProcessor& p) { p.rig.reset(); }
    static qarn::SettingsFile* settingsFile (VantorelAudioProcessor& p) { return p.settings.get(); }
};
