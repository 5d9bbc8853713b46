// The memory grid's geometry, views, painting, tooltip, click and keys.
#include "ui/librarian/MemoryGrid.h"

#include "librarian/formats/FormatTexts.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"

namespace qarn::ui
{
    namespace
    {
        constexpr float marginLeft = 14.0f;   // the group numbers
        constexpr float sectionGap = 6.0f;    // between sections A and B
        constexpr float corner = 2.5f;

        using P = PanelPalette;

        /** The pitch box of a slot in a grid of the given size. */
        juce::Rectangle<float> pitchBox (int slot, float width, float height)
        {
            // The 20 pixels of margin and section gap come off the width before it is split into
            // 16 columns: a grid of 660 x 120 gives pitch boxes of 40 x 30. A grid narrower than
            // 20 gets columns of width 0, not negative ones.
            const auto cw = juce::jmax (0.0f, (width - marginLeft - sectionGap) / 16.0f);
            const auto rh = juce::jmax (0.0f, height / 4.0f);
            const auto column = slot % 16;
            const auto row = slot / 16;
            // Columns 8 to 15 are pushed right by the gap. At 660 x 120, slot 24 is column 8 of
            // row 1 and starts at 8 * 40 + 14 + 6 = 340, while slot 23 ends at 334; the 6 pixels
            // between belong to no slot.
            const auto x0 = static_cast<float> (column) * cw + marginLeft + (column >= 8 ? sectionGap : 0.0f);
            return { x0, static_cast<float> (row) * rh, cw, rh };
        }

        /** "A1" to "B8". */
        juce::String cellLabel (int slot)
        {
            // The row is not part of the label: slots 8 and 24 both give "B1", and the numbers
            // painted in the left margin tell them apart.
            return juce::String (slot % 16 < 8 ? "A" : "B") + juce::String (slot % 8 + 1);
        }

        juce::Rectangle<float> nonNegative (juce::Rectangle<float> r)
        {
            // Insets on a very small grid can push a size below zero; the position is kept and
            // only the size is raised to 0.
            return r.withSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
        }
    }

    MemoryGrid::MemoryGrid (VantorelAudioProcessor& owner)
        : processor (owner)
    {
        setWantsKeyboardFocus (true);
    }

    MemoryGrid::~MemoryGrid()
    {
        // The ghost is a child of the editor or the top-level component, not of this grid, though
        // the grid owns it. Deleting it also takes it out of that parent.
        ghostComponent.reset();
    }

    const SlotView& MemoryGrid::viewOf (int slot) const
    {
        // An index outside the grid is held to the nearest end, so -1 reads the view of slot 0 and
        // 64 that of slot 63; the array is never read out of range.
        return views[static_cast<std::size_t> (juce::jlimit (0, 63, slot))];
    }

    //==============================================================================
    void MemoryGrid::refreshSlotViews()
    {
        // The views are built apart from the ones on show, so that the two sets can be compared at
        // the end.
        std::array<SlotView, 64> fresh {};
        const auto current = processor.getCurrentSlot();
        const auto queued = processor.getSlotMemory().getQueuedSlot();

        for (int slot = 0; slot < 64; ++slot)
        {
            auto& view = fresh[static_cast<std::size_t> (slot)];
            view.used = processor.isSlotFilled (slot);
            view.current = slot == current;
            view.queued = slot == queued;
            view.hasNotes = ! domain::noteSpans (processor.getSlotPattern (slot)).empty();

            // A recorded source decides first: the unit gives origin 1, and whatever else is not
            // "none" gives 2. The comparison with the unit's copy is asked only when there is no
            // such source.
            const auto source = processor.getSlotSource (slot);
            if (source && source->origin != SlotOrigin::none)
            {
                view.origin = source->origin == SlotOrigin::unit ? 1 : 2;
                view.edited = processor.slotDiffersFromSource (slot);
            }
            else if (const auto matches = processor.slotMatchesUnitCopy (slot))
            {
                // A result of either kind marks the slot as from the unit, and a false one also
                // marks it as edited. With no result the view keeps origin 0, made here.
                view.origin = 1;
                view.edited = ! *matches;
            }
        }

        // The defaulted operator== takes in each field of SlotView, so a field added for paint is
        // compared as well once it is filled in above.
        if (fresh == views)
            return;
        views = fresh;
        repaint();
    }

