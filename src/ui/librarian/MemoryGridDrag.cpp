// The memory grid's slot menu, its drags onto other slots with the ghost, and the drag of a slot
// out of the window as a MIDI file.
#include "ui/librarian/MemoryGrid.h"

#include "librarian/formats/FormatTexts.h"
#include "librarian/formats/MidiExport.h"
#include "processor/PluginProcessor.h"
#include "ui/kit/PanelHelpers.h"
#include "ui/kit/PanelPalette.h"
#include "ui/kit/Seams.h"
#include "ui/librarian/ExternalDrag.h"

#include <cmath>

namespace qarn::ui
{
    namespace
    {
        constexpr int ghostWidth = 64;
        constexpr int ghostHeight = 50;
        constexpr int dragThreshold = 5;   // pixels from the press before a drag runs

        juce::PopupMenu::Item menuItem (int id, const juce::String& text, bool enabled, const juce::String& keyText = {})
        {
            juce::PopupMenu::Item item (text);
            item.itemID = id;
            item.isEnabled = enabled;
            // The text is only shown beside the item and binds no key; keyPressed is what handles
            // the keys.
            if (keyText.isNotEmpty())
                item.shortcutKeyDescription = "[" + platformShortcutText (keyText) + "]";
            return item;
        }

        double tempoOf (VantorelAudioProcessor& processor)
        {
            // The lookup gives null when the tree has no parameter of this ID, and the export then
            // uses 120.
            if (auto* tempo = processor.getParameterTree().getRawParameterValue ("tempo"))
                return static_cast<double> (tempo->load());
            return 120.0;
        }
    }

    //==============================================================================
    void MemoryGrid::showSlotMenu (int slot)
    {
        if (slot < 0 || slot > 63)
            return;

        const auto label = slotLabel (slot);
        const auto full = clip.has_value();
        // A swap needs two different slots, so it is offered only when the clipboard came from
        // another slot than this one.
        const auto fromOther = full && clip->fromSlot != slot;

        juce::PopupMenu menu;
        menu.addSectionHeader ("Slot " + label + "  (group " + juce::String (slot / 16 + 1) + ", pattern " + juce::String (slot % 16 + 1) + ")");
        menu.addItem (menuItem (1, "Edit this slot", slot != processor.getCurrentSlot()));
        menu.addSeparator();
        menu.addSectionHeader ("Copy and paste");
        menu.addItem (menuItem (2, "Copy", true, "Cmd+C"));
        menu.addItem (menuItem (3, "Cut", true, "Cmd+X"));
        // The clipboard is read only in the branch where it is known to hold something; with an
        // empty one the item is disabled and names no slot.
        menu.addItem (menuItem (4, full ? "Paste " + slotLabel (clip->fromSlot) : juce::String ("Paste"), full, "Cmd+V"));
        menu.addItem (menuItem (5, fromOther ? "Swap with " + slotLabel (clip->fromSlot) : juce::String ("Swap with the copied slot"), fromOther));
        menu.addSeparator();
        menu.addSectionHeader ("Empty it");
        menu.addItem (menuItem (6, "Clear", processor.isSlotFilled (slot), "Delete"));

        const auto area = localAreaToGlobal (slotRect (slot)).getSmallestIntegerContainer();
        // The call returns before a choice is made, and the grid may be deleted while the menu is
        // open. The SafePointer then reads null; a bare this would dangle. The slot is captured by
        // value, so the choice acts on the slot that was clicked even if another has become
        // current since.
        showMenuAsync (menu, juce::PopupMenu::Options().withTargetScreenArea (area),
                       [safe = juce::Component::SafePointer<MemoryGrid> (this), slot] (int chosen)
                       {
                           if (safe == nullptr)
                               return;
                           switch (chosen)
                           {
                           case 1: safe->processor.requestSlot (slot); break;
                           case 2: safe->copySlot (slot); break;
                           case 3: safe->cutSlot (slot); break;
                           case 4: safe->pasteSlot (slot); break;
                           case 5: safe->swapWithCopiedSlot (slot); break;
                           case 6: safe->clearSlot (slot); break;
                           // JUCE reports a dismissed menu as 0, which is why the item IDs start
                           // at 1.
                           default: break;
                           }
                       });
    }

    //==============================================================================
    SlotMoveMode MemoryGrid::modeFromModifiers (const juce::ModifierKeys& mods)
    {
        // Alt is tested first, so Alt and Shift together copy.
        if (mods.isAltDown())
            return SlotMoveMode::copy;
        if (mods.isShiftDown())
            return SlotMoveMode::swap;
        return SlotMoveMode::move;
    }

