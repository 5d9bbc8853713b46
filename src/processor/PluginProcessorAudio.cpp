// The audio callback in its order: the block's transport, the pattern player, the incoming MIDI
// and the player's events merged in sample order into the preview voice, its effects, kick and
// pedal board, and the note outputs; the detection of offline rendering and the block time that
// stamps hardware MIDI.
//
// Everything here runs on the audio thread unless its note says otherwise: no lock, no
// allocation, no wait. Shared state crosses by atomics, the two triple buffers and fixed rings.
#include "processor/PluginProcessor.h"

#include "sound/DspMath.h"
#include "sound/VectorMath.h"
#include "sound/stomp/Rig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
    constexpr int kickBufferMinimum = 4096;     // samples; the kick renders in chunks of this
    constexpr int outgoingMidiReserve = 4096;   // bytes
    constexpr double offlineWindowMinMs = 100.0;
    constexpr double offlineWindowMaxMs = 250.0;
    constexpr double fasterThanRealTime = 1.5;
    constexpr double blockTimeSinkPerSecond = 2.0;   // ms the block-time offset may sink per second of audio

    double usableRate (double rate) noexcept
    {
        return rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;
    }

    /** True when every sample of both channels is a number and finite. x - x is 0 for every
        finite x and a NaN otherwise; the bits are ORed, so the compiler takes many samples at
        once, and the sign bit is left out at the end (0 may come out as -0 in another rounding). */
    [[gnu::always_inline]] inline bool allFiniteLoop (const float* left, const float* right, int n) noexcept
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < n; ++i)
            bits |= std::bit_cast<std::uint32_t> (left[i] - left[i]) | std::bit_cast<std::uint32_t> (right[i] - right[i]);
        return (bits & 0x7fffffffu) == 0;
    }

    [[gnu::target ("avx2")]] bool allFiniteWithAvx2 (const float* left, const float* right, int n) noexcept
    {
        return allFiniteLoop (left, right, n);
    }

    bool allFinite (const float* left, const float* right, int n) noexcept
    {
        return qarn::audio::processorHasAvx2() ? allFiniteWithAvx2 (left, right, n) : allFiniteLoop (left, right, n);
    }
}

//==============================================================================
void VantorelAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto rate = usableRate (newSampleRate);

    voice.setSettings (soundSettings.voiceSettings());
    voice.prepare (rate);
    voiceSettingsSerial = driveSettingsSerial = 0;   // the first block hands the voice and the drive their records again
    const auto callback = soundSettings.callbackSettings();

    outgoingMidi.ensureSize (outgoingMidiReserve);

    sampleRate = rate;
    effectsTempo = std::clamp (static_cast<double> (callback.tempo), 20.0, 400.0);
    effectsTempoMirror = effectsTempo;

    player.reset();
    kickTracker.reset();
    kick.prepare (rate);

    effects.prepare (rate, true);
    driveEffects.prepare (rate, false);
    voice.setDriveLender (&driveEffects);

    kickBuffer.assign (static_cast<std::size_t> (std::max (maximumExpectedSamplesPerBlock, kickBufferMinimum)), 0.0f);

    // Pedal board.
    rig->prepare (rate, maximumExpectedSamplesPerBlock);
    reportBoardLatency();

    previewGain = callback.previewOn ? 1.0f : 0.0f;

    patternTransport.prepare (rate);
    blockTimeStarted = false;
    totalSamples = 0;

    // The player starts afresh without a note-off of its own: whatever still sounds on an output
    // ends at the start of the next block.
    noteOutputs.prepare (rate);
    prepared = true;
}

void VantorelAudioProcessor::releaseResources()
{
    rig->reset();   // Pedal board: both chains and the kick's delay.
}

