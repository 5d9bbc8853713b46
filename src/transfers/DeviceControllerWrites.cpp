// The device controller's writes: one slot with its question, the restore of a write that did
// not verify, and Send all.
#include "domain/Mutes.h"
#include "domain/PatternDump.h"
#include "processor/PluginProcessor.h"
#include "transfers/ControllerTexts.h"
#include "transfers/DeviceController.h"

namespace qarn::device
{
    namespace
    {
        constexpr auto unitOrigin = SlotOrigin::unit;
        // How many slot names the Send all question spells out before it sums up the rest as a
        // number.
        constexpr std::size_t labelsListed = 16;

        // NothingToDo counts as success because the unit slot already holds what was wanted. Send
        // all therefore goes on after it and counts the slot as done.
        bool succeeded (SlotWriteSession::Outcome outcome) noexcept
        {
            return outcome == SlotWriteSession::Outcome::Verified || outcome == SlotWriteSession::Outcome::NothingToDo;
        }

        juce::String text (const std::string& utf8)
        {
            return juce::String::fromUTF8 (utf8.c_str());
        }

        juce::String counted (std::size_t n)
        {
            return juce::String (static_cast<juce::int64> (n));
        }

        juce::String belowC1Warning (int notes)
        {
            return juce::String (notes) + " note(s) are below C1. SynthTribe does not go that low, and whether the unit stores and plays "
                                          "them as notes is UNKNOWN. The read-back will show whether it keeps the bytes; listen to the unit "
                                          "to hear what it plays.\n\n";
        }
    }

    //==============================================================================
    // Starting

    void DeviceController::writeCurrentSlot()
    {
        // Checked here so that no target is asked for when a write could not start. writeSlot
        // checks again, because the pick may come much later.
        if (! readyForTransfer())
            return;

        // Fixed before the chooser opens: selecting another slot while choosing does not change
        // which pattern is sent.
        const auto memorySlot = processor.getCurrentSlot();
        if (! chooseTarget)
        {
            writeSlot (memorySlot, memorySlot);
            return;
        }

        // The local copy keeps the function alive if the owner replaces chooseTarget while it is
        // being called.
        const auto pick = chooseTarget;
        // The pick may arrive after the controller is destroyed; the weak reference then yields
        // null and nothing is written.
        pick (memorySlot, [weak = juce::WeakReference<DeviceController> (this), memorySlot] (int unitSlot)
              {
            if (auto* controller = weak.get())
                controller->writeSlot (memorySlot, unitSlot); });
    }

    void DeviceController::writeSlot (int memorySlot, int unitSlot)
    {
        if (! readyForTransfer())
            return;
        // Both numbers are split or used as indexes below. A unit slot of 64, for one, would come
        // out as group 4, which does not exist.
        if (! juce::isPositiveAndBelow (memorySlot, UnitReadRun::slotCount) || ! juce::isPositiveAndBelow (unitSlot, UnitReadRun::slotCount))
            return;

        // The session knows just its unit slot. The memory slot is kept here for the question's
        // wording and muted steps, and for finishWriteSession to tell whether the pattern went to
        // its own slot.
        pendingWriteMemorySlot = memorySlot;
        // What the user hears, muted steps as rests; checked against what the unit held when this
        // program last read or wrote the slot.
        startWriteSession (std::make_unique<SlotWriteSession> (unitSlot / 16, unitSlot % 16, processor.getSlotPatternWithMutes (memorySlot),
                                                               processor.unitDumpOf (unitSlot)),
                           false);
    }

    void DeviceController::restoreLastWrite()
    {
        // The restore point is not cleared here. It stays until finishWriteSession sees a success
        // on that slot, so a restore that fails can be tried again.
        if (! restore.saved || ! readyForTransfer())
            return;

        // The bytes come from the restore point and from no memory slot, so a number left by an
        // earlier write must not be taken for their source.
        pendingWriteMemorySlot = -1;
        startWriteSession (std::make_unique<SlotWriteSession> (restore.group, restore.pattern, restore.saved->before), false);
    }

