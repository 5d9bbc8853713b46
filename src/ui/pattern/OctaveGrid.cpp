// The octave grid's construction, state operations, geometry, commands, pointer gestures and
// menus; the octave edits themselves are the pattern model's.
#include "ui/pattern/OctaveGrid.h"

#include "midimap/LearnTargets.h"
#include "processor/PluginProcessor.h"
#include "ui/pattern/PianoRoll.h"
#include "ui/pattern/StepBits.h"

#include <cmath>

namespace qarn::ui
{
    using domain::Pattern;

    namespace
    {
        // The direction is the bare word "up" or "down", set into the middle of the sentence: "up"
        // gives "The whole pattern an octave up: every note keeps its row...".
        juce::String arrowTooltip (const char* direction)
        {
            return juce::String ("The whole pattern an octave ") + direction + ": every note keeps its row and its step, and the octaves move with them. Greyed when a note has no room (C0-C4). "
                                                                               "One undo step.";
        }
    }

    //==============================================================================
    OctaveGrid::ArrowKey::ArrowKey (int dir)
        : juce::Button (dir > 0 ? "octave up" : "octave down"),
          direction (dir > 0 ? 1 : -1)
    {
        // Neither the Tab key nor a click moves the keyboard focus to an arrow key, so whatever
        // had the focus keeps it while the pattern is shifted.
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    //==============================================================================
    OctaveGrid::OctaveGrid (VantorelAudioProcessor& owner, PianoRoll& rollToFollow)
        : altMode (AltMode::shared()),
          processor (owner),
          roll (rollToFollow),
          pattern (owner.getEditedPattern()),
          spans (domain::noteSpans (pattern))
    {
        // Opaque tells JUCE that paint covers the whole area, so the parent is not drawn behind
        // the grid; paint must therefore leave no pixel unfilled.
        setOpaque (true);
        // The grid repaints itself whole for everything but the play column and the label
        // column's hover, which repaint their own areas.
        PaintCache::attachTo (*this, [this] (PaintKey& key)
                              {
                                  // The note spans need no entry of their own, being derived from
                                  // the pattern, and neither does the lowest row, which follows
                                  // from the root. The step width comes from the roll, so a change
                                  // of the roll's columns alters the key although nothing in the
                                  // grid itself changed.
                                  addPatternToKey (key, pattern);
                                  key.addBytesOf (octaveBands).addBytesOf (locks).add (scale.root).add (static_cast<int> (randomizerSettings.randomOctaves));
                                  key.add (columns().stepWidth); });
        setTooltip ("The octave of each step. Click a cell to put that step in that octave (its note moves, keeping its row); drag "
                    "across to set several, each to the octave under the mouse (Shift: all to the row you started on). Click an "
                    "octave's name to let the randomizer use it, or not (filled square: allowed). Any octave can be switched off, "
                    "but one always stays on.");

        dice.setTooltip ("Randomize octaves: each note keeps its name and its row, and goes to one of the octaves allowed (the filled "
                         "squares), each as likely. Nothing else changes. One undo step. Hold Alt (Option) and click to reset instead: "
                         "every step to the home row. Right-click: the same.");
        dice.setWantsKeyboardFocus (false);
        // The callback is looked up at the click, not here, so the panel may set it after
        // construction; until then the dice does nothing. The reroll is the panel's work, while
        // the two reset actions below are carried out by the grid itself.
        dice.onAction = [this]
        {
            if (onRandomize != nullptr)
                onRandomize();
        };
        dice.onAltAction = [this]
        { resetToHomeRow(); };
        dice.onRightClick = [this]
        { showHomeRowMenu(); };
        midi::setMidiTarget (dice, "ui:octaves.randomize", "randomize octaves");

        upKey.setTooltip (arrowTooltip ("up"));
        downKey.setTooltip (arrowTooltip ("down"));
        // The direction is copied into the lambda because the loop variable is gone by the time a
        // key is clicked.
        for (auto* key : { &upKey, &downKey })
            key->onClick = [this, d = key->direction]
            { shiftPatternOctave (d); };
        midi::setMidiTarget (upKey, "ui:octaves.up", "pattern octave up");
        midi::setMidiTarget (downKey, "ui:octaves.down", "pattern octave down");

        addAndMakeVisible (dice);
        addAndMakeVisible (upKey);
        addAndMakeVisible (downKey);
        updateArrowKeys();
        altMode->addChangeListener (this);
    }

    // The Alt state is shared and may outlive this grid, and a JUCE broadcaster keeps a plain
    // pointer to its listener, so the grid must take itself off the list before it goes.
    OctaveGrid::~OctaveGrid()
    {
        altMode->removeChangeListener (this);
    }

    // The dice is a square of at most 24 px, centred vertically, with an arrow key of 8 to 16 px
    // height placed 3 px above and below it. At height 100 the square is 24 with its top at 38,
    // the keys are 16 high, and they start at 19 and 65. The outer limit of 0 keeps the square
    // from a negative size when the height is under 4.
    void OctaveGrid::resized()
    {
        const auto h = getHeight();
        const auto s = juce::jmax (juce::jmin (h - 4, 24), 0);
        const auto top = (h - s) / 2;
        const auto k = juce::jmax (juce::jmin (top - 3, 16), 8);
        dice.setBounds (2, top, s, s);
        upKey.setBounds (2, top - k - 3, s, k);
        downKey.setBounds (2, top + s + 3, s, k);
    }

    //==============================================================================
    // State operations

    void OctaveGrid::setScale (domain::ScaleSpec newScale)
    {
        // The limit is applied before the comparison, so an out-of-range root that clamps to the
        // present one causes no repaint. The root decides the row names and the lowest row, so a
        // new one moves the row geometry too.
        newScale.root = juce::jlimit (0, 11, newScale.root);
        const auto rootChanged = newScale.root != scale.root;
        scale = newScale;
        if (rootChanged)
            repaint();
    }

    void OctaveGrid::setOctaveBands (const domain::OctaveBands& bands)
    {
        // During a drag the grid's own copy is the newest one, as paintCell updates it before it
        // writes to the processor. Taking over a value from outside then could undo cells just
        // drawn.
        if (dragging || bands == octaveBands)
            return;
        octaveBands = bands;
        repaint();
    }

    void OctaveGrid::setRandomizerSettings (const domain::RandomizerSettings& settings)
    {
        if (settings.randomOctaves == randomizerSettings.randomOctaves)
            return;
        randomizerSettings = settings;
        repaint();
    }

    void OctaveGrid::setPattern (const Pattern& newPattern)
    {
        if (dragging || newPattern == pattern)
            return;
        pattern = newPattern;
        // The spans and the arrow keys' enablement both derive from the pattern, so each place
        // that replaces the pattern has to refresh them; paintCell does the same.
        spans = domain::noteSpans (pattern);
        updateArrowKeys();
        repaint();
    }

    void OctaveGrid::setLocks (const domain::StepLocks& newLocks)
    {
        if (newLocks == locks)
            return;
        locks = newLocks;
        repaint();
    }

    void OctaveGrid::setPlayStep (int step)
    {
        movePlayColumn (*this, columns(), playStep, step);
    }

    //==============================================================================
    // Rows and geometry

    int OctaveGrid::lowestRow() const noexcept
    {
        // Five rows must cover C0 to C4, pitches 0 to 48. With root C, row 0 starts at pitch 0 and
        // row 4 at 48. With root F (5), the pitches 0 to 4 lie below the first root and belong to
        // row -1, which spans -7 to 4, while row 3 spans 41 to 52 and so takes in C4.
        return scale.root == 0 ? 0 : -1;
    }

    juce::String OctaveGrid::rowName (int row) const
    {
        return juce::String (domain::pitchClassName (scale.root)) + juce::String (row);
    }

    bool OctaveGrid::isAllowed (int row) const noexcept
    {
        // Rows -1 to 4 map to bits 0 to 5, and the range test comes first so that the shift count
        // cannot be negative. A mask of 12 (bits 2 and 3) allows rows 1 and 2.
        return row >= -1 && row <= 4 && ((randomizerSettings.randomOctaves >> (row + 1)) & 1) != 0;
    }

    StepColumns OctaveGrid::columns() const noexcept
    {
        return roll.columns();
    }

    float OctaveGrid::rowHeight() const noexcept
    {
        return static_cast<float> (juce::jmax (getHeight(), 0)) / 5.0f;
    }

    float OctaveGrid::rowTop (int row) const noexcept
    {
        // Rows count upwards while y counts downwards. With root C and a height of 100, row 4
        // starts at 0, row 2 at 40 and row 0 at 80.
        return static_cast<float> (lowestRow() + 4 - row) * rowHeight();
    }

    int OctaveGrid::rowAtY (float y) const noexcept
    {
        // With root C and a height of 100 a row is 20 high, so y = 50 gives index 2 and row 4 - 2
        // = 2. A grid without height answers with the top row, which avoids a division by zero.
        const auto top = lowestRow() + 4;
        const auto rh = rowHeight();
        if (! (rh > 0.0f))
            return top;

        // Compared as floats first, so that a far-off y never overflows the conversion.
        const auto index = std::floor (y / rh);
        if (! (index > 0.0f))
            return top;
        if (index >= 4.0f)
            return top - 4;
        return top - static_cast<int> (index);
    }

    juce::Rectangle<float> OctaveGrid::allBox (int row) const noexcept
    {
        // The box spans x from 24 to 44 and leaves a pixel free above and below. mouseMove tests
        // the same limits by hand for the hover state, so the two must change together, or the
        // highlight and the Alt-click area would differ.
        return { 24.0f, rowTop (row) + 1.0f, 20.0f, juce::jmax (rowHeight() - 2.0f, 0.0f) };
    }

    juce::Rectangle<float> OctaveGrid::cellArea (int step, int row) const noexcept
    {
        return columns().cell (step, rowTop (row) + 1.0f, rowHeight() - 2.0f);
    }

    //==============================================================================
    // Edits

    void OctaveGrid::paintCell (int step, int row)
    {
        // The edit is worked out on the grid's copies, and its bands and pattern are compared
        // separately, so a call that changes neither writes nothing. That matters because a drag
        // calls this on each mouse movement, even within one cell. The copies are updated before
        // the processor is told, so an equal value handed back finds nothing to do.
        const auto [p, bands] = domain::assignStepToRow (pattern, octaveBands, step, row, scale.root);

        if (bands != octaveBands)
        {
            octaveBands = bands;
            processor.setOctaveBands (processor.getCurrentSlot(), bands);
            repaint();
        }
        if (p != pattern)
        {
            pattern = p;
            spans = domain::noteSpans (pattern);
            updateArrowKeys();
            repaint();
            processor.setEditedPattern (p);
        }
    }

    void OctaveGrid::applyWithBands (const Pattern& p, const domain::OctaveBands& bands, const juce::String& description)
    {
        // The edit state is read fresh and only its bands are replaced, so the slot's other
        // settings in it pass through unchanged. The grid's own copies are not touched here; they
        // follow when the panel hands the new pattern and bands back.
        auto state = processor.getSlotEditState();
        state.octaveBands = bands;
        processor.applyEdit (p, state, description);
    }

    void OctaveGrid::setAllStepsToRow (int row, const juce::String& description)
    {
        // Each step is assigned on the result of the one before, because a single assignment may
        // change the pattern and the bands together. Working from the members instead would lose
        // the earlier steps. The processor gets the finished result once, which makes it a single
        // undo step.
        domain::OctaveEdit edit { pattern, octaveBands };
        for (int j = 0; j < 16; ++j)
            edit = domain::assignStepToRow (edit.pattern, edit.bands, j, row, scale.root);
        applyWithBands (edit.pattern, edit.bands, description);
    }

    void OctaveGrid::resetToHomeRow()
    {
        setAllStepsToRow (homeRow, "Octaves to the home row");
    }

    void OctaveGrid::shiftPatternOctave (int direction)
    {
        // The result is empty when the shift is not possible, and then no undo step is made. This
        // check holds for callers other than the arrow keys, which are already disabled in that
        // case.
        const auto edit = domain::shiftPatternOctave (pattern, octaveBands, scale.root, direction);
        if (edit)
            applyWithBands (edit->pattern, edit->bands, direction > 0 ? "Pattern octave up" : "Pattern octave down");
    }

    void OctaveGrid::updateArrowKeys()
    {
        // Whether there is room depends on the pattern alone, so a change of root, bands or locks
        // does not need this call.
        upKey.setEnabled (domain::canShiftPatternOctave (pattern, +1));
        downKey.setEnabled (domain::canShiftPatternOctave (pattern, -1));
    }

    void OctaveGrid::storeLocks (const domain::StepLocks& newLocks)
    {
        // The local copy is set first, so that the same locks coming back through setLocks compare
        // equal and cause no second repaint.
        locks = newLocks;
        processor.setLocks (processor.getCurrentSlot(), locks);
        repaint();
    }

    //==============================================================================
    // Pointer

    void OctaveGrid::repaintLabelColumn()
    {
        repaint (0, 0, juce::jmin (getWidth(), static_cast<int> (StepColumns::keyColumnWidth)), getHeight());
    }

    void OctaveGrid::mouseMove (const juce::MouseEvent& e)
    {
        // Row -1 is a real row for roots other than C, so "no row" needs the separate value noRow
        // and must not be tested as a negative number.
        auto row = noRow;
        auto onAll = false;
        if (e.position.x < StepColumns::keyColumnWidth)
        {
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            row = rowAtY (e.position.y);
            const auto top = rowTop (row);
            onAll = e.position.x >= 24.0f && e.position.x < 44.0f && e.position.y >= top + 1.0f && e.position.y < top + rowHeight() - 1.0f;
        }
        else
        {
            setMouseCursor (juce::MouseCursor::NormalCursor);
        }

        // Mouse moves arrive far more often than the hovered row changes, so the label column is
        // repainted only when the row or the "all" state differs.
        if (row == hoverRow && onAll == hoverAll)
            return;
        hoverRow = row;
        hoverAll = onAll;
        repaintLabelColumn();
    }

    void OctaveGrid::mouseExit (const juce::MouseEvent&)
    {
        // The "all" state is set only together with a row, so testing the row is enough to know
        // that there is nothing to clear.
        if (hoverRow == noRow)
            return;
        hoverRow = noRow;
        hoverAll = false;
        repaintLabelColumn();
    }

    void OctaveGrid::mouseDown (const juce::MouseEvent& e)
    {
        // Without a height there are no rows to press.
        if (! (rowHeight() > 0.0f))
            return;

        const auto row = rowAtY (e.position.y);
        // The right button is tested before Alt in both areas, so a right-click with Alt held
        // still opens the menu.
        const auto right = e.mods.isRightButtonDown();
        // A press in the label column ends here and starts no drag. With Alt held, a press beside
        // the "all" box does nothing; it does not fall through to switching the octave for the
        // randomizer.
        if (e.position.x < StepColumns::keyColumnWidth)
        {
            if (right)
                showRowMenu (row);
            else if (e.mods.isAltDown())
            {
                if (allBox (row).contains (e.position))
                    setAllStepsToRow (row, "All steps to " + rowName (row));
            }
            else if (onOctaveNameClicked != nullptr)
                onOctaveNameClicked (row);
            return;
        }

        // Presses right of the last column count for step 15; without a step area nothing counts.
        const auto c = columns();
        if (! c.hasSteps())
            return;

        const auto step = c.stepAtX (e.position.x);
        if (right)
        {
            showStepLockMenu (step);
        }
        else if (e.mods.isAltDown())
        {
            auto copy = locks;
            // The exclusive or flips this step's octave bit and leaves the other fifteen steps and
            // the other kinds of lock as they are.
            copy.octave ^= stepBit (step);
            storeLocks (copy);
        }
        else
        {
            // The pattern is saved and the drag flag set before the first cell is written:
            // paintCell overwrites the pattern that undo has to return to, and the flag keeps
            // setPattern and setOctaveBands from replacing the copies meanwhile. A plain click is
            // thus a drag of one cell, recorded on release like any other.
            dragStartPattern = pattern;
            dragging = true;
            shiftLock = e.mods.isShiftDown();
            dragRow = row;
            lastStep = step;
            paintCell (step, row);
        }
    }

    void OctaveGrid::mouseDrag (const juce::MouseEvent& e)
    {
        // The columns are asked for again on each movement because they belong to the roll, whose
        // width may change while the button is down.
        const auto c = columns();
        if (! dragging || ! c.hasSteps())
            return;

        const auto row = shiftLock ? dragRow : rowAtY (e.position.y);
        const auto step = c.stepAtX (e.position.x);
        // The same step is written again because the pointer may have moved to another row within
        // its column.
        if (step == lastStep)
        {
            paintCell (step, row);
        }
        else
        {
            // Every step between the last one written and this one, so a fast drag leaves no gap.
            const auto towards = step > lastStep ? 1 : -1;
            // The exit test follows the write, so the step under the mouse is included in either
            // direction: from 3 to 6 writes 4, 5 and 6, from 9 to 7 writes 8 and 7. The steps
            // passed over all get the row of the present pointer position, or the starting row
            // with Shift.
            for (auto s = lastStep + towards;; s += towards)
            {
                paintCell (s, row);
                if (s == step)
                    break;
            }
        }
        lastStep = step;
    }

    void OctaveGrid::mouseUp (const juce::MouseEvent&)
    {
        if (! dragging)
            return;
        // The flag is cleared before the change is recorded, so that a pattern handed to the grid
        // as a result is accepted again.
        dragging = false;
        // The bands written during the drag are not part of this undo step.
        processor.recordPatternChange (dragStartPattern, "Octave");
    }

    juce::String OctaveGrid::getTooltip()
    {
        // The Alt text needs a hovered label row to name; over the step cells the general text
        // stays, even with Alt held.
        if (altMode->isAltDown() && hoverRow != noRow)
            return "Alt: \"all\" puts every step in " + rowName (hoverRow) + " (each note moves by octaves and keeps its row; one that would leave C0-C4 stays). One undo step.";
        return SettableTooltipClient::getTooltip();
    }

    void OctaveGrid::changeListenerCallback (juce::ChangeBroadcaster*)
    {
        // The grid listens to the shared Alt state, and pressing or releasing Alt concerns the
        // label column with its "all" boxes, so the step cells are not repainted.
        repaintLabelColumn();
    }

    //==============================================================================
    // Menus

    void OctaveGrid::showStepLockMenu (int step)
    {
        // The ticks show the state at opening, and the choice sets the opposite of what was shown.
        // The handler starts from the grid's locks at the time of the choice, so changes made to
        // other steps in between are kept. A menu closed without a choice returns 0 and stores
        // nothing.
        const auto octaveLocked = (locks.octave & stepBit (step)) != 0;
        const auto full = locks.isFullyLocked (step);

        juce::PopupMenu menu;
        menu.addSectionHeader ("Step " + juce::String (step + 1));
        menu.addItem (1, "Lock octave (the randomizer keeps the note in it)", true, octaveLocked);
        menu.addItem (2, "Lock the whole step (note, octave, accent, slide, tie)", true, full);

        showViewMenu (*this, menu, columns().column (step, static_cast<float> (getHeight())).toNearestInt(),
                      [step, octaveLocked, full] (OctaveGrid& grid, int result)
                      {
                          auto copy = grid.locks;
                          if (result == 1)
                              copy.octave = withStepRange (copy.octave, step, step, ! octaveLocked);
                          else if (result == 2)
                              copy.setStep (step, ! full);
                          else
                              return;
                          grid.storeLocks (copy);
                      });
    }

    void OctaveGrid::showRowMenu (int row)
    {
        // The name is copied into the handler, so the undo text names the row as the menu showed
        // it, even if the root has changed since.
        const auto name = rowName (row);
        juce::PopupMenu menu;
        menu.addSectionHeader ("Octave " + name);
        menu.addItem (1, "Put every step in " + name + " (notes move by octaves)");
        menu.addItem (2, (isAllowed (row) ? "Don't let the randomizer use " : "Let the randomizer use ") + name);

        const juce::Rectangle<float> label (0.0f, rowTop (row), StepColumns::keyColumnWidth, rowHeight());
        showViewMenu (*this, menu, label.toNearestInt(), [row, name] (OctaveGrid& grid, int result)
                      {
                          if (result == 1)
                              grid.setAllStepsToRow (row, "Every step to " + name);
                          else if (result == 2 && grid.onOctaveNameClicked != nullptr)
                              grid.onOctaveNameClicked (row); });
    }

    void OctaveGrid::showHomeRowMenu()
    {
        // Right-clicking the dice offers the same reset as Alt-click, but behind a menu item, so
        // the right-click alone changes nothing.
        juce::PopupMenu menu;
        menu.addItem (1, "Reset octaves: every step to " + rowName (homeRow) + ", the home row");
        showViewMenu (*this, dice, menu, dice.getLocalBounds(), [] (OctaveGrid& grid, int result)
                      {
                          if (result == 1)
                              grid.resetToHomeRow(); });
    }
}
