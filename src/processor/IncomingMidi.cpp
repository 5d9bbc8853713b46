// Incoming MIDI: the host's MIDI and the notes input on the audio thread, the four MIDI input
// callbacks, the mapping table the audio thread reads, and the pump's side of their queues.
#include "processor/IncomingMidi.h"

#include "midimap/MappingList.h"
#include "midimap/MappingTarget.h"
#include "processor/MappingCells.h"
#include "sound/ParameterValues.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** What waits in the queue now; what arrives meanwhile waits for the next turn, so a busy
        input cannot hold the pump. */
    template <typename T, std::size_t N>
    std::vector<T> takeWaiting (qarn::realtime::SpscQueue<T, N>& queue)
    {
        std::vector<T> taken;
        T item;
        for (auto waiting = queue.size(); waiting > 0 && queue.tryPop (item); --waiting)
            taken.push_back (item);
        return taken;
    }

    constexpr int maxHeldTransposeKeys = 16;
    constexpr double midiGestureEndMs = 250.0;   // a burst of mapped moves ends after this pause
    // A time long past, given for an input that has sent no note-on, so that any age counted from
    // it comes out huge.
    constexpr double noNoteYetMs = -1.0e9;
}

//==============================================================================
qarn::IncomingMidi::IncomingMidi (bool isPlugin, const juce::RangedAudioParameter* incomingMidi, const Links& links)
    : plugin (isPlugin),
      incomingMidiParameter (incomingMidi),
      voice (links.voice),
      recorder (links.recorder),
      noteOutputs (links.noteOutputs),
      outgoingMidi (links.outgoing),
      rangedParameters (links.rangedParameters),
      clock (links.clock),
      mainLock (links.mainLock),
      session (links.session)
{
    // -1 marks a key with no note-on awaiting its release; 0 to 127 is the note that was sounded
    // for the key.
    noteMap.fill (-1);

    // The audio thread finds no mapping and no earlier controller value until the first build.
    mappingTable.clear();
    // 255 lies outside the controller range 0 to 127, so it can mean "no value yet"; a first value
    // of 64 or more then counts as a press.
    lastControllerValue.fill (255);
}

// 0 lets every channel through, 1 to 16 only that one. The note path and the controller input's
// callback load these on their own threads, so a change takes effect with the next message.
void qarn::IncomingMidi::setChannels (int notesChannel, int controllerChannel) noexcept
{
    notesChannelFilter = notesChannel;
    controllerChannelMirror = controllerChannel;
}

qarn::IncomingMidiMode qarn::IncomingMidi::incomingMidiMode() const noexcept
{
    const auto* parameter = incomingMidiParameter;
    return parameter != nullptr ? incomingMidiModeOf (qarn::params::choiceIndex (*parameter)) : IncomingMidiMode::playSynth;
}

