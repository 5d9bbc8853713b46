// The tools' settings, the scale in force for the current slot and the per-slot scale with its
// unset state.
//
// Locking: the main lock guards the session, followRootFrom and lastScaleInForce. Pattern and
// band changes go through the slot memory's applyScaleChange, editPattern, setOctaveBands and
// setSlotScale with the lock released; they take it themselves.
#include "processor/ToolScales.h"

#include "domain/NoteEdits.h"
#include "processor/ScaleShift.h"

using qarn::scaleOf;
using qarn::domain::Pattern;
using qarn::domain::ScaleSpec;
using qarn::domain::ToolSettings;

namespace
{
    // Writes only the root and the mask; the global, follow and fit switches in the settings stay
    // as they are.
    void setScaleOf (ToolSettings& tools, const ScaleSpec& scale) noexcept
    {
        tools.scaleRoot = scale.root;
        tools.scaleMask = scale.mask;
    }

    juce::String noteName (int root)
    {
        return juce::String (qarn::domain::pitchClassName (root));
    }

    std::array<std::int8_t, 16> unsetBands()
    {
        std::array<std::int8_t, 16> bands {};
        bands.fill (qarn::domain::unsetOctaveBand);
        return bands;
    }
}

qarn::ToolScales::ToolScales (juce::CriticalSection& lock, SessionState& sessionState, HubNotices& hub, SlotMemory& slotMemory,
                              std::function<bool()> asks)
    : mainLock (lock),
      session (sessionState),
      notices (hub),
      slots (slotMemory),
      asksAboutUnsetScales (std::move (asks))
{
    // -1 means that no earlier root is remembered for the slot. 0 cannot serve, as it is a valid
    // root.
    followRootFrom.fill (-1);
}

qarn::SlotScale qarn::ToolScales::ownScaleFor (const ScaleSpec& scale)
{
    // All twelve notes on C reads the same as no scale, and is stored as none.
    return scale == qarn::allNotesScale ? qarn::SlotScale {} : qarn::SlotScale { scale };
}

// The scale in the result is the one in force, which may be the slot's own or a remembered one,
// and not the global scale the session stores. setToolSettings relies on this when it compares a
// wanted scale with the one in force.
ToolSettings qarn::ToolScales::getToolSettings() const
{
    const juce::ScopedLock hold (mainLock);
    auto tools = session.toolSettings;
    setScaleOf (tools, scaleInForceLocked());
    return tools;
}