    juce::Rectangle<float> MemoryGrid::slotRect (int slot) const
    {
        if (slot < 0 || slot > 63)
            return {};
        const auto box = pitchBox (slot, static_cast<float> (getWidth()), static_cast<float> (getHeight()));
        // A pitch box of 40 x 30 leaves a cell of 38 x 28, which puts 2 pixels between neighbours
        // in the same section.
        return nonNegative ({ box.getX() + 1.0f, box.getY() + 1.0f, box.getWidth() - 2.0f, box.getHeight() - 2.0f });
    }

    float MemoryGrid::labelFontHeight() const
    {
        // Slot 0 can stand for the whole grid because the cells share one size. A cell 14 high
        // gives 9.52, and one 28 high would give 19.04 and is held to 12.
        return juce::jlimit (9.0f, 12.0f, slotRect (0).getHeight() * 0.68f);
    }

    int MemoryGrid::slotAt (juce::Point<int> point) const
    {
        const auto p = point.toFloat();
        for (int slot = 0; slot < 64; ++slot)
        {
            const auto box = pitchBox (slot, static_cast<float> (getWidth()), static_cast<float> (getHeight()));
            // The test uses the pitch box and not the smaller painted cell, so the thin gaps
            // between cells can still be clicked. Right and bottom edges are left out: a point on
            // a shared edge belongs to the slot to the right or below, never to two.
            if (p.x >= box.getX() && p.x < box.getRight() && p.y >= box.getY() && p.y < box.getBottom())
                return slot;
        }
        return -1;
    }

