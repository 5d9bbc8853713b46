// What processor tests reach inside the processor: the audio side of the hand-offs, which the
// pattern player drives in the running system, and a hook that holds an audio callback open.
#pragma once

#include "processor/PluginProcessor.h"

struct ProcessorTestAccess
{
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

    /** The processor as it is without a settings folder. */
    static void dropSettingsFile (VantorelAudioProcessor& p) { p.settings.reset(); }
    static juce::PropertiesFile* settingsFile (VantorelAudioProcessor& p) { return p.settings.get(); }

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
    static qarn::device::PatternPortSender& td3Sender (VantorelAudioProcessor& p) { return p.td3Sender; }
    static qarn::device::PatternPortSender& tb03Sender (VantorelAudioProcessor& p) { return p.tb03Sender; }
    static qarn::device::PatternPortSender& portSender (VantorelAudioProcessor& p) { return p.portSender; }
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