    // Takes ownership of the session and sets it going, for single writes, restores and the slots
    // of Send all alike. Callers make sure that no other transfer is running.
    void DeviceController::startWriteSession (std::unique_ptr<SlotWriteSession> session, bool forSendAll)
    {
        writeSession = std::move (session);
        // A wait left over from an earlier session must not bring up a question for this one.
        writeWaitsForQuestion = false;
        // Set before the step is posted, because sessionStep reads the state to decide whether
        // this session asks its own question.
        state = forSendAll ? DeviceRunState::SendAllWriting : DeviceRunState::WritingSlot;

        const auto name = text (writeSession->slotName());
        // The index counts from 0 and the line from 1: index 2 in a list of 12 shows "3 of 12".
        if (forSendAll)
            setStatus ("Send all: " + name + " (" + counted (sendAllIndex + 1) + " of " + counted (sendAllSlots.size()) + ")...", false);
        else
            setStatus ("Write to " + name + ": reading the slot first...", false);

        post (&DeviceController::sessionStep);
    }

    //==============================================================================
    // Running

    void DeviceController::sessionStep()
    {
        // A posted step can run after finishWriteSession has taken the session away.
        if (writeSession == nullptr)
            return;

        // The session's phase says what is due, and this step carries it out. Requests are
        // answered through handleSessionEvent and questions through the answer in
        // askWriteConfirmation; both change the phase and post this step again. Nothing here
        // waits.
        auto& link = processor.getDeviceConnection();
        // A refusal of a request reaches the session handler as a notice.
        switch (writeSession->phase)
        {
        case SlotWriteSession::Phase::ReadBefore:
        case SlotWriteSession::Phase::ReadBack:
            (void) link.sendRequest (writeSession->currentRequest(), patternDump);
            break;

        case SlotWriteSession::Phase::AwaitConfirm:
            // The one question of Send all has already covered every listed slot, so the session
            // is confirmed at once. confirm sends nothing through the link here; the posted step
            // acts on the new phase.
            if (state == DeviceRunState::SendAllWriting)
            {
                writeSession->confirm();
                post (&DeviceController::sessionStep);
            }
            else if (isQuestionOpen())
            {
                // Asked once the other question closes (ask), never two at once.
                writeWaitsForQuestion = true;
            }
            else
            {
                askWriteConfirmation();
            }
            break;

        case SlotWriteSession::Phase::Write:
            // The unit answers a written dump with a status message of its maker.
            if (! writeSession->toWrite.empty())
                (void) link.sendRequest (writeSession->toWrite, makerSysEx);
            break;

        case SlotWriteSession::Phase::Done: finishWriteSession(); break;
        }
    }

    // Passes the link's answer to the session, which works out the next phase, and posts the step
    // that acts on it.
    void DeviceController::handleSessionEvent (const DeviceEvent& event)
    {
        if (writeSession == nullptr)
            return;
        const auto phase = writeSession->phase;
        // No request is outstanding in these phases, so a stray event must not move the session,
        // least of all past a question the user has not answered.
        if (phase == SlotWriteSession::Phase::AwaitConfirm || phase == SlotWriteSession::Phase::Done)
            return;

        // The expected kind comes from the session because it differs by phase: reads wait for a
        // pattern dump, a write for the maker's status message. A reply of another kind is ignored
        // and the wait goes on.
        if (event.kind == reply && event.requestKind == writeSession->replyKind())
            writeSession->handleReply (event.bytes);
        else if (event.kind == timeout)
            writeSession->onTimeout (event.text.toStdString());
        else if (event.kind == notice)
            writeSession->onSendFailed (event.text.toStdString());
        else
            return;

        // Posted after failures as well: once the session is Done, it is this step that reaches
        // finishWriteSession and frees the controller.
        post (&DeviceController::sessionStep);
    }