    //==============================================================================
    void MemoryGrid::paint (juce::Graphics& g)
    {
        const auto ink = inkOnPanel (this, P::ink);
        const auto secondaryInk = inkOnPanel (this, P::inkSecondary);

        g.setColour (ink);
        for (int row = 0; row < 4; ++row)
        {
            // The first slot of each row gives the number its height and vertical place. The
            // number's box ends at 11, which leaves 3 pixels before the cells start at 14.
            const auto cell = slotRect (row * 16);
            drawFittedLabel (g, *this, juce::String (row + 1), { 0.0f, cell.getY(), 11.0f, cell.getHeight() }, juce::Font (12.0f, juce::Font::bold),
                             juce::Justification::centredRight);
        }

        const auto labelHeight = labelFontHeight();
        const juce::Font bold (labelHeight, juce::Font::bold);
        const juce::Font plain (labelHeight, juce::Font::plain);

        for (int slot = 0; slot < 64; ++slot)
        {
            const auto& view = views[static_cast<std::size_t> (slot)];
            const auto cell = slotRect (slot);
            const auto label = cellLabel (slot);

            // Current is tested before used, so the current slot gets the accent fill even when it
            // is empty. The label does not tell there whether the slot holds notes.
            if (view.current)
            {
                g.setColour (P::accent);
                g.fillRoundedRectangle (cell, corner);
                g.setColour (P::black);
                g.drawRoundedRectangle (nonNegative (cell.reduced (0.5f)), corner, 1.5f);
                drawFittedLabel (g, *this, label, cell.translated (0.0f, -1.0f), bold, juce::Justification::centred);
            }
            else if (view.used)
            {
                g.setColour (P::slotUsed);
                g.fillRoundedRectangle (cell, corner);
                // A used slot without notes keeps the filled cell, but its label is plain and at
                // 55% opacity, so it differs both from one with notes and from an unused one.
                g.setColour (view.hasNotes ? P::white : P::white.withAlpha (0.55f));
                drawFittedLabel (g, *this, label, cell.translated (0.0f, -1.0f), view.hasNotes ? bold : plain, juce::Justification::centred);
            }
            else
            {
                g.setColour (P::grooveDark);
                g.drawRoundedRectangle (nonNegative (cell.reduced (0.5f)), corner, 1.0f);
                g.setColour (secondaryInk);
                drawFittedLabel (g, *this, label, cell, plain, juce::Justification::centred);
            }

            if (view.used && view.origin != 0)
            {
                const auto barColour = view.current ? P::black.withAlpha (0.7f) : view.origin == 1 ? P::slotFromUnit
                                                                                                   : P::slotFromFile;
                g.setColour (barColour);
                const auto w = cell.getWidth();
                const auto h = cell.getHeight();
                // Position as well as colour tells the origins apart, which matters on the current
                // slot, where both bars are black. In a cell of 38 x 28 the unit's bar is 17.48
                // wide and centred near the bottom; the file's bar is 15.4 high and centred near
                // the left edge.
                if (view.origin == 1)
                    g.fillRoundedRectangle (cell.getX() + w / 2.0f - 0.23f * w, cell.getBottom() - 3.4f, 0.46f * w, 2.0f, 1.0f);
                else
                    g.fillRoundedRectangle (cell.getX() + 1.9f, cell.getCentreY() - 0.275f * h, 2.2f, 0.55f * h, 1.0f);
            }

            if (view.queued)
            {
                // The frame runs 1.5 pixels outside the cell and is drawn whatever the fill, so a
                // slot that is both current and queued shows both marks.
                juce::Path frame;
                frame.addRoundedRectangle (cell.getX() - 1.5f, cell.getY() - 1.5f, cell.getWidth() + 3.0f, cell.getHeight() + 3.0f, 3.5f);
                juce::Path dashed;
                const float dashes[] = { 3.0f, 2.0f };
                // The dashes are 3 pixels on and 2 off. createDashedStroke gives the outline of
                // the finished dashes, which is why the result is filled and not stroked.
                juce::PathStrokeType (2.0f).createDashedStroke (dashed, frame, dashes, 2);
                g.setColour (P::accent);
                g.fillPath (dashed);
            }

            if (view.used && view.edited)
            {
                g.setColour (view.current ? P::black : P::slotEdited);
                drawFittedLabel (g, *this, "*", { cell.getRight() - 8.0f, cell.getY() - 1.0f, 8.0f, 9.0f }, juce::Font (11.0f, juce::Font::bold),
                                 juce::Justification::centred);
            }
        }

        // The press mark lasts from mouseDown until the drag starts or endDrag clears pressedSlot.
        // It comes after the loop because its frame reaches 3 pixels past the cell, where a
        // neighbour would paint over it.
        if (pressedSlot >= 0 && ! dragging)
        {
            const auto cell = slotRect (pressedSlot);
            // The cast picks the withAlpha overload that takes 0 to 255, here 56 or about 22%; the
            // float overload takes 0 to 1.
            g.setColour (P::black.withAlpha (static_cast<juce::uint8> (0x38)));
            g.fillRoundedRectangle (cell, corner);
            g.setColour (ink);
            g.drawRoundedRectangle (cell.expanded (3.0f), 4.5f, 2.0f);
        }

        if (dragging && dragSource >= 0)
        {
            const auto cell = slotRect (dragSource);
            // A veil of the panel's own colour at about 55% fades the source cell while its ghost
            // follows the pointer.
            g.setColour (findPanelColour (this).withAlpha (static_cast<juce::uint8> (0x8c)));
            g.fillRoundedRectangle (cell, corner);

            juce::Path outline;
            outline.addRoundedRectangle (nonNegative ({ cell.getX() + 0.5f, cell.getY() + 0.5f, cell.getWidth() - 1.0f, cell.getHeight() - 1.0f }),
                                         corner);
            juce::Path dashed;
            const float dashes[] = { 2.0f, 2.0f };
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
            g.setColour (ink);
            g.fillPath (dashed);

            // The frame still uses the ink set for the dashes. It is left out over the source
            // itself and outside the slots, where a release changes nothing.
            if (dragTarget >= 0 && dragTarget != dragSource)
                g.drawRoundedRectangle (slotRect (dragTarget).expanded (1.5f), 3.0f, 2.5f);
        }

        // focusGained and focusLost repaint the grid, which keeps this frame in step with the
        // focus.
        if (hasKeyboardFocus (false))
        {
            g.setColour (P::selection.withAlpha (static_cast<juce::uint8> (0x99)));
            g.drawRect (getLocalBounds(), 1);
        }
    }

    //==============================================================================
    juce::String MemoryGrid::getTooltip()
    {
        return tooltipAt (getMouseXYRelative());
    }

