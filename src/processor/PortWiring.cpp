// Which MIDI ports talk to which unit: the TD-3-MO's ports, the TB-03's knob input and
// output, the routing switches, the clock outputs and delay, the standalone pattern port, and the
// inputs the processor opens for the controller, the mappings and the notes, and the port watch.
//
// Everything here runs on the message thread. Session fields are read and written under the main
// lock, which is never held while a port opens or a sender is reconfigured: each operation copies
// what it needs, leaves the lock, then acts. A stored choice whose device is missing or does not
// open when the ports are reopened is kept; the sentence saying why is kept per route for the
// MIDI ports panel.
#include "processor/PortWiring.h"

#include "processor/UnitPorts.h"

#include <algorithm>

using qarn::platform::MidiPorts;

namespace
{
    juce::String couldNotOpen (const char* what, const juce::MidiDeviceInfo& port)
    {
        return juce::String ("Could not open ") + what + " \"" + port.name + "\" (id " + port.identifier + "). It may have been unplugged; press rescan (midi panel).";
    }

    juce::String notConnected (const char* direction, const juce::String& name)
    {
        return juce::String ("Saved MIDI ") + direction + " \"" + name + "\" is not connected. Plug the unit in and press rescan, or choose another port.";
    }

    /** The sender's own last log line says why it did not open. */
    juce::String senderFailure (const qarn::device::PatternPortSender& sender, const char* what, const juce::MidiDeviceInfo& port)
    {
        const auto log = sender.getLog();
        // An empty log has no last line to take, so the general sentence is used instead.
        return log.isEmpty() ? couldNotOpen (what, port) : log[log.size() - 1];
    }

    /** Stops and closes the input, when one is open. */
    void closeInput (std::unique_ptr<MidiPorts::Input>& input)
    {
        if (input != nullptr)
        {
            // Stopped before it is destroyed, so no message is being delivered while the object
            // goes. The pointer is null afterwards, which the rest of the class reads as closed.
            input->stop();
            input.reset();
        }
    }

    // Matches the identifier alone. An empty result means that the device is not in the list,
    // which the callers treat as unplugged.
    std::optional<juce::MidiDeviceInfo> findByIdentifier (const juce::Array<juce::MidiDeviceInfo>& ports, const juce::String& identifier)
    {
        for (const auto& port : ports)
            if (port.identifier == identifier)
                return port;
        return std::nullopt;
    }
}

//==============================================================================
qarn::PortWiring::PortWiring (bool isPlugin, const Hardware& hardware, juce::CriticalSection& lock, SessionState& sessionState,
                              HubNotices& hub, NoteOutputs& outputs, IncomingMidi& incoming, const std::atomic<bool>& goingAway)
    : plugin (isPlugin),
      midiPorts (hardware.ports),
      link (hardware.link),
      td3Sender (hardware.td3Sender),
      tb03Sender (hardware.tb03Sender),
      portSender (hardware.portSender),
      clockSender (hardware.clockSender),
      mainLock (lock),
      session (sessionState),
      notices (hub),
      noteOutputs (outputs),
      incomingMidi (incoming),
      shuttingDown (goingAway)
{
}

// Each route keeps one sentence, replaced at the next attempt; an empty one means there is nothing
// to report. The route's number is the array index, so the array needs a place for every route.
void qarn::PortWiring::setPortFailure (PortRoute route, const juce::String& sentence)
{
    portFailures[static_cast<std::size_t> (route)] = sentence;
}

juce::String qarn::PortWiring::getPortFailure (PortRoute route) const
{
    return portFailures[static_cast<std::size_t> (route)];
}

// Gives the sender another port and records how that went. Choosing no port, which is an empty
// identifier, clears the sentence even though setPort may report that nothing was opened.
void qarn::PortWiring::pointSender (qarn::device::PatternPortSender& sender, PortRoute route, const char* what,
                                    const juce::MidiDeviceInfo& port)
{
    const auto opened = sender.setPort (port);
    setPortFailure (route, opened || port.identifier.isEmpty() ? juce::String() : senderFailure (sender, what, port));
}

// Brings a sender to the wanted port with as little disturbance as possible: a different port is
// set, the same port is opened if it is closed, and an open one is left alone. True means that the
// same port was closed and has been opened again; a change of port gives false whether or not it
// opened.
bool qarn::PortWiring::bringSenderInLine (qarn::device::PatternPortSender& sender, PortRoute route, const char* what,
                                          const juce::MidiDeviceInfo& port)
{
    if (port.identifier != sender.getPort().identifier)
    {
        pointSender (sender, route, what, port);
        return false;
    }
    // No port is wanted, or the wanted one is already open.
    if (port.identifier.isEmpty() || sender.isActive())
        return false;

    const auto opened = sender.open();
    setPortFailure (route, opened ? juce::String() : senderFailure (sender, what, port));
    return opened;
}

void qarn::PortWiring::reopenAll()
{
    // Once shutdown has begun no port may be opened again.
    if (shuttingDown.load())
        return;
    // The controller input comes before the mapped inputs, since the mapped inputs leave out
    // whatever port the controller uses.
    reapplyPatternPort();
    openTb03Input();
    openDeviceOutputs();
    reopenControllerInput();
    updateMappedInputs();
}