    // Bit 0 of the mask stands for step 1, so bits 0 and 4 give "steps 1, 5" and bit 4 alone gives
    // "step 5". An empty result tells the callers to leave out their warning.
    juce::String DeviceController::mutedStepsText (int memorySlot) const
    {
        const auto muted = domain::audibleMutedSteps (processor.getSlotPattern (memorySlot), processor.getMuteMask (memorySlot));
        juce::StringArray steps;
        for (int step = 0; step < 16; ++step)
            if ((muted >> step) & 1u)
                steps.add (juce::String (step + 1));

        if (steps.isEmpty())
            return {};
        return (steps.size() == 1 ? "step " : "steps ") + steps.joinIntoString (", ");
    }

    // Builds the question for a single write or a restore and asks it. Send all does not come
    // through here, as sessionStep confirms its sessions itself.
    void DeviceController::askWriteConfirmation()
    {
        const auto& session = *writeSession;
        // The reverse of the split into group and pattern: group 2, pattern 5 is 2 * 16 + 5 = 37.
        const auto unitSlot = session.group * 16 + session.pattern;
        const auto name = text (session.slotName());
        juce::String question;

        if (session.purpose == SlotWriteSession::Purpose::Write)
        {
            const auto memorySlot = juce::isPositiveAndBelow (pendingWriteMemorySlot, UnitReadRun::slotCount) ? pendingWriteMemorySlot : unitSlot;

            if (memorySlot == unitSlot)
                question << "Send the editor's pattern (memory slot " << name << ") to the same slot on the unit.\n\n";
            else
                question << "Send the editor's pattern (memory slot " << slotName (memorySlot) << ") to " << name << " on the unit. Vantorel's own "
                         << name << " is not changed.\n\n";

            // writeSlot gave this same record to the session to check the slot against. Without a
            // record there was nothing to compare with, so the text warns of a replacement
            // instead.
            if (processor.unitDumpOf (unitSlot))
                question << "The unit still holds what this session last read from or wrote to that slot.\n\n";
            else
                question << "This REPLACES what the unit holds in " << name << " now.\n\n";

            const auto muted = mutedStepsText (memorySlot);
            // Put in front of the text written so far, so that the notes the unit will lack are
            // the first thing the user reads.
            if (muted.isNotEmpty())
                question = "MUTED STEPS ARE WRITTEN AS RESTS: " + muted + ". The unit gets the pattern as you hear it, so those notes are not on the unit. In Vantorel they stay, muted (unmute them "
                                                                          "to hear them again).\n\n" +
                           question;

            if (const auto belowC1 = domain::countNotesBelowC1 (processor.getSlotPattern (memorySlot)); belowC1 > 0)
                question << belowC1Warning (belowC1);
        }
        else
        {
            question << "Restore " << name << " to exactly what it held before the write";
            if (restore.saved)
                question << " at " << restore.saved->time;
            question << ".\n\nWhat changes back, as the unit will play it:\n"
                     << text (session.changeText()) << "\n\n";
        }

        // This names a folder from a complete 64-slot run; incomplete backups do not set it.
        const auto lastBackup = processor.getLastBackupFolder();
        question << "After the write the slot is read again and compared byte for byte.\n\n"
                 << (lastBackup.isNotEmpty() ? "Backup taken this session: " + lastBackup
                                             : juce::String ("No backup has been taken this session (\"backup\" makes one)."))
                 << "\n\nStop the unit's sequencer first.";

        setStatus ("Write to " + name + ": waiting for you to confirm...", false);

        // With no way to ask, the write counts as declined. The posted step is still needed to
        // finish the session and bring the state back to Idle.
        if (! confirm)
        {
            writeSession->cancel();
            post (&DeviceController::sessionStep);
            return;
        }

        ask ("Write to the TD-3-MO?", question, "Write", [] (DeviceController& controller, bool accepted)
             {
            // The answer comes later, so the session is looked up again and its phase checked. The
            // reference used above may no longer be valid by then, and a session that is not
            // waiting must not be confirmed.
            auto* current = controller.writeSession.get();
            if (current == nullptr || current->phase != SlotWriteSession::Phase::AwaitConfirm)
                return;
            if (accepted)
                current->confirm();
            else
                current->cancel();
            // A refusal needs the step as much as an acceptance: it leads to finishWriteSession,
            // which reports the outcome and ends the transfer.
            controller.post (&DeviceController::sessionStep); });
    }

