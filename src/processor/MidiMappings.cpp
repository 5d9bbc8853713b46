// The mappings the processor keeps, the dispatch of controller events, and learning.
//
// Everything here runs on the message thread. Session fields are read and written under the main
// lock, which is left before a port opens, a parameter moves or a listener is called.
#include "processor/MidiMappings.h"

#include "midimap/MappingList.h"
#include "midimap/MappingTarget.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Takes a controller event along one path: find its port, record it, track the press, then
    // stop if the table handled it, catch it for learning, or look up its mapping and act on the
    // target. A learnt change ends up in the same list, either at once or after finishPendingLearn
    // has waited for notes on its input. Edits to the list go into the session under the lock
    // first; the table, the inputs and the notices follow once the lock is free.
    constexpr const char* hostTrackText = "DAW track";

    /** Whole milliseconds of the clock, never below 1, so that 0 stays "no event yet". */
    std::int64_t eventTime (double nowMs)
    {
        // 1500.9 becomes 1500, while 0.4 floors to 0 and is lifted to 1.
        return std::max<std::int64_t> (1, static_cast<std::int64_t> (std::max (0.0, std::floor (nowMs))));
    }
}

qarn::MidiMappings::MidiMappings (juce::CriticalSection& lock, SessionState& sessionState, HubNotices& hub,
                                  IncomingMidi& incomingMidi, PortWiring& portWiring, const platform::Clock& timeSource)
    : mainLock (lock),
      session (sessionState),
      notices (hub),
      incoming (incomingMidi),
      wiring (portWiring),
      clock (timeSource)
{
    incoming.setDispatch (this);
}

qarn::MidiMappings::~MidiMappings()
{
    // Unregisters before the members go, so that the incoming MIDI is not left with a pointer to a
    // destroyed dispatch.
    incoming.setDispatch (nullptr);
    incoming.setLearning (false);
}

//==============================================================================
// The list and the controller input's settings

std::vector<qarn::MidiMapping> qarn::MidiMappings::getMappings() const
{
    const juce::ScopedLock hold (mainLock);
    return session.mappings;
}

void qarn::MidiMappings::setMappings (const std::vector<MidiMapping>& mappings, bool countAsChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        if (qarn::equalMidiMappings (mappings, session.mappings))
            return;
        session.mappings = mappings;
    }
    if (countAsChange)
        ++changeCounter;
    // Reached only when the list differed: the early return above keeps an equal list from marking
    // the host dirty. The new list must be in the session before the table is rebuilt.
    incoming.rebuildMappingTable();
    wiring.updateMappedInputs();
    notices.markHostDirty();
    notices.broadcastChange();
}

qarn::MappingSetup qarn::MidiMappings::getMappingSetup() const
{
    const juce::ScopedLock hold (mainLock);
    MappingSetup setup;
    setup.mappings = session.mappings;
    setup.controllerPortName = session.controllerInputName;
    setup.controllerPortId = session.controllerInputIdentifier;
    setup.controllerChannel = session.controllerChannel;
    return setup;
}

bool qarn::MidiMappings::openControllerInput (const juce::MidiDeviceInfo& device, bool countAsChange)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto previous = wiring.getControllerInput().identifier;
    const auto opened = wiring.openControllerInput (device);
    // The counter follows the choice and not the outcome: a new identifier counts even when
    // opening it failed.
    if (countAsChange && device.identifier != previous)
        ++changeCounter;
    wiring.updateMappedInputs();
    notices.markHostDirty();
    notices.broadcastChange();
    return opened;
}

bool qarn::MidiMappings::storeChannel (int SessionState::*field, int channel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    channel = juce::jlimit (0, 16, channel);
    {
        const juce::ScopedLock hold (mainLock);
        // Compared after clamping, so asking for 20 when 16 is stored is no change.
        if (channel == session.*field)
            return false;
        session.*field = channel;
        // The audio thread and the controller input's thread read their copies.
        incoming.setChannels (session.notesInChannel, session.controllerChannel);
    }
    notices.markHostDirty();
    notices.broadcastChange();
    return true;
}

void qarn::MidiMappings::setControllerChannel (int channel, bool countAsChange)
{
    // storeChannel stands first in the condition, so the channel is stored even when the change is
    // not to be counted.
    if (storeChannel (&SessionState::controllerChannel, channel) && countAsChange)
        ++changeCounter;
}

int qarn::MidiMappings::getControllerChannel() const
{
    const juce::ScopedLock hold (mainLock);
    return session.controllerChannel;
}

void qarn::MidiMappings::setNotesInChannel (int channel)
{
    (void) storeChannel (&SessionState::notesInChannel, channel);
}

int qarn::MidiMappings::getNotesInChannel() const
{
    const juce::ScopedLock hold (mainLock);
    return session.notesInChannel;
}

void qarn::MidiMappings::applyMappingSetup (const MappingSetup& setup)
{
    JUCE_ASSERT_MESSAGE_THREAD
    wiring.adoptControllerInput ({ setup.controllerPortName, setup.controllerPortId });
    // The receiving instance does not offer to share what it was given.
    setControllerChannel (setup.controllerChannel, false);
    setMappings (setup.mappings, false);
    // setMappings returns early on an equal list, so the inputs and the notices are seen to here
    // as well, for the sake of the adopted controller input.
    wiring.updateMappedInputs();
    notices.markHostDirty();
    notices.broadcastChange();
}

void qarn::MidiMappings::addMidiControlListener (MidiControlListener* listener)
{
    listeners.add (listener);   // a listener already there is not added twice
}

