// The processor's slot memory and edit protocol: the only gate to the 64 pattern slots.
//
// Locking: getters take the main lock for the copy only; setters release it before marking the
// host dirty and broadcasting; composite operations take it once per step. The message thread is
// the only writer, so nothing comes between the steps. The histories are used on the message
// thread only, mostly outside the lock.
#include "processor/SlotMemory.h"

#include "domain/Mutes.h"
#include "domain/NoteEdits.h"
#include "processor/ScaleShift.h"

#include <cmath>
#include <type_traits>

using qarn::domain::Pattern;
using qarn::domain::ScaleSpec;
using qarn::domain::SlotEditState;

namespace
{
    // Splits a slot number into a group of 16 and a place in it: slot 37 gives { 2, 5 }, slot 63
    // gives { 3, 15 }. It checks no range, so callers pass a slot already known to be within 0-63.
    qarn::domain::PatternLocation locationOf (int slot) noexcept
    {
        return { slot / 16, slot % 16 };
    }

    // History texts are stored as UTF-8 std::string; undoText and redoText turn them back with
    // fromUTF8, so the two ends must keep the same encoding.
    std::string utf8 (const juce::String& text)
    {
        return text.toStdString();
    }
}

qarn::SlotMemory::SlotMemory (juce::CriticalSection& lock, SessionState& sessionState, HubNotices& hub,
                              const std::atomic<double>& position)
    : mainLock (lock),
      session (sessionState),
      notices (hub),
      playPosition (position)
{
}

std::size_t qarn::SlotMemory::clampedSlot (int slot) noexcept
{
    return static_cast<std::size_t> (juce::jlimit (0, qarn::slotCount - 1, slot));
}

//==============================================================================
// Reading

int qarn::SlotMemory::getCurrentSlot() const
{
    const juce::ScopedLock hold (mainLock);
    return session.currentSlot;
}

bool qarn::SlotMemory::isSlotFilled (int slot) const
{
    // Unlike the clamping getters, this one answers false for a slot out of range, so slot 64 does
    // not report the state of slot 63.
    if (! isSlot (slot))
        return false;
    const juce::ScopedLock hold (mainLock);
    return session.slotFilled[static_cast<std::size_t> (slot)];
}

Pattern qarn::SlotMemory::getEditedPattern() const
{
    const juce::ScopedLock hold (mainLock);
    return session.editedPattern;
}

Pattern qarn::SlotMemory::getSlotPattern (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    // For the current slot this equals the edited pattern, because setEditedPattern writes both
    // copies and selectSlot stores the edited one back on leaving. Mutes are not applied.
    return session.slots[clampedSlot (slot)];
}

// The caller holds the main lock. Shared by the getter and by slotDiffersFromSource, which needs
// the pattern and the source from the same moment.
Pattern qarn::SlotMemory::slotPatternWithMutesLocked (int slot) const
{
    const auto s = clampedSlot (slot);
    // The clamped number is compared, not the argument: with slot 63 current, a call for slot 99
    // reads the edited pattern too. The reference points into the session, so it is good only
    // while the lock is held.
    const auto& pattern = static_cast<int> (s) == session.currentSlot ? session.editedPattern : session.slots[s];
    return qarn::domain::restMutedSteps (pattern, session.muteMasks[s]);
}

Pattern qarn::SlotMemory::getSlotPatternWithMutes (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    return slotPatternWithMutesLocked (slot);
}

// The caller holds the main lock, so the bands, locks and mask belong to one moment.
SlotEditState qarn::SlotMemory::editStateOfLocked (int slot) const
{
    const auto s = clampedSlot (slot);
    SlotEditState state;
    state.octaveBands = session.octaveBands[s];
    state.locks = session.locks[s];
    state.muteMask = session.muteMasks[s];
    return state;
}

