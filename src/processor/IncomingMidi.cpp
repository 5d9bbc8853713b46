// Incoming MIDI: the host's MIDI and the notes input on the audio thread, the four MIDI input
// callbacks, the mapping table the audio thread reads, and the pump's side of their queues.
#include "processor/PluginProcessor.h"

#include "midimap/MappingList.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int maxHeldTransposeKeys = 16;
    constexpr double midiGestureEndMs = 250.0;   // a burst of mapped moves ends after this pause
    constexpr double noNoteYetMs = -1.0e9;
}

//==============================================================================
int VantorelAudioProcessor::incomingMidiMode() const noexcept
{
    const auto* parameter = playbackParameters.incomingMidi;
    return parameter != nullptr ? std::clamp (qarn::params::choiceIndex (*parameter), 0, 3) : 0;
}

void VantorelAudioProcessor::handleIncomingMidi (const std::uint8_t* bytes, int size, int sampleOffset) noexcept
{
    if (bytes == nullptr || size < 1 || size > 3)
        return;

    const auto mode = incomingMidiMode();
    if (mode == 2 && bytes[0] >= 0x80)
        outgoingMidi.addEvent (bytes, size, sampleOffset);

    if (size < 3)
        return;

    const auto status = bytes[0];
    const auto kind = status & 0xf0;
    const int d1 = bytes[1] & 0x7f;
    const int d2 = bytes[2] & 0x7f;
    const auto isNoteOn = kind == 0x90 && d2 > 0;
    const auto isNoteOff = kind == 0x80 || (kind == 0x90 && d2 == 0);

    if (isNoteOn || isNoteOff)
    {
        if (isNoteOn)
            lastHostNoteOnMs.store (clock.nowMs());

        if (! isPlugin())
        {
            const auto wanted = notesChannelFilter.load();
            if (wanted != 0 && (status & 0x0f) + 1 != wanted)
                return;   // another channel's note does nothing at all
        }

        if (mode == 3)
        {
            if (isNoteOn && d1 >= 36 && d1 <= 99)
                (void) slotChoiceQueue.tryPush (d1 - 36);
            return;
        }

        // The note-off releases the note its note-on was snapped to, even when the scale changed
        // in between.
        auto note = d1;
        if (isNoteOn)
        {
            if (const auto scale = incomingScale.load(); scale != -1)
            {
                const qarn::domain::ScaleSpec snapScale { scale / 4096, static_cast<std::uint16_t> (scale % 4096) };
                note = std::min (127, qarn::domain::snapToScale (snapScale, d1, 127));
            }
            noteMap[static_cast<std::size_t> (d1)] = static_cast<std::int8_t> (note);
        }
        else if (const auto mapped = noteMap[static_cast<std::size_t> (d1)]; mapped >= 0)
        {
            note = mapped;
            noteMap[static_cast<std::size_t> (d1)] = -1;
        }

        if (recorder.isRecording())
            recorder.recordIncomingNote (isNoteOn, note, d2, sampleOffset);

        if (mode == 0)
        {
            if (isNoteOn)
                voice.pressNote (note, d2 >= 100);
            else
                voice.releaseNote (note);
        }
        else if (mode == 1)
        {
            updateTransposition (d1, isNoteOn);
        }
        return;
    }

    if (kind == 0xb0)
        handleIncomingController ((status & 0x0f) + 1, d1, d2);
}

void VantorelAudioProcessor::updateTransposition (int key, bool pressed) noexcept
{
    auto* const held = transposeNotes.data();
    const auto end = std::remove (held, held + transposeCount, key);
    transposeCount = static_cast<int> (end - held);
    if (pressed && transposeCount < maxHeldTransposeKeys)
        held[transposeCount++] = key;

    // The key pressed last sets the transposition, counted from middle C.
    transposition = transposeCount > 0 ? held[transposeCount - 1] - 60 : 0;
}