    void MemoryGrid::mouseDrag (const juce::MouseEvent& e)
    {
        // dragSource is -1 when the press hit no slot, and again once endDrag has run. The moves
        // that still arrive from the same press after the slot has left the window therefore stop
        // here and cannot start a second export.
        if (dragSource < 0 || e.mods.isRightButtonDown())
            return;

        if (! dragging)
        {
            // The threshold counts only until the drag has started; moving back near the press
            // point afterwards does not turn it into a click again.
            if (e.getDistanceFromDragStart() < dragThreshold)
                return;
            dragging = true;
        }

        // JUCE goes on sending moves to the component that was pressed, even with the pointer
        // outside the window. The point is converted to the top-level component's coordinates,
        // where its width and height give the limits: in a window 800 wide, x = 799 is inside and
        // 800 is out.
        auto* top = getTopLevelComponent();
        const auto inTop = top->getLocalPoint (this, e.getPosition());
        if (inTop.x < 0 || inTop.y < 0 || inTop.x >= top->getWidth() || inTop.y >= top->getHeight())
        {
            // endDrag sets dragSource to -1, so the slot is saved first. The drag inside the
            // window ends before the file is written, which takes the ghost away, and a later
            // mouseUp finds nothing to drop.
            const auto slot = dragSource;
            endDrag();
            dragSlotOutAsMidi (slot);
            return;
        }

        const auto target = slotAt (e.getPosition());
        const auto mode = modeFromModifiers (e.mods);
        const auto valid = target >= 0 && target != dragSource;
        updateGhost (e.getPosition(), target, mode);

        // The hint goes out only when the slot under the pointer or the mode changes, not on each
        // move. lastDragMode is left over from the previous drag, but mouseDown sets dragTarget to
        // -1, so the first valid target always counts as a change.
        if (target != dragTarget || mode != lastDragMode)
        {
            dragTarget = target;
            lastDragMode = mode;
            if (valid)
            {
                const auto from = slotLabel (dragSource);
                const auto to = slotLabel (target);
                if (mode == SlotMoveMode::copy)
                    report ("Drop to copy " + from + " to " + to + "  (Alt held)");
                else if (mode == SlotMoveMode::swap)
                    report ("Drop to swap " + from + " and " + to + "  (Shift held)");
                else
                    report ("Drop to move " + from + " to " + to + "  (hold Alt to copy, Shift to swap)");
            }
        }
        repaint();
    }

    void MemoryGrid::mouseUp (const juce::MouseEvent& e)
    {
        // Source, target and the drop decision are taken before endDrag, which resets the fields
        // they come from. It runs on every release, so a plain click also loses its press mark.
        const auto from = dragSource;
        const auto to = dragTarget;
        const auto drop = dragging && from >= 0 && to >= 0 && to != from;
        endDrag();
        // The mode is read from the keys held at the release, so pressing or letting go of Alt
        // after the last move still counts. The target is the one the last mouseDrag found.
        if (drop)
            moveSlot (from, to, modeFromModifiers (e.mods));
    }

    void MemoryGrid::endDrag()
    {
        // Calling this with no drag running is harmless: the fields go back to their idle values
        // and removeGhost does nothing without a parent. That happens at the release after a drag
        // out of the window.
        dragging = false;
        dragSource = -1;
        dragTarget = -1;
        pressedSlot = -1;
        removeGhost();
        repaint();
    }

    //==============================================================================
    MemoryGrid::Ghost::Ghost()
    {
        setSize (ghostWidth, ghostHeight);
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
    }

    void MemoryGrid::Ghost::paint (juce::Graphics& g)
    {
        // At 64 x 50 the key image is 58 wide and 24 high. The 24 is a ceiling that leaves the
        // lower part free for the caption, and the inner limits keep a tiny ghost from getting
        // negative sizes.
        const auto e = static_cast<float> (juce::jmin (juce::jmax (getHeight() - 6, 0), 24));
        const auto f = static_cast<float> (juce::jmax (getWidth() - 6, 0));

        g.setColour (PanelPalette::black.withAlpha (static_cast<juce::uint8> (0x47)));
        g.fillRoundedRectangle (4.5f, 5.5f, f, e, 3.0f);

        g.setColour ((current ? PanelPalette::accent : PanelPalette::capBody).withAlpha (static_cast<juce::uint8> (0xeb)));
        g.fillRoundedRectangle (3.0f, 3.0f, f, e, 3.0f);

        g.setColour (PanelPalette::white.withAlpha (static_cast<juce::uint8> (0xe6)));
        g.drawRoundedRectangle (3.5f, 3.5f, juce::jmax (0.0f, f - 1.0f), juce::jmax (0.0f, e - 1.0f), 3.0f, 1.5f);

        g.setColour (current ? PanelPalette::black : PanelPalette::white);
        drawFittedLabel (g, *this, label, { 3.0f, 3.0f, f, e }, juce::Font (13.0f, juce::Font::bold), juce::Justification::centred);

        // The caption is empty while a release would change nothing, and then only the key image
        // is drawn.
        if (caption.isEmpty())
            return;

        const juce::Font captionFont (11.0f, juce::Font::bold);
        // The pill grows with its text: one 28.3 wide is rounded up to 29 and gets 10 more, so the
        // pill is 39 wide and starts at 12.5. It spans 30 to 45 vertically, inside the ghost's 50.
        const auto pillWidth = std::ceil (captionFont.getStringWidthFloat (caption)) + 10.0f;
        const juce::Rectangle<float> pill ((static_cast<float> (getWidth()) - pillWidth) / 2.0f, e + 6.0f, pillWidth, 15.0f);

        // The panel colour of the parents only: the ghost itself carries none.
        const auto* parent = getParentComponent();
        const auto panel = parent != nullptr ? findPanelColour (parent) : PanelPalette::panel;
        const auto dark = isDarkColour (panel);
        // The pill contrasts with the panel behind it: light with dark text on a dark panel, and
        // the reverse on a light one.
        g.setColour ((dark ? PanelPalette::inkLight : PanelPalette::ink).withAlpha (static_cast<juce::uint8> (0xe6)));
        g.fillRoundedRectangle (pill, 3.0f);
        g.setColour (dark ? PanelPalette::ink : PanelPalette::panel);
        drawFittedLabel (g, *this, caption, pill, captionFont, juce::Justification::centred);
    }