//==============================================================================
// The TD-3-MO

bool qarn::PortWiring::chooseUnitInput (const juce::MidiDeviceInfo& port)
{
    return chooseUnitPort (true, port);
}

bool qarn::PortWiring::chooseUnitOutput (const juce::MidiDeviceInfo& port)
{
    return chooseUnitPort (false, port);
}

// Opens one of the link's ports and records the outcome, but leaves the session's saved choice
// alone. That lets rescanPorts retry a saved port without changing the choice; chooseUnitPort adds
// the storing.
bool qarn::PortWiring::openUnitPort (bool input, const juce::MidiDeviceInfo& port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The link tells its listener why a port did not open; the sentence is kept for the route too.
    juce::String reason;
    const auto previous = link.listener;
    link.listener = [&reason, previous] (const qarn::device::DeviceEvent& event)
    {
        if (event.kind == qarn::device::notice)
            reason = event.text;
        if (previous)
            previous (event);
    };
    const auto opened = input ? link.openInput (port) : link.openOutput (port);
    link.listener = previous;

    // The link's own reason is preferred; the general sentence is for a failure that came without
    // a notice.
    setPortFailure (input ? PortRoute::unitInput : PortRoute::unitOutput,
                    opened ? juce::String() : (reason.isNotEmpty() ? reason : couldNotOpen (input ? "MIDI input" : "MIDI output", port)));
    return opened;
}

bool qarn::PortWiring::chooseUnitPort (bool input, const juce::MidiDeviceInfo& port)
{
    // A port that does not open leaves the saved choice as it was and does not mark the project as
    // modified.
    if (! openUnitPort (input, port))
        return false;
    {
        const juce::ScopedLock hold (mainLock);
        (input ? session.midiInputIdentifier : session.midiOutputIdentifier) = port.identifier;
        (input ? session.midiInputName : session.midiOutputName) = port.name;
    }
    markHostDirty();
    return true;
}

// Looks for the unit by name in each direction that is not open yet, and stores a port that it
// finds and opens as the new choice. The text returned is empty when there is nothing to tell; two
// finds read like: Found the TD-3-MO: MIDI in "X"; MIDI out "Y".
juce::String qarn::PortWiring::findUnitPorts()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::StringArray lines;

    for (const auto input : { true, false })
    {
        // A lambda because the question is put twice: before the search, to skip an open
        // direction, and after the attempt, to report just what really opened.
        const auto isOpen = [this, input]
        { return input ? link.isInputOpen() : link.isOutputOpen(); };
        if (isOpen())
            continue;

        const juce::String direction = input ? "in" : "out";
        const auto list = input ? midiPorts.availableInputs() : midiPorts.availableOutputs();
        const auto found = qarn::findTd3moPort (list);
        // Zero or more is the index of the one matching port. Several matches are reported and
        // none is chosen, as picking one could address the wrong unit; no match adds nothing to
        // the text.
        if (found >= 0)
        {
            const auto port = list[found];
            (void) chooseUnitPort (input, port);
            if (isOpen())
                lines.add ("MIDI " + direction + " \"" + port.name + "\"");
        }
        else if (found == qarn::severalTd3moPorts)
        {
            lines.add ("several MIDI " + direction + "s are named TD-3-MO, so none was chosen: pick one in midi");
        }
    }

    if (lines.isEmpty())
        return {};
    return "Found the TD-3-MO: " + lines.joinIntoString ("; ") + ".";
}

// Brings every route back to its saved choice and returns the text to show. Saved ports are tried
// by identifier first, and the search by name in findUnitPorts then covers a unit direction that
// is still closed. Run the other way round, the search could replace a saved choice that was
// plugged in all along.
juce::String qarn::PortWiring::rescanPorts()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::MidiDeviceInfo savedIn, savedOut, savedNotes;
    bool clockOn = false;
    int delay = 0;
    {
        const juce::ScopedLock hold (mainLock);
        // MidiDeviceInfo takes the name first and the identifier second; swapping them would still
        // compile, as both are strings.
        savedIn = { session.midiInputName, session.midiInputIdentifier };
        savedOut = { session.midiOutputName, session.midiOutputIdentifier };
        savedNotes = { session.notesInputName, session.notesInputIdentifier };
        clockOn = session.clockOut;
        delay = session.clockDelayMs;
    }

    clockSender.delayMs = static_cast<double> (delay);
    openTb03Input();
    openDeviceOutputs();
    // Enabled after openDeviceOutputs has handed over the targets and after the delay is set, so
    // the clock starts with both in place. In the plug-in it stays off whatever the session says.
    clockSender.setEnabled (clockOn && isStandalone());
    reapplyPatternPort();

    // The saved TD-3-MO ports open again when they are plugged in; the choice stays either way.
    juce::String missingIn, missingOut;
    for (const auto input : { true, false })
    {
        const auto& saved = input ? savedIn : savedOut;
        const auto openId = input ? link.inputDevice().identifier : link.outputDevice().identifier;
        // Nothing to do when no port was saved or the link already has the saved one.
        if (saved.identifier.isEmpty() || saved.identifier == openId)
            continue;
        const auto list = input ? midiPorts.availableInputs() : midiPorts.availableOutputs();
        if (findByIdentifier (list, saved.identifier))
            (void) openUnitPort (input, saved);
        else
            (input ? missingIn : missingOut) = notConnected (input ? "input" : "output", saved.name);
    }

    reopenControllerInput();
    updateMappedInputs();

    // The notes input exists in the standalone program alone, and one that is already open is not
    // interrupted.
    if (isStandalone() && savedNotes.identifier.isNotEmpty() && notesInput == nullptr)
        if (const auto port = findByIdentifier (midiPorts.availableInputs(), savedNotes.identifier))
            (void) openNotesPort (*port);

    auto result = findUnitPorts();
    for (const auto input : { true, false })
    {
        const auto& missing = input ? missingIn : missingOut;
        // The search by name may have opened another port for this direction, and then the saved
        // one's absence is no longer worth reporting.
        if (missing.isEmpty() || (input ? link.isInputOpen() : link.isOutputOpen()))
            continue;
        setPortFailure (input ? PortRoute::unitInput : PortRoute::unitOutput, missing);
        // A line break separates the sentences, but none is put in front of the first.
        result += (result.isEmpty() ? "" : "\n") + missing;
    }
    return result;
}

