// The one object through which the editor works with the TD-3-MO's 64 pattern slots: the unit
// transfers, the status line, the unit's MIDI ports and how far a transfer has got.
#pragma once

#include "device/DeviceEvent.h"
#include "device/SlotWriteSession.h"
#include "device/UnitReadRun.h"
#include "domain/Pattern.h"
#include "domain/PatternDump.h"
#include "session/SessionState.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VantorelAudioProcessor;

namespace qarn::device
{
    /** What the device controller is doing; the owner enables its buttons and shows progress by
        it. The values are fixed. */
    enum class DeviceRunState : int
    {
        Idle = 0,
        ReadingSlot = 1,      // one slot into the memory
        ReadingAll = 2,       // Read all: a 64-slot run
        BackingUp = 3,        // Backup: a 64-slot run into a new folder
        SendAllReading = 4,   // Send all's first phase: a 64-slot run into the automatic backup
        WritingSlot = 5,      // one write session: a single write or a restore
        SendAllWriting = 6    // Send all's write sessions, one slot after another
    };

    /** One pattern to put into a memory slot. The slot state (scale, unset flag, octave bands,
        mutes) comes only with entries of the own pattern container. */
    struct MemoryLoadEntry
    {
        int slot = 0;   // 0-63
        domain::Pattern pattern;
        domain::CarriedDumpBytes carried;
        SlotScale scale;
        bool scaleUnset = false;
        std::array<std::int8_t, 16> octaveBands {};
        std::uint32_t muteMask = 0;
        bool hasSlotState = false;
    };

    /** Runs one transfer at a time over the processor's hardware link: reading one slot, Read
        all, Backup, writing one slot with its read-before and byte-for-byte read-back, restoring
        a write that did not verify, and Send all. It keeps one status line with an error flag,
        the lists of MIDI devices, and the restore point of the last write that did not verify.

        A transfer starts only when the unit's input and output are open, nothing runs, the link
        awaits no reply and no question of the controller is open; a refused start changes and
        broadcasts nothing. Every status change broadcasts a change message.

        Each transfer is a chain of small steps posted to the message thread; every posted step
        and every answer to a question holds a weak reference to the controller and does nothing
        once it is gone. Destroying the controller drops a running transfer without a word and
        leaves the processor's records as they are.

        The owner sets confirm and chooseTarget. confirm must call its result exactly once, with
        true for the accepting button and false otherwise: until it does, the controller counts
        the question as open and refuses every transfer. Open questions are counted; a write that
        reaches its question while another is open asks once the last open one closes.

        Threads: message thread only, as are the link's events and the callbacks' results. */
    class DeviceController : public juce::ChangeBroadcaster
    {
    public:
        /** The unit slot's bytes as read just before a write that did not verify. */
        struct RestorePoint
        {
            struct Saved
            {
                std::vector<std::uint8_t> before;
                juce::String time;   // local time the write ended, "%H:%M:%S"
            };

            int group = 0;     // 0-3
            int pattern = 0;   // 0-15
            std::optional<Saved> saved;
        };

        /** A question: the owner shows title and text with an accepting button labelled okText
            and a cancelling one, and later calls result. */
        std::function<void (const juce::String& title, const juce::String& text, const juce::String& okText, std::function<void (bool)> result)> confirm;

        /** The unit slot a memory slot is written to: the owner calls chosen with the pick
            (0-63), or nothing when the user picks nothing. */
        std::function<void (int memorySlot, std::function<void (int unitSlot)> chosen)> chooseTarget;

        /** Puts its handler on the processor's link, re-applies the saved ports and sets the
            first status line. The processor must outlive the controller. */
        explicit DeviceController (VantorelAudioProcessor& processor);

        /** Empties the link's listener; posted steps and pending answers then do nothing. */
        ~DeviceController() override;

        //==============================================================================
        // Transfers. Each checks the readiness guard first.

        /** Reads the unit slot with the current memory slot's number into that memory slot. */
        void readCurrentSlot();

        /** Reads all 64 slots; the memory changes only when every one was read, after a question
            when anything changes. */
        void readAll();

        /** Reads all 64 slots into a new folder inside folder (empty: defaultBackupFolder). */
        void backup (const juce::String& folder);

        /** Backs the unit up into the default place, asks once, then writes every filled memory
            slot that differs from the unit to the same slot, ascending, until the first that does
            not verify. */
        void sendAll();

        /** Writes the current memory slot to the same unit slot, or to the one chooseTarget picks. */
        void writeCurrentSlot();

        /** A single write of memory slot memorySlot to unit slot unitSlot (both 0-63). */
        void writeSlot (int memorySlot, int unitSlot);

        /** Writes the restore point back; nothing without one. */
        void restoreLastWrite();

        /** Puts the patterns of a .vntr memory file, or of a file of pattern dumps of any other
            extension, into the memory slots they came from, through offerToMemory. Needs no open
            port, and sends nothing. A file that cannot be read or holds nothing to place leaves
            the memory as it was with an error status "Nothing loaded: ". path is the file's full
            path. The file chooser answers later: a file that arrives while the controller is busy
            (a transfer runs, the link awaits a reply or a question is open) is refused with the
            strip's busy sentence as an error, so that no second question opens beside another. */
        void loadBackup (const juce::String& path);