//==============================================================================
void VantorelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const qarn::realtime::InFlightCounter::Scope inFlight (audioCallsInFlight);

    // A callback that starts while the processor goes touches nothing but its buffers.
    if (shuttingDown.load())
    {
        buffer.clear();
        midi.clear();
        return;
    }

    if (auto* probe = audioCallbackProbe.load())
        probe (audioCallbackProbeContext.load());

    const auto n = buffer.getNumSamples();
    if (n <= 0)
    {
        midi.clear();
        return;
    }

    outgoingMidi.clear();
    renderingNonRealtime = isNonRealtime();
    const auto now = clock.nowMs();
    detectOfflineRendering (n, now);
    advanceBlockTime (n, now);

    // The parameters are read only when one moved: the records hold what they gave last.
    if (incomingMidi.takeQuietParameterMoves())
        soundSettings.markParametersMoved();
    const auto& records = soundSettings.blockRecords();
    handVoiceItsSettings (records);
    if (records.serial != driveSettingsSerial)
    {
        // The lent drive keeps what it was given: the same records again would change nothing.
        driveEffects.updateDrive (records.effects, records.effects.distPre);
        driveSettingsSerial = records.serial;
    }
    const auto own = records.callback;

    noteOutputs.beginBlock (blockStartMs, renderingNonRealtime, own.midiOut);

    const auto& pattern = slotMemory.takePlayedPattern();
    const auto transport = patternTransport.readTransport (getPlayHead(), n, pattern.triplet, own.tempo, own.playPattern);
    writeClockSnapshot (clockSnapshot, { transport.playing, transport.ppqPosition, transport.playing ? transport.bpm : 120.0,
                                         blockStartMs });

    recorder.trackLoopsAtBlockStart (pattern, transport, player.originPpq());
    renderSequencer (pattern, transport);
    patternTransport.setPlayPosition (player.positionInPattern());

    // Nothing is sized before the first prepareToPlay: such a block runs like one without
    // channels, so the sequencer, the MIDI and the transport still go on.
    const auto channels = buffer.getNumChannels();
    float* const left = channels > 0 && prepared ? buffer.getWritePointer (0) : nullptr;

    // Pedal board: routing changes and their fade, and the slots before the filter as the
    // voice's insert.
    if (left != nullptr)
        rig->update (voice);

    incomingMidi.handleQueuedNotes();

    mergeEventsAndRender (left, n, midi);
    recorder.trackLoopsAtBlockEnd();

    if (left != nullptr)
    {
        // From here on the records are the kept ones as the block left them: remade when a mapped
        // controller moved a parameter, so that what it moved counts. A move from another thread
        // waits for the next block.

        // Turning the preview off fades the voice out over one block and keeps it silent; on
        // fades it in over one block.
        const auto target = records.callback.previewOn ? 1.0f : 0.0f;
        if (target != previewGain || target == 0.0f)
        {
            const auto step = (target - previewGain) / static_cast<float> (n);
            for (int i = 0; i < n; ++i)
            {
                previewGain += step;
                left[i] *= previewGain;
            }
            previewGain = target;
        }

        rig->processAfterFilter (left, n);   // Pedal board: the slots after the filter, when any run there.

        float* const right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

        if (transport.playing && transport.bpm >= 20.0 && transport.bpm <= 999.0)
            effectsTempo = transport.bpm;
        else if (! isPlugin())
            effectsTempo = std::clamp (static_cast<double> (records.callback.tempo), 20.0, 400.0);
        effectsTempoMirror.store (effectsTempo, std::memory_order_release);   // read on its own: no lock needed

        effects.process (left, right, n, records.effects, effectsTempo, records.serial);
        renderKick (left, right, n, transport, records.callback);

        rig->applyFade (left, right, n);   // Pedal board: the fade around a routing change.

        for (int c = 2; c < channels; ++c)
            buffer.copyFrom (c, 0, buffer, 0, 0, n);

        // Last line of defence for the host's mix: a block that is not all numbers goes out silent.
        if (! allFinite (left, right != nullptr ? right : left, n))
            buffer.clear();
    }
    else
    {
        buffer.clear();
    }

    noteOutputs.endBlock (n);

    // The host gets a copy: handing it the outgoing buffer itself would give away the memory
    // reserved in prepareToPlay, and later blocks would allocate.
    midi.clear();
    midi.data.addArray (outgoingMidi.data.getRawDataPointer(), outgoingMidi.data.size());
}