void VantorelAudioProcessor::handleIncomingController (int channel, int controller, int value) noexcept
{
    if (controller == 120 || controller == 123)
    {
        // All sound off, all notes off.
        if (incomingMidiMode() == 0)
            voice.allNotesOff();
        transposeCount = 0;
        transposition = 0;
        return;
    }
    if (controller >= 120)
        return;

    bool mapped = false;
    if (! learningActive.load())
    {
        auto& last = lastControllerValue[static_cast<std::size_t> ((channel - 1) * qarn::MappingTable::controllers + controller)];
        const auto press = (last == 255 || last < 64) && value >= 64;   // a value rising through 64
        last = static_cast<std::uint8_t> (value);

        const auto cell = mappingTable.cell (channel, controller);
        const auto index = cell.parameterIndex();
        if (cell.isMapped() && index < static_cast<int> (rangedParameters.size()))
        {
            auto& parameter = *rangedParameters[static_cast<std::size_t> (index)];
            if (const auto moved = qarn::mappedParameterValue (parameter, cell.kind(), cell.fixedValue, value, press))
            {
                if (*moved != parameter.getValue())
                {
                    // The host hears of it from the pump, off the audio thread.
                    parameter.setValue (*moved);
                    movedByMidi[static_cast<std::size_t> (index)] = true;
                }
            }
            mapped = true;
            refreshVoiceSettings = true;
        }
    }

    (void) hostControllerQueue.tryPush ({ static_cast<std::uint8_t> (channel), static_cast<std::uint8_t> (controller),
                                          static_cast<std::uint8_t> (value), mapped });
}

//==============================================================================
// MIDI input threads

void VantorelAudioProcessor::pushControllerEvent (int source, int channel, int controller, int value) noexcept
{
    const juce::SpinLock::ScopedLockType hold (controllerEventsLock);
    (void) controllerEvents.tryPush ({ source, channel, controller, value });   // a full queue drops it
}

void VantorelAudioProcessor::NotesCallback::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.getRawDataSize() != 3)
        return;
    const auto* raw = message.getRawData();
    if (raw[0] < 0x80 || raw[0] > 0x9f)
        return;
    (void) owner.notesQueue.tryPush ({ raw[0], raw[1], raw[2] });
}

namespace
{
    /** What the controller input and a mapped input queue: control changes below 120 and
        note-ons (as the note-on marker with the velocity). */
    template <typename Push>
    void queueControllerMessage (const juce::MidiMessage& message, int channelFilter, Push&& push)
    {
        if (message.isController())
        {
            if (message.getControllerNumber() >= 120)
                return;
            if (channelFilter != 0 && message.getChannel() != channelFilter)
                return;
            push (message.getChannel(), message.getControllerNumber(), message.getControllerValue());
        }
        else if (message.isNoteOn())
        {
            push (message.getChannel(), qarn::ControllerEvent::noteOnMarker, static_cast<int> (message.getVelocity()));
        }
    }
}

void VantorelAudioProcessor::ControllerCallback::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    queueControllerMessage (message, owner.controllerChannelMirror.load(), [this] (int channel, int controller, int value)
                            { owner.pushControllerEvent (qarn::ControllerEvent::sourceControllerInput, channel, controller, value); });
}

void VantorelAudioProcessor::ExtraCallback::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    queueControllerMessage (message, 0, [this] (int channel, int controller, int value)
                            { owner.pushControllerEvent (source, channel, controller, value); });
}

void VantorelAudioProcessor::Tb03Callback::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto& knobs = qarn::NoteOutputs::tb03KnobControllers;
    if (! message.isController() || std::find (knobs.begin(), knobs.end(), message.getControllerNumber()) == knobs.end())
        return;
    owner.pushControllerEvent (qarn::ControllerEvent::sourceTb03Knobs, message.getChannel(), message.getControllerNumber(),
                               message.getControllerValue());
}

//==============================================================================
// Message thread: the pump's side

void VantorelAudioProcessor::rebuildMappingTable()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<qarn::MidiMapping> mappings;
    {
        const juce::ScopedLock hold (mainLock);
        if (mappingTableBuilt && qarn::equalMidiMappings (session.mappings, mappingTableBuiltFrom))
            return;
        mappings = session.mappings;
    }
    mappingTableBuiltFrom = mappings;
    mappingTableBuilt = true;

    // Cell by cell: the audio thread may look one up at any moment, and each cell is whole.
    for (int channel = 1; channel <= qarn::MappingTable::channels; ++channel)
        for (int controller = 0; controller < qarn::MappingTable::controllers; ++controller)
            mappingTable.store (channel, controller, qarn::mappingCellFor (mappings, channel, controller, rangedParameters));
}