// Works in two stages. Under the lock it compares the wanted settings with the stored ones, writes
// the session and notes which note changes are due; after releasing the lock it has the slot
// memory carry those out. The scale records are taken before the fields they cover are
// overwritten, so that a step can give the old scale back.
void qarn::ToolScales::setToolSettings (const ToolSettings& wanted)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wantedScale = scaleOf (wanted);
    ScaleSpec inForce;
    int shift = 0;
    bool rootChanged = false;
    bool fitDue = false;
    bool snapDue = false;
    int followTarget = -1;
    SlotMemory::ScaleRecord replaced;
    SlotMemory::ScaleRecord followReplaced;
    {
        const juce::ScopedLock hold (mainLock);
        const auto stored = session.toolSettings;
        inForce = scaleInForceLocked();
        const auto slot = SlotMemory::clampedSlot (session.currentSlot);
        const auto unset = isScaleUnsetLocked (session.currentSlot);
        auto keep = wanted;
        bool ownScaleChanged = false;

        if (wanted.scaleGlobal != stored.scaleGlobal)
        {
            // Switching the global scale on adopts the scale in force; switching it off brings the
            // slot's own scale back. Neither moves a note.
            setScaleOf (keep, wanted.scaleGlobal ? inForce : scaleOf (stored));
        }
        else if (wantedScale == inForce)
        {
            // The wanted settings carry the scale in force, which may be the slot's own. Storing
            // it would overwrite the global scale that waits in the session, so the stored one is
            // put back.
            setScaleOf (keep, scaleOf (stored));
        }
        else
        {
            // Taken before the slot's scale or its remembered root changes. The flag tells
            // giveBackScale whether the global scale has to be returned as well.
            replaced = scaleRecordLocked (session.currentSlot, wanted.scaleGlobal);
            if (! wanted.scaleGlobal)
            {
                const auto own = ownScaleFor (wantedScale);
                ownScaleChanged = session.slotScales[slot] != own;
                session.slotScales[slot] = own;
                // The new scale went to the slot, so the session's global scale stays untouched.
                setScaleOf (keep, scaleOf (stored));
            }

            rootChanged = wantedScale.root != inForce.root;
            if (rootChanged && wanted.rootTransposes)
                shift = qarn::shortestShift (inForce.root, wantedScale.root);
            // When the notes follow the root, a new root alone leaves nothing to fit. From root 0
            // to root 2 with the same mask, fitting is due only if rootTransposes is off; a new
            // mask makes it due either way.
            fitDue = wanted.fitNotes && (wantedScale.mask != inForce.mask || (rootChanged && ! wanted.rootTransposes));

            if (rootChanged)
            {
                // Without follow root the first root the pattern was written on is remembered, so
                // that switching follow root on later can still move it.
                if (wanted.rootTransposes)
                    followRootFrom[slot] = -1;
                else if (followRootFrom[slot] < 0)
                    followRootFrom[slot] = inForce.root;
            }
        }

        if (wanted.rootTransposes && ! stored.rootTransposes)
        {
            // Recorded before the remembered root is cleared below, so that undoing the follow
            // step can bring that root back too.
            followReplaced = scaleRecordLocked (session.currentSlot, false);
            const auto from = followRootFrom[slot];
            if (from >= 0 && from != inForce.root && ! unset)
                followTarget = from;
            followRootFrom[slot] = -1;
        }

        // Switching fitting on snaps the notes at once, but not in an unset slot, whose scale is
        // still an open question.
        snapDue = wanted.fitNotes && ! stored.fitNotes && ! unset;

        // Nothing to store and no notes to move: returning here keeps the host from being marked
        // dirty and the listeners from being called for nothing.
        if (keep == stored && ! ownScaleChanged && ! fitDue && shift == 0)
            return;

        session.toolSettings = keep;
        if (! unset)
            lastScaleInForce = scaleInForceLocked();
    }
    markHostDirty();
    broadcastChange();

    // A changed root is passed on even when nothing is transposed or fitted; both flags are then
    // false. Both scales carry the wanted mask, so they differ at most in their root.
    if (rootChanged || fitDue)
        slots.applyScaleChange ({ inForce.root, wanted.scaleMask }, wantedScale, shift != 0, fitDue,
                                shift != 0 ? "Transpose to the new root" : "Fit notes to scale", replaced);

    // If a fit was due, the call above already fitted the notes to the new scale. Here the scale
    // is the same on both sides, so nothing is transposed.
    if (snapDue && ! fitDue)
    {
        const auto now = scaleOf (getToolSettings());
        slots.applyScaleChange (now, now, false, true, "Snap to scale", currentScaleRecord());
    }

    // The pattern was written on the remembered root while follow root was off. If that was 0 and
    // the root is now 7, the notes move from 0 to 7.
    if (followTarget >= 0)
    {
        const auto now = scaleOf (getToolSettings());
        slots.applyScaleChange ({ followTarget, now.mask }, now, true, false,
                                "Follow root: " + noteName (followTarget) + " to " + noteName (now.root), followReplaced);
    }
}

// Moves the notes from the given root to the present one without changing the scale, whatever the
// follow switch says. The remembered root is forgotten even if both roots are equal and no note
// moves.
void qarn::ToolScales::shiftRoot (int from)
{
    JUCE_ASSERT_MESSAGE_THREAD
    from = juce::jlimit (0, 11, from);
    ScaleSpec now;
    SlotMemory::ScaleRecord replaced;
    {
        const juce::ScopedLock hold (mainLock);
        now = scaleInForceLocked();
        replaced = scaleRecordLocked (session.currentSlot, false);
        followRootFrom[SlotMemory::clampedSlot (session.currentSlot)] = -1;
    }
    if (from != now.root)
        slots.applyScaleChange ({ from, now.mask }, now, true, false, "Shift from " + noteName (from) + " to " + noteName (now.root),
                                replaced);
}