qarn::SlotMemory::CurrentSlot qarn::SlotMemory::currentSlotNow() const
{
    // One hold for all three parts. Separate getters could pair one slot's number with another
    // slot's pattern if the session changed between the calls, and the history steps built from
    // this would then go to the wrong slot.
    const juce::ScopedLock hold (mainLock);
    return { session.currentSlot, session.editedPattern, editStateOfLocked (session.currentSlot) };
}

SlotEditState qarn::SlotMemory::getSlotEditState() const
{
    const juce::ScopedLock hold (mainLock);
    return editStateOfLocked (session.currentSlot);
}

std::uint32_t qarn::SlotMemory::getMuteMask (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    return session.muteMasks[clampedSlot (slot)];
}

qarn::domain::StepLocks qarn::SlotMemory::getLocks (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    return session.locks[clampedSlot (slot)];
}

std::array<std::int8_t, 16> qarn::SlotMemory::getOctaveBands (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    return session.octaveBands[clampedSlot (slot)];
}

qarn::SlotScale qarn::SlotMemory::getSlotScale (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    return session.slotScales[clampedSlot (slot)];
}

std::optional<qarn::SlotSource> qarn::SlotMemory::getSlotSource (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    return session.slotSources[clampedSlot (slot)];
}

bool qarn::SlotMemory::getChangeAtEnd() const
{
    const juce::ScopedLock hold (mainLock);
    return session.changeAtEnd;
}

//==============================================================================
// Writing the edited pattern

void qarn::SlotMemory::publishEditedPatternLocked()
{
    // The audio thread plays what the unit would: the pattern with its mutes as rests.
    const auto current = static_cast<std::size_t> (session.currentSlot);
    // The muted steps become rests only in the published copy. The session keeps the notes under
    // the mutes, so clearing a mute brings them back.
    editedPatternBuffer.publish (qarn::domain::restMutedSteps (session.editedPattern, session.muteMasks[current]));
}

// The pattern is brought into its storable form and given the current slot's location before the
// comparison, so like is compared with like. An equal pattern returns early and leaves the filled
// flag as it was; setSlotPattern therefore sets that flag itself.
void qarn::SlotMemory::setEditedPattern (Pattern pattern)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        const auto current = session.currentSlot;
        pattern = qarn::storablePattern (pattern);
        pattern.location = locationOf (current);
        if (pattern == session.editedPattern)
            return;

        session.editedPattern = pattern;
        session.slots[static_cast<std::size_t> (current)] = pattern;
        session.slotFilled[static_cast<std::size_t> (current)] = true;
        publishEditedPatternLocked();
    }
    // Reached with the lock released, so whatever the notices set off does not run inside it.
    markHostDirty();
    broadcastChange();
}

void qarn::SlotMemory::editPattern (const Pattern& pattern, const juce::String& description)
{
    // The copy must be taken before the write. recordPatternChange then compares it with what was
    // really stored, so a difference that the storable form removes leaves no undo step.
    const auto before = getEditedPattern();
    setEditedPattern (pattern);
    recordPatternChange (before, description);
}

void qarn::SlotMemory::recordPatternChange (const Pattern& before, const juce::String& description)
{
    // A pending clear has to run before the push; left for later, it would wipe the step recorded
    // here along with the old ones.
    applyPendingHistoryClear();
    int current = 0;
    {
        const juce::ScopedLock hold (mainLock);
        if (session.editedPattern == before)
            return;
        current = session.currentSlot;
    }
    // The history receives the pattern from before the change; the present one is handed over when
    // undo is called.
    histories[static_cast<std::size_t> (current)].push (before, utf8 (description));
    broadcastChange();
}

