// The memory grid's whole-slot operations and its one-slot clipboard.
#include "ui/librarian/MemoryGrid.h"

#include "librarian/formats/FormatTexts.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"

#include <algorithm>

namespace qarn::ui
{
    namespace
    {
        // Slots count from 0 to 63 here. The public operations below test this before they read or
        // write, so a bad number from a menu or drag changes nothing.
        bool isSlotNumber (int slot) noexcept
        {
            return slot >= 0 && slot < 64;
        }

        /** At least one note span that does not begin with a tie: a note of the pattern's own. */
        bool hasOwnNote (const domain::Pattern& pattern)
        {
            const auto spans = domain::noteSpans (pattern);
            // An empty span list gives false, and so does a pattern whose spans all begin with a
            // tie.
            return std::any_of (spans.begin(), spans.end(), [] (const domain::NoteSpan& span)
                                { return ! span.startsWithTie; });
        }

    }

    // Does no range check of its own, so callers test the slot first. fromSlot stays with the
    // state, for the paste message and for swapWithCopiedSlot.
    SlotClipboard MemoryGrid::readSlot (int slot) const
    {
        const auto contents = processor.getSlotMemory().getSlotContents (slot);
        SlotClipboard state;
        state.pattern = contents.pattern;
        state.carried = contents.carriedBytes;
        state.scale = contents.scale;
        state.scaleUnset = contents.scaleUnset;
        state.edit = contents.edit;
        state.fromSlot = slot;
        state.source = contents.source;
        return state;
    }

    // Builds the emptied state without writing it. Scale, carried bytes, source and the rest of
    // the edit state stay the slot's own; only the steps and the mutes go.
    SlotClipboard MemoryGrid::emptiedSlot (int slot) const
    {
        auto own = readSlot (slot);
        own.pattern = domain::clearSteps (own.pattern);
        own.edit.muteMask = 0;
        return own;
    }

    // Clear, cut, paste and move all write through here by way of writeClip. It starts from the
    // slot's present contents, so a field not set below keeps its value.
    void MemoryGrid::writeSlot (int slot, const domain::Pattern& pattern, const std::optional<domain::CarriedDumpBytes>& carried,
                                const SlotScale& scale, bool scaleUnset, const domain::SlotEditState& edit, const char* undoName,
                                const std::optional<SlotSource>& source)
    {
        if (! isSlotNumber (slot))
            return;

        // One record, so that the slot's undo step gives all of it back together: a slot's mutes
        // and locks travel with its pattern, so a copy plays and exports what the original does.
        auto contents = processor.getSlotMemory().getSlotContents (slot);
        contents.pattern = pattern;
        contents.source = source;
        contents.scale = scale;
        // The flag lasts only while the pattern has a note of its own, so clearing a slot drops it
        // even when the state passed in has it set.
        contents.scaleUnset = scaleUnset && hasOwnNote (pattern);
        contents.edit = edit;
        contents.carriedBytes = carried;
        // Carried bytes may come from another slot, so their address is rewritten for this one:
        // slot 37 gives 2 and 5.
        if (contents.carriedBytes)
            contents.carriedBytes->addressBytes = { static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16) };
        contents.seqHeaderTexts.reset();   // the texts belonged to the file the old pattern came from
        processor.getSlotMemory().setSlotContents (slot, contents, undoName);
    }

    void MemoryGrid::writeClip (int slot, const SlotClipboard& state, const char* undoName)
    {
        writeSlot (slot, state.pattern, state.carried, state.scale, state.scaleUnset, state.edit, undoName, state.source);
    }

    void MemoryGrid::report (const juce::String& sentence)
    {
        if (onMessage)
            onMessage (platformShortcutText (sentence));
    }

    void MemoryGrid::copySlot (int slot)
    {
        if (! isSlotNumber (slot))
            return;
        clip = readSlot (slot);
        report ("Copied " + slotLabel (slot) + ". Paste with Cmd+V or the right-click menu.");
    }

    void MemoryGrid::clearSlot (int slot)
    {
        if (! isSlotNumber (slot))
            return;
        writeClip (slot, emptiedSlot (slot), "Clear");
        report ("Cleared " + slotLabel (slot) + " (every step a rest; its step count and triplet stay). Cmd+Z in that slot undoes it.");
    }

    void MemoryGrid::cutSlot (int slot)
    {
        if (! isSlotNumber (slot))
            return;
        // The copy has to come first: once the slot is emptied, its pattern could no longer reach
        // the clipboard.
        copySlot (slot);
        writeClip (slot, emptiedSlot (slot), "Cut");
        report ("Cut " + slotLabel (slot) + ": it is now empty, and the pattern is ready to paste. Cmd+Z in that slot undoes it.");
    }

    // The clipboard is kept, so one copy can be pasted into several slots. What lands is the slot
    // as it was when copied, whatever has happened to it since.
    void MemoryGrid::pasteSlot (int slot)
    {
        if (! isSlotNumber (slot) || ! clip)
            return;
        const auto state = *clip;   // a report that reaches back into the grid cannot change it
        writeClip (slot, state, "Paste");
        report ("Pasted " + slotLabel (state.fromSlot) + " into " + slotLabel (slot) + ". Cmd+Z in that slot undoes it.");
    }

    void MemoryGrid::moveSlot (int from, int to, SlotMoveMode mode)
    {
        // Equal slots must stop here: a move onto itself would write the pattern and then empty
        // it.
        if (from == to || ! isSlotNumber (from) || ! isSlotNumber (to))
            return;

        // Both states are read before either write. A swap that read the target afterwards would
        // get the source's pattern back and lose the target's.
        const auto fromState = readSlot (from);
        const auto toState = readSlot (to);
        const auto fromLabel = slotLabel (from);
        const auto toLabel = slotLabel (to);

        switch (mode)
        {
        case SlotMoveMode::move:
        {
            // Two writes to two slots make two undo steps, so undoing one half leaves the other as
            // it is.
            writeClip (to, fromState, "Move here");
            writeClip (from, emptiedSlot (from), "Move away");
            processor.selectSlot (to);
            report ("Moved " + fromLabel + " to " + toLabel + ". Each slot's Cmd+Z undoes its half.");
            return;
        }
        case SlotMoveMode::copy:
            writeClip (to, fromState, "Copy here");
            processor.selectSlot (to);
            report ("Copied " + fromLabel + " to " + toLabel + ". Cmd+Z in " + toLabel + " undoes it.");
            return;
        case SlotMoveMode::swap:
            writeClip (to, fromState, "Swap");
            writeClip (from, toState, "Swap");
            processor.selectSlot (to);
            report ("Swapped " + fromLabel + " and " + toLabel + ". Each slot's Cmd+Z undoes its half.");
            return;
        }
    }

    // Uses only the clipboard's slot number; moveSlot reads both slots as they are now, not as
    // copied. The clipboard does not change, so after copying slot 3, running this twice on slot
    // 10 swaps the two and then swaps them back.
    void MemoryGrid::swapWithCopiedSlot (int slot)
    {
        if (clip && clip->fromSlot != slot)
            moveSlot (clip->fromSlot, slot, SlotMoveMode::swap);
    }
}