bool qarn::ToolScales::isSlotScaleUnset (int slot) const
{
    // The check has to come first: isScaleUnsetLocked clamps its slot and would answer an invalid
    // number with another slot's state.
    if (! SlotMemory::isSlot (slot))
        return false;
    const juce::ScopedLock hold (mainLock);
    return isScaleUnsetLocked (slot);
}

void qarn::ToolScales::setSlotScaleUnset (int slot, bool unset)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! SlotMemory::isSlot (slot))
        return;
    {
        const juce::ScopedLock hold (mainLock);
        if (isScaleUnsetLocked (slot) == unset)
            return;
        storeScaleUnsetLocked (slot, unset);
    }
    markHostDirty();
    broadcastChange();
}

void qarn::ToolScales::adoptSlotScale (int slot, const qarn::SlotScale& scale, bool scaleUnknown,
                                       const std::array<std::int8_t, 16>& bands)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! SlotMemory::isSlot (slot))
        return;

    ScaleSpec inForce;
    {
        const juce::ScopedLock hold (mainLock);
        followRootFrom[static_cast<std::size_t> (slot)] = -1;
        inForce = scaleInForceLocked();
        // The slot is about to lose its own scale. Remembered now, the old scale stays on show
        // while the question is open; read later, it would come out as all notes.
        if (scaleUnknown && slot == session.currentSlot && ! isScaleUnsetLocked (slot))
            lastScaleInForce = inForce;
    }

    if (! scaleUnknown)
    {
        slots.setSlotScale (slot, scale);
        slots.setOctaveBands (slot, bands);
        setSlotScaleUnset (slot, false);
        return;
    }

    // With asking on, the slot is left without a scale and marked unset until answerUnsetScale or
    // settleUnsetSlots resolves it. With asking off, it takes the scale that was in force on
    // entry, which is the current slot's even if another slot is being filled.
    if (asksAboutUnsetScales())
    {
        slots.setSlotScale (slot, {});
        slots.setOctaveBands (slot, bands);
        setSlotScaleUnset (slot, true);
        return;
    }

    slots.setSlotScale (slot, ownScaleFor (inForce));
    slots.setOctaveBands (slot, bands);
    setSlotScaleUnset (slot, false);
}

void qarn::ToolScales::resetSlotScale (int slot, const Pattern& pattern)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! SlotMemory::isSlot (slot))
        return;

    const auto spans = qarn::domain::noteSpans (pattern);
    // A span that starts with a tie does not count as a note, so a pattern holding only such spans
    // is treated as empty and raises no question.
    const auto hasNotes = std::any_of (spans.begin(), spans.end(), [] (const auto& span)
                                       { return ! span.startsWithTie; });

    ScaleSpec inForce;
    {
        const juce::ScopedLock hold (mainLock);
        // Read before the slot's scale is emptied below; afterwards the current slot could only
        // report all notes.
        inForce = scaleInForceLocked();
        if (slot == session.currentSlot && ! isScaleUnsetLocked (slot))
            lastScaleInForce = inForce;
    }

    slots.setSlotScale (slot, {});
    slots.setOctaveBands (slot, unsetBands());
    {
        const juce::ScopedLock hold (mainLock);
        followRootFrom[static_cast<std::size_t> (slot)] = -1;
    }

    // "askUnsetScale" off: the pattern takes the scale in force.
    if (hasNotes && ! asksAboutUnsetScales())
    {
        slots.setSlotScale (slot, ownScaleFor (inForce));
        setSlotScaleUnset (slot, false);
        return;
    }
    // An empty pattern ends up with no scale and no question. One with notes gets here only when
    // asking is on, and is marked unset.
    setSlotScaleUnset (slot, hasNotes);
}