// The setters below each take the lock and broadcast on their own. The values from before come
// from one copy made at the start, so the setters cannot alter what the undo step records.
void qarn::SlotMemory::applyEdit (const Pattern& pattern, const SlotEditState& state, const juce::String& description)
{
    applyPendingHistoryClear();
    const auto now = currentSlotNow();
    const auto current = now.slot;
    const auto& before = now.pattern;
    const auto& stateBefore = now.state;

    // Without the current slot's location, a pattern copied from another slot would count as
    // changed for its location alone.
    auto located = pattern;
    located.location = locationOf (current);
    if (located == before && state == stateBefore)
        return;

    setOctaveBands (current, state.octaveBands);
    setLocks (current, state.locks);
    setMuteMask (current, state.muteMask);
    setEditedPattern (pattern);
    // The old state goes into the same entry as the old pattern, so one undo brings back bands,
    // locks, mutes and notes together.
    histories[static_cast<std::size_t> (current)].push (before, utf8 (description), stateBefore);
    broadcastChange();
}

void qarn::SlotMemory::setSlotPattern (int slot, Pattern pattern, const juce::String& description)
{
    applyPendingHistoryClear();
    if (! isSlot (slot))
        return;

    const auto s = static_cast<std::size_t> (slot);
    // The same normal form and location that setEditedPattern gives, needed here because the
    // branch for other slots writes to the session directly and both branches compare against
    // stored patterns.
    pattern = qarn::storablePattern (pattern);
    pattern.location = locationOf (slot);

    bool isCurrent = false;
    std::uint32_t muteMask = 0;
    bool equalsEdited = false;
    {
        // The facts that choose the branch are copied in one hold, which ends before editPattern
        // or applyEdit is called, so their broadcasts run without the lock.
        const juce::ScopedLock hold (mainLock);
        isCurrent = slot == session.currentSlot;
        muteMask = session.muteMasks[s];
        equalsEdited = session.editedPattern == pattern;
    }

    if (isCurrent)
    {
        // With no mutes, a plain pattern step is enough. A pattern equal to the edited one also
        // goes this way: nothing changes, the mutes stay and no step is recorded.
        if (muteMask == 0 || equalsEdited)
        {
            editPattern (pattern, description);
        }
        else
        {
            // A pattern put into a muted slot comes without its mutes, in the same undo step.
            auto state = getSlotEditState();
            state.muteMask = 0;
            applyEdit (pattern, state, description);
        }

        // editPattern returns early for an equal pattern, so an empty slot given the pattern it
        // already holds would otherwise stay unfilled.
        const juce::ScopedLock hold (mainLock);
        session.slotFilled[s] = true;
        return;
    }

    {
        const juce::ScopedLock hold (mainLock);
        session.slotFilled[s] = true;
        // The filled flag is set before this return, so it takes effect even when the pattern is
        // the same. The mutes stay as they are in that case.
        if (session.slots[s] == pattern)
            return;

        if (session.muteMasks[s] != 0)
        {
            // The push must come before the mask is zeroed and the pattern overwritten, since both
            // old values are read from the session here.
            histories[s].push (session.slots[s], utf8 (description), editStateOfLocked (slot));
            session.muteMasks[s] = 0;
        }
        else
        {
            histories[s].push (session.slots[s], utf8 (description));
        }
        session.slots[s] = pattern;
    }
    // Nothing to publish: the audio thread plays only the current slot.
    markHostDirty();
    broadcastChange();
}

//==============================================================================
// Undo and redo

void qarn::SlotMemory::applyPendingHistoryClear()
{
    // The exchange reads and resets the flag in one step, so a request arriving from another
    // thread meanwhile is either served now or kept for the next call.
    if (historiesClearPending.exchange (false))
        for (auto& history : histories)
            history.clear();
}

// Does not apply a pending clear itself; the callers in this class do that first. The reference
// stays tied to the slot that was current at the call, even after a switch.
qarn::domain::PatternHistory& qarn::SlotMemory::currentHistory()
{
    return histories[static_cast<std::size_t> (getCurrentSlot())];
}

bool qarn::SlotMemory::undo()
{
    return stepThroughHistory (true);
}

