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

    /** Calls probe (context) inside every audio callback's in-flight section; nullptr removes it. */
    static void setAudioCallbackProbe (VantorelAudioProcessor& p, void (*probe) (void*), void* context)
    {
        p.audioCallbackProbeContext = context;
        p.audioCallbackProbe = probe;
    }
};