    //==============================================================================
    // Finishing

    void DeviceController::finishWriteSession()
    {
        // Moved out first, so that writeSession is empty for late steps and events, and
        // startNextSendAllWrite can install the next session while this one is still being read.
        const auto session = std::move (writeSession);
        const auto unitSlot = session->group * 16 + session->pattern;
        const auto outcome = session->outcome;
        const auto success = succeeded (outcome);
        const auto verdict = text (session->verdictText());

        // After a verified write the unit holds the bytes sent; with nothing to do it holds those
        // read before. On other outcomes the old record stays, since neither is confirmed.
        if (success)
            processor.storeUnitDump (unitSlot, outcome == SlotWriteSession::Outcome::Verified ? session->toWrite : session->before);

        const auto memorySlot = pendingWriteMemorySlot;
        pendingWriteMemorySlot = -1;
        // Memory slot 5 written to unit slot 5 makes the two match, so the slot is marked as the
        // unit's. Written to unit slot 9 it says nothing about memory slot 9, which is left
        // unmarked. The value -1 comes from Send all, which writes like to like, or from a
        // restore, which the purpose check excludes.
        const auto sameSlot = memorySlot == unitSlot || ! juce::isPositiveAndBelow (memorySlot, UnitReadRun::slotCount);
        if (success && session->purpose == SlotWriteSession::Purpose::Write && sameSlot)
            processor.markSlotSource (unitSlot, unitOrigin);

        // These are the two outcomes after which the slot's content is in doubt and a restore
        // point is worth keeping.
        const auto unverified = outcome == SlotWriteSession::Outcome::Mismatch || outcome == SlotWriteSession::Outcome::Unknown;
        // A failed restore must not replace the point: its before bytes are the doubtful content,
        // and the good bytes would be lost. Empty before bytes offer nothing to put back.
        if (unverified && ! session->before.empty() && session->purpose != SlotWriteSession::Purpose::Restore)
            restore = { session->group, session->pattern, RestorePoint::Saved { session->before, juce::Time::getCurrentTime().formatted ("%H:%M:%S") } };
        else if (restore.saved && success && restore.group == session->group && restore.pattern == session->pattern)
            restore.saved.reset();

        if (state == DeviceRunState::SendAllWriting)
        {
            // The next session starts straight from here with the state still at SendAllWriting,
            // so no other transfer can slip in between two slots.
            if (success)
            {
                ++sendAllWritten;
                ++sendAllIndex;
                startNextSendAllWrite();
                return;
            }

            // The first slot that fails ends the run; the remaining slots of the list are not
            // sent.
            state = DeviceRunState::Idle;
            juce::String stopped;
            stopped << "Send all STOPPED at " << text (session->slotName()) << ": " << verdict << " " << sendAllWritten << " of "
                    << counted (sendAllSlots.size()) << " were written and verified before it.";
            if (restore.saved)
                stopped << " \"" << restoreButtonText() << "\" puts that slot back.";
            stopped << " The unit before: " << sendAllBackupFolder;
            setStatus (stopped, true);
            return;
        }

        state = DeviceRunState::Idle;
        auto line = verdict;
        if (restore.saved && ! success)
            line << " \"" << restoreButtonText() << "\" puts the slot back.";
        // Cancelling was the user's own choice, so it is reported without the error flag although
        // it is no success.
        setStatus (line, ! success && outcome != SlotWriteSession::Outcome::Cancelled);
    }