bool qarn::SlotMemory::redo()
{
    return stepThroughHistory (false);
}

// Shared by undo and redo, which differ only in the side they read. The present pattern, state and
// context are handed to the history so that the opposite step can bring them back.
bool qarn::SlotMemory::stepThroughHistory (bool backwards)
{
    applyPendingHistoryClear();
    const auto now = currentSlotNow();
    auto& history = histories[static_cast<std::size_t> (now.slot)];
    // The last entry of the side is the one about to be used. Its context decides what must be
    // recorded of the present, so it is looked at before the history moves.
    const auto& side = backwards ? history.undoEntries() : history.redoEntries();
    // A step that gives back the slot's context takes the present one across.
    const auto present = side.empty() ? nullptr : presentContextLike (now.slot, side.back().context.get());
    const auto restore = backwards ? history.undo (now.pattern, now.state, present) : history.redo (now.pattern, now.state, present);
    if (! restore)
        return false;

    // A step recorded without an edit state leaves bands, locks and mutes alone here. A scale step
    // is such a case: its bands travel in the context, which the next call gives back.
    applySlotEditState (restore->state);
    restoreSlotContext (now.slot, restore->context.get());
    setEditedPattern (restore->pattern);
    // The setters stay silent when nothing differs, so this broadcast makes sure the changed undo
    // and redo texts are announced.
    broadcastChange();
    return true;
}

juce::String qarn::SlotMemory::undoText()
{
    // Asking for a text also applies a pending clear, otherwise the text could name a step from
    // before a state restore. This is why the four query methods are not const.
    applyPendingHistoryClear();
    return juce::String::fromUTF8 (currentHistory().undoText().c_str());
}

juce::String qarn::SlotMemory::redoText()
{
    applyPendingHistoryClear();
    return juce::String::fromUTF8 (currentHistory().redoText().c_str());
}

bool qarn::SlotMemory::canUndo()
{
    // The clear comes first so that the answer agrees with what undo would do if called next.
    applyPendingHistoryClear();
    return ! currentHistory().undoEntries().empty();
}

bool qarn::SlotMemory::canRedo()
{
    applyPendingHistoryClear();
    return ! currentHistory().redoEntries().empty();
}

//==============================================================================
// Per-slot context

template <typename Value>
void qarn::SlotMemory::storeSlotValue (int slot, std::array<Value, qarn::slotCount> qarn::SessionState::*field,
                                       const Value& value)
{
    // The common path of the per-slot setters. They pass the value already in storable form, so
    // the comparison below is made against what a store would keep.
    if (! isSlot (slot))
        return;
    {
        const juce::ScopedLock hold (mainLock);
        // The member pointer selects the per-slot array. Its later comparison with muteMasks sits
        // behind a compile-time type test, because member pointers of different types cannot be
        // compared and the other instantiations would not build.
        auto& stored = (session.*field)[static_cast<std::size_t> (slot)];
        if (stored == value)
            return;
        stored = value;
        // The audio thread plays the current slot with its mutes.
        if constexpr (std::is_same_v<Value, std::uint32_t>)
            if (field == &qarn::SessionState::muteMasks && slot == session.currentSlot)
                publishEditedPatternLocked();
    }
    markHostDirty();
    broadcastChange();
}

void qarn::SlotMemory::setMuteMask (int slot, std::uint32_t mask)
{
    // For the current slot this also republishes the pattern, so a mute is heard without a write
    // to the pattern itself.
    storeSlotValue (slot, &qarn::SessionState::muteMasks, qarn::storableStepMask (mask));
}

void qarn::SlotMemory::setMuteMaskUndoable (std::uint32_t previous, const juce::String& description)
{
    applyPendingHistoryClear();
    auto now = currentSlotNow();
    if (now.state.muteMask == previous)
        return;
    // The state from before is rebuilt by putting the old mask into a copy of the present state.
    // That holds as long as nothing but the mask changed since, so record the step right after the
    // mute change.
    now.state.muteMask = previous;
    histories[static_cast<std::size_t> (now.slot)].push (now.pattern, utf8 (description), now.state);
    broadcastChange();
}

