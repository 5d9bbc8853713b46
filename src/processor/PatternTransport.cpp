// The transport the pattern plays on: the host's, or the own clock held to it or running alone.
#include "processor/PatternTransport.h"

#include "processor/ParameterReads.h"

#include <cmath>

// Works out, block by block, whether the pattern plays, at which quarter-note position and at what
// tempo. readTransport first turns the play head into a host view, then moves the play state on a
// host start or stop, and leaves through one of four exits: host, grid-locked, own clock or idle.
// ownClock carries the position from block to block, so each exit leaves it ready for whichever
// comes next. The play state is an atomic shared with the setters, while the session's stopped
// flag changes under mainLock.
qarn::PatternTransport::PatternTransport (bool isPlugin, qarn::PatternPlayState first, const juce::RangedAudioParameter* tempo,
                                          const juce::RangedAudioParameter* playPattern, juce::CriticalSection& lock,
                                          qarn::SessionState& sessionState, qarn::HubNotices& hub)
    : plugin (isPlugin),
      tempoParameter (tempo),
      playPatternParameter (playPattern),
      mainLock (lock),
      session (sessionState),
      notices (hub),
      playState (static_cast<std::int32_t> (first))
{
}

void qarn::PatternTransport::setPatternPlayState (qarn::PatternPlayState state)
{
    const auto value = static_cast<std::int32_t> (state);
    if (value < 0 || value > 2)
        return;

    // Stored before the lock is taken: readTransport reads only this atomic and never waits for
    // mainLock.
    playState.store (value);
    bool changed = false;
    {
        const juce::ScopedLock hold (mainLock);
        const auto stopped = state == qarn::PatternPlayState::stopped;
        // Only a move into or out of stopped alters what is saved, so going from armed to playing
        // does not mark the host dirty.
        changed = session.patternStopped != stopped;
        session.patternStopped = stopped;
    }
    if (changed && juce::MessageManager::existsAndIsCurrentThread())
        notices.markHostDirty();
}

void qarn::PatternTransport::restorePlayState (bool patternStopped) noexcept
{
    // A plug-in already armed or playing keeps its state, as does a standalone whose session was
    // not stopped.
    if (patternStopped)
        playState = static_cast<std::int32_t> (qarn::PatternPlayState::stopped);
    else if (plugin && getPatternPlayState() == qarn::PatternPlayState::stopped)
        playState = static_cast<std::int32_t> (qarn::PatternPlayState::armed);   // waits for the host's transport
}

void qarn::PatternTransport::prepare (double rate) noexcept
{
    sampleRate = rate;
    // samplesSinceBase was counted at the previous rate, so the clock must not run on from it.
    // basePpq may stay, because without a resume position the next start overwrites it.
    ownClock.running = false;
    ownClock.hasResumePosition = false;
    ownClock.gridOffsetValid = false;
    ownClock.followedHostLastBlock = false;
}

qarn::BlockTransport qarn::PatternTransport::readTransport (juce::AudioPlayHead* playHead, int numSamples, bool triplet) noexcept
{
    return readTransport (playHead, numSamples, triplet, parameterValue (tempoParameter, 120.0f), parameterOn (playPatternParameter));
}