//==============================================================================
// The TB-03

void qarn::PortWiring::openTb03Input()
{
    // Handles the output as well as the input, despite the name. It can be called repeatedly: an
    // open input is left alone and bringSenderInLine does nothing for an open output.
    JUCE_ASSERT_MESSAGE_THREAD
    juce::MidiDeviceInfo in, out;
    int delay = 0;
    {
        const juce::ScopedLock hold (mainLock);
        in = { session.tb03InputName, session.tb03InputIdentifier };
        out = { session.tb03OutputName, session.tb03OutputIdentifier };
        delay = session.clockDelayMs;
    }

    // A port that does not open stays closed; the next call tries again.
    if (in.identifier.isNotEmpty() && tb03Input == nullptr)
        (void) openInputPort (tb03Input, incomingMidi.tb03Callback(), PortRoute::tb03Input, "the TB-03 input", in);

    tb03Sender.delayMs = static_cast<double> (delay);
    // True here means that the same port had been closed and is open again, so the knob positions
    // are sent to it once more.
    if (bringSenderInLine (tb03Sender, PortRoute::tb03Output, "the TB-03 output", out))
        noteOutputs.resendTb03Knobs();
}

void qarn::PortWiring::setTb03Input (const juce::MidiDeviceInfo& port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        session.tb03InputIdentifier = port.identifier;
        session.tb03InputName = port.identifier.isNotEmpty() ? port.name : juce::String();
    }
    // Closed first because openTb03Input opens an input just when none is open; the old port would
    // otherwise stay in use.
    closeInput (tb03Input);
    // Clears the old port's sentence. Should the new port not open, openTb03Input writes a fresh
    // one.
    setPortFailure (PortRoute::tb03Input, {});
    openTb03Input();
    markHostDirty();
}

void qarn::PortWiring::setTb03Output (const juce::MidiDeviceInfo& port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    int delay = 0;
    {
        const juce::ScopedLock hold (mainLock);
        session.tb03OutputIdentifier = port.identifier;
        session.tb03OutputName = port.identifier.isNotEmpty() ? port.name : juce::String();
        delay = session.clockDelayMs;
    }
    tb03Sender.delayMs = static_cast<double> (delay);
    pointSender (tb03Sender, PortRoute::tb03Output, "the TB-03 output", port);
    // Sent from here because pointSender, unlike bringSenderInLine, does not report whether the
    // port opened.
    noteOutputs.resendTb03Knobs();
    // The clock targets depend on which port is the TB-03's output, so they are worked out again.
    openDeviceOutputs();
    markHostDirty();
}

juce::MidiDeviceInfo qarn::PortWiring::getTb03Input() const
{
    // This is the saved choice, which may name a port that is closed or unplugged.
    const juce::ScopedLock hold (mainLock);
    return { session.tb03InputName, session.tb03InputIdentifier };
}

juce::MidiDeviceInfo qarn::PortWiring::getTb03Output() const
{
    const juce::ScopedLock hold (mainLock);
    return { session.tb03OutputName, session.tb03OutputIdentifier };
}

//==============================================================================
// Routing switches

void qarn::PortWiring::setRoutingSwitch (bool qarn::SessionState::*field, bool on)
{
    // All the routing setters come through here, with a pointer to the member they mean. The
    // switch is stored first because openDeviceOutputs reads the whole set back from the session.
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        session.*field = on;
    }
    openDeviceOutputs();
    markHostDirty();
}

bool qarn::PortWiring::routingSwitch (bool qarn::SessionState::*field) const
{
    const juce::ScopedLock hold (mainLock);
    return session.*field;
}