void qarn::SlotMemory::setLocks (int slot, const qarn::domain::StepLocks& stepLocks)
{
    storeSlotValue (slot, &qarn::SessionState::locks, qarn::storableLocks (stepLocks));
}

void qarn::SlotMemory::setOctaveBands (int slot, const std::array<std::int8_t, 16>& bands)
{
    storeSlotValue (slot, &qarn::SessionState::octaveBands, qarn::storableBands (bands));
}

void qarn::SlotMemory::setSlotScale (int slot, const qarn::SlotScale& scale)
{
    storeSlotValue (slot, &qarn::SessionState::slotScales, qarn::storableScale (scale));
}

void qarn::SlotMemory::applySlotEditState (const std::optional<SlotEditState>& state)
{
    if (! state)
        return;
    // The slot is read once, so the three writes go to the same one.
    const auto current = getCurrentSlot();
    setOctaveBands (current, state->octaveBands);
    setLocks (current, state->locks);
    setMuteMask (current, state->muteMask);
}

//==============================================================================
// Sources, unit copies and carried bytes

void qarn::SlotMemory::setSlotSource (int slot, const std::optional<qarn::SlotSource>& source)
{
    // Only the unit and a file are origins a saved session can name.
    if (source && source->origin != qarn::SlotOrigin::unit && source->origin != qarn::SlotOrigin::file)
        return;
    // An absent source passes the origin test and clears the stored one. The pattern inside is put
    // into storable form like the slot patterns, so that slotDiffersFromSource compares equals.
    auto stored = source;
    if (stored)
        stored->pattern = qarn::storablePattern (stored->pattern);
    storeSlotValue (slot, &qarn::SessionState::slotSources, stored);
}

void qarn::SlotMemory::markSlotSource (int slot, SlotOrigin origin)
{
    if (! isSlot (slot))
        return;
    // The recorded pattern has its mutes as rests, the same form slotDiffersFromSource builds for
    // its comparison. A mute changed later therefore counts as a difference when it silences a
    // note.
    if (origin == qarn::SlotOrigin::none)
        setSlotSource (slot, std::nullopt);
    else
        setSlotSource (slot, qarn::SlotSource { origin, getSlotPatternWithMutes (slot) });
}

// A slot without a source has nothing to differ from and answers false. The lock is held to the
// end because source refers into the session.
bool qarn::SlotMemory::slotDiffersFromSource (int slot) const
{
    const juce::ScopedLock hold (mainLock);
    const auto& source = session.slotSources[clampedSlot (slot)];
    if (! source || source->origin == qarn::SlotOrigin::none)
        return false;

    const auto now = slotPatternWithMutesLocked (slot);
    return now.entries != source->pattern.entries || now.stepCount != source->pattern.stepCount || now.triplet != source->pattern.triplet;
}

void qarn::SlotMemory::storeUnitDump (int slot, std::vector<std::uint8_t> bytes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isSlot (slot))
        return;

    const auto s = static_cast<std::size_t> (slot);
    // Decoding must come before the move below, which takes the bytes away.
    const auto decoded = qarn::domain::decodePatternDump (bytes.data(), bytes.size());
    unitDumps[s] = std::move (bytes);
    if (decoded.value)
    {
        // The copy takes the location of the slot it is kept for, because slotMatchesUnitCopy
        // compares whole patterns and a different location would make equal notes a mismatch.
        auto copy = decoded.value->pattern;
        copy.location = locationOf (slot);
        unitCopies[s] = copy;
    }
    else
    {
        // An older copy would no longer belong to the bytes just stored.
        unitCopies[s].reset();
    }
    // Broadcast without marking the host dirty, as dumps and copies are not part of the saved
    // session.
    broadcastChange();
}