    juce::String MemoryGrid::tooltipAt (juce::Point<int> point) const
    {
        const auto slot = slotAt (point);
        if (slot < 0)
            return "The pattern memory: 4 groups x 16 patterns, as on the unit. Click a slot to edit it; drag one out of the window "
                   "onto a DAW track to drop it there as MIDI.";

        const auto& view = views[static_cast<std::size_t> (slot)];
        juce::String text = "Group " + juce::String (slot / 16 + 1) + ", pattern " + juce::String (slot % 16 + 1) + " (" + slotLabel (slot) + "): ";
        if (view.used)
        {
            // The count is read from the processor at this moment, while used, origin and edited
            // come from the last refreshSlotViews.
            text << static_cast<int> (domain::noteSpans (processor.getSlotPattern (slot)).size()) << " note(s)";
            if (view.origin == 1)
                text << (view.edited ? ". From the unit (bar along the bottom), edited since (*): it differs from what the unit holds."
                                     : ". From the unit (bar along the bottom), the same as the unit holds.");
            else if (view.origin == 2)
                text << (view.edited ? ". From a file (bar down the left), edited since (*): not saved."
                                     : ". From a file (bar down the left), as it was opened or saved.");
            else
                text << ". Made here: never read from the unit or opened from or saved to a file on its own.";
        }
        else
        {
            text << "not used yet (never read, loaded or edited; send all skips it)";
        }

        text << "\nRight-click: copy, cut, paste, swap, clear. Drag to another slot: move (Alt: copy, Shift: swap). Drag out of the "
                "window onto a DAW track: the pattern as MIDI.";
        if (unitNote.isNotEmpty())
            text << "\n\nThe unit: " << unitNote;
        return text;
    }

    //==============================================================================
    void MemoryGrid::mouseDown (const juce::MouseEvent& e)
    {
        // Focus is taken before the slot is looked up, so a click in the margin or the section gap
        // also makes the keys work.
        grabKeyboardFocus();
        const auto slot = slotAt (e.getPosition());
        if (slot < 0)
            return;

        if (e.mods.isRightButtonDown())
        {
            // The menu path leaves dragSource alone, so a right click does not start a drag.
            showSlotMenu (slot);
            return;
        }

        // The slot is requested on the press, before it is known whether a drag follows, so
        // dragging a slot also requests it.
        processor.requestSlot (slot);
        dragSource = slot;
        pressedSlot = slot;
        dragTarget = -1;
        dragging = false;
        // The distance from the cell's centre to the pointer is kept so that updateGhost can hold
        // the ghost where it was gripped instead of jumping its centre to the pointer.
        grabOffset = e.position - slotRect (slot).getCentre();
        repaint();
    }

    bool MemoryGrid::keyPressed (const juce::KeyPress& key)
    {
        const auto current = processor.getCurrentSlot();
        const auto mods = key.getModifiers();
        const auto code = key.getKeyCode();

        // Only Ctrl without Shift leads to the letters below. Every other combination is tried as
        // Delete, Backspace or an arrow, so Shift with an arrow still moves.
        if (! mods.isCtrlDown() || mods.isShiftDown())
        {
            if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
            {
                clearSlot (current);
                return true;
            }

            // The value stays -1 at the edges, as the arrows do not wrap: from slot 20 they lead
            // to 19, 21, 4 and 36, but Right on slot 15 does not go on to 16.
            int next = -1;
            if (code == juce::KeyPress::leftKey && current % 16 != 0)
                next = current - 1;
            else if (code == juce::KeyPress::rightKey && current % 16 != 15)
                next = current + 1;
            else if (code == juce::KeyPress::upKey && current >= 16)
                next = current - 16;
            else if (code == juce::KeyPress::downKey && current < 48)
                next = current + 16;
            // False tells JUCE that the key was not used, so a parent component can still take it.
            if (next < 0)
                return false;
            processor.requestSlot (next);
            return true;
        }

        // Key codes can stand for either case of a letter; raising them to upper case lets one
        // comparison serve both.
        const auto letter = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (code));
        if (letter == 'C')
            copySlot (current);
        else if (letter == 'X')
            cutSlot (current);
        else if (letter == 'V')
            pasteSlot (current);
        else
            return false;
        return true;
    }
}
