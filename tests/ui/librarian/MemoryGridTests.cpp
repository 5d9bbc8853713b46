// The memory grid's geometry, views, painting, tooltip and keys.
#include "ui/librarian/MemoryGridFixture.h"

#include "domain/PatternDump.h"
#include "processor/ProcessorTestAccess.h"
#include "ui/pattern/PatternEditor.h"
#include "ui/support/RepaintCounter.h"
#include "ui/window/PluginEditor.h"

namespace qarn::test
{
    namespace
    {
        using P = ui::PanelPalette;

        /** Whether some pixel in the area is within tolerance of the colour. */
        bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
        {
            // Right and bottom edges are exclusive, so { 45, 1, 8, 8 } covers x 45 to 52 and y 1
            // to 8. An empty area gives false.
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (pixelNear (image, x, y, colour, tolerance))
                        return true;
            return false;
        }

        // Encodes the pattern as a dump addressed to that slot by group and place: slot 4 gives {
        // 0, 4 }, slot 17 gives { 1, 1 }. The result is dereferenced without a check, so the
        // pattern must be one the encoder accepts.
        std::vector<std::uint8_t> dumpFor (const domain::Pattern& pattern, int slot)
        {
            domain::CarriedDumpBytes carried;
            carried.addressBytes = { static_cast<std::uint8_t> (slot / 16), static_cast<std::uint8_t> (slot % 16) };
            return *domain::encodePatternDump (pattern, carried).bytes;
        }
    }

    class MemoryGridView : public MemoryGridTest
    {
    protected:
        /** 1-A1 current, from the unit and edited; 1-A2 from the unit and edited; 1-A3 from a
            file; 1-A4 queued; 1-A5 unused with a unit copy; 1-A6 used without notes. */
        void showEveryKind()
        {
            auto& p = processor();
            // The source is marked between the two writes: it keeps the pattern of that moment, 24
            // 26, and the later 24 27 differs from it, which makes the slot count as edited.
            // Marked after the second write, it would show as unedited, like slot 2 below.
            p.setSlotPattern (0, sketch ("24 26"), "Fill");
            p.markSlotSource (0, SlotOrigin::unit);
            p.setSlotPattern (0, sketch ("24 27"), "Paint notes");
            p.setSlotPattern (1, sketch ("30 31"), "Fill");
            // The dump differs from the slot in its second note only (32 against 31). Storing it
            // makes the unit the source and leaves the slot's own pattern alone.
            p.storeUnitDump (1, dumpFor (sketch ("30 32"), 1));
            p.setSlotPattern (2, sketch ("12"), "Fill");
            p.markSlotSource (2, SlotOrigin::file);
            p.setSlotPattern (3, sketch ("13"), "Fill");
            // No setSlotPattern here: a stored dump on its own does not make a slot used.
            p.storeUnitDump (4, dumpFor (sketch ("14"), 4));
            p.setSlotPattern (5, sketch (". ."), "Fill");
            // Changing at the end and a play position are set before the request, so that slot 3
            // waits as queued while slot 0 stays current.
            p.setChangeAtEnd (true);
            ProcessorTestAccess::setPlayPosition (p, 2.0);
            p.requestSlot (3);
            grid->refreshSlotViews();
        }
    };

    TEST_F (MemoryGridView, CellsFollowTheGroupAndSectionLayout)
    {
        // The grid is 340 x 80 here: a 14 px margin, then two blocks of eight columns with a 6 px
        // gap between them (174 to 180). Each slot has a 20 px box, and its cell leaves 1 px free
        // on every side. Slot 63 is row 3, column 15: 180 + 7 * 20 + 1 = 321 and 3 * 20 + 1 = 61.
        EXPECT_EQ (grid->slotRect (0), juce::Rectangle<float> (15.0f, 1.0f, 18.0f, 18.0f));
        EXPECT_EQ (grid->slotRect (8).getX(), 181.0f);        // its pitch box starts at 180
        EXPECT_EQ (grid->slotRect (15).getRight(), 339.0f);   // and slot 15's ends at 340
        EXPECT_EQ (grid->slotRect (63), juce::Rectangle<float> (321.0f, 61.0f, 18.0f, 18.0f));
        EXPECT_TRUE (grid->slotRect (64).isEmpty());

        // Hits go by the 20 px boxes, not the smaller cells, so the 1 px border still belongs to
        // its slot: x 33 is slot 0 and x 34 is slot 1. The margin, the gap and everything from x
        // 340 or y 80 on give -1.
        const std::pair<juce::Point<int>, int> points[] = {
            { { 14, 0 }, 0 },
            { { 33, 19 }, 0 },
            { { 34, 0 }, 1 },
            { { 173, 5 }, 7 },
            { { 174, 5 }, -1 },
            { { 179, 5 }, -1 },
            { { 180, 5 }, 8 },
            { { 339, 79 }, 63 },
            { { 340, 5 }, -1 },
            { { 13, 5 }, -1 },
            { { 0, 0 }, -1 },
            { { 20, 20 }, 16 },
            { { 20, 80 }, -1 },
            { { -1, 5 }, -1 },
        };
        for (const auto& [point, slot] : points)
            EXPECT_EQ (grid->slotAt (point), slot) << point.toString();

        const auto general = grid->tooltipAt ({ 176, 5 });
        EXPECT_TRUE (general.startsWith ("The pattern memory: 4 groups x 16 patterns, as on the unit."));
        EXPECT_EQ (grid->tooltipAt ({ 5, 5 }), general);
    }