std::optional<bool> qarn::SlotMemory::slotMatchesUnitCopy (int slot) const
{
    if (! isSlot (slot))
        return std::nullopt;
    const auto& copy = unitCopies[static_cast<std::size_t> (slot)];
    if (! copy)
        return std::nullopt;
    // The mutes are applied first, so a slot whose muted steps are rests on the unit counts as
    // matching.
    return *copy == getSlotPatternWithMutes (slot);
}

std::optional<std::vector<std::uint8_t>> qarn::SlotMemory::unitDumpOf (int slot) const
{
    return unitDumps[clampedSlot (slot)];
}

// Drops the header texts as well, so a caller that wants both must call setSeqHeaderTexts after
// this, not before.
void qarn::SlotMemory::setSlotCarriedBytes (int slot, const qarn::domain::CarriedDumpBytes& bytes)
{
    if (! isSlot (slot))
        return;
    slotCarriedBytes[static_cast<std::size_t> (slot)] = bytes;
    seqHeaderTexts[static_cast<std::size_t> (slot)].reset();
}

void qarn::SlotMemory::setCurrentSlotCarriedBytes (const qarn::domain::CarriedDumpBytes& bytes)
{
    setSlotCarriedBytes (getCurrentSlot(), bytes);
}

void qarn::SlotMemory::clearSlotCarriedBytes (int slot)
{
    if (! isSlot (slot))
        return;
    // Bytes and header texts describe the same loaded pattern, so they are forgotten together.
    slotCarriedBytes[static_cast<std::size_t> (slot)].reset();
    seqHeaderTexts[static_cast<std::size_t> (slot)].reset();
}

std::optional<qarn::domain::CarriedDumpBytes> qarn::SlotMemory::getSlotCarriedBytes (int slot) const
{
    return slotCarriedBytes[clampedSlot (slot)];
}

void qarn::SlotMemory::setSeqHeaderTexts (int slot, const std::optional<SeqHeaderTexts>& texts)
{
    if (isSlot (slot))
        seqHeaderTexts[static_cast<std::size_t> (slot)] = texts;
}

std::optional<qarn::SlotMemory::SeqHeaderTexts> qarn::SlotMemory::getSeqHeaderTexts (int slot) const
{
    return seqHeaderTexts[clampedSlot (slot)];
}

//==============================================================================
// Slot selection

void qarn::SlotMemory::selectSlot (int slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isSlot (slot))
        return;
    {
        const juce::ScopedLock hold (mainLock);
        const auto leaving = session.currentSlot;
        if (slot == leaving)
            return;

        // Called while the session still names the old slot. It runs under the main lock, so the
        // implementation must not wait for a thread that needs that lock.
        if (slotSwitch != nullptr)
            slotSwitch->leavingSlotLocked (leaving);

        // The order matters: the edited pattern is stored under the old number, then the number
        // changes, then the new pattern is loaded. Publishing comes last, because it reads the
        // mute mask through the current slot number.
        session.slots[static_cast<std::size_t> (leaving)] = session.editedPattern;
        session.currentSlot = slot;
        session.editedPattern = session.slots[static_cast<std::size_t> (slot)];
        publishEditedPatternLocked();
    }
    markHostDirty();
    broadcastChange();
    // Runs after the lock is released and the change is broadcast, so the listener can call the
    // locking getters and setters and finds the new slot in place.
    if (slotSwitch != nullptr)
        slotSwitch->arrivedAtSlot (slot);
}

void qarn::SlotMemory::writeQueuedChange (const qarn::QueuedSlotChange& change)
{
    const juce::ScopedLock hold (mainLock);   // publications never interleave
    queuedChangeBuffer.publish (change);
}

