// A slot's whole contents as one record, written as one undo step that gives all of it back, and
// the record with which a scale step's undo gives back the bands and the scale it found.
#include "processor/SlotMemory.h"

namespace
{
    /** What a whole-contents step gives back beside the pattern and the edit state. */
    struct SlotContext final : qarn::domain::HistoryContext
    {
        qarn::SlotScale scale;
        bool scaleUnset = false;
        std::optional<qarn::SlotSource> source;
        std::optional<qarn::domain::CarriedDumpBytes> carriedBytes;
        std::optional<qarn::SlotMemory::SeqHeaderTexts> seqHeaderTexts;
    };

    /** What a scale step gives back beside the pattern: the octave bands and, when the step
        recorded it, the slot's scale. */
    struct ScaleContext final : qarn::domain::HistoryContext
    {
        std::array<std::int8_t, 16> bands {};
        std::optional<qarn::SlotMemory::ScaleRecord> scale;
    };

    std::shared_ptr<const SlotContext> contextOf (const qarn::SlotContents& contents)
    {
        auto context = std::make_shared<SlotContext>();
        context->scale = contents.scale;
        context->scaleUnset = contents.scaleUnset;
        context->source = contents.source;
        context->carriedBytes = contents.carriedBytes;
        context->seqHeaderTexts = contents.seqHeaderTexts;
        return context;
    }

    /** The contents as the slot's setters would store them, so that equal contents compare equal. */
    qarn::SlotContents storable (qarn::SlotContents contents, int slot)
    {
        contents.pattern = qarn::storablePattern (contents.pattern);
        contents.pattern.location = qarn::domain::PatternLocation { slot / 16, slot % 16 };
        contents.edit.octaveBands = qarn::storableBands (contents.edit.octaveBands);
        contents.edit.locks = qarn::storableLocks (contents.edit.locks);
        contents.edit.muteMask = qarn::storableStepMask (contents.edit.muteMask);
        contents.scale = qarn::storableScale (contents.scale);
        if (contents.source)
        {
            // Only the unit and a file are origins; any other means no source.
            const auto origin = contents.source->origin;
            if (origin == qarn::SlotOrigin::unit || origin == qarn::SlotOrigin::file)
                contents.source->pattern = qarn::storablePattern (contents.source->pattern);
            else
                contents.source.reset();
        }
        return contents;
    }
}

qarn::SlotContents qarn::SlotMemory::getSlotContents (int slot) const
{
    const auto s = clampedSlot (slot);
    SlotContents contents;
    {
        const juce::ScopedLock hold (mainLock);
        contents.pattern = static_cast<int> (s) == session.currentSlot ? session.editedPattern : session.slots[s];
        contents.edit = editStateOfLocked (static_cast<int> (s));
        contents.scale = session.slotScales[s];
        contents.source = session.slotSources[s];
    }
    contents.scaleUnset = unsetFlags != nullptr && unsetFlags->isSlotScaleUnset (static_cast<int> (s));
    // Kept beside the model on the message thread, outside the lock.
    contents.carriedBytes = slotCarriedBytes[s];
    contents.seqHeaderTexts = seqHeaderTexts[s];
    return contents;
}

std::shared_ptr<const qarn::domain::HistoryContext> qarn::SlotMemory::slotContextOf (int slot) const
{
    return contextOf (getSlotContents (slot));
}

std::shared_ptr<const qarn::domain::HistoryContext> qarn::SlotMemory::scaleContextOf (const std::array<std::int8_t, 16>& bands,
                                                                                      const std::optional<ScaleRecord>& scale) const
{
    auto context = std::make_shared<ScaleContext>();
    context->bands = bands;
    context->scale = scale;
    return context;
}

std::shared_ptr<const qarn::domain::HistoryContext> qarn::SlotMemory::presentContextLike (int slot,
                                                                                          const domain::HistoryContext* context) const
{
    if (const auto* scaleStep = dynamic_cast<const ScaleContext*> (context))
    {
        auto scale = scaleStep->scale;
        if (scale && scaleKeeper != nullptr)
            scale = scaleKeeper->scaleRecordOf (slot, scale->global);
        return scaleContextOf (getOctaveBands (slot), scale);
    }
    return context != nullptr ? slotContextOf (slot) : nullptr;
}

void qarn::SlotMemory::restoreSlotContext (int slot, const domain::HistoryContext* context)
{
    if (const auto* scaleStep = dynamic_cast<const ScaleContext*> (context))
    {
        setOctaveBands (slot, scaleStep->bands);
        if (scaleStep->scale && scaleKeeper != nullptr)
            scaleKeeper->giveBackScale (slot, *scaleStep->scale);
        return;
    }

    const auto* own = dynamic_cast<const SlotContext*> (context);
    if (own == nullptr)
        return;

    setSlotScale (slot, own->scale);
    if (unsetFlags != nullptr)
        unsetFlags->setSlotScaleUnset (slot, own->scaleUnset);
    setSlotSource (slot, own->source);
    if (own->carriedBytes)
        setSlotCarriedBytes (slot, *own->carriedBytes);
    else
        clearSlotCarriedBytes (slot);
    // After the carried bytes, whose setters forget the texts.
    setSeqHeaderTexts (slot, own->seqHeaderTexts);
}

void qarn::SlotMemory::setSlotContents (int slot, const SlotContents& contents, const juce::String& description)
{
    JUCE_ASSERT_MESSAGE_THREAD
    applyPendingHistoryClear();
    if (! isSlot (slot))
        return;

    const auto s = static_cast<std::size_t> (slot);
    const auto before = getSlotContents (slot);
    const auto after = storable (contents, slot);

    bool newlyFilled = false;
    {
        const juce::ScopedLock hold (mainLock);
        newlyFilled = ! session.slotFilled[s];
        session.slotFilled[s] = true;
    }

    // A stored pattern that lacks its location is the same pattern.
    auto beforeLocated = before;
    beforeLocated.pattern.location = after.pattern.location;
    if (after == beforeLocated)
    {
        if (newlyFilled)
        {
            markHostDirty();
            broadcastChange();
        }
        return;
    }

    histories[s].push (before.pattern, description.toStdString(), before.edit, contextOf (before));

    setOctaveBands (slot, after.edit.octaveBands);
    setLocks (slot, after.edit.locks);
    setMuteMask (slot, after.edit.muteMask);
    restoreSlotContext (slot, contextOf (after).get());

    if (slot == getCurrentSlot())
    {
        setEditedPattern (after.pattern);
    }
    else
    {
        {
            const juce::ScopedLock hold (mainLock);
            session.slots[s] = after.pattern;
        }
        // Nothing to publish: the audio thread plays only the current slot.
        markHostDirty();
    }
    broadcastChange();
}
