// A slot's whole contents as one record, written as one undo step that gives all of it back.
#include "processor/PluginProcessor.h"

namespace
{
    /** What a whole-contents step gives back beside the pattern and the edit state. */
    struct SlotContext final : qarn::domain::HistoryContext
    {
        qarn::SlotScale scale;
        bool scaleUnset = false;
        std::optional<qarn::SlotSource> source;
        std::optional<qarn::domain::CarriedDumpBytes> carriedBytes;
        std::optional<VantorelAudioProcessor::SeqHeaderTexts> seqHeaderTexts;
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
            // Only the unit (1) and a file (2) are origins; any other means no source.
            const auto origin = static_cast<int> (contents.source->origin);
            if (origin == 1 || origin == 2)
                contents.source->pattern = qarn::storablePattern (contents.source->pattern);
            else
                contents.source.reset();
        }
        return contents;
    }
}

qarn::SlotContents VantorelAudioProcessor::getSlotContents (int slot) const
{
    const auto s = clampedSlot (slot);
    qarn::SlotContents contents;
    {
        const juce::ScopedLock hold (mainLock);
        contents.pattern = static_cast<int> (s) == session.currentSlot ? session.editedPattern : session.slots[s];
        contents.edit = editStateOfLocked (static_cast<int> (s));
        contents.scale = session.slotScales[s];
        contents.scaleUnset = isScaleUnsetLocked (static_cast<int> (s));
        contents.source = session.slotSources[s];
    }
    // Kept beside the model on the message thread, outside the lock.
    contents.carriedBytes = slotCarriedBytes[s];
    contents.seqHeaderTexts = seqHeaderTexts[s];
    return contents;
}

std::shared_ptr<const qarn::domain::HistoryContext> VantorelAudioProcessor::slotContextOf (int slot) const
{
    return contextOf (getSlotContents (slot));
}

void VantorelAudioProcessor::restoreSlotContext (int slot, const qarn::domain::HistoryContext* context)
{
    const auto* own = dynamic_cast<const SlotContext*> (context);
    if (own == nullptr)
        return;

    setSlotScale (slot, own->scale);
    setSlotScaleUnset (slot, own->scaleUnset);
    setSlotSource (slot, own->source);
    if (own->carriedBytes)
        setSlotCarriedBytes (slot, *own->carriedBytes);
    else
        clearSlotCarriedBytes (slot);
    // After the carried bytes, whose setters forget the texts.
    setSeqHeaderTexts (slot, own->seqHeaderTexts);
}

void VantorelAudioProcessor::setSlotContents (int slot, const qarn::SlotContents& contents, const juce::String& description)
{
    JUCE_ASSERT_MESSAGE_THREAD
    applyPendingHistoryClear();
    if (! isSlot (slot))
        return;

    const auto s = static_cast<std::size_t> (slot);
    auto before = getSlotContents (slot);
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
