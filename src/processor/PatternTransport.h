// The transport the pattern plays on: the host's, or the own clock held to the host's step grid
// or running alone; the play state and the mirrors the views read.
#pragma once

#include "processor/BlockTransport.h"
#include "processor/HubNotices.h"
#include "processor/PatternPlayState.h"
#include "session/SessionState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace qarn
{
    /** How the pattern's clock runs: not at all, on the host's transport, or on the own clock
        (alone or held on the host's step grid). */
    enum class ClockMode : std::int32_t
    {
        notPlaying = 0,
        hostTransport = 1,
        ownClock = 2
    };

    /** Gives each audio block its transport: the host's while the pattern follows it, else the
        own clock, which a plug-in that ignores the host's transport holds on the host's step grid
        while the host plays. It switches the play state between armed and playing as a plug-in's
        host starts and stops, and mirrors what the views show.

        Threads: readTransport, getHostTransport, setPlayPosition and prepare on the audio thread
        (prepare on the host's thread while no block runs); setPatternPlayState and
        restorePlayState on the message thread; the mirrors on any thread. */
    class PatternTransport
    {
    public:
        /** tempo and playPattern may be null (120 BPM and following the host then). The session
            keeps "stopped" for saving; both outlive this. */
        PatternTransport (bool plugin, PatternPlayState first, const juce::RangedAudioParameter* tempo,
                          const juce::RangedAudioParameter* playPattern, juce::CriticalSection& mainLock,
                          SessionState& session, HubNotices& notices);

        //==============================================================================
        /** Stores the play state and keeps the session's "stopped" flag in step with it. */
        void setPatternPlayState (PatternPlayState state);
        /** After a state restore: a stopped session stops; a plug-in that was stopped waits for the
            host's transport again. */
        void restorePlayState (bool patternStopped) noexcept;

        PatternPlayState getPatternPlayState() const noexcept { return static_cast<PatternPlayState> (playState.load()); }
        /** The play position inside the pattern in steps; -1 while it does not play. */
        double getPlayPosition() const noexcept { return playPosition.load(); }
        const std::atomic<double>& playPositionMirror() const noexcept { return playPosition; }
        bool isHostPlaying() const noexcept { return hostPlaying.load(); }
        /** The host's tempo in beats per minute; 0 when it gives none. */
        double getHostTempo() const noexcept { return hostTempo.load(); }
        ClockMode getClockMode() const noexcept { return clockMode.load(); }
        /** The tempo the pattern plays at; 0 while it does not play. */
        double getClockTempo() const noexcept { return clockTempo.load(); }

        //==============================================================================
        /** Audio stopped: the rate, and the own clock starts afresh with the next block. */
        void prepare (double sampleRate) noexcept;

        /** Once per block: the block's transport from the host's play head (null: none) or the own
            clock. */
        BlockTransport readTransport (juce::AudioPlayHead* head, int numSamples, bool triplet) noexcept;
        /** The same with the own tempo and "playPattern" as the caller read them from the same
            parameters (the audio callback reads them only when a parameter moves). */
        BlockTransport readTransport (juce::AudioPlayHead* head, int numSamples, bool triplet, float ownTempo,
                                      bool playPattern) noexcept;
        /** The host's own view of the last block read. */
        const BlockTransport& getHostTransport() const noexcept { return hostTransport; }
        void setPlayPosition (double steps) noexcept { playPosition.store (steps, std::memory_order_release); }

    private:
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

        const bool plugin;
        const juce::RangedAudioParameter* const tempoParameter;
        const juce::RangedAudioParameter* const playPatternParameter;
        juce::CriticalSection& mainLock;
        SessionState& session;
        HubNotices& notices;

        std::atomic<std::int32_t> playState;
        // The mirrors below are written by the audio thread every block with release: each is read
        // on its own, and a release store is a plain store where a sequentially consistent one is
        // a locked exchange.
        std::atomic<double> playPosition { -1.0 };
        std::atomic<bool> hostPlaying { false };
        std::atomic<double> hostTempo { 0.0 };
        std::atomic<ClockMode> clockMode { ClockMode::notPlaying };
        std::atomic<double> clockTempo { 0.0 };

        // Audio thread.
        double sampleRate = 44100.0;
        OwnClock ownClock;
        int lastSeenPlayState = 0;
        bool lastHostPlaying = false;
        BlockTransport hostTransport;   // the host's own view of this block
        double hostFallbackPpq = 0.0;   // where a host that plays without a position stands
    };
}