// Takes one raw message from the host or, by way of handleQueuedNotes(), from the notes input. It
// works in stages that each may end it: pass-through, the channel filter, the pattern choice, the
// snapping to a scale, then the recorder and the voice or the transposition.
void qarn::IncomingMidi::handleIncomingMidi (const std::uint8_t* bytes, int size, int sampleOffset) noexcept
{
    if (bytes == nullptr || size < 1 || size > 3)
        return;

    const auto mode = incomingMidiMode();
    // Stands before the length check and the channel filter, so short messages such as program
    // changes go out too, and so do notes of a channel the filter drops. A first byte below 0x80
    // is data without a status and is not sent on.
    if (mode == IncomingMidiMode::passThrough && bytes[0] >= 0x80)
        outgoingMidi.addEvent (bytes, size, sampleOffset);

    if (size < 3)
        return;

    const auto status = bytes[0];
    // The high half of the status is the kind and the low half the channel less one: 0x93 is a
    // note-on on channel 4.
    const auto kind = status & 0xf0;
    const int d1 = bytes[1] & 0x7f;
    const int d2 = bytes[2] & 0x7f;
    const auto isNoteOn = kind == 0x90 && d2 > 0;
    // MIDI lets a note-on with velocity 0 stand for a note-off, so both forms must release the
    // note.
    const auto isNoteOff = kind == 0x80 || (kind == 0x90 && d2 == 0);

    if (isNoteOn || isNoteOff)
    {
        // Stamped ahead of the channel filter and the mode, so every note-on that gets here counts
        // for lastNoteTime (0).
        if (isNoteOn)
            lastHostNoteOnMs.store (clock.nowMs());

        if (! plugin)
        {
            const auto wanted = notesChannelFilter.load();
            if (wanted != 0 && (status & 0x0f) + 1 != wanted)
                return;   // another channel's note does nothing at all
        }

        if (mode == IncomingMidiMode::choosePattern)
        {
            // Keys 36 to 99 give slots 0 to 63, so key 40 queues 4. The pump collects the choice
            // with takeSlotChoice(); a full queue drops it.
            if (isNoteOn && d1 >= 36 && d1 <= 99)
                (void) slotChoiceQueue.tryPush (d1 - 36);
            // Note-offs and keys outside the range end here as well, so in this mode no note
            // reaches the recorder or the voice.
            return;
        }

        // The note-off releases the note its note-on was snapped to, even when the scale changed
        // in between.
        auto note = d1;
        if (isNoteOn)
        {
            // One atomic number carries both parts of the scale, so they cannot be read half
            // changed: 10933 splits into 2 and 2741, as 2 * 4096 + 2741. -1 means that notes are
            // not snapped.
            if (const auto scale = incomingScale.load(); scale != -1)
            {
                const qarn::domain::ScaleSpec snapScale { scale / 4096, static_cast<std::uint16_t> (scale % 4096) };
                note = std::min (127, qarn::domain::snapToScale (snapScale, d1, 127));
            }
            // Filed under the key that was played: if key 61 snaps to 60, entry 61 holds 60, and
            // the release of key 61 finds 60 again.
            noteMap[static_cast<std::size_t> (d1)] = static_cast<std::int8_t> (note);
        }
        else if (const auto mapped = noteMap[static_cast<std::size_t> (d1)]; mapped >= 0)
        {
            note = mapped;
            // The entry is used once. A note-off that finds -1 keeps the played key as its note.
            noteMap[static_cast<std::size_t> (d1)] = -1;
        }

        // The recorder gets the snapped note, the same one the voice plays, in each mode that
        // comes this far.
        if (recorder.isRecording())
            recorder.recordIncomingNote (isNoteOn, note, d2, sampleOffset);

        if (mode == IncomingMidiMode::playSynth)
        {
            // Velocity reaches the voice only as a yes or no: 100 sets the flag, 99 does not.
            if (isNoteOn)
                voice.pressNote (note, d2 >= 100);
            else
                voice.releaseNote (note);
        }
        else if (mode == IncomingMidiMode::transposePattern)
        {
            // The played key counts here, not the snapped note, so key 61 transposes by 1 whatever
            // the scale is.
            updateTransposition (d1, isNoteOn);
        }
        return;
    }

    // Other three-byte messages, such as pitch bend, have no effect beyond the pass-through above.
    if (kind == 0xb0)
        handleIncomingController ((status & 0x0f) + 1, d1, d2);
}

// Sends the notes input through the same path as the host's MIDI, on the same thread, so the note
// map and the held keys need no lock. The queue carries no times, so each note falls on the
// block's first sample.
void qarn::IncomingMidi::handleQueuedNotes() noexcept
{
    NoteBytes queued {};
    while (notesQueue.tryPop (queued))
        handleIncomingMidi (queued.data(), 3, 0);
}