// The scale is read while the slot is still unset, then stored as its own, and only then is the
// mark removed. With keepNotes it ends there and no note changes; the root matters only for
// onRoot.
void qarn::ToolScales::answerUnsetScale (UnsetScaleAnswer answer, int root)
{
    JUCE_ASSERT_MESSAGE_THREAD
    int current = 0;
    SlotMemory::ScaleRecord replaced;
    {
        const juce::ScopedLock hold (mainLock);
        current = session.currentSlot;
        if (! isScaleUnsetLocked (current))
            return;
        // Undoing the answer's step asks the question again.
        replaced = scaleRecordLocked (current, false);
    }

    // For an unset slot the scale in force is the one the tools showed meanwhile.
    const auto tools = getToolSettings();
    const auto scale = scaleOf (tools);
    slots.setSlotScale (current, ownScaleFor (scale));
    setSlotScaleUnset (current, false);

    if (answer == UnsetScaleAnswer::onRoot)
    {
        const auto r = juce::jlimit (0, 11, root);
        // The answer names the root the notes were written on. With root 0 answered and root 2 in
        // force, the notes go from 0 to 2 if the follow switch is on, and are fitted if the fit
        // switch is on.
        slots.applyScaleChange ({ r, tools.scaleMask }, scale, tools.rootTransposes, tools.fitNotes,
                                "Root " + noteName (r) + ": to the scale", replaced);
    }
    else if (answer == UnsetScaleAnswer::fitNotes)
    {
        slots.applyScaleChange (scale, scale, false, tools.fitNotes, "Fit notes to scale", replaced);
    }
}

void qarn::ToolScales::storeScaleUnsetLocked (int slot, bool unset)
{
    // While the current slot is unset the tools show the scale that was in force before.
    if (unset && slot == session.currentSlot && ! lastScaleInForce)
        lastScaleInForce = scaleInForceLocked();

    // One bit per slot: slot 3 is the value 8. The slot is not clamped here, so callers must have
    // checked it.
    const auto bit = std::uint64_t { 1 } << slot;
    session.scaleUnsetSlots = unset ? (session.scaleUnsetSlots | bit) : (session.scaleUnsetSlots & ~bit);
}

bool qarn::ToolScales::isScaleUnsetLocked (int slot) const noexcept
{
    return ((session.scaleUnsetSlots >> SlotMemory::clampedSlot (slot)) & 1u) != 0;
}

// The first match wins: the global scale, then for an unset slot the remembered scale, then the
// slot's own, then all notes. The global scale thus applies even to an unset slot.
ScaleSpec qarn::ToolScales::scaleInForceLocked() const
{
    const auto& tools = session.toolSettings;
    if (tools.scaleGlobal)
        return qarn::scaleOf (tools);
    if (isScaleUnsetLocked (session.currentSlot) && lastScaleInForce)
        return *lastScaleInForce;
    if (const auto& own = session.slotScales[SlotMemory::clampedSlot (session.currentSlot)])
        return *own;
    return qarn::allNotesScale;
}

void qarn::ToolScales::bringSlotToGlobalScale (int slot)
{
    qarn::domain::ToolSettings tools;
    SlotMemory::ScaleRecord replaced;
    {
        const juce::ScopedLock hold (mainLock);
        tools = session.toolSettings;
        replaced = scaleRecordLocked (slot, false);
    }
    const auto& own = replaced.own;
    const auto unset = replaced.unset;
    if (! tools.scaleGlobal || ! (tools.fitNotes || tools.rootTransposes) || unset)
        return;

    const auto old = own.value_or (qarn::allNotesScale);   // a slot without a scale counts as all notes
    const auto global = qarn::scaleOf (tools);
    if (old == global)
        return;

    // Storing the global scale as the slot's own makes the next arrival find both equal and return
    // early, so the notes are not moved twice.
    slots.setSlotScale (slot, ownScaleFor (global));
    // Fitting is skipped when transposing alone does the job. With equal masks and roots 0 and 7,
    // it is needed only if rootTransposes is off.
    const auto fit = tools.fitNotes && ! (old.mask == global.mask && (old.root == global.root || tools.rootTransposes));
    slots.applyScaleChange (old, global, tools.rootTransposes, fit, "To the global scale", replaced);
}