    TEST_F (MemoryGridView, TheLabelFontStaysBetweenNineAndTwelve)
    {
        // The font is 0.68 of the cell's height (a quarter of the grid less 2 px), held between 9
        // and 12. At 72 px that is 16 * 0.68 = 10.88; at 80 px 18 * 0.68 = 12.24 is cut to 12; at
        // 40 px 8 * 0.68 = 5.44 is raised to 9.
        const std::pair<int, float> heights[] = { { 0, 9.0f }, { 40, 9.0f }, { 80, 12.0f }, { 72, 16.0f * 0.68f }, { 800, 12.0f } };
        for (const auto& [height, expected] : heights)
        {
            grid->setSize (340, height);
            EXPECT_FLOAT_EQ (grid->labelFontHeight(), expected) << height;
        }
    }

    TEST_F (MemoryGridView, ViewsShowUseCurrentQueuedSourcesAndEdits)
    {
        showEveryKind();
        // The fields are, in order: used, current, has notes, differs from its source, queued, and
        // the source (0 none, 1 unit, 2 file). Slot 4 is unused yet differs from its unit copy,
        // and slot 5 is used without notes.
        const std::tuple<int, ui::SlotView> expected[] = {
            { 0, { true, true, true, true, false, 1 } },
            { 1, { true, false, true, true, false, 1 } },
            { 2, { true, false, true, false, false, 2 } },
            { 3, { true, false, true, false, true, 0 } },
            { 4, { false, false, false, true, false, 1 } },
            { 5, { true, false, false, false, false, 0 } },
        };
        for (const auto& [slot, view] : expected)
            EXPECT_EQ (grid->viewOf (slot), view) << slot;

        const auto image = writeSnapshot (*grid, "memory-grid-340x80");
        // Cells start at x 15, 35, 55, 75 and 95, so each x tells its slot: 17 and 24 are slot 0,
        // 37 and 44 slot 1, 57 slot 2. The unit's bar lies along the bottom, the file's down the
        // left and the * in the top right corner.
        EXPECT_TRUE (pixelNear (image, 17, 3, P::accent));
        EXPECT_TRUE (pixelNear (image, 37, 3, P::slotUsed));
        EXPECT_TRUE (pixelNear (image, 44, 16, P::slotFromUnit));
        EXPECT_TRUE (pixelNear (image, 24, 16, over (P::accent, P::black.withAlpha (0.7f))));
        EXPECT_TRUE (pixelNear (image, 57, 10, P::slotFromFile));
        EXPECT_TRUE (anyPixelNear (image, { 45, 1, 8, 8 }, P::slotEdited)) << "edited from the unit";
        EXPECT_FALSE (anyPixelNear (image, { 65, 1, 8, 8 }, P::slotEdited)) << "as opened";
        EXPECT_EQ (darkestIn (image, { 26, 1, 7, 8 }), P::black) << "the current slot's *";
        // Columns 73 and 74 are the borders between the cells of slots 2 and 3, so the dash is
        // looked for outside both.
        EXPECT_TRUE (anyPixelNear (image, { 73, 0, 2, 20 }, P::accent, 8)) << "the queued dash";
        EXPECT_FALSE (anyPixelNear (image, { 96, 1, 18, 18 }, P::slotFromUnit, 40)) << "an unused slot shows no bar";
        EXPECT_FALSE (anyPixelNear (image, { 96, 1, 18, 18 }, P::slotEdited, 40)) << "nor a *";
        EXPECT_EQ (darkestIn (image, { 17, 5, 14, 10 }), P::black) << "the current label is black";

        // Taller cells keep the 12-pixel label and the bars' proportions.
        grid->setSize (1120, 200);
        const auto large = writeSnapshot (*grid, "memory-grid-1120x200");
        const auto cell = grid->slotRect (1).toNearestInt();
        EXPECT_TRUE (pixelNear (large, cell.getCentreX(), cell.getBottom() - 3, P::slotFromUnit));
    }