void qarn::IncomingMidi::updateTransposition (int key, bool pressed) noexcept
{
    // Held keys stay in the order they were pressed. Taking the key out first serves a release and
    // also keeps a repeated note-on from being listed twice. With 60 and then 67 held the
    // transposition is 7; releasing 67 brings it back to 0.
    auto* const held = transposeNotes.data();
    const auto end = std::remove (held, held + transposeCount, key);
    transposeCount = static_cast<int> (end - held);
    // With 16 other keys held, a further press is ignored and the last listed key goes on setting
    // the transposition.
    if (pressed && transposeCount < maxHeldTransposeKeys)
        held[transposeCount++] = key;

    // The key pressed last sets the transposition, counted from middle C.
    transposition = transposeCount > 0 ? held[transposeCount - 1] - 60 : 0;
}

// Moves a mapped parameter at once on the audio thread, then queues the event for the pump, which
// does what must not happen here: telling the host, learning and the lookup of other targets.
void qarn::IncomingMidi::handleIncomingController (int channel, int controller, int value) noexcept
{
    if (controller == 120 || controller == 123)
    {
        // All sound off, all notes off.
        if (incomingMidiMode() == IncomingMidiMode::playSynth)
            voice.allNotesOff();
        // Done in every mode: a held key whose note-off never arrives would otherwise leave the
        // pattern transposed.
        transposeCount = 0;
        transposition = 0;
        return;
    }
    // The rest of 120 to 127 are channel mode messages, not controllers, and are neither looked up
    // nor queued.
    if (controller >= 120)
        return;

    bool mapped = false;
    // While a controller is being learned the table is passed over, so turning it moves nothing;
    // the event still reaches the pump, with mapped false.
    if (! learningActive.load())
    {
        auto& last = lastControllerValue[static_cast<std::size_t> ((channel - 1) * qarn::MappingTable::controllers + controller)];
        // The values 60, 70, 90 give one press, at 70. The next one needs a value below 64 first,
        // so a knob turned further up does not press again.
        const auto press = (last == 255 || last < 64) && value >= 64;   // a value rising through 64
        last = static_cast<std::uint8_t> (value);

        const auto cell = mappingTable.cell (channel, controller);
        const auto index = cell.parameterIndex();
        if (cell.isMapped() && index < static_cast<int> (rangedParameters.size()))
        {
            auto& parameter = *rangedParameters[static_cast<std::size_t> (index)];
            if (const auto moved = qarn::mappedParameterValue (parameter, cell.kind(), cell.fixedValue, value, press))
            {
                // A value that changes nothing raises no flag, so the pump opens no gesture for
                // it.
                if (*moved != parameter.getValue())
                {
                    // The host hears of it from the pump, off the audio thread.
                    parameter.setValue (*moved);
                    markMovedByMidi (static_cast<std::size_t> (index));
                }
            }
            // Set even when the parameter did not move, as for a button's release: the table has
            // dealt with this event, and the pump passes that on to the dispatcher.
            mapped = true;
            refreshVoiceSettings = true;
        }
    }

    (void) hostControllerQueue.tryPush ({ static_cast<std::uint8_t> (channel), static_cast<std::uint8_t> (controller),
                                          static_cast<std::uint8_t> (value), mapped });
}

//==============================================================================
// MIDI input threads

void qarn::IncomingMidi::pushControllerEvent (int source, int channel, int controller, int value) noexcept
{
    // The queue allows one producer at a time, but several MIDI inputs push here, each on its own
    // thread. The lock makes them take turns; the pump pops without it.
    const juce::SpinLock::ScopedLockType hold (controllerEventsLock);
    (void) controllerEvents.tryPush ({ source, channel, controller, value });   // a full queue drops it
}

void qarn::IncomingMidi::handleNotesMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.getRawDataSize() != 3)
        return;
    const auto* raw = message.getRawData();
    // 0x80 to 0x9f are the note-offs and note-ons of all 16 channels. The notes stay raw here and
    // are interpreted on the audio thread, by handleQueuedNotes().
    if (raw[0] < 0x80 || raw[0] > 0x9f)
        return;
    (void) notesQueue.tryPush ({ raw[0], raw[1], raw[2] });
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
            // A filter of 0 accepts every channel. It applies to control changes only; a note-on
            // is queued whatever its channel.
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