void qarn::SlotMemory::requestSlot (int slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isSlot (slot))
        return;

    // Negative means the pattern is not playing, and then there is no end to wait for.
    const auto position = playPosition.load();
    bool atEnd = false;
    int current = 0;
    {
        const juce::ScopedLock hold (mainLock);
        atEnd = session.changeAtEnd;
        current = session.currentSlot;
    }

    // With change-at-end on, position 5.0 and slot 3 current, a request for slot 7 is queued. A
    // request for slot 3, or one made at position -1, falls through and takes effect at once.
    if (atEnd && position >= 0.0 && slot != current)
    {
        // The new serial makes the audio thread see a fresh request even when the same slot is
        // asked for twice. The pattern is copied now, with its mutes, so that thread needs no
        // access to the session at the switch.
        ++queueSerial;
        writeQueuedChange ({ queueSerial, slot, getSlotPatternWithMutes (slot) });
        queuedSlot = slot;
        broadcastChange();
        return;
    }

    // The queued change is withdrawn before the switch; left in the buffer, it could still move
    // the audio thread to the older choice at the pattern's end.
    cancelQueuedSlotChange();
    selectSlot (slot);
}

void qarn::SlotMemory::cancelQueuedSlotChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (queuedSlot == -1)
        return;
    // A published change cannot be taken back, so a newer one with slot -1 replaces it.
    // waitingChange marks that as seen and does not use its empty pattern.
    ++queueSerial;
    writeQueuedChange ({ queueSerial, -1, qarn::domain::makeEmptyPattern() });
    queuedSlot = -1;
    broadcastChange();
}

void qarn::SlotMemory::setChangeAtEnd (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock hold (mainLock);
        if (session.changeAtEnd == on)
            return;
        session.changeAtEnd = on;
    }
    if (! on && queuedSlot != -1)
    {
        // Cancelling resets queuedSlot to -1, so the number is saved first. Turning the option off
        // thus carries out the waiting change at once instead of dropping it.
        const auto waiting = queuedSlot;
        cancelQueuedSlotChange();
        selectSlot (waiting);
    }
    markHostDirty();
    broadcastChange();
}

void qarn::SlotMemory::takeQueuedSlotChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The audio thread writes takenSlot before takenSerial.
    const auto taken = takenSerial.load (std::memory_order_acquire);
    // Comparing with the last serial handled makes the pump act once per switch, however often it
    // runs. The acquire load pairs with the release store in switchToQueuedChange, so takenSlot
    // belongs to this serial or a later one.
    if (taken != pumpTakenSerial)
    {
        pumpTakenSerial = taken;
        // If the audio thread took serial 4 while the user already asked again as serial 5, the
        // numbers differ and request 5 keeps waiting.
        if (taken == queueSerial)
            queuedSlot = -1;   // a newer request stays queued
        // The slot's publication ends the audio thread's adopted pattern, without a gap.
        selectSlot (takenSlot.load (std::memory_order_relaxed));
        broadcastChange();
    }
    else if (queuedSlot != -1 && playPosition.load() < 0.0)
    {
        // The pattern stopped before its end came.
        const auto waiting = queuedSlot;
        // Cancelled first so that the stale request is not still in the buffer when playback
        // starts again.
        cancelQueuedSlotChange();
        selectSlot (waiting);
    }
}

//==============================================================================
// Scale change of the current slot