void qarn::PortWiring::setSendToTd3 (bool on)
{
    // The plug-in stores this switch too, but openDeviceOutputs passes it on as off there.
    setRoutingSwitch (&qarn::SessionState::sendToTd3, on);
}
bool qarn::PortWiring::getSendToTd3() const
{
    return routingSwitch (&qarn::SessionState::sendToTd3);
}
void qarn::PortWiring::setSendToTb03 (bool on)
{
    setRoutingSwitch (&qarn::SessionState::sendToTb03, on);
}
bool qarn::PortWiring::getSendToTb03() const
{
    return routingSwitch (&qarn::SessionState::sendToTb03);
}
void qarn::PortWiring::setTb03Controller (bool on)
{
    // Unlike the two send switches, this one takes effect in the plug-in as well.
    setRoutingSwitch (&qarn::SessionState::tb03Controller, on);
}
bool qarn::PortWiring::getTb03Controller() const
{
    return routingSwitch (&qarn::SessionState::tb03Controller);
}
void qarn::PortWiring::setTd3Controller (bool on)
{
    setRoutingSwitch (&qarn::SessionState::td3Controller, on);
}
bool qarn::PortWiring::getTd3Controller() const
{
    return routingSwitch (&qarn::SessionState::td3Controller);
}
void qarn::PortWiring::setTd3ReceivesTb03 (bool on)
{
    setRoutingSwitch (&qarn::SessionState::td3ReceivesTb03, on);
}
bool qarn::PortWiring::getTd3ReceivesTb03() const
{
    return routingSwitch (&qarn::SessionState::td3ReceivesTb03);
}

//==============================================================================
// Clock

void qarn::PortWiring::setClockTargets (const std::vector<qarn::SessionState::ClockTarget>& targets)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        if (session.clockTargets == targets)
            return;
        session.clockTargets = targets;
    }
    // Reached just for a list that differs; the comparison includes the order, so the same targets
    // in another order count as a change.
    openDeviceOutputs();
    markHostDirty();
}

std::vector<qarn::SessionState::ClockTarget> qarn::PortWiring::getClockTargets() const
{
    const juce::ScopedLock hold (mainLock);
    return session.clockTargets;
}

void qarn::PortWiring::setClockOut (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool stored = false;
    int delay = 0;
    {
        const juce::ScopedLock hold (mainLock);
        // The plug-in never sends clock of its own: the host owns the tempo.
        session.clockOut = on && isStandalone();
        // Read back after the store so that the sender gets what the session really holds:
        // switching on in the plug-in stores false, and false goes to the sender.
        stored = session.clockOut;
        delay = session.clockDelayMs;
    }
    clockSender.delayMs = static_cast<double> (delay);
    clockSender.setEnabled (stored);
    markHostDirty();
}

bool qarn::PortWiring::isClockOutOn() const
{
    const juce::ScopedLock hold (mainLock);
    return session.clockOut;
}

void qarn::PortWiring::setClockDelayMs (int ms)
{
    // Held to -100 to 300 ms, so 400 becomes 300 and -250 becomes -100. All four senders get the
    // same value, which keeps the outputs in step with each other.
    JUCE_ASSERT_MESSAGE_THREAD
    ms = juce::jlimit (-100, 300, ms);
    {
        const juce::ScopedLock hold (mainLock);
        session.clockDelayMs = ms;
    }
    const auto delay = static_cast<double> (ms);
    clockSender.delayMs = delay;
    tb03Sender.delayMs = delay;
    portSender.delayMs = delay;
    td3Sender.delayMs = delay;
    markHostDirty();
}

int qarn::PortWiring::getClockDelayMs() const
{
    const juce::ScopedLock hold (mainLock);
    return session.clockDelayMs;
}

//==============================================================================
// The standalone pattern port

juce::MidiDeviceInfo qarn::PortWiring::getPatternPort() const
{
    // The empty answer also keeps reapplyPatternPort quiet in the plug-in: an empty wanted port
    // matches a sender that has none, and nothing opens.
    if (isPlugin())
        return {};   // pattern notes go into the host's MIDI output
    const juce::ScopedLock hold (mainLock);
    return { session.patternPortName, session.patternPortIdentifier };
}

void qarn::PortWiring::setPatternPort (const juce::MidiDeviceInfo& port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isPlugin())
        return;
    portSender.delayMs = static_cast<double> (getClockDelayMs());
    // The choice is stored below whether or not the port opened, so a port that is busy now can be
    // tried again by a later rescan.
    pointSender (portSender, PortRoute::patternPort, "the pattern port", port);
    {
        const juce::ScopedLock hold (mainLock);
        session.patternPortIdentifier = port.identifier;
        session.patternPortName = port.identifier.isNotEmpty() ? port.name : juce::String();
    }
    markHostDirty();
}

void qarn::PortWiring::reapplyPatternPort()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wanted = getPatternPort();
    portSender.delayMs = static_cast<double> (getClockDelayMs());
    (void) bringSenderInLine (portSender, PortRoute::patternPort, "the pattern port", wanted);
}

// Opens the port the sender already holds, without looking at the session. The result is dropped
// and the route's sentence stays as it was.
void qarn::PortWiring::resumePatternPort()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isStandalone() && portSender.getPort().identifier.isNotEmpty() && ! portSender.isActive())
        (void) portSender.open();
}