void qarn::IncomingMidi::handleControllerMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    queueControllerMessage (message, controllerChannelMirror.load(), [this] (int channel, int controller, int value)
                            { pushControllerEvent (qarn::ControllerEvent::sourceControllerInput, channel, controller, value); });
}

// The source number goes out with each event, which lets the pump tell the mapped inputs apart.
// The owner is held by reference and must outlive the callback.
qarn::IncomingMidi::MappedInputCallback::MappedInputCallback (IncomingMidi& owner, int sourceId)
    : incoming (owner),
      source (sourceId)
{
}

void qarn::IncomingMidi::MappedInputCallback::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    queueControllerMessage (message, 0, [this] (int channel, int controller, int value)
                            { incoming.pushControllerEvent (source, channel, controller, value); });
}

void qarn::IncomingMidi::handleTb03Message (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto& knobs = qarn::NoteOutputs::tb03KnobControllers;
    // Only the controllers listed as knobs pass, on any channel; the unit's notes and other
    // messages are dropped.
    if (! message.isController() || std::find (knobs.begin(), knobs.end(), message.getControllerNumber()) == knobs.end())
        return;
    pushControllerEvent (qarn::ControllerEvent::sourceTb03Knobs, message.getChannel(), message.getControllerNumber(),
                         message.getControllerValue());
}

//==============================================================================
// Message thread: the pump's side

void qarn::IncomingMidi::rebuildMappingTable()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<qarn::MidiMapping> mappings;
    {
        const juce::ScopedLock hold (mainLock);
        // The flag makes the first call build even from an empty list, which would otherwise equal
        // the empty list remembered at the start.
        if (mappingTableBuilt && qarn::equalMidiMappings (session.mappings, mappingTableBuiltFrom))
            return;
        // Copied so that the main lock is held for the comparison and the copy only, not while all
        // the cells are computed.
        mappings = session.mappings;
    }
    mappingTableBuiltFrom = mappings;
    mappingTableBuilt = true;

    // Cell by cell: the audio thread may look one up at any moment, and each cell is whole.
    for (int channel = 1; channel <= qarn::MappingTable::channels; ++channel)
        for (int controller = 0; controller < qarn::MappingTable::controllers; ++controller)
            mappingTable.store (channel, controller, qarn::mappingCellFor (mappings, channel, controller, rangedParameters));
}

// Empties the queue and keeps the newest choice: with 3, 8 and 5 waiting it returns 5, and with
// nothing waiting -1.
int qarn::IncomingMidi::takeSlotChoice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto last = -1;
    std::int32_t choice = 0;
    while (slotChoiceQueue.tryPop (choice))
        last = choice;
    return last;
}

std::vector<qarn::ControllerEvent> qarn::IncomingMidi::takeWaitingControllerEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return takeWaiting (controllerEvents);
}

std::vector<qarn::HostControllerEvent> qarn::IncomingMidi::takeWaitingHostControllers()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return takeWaiting (hostControllerQueue);
}

// Hands on the events of the device inputs first and then the host's, as source 0. Each queue
// keeps its own order, but the order between the two is not known here.
void qarn::IncomingMidi::takeControllerEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& event : takeWaitingControllerEvents())
    {
        // A note-on only leaves a time for lastNoteTime(), and that is the time the pump took it,
        // not when it arrived.
        if (event.controller == qarn::ControllerEvent::noteOnMarker)
            lastNoteOnMs[event.source] = clock.nowMs();
        else
            handleControllerEvent (event.source, event.channel, event.controller, event.value, false);
    }

    for (const auto& fromHost : takeWaitingHostControllers())
        handleControllerEvent (0, fromHost.channel, fromHost.controller, fromHost.value, fromHost.mapped);
}

double qarn::IncomingMidi::lastNoteTime (int source) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (source == 0)
        return lastHostNoteOnMs.load();
    const auto found = lastNoteOnMs.find (source);
    return found != lastNoteOnMs.end() ? found->second : noNoteYetMs;
}