    TEST_F (MemoryGridView, InTheEditorTheGridFillsTheUnitStripRightOfItsBlocks)
    {
        showEveryKind();
        auto editor = makeEditor (1120, 904);
        UiDriver::pumpPending();
        auto& window = static_cast<VantorelAudioProcessorEditor&> (*editor);
        auto& strip = window.getPatternEditor().unitStrip;
        auto& shown = strip.getMemoryGrid();

        // The strip takes the top band right of the lamps; the grid starts 294 px into it with
        // the band's full 82 px.
        const auto area = window.getLocalArea (&shown, shown.getLocalBounds());
        EXPECT_EQ (area.getX(), window.getLocalArea (&strip, strip.getLocalBounds()).getX() + 294);
        EXPECT_EQ (area.getRight(), window.getLocalArea (&strip, strip.getLocalBounds()).getRight());
        EXPECT_EQ (area.getHeight(), 82);
        EXPECT_GE (area.getWidth(), 340);
        EXPECT_EQ (shown.viewOf (0), grid->viewOf (0));
        EXPECT_EQ (shown.viewOf (3), grid->viewOf (3));

        const auto image = writeSnapshot (window, "memory-grid");
        // A slot's rectangle is relative to its grid while the snapshot shows the whole window, so
        // the grid's place in the window is added.
        const auto at = [&] (int slot)
        {
            const auto cell = shown.slotRect (slot).toNearestInt();
            return area.getPosition() + cell.getPosition() + juce::Point<int> (2, 2);
        };
        EXPECT_TRUE (pixelNear (image, at (0).x, at (0).y, P::accent)) << "the current slot";
        EXPECT_TRUE (pixelNear (image, at (1).x, at (1).y, P::slotUsed)) << "a used slot";
        // A 4 px strip is searched, not one pixel: 82 px over four rows makes 20.5 px each, so the
        // bar's exact place depends on rounding.
        const auto unitCell = window.getLocalArea (&shown, shown.slotRect (1).toNearestInt());
        EXPECT_TRUE (anyPixelNear (image, unitCell.withTrimmedTop (unitCell.getHeight() - 4), P::slotFromUnit)) << "the unit's source bar";
        const auto fileCell = window.getLocalArea (&shown, shown.slotRect (2).toNearestInt());
        EXPECT_TRUE (anyPixelNear (image, fileCell, P::slotFromFile)) << "the file's source bar";
    }

    TEST_F (MemoryGridView, TheTooltipExplainsTheSlotAndTheUnitsLine)
    {
        showEveryKind();
        // Slot 24 is 16 + 8, so group 2 and the ninth place, which is B1. The tie and the rest are
        // not counted, which leaves 3 notes.
        processor().setSlotPattern (24, sketch ("24 - 27 . 30"), "Fill");
        grid->refreshSlotViews();
        const auto tail = "\nRight-click: copy, cut, paste, swap, clear. Drag to another slot: move (Alt: copy, Shift: swap). Drag out of "
                          "the window onto a DAW track: the pattern as MIDI.";
        // Slot 4 has a unit copy and its view counts as edited, yet its text mentions neither,
        // because the slot is unused.
        const std::pair<int, juce::String> texts[] = {
            { 24, juce::String ("Group 2, pattern 9 (2-B1): 3 note(s). Made here: never read from the unit or opened from or saved to a file "
                                "on its own.") +
                      tail },
            { 1, juce::String ("Group 1, pattern 2 (1-A2): 2 note(s). From the unit (bar along the bottom), edited since (*): it differs "
                               "from what the unit holds.") +
                     tail },
            { 2, juce::String ("Group 1, pattern 3 (1-A3): 1 note(s). From a file (bar down the left), as it was opened or saved.") + tail },
            { 4, juce::String ("Group 1, pattern 5 (1-A5): not used yet (never read, loaded or edited; send all skips it)") + tail },
        };
        for (const auto& [slot, text] : texts)
            EXPECT_EQ (grid->tooltipAt (grid->slotRect (slot).getCentre().roundToInt()), text) << slot;

        grid->unitNote = "! No reply from the unit.";
        EXPECT_TRUE (grid->tooltipAt (grid->slotRect (4).getCentre().roundToInt()).endsWith (tail + juce::String ("\n\nThe unit: ! No reply from the unit.")));
    }

