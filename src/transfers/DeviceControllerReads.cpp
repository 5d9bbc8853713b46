// The device controller's reads: one slot into the memory, the 64-slot runs of Read all, Backup
// and Send all's first phase, and putting read patterns into the memory after asking.
#include "domain/PatternDump.h"
#include "domain/PatternText.h"
#include "platform/ShortcutText.h"
#include "processor/PluginProcessor.h"
#include "transfers/ControllerTexts.h"
#include "transfers/DeviceController.h"

namespace qarn::device
{
    namespace
    {
        constexpr auto unitOrigin = SlotOrigin::unit;
        constexpr auto fileOrigin = SlotOrigin::file;

        // Slots run 0-63 in rows of 16: slot 37 is group 2, pattern 5, since 37 / 16 = 2 and 37 %
        // 16 = 5.
        domain::PatternLocation locationOf (int slot) noexcept
        {
            return { slot / 16, slot % 16 };
        }
    }

    //==============================================================================
    // One slot

    void DeviceController::readCurrentSlot()
    {
        if (! readyForTransfer())
            return;

        // The read goes to this slot even when the user selects another one meanwhile.
        readSlotIndex = processor.getCurrentSlot();
        const auto request = domain::patternDumpRequest (readSlotIndex / 16, readSlotIndex % 16);
        // The state is still Idle here, so leaving now does not block later transfers.
        if (! request)
            return;

        // State and status are set before the request goes out, because a refusal is handled as a
        // notice while sendRequest is still running. Set afterwards, the "Reading" line would
        // cover that notice's error.
        state = DeviceRunState::ReadingSlot;
        setStatus ("Reading " + slotName (readSlotIndex) + " from the unit...", false);

        // A refusal has already been handled as a notice by then.
        if (! processor.getDeviceConnection().sendRequest (*request, patternDump))
            state = DeviceRunState::Idle;
    }

    void DeviceController::handleSingleRead (const DeviceEvent& event)
    {
        const auto slot = readSlotIndex;
        const auto name = slotName (slot);

        // Both end the read, and the event's own text becomes the middle of the error line. No
        // slot has been touched at this point.
        if (event.kind == timeout || event.kind == notice)
        {
            state = DeviceRunState::Idle;
            setStatus ("Nothing read from " + name + ": " + event.text + " The editor is unchanged.", true);
            return;
        }

        // Any other event leaves the state at ReadingSlot, so the read goes on waiting for its own
        // reply.
        if (event.kind != reply || event.requestKind != patternDump)
            return;

        // Idle comes before the checks below, so that each early return leaves the controller free
        // for the next transfer.
        state = DeviceRunState::Idle;
        const auto decoded = domain::decodePatternDump (event.bytes.data(), event.bytes.size());
        if (! decoded.value)
        {
            setStatus ("Nothing loaded: the unit's reply for " + name + " did not decode (" + juce::String (decoded.error) + "). The editor is unchanged.", true);
            return;
        }

        // A reply can decode well and still belong to another slot, such as a late answer to an
        // earlier request. For slot 37 the address bytes must be 2 and 5; anything else is
        // reported and dropped.
        const auto& address = decoded.value->carried.addressBytes;
        if (address[0] != slot / 16 || address[1] != slot % 16)
        {
            setStatus ("Nothing loaded: asked for " + name + " but the reply is addressed to " + juce::String (domain::hexBytes (address.data(), address.size())) + ". The editor is unchanged.", true);
            return;
        }

        auto pattern = decoded.value->pattern;
        pattern.location = locationOf (slot);
        // The comparison must come before setSlotPattern, while the slot still holds its old
        // pattern. Afterwards the two would match and the scale would not be reset. Reading back
        // the same pattern leaves the slot's scale alone.
        if (! domain::samePattern (processor.getSlotPattern (slot), pattern))
            processor.resetSlotScale (slot, pattern);
        processor.setSlotPattern (slot, pattern, "Read from unit");
        processor.setSlotCarriedBytes (slot, decoded.value->carried);
        // The raw reply becomes the processor's record of the unit slot. writeSlot later hands
        // that record to its session as what the unit is expected to hold.
        processor.storeUnitDump (slot, event.bytes);
        processor.markSlotSource (slot, unitOrigin);
        setStatus ("Read " + name + platformShortcutText (" from the unit. Cmd+Z undoes it."), false);
    }

    //==============================================================================
    // Runs

    void DeviceController::readAll()
    {
        if (! readyForTransfer())
            return;
        // The folder stays empty because finishRun returns for Read all before it writes a backup
        // folder.
        startRun ({}, DeviceRunState::ReadingAll);
    }

    void DeviceController::backup (const juce::String& folder)
    {
        if (! readyForTransfer())
            return;

        // The path is settled before the first request, so an unusable folder is reported at once
        // and not after 64 reads.
        const auto path = newBackupFolderPath ("backup_", folder);
        if (path == juce::File())
        {
            // Without a full path the backup would land wherever the program happens to run.
            if (folder.isEmpty())
                setStatus ("Backup NOT saved: the documents folder could not be found.", true);
            else
                setStatus ("Backup NOT saved: \"" + folder + "\" is not a full folder path.", true);
            return;
        }

        startRun (path, DeviceRunState::BackingUp);
    }