//==============================================================================
// Outputs

void qarn::PortWiring::sendToUnitOutput (const juce::MidiMessage& message)
{
    // The TD-3-MO sender's thread; the link holds its output lock for the one message and drops
    // it when no output is open.
    (void) link.sendThroughOutput (message);
}

// Passes the session's routing switches and clock targets on to the senders. It is called after
// any change that can affect them and at every port watch, so repeating it with nothing changed
// has to be harmless.
void qarn::PortWiring::openDeviceOutputs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<qarn::SessionState::ClockTarget> targets;
    juce::String tb03OutputId;
    bool toTd3 = false, toTb03 = false, td3Knob = false, tb03Knobs = false, td3TakesTb03 = false;
    int delay = 0;
    {
        const juce::ScopedLock hold (mainLock);
        targets = session.clockTargets;
        tb03OutputId = session.tb03OutputIdentifier;
        toTd3 = session.sendToTd3;
        toTb03 = session.sendToTb03;
        td3Knob = session.td3Controller;
        tb03Knobs = session.tb03Controller;
        td3TakesTb03 = session.td3ReceivesTb03;
        delay = session.clockDelayMs;
    }

    // Installed once; the TD-3-MO sender keeps its sink for the processor's life.
    if (! td3Sender.isConfigured())
    {
        // The sink captures this object, so the sender must have stopped using it before the
        // wiring is destroyed.
        td3Sender.delayMs = static_cast<double> (delay);
        td3Sender.setSink ("TD-3-MO midi out", [this] (const juce::MidiMessage& message)
                           { sendToUnitOutput (message); });
    }

    // The plug-in sends pattern notes into the host's MIDI output, never to the hardware senders.
    noteOutputs.setRouting ({ isStandalone() && toTd3, isStandalone() && toTb03, td3Knob, tb03Knobs, td3TakesTb03 });

    // No port gets the clock twice: "@td3" and "@tb03" already stand for the ports they name.
    const auto unitOut = link.isOutputOpen() ? link.outputDevice().identifier : juce::String();
    const auto hasTd3 = std::any_of (targets.begin(), targets.end(), [] (const auto& t)
                                     { return t.identifier == "@td3"; });
    // When "@td3" is a target too and both units share one output port, "@tb03" is left out, since
    // that port would get the clock twice.
    const auto tb03Counts = std::any_of (targets.begin(), targets.end(), [] (const auto& t)
                                         { return t.identifier == "@tb03"; }) &&
                            ! (hasTd3 && tb03OutputId.isNotEmpty() && tb03OutputId == unitOut);

    // Builds the list without doubles. With targets "@td3", "@tb03", "A" and "B", the unit's
    // output open on "A" and the TB-03's output set to "B", the two named targets stay and "A" and
    // "B" are dropped.
    std::vector<qarn::SessionState::ClockTarget> kept;
    juce::String signature;
    for (const auto& target : targets)
    {
        const auto& id = target.identifier;
        if (id == "@tb03" && ! tb03Counts)
            continue;
        if (! id.startsWith ("@"))
            if ((hasTd3 && id == unitOut) || (tb03Counts && id == tb03OutputId))
                continue;
        kept.push_back (target);
        // The line break keeps neighbouring identifiers apart, so "ab", "c" and "a", "bc" give
        // different signatures.
        signature << id << "\n";
    }

    // The port watch comes through here every few seconds; the comparison keeps the clock sender
    // from being handed the same list each time.
    if (signature != clockTargetsSignature)
    {
        clockTargetsSignature = signature;
        clockSender.setTargets (kept);
    }
}

//==============================================================================
// Controller events and the inputs the mappings use

juce::MidiDeviceInfo qarn::PortWiring::getControllerInput() const
{
    // The saved choice, which can name a missing device; isControllerInputOpen tells whether it is
    // open.
    const juce::ScopedLock hold (mainLock);
    return { session.controllerInputName, session.controllerInputIdentifier };
}

// Takes the user's choice, where an empty identifier means no controller. The port is opened
// before the lock is taken, and the session then stores the outcome.
bool qarn::PortWiring::openControllerInput (const juce::MidiDeviceInfo& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto opened = true;
    if (device.identifier.isNotEmpty())
    {
        opened = openControllerPort (device);
    }
    else
    {
        closeControllerInput();
        setPortFailure (PortRoute::controllerInput, {});
    }

    // The user's own choice: one that does not open is forgotten.
    const juce::ScopedLock hold (mainLock);
    // After a failure no controller input is left at all, because openInputPort has already closed
    // the one before.
    session.controllerInputIdentifier = opened ? device.identifier : juce::String();
    session.controllerInputName = opened ? device.name : juce::String();
    return opened;
}

// Takes over a controller choice without requiring the device to be there. Unlike
// openControllerInput it keeps the choice when the port does not open, so the port watch can try
// again.
void qarn::PortWiring::adoptControllerInput (const juce::MidiDeviceInfo& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        if (device.identifier == session.controllerInputIdentifier)
            return;   // the open controller input stays as it is
    }
    closeControllerInput();
    {
        const juce::ScopedLock hold (mainLock);
        session.controllerInputIdentifier = device.identifier;
        session.controllerInputName = device.name;
    }
    // Needs the new choice already stored, as it reads the identifier from the session.
    reopenControllerInput();
}