// Tells the host of moves that MIDI made silently, grouped into gestures. Moves at 0, 100 and 200
// ms share one gesture, closed by the first call later than 450 ms. It must be called again after
// the last move, or the gesture stays open.
void qarn::IncomingMidi::tellHostAboutMidiMoves()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto now = clock.nowMs();
    const auto count = std::min (rangedParameters.size(), movedByMidi.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        auto* parameter = rangedParameters[i];
        // The flag is cleared before the value is read, so a move that lands in between raises it
        // again and goes out on the next call.
        if (movedByMidi[i].exchange (false))
        {
            if (! midiGestureOpen[i])
            {
                parameter->beginChangeGesture();
                midiGestureOpen[i] = true;
            }
            // The parameter already holds the value; this only notifies the listeners, the host's
            // wrapper among them.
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

void qarn::IncomingMidi::handleControllerEvent (int source, int channel, int cc, int value, bool handledByTable)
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
    if (dispatch != nullptr)
        dispatch->dispatchControllerEvent (source, channel, cc, value, handledByTable);
}

void qarn::IncomingMidi::applyTb03Knob (int controller, int value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& knobs = qarn::NoteOutputs::tb03KnobControllers;
    for (std::size_t k = 0; k < knobs.size(); ++k)
    {
        // Knob k belongs to the k-th controller in the list; one without a parameter is skipped.
        const auto* parameter = noteOutputs.knobParameter (k);
        if (knobs[k] != controller || parameter == nullptr)
            continue;
        // Remembered so that the knob output does not send the unit's own value straight back.
        noteOutputs.receivedTb03Knob (k, value);
        applyParameterTarget ("param:" + parameter->paramID, value, false);
        return;
    }
}

// The message thread's counterpart of the table lookup. A text that does not parse, or that names
// no known parameter, changes nothing.
void qarn::IncomingMidi::applyParameterTarget (const juce::String& target, int ccValue, bool press)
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
    // The position in rangedParameters is the parameter's number throughout: in the table's cells,
    // in the moved flags and in the gesture records.
    const auto index = static_cast<int> (found - rangedParameters.begin());
    const auto cell = qarn::parameterMappingCell (*parsed, parameter, index);
    const auto value = qarn::mappedParameterValue (parameter, cell.kind(), cell.fixedValue, ccValue, press);
    if (! value || *value == parameter.getValue())
        return;
    parameter.setValue (*value);
    // Marked after the value is set, so whoever sees the flag also finds the new value to send.
    markMovedByMidi (static_cast<std::size_t> (index));
}

// For a parameter whose value was set elsewhere. It is found by its address, and one that is not
// in the list is ignored.
void qarn::IncomingMidi::flagMovedByMidi (const juce::RangedAudioParameter& parameter) noexcept
{
    const auto found = std::find (rangedParameters.begin(), rangedParameters.end(), &parameter);
    if (found != rangedParameters.end())
        markMovedByMidi (static_cast<std::size_t> (found - rangedParameters.begin()));
}

void qarn::IncomingMidi::markMovedByMidi (std::size_t index) noexcept
{
    // The index must be a valid place in movedByMidi. The flag goes up before the signal, so a
    // reader woken by the signal finds it.
    movedByMidi[index] = true;
    quietParameterMoves.raise();
}

// True from the move until tellHostAboutMidiMoves() takes the flag, which is while the host has
// yet to hear of the value.
bool qarn::IncomingMidi::isMovedByMidi (const juce::RangedAudioParameter& parameter) const noexcept
{
    const auto found = std::find (rangedParameters.begin(), rangedParameters.end(), &parameter);
    return found != rangedParameters.end() && movedByMidi[static_cast<std::size_t> (found - rangedParameters.begin())].load();
}

bool qarn::IncomingMidi::anyMovedByMidi() const noexcept
{
    // The flags are read one after another, so a move made during the scan may show only in the
    // next call.
    return std::any_of (movedByMidi.begin(), movedByMidi.end(), [] (const auto& flag)
                        { return flag.load(); });
}