    //==============================================================================
    // Send all

    void DeviceController::sendAll()
    {
        if (! readyForTransfer())
            return;

        // Looked up before the run, so that 64 reads are not spent when there is nothing to send.
        // The loop ends at the first filled slot.
        bool anyFilled = false;
        for (int slot = 0; slot < UnitReadRun::slotCount && ! anyFilled; ++slot)
            anyFilled = processor.isSlotFilled (slot);
        if (! anyFilled)
        {
            setStatus ("Send all: no memory slot holds a pattern yet (read, load or edit one first). Nothing sent.", true);
            return;
        }

        // Cleared for the new run; compareForSendAll fills the list once the unit has been read.
        sendAllSlots.clear();
        sendAllIndex = 0;
        sendAllWritten = 0;

        // Nothing is written without the automatic backup, which always goes to the default place.
        const auto folder = newBackupFolderPath ("before_send_all_", {});
        // Found out before any request is sent, so the unit is not read for a backup that has
        // nowhere to go.
        if (folder == juce::File())
        {
            setStatus ("Send all stopped, nothing written: the automatic backup could not be saved: the documents folder could not be found.", true);
            return;
        }

        startRun (folder, DeviceRunState::SendAllReading);
    }

    // Called by finishRun once all 64 slots are read and the backup is saved. It lists the slots
    // to write in ascending order, which is also the order of the writes, and asks once for all of
    // them.
    void DeviceController::compareForSendAll()
    {
        sendAllSlots.clear();
        juce::StringArray labels;
        for (int slot = 0; slot < UnitReadRun::slotCount; ++slot)
        {
            // Slots never loaded or edited here are never sent, whatever the unit holds.
            if (! processor.isSlotFilled (slot))
                continue;

            const auto& dump = sendAllUnitDumps[static_cast<std::size_t> (slot)];
            const auto decoded = dump ? domain::decodePatternDump (dump->data(), dump->size()) : domain::DecodedPatternDump {};
            auto unitPattern = decoded.value ? decoded.value->pattern : domain::makeEmptyPattern();
            unitPattern.location = domain::PatternLocation { slot / 16, slot % 16 };

            // The memory side has its muted steps as rests, because that is what would be written:
            // a slot that differs from the unit by mutes alone is still sent. A unit dump that is
            // missing or does not decode cannot prove a match, so its slot is listed even when the
            // memory pattern is empty.
            if (decoded.value && unitPattern == processor.getSlotPatternWithMutes (slot))
                continue;
            sendAllSlots.push_back (slot);
            labels.add (slotName (slot));
        }

        if (sendAllSlots.empty())
        {
            setStatus ("Send all: the unit already holds every pattern in memory. Nothing written. (The unit as read is saved in " + sendAllBackupFolder + ".)", false);
            return;
        }

        const auto n = sendAllSlots.size();
        juce::String labelText;
        // With 16 slots all names appear; with 20 the first 16 are followed by ", and 4 more". The
        // labels are shortened, but sendAllSlots keeps the full list.
        if (n <= labelsListed)
        {
            labelText = labels.joinIntoString (", ");
        }
        else
        {
            labels.removeRange (static_cast<int> (labelsListed), labels.size());
            labelText = labels.joinIntoString (", ") + ", and " + counted (n - labelsListed) + " more";
        }

        juce::String question;
        question << "Write " << counted (n) << " pattern" << (n == 1 ? "" : "s") << " from the memory to the unit, each to its own slot:\n\n"
                 << labelText
                 << "\n\nThese slots differ from what the unit holds now; every other slot is left alone. Slots never loaded or edited here are "
                    "never sent.\n\nEach slot is read again just before its write, written, then read back and compared byte for byte. The first "
                    "one that does not match stops the run.\n\nThe unit as it was a moment ago is saved in:\n"
                 << sendAllBackupFolder << "\n\nStop the unit's sequencer first." << sendAllMutedNote() << sendAllBelowC1Note();

        setStatus ("Send all: " + counted (n) + " slot(s) differ. Waiting for you to confirm...", false);

        // Without a way to ask, nothing is written; the backup already saved stays where it is.
        if (! confirm)
        {
            sendAllSlots.clear();
            setStatus ("Send all cancelled. Nothing written.", false);
            return;
        }

        // The list waits in sendAllSlots while the question is open. The state is Idle meanwhile,
        // and it is the open question that makes readyForTransfer refuse other transfers.
        ask ("Send all to the TD-3-MO?", question, "Write " + counted (n), [] (DeviceController& controller, bool accepted)
             { controller.onSendAllAnswer (accepted); });
    }