    // Starts a fresh run in place of the previous one. Callers have already passed
    // readyForTransfer. The kind stored in state is what finishRun later goes by to choose between
    // filling the memory, reporting a backup and comparing for Send all.
    void DeviceController::startRun (const juce::File& folder, DeviceRunState kind)
    {
        readRun = std::make_unique<UnitReadRun> (folder);
        state = kind;

        switch (kind)
        {
        case DeviceRunState::BackingUp: setStatus ("Backup: reading all 64 patterns, one at a time. Nothing on the unit changes.", false); break;
        case DeviceRunState::ReadingAll: setStatus ("Read all: reading all 64 patterns from the unit, one at a time.", false); break;
        case DeviceRunState::SendAllReading: setStatus ("Send all: reading all 64 slots first (saved as an automatic backup).", false); break;
        // These states are not 64-slot runs. A caller passing one hits the assertion in a debug
        // build, and runStep returns at its state check.
        case DeviceRunState::Idle:
        case DeviceRunState::ReadingSlot:
        case DeviceRunState::WritingSlot:
        case DeviceRunState::SendAllWriting: jassertfalse; break;
        }

        post (&DeviceController::runStep);
    }

    // Sends the request for one slot and returns. The answer arrives in handleRunEvent, which
    // posts this step again until the run is finished, so the run asks for one slot at a time.
    // State and run are checked again because the step executes later than it was posted.
    void DeviceController::runStep()
    {
        const auto running = state == DeviceRunState::ReadingAll || state == DeviceRunState::BackingUp || state == DeviceRunState::SendAllReading;
        if (! running || readRun == nullptr)
            return;

        const auto next = readRun->nextRequest();
        if (! next)
            return;

        // A refusal reaches the run handler as a notice.
        if (const auto request = domain::patternDumpRequest (next->group, next->pattern))
            (void) processor.getDeviceConnection().sendRequest (*request, patternDump);
    }

    // Records the outcome of one request in the run and then moves the run on.
    void DeviceController::handleRunEvent (const DeviceEvent& event)
    {
        if (readRun == nullptr)
            return;

        // Events that are neither the awaited dump nor a failure return without posting a step;
        // otherwise a second request could go out while the first is still unanswered.
        if (event.kind == reply && event.requestKind == patternDump)
            readRun->storeReply (event.bytes);
        else if (event.kind == timeout || event.kind == notice)
            readRun->recordFailure (event.text);
        else
            return;

        // A failure does not end the run here. Whether it goes on or stops early is decided by
        // UnitReadRun and read from its finished flag.
        if (readRun->finished)
            finishRun();
        else
            post (&DeviceController::runStep);
    }

    // Ends all three kinds of run.
    void DeviceController::finishRun()
    {
        // The kind is saved because the state goes back to Idle first. compareForSendAll may open
        // a question, and its accepted answer must pass readyForTransfer, which would refuse while
        // a run still counted as running.
        const auto kind = state;
        state = DeviceRunState::Idle;
        const auto& run = *readRun;
        const auto complete = ! run.stoppedEarly && run.failed == 0;

        // Only a reply that decodes and names its slot is the processor's record of the slot: a
        // late answer to an earlier request is kept in the backup and nowhere else.
        for (int slot = 0; slot < UnitReadRun::slotCount; ++slot)
            if (auto dump = run.slotDump (slot))
                processor.storeUnitDump (slot, std::move (*dump));

        const auto path = run.folder.getFullPathName();
        const auto stored = juce::String (run.stored);

        // Read all is all or nothing: with 63 of 64 slots read the memory stays as it was. The
        // dumps stored above remain recorded even then.
        if (kind == DeviceRunState::ReadingAll)
        {
            if (complete)
                finishReadAll();
            else
                setStatus ("Read all: only " + stored + " of 64 slots could be read, so the memory is unchanged. Check the cable and the MIDI ports, then try again.", true);
            return;
        }

        // The folder is written for an incomplete run too, so that whatever was read is kept.
        const auto written = run.writeBackupFolder();

        if (kind == DeviceRunState::BackingUp)
        {
            // The result of the file write is tested first: a run that read all 64 slots is still
            // no backup if the folder could not be saved.
            if (written.failed())
            {
                setStatus ("Backup NOT saved: " + written.getErrorMessage(), true);
            }
            else if (complete)
            {
                // Set for complete backups alone. askWriteConfirmation names this folder as the
                // backup taken this session, which a partial one must not claim to be.
                processor.setLastBackupFolder (path);
                setStatus ("Backup complete: all 64 patterns saved to " + path, false);
            }
            else
            {
                setStatus ("Backup INCOMPLETE: " + stored + " of 64 saved to " + path + ". See summary.txt there.", true);
            }
            return;
        }

        if (written.failed())
        {
            setStatus ("Send all stopped, nothing written: the automatic backup could not be saved: " + written.getErrorMessage(), true);
        }
        else if (! complete)
        {
            setStatus ("Send all stopped, nothing written: only " + stored + " of 64 slots could be read. What was read is in " + path, true);
        }
        else
        {
            processor.setLastBackupFolder (path);
            sendAllBackupFolder = path;
            // Send all keeps its own set of dumps for the comparison and for the write sessions
            // that follow. A slot without a usable dump is set to empty, which also clears what an
            // earlier Send all left there.
            for (int slot = 0; slot < UnitReadRun::slotCount; ++slot)
                sendAllUnitDumps[static_cast<std::size_t> (slot)] = run.slotDump (slot);
            compareForSendAll();
        }
    }