qarn::BlockTransport qarn::PatternTransport::readTransport (juce::AudioPlayHead* playHead, int numSamples, bool triplet,
                                                            float ownTempoValue, bool playPattern) noexcept
{
    qarn::BlockTransport idle;
    idle.sampleRate = sampleRate;
    idle.numSamples = numSamples;

    const auto ownTempo = static_cast<double> (ownTempoValue);
    // A standalone always follows a playing head; playPattern matters only to a plug-in.
    const auto followHost = ! plugin || playPattern;

    // The host's view of this block. Values that are not finite count as not given.
    auto host = idle;
    bool playing = false;
    bool ppqGiven = false;
    double hostPpq = 0.0;
    double givenTempo = 0.0;   // above 0 when the host gives one
    if (auto* head = playHead)
    {
        if (const auto position = head->getPosition())
        {
            // Read even while the host stands still, because the own clock may start from this
            // position.
            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
            {
                hostPpq = *ppq;
                ppqGiven = true;
            }
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
                givenTempo = *bpm;

            if (position->getIsPlaying())
            {
                playing = true;
                host.playing = true;
                // The fallback goes only into the block's tempo; givenTempo stays 0, so the mirror
                // still reports that the host gave none.
                host.bpm = givenTempo > 0.0 ? givenTempo : ownTempo;

                // A host that plays without a position in quarters: its position in samples,
                // else where the last block ended.
                if (! ppqGiven)
                {
                    // Seconds times quarters per second: 88200 samples at 44100 Hz and 120 BPM
                    // give 2 s, so 4 quarters.
                    if (const auto samples = position->getTimeInSamples(); samples.hasValue())
                        hostPpq = static_cast<double> (*samples) / sampleRate * host.bpm / 60.0;
                    else
                        hostPpq = lastHostPlaying ? hostFallbackPpq : 0.0;
                }
                host.ppqPosition = hostPpq;
                hostFallbackPpq = hostPpq + static_cast<double> (numSamples) * host.bpm / 60.0 / sampleRate;

                if (position->getIsLooping())
                {
                    if (const auto loop = position->getLoopPoints(); loop.hasValue() && std::isfinite (loop->ppqStart) && std::isfinite (loop->ppqEnd))
                    {
                        // An empty or reversed range counts as not looping, though its points are
                        // still copied.
                        host.looping = loop->ppqEnd > loop->ppqStart;
                        host.loopStartPpq = loop->ppqStart;
                        host.loopEndPpq = loop->ppqEnd;
                    }
                }
            }
        }
    }

    hostPlaying.store (playing, std::memory_order_release);
    hostTempo.store (givenTempo, std::memory_order_release);
    hostTransport = host;

    auto state = playState.load();
    // Acts only on the block where the host starts or stops, so a state the user picks in between
    // is not overridden on the next block.
    if (plugin && followHost && playing != lastHostPlaying)
    {
        // Only armed and playing swap here; a stop the user made stays.
        auto expected = playing ? 1 : 2;
        // The message thread may store a new state after the load above. The exchange then fails
        // if that state is not the expected one, and the reload picks up the user's choice.
        playState.compare_exchange_strong (expected, playing ? 2 : 1);
        state = playState.load();
    }
    lastHostPlaying = playing;

    // Entering stopped forgets the position, so the next own start does not resume from it.
    if (state == 0 && lastSeenPlayState != 0)
        ownClock.hasResumePosition = false;
    lastSeenPlayState = state;

    // Case host: the pattern plays the host's transport.
    if (playing && followHost && (state == 2 || ! plugin))
    {
        ownClock.running = false;
        ownClock.hasResumePosition = false;
        ownClock.gridOffsetValid = false;
        ownClock.followedHostLastBlock = true;
        clockMode.store (qarn::ClockMode::hostTransport, std::memory_order_release);
        clockTempo.store (host.bpm, std::memory_order_release);
        return host;
    }

    // Taken and cleared here so that it describes the preceding block only.
    const auto followedLast = ownClock.followedHostLastBlock;
    ownClock.followedHostLastBlock = false;

    // Case grid-locked: the own clock, held on the host's step grid while the host plays.
    if (plugin && ! followHost && playing && state == 2)
    {
        const auto grid = triplet ? 1.0 / 6.0 : 0.25;
        const auto tempo = host.bpm;
        const auto blockQuarters = static_cast<double> (numSamples) * tempo / 60.0 / sampleRate;

        if (! ownClock.gridOffsetValid)
        {
            if (followedLast)
            {
                // Coming straight from the host's transport, the pattern is already at the host's
                // position and must not shift.
                ownClock.gridOffset = 0.0;
            }
            else
            {
                auto own = 0.0;
                if (ownClock.running)
                    own = ownClock.basePpq + static_cast<double> (ownClock.samplesSinceBase) * ownClock.bpm / 60.0 / sampleRate;
                else if (ownClock.hasResumePosition)
                    own = ownClock.basePpq;
                // Whole steps only, so both step grids coincide. With grid 0.25, own 1.1 and host
                // 5.3 round up to 1.25 and 5.5, giving -4.25: the pattern reaches its next step
                // exactly when the host does. The small subtraction keeps rounding noise just
                // above a step from counting as a whole further step.
                ownClock.gridOffset = std::ceil (own / grid - 1.0e-6) * grid - std::ceil (hostPpq / grid - 1.0e-6) * grid;
            }
            ownClock.gridOffsetValid = true;
        }
        else if (std::abs (hostPpq - ownClock.expectedHostPpq) > 1.0e-6)
        {
            // The host jumped: the own position runs on, rounded to the nearest step.
            ownClock.gridOffset = std::round ((ownClock.ownEndPpq - hostPpq) / grid) * grid;
        }

        ownClock.expectedHostPpq = hostPpq + blockQuarters;
        ownClock.ownEndPpq = hostPpq + ownClock.gridOffset + blockQuarters;
        ownClock.running = false;
        // Parks the own clock at the end of this block, so it carries on from there once the host
        // stops.
        ownClock.hasResumePosition = true;
        ownClock.basePpq = ownClock.ownEndPpq;
        ownClock.samplesSinceBase = 0;

        clockMode.store (qarn::ClockMode::ownClock, std::memory_order_release);
        clockTempo.store (tempo, std::memory_order_release);
        auto locked = idle;
        locked.playing = true;
        locked.ppqPosition = hostPpq + ownClock.gridOffset;
        locked.bpm = tempo;
        return locked;
    }

    // Case own clock.
    ownClock.gridOffsetValid = false;
    // A plug-in takes the host's tempo even while the host is stopped.
    const auto tempo = plugin && givenTempo > 0.0 ? givenTempo : ownTempo;

    if (state == 2)
    {
        if (! ownClock.running)
        {
            // A following plug-in starts where the host stands; otherwise the pattern starts from
            // 0.
            if (! ownClock.hasResumePosition)
                ownClock.basePpq = plugin && followHost && ppqGiven ? hostPpq : 0.0;
            ownClock.hasResumePosition = true;
            ownClock.running = true;
            ownClock.samplesSinceBase = 0;
            ownClock.bpm = tempo;
        }
        if (tempo != ownClock.bpm)
        {
            // A tempo change re-anchors the clock where it stands, so the position never jumps.
            ownClock.basePpq += static_cast<double> (ownClock.samplesSinceBase) * ownClock.bpm / 60.0 / sampleRate;
            // The quarters played so far are now in basePpq: 44100 samples at 44100 Hz and 120 BPM
            // added 2. Keeping the count would add them twice.
            ownClock.samplesSinceBase = 0;
            ownClock.bpm = tempo;
        }

        auto own = idle;
        own.playing = true;
        // Computed from a whole sample count rather than summed per block, so rounding errors do
        // not build up.
        own.ppqPosition = ownClock.basePpq + static_cast<double> (ownClock.samplesSinceBase) * tempo / 60.0 / sampleRate;
        own.bpm = tempo;
        // Advanced after the position is taken, which is therefore that of the block's first
        // sample.
        ownClock.samplesSinceBase += numSamples;
        clockMode.store (qarn::ClockMode::ownClock, std::memory_order_release);
        clockTempo.store (tempo, std::memory_order_release);
        return own;
    }

    if (ownClock.running)
    {
        // Folds the played samples into the base, so a later start can resume at this point.
        ownClock.basePpq += static_cast<double> (ownClock.samplesSinceBase) * ownClock.bpm / 60.0 / sampleRate;
        ownClock.samplesSinceBase = 0;
        ownClock.running = false;
    }
    // A following plug-in drops its place, so its next own start takes the host's position; one
    // that ignores the host keeps its place while armed.
    if (plugin && followHost)
        ownClock.hasResumePosition = false;
    clockMode.store (qarn::ClockMode::notPlaying, std::memory_order_release);
    clockTempo.store (0.0, std::memory_order_release);
    return idle;
}