bool qarn::PortWiring::openControllerPort (const juce::MidiDeviceInfo& port)
{
    // The controller input and a mapped input never listen to the same port.
    for (auto it = mappedInputs.begin(); it != mappedInputs.end();)
    {
        if ((*it)->info.identifier == port.identifier)
        {
            // The mapped input is closed before the controller opens the port, since some systems
            // let a MIDI port be opened just once. Erasing gives the next valid iterator, so the
            // loop steps forward in the other branch alone.
            closeInput ((*it)->input);
            it = mappedInputs.erase (it);
        }
        else
        {
            ++it;
        }
    }

    const auto opened = openInputPort (controllerInput, incomingMidi.controllerCallback(), PortRoute::controllerInput, "the controller input", port);
    // Remembers which port is really open, apart from the session's choice. The two differ after a
    // session naming another controller has been restored, and reopenControllerInput notices it by
    // this.
    controllerInputOpenId = opened ? port.identifier : juce::String();
    return opened;
}

void qarn::PortWiring::closeControllerInput()
{
    closeInput (controllerInput);
    controllerInputOpenId.clear();
}

bool qarn::PortWiring::controllerInputOpenFor (const juce::String& identifier) const
{
    // An empty identifier does not count as open, so a session without a controller is not
    // mistaken for a connected one.
    return controllerInput != nullptr && identifier.isNotEmpty() && controllerInputOpenId == identifier;
}

bool qarn::PortWiring::isControllerInputOpen() const
{
    const juce::ScopedLock hold (mainLock);
    return controllerInputOpenFor (session.controllerInputIdentifier);
}

bool qarn::PortWiring::openInputPort (std::unique_ptr<MidiPorts::Input>& input, juce::MidiInputCallback& callback,
                                      PortRoute route, const char* what, const juce::MidiDeviceInfo& port)
{
    // The old input goes first, so the same port can be opened again. If the new one fails, the
    // route is left with no input.
    closeInput (input);
    if (auto opened = midiPorts.openInput (port.identifier, callback))
    {
        opened->start();
        input = std::move (opened);
        setPortFailure (route, {});
        return true;
    }
    setPortFailure (route, couldNotOpen (what, port));
    return false;
}

void qarn::PortWiring::reopenControllerInput()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String id;
    {
        const juce::ScopedLock hold (mainLock);
        id = session.controllerInputIdentifier;
    }
    // The right port is already open; closing and reopening it could lose messages for no gain.
    if (controllerInputOpenFor (id))
        return;

    // A restored session may name another input, or none: the one open now no longer drives the
    // mappings.
    const auto closedOne = controllerInput != nullptr;
    closeControllerInput();

    // Only the identifier is matched, never the name. A device that is missing or does not open
    // keeps its place in the session; the port watch tries again.
    const auto port = id.isEmpty() ? std::nullopt : findByIdentifier (midiPorts.availableInputs(), id);
    const auto opened = port.has_value() && openControllerPort (*port);
    // Listeners hear of a real change alone, so the port watch's repeated tries for a missing
    // controller do not keep refreshing the panel.
    if (opened || closedOne)
        broadcastChange();
}

// Lists the ports that need an input of their own, each once and with the name from its first
// mapping. Mappings for ports A, A, C and one without a port, with C as the controller, give A
// alone, because the controller input already hears C.
std::vector<juce::MidiDeviceInfo> qarn::PortWiring::wantedMappedPorts (const std::vector<qarn::MidiMapping>& mappings,
                                                                       const juce::String& controllerId)
{
    std::vector<juce::MidiDeviceInfo> wanted;   // {portName, port}
    for (const auto& mapping : mappings)
    {
        if (mapping.port.isEmpty() || mapping.port == controllerId)
            continue;
        if (std::none_of (wanted.begin(), wanted.end(), [&] (const auto& w)
                          { return w.identifier == mapping.port; }))
            wanted.push_back ({ mapping.portName, mapping.port });
    }
    return wanted;
}

bool qarn::PortWiring::isMappedInputOpen (const juce::String& identifier) const
{
    // Compares the identifier the input is stored under. For a device found by its name that is
    // the mapping's identifier, not the device's present one.
    return std::any_of (mappedInputs.begin(), mappedInputs.end(), [&] (const auto& mapped)
                        { return mapped->info.identifier == identifier && mapped->input != nullptr; });
}