    // Reads sendAllSlots, so it must be called after compareForSendAll has filled the list.
    juce::String DeviceController::sendAllMutedNote() const
    {
        juce::StringArray items;
        for (const auto slot : sendAllSlots)
            if (const auto muted = mutedStepsText (slot); muted.isNotEmpty())
                items.add (slotName (slot) + " (" + muted + ")");

        if (items.isEmpty())
            return {};
        return "\n\nMUTED STEPS are written as RESTS, as you hear them: " + items.joinIntoString ("; ") + ". On the unit those notes are gone; in Vantorel they stay, muted.";
    }

    juce::String DeviceController::sendAllBelowC1Note() const
    {
        int notes = 0, slots = 0;
        for (const auto slot : sendAllSlots)
        {
            const auto below = domain::countNotesBelowC1 (processor.getSlotPattern (slot));
            // Slots with 2, 0 and 5 such notes add up to 7 notes in 2 slots.
            notes += below;
            slots += below > 0 ? 1 : 0;
        }

        if (notes == 0)
            return {};
        return "\n\n" + juce::String (notes) + " note(s) in " + juce::String (slots) + " of these slots are below C1. SynthTribe does not go that low, and whether the unit stores and plays them as notes is UNKNOWN. "
                                                                                       "The read-backs will show whether it keeps the bytes.";
    }

    void DeviceController::onSendAllAnswer (bool accepted)
    {
        // The user may have closed a port, or started something else, while the question was open.
        if (! accepted || ! readyForTransfer())
        {
            sendAllSlots.clear();
            // The error flag follows the answer: a plain no is not an error, but a yes that could
            // not be carried out is.
            setStatus ("Send all cancelled. Nothing written.", accepted);
            return;
        }

        state = DeviceRunState::SendAllWriting;
        startNextSendAllWrite();
    }

    // Starts the session for the slot at sendAllIndex, or ends the run when the list is used up.
    // The first call comes from onSendAllAnswer, later ones from finishWriteSession after each
    // success.
    void DeviceController::startNextSendAllWrite()
    {
        const auto n = sendAllSlots.size();
        if (sendAllIndex < n)
        {
            // Memory slot s always goes to unit slot s.
            const auto slot = sendAllSlots[sendAllIndex];
            pendingWriteMemorySlot = -1;
            // The pattern is fetched when its own session starts, not when the question was asked.
            // The dump from the run tells the session what the unit held at that time.
            startWriteSession (std::make_unique<SlotWriteSession> (slot / 16, slot % 16, processor.getSlotPatternWithMutes (slot),
                                                                   sendAllUnitDumps[static_cast<std::size_t> (slot)]),
                               true);
            return;
        }

        // Reached when the index has passed the last slot. A failure would have ended the run in
        // finishWriteSession, and both counters rise together, so the two numbers in the line are
        // equal.
        state = DeviceRunState::Idle;
        setStatus ("Send all complete: " + juce::String (sendAllWritten) + " of " + counted (n) + " written and verified. The unit before: " + sendAllBackupFolder, false);
    }
}