void qarn::MidiMappings::removeMidiControlListener (MidiControlListener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
// One controller event

void qarn::MidiMappings::dispatchControllerEvent (int source, int channel, int cc, int value, bool handledByTable)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::MidiDeviceInfo port;
    if (source == ControllerEvent::sourceControllerInput)
    {
        port = wiring.getControllerInput();
    }
    else if (source >= 2)
    {
        // A source number with no known port drops the event before anything is recorded.
        const auto known = wiring.sourcePort (source);
        if (! known)
            return;
        port = *known;
    }
    else if (source != 0)
    {
        return;
    }

    // Recorded ahead of the returns below, so an event that the table handled or learning caught
    // still shows as the last one.
    lastEvent = { channel, cc, value, eventTime (clock.nowMs()), source == 0 ? juce::String (hostTrackText) : port.name, source == 0, false };
    // Fed even with events the table handled, since a rise through 64 can only be told from the
    // value before it.
    const auto press = pressValues.update (source, channel, cc, value);

    if (handledByTable)
        return;

    if (isLearning())
    {
        // While a target is being learnt, the event is offered to learning and triggers no mapping
        // from here.
        captureForLearning (source, channel, cc, port);
        return;
    }

    // The target is copied out under the lock, because the found pointer leads into the session's
    // list and must not be used once the lock is left.
    juce::String target;
    {
        const juce::ScopedLock hold (mainLock);
        // The host's track and the controller input answer the port-less mappings; the controller
        // input also those that name its own identifier.
        const auto portId = source >= 2 ? port.identifier : juce::String();
        const auto* found = qarn::findMapping (session.mappings, portId, channel, cc);
        if (found == nullptr && source == ControllerEvent::sourceControllerInput && session.controllerInputIdentifier.isNotEmpty())
            found = qarn::findMapping (session.mappings, session.controllerInputIdentifier, channel, cc);
        if (found != nullptr)
            target = found->target;
    }

    if (qarn::isParameterTarget (target))
        incoming.applyParameterTarget (target, value, press);
    else if (target.isNotEmpty())
        listeners.call ([&] (MidiControlListener& l)
                        { l.midiControl (target, static_cast<float> (value) / 127.0f, press); });
}

//==============================================================================
// Learning

void qarn::MidiMappings::startLearning (const juce::String& target, const juce::String& name, bool ignoresNotes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    learnTarget = target;
    learnName = name;
    learnIgnoresNotes = ignoresNotes;
    // A change caught for the previous target must not complete for the new one.
    pending.active = false;
    incoming.setLearning (target.isNotEmpty());
    wiring.updateMappedInputs();
    notices.broadcastChange();
}

void qarn::MidiMappings::endLearning()
{
    // Leaves the inputs and the notices to its callers, which update them afterwards, when the
    // learning flag is already off.
    pending.active = false;
    learnTarget.clear();
    learnName.clear();
    incoming.setLearning (false);
}

void qarn::MidiMappings::stopLearning()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (learnTarget.isEmpty())
        return;
    endLearning();
    wiring.updateMappedInputs();   // the inputs opened only for learning close
    notices.broadcastChange();
}

void qarn::MidiMappings::captureForLearning (int source, int channel, int cc, const juce::MidiDeviceInfo& port)
{
    if (! learnIgnoresNotes)
    {
        // Without the notes rule there is nothing to wait for, so the first change becomes the
        // mapping at once.
        completeLearning (source, channel, cc, port);
        return;
    }

    const auto now = clock.nowMs();
    if (qarn::notesBlockLearning (now, incoming.lastNoteTime (source)))
    {
        // The refusal is only marked: learning stays on, and a later control change can still be
        // caught.
        lastEvent.notLearned = true;
        return;
    }
    // Later changes do not restart the wait, so a knob that keeps moving is still judged from the
    // time of its first change.
    if (! pending.active)
        pending = { true, source, channel, cc, now, port };   // the first caught controller stands
}

void qarn::MidiMappings::finishPendingLearn()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! pending.active)
        return;
    if (learnTarget.isEmpty())
    {
        pending.active = false;
        return;
    }

    // Judged by the notes of the input that was caught, so playing on another input does not spoil
    // the capture.
    switch (qarn::settleLearnCapture (pending.timeMs, incoming.lastNoteTime (pending.source), clock.nowMs()))
    {
    case SettleStep::waiting:
        return;
    case SettleStep::dropped:
        // Learning goes on: the next control change can be caught.
        pending.active = false;
        // A newer event may have arrived since the capture, so the mark is set only when the
        // controller number matches the dropped one.
        if (pending.cc == lastEvent.cc)
            lastEvent.notLearned = true;
        return;
    case SettleStep::complete:
    {
        // Copied so that the port, which completeLearning takes by reference, does not lead into
        // pending while learning is being ended.
        const auto caught = pending;
        pending.active = false;
        completeLearning (caught.source, caught.channel, caught.cc, caught.port);
        return;
    }
    }
}

void qarn::MidiMappings::completeLearning (int source, int channel, int cc, const juce::MidiDeviceInfo& port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (learnTarget.isEmpty())
        return;

    // Built before endLearning, which clears the target and name used here.
    const auto learnt = qarn::learntMapping (channel, cc, learnTarget, learnName, source >= 2, port);
    {
        const juce::ScopedLock hold (mainLock);
        qarn::addMapping (session.mappings, learnt);
    }
    endLearning();

    ++changeCounter;   // the editor offers to share it
    incoming.rebuildMappingTable();
    wiring.updateMappedInputs();
    notices.markHostDirty();
    notices.broadcastChange();
}