//==============================================================================
void VantorelAudioProcessor::detectOfflineRendering (int numSamples, double now) noexcept
{
    if (offlineWindowStartMs < 0.0 || offlineWindowStartMs > now)
    {
        offlineWindowStartMs = now;
        offlineWindowSamples = 0;
    }
    offlineWindowSamples += numSamples;

    const auto elapsed = now - offlineWindowStartMs;
    const auto audio = static_cast<double> (offlineWindowSamples) * 1000.0 / sampleRate;
    const auto faster = elapsed >= offlineWindowMinMs && audio > fasterThanRealTime * elapsed;
    if (renderingNonRealtime || faster)
        lastOfflineSeenMs.store (now);

    if (elapsed >= offlineWindowMaxMs)
    {
        offlineWindowStartMs = now;
        offlineWindowSamples = 0;
    }
}

void VantorelAudioProcessor::advanceBlockTime (int numSamples, double now) noexcept
{
    // The offset from the audio clock may rise at once (a late callback) but sinks slowly, so
    // that the jitter of callback times does not reach the hardware's note timing.
    const auto audio = static_cast<double> (totalSamples) * 1000.0 / sampleRate;
    const auto candidate = now - audio;
    if (blockTimeStarted && lastAudioMs <= audio)
        blockTimeOffsetMs = std::max (candidate, blockTimeOffsetMs - (audio - lastAudioMs) * blockTimeSinkPerSecond / 1000.0);
    else
        blockTimeOffsetMs = candidate;

    lastAudioMs = audio;
    blockStartMs = audio + blockTimeOffsetMs;
    blockTimeStarted = true;
    totalSamples += numSamples;
}

//==============================================================================

//==============================================================================
void VantorelAudioProcessor::renderSequencer (const qarn::domain::Pattern& pattern, const qarn::BlockTransport& transport) noexcept
{
    auto* const events = sequencerEvents.data();
    constexpr auto capacity = qarn::PatternPlayer::maxEventsPerBlock;

    const auto* const waiting = slotMemory.waitingChange();
    qarn::PatternBoundary boundary;
    if (waiting != nullptr && qarn::transportIsUsable (transport) && pattern.stepCount >= 1)
        boundary = player.nextPatternBoundaryInBlock (pattern, transport);

    if (boundary.sample < 0)
    {
        sequencerEventCount = player.render (pattern, transport, events, capacity);
        return;
    }

    const auto at = boundary.sample;
    const auto parts = qarn::splitTransport (transport, at);
    auto count = at > 0 ? player.render (pattern, parts.first, events, capacity) : 0;

    const auto& adopted = slotMemory.switchToQueuedChange (*waiting);
    player.moveOrigin (boundary.ppq);
    const auto more = player.render (adopted, parts.second, events + count, capacity - count);
    for (auto i = count; i < count + more; ++i)
        events[i].sampleOffset += at;
    count += more;

    sequencerEventCount = count;
}

//==============================================================================

//==============================================================================
void VantorelAudioProcessor::mergeEventsAndRender (float* output, int numSamples, const juce::MidiBuffer& hostMidi) noexcept
{
    constexpr auto never = std::numeric_limits<int>::max();
    const auto last = numSamples - 1;
    auto rendered = 0;
    const auto renderTo = [&] (int sample)
    {
        if (sample > rendered)
        {
            if (output != nullptr)
                voice.render (output + rendered, sample - rendered);
            rendered = sample;
        }
    };

    auto host = hostMidi.cbegin();
    const auto hostEnd = hostMidi.cend();
    auto next = 0;

    while (host != hostEnd || next < sequencerEventCount)
    {
        const auto hostAt = host != hostEnd ? std::clamp ((*host).samplePosition, 0, last) : never;
        const auto sequencerAt = next < sequencerEventCount
                                     ? std::clamp (sequencerEvents[static_cast<std::size_t> (next)].sampleOffset, 0, last)
                                     : never;

        // At the same sample the host's event comes first.
        if (hostAt <= sequencerAt)
        {
            renderTo (hostAt);
            const auto message = *host;
            incomingMidi.handleIncomingMidi (message.data, message.numBytes, hostAt);
            if (incomingMidi.takeVoiceSettingsRefresh())
            {
                // A mapped controller moved a parameter without telling its listeners: it sounds
                // from this sample on.
                soundSettings.markParametersMoved();
                handVoiceItsSettings (soundSettings.blockRecords());
            }
            ++host;
        }
        else
        {
            renderTo (sequencerAt);
            handleSequencerEvent (sequencerEvents[static_cast<std::size_t> (next)]);
            ++next;
        }
    }
    renderTo (numSamples);
}