    TEST_F (MemoryGridView, KeysMoveTheSelectionWithinTheGridAndRunTheSlotOperations)
    {
        using K = juce::KeyPress;
        const auto ctrl = juce::ModifierKeys::ctrlModifier;
        const auto shift = juce::ModifierKeys::shiftModifier;
        // `used` is what keyPressed returns. False passes the key on to the parent components, so
        // a key that does nothing here must not return true.
        struct Case
        {
            int from;
            K key;
            bool used;
            int to;
        };
        // A row has 16 slots, so up and down move by 16 (19 to 3, 47 to 63). Nothing wraps: right
        // from 15 does not reach 16, and a move off the grid keeps the slot and returns false.
        // Shift does not stop an arrow key, Ctrl does.
        const Case cases[] = {
            { 15, K (K::rightKey), false, 15 },
            { 16, K (K::leftKey), false, 16 },
            { 3, K (K::upKey), false, 3 },
            { 60, K (K::downKey), false, 60 },
            { 47, K (K::downKey), true, 63 },
            { 14, K (K::rightKey), true, 15 },
            { 17, K (K::leftKey), true, 16 },
            { 19, K (K::upKey), true, 3 },
            { 5, K (K::leftKey, shift, 0), true, 4 },
            { 5, K (K::leftKey, ctrl, 0), false, 5 },
            { 5, K ('a'), false, 5 },
        };
        for (const auto& c : cases)
        {
            processor().selectSlot (c.from);
            EXPECT_EQ (grid->keyPressed (c.key), c.used) << c.from << " " << c.key.getTextDescription();
            EXPECT_EQ (processor().getCurrentSlot(), c.to) << c.from << " " << c.key.getTextDescription();
        }

        processor().selectSlot (2);
        processor().setSlotPattern (2, sketch ("24 26"), "Fill");
        // This has to come before the first copy, while the clipboard is still empty. The steps
        // after it build on each other in slot 2.
        EXPECT_FALSE (grid->keyPressed (K ('c', juce::ModifierKeys (ctrl | shift), 0))) << "Ctrl+Shift+C is no copy";
        EXPECT_FALSE (grid->clipboard().has_value());
        EXPECT_TRUE (grid->keyPressed (K ('c', ctrl, 0)));
        ASSERT_TRUE (grid->clipboard().has_value());
        EXPECT_EQ (grid->clipboard()->fromSlot, 2);
        EXPECT_TRUE (grid->keyPressed (K ('X', ctrl, 0)));
        EXPECT_EQ (processor().undoText(), "Cut");
        EXPECT_TRUE (grid->keyPressed (K ('v', ctrl, 0)));
        EXPECT_EQ (processor().undoText(), "Paste");
        EXPECT_TRUE (grid->keyPressed (K (K::deleteKey)));
        EXPECT_EQ (processor().undoText(), "Clear");
        // The slot is already cleared, but the key is still taken. Ctrl+Z is not, so undo is left
        // to the components above.
        EXPECT_TRUE (grid->keyPressed (K (K::backspaceKey)));
        EXPECT_FALSE (grid->keyPressed (K ('z', ctrl, 0)));
    }

    TEST_F (MemoryGridView, ARefreshThatFindsNothingNewPaintsNothing)
    {
        showEveryKind();
        auto& counter = RepaintCounter::attachTo (*grid);
        // Discards the repaints counted so far, as each take() starts the count again at zero.
        counter.take();
        grid->refreshSlotViews();
        EXPECT_EQ (counter.take(), 0);

        processor().setSlotPattern (40, sketch ("24"), "Fill");
        grid->refreshSlotViews();
        EXPECT_EQ (counter.take(), 1);
    }

    TEST_F (MemoryGridView, AClickSelectsTheSlotAndAnEmptyOrTinyGridStaysCalm)
    {
        OnDesktop shown (board);
        // Slot 21 is row 1, column 5. The gap belongs to no slot, so the second click must leave
        // the selection alone.
        driver.click (*grid, grid->slotRect (21).getCentre().roundToInt());
        EXPECT_EQ (processor().getCurrentSlot(), 21);
        driver.click (*grid, { 176, 5 });   // the gap
        EXPECT_EQ (processor().getCurrentSlot(), 21);

        // The margin and the gap take 14 + 6 = 20 px, so a width of 19 leaves nothing for the
        // columns, and cell sizes have to stop at zero instead of going negative.
        for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (3, 2), juce::Point<int> (19, 200) })
        {
            grid->setSize (size.x, size.y);
            for (int slot = 0; slot < 64; ++slot)
            {
                const auto cell = grid->slotRect (slot);
                EXPECT_GE (cell.getWidth(), 0.0f);
                EXPECT_GE (cell.getHeight(), 0.0f);
            }
            juce::Image image (juce::Image::ARGB, 40, 40, true);
            juce::Graphics g (image);
            grid->paintEntireComponent (g, false);
            EXPECT_EQ (grid->slotAt ({ 0, 0 }), -1);
        }
    }
}