void VantorelAudioProcessor::takeSlotChoices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto last = -1;
    std::int32_t choice = 0;
    while (slotChoiceQueue.tryPop (choice))
        last = choice;
    if (last >= 0)
        requestSlot (last);
}

void VantorelAudioProcessor::takeControllerEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // What waits now is taken; events that arrive meanwhile wait for the next turn, so a busy
    // input cannot hold the pump.
    qarn::ControllerEvent event;
    for (auto waiting = controllerEvents.size(); waiting > 0 && controllerEvents.tryPop (event); --waiting)
    {
        if (event.controller == qarn::ControllerEvent::noteOnMarker)
            lastNoteOnMs[event.source] = clock.nowMs();
        else
            handleControllerEvent (event.source, event.channel, event.controller, event.value, false);
    }

    qarn::HostControllerEvent fromHost;
    for (auto waiting = hostControllerQueue.size(); waiting > 0 && hostControllerQueue.tryPop (fromHost); --waiting)
        handleControllerEvent (0, fromHost.channel, fromHost.controller, fromHost.value, fromHost.mapped);
}

double VantorelAudioProcessor::lastNoteTime (int source) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (source == 0)
        return lastHostNoteOnMs.load();
    const auto found = lastNoteOnMs.find (source);
    return found != lastNoteOnMs.end() ? found->second : noNoteYetMs;
}

void VantorelAudioProcessor::tellHostAboutMidiMoves()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (shuttingDown.load() || isRenderingOffline())
        return;   // the flags stay raised until the host renders in real time again

    const auto now = clock.nowMs();
    const auto count = std::min (rangedParameters.size(), movedByMidi.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        auto* parameter = rangedParameters[i];
        if (movedByMidi[i].exchange (false))
        {
            if (! midiGestureOpen[i])
            {
                parameter->beginChangeGesture();
                midiGestureOpen[i] = true;
            }
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
            lastMidiMoveMs[i] = now;
        }
        else if (midiGestureOpen[i] && now - lastMidiMoveMs[i] > midiGestureEndMs)
        {
            parameter->endChangeGesture();
            midiGestureOpen[i] = false;
        }
    }
}

void VantorelAudioProcessor::handleControllerEvent (int source, int channel, int cc, int value, bool handledByTable)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (channel < 1 || channel > 16 || cc < 0 || cc > 127)
        return;

    // The TB-03's knobs move their parameters and nothing else: no learning, no mapping.
    if (source == sourceTb03Knobs)
    {
        applyTb03Knob (cc, value);
        return;
    }

    // Other sources go on to the last-event record, learning and the mapping lookup.
    juce::ignoreUnused (handledByTable);
}

void VantorelAudioProcessor::applyParameterTarget (const juce::String& target, int ccValue, bool press)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto parsed = qarn::parseParameterTarget (target);
    if (! parsed)
        return;
    const auto found = std::find_if (rangedParameters.begin(), rangedParameters.end(),
                                     [&parsed] (const auto* p)
                                     { return p->getParameterID() == parsed->parameterId; });
    if (found == rangedParameters.end())
        return;

    // The same kind and value the audio thread's table gives this target.
    auto& parameter = **found;
    const auto index = static_cast<int> (found - rangedParameters.begin());
    const auto cell = qarn::parameterMappingCell (*parsed, parameter, index);
    const auto value = qarn::mappedParameterValue (parameter, cell.kind(), cell.fixedValue, ccValue, press);
    if (! value || *value == parameter.getValue())
        return;
    parameter.setValue (*value);
    movedByMidi[static_cast<std::size_t> (index)] = true;
}

void VantorelAudioProcessor::flagMovedByMidi (const juce::RangedAudioParameter& parameter)
{
    const auto found = std::find (rangedParameters.begin(), rangedParameters.end(), &parameter);
    if (found != rangedParameters.end())
        movedByMidi[static_cast<std::size_t> (found - rangedParameters.begin())] = true;
}