    void MemoryGrid::updateGhost (juce::Point<int> pointerInGrid, int target, SlotMoveMode mode)
    {
        // A child is clipped to its parent, so the ghost is hung on the editor, or on the
        // top-level component when there is none. Inside the grid it would be cut off at the
        // grid's edges.
        juce::Component* host = findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (host == nullptr)
            host = getTopLevelComponent();

        if (ghostComponent == nullptr)
            ghostComponent = std::make_unique<Ghost>();
        // addChildComponent adds the ghost without showing it; it becomes visible further down,
        // once its place is set. One ghost serves all drags, and removeGhost only detaches it, so
        // it is added again for the next one.
        if (ghostComponent->getParentComponent() != host)
            host->addChildComponent (*ghostComponent);

        const auto valid = target >= 0 && target != dragSource;
        const auto label = slotLabel (dragSource);
        const auto current = viewOf (dragSource).current;
        const juce::String caption = ! valid                      ? juce::String()
                                     : mode == SlotMoveMode::copy ? "copy"
                                     : mode == SlotMoveMode::swap ? "swap"
                                                                  : "move";
        // A move over the same target changes only the position, so the ghost's own repaint is
        // asked for only when something it draws has changed.
        if (label != ghostComponent->label || caption != ghostComponent->caption || current != ghostComponent->current)
        {
            ghostComponent->label = label;
            ghostComponent->caption = caption;
            ghostComponent->current = current;
            ghostComponent->repaint();
        }

        // Pointer minus grabOffset is where the cell's centre would be had the cell itself been
        // dragged.
        const auto centre = host->getLocalPoint (this, pointerInGrid.toFloat() - grabOffset).roundToInt();
        // The offsets 32 and 15 are the centre of the key image, not of the whole ghost: it runs
        // from 3 to 61 across and from 3 to 27 down. For a centre of (200, 100) the ghost is
        // placed at (168, 85), and the caption hangs below.
        ghostComponent->setBounds (centre.x - 32, centre.y - 15, ghostWidth, ghostHeight);
        ghostComponent->setVisible (true);
        // False leaves the keyboard focus where it is, so the grid does not lose it to the ghost.
        ghostComponent->toFront (false);
    }

    void MemoryGrid::removeGhost()
    {
        if (ghostComponent != nullptr)
            if (auto* parent = ghostComponent->getParentComponent())
                parent->removeChildComponent (ghostComponent.get());
    }

    //==============================================================================
    void MemoryGrid::dragSlotOutAsMidi (int slot)
    {
        if (slot < 0 || slot > 63)
            return;

        const auto label = slotLabel (slot);
        const auto name = "Vantorel " + label + ".mid";
        const auto folder = privateDragFolder (temporaryFolder);
        // An empty folder means that privateDragFolder refused or could not make it. The path is
        // still put together then, but only to be named in the report; nothing is written to it.
        const auto file = folder == juce::File() ? temporaryFolder.getChildFile ("Vantorel drag").getChildFile (name) : folder.getChildFile (name);

        const auto bytes = writeMidiFile ({ MidiExportEntry { label, processor.getSlotPatternWithMutes (slot) } }, tempoOf (processor));
        // The order matters: the folder is tested first, so replaceWithData is not reached for a
        // refused one. Empty bytes count as a failure too, because replaceWithData with no data
        // deletes the file instead of writing it.
        if (folder == juce::File() || bytes.isEmpty() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            report ("Could not write " + file.getFullPathName() + " to drag it out.");
            return;
        }

        report ("Dragging " + label + " as MIDI: drop it on a track in your DAW.");
        // The file is left on disk, as the other program is handed its path and not its contents.
        // The name depends only on the label, so dragging the same slot out again replaces the
        // earlier file.
        dragFileOut (file);
    }
}