void VantorelAudioProcessor::handVoiceItsSettings (const qarn::SoundSettingsSnapshot::Records& records) noexcept
{
    // The voice keeps what it was handed: the same records again would change nothing.
    if (records.serial == voiceSettingsSerial)
        return;
    voice.setSettings (records.voice);
    voiceSettingsSerial = records.serial;
}

void VantorelAudioProcessor::renderKick (float* left, float* right, int numSamples, const qarn::BlockTransport& transport,
                                         const qarn::CallbackSettings& own) noexcept
{
    std::array<std::int32_t, qarn::KickBeatTracker::maxHitsPerBlock> hits {};
    const auto& hostTransport = patternTransport.getHostTransport();
    const auto& source = hostTransport.playing ? hostTransport : transport;
    const auto hitCount = kickTracker.beatsInBlock (source, hits.data(), static_cast<std::int32_t> (hits.size()));

    const auto kickOn = own.kickOn;
    if (! kickOn && ! kick.isActive())
        return;

    if (kickOn)
        kickGain = qarn::audio::gainFromDb (own.kickLevelDb);
    const auto style = own.kickStyle;
    const auto decaySeconds = std::clamp (static_cast<double> (own.kickDecayMs) / 1000.0, 0.05, 2.5);

    const auto chunkLength = static_cast<int> (kickBuffer.size());
    if (chunkLength <= 0)
        return;

    auto hit = 0;
    for (auto start = 0; start < numSamples; start += chunkLength)
    {
        const auto length = std::min (chunkLength, numSamples - start);
        auto* chunk = kickBuffer.data();
        std::fill (chunk, chunk + length, 0.0f);

        auto position = 0;
        while (hit < hitCount)
        {
            const auto at = std::clamp (hits[static_cast<std::size_t> (hit)], 0, numSamples) - start;
            if (at >= length)
                break;
            if (at > position)
            {
                kick.render (chunk + position, at - position, kickGain);
                position = at;
            }
            if (kickOn)
                kick.trigger (style, decaySeconds);
            ++hit;
        }
        kick.render (chunk + position, length - position, kickGain);

        // Pedal board: the kick is as late as the board makes the voice.
        rig->delayToLatency (chunk, length);

        juce::FloatVectorOperations::add (left + start, chunk, length);
        if (right != nullptr)
            juce::FloatVectorOperations::add (right + start, chunk, length);
    }

    // A hit no chunk took in still starts its kick, heard from the next block on.
    for (; hit < hitCount; ++hit)
        if (kickOn)
            kick.trigger (style, decaySeconds);
}

//==============================================================================
void VantorelAudioProcessor::handleSequencerEvent (const qarn::SequencerEvent& event) noexcept
{
    const auto note = std::clamp (event.note + incomingMidi.patternTransposition(), 0, 127);
    const auto at = event.sampleOffset;

    if (event.kind != qarn::SequencerEvent::noteOn)
    {
        voice.gateOff();
        noteOutputs.noteOff (at);
        return;
    }

    const qarn::NoteOutputs::NoteFlags flags { event.accent != 0, event.slideIn != 0, event.slide != 0 };
    voice.playNote (note, flags.accent, flags.slideIn);
    noteOutputs.noteOn (note, flags, at);
}