void qarn::ToolScales::settleUnsetSlots()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Every slot still waiting for an answer settles on the scale in force now; no note moves.
    ScaleSpec inForce;
    int current = 0;
    {
        const juce::ScopedLock hold (mainLock);
        inForce = scaleInForceLocked();
        current = session.currentSlot;
    }
    for (int slot = 0; slot < qarn::slotCount; ++slot)
    {
        if (! isSlotScaleUnset (slot))
            continue;
        if (slot == current)
        {
            // The current slot is settled through the answer path, which stores the scale the
            // tools show. keepNotes ignores the root, so the 0 has no effect.
            answerUnsetScale (UnsetScaleAnswer::keepNotes, 0);
            continue;
        }
        slots.setSlotScale (slot, ownScaleFor (inForce));
        setSlotScaleUnset (slot, false);
    }
    broadcastChange();
}

// Packs root and mask into one number, or gives -1 when fitting is off or the mask is empty. Root
// 2 with mask 5 gives 2 * 4096 + 5 = 8197; the mask is below 4096, so division and remainder
// separate the two again.
int qarn::ToolScales::incomingScale() const
{
    auto scale = -1;
    {
        const juce::ScopedLock hold (mainLock);
        if (session.toolSettings.fitNotes)
        {
            const auto inForce = scaleInForceLocked();
            const auto mask = static_cast<int> (inForce.mask & 0x0fffu);
            if (mask != 0)
                scale = std::clamp (inForce.root, 0, 11) * 4096 + mask;
        }
    }
    return scale;
}

qarn::SlotMemory::ScaleRecord qarn::ToolScales::scaleRecordOf (int slot, bool global) const
{
    const juce::ScopedLock hold (mainLock);
    return scaleRecordLocked (slot, global);
}

// Holds what giveBackScale restores. The global scale is the stored one, not the one in force, and
// the last field is the root remembered for follow root, or -1.
qarn::SlotMemory::ScaleRecord qarn::ToolScales::scaleRecordLocked (int slot, bool global) const
{
    const auto s = SlotMemory::clampedSlot (slot);
    return { global, scaleOf (session.toolSettings), session.slotScales[s], isScaleUnsetLocked (slot), followRootFrom[s] };
}

qarn::SlotMemory::ScaleRecord qarn::ToolScales::currentScaleRecord() const
{
    const juce::ScopedLock hold (mainLock);
    return scaleRecordLocked (session.currentSlot, false);
}

void qarn::ToolScales::giveBackScale (int slot, const SlotMemory::ScaleRecord& record)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! SlotMemory::isSlot (slot))
        return;
    {
        const juce::ScopedLock hold (mainLock);
        const auto s = static_cast<std::size_t> (slot);
        // The global scale is every slot's: only a step that changed it gives it back.
        if (record.global)
            setScaleOf (session.toolSettings, record.globalScale);
        session.slotScales[s] = qarn::storableScale (record.own);
        followRootFrom[s] = juce::jlimit (-1, 11, record.writtenOn);

        // Going back to unset leaves an already remembered scale alone, so the tools keep showing
        // it while the question is open again.
        if (isScaleUnsetLocked (slot) != record.unset)
            storeScaleUnsetLocked (slot, record.unset);
        // Comes after the restores above, because the scale in force is worked out from the fields
        // they write.
        if (slot == session.currentSlot && ! record.unset)
            lastScaleInForce = scaleInForceLocked();
    }
    markHostDirty();
    broadcastChange();
}

// Must run while the session still names the slot being left, as the scale in force is read for
// the current slot. An unset slot is skipped: going from slot 0 through unset slot 1 to unset slot
// 2 keeps slot 0's scale on show.
void qarn::ToolScales::leavingSlotLocked (int leaving)
{
    if (! isScaleUnsetLocked (leaving))
        lastScaleInForce = scaleInForceLocked();
}

// Call this with the main lock released, since it can change the slot's notes through the slot
// memory.
void qarn::ToolScales::arrivedAtSlot (int slot)
{
    bringSlotToGlobalScale (slot);
}
