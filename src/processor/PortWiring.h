// Which MIDI ports talk to which unit: the TD-3-MO's ports, the TB-03's knob input and output,
// the routing switches, the clock outputs and delay, the standalone pattern port, and the inputs
// for notes, the controller and the mappings, with the port watch that brings them back.
#pragma once

#include "device/ClockSender.h"
#include "device/DeviceConnection.h"
#include "device/PatternPortSender.h"
#include "midimap/MappingSetup.h"
#include "platform/MidiPorts.h"
#include "processor/HubNotices.h"
#include "processor/IncomingMidi.h"
#include "processor/NoteOutputs.h"
#include "session/SessionState.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qarn
{
    /** A MIDI input the mappings name and whether it is open now. */
    struct MappedInputStatus
    {
        juce::String port;   // the mappings' identifier
        juce::String name;   // the first such mapping's portName, or the port when it has none
        bool connected = false;

        bool operator== (const MappedInputStatus&) const = default;
    };

    /** The port choices live in the session; the opened ports, the senders' ports, the note
        outputs' routing and the clock's targets are rebuilt from it. A stored choice whose device
        is missing or does not open when the ports are reopened is kept; the sentence saying why is
        kept per route for the MIDI ports panel. The plug-in sends no clock of its own, has no
        pattern port, routes no notes to the hardware and opens no notes input.

        Locking: session fields are read and written under the main lock, which is never held while
        a port opens or a sender is reconfigured: each operation copies what it needs, leaves the
        lock, then acts.

        Threads: message thread. The inputs' callbacks run on JUCE's MIDI input threads. */
    class PortWiring
    {
    public:
        /** The ports whose last failure the MIDI ports panel shows. */
        enum class PortRoute
        {
            unitInput,
            unitOutput,
            tb03Input,
            tb03Output,
            patternPort,
            notesInput,
            controllerInput
        };

        /** The hardware the wiring points at, owned by the processor; it outlives this. */
        struct Hardware
        {
            platform::MidiPorts& ports;
            device::DeviceConnection& link;
            device::PatternPortSender& td3Sender;
            device::PatternPortSender& tb03Sender;
            device::PatternPortSender& portSender;
            device::ClockSender& clockSender;
        };

        /** shuttingDown is raised first thing when the processor goes. Everything handed in
            outlives this. */
        PortWiring (bool plugin, const Hardware& hardware, juce::CriticalSection& mainLock, SessionState& session,
                    HubNotices& notices, NoteOutputs& noteOutputs, IncomingMidi& incomingMidi,
                    const std::atomic<bool>& shuttingDown);

        /** After construction and after a state restore: the standalone pattern port, the TB-03
            input, the device outputs, the controller input and the mapped inputs, in this order. */
        void reopenAll();
        /** Before the processor goes: the controller input, the mapped inputs, the notes input and
            the TB-03 input close, in this order. */
        void closeInputs();

        /** The last sentence saying why the route's port did not open; empty once it opened, or
            when the choice was cleared. */
        juce::String getPortFailure (PortRoute route) const;

        //==============================================================================
        /** Opens the TD-3-MO input and output when exactly one port of each direction looks like
            one and that direction is not open yet. Returns "Found the TD-3-MO: ..." or empty. */
        juce::String findUnitPorts();
        /** Re-applies every saved port choice, then findUnitPorts; saved unit ports that are
            missing are named in the report, and their choice is kept. */
        juce::String rescanPorts();
        /** Opens the port through the link; the choice is stored only when it opened. */
        bool chooseUnitInput (const juce::MidiDeviceInfo& port);
        bool chooseUnitOutput (const juce::MidiDeviceInfo& port);

        /** Opens the saved TB-03 input when it is not open, and brings the TB-03 sender in line
            with the saved TB-03 output. A port that does not open is tried again next time. */
        void openTb03Input();
        void setTb03Input (const juce::MidiDeviceInfo& port);
        void setTb03Output (const juce::MidiDeviceInfo& port);
        juce::MidiDeviceInfo getTb03Input() const;
        juce::MidiDeviceInfo getTb03Output() const;

        void setSendToTd3 (bool on);
        bool getSendToTd3() const;
        void setSendToTb03 (bool on);
        bool getSendToTb03() const;
        void setTb03Controller (bool on);
        bool getTb03Controller() const;
        void setTd3Controller (bool on);
        bool getTd3Controller() const;
        void setTd3ReceivesTb03 (bool on);
        bool getTd3ReceivesTb03() const;

        void setClockTargets (const std::vector<SessionState::ClockTarget>& targets);
        std::vector<SessionState::ClockTarget> getClockTargets() const;
        /** The identifiers last handed to the clock, one a line; "(none yet)" before the first. */
        juce::String getClockTargetsSignature() const { return clockTargetsSignature; }
        /** Always off in the plug-in. */
        void setClockOut (bool on);
        bool isClockOutOn() const;
        /** Held to -100..300 ms; applies to the clock and to all three pattern-port senders. */
        void setClockDelayMs (int ms);
        int getClockDelayMs() const;

        /** The standalone program's pattern port; empty in the plug-in, where setPatternPort does
            nothing. */
        juce::MidiDeviceInfo getPatternPort() const;
        void setPatternPort (const juce::MidiDeviceInfo& port);
        void reapplyPatternPort();
        void resumePatternPort();

        /** Brings the TD-3-MO sender, the note outputs' routing and the clock targets in line with
            the session. */
        void openDeviceOutputs();

        //==============================================================================
        /** The stored controller input {name, identifier}. */
        juce::MidiDeviceInfo getControllerInput() const;
        /** The user's choice of controller input: mapped inputs on the same device close, the open
            controller input closes and the device opens. The choice is stored when it opened (an
            empty identifier opens nothing and succeeds); one that does not open falls back to
            none. */
        bool openControllerInput (const juce::MidiDeviceInfo& device);
        /** A controller input another instance shared: when its identifier differs from the stored
            one, the open controller input closes, the shared one is stored and reopened; one that
            is stored already stays open as it is. */
        void adoptControllerInput (const juce::MidiDeviceInfo& device);
        /** Brings the controller input in line with the stored choice, as after a state restore:
            an input open on another device, or open while none is stored, closes; the stored one
            opens when it is listed and not open yet. The choice is kept when the device is missing
            or does not open. Broadcasts a change when an input opened or closed. */
        void reopenControllerInput();
        /** Opens or closes the extra inputs so that exactly those the mappings name are open, and
            while learning every other listed input too, but for the controller input, the unit's
            input and the TB-03's input. */
        void updateMappedInputs();
        /** The name and identifier under which the mapped input with this source id (2 and up) was
            opened; none for an id never handed out. */
        std::optional<juce::MidiDeviceInfo> sourcePort (int source) const;
        /** One row per distinct port the mappings name, in first-seen order. Opens nothing. */
        std::vector<MappedInputStatus> getMappedInputStatus() const;
        /** The port watch, at most every 3000 ms of nowMs: TB-03 ports that vanished close (their
            choices stay) and open again once listed, the clock's targets and the device outputs
            are brought in line, and a missing controller or mapped input is opened when its device
            is listed. Nothing while the processor goes. */
        void watchPorts (double nowMs);
        /** The user's choice of notes input (standalone only): closes the open one and opens this
            one; a choice that does not open falls back to none. In the plug-in nothing opens and
            the stored choice stays. */
        bool openNotesInput (const juce::MidiDeviceInfo& port);
        juce::MidiDeviceInfo getNotesInput() const;

        /** Whether the TB-03's knob input is open now. */
        bool isTb03InputOpen() const noexcept { return tb03Input != nullptr; }
        /** The stored controller input is open: an input still open on a device the session no
            longer names does not count. Takes the main lock. */
        bool isControllerInputOpen() const;
        bool isNotesInputOpen() const noexcept { return notesInput != nullptr; }
        std::size_t getMappedInputCount() const noexcept { return mappedInputs.size(); }

    private:
        /** One extra input a mapping names, under the name and identifier the mappings know it by.
            The input goes before its callback. */
        struct MappedInput
        {
            juce::MidiDeviceInfo info;
            int source = 0;
            std::unique_ptr<IncomingMidi::MappedInputCallback> callback;
            std::unique_ptr<platform::MidiPorts::Input> input;
        };

        void markHostDirty() { notices.markHostDirty(); }
        void broadcastChange() { notices.broadcastChange(); }
        bool isStandalone() const noexcept { return ! plugin; }
        bool isPlugin() const noexcept { return plugin; }

        void setPortFailure (PortRoute route, const juce::String& sentence);
        /** Points the sender at the port; the route keeps the sentence of a port that did not open. */
        void pointSender (device::PatternPortSender& sender, PortRoute route, const char* what, const juce::MidiDeviceInfo& port);
        /** Points the sender at the port when it points at another one, else opens it again when it
            is closed; true only when it opened again. */
        bool bringSenderInLine (device::PatternPortSender& sender, PortRoute route, const char* what, const juce::MidiDeviceInfo& port);
        bool openUnitPort (bool input, const juce::MidiDeviceInfo& port);
        bool chooseUnitPort (bool input, const juce::MidiDeviceInfo& port);
        void setRoutingSwitch (bool SessionState::*field, bool on);
        bool routingSwitch (bool SessionState::*field) const;
        void sendToUnitOutput (const juce::MidiMessage& message);
        bool openControllerPort (const juce::MidiDeviceInfo& port);
        void closeControllerInput();
        /** The controller input is open on the device with this identifier (not empty). */
        bool controllerInputOpenFor (const juce::String& identifier) const;
        bool openNotesPort (const juce::MidiDeviceInfo& port);
        /** Closes the open input, then opens the port with the callback and starts it; the route
            keeps the sentence of a port that did not open. */
        bool openInputPort (std::unique_ptr<platform::MidiPorts::Input>& input, juce::MidiInputCallback& callback, PortRoute route,
                            const char* what, const juce::MidiDeviceInfo& port);
        void openMappedInput (const juce::MidiDeviceInfo& device, const juce::MidiDeviceInfo& info);
        bool isMappedInputOpen (const juce::String& identifier) const;
        /** The distinct {portName, port} pairs of the mappings with a port other than the
            controller input's, by first occurrence. */
        static std::vector<juce::MidiDeviceInfo> wantedMappedPorts (const std::vector<MidiMapping>& mappings, const juce::String& controllerId);

        const bool plugin;
        platform::MidiPorts& midiPorts;
        device::DeviceConnection& link;
        device::PatternPortSender& td3Sender;
        device::PatternPortSender& tb03Sender;
        device::PatternPortSender& portSender;
        device::ClockSender& clockSender;
        juce::CriticalSection& mainLock;
        SessionState& session;
        HubNotices& notices;
        NoteOutputs& noteOutputs;
        IncomingMidi& incomingMidi;
        const std::atomic<bool>& shuttingDown;

        juce::String clockTargetsSignature { "(none yet)" };
        std::array<juce::String, 7> portFailures;   // by PortRoute

        // The inputs opened here. Their callbacks live in the incoming MIDI, which outlives them.
        std::unique_ptr<platform::MidiPorts::Input> controllerInput, tb03Input, notesInput;
        juce::String controllerInputOpenId;   // the device the open controller input listens to
        std::vector<std::unique_ptr<MappedInput>> mappedInputs;
        std::map<int, juce::MidiDeviceInfo> sourcePorts;   // every mapped input ever opened, by source id
        int nextSourceId = 2;
        double lastWatchMs = 0.0;
    };
}