        /** Puts the entries into the memory, after the question titled title when any slot
            changes; each slot gets one undo entry named undoName and the status becomes summary.
            source says what the patterns are, for the question. Read all uses it, and so does
            loading a backup, which needs no open port. */
        void offerToMemory (std::vector<MemoryLoadEntry> entries, const juce::String& undoName, const juce::String& title,
                            const juce::String& source, const juce::String& summary);

        //==============================================================================
        // State.

        DeviceRunState runState() const noexcept { return state; }
        const juce::String& statusText() const noexcept { return status; }
        bool statusIsError() const noexcept { return statusError; }

        /** Replaces the status line and broadcasts. */
        void setStatus (const juce::String& text, bool isError);

        /** How far the running transfer has got; empty while idle. */
        juce::String progressText() const;

        /** A transfer runs, the link awaits a reply, or a question is open. */
        bool isBusy() const;

        /** The link has both the unit's input and output open. */
        bool unitPortsOpen() const;

        /** A question of the controller waits for its answer. */
        bool isQuestionOpen() const noexcept { return openQuestions > 0; }

        /** "restore " and the slot label (1-A1 ... 4-B8) of the restore point, or "restore". */
        juce::String restoreButtonText() const;

        bool hasRestorePoint() const noexcept { return restore.saved.has_value(); }
        const RestorePoint& restorePoint() const noexcept { return restore; }

        /** The slot of the running or last single read; -1 before the first. */
        int readSlot() const noexcept { return readSlotIndex; }

        /** The current or last 64-slot run; null before the first. */
        const UnitReadRun* lastRun() const noexcept { return readRun.get(); }

        //==============================================================================
        // The unit's ports.

        const juce::Array<juce::MidiDeviceInfo>& inputs() const noexcept { return inputDevices; }
        const juce::Array<juce::MidiDeviceInfo>& outputs() const noexcept { return outputDevices; }

        /** Re-reads the device lists and broadcasts. */
        void listPorts();

        /** Opens inputs()[index] (outputs()[index]) as the unit's port; an index outside the
            list closes it. A port that does not open leaves the link's sentence as an error. */
        void chooseInput (int index);
        void chooseOutput (int index);

        /** The open unit port's index in the list, by identifier; -1 when none is open or it is
            not listed. */
        int selectedInputIndex() const;
        int selectedOutputIndex() const;

        /** Looks for the TD-3-MO's ports again (not while busy) and lists the ports. */
        void rescan();

    private:
        struct MemoryLoad
        {
            std::vector<MemoryLoadEntry> entries;
            juce::String summary;
            juce::String undoName;
        };

        bool readyForTransfer() const;
        void handleDeviceEvent (const DeviceEvent& event);
        void choosePort (bool input, int index);

        /** Calls the step on the message thread later, unless the controller is gone by then. */
        void post (void (DeviceController::*step)());

        /** Asks through confirm; the answer runs once, only while the controller lives. Once the
            last open question is answered, a write that waited for it asks its own. */
        void ask (const juce::String& title, const juce::String& text, const juce::String& okText,
                  std::function<void (DeviceController&, bool)> answer);

        // Reading (DeviceControllerReads.cpp).
        void handleSingleRead (const DeviceEvent& event);
        void startRun (const juce::File& folder, DeviceRunState kind);
        void runStep();
        void handleRunEvent (const DeviceEvent& event);
        void finishRun();
        void finishReadAll();
        void applyMemoryLoad (const MemoryLoad& load);

        // Writing (DeviceControllerWrites.cpp).
        void startWriteSession (std::unique_ptr<SlotWriteSession> session, bool forSendAll);
        void sessionStep();
        void handleSessionEvent (const DeviceEvent& event);
        void askWriteConfirmation();
        void finishWriteSession();
        juce::String mutedStepsText (int memorySlot) const;
        void compareForSendAll();
        void onSendAllAnswer (bool accepted);
        void startNextSendAllWrite();
        juce::String sendAllMutedNote() const;
        juce::String sendAllBelowC1Note() const;

        int pendingWriteMemorySlot = -1;
        VantorelAudioProcessor& processor;
        juce::Array<juce::MidiDeviceInfo> inputDevices, outputDevices;
        DeviceRunState state = DeviceRunState::Idle;
        juce::String status;
        bool statusError = false;
        int readSlotIndex = -1;
        std::unique_ptr<UnitReadRun> readRun;
        std::unique_ptr<SlotWriteSession> writeSession;
        std::vector<int> sendAllSlots;
        std::size_t sendAllIndex = 0;
        int sendAllWritten = 0;
        juce::String sendAllBackupFolder;
        std::array<std::optional<std::vector<std::uint8_t>>, UnitReadRun::slotCount> sendAllUnitDumps;
        RestorePoint restore;
        int openQuestions = 0;
        // The write session reached its question while another one was open.
        bool writeWaitsForQuestion = false;

        // While the controller opens a unit port itself, the link's notice is that open's
        // sentence, not the failure of a transfer's request.
        bool openingPort = false;
        juce::String openFailure;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceController)
        JUCE_DECLARE_NON_COPYABLE (DeviceController)
    };
}