    void DeviceController::finishReadAll()
    {
        std::vector<MemoryLoadEntry> entries;
        int leftAlone = 0;
        for (int slot = 0; slot < UnitReadRun::slotCount; ++slot)
        {
            const auto dump = readRun->slotDump (slot);
            // A missing dump and one that does not decode both end up without a value, and the
            // slot is then counted and left alone.
            const auto decoded = dump ? domain::decodePatternDump (dump->data(), dump->size()) : domain::DecodedPatternDump {};
            if (! decoded.value)
            {
                ++leftAlone;
                continue;
            }

            // hasSlotState stays false, as a pattern dump brings no scale or mutes of its own for
            // the slot. applyMemoryLoad then decides itself whether the scale is reset.
            MemoryLoadEntry entry;
            entry.slot = slot;
            entry.pattern = decoded.value->pattern;
            entry.carried = decoded.value->carried;
            entries.push_back (entry);
        }

        auto summary = juce::String ("Read all 64 patterns from the unit into the memory.");
        if (leftAlone >= 1)
            summary << " " << leftAlone << " did not decode and were left as they were.";
        summary << platformShortcutText (" Each slot's Cmd+Z undoes it there.");

        // The undo name does double duty: applyMemoryLoad compares it with "Read all" to mark the
        // slots as coming from the unit. Change the two strings together.
        offerToMemory (std::move (entries), "Read all", "Read all from the unit?", "all 64 patterns read from the unit just now", summary);
    }

    //==============================================================================
    // Into the memory

    void DeviceController::offerToMemory (std::vector<MemoryLoadEntry> entries, const juce::String& undoName, const juce::String& title,
                                          const juce::String& source, const juce::String& summary)
    {
        int changing = 0;
        MemoryLoad load { {}, summary, undoName };
        for (auto& entry : entries)
        {
            // Entries outside 0-63 are dropped before anything indexes the memory with them.
            if (! juce::isPositiveAndBelow (entry.slot, UnitReadRun::slotCount))
                continue;
            // Set before the comparison, so that a location brought along from elsewhere does not
            // count as a change.
            entry.pattern.location = locationOf (entry.slot);
            if (! (entry.pattern == processor.getSlotPattern (entry.slot)))
                ++changing;
            load.entries.push_back (std::move (entry));
        }

        // With no pattern differing there is nothing to ask about, yet the load is still applied:
        // carried bytes, slot source and any slot state are recorded, and the summary is shown.
        if (changing == 0)
        {
            applyMemoryLoad (load);
            return;
        }

        if (! confirm)
            return;

        const auto text = "Put " + source + "\ninto the pattern memory?\n\n" + juce::String (changing) + platformShortcutText (" slot(s) will change, edits there included. Each can be undone in its own slot (select it, then Cmd+Z). Nothing is sent to the unit.");
        // The load is moved into the answer because the question outlives this call. The
        // controller comes in as an argument and is not captured, so the answer holds no pointer
        // to one that may be gone.
        ask (title, text, "Load", [load = std::move (load)] (DeviceController& controller, bool accepted)
             {
            if (accepted)
                controller.applyMemoryLoad (load);
            else
                controller.setStatus ("Nothing loaded: cancelled.", false); });
    }

    // Puts the prepared entries in and shows the summary last. Slots are in range here, as
    // offerToMemory has filtered them.
    void DeviceController::applyMemoryLoad (const MemoryLoad& load)
    {
        for (const auto& entry : load.entries)
        {
            const auto slot = entry.slot;
            if (entry.hasSlotState)
            {
                // The pattern goes in first, then the scale, octave bands and mutes saved with it,
                // so the saved values are the last ones set.
                processor.setSlotPattern (slot, entry.pattern, load.undoName);
                processor.adoptSlotScale (slot, entry.scale, entry.scaleUnset, entry.octaveBands);
                processor.setMuteMask (slot, entry.muteMask);
            }
            else
            {
                // Compared while the slot still holds its old pattern, as in handleSingleRead; an
                // unchanged pattern keeps its scale.
                if (! domain::describeChanges (processor.getSlotPattern (slot), entry.pattern).empty())
                    processor.resetSlotScale (slot, entry.pattern);
                processor.setSlotPattern (slot, entry.pattern, load.undoName);
            }
            processor.setSlotCarriedBytes (slot, entry.carried);
            processor.markSlotSource (slot, load.undoName == "Read all" ? unitOrigin : fileOrigin);
        }

        setStatus (load.summary, false);
    }
}