// Makes the open mapped inputs match what is needed now: it closes those no longer used, opens the
// ports the mappings name and, while learning, opens the other inputs too. The first call after
// learning ends closes the extra ones again.
void qarn::PortWiring::updateMappedInputs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (shuttingDown.load())
        return;

    std::vector<qarn::MidiMapping> mappings;
    juce::String controllerId, tb03Id;
    {
        const juce::ScopedLock hold (mainLock);
        mappings = session.mappings;
        controllerId = session.controllerInputIdentifier;
        tb03Id = session.tb03InputIdentifier;
    }
    const auto learning = incomingMidi.isLearning();
    const auto unitInputId = link.isInputOpen() ? link.inputDevice().identifier : juce::String();
    const auto wanted = wantedMappedPorts (mappings, controllerId);

    const auto isWanted = [&wanted] (const juce::String& identifier)
    {
        return std::any_of (wanted.begin(), wanted.end(), [&] (const auto& w)
                            { return w.identifier == identifier; });
    };
    // While learning, any other input may carry the control to learn; the TB-03's knobs are
    // never learnt, and the unit's input belongs to the link.
    const auto learnable = [&] (const juce::String& identifier)
    {
        return identifier != controllerId && identifier != unitInputId && (tb03Id.isEmpty() || identifier != tb03Id);
    };

    for (auto it = mappedInputs.begin(); it != mappedInputs.end();)
    {
        // A reference into the entry, so it must not be used once the entry has been erased.
        const auto& id = (*it)->info.identifier;
        if (isWanted (id) || (learning && learnable (id)))
        {
            ++it;
            continue;
        }
        closeInput ((*it)->input);
        it = mappedInputs.erase (it);
    }

    const auto missing = std::any_of (wanted.begin(), wanted.end(), [&] (const auto& w)
                                      { return ! isMappedInputOpen (w.identifier); });
    // With every wanted port open and no learning under way, the devices need not be listed at
    // all.
    if (! missing && ! learning)
        return;

    const auto listed = midiPorts.availableInputs();
    for (const auto& w : wanted)
    {
        if (isMappedInputOpen (w.identifier))
            continue;

        // A device found by its name is still stored under the mapping's identifier, so its
        // events match the mapping.
        if (const auto device = findByIdentifier (listed, w.identifier))
        {
            // The mapping's own name is preferred for display, and the device's name fills in when
            // the mapping has none.
            openMappedInput (*device, { w.name.isNotEmpty() ? w.name : device->name, w.identifier });
            continue;
        }
        if (w.name.isEmpty())
            continue;
        for (const auto& device : listed)
        {
            // The second chance is for a device whose identifier has changed. A mapping for "id-1"
            // named "Knobs" opens a listed "Knobs" with "id-7" and stores it under "id-1". The
            // controller's port and ports already open under their own identifier are passed over.
            if (device.name == w.name && device.identifier != controllerId && ! isMappedInputOpen (device.identifier))
            {
                openMappedInput (device, w);
                // The first device with that name is taken; opening a second one would feed two
                // devices into the same mapping.
                break;
            }
        }
    }

    if (! learning)
        return;
    for (const auto& device : listed)
        if (learnable (device.identifier) && ! isMappedInputOpen (device.identifier))
            openMappedInput (device, device);
}

std::optional<juce::MidiDeviceInfo> qarn::PortWiring::sourcePort (int source) const
{
    // Finds the port behind the number that a mapped input's callback carries. Entries stay after
    // their input closes, so a message handled late can still be traced to its port.
    const auto found = sourcePorts.find (source);
    if (found == sourcePorts.end())
        return std::nullopt;
    return found->second;
}

// Gives the panel one row for each port the mappings name. Unlike wantedMappedPorts it keeps the
// controller's port, because the user's mappings depend on that one as well.
std::vector<qarn::MappedInputStatus> qarn::PortWiring::getMappedInputStatus() const
{
    std::vector<qarn::MidiMapping> mappings;
    juce::String controllerId;
    {
        const juce::ScopedLock hold (mainLock);
        mappings = session.mappings;
        controllerId = session.controllerInputIdentifier;
    }

    std::vector<qarn::MappedInputStatus> rows;
    for (const auto& mapping : mappings)
    {
        if (mapping.port.isEmpty() || std::any_of (rows.begin(), rows.end(), [&] (const auto& row)
                                                   { return row.port == mapping.port; }))
            continue;
        // The controller's port has no mapped input of its own, so it counts as connected when the
        // controller input is open.
        const auto connected = (mapping.port == controllerId && controllerInputOpenFor (controllerId)) || isMappedInputOpen (mapping.port);
        rows.push_back ({ mapping.port, mapping.portName.isNotEmpty() ? mapping.portName : mapping.port, connected });
    }
    return rows;
}