void qarn::SlotMemory::applyScaleChange (const ScaleSpec& from, const ScaleSpec& to, bool transpose, bool fit,
                                         const juce::String& description, const std::optional<ScaleRecord>& replaced)
{
    applyPendingHistoryClear();
    // Zero when no transposing is wanted or the roots agree; the steps below then leave the notes'
    // pitch to the fit alone.
    const auto shift = transpose && from.root != to.root ? qarn::shortestShift (from.root, to.root) : 0;
    const auto before = currentSlotNow();

    if (from.root != to.root)
    {
        // Each band keeps its absolute register, moved by the shift.
        auto bands = before.state.octaveBands;
        for (auto& band : bands)
        {
            if (band == qarn::domain::unsetOctaveBand)
                continue;
            // From root 0 to root 6 without a shift, band 1 gives 6 / 12 = 0.5 and becomes 0,
            // while band 2 gives 18 / 12 = 1.5 and becomes 2. If the shift equals the difference
            // of the roots, the two cancel and the band stays as it was.
            const auto moved = static_cast<float> (12 * band + from.root + shift - to.root) / 12.0f;
            const auto rounded = static_cast<int> (std::nearbyint (moved));   // halves to even
            // Limited to what std::int8_t can hold, so the cast does not wrap.
            band = static_cast<std::int8_t> (juce::jlimit (-128, 127, rounded));
        }
        setOctaveBands (before.slot, bands);
    }

    auto pattern = before.pattern;
    // Transposing comes before fitting, so the notes are folded into the new scale from where the
    // new root puts them.
    if (shift != 0)
        pattern = qarn::domain::transposeAll (pattern, shift);
    // A scale with none of its low twelve bits set gives no note to fold onto, so fitting is
    // skipped.
    if (fit && (to.mask & 0x0fffu) != 0)
        pattern = qarn::domain::fitToScale (pattern, to);
    // The notes were not touched, so there is no step to record; re-based bands stay in place.
    if (shift == 0 && ! fit)
        return;

    setEditedPattern (pattern);
    // Read back from the store, so notes that already fitted, or changes lost in the storable
    // form, leave no step.
    if (getEditedPattern() == before.pattern)
        return;
    // The bands and the scale the change found come back with the notes, so the line never sits
    // in other octave rows or outside the scale shown.
    histories[static_cast<std::size_t> (before.slot)].push (before.pattern, utf8 (description), std::nullopt,
                                                            scaleContextOf (before.state.octaveBands, replaced));
    broadcastChange();
}

//==============================================================================
// Audio side of the two buffers

const Pattern& qarn::SlotMemory::takePlayedPattern() noexcept
{
    // Fetches a new publication first, so the count compared below includes it. The caller gets a
    // reference, not a copy, and should use it within the block.
    editedPatternBuffer.takeNewest();
    // A switched-to pattern plays until the message thread publishes the slot it belongs to.
    if (playingAdopted && editedPatternBuffer.publications() != adoptedAtCount)
        playingAdopted = false;
    return playingAdopted ? adoptedPattern : editedPatternBuffer.current();
}

// A waiting change is not marked as seen here, so it is returned again in later blocks until
// switchToQueuedChange takes it or a newer one replaces it.
const qarn::QueuedSlotChange* qarn::SlotMemory::waitingChange() noexcept
{
    queuedChangeBuffer.takeNewest();
    const auto& entry = queuedChangeBuffer.current();
    if (entry.serial == audioSeenSerial)
        return nullptr;
    if (entry.slot < 0)
    {
        audioSeenSerial = entry.serial;   // a cancellation: nothing to switch
        return nullptr;
    }
    return &entry;
}

const Pattern& qarn::SlotMemory::switchToQueuedChange (const qarn::QueuedSlotChange& change) noexcept
{
    // Copied, because the buffer's entry can be replaced by the next fetch while this pattern is
    // still playing.
    adoptedPattern = change.pattern;
    playingAdopted = true;
    // Remembers the count at the switch: taken at 12, the adopted pattern plays on while the count
    // is 12 and gives way once it moves.
    adoptedAtCount = editedPatternBuffer.publications();
    // From here waitingChange treats this change as done, so it is not switched to again at the
    // next pattern end.
    audioSeenSerial = change.serial;
    // The slot is written before the serial, whose release store makes it visible. In the other
    // order the pump could see the new serial and select the previous slot.
    takenSlot.store (change.slot, std::memory_order_relaxed);
    takenSerial.store (change.serial, std::memory_order_release);
    return adoptedPattern;
}
