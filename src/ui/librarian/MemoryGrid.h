// The overview of the 64 memory slots, four rows of groups with sections A and B, as on the unit:
// which slots are used, current, queued, hold notes, came from the unit or a file and were edited
// since; and the whole-slot operations (copy, cut, paste, clear, move, copy to, swap) with a
// one-slot clipboard, the slot menu and the slot drags. Message thread.
#pragma once

#include "domain/Pattern.h"
#include "domain/PatternDump.h"
#include "domain/StepLocks.h"
#include "session/SessionState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class VantorelAudioProcessor;

namespace qarn::ui
{
    /** A whole slot as the clipboard keeps it: the pattern as stored (its mutes not applied), the
        carried dump bytes, the scale with its unset flag, the octave bands with the step locks and
        mutes, and the source. */
    struct SlotClipboard
    {
        domain::Pattern pattern;
        std::optional<domain::CarriedDumpBytes> carried;
        SlotScale scale;
        bool scaleUnset = false;
        /** Octave bands, step locks and mute mask. */
        domain::SlotEditState edit;
        int fromSlot = 0;
        std::optional<SlotSource> source;
    };

    /** 0 move, 1 copy, 2 swap. */
    enum class SlotMoveMode
    {
        move = 0,
        copy = 1,
        swap = 2
    };

    /** What paint and the tooltip show of one slot. origin: 0 made here, 1 from the unit, 2 from
        a file. */
    struct SlotView
    {
        bool used = false;
        bool current = false;
        bool hasNotes = false;
        bool edited = false;
        bool queued = false;
        int origin = 0;

        bool operator== (const SlotView&) const noexcept = default;
    };

    /** Reads and changes the slots only through the processor's operations, each read under its
        main lock for that read alone; never holds the lock while painting. */
    class MemoryGrid : public juce::Component,
                       public juce::TooltipClient
    {
    public:
        explicit MemoryGrid (VantorelAudioProcessor& processor);
        ~MemoryGrid() override;

        /** Gets every slot operation's report and every drag hint, one sentence each. */
        std::function<void (const juce::String&)> onMessage;

        /** Where the folder of the files dragged out of the window lives. */
        juce::File temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);

        /** The unit strip's status line ("! " in front of an error); the tooltip shows it. */
        juce::String unitNote;

        /** Rebuilds the 64 views from the processor; repaints only when one of them changed. */
        void refreshSlotViews();

        /** The cell of a slot (its pitch box inset by 1); slots outside 0-63 have an empty cell. */
        juce::Rectangle<float> slotRect (int slot) const;
        /** The slot whose pitch box holds the point (left and top edges in), or -1. */
        int slotAt (juce::Point<int> point) const;

        /** The slot labels' font height: 0.68 of the cell height, held to 9-12. */
        float labelFontHeight() const;

        const SlotView& viewOf (int slot) const;
        const std::optional<SlotClipboard>& clipboard() const noexcept { return clip; }

        //==============================================================================
        // Slot operations. Slots outside 0-63 change nothing. Each change of a slot is one undo
        // step in that slot's own history that gives back its whole previous state.

        /** The one writer: the pattern with its carried bytes (their address made the slot's own),
            scale, unset flag (kept only for a pattern with a note of its own), octave bands, step
            locks and mutes, and source. */
        void writeSlot (int slot, const domain::Pattern& pattern, const std::optional<domain::CarriedDumpBytes>& carried,
                        const SlotScale& scale, bool scaleUnset, const domain::SlotEditState& edit, const char* undoName,
                        const std::optional<SlotSource>& source);

        void copySlot (int slot);
        void cutSlot (int slot);
        void pasteSlot (int slot);
        void clearSlot (int slot);
        void moveSlot (int from, int to, SlotMoveMode mode);
        /** Swaps the slot with the slot the clipboard was copied from, as they are now. */
        void swapWithCopiedSlot (int slot);

        //==============================================================================
        // The slot menu and the drags.

        /** The right-click menu of a slot, shown at its cell; a dismissed menu does nothing. */
        void showSlotMenu (int slot);

        /** Writes the slot with its mutes as "Vantorel " + label + ".mid" into the drag folder and
            starts an external drag of that file, or reports that it could not be written. */
        void dragSlotOutAsMidi (int slot);

        /** The cell image that follows the pointer during a drag. Lets clicks through. */
        class Ghost : public juce::Component
        {
        public:
            Ghost();
            void paint (juce::Graphics& g) override;

            juce::String label;
            juce::String caption;   // "move", "copy", "swap" or empty
            bool current = false;
        };

        /** The ghost while a drag runs (null before the first drag). */
        Ghost* ghost() const noexcept { return ghostComponent.get(); }
        bool isDragging() const noexcept { return dragging; }
        int pressedSlotNow() const noexcept { return pressedSlot; }

        //==============================================================================
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType) override { repaint(); }
        void focusLost (FocusChangeType) override { repaint(); }
        juce::String getTooltip() override;

        /** The tooltip for a point of the grid. */
        juce::String tooltipAt (juce::Point<int> point) const;

    private:
        SlotClipboard readSlot (int slot) const;
        /** The slot's own state with every step a rest, as clear, cut and move leave it: its locks
            stay, and its mutes go with the notes they were set on. */
        SlotClipboard emptiedSlot (int slot) const;
        void writeClip (int slot, const SlotClipboard& state, const char* undoName);
        void report (const juce::String& sentence);
        void updateGhost (juce::Point<int> pointerInGrid, int target, SlotMoveMode mode);
        void removeGhost();
        void endDrag();
        static SlotMoveMode modeFromModifiers (const juce::ModifierKeys& mods);

        VantorelAudioProcessor& processor;
        std::optional<SlotClipboard> clip;

        int dragSource = -1;
        int dragTarget = -1;
        bool dragging = false;
        int pressedSlot = -1;
        SlotMoveMode lastDragMode = SlotMoveMode::move;
        std::unique_ptr<Ghost> ghostComponent;
        juce::Point<float> grabOffset;

        std::array<SlotView, 64> views {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryGrid)
    };
}