// Meant to be called often and does its work at most every three seconds: after a run at 10000 a
// call at 12999 returns at once and one at 13000 goes through. It looks after the TB-03, the clock
// targets, the controller and the mapped inputs; the TD-3-MO's own ports wait for a rescan.
void qarn::PortWiring::watchPorts (double nowMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    constexpr double watchIntervalMs = 3000.0;
    if (nowMs - lastWatchMs < watchIntervalMs || shuttingDown.load())
        return;
    lastWatchMs = nowMs;

    const auto inputs = midiPorts.availableInputs();
    const auto outputs = midiPorts.availableOutputs();
    juce::String tb03InId, tb03OutId, controllerId;
    std::vector<qarn::MidiMapping> mappings;
    {
        const juce::ScopedLock hold (mainLock);
        tb03InId = session.tb03InputIdentifier;
        tb03OutId = session.tb03OutputIdentifier;
        controllerId = session.controllerInputIdentifier;
        mappings = session.mappings;
    }
    // The saved identifiers are compared with what is plugged in now, so an unplugged device is
    // noticed even while its input object still exists.
    const auto tb03InListed = tb03InId.isNotEmpty() && findByIdentifier (inputs, tb03InId).has_value();
    const auto tb03OutListed = tb03OutId.isNotEmpty() && findByIdentifier (outputs, tb03OutId).has_value();

    // An unplugged TB-03 closes; the choices stay, so it opens again once it is back.
    if (tb03Input != nullptr && ! tb03InListed)
        closeInput (tb03Input);
    // The empty port closes the sender while the session keeps the choice. When the device is
    // listed again, openTb03Input sees that the sender's port differs from the saved one and sets
    // it anew.
    if (tb03Sender.isActive() && ! tb03OutListed)
        (void) tb03Sender.setPort ({});
    else if (tb03OutListed && ! tb03Sender.isActive())
        openTb03Input();
    // Covers an input that is back while the output needs nothing. If the call above has already
    // opened it, the pointer is set and this is skipped.
    if (tb03Input == nullptr && tb03InListed)
        openTb03Input();

    (void) clockSender.rescanTargets();
    openDeviceOutputs();

    const auto controllerMissing = controllerId.isNotEmpty() && ! controllerInputOpenFor (controllerId);
    const auto wanted = wantedMappedPorts (mappings, controllerId);
    const auto mappedMissing = std::any_of (wanted.begin(), wanted.end(), [this] (const auto& w)
                                            { return ! isMappedInputOpen (w.identifier); });
    // Nothing is reopened while all is connected. The controller goes first, so that the mapped
    // inputs are chosen around it.
    if (controllerMissing || mappedMissing)
    {
        reopenControllerInput();
        updateMappedInputs();
    }
}

// Here device is the port to open and info is the identity its messages are filed under; the two
// differ when a device was found by its name.
void qarn::PortWiring::openMappedInput (const juce::MidiDeviceInfo& device, const juce::MidiDeviceInfo& info)
{
    auto mapped = std::make_unique<MappedInput>();
    mapped->info = info;
    mapped->source = nextSourceId++;   // an id that did not open stays used
    // The callback carries the source number, so a message can be traced to its port through
    // sourcePorts. It is kept in the same record as the input, because the input calls it for as
    // long as it is open.
    mapped->callback = std::make_unique<qarn::IncomingMidi::MappedInputCallback> (incomingMidi, mapped->source);
    mapped->input = midiPorts.openInput (device.identifier, *mapped->callback);
    // The record is dropped without a message. A port that a mapping needs still counts as
    // missing, so the port watch tries again.
    if (mapped->input == nullptr)
        return;
    // Entered before the input starts, so the first message already finds its port.
    sourcePorts[mapped->source] = info;
    mapped->input->start();
    mappedInputs.push_back (std::move (mapped));
}

// Leaves the session alone, which lets rescanPorts reopen the saved port without losing the choice
// if that fails.
bool qarn::PortWiring::openNotesPort (const juce::MidiDeviceInfo& port)
{
    return openInputPort (notesInput, incomingMidi.notesCallback(), PortRoute::notesInput, "the notes input", port);
}

// Takes the user's choice of notes input. Choosing none clears the stored port, and counts as
// success even in the plug-in; choosing a port there returns false and stores nothing.
bool qarn::PortWiring::openNotesInput (const juce::MidiDeviceInfo& port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    closeInput (notesInput);

    if (port.identifier.isEmpty())
    {
        {
            const juce::ScopedLock hold (mainLock);
            session.notesInputIdentifier = port.identifier;
            session.notesInputName = port.name;
        }
        setPortFailure (PortRoute::notesInput, {});
        markHostDirty();
        broadcastChange();
        return true;
    }

    // In the plug-in notes come through the host; the stored choice stays.
    if (isPlugin())
        return false;

    // The user's own choice: one that does not open falls back to none.
    const auto opened = openNotesPort (port);
    {
        // The lock is taken after the open has finished, and name and identifier change together
        // under it, so a reader cannot see a mixture of two ports.
        const juce::ScopedLock hold (mainLock);
        session.notesInputIdentifier = opened ? port.identifier : juce::String();
        session.notesInputName = opened ? port.name : juce::String();
    }
    markHostDirty();
    broadcastChange();
    return opened;
}

juce::MidiDeviceInfo qarn::PortWiring::getNotesInput() const
{
    const juce::ScopedLock hold (mainLock);
    return { session.notesInputName, session.notesInputIdentifier };
}

// Closes the inputs and leaves the session's choices as they are, so the same ports can be
// reopened later. The senders are not touched.
void qarn::PortWiring::closeInputs()
{
    closeControllerInput();
    // Every input is stopped before the list is cleared, because clearing also destroys the
    // callbacks they deliver to.
    for (auto& mapped : mappedInputs)
        closeInput (mapped->input);
    mappedInputs.clear();
    closeInput (notesInput);
    closeInput (tb03Input);
}
