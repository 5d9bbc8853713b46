// The piano roll's pointer handling: presses by zone, the six drag gestures with their live
// writes, the one undo step on release, the tie break on a double press, the double-click that
// deletes, the Alt-click lock, the cursor and the key-column hover.
#include "ui/pattern/PianoRoll.h"

#include "domain/NoteEdits.h"
#include "domain/NoteShift.h"
#include "processor/PluginProcessor.h"
#include "ui/pattern/StepBits.h"

#include <bit>
#include <utility>

namespace qarn::ui
{
    using domain::Pattern;

    namespace
    {
        // C++'s % keeps the sign of the left side, so the length is added before the second %: -3
        // in a length of 16 goes to -3, then 13, then 13. A length of zero or less gives 0 instead
        // of a division by zero.
        int wrapped (int value, int length) noexcept
        {
            return length > 0 ? ((value % length) + length) % length : 0;
        }
    }

    // The pitch depends on the column as well as the height, because the step's own octave row
    // takes part. Callers choose which rows to pass: those from before the gesture, or those as
    // they stand while a paint stroke is being written.
    int PianoRoll::pitchUnder (float y, int step, const domain::OctaveRows& stepRowsNow, const juce::ModifierKeys& modifiers) const
    {
        return snapPitch (pitchForRow (rowAtY (y), stepRowsNow[stepIndex (step)]), modifiers);
    }

    //==============================================================================
    // Presses

    void PianoRoll::mouseDown (const juce::MouseEvent& e)
    {
        // A press that ends in a menu, a key or a selection toggle sets no gesture, so the drag
        // and release that follow find nothing to change or record.
        gesture = Gesture::none;
        grabKeyboardFocus();

        const auto point = e.position;
        const auto grid = gridBounds();
        // The key column counts at grid height alone, so a press left of the header cells goes on
        // to pressHeader.
        if (point.x < keyColumnWidth && point.y >= grid.getY() && point.y < grid.getBottom())
            pressKeyColumn (e);
        else if (point.y >= hiddenStripHeight() && point.y < grid.getY())
            pressHeader (e);
        else if (grid.contains (point))
            pressGrid (e);
    }

    // The order sets the priority: the right button wins over Alt, and Alt wins over selecting the
    // row.
    void PianoRoll::pressKeyColumn (const juce::MouseEvent& e)
    {
        const auto row = rowAtY (e.position.y);
        if (e.mods.isRightButtonDown())
        {
            showRowMenu (row);
            return;
        }

        if (e.mods.isAltDown())
        {
            // rowKeyAt fills in keyRow. An Alt press that hits none of the three keys ends in the
            // default case and is swallowed, so it doesn't select the row either.
            int keyRow = -1;
            switch (rowKeyAt (e.position, keyRow))
            {
            case 0: deleteRow (keyRow); break;
            case 1: fillRow (keyRow, false); break;
            case 2: paintRow (keyRow); break;
            default: break;
            }
            return;
        }

        selectRow (row, e.mods.isShiftDown() || e.mods.isCommandDown());
    }

    void PianoRoll::pressHeader (const juce::MouseEvent& e)
    {
        // Only the step cells count: the "STEP" label and a roll without steps do nothing.
        if (! columns().inStepArea (e.position.x))
            return;

        // Columns count from 0 while the step count starts at 1: a plain press on column 11 sets a
        // count of 12, which makes the pressed step the last one.
        const auto step = stepAtX (e.position.x);
        if (e.mods.isRightButtonDown())
            showStepMenu (step);
        else if (e.mods.isAltDown())
            toggleStepLock (step);
        else
            setStepCount (step + 1);
    }

    // A step that is not fully locked counts as unlocked here, so the first Alt press completes a
    // partial lock and the next one takes it off. The change is made on a copy and handed to
    // setLocks whole.
    void PianoRoll::toggleStepLock (int step)
    {
        auto copy = locks;
        copy.setStep (step, ! locks.isFullyLocked (step));
        setLocks (copy);
    }

    // The clamped count goes into both the pattern and the undo text, so the two agree.
    void PianoRoll::setStepCount (int count)
    {
        const auto n = juce::jlimit (1, 16, count);
        processor.editPattern (domain::withStepCount (pattern, n), "Set step count to " + juce::String (n));
    }

    // The order of the tests decides what a press means: note menu, Shift toggle, select menu, tie
    // break, existing note, rubber band, and last paint or draw. Both right-button cases return
    // before the tie break, so a quick right double press can't break a tie.
    void PianoRoll::pressGrid (const juce::MouseEvent& e)
    {
        // A value left from an earlier press would make mouseUp take this release for an Alt-click
        // on that note.
        altClickNote = -1;
        const auto point = e.position;
        const auto hit = hitTestNote (point);
        const auto right = e.mods.isRightButtonDown();

        if (hit.span && right)
        {
            showNoteMenu (hit.span->first);
            return;
        }

        if (hit.span && e.mods.isShiftDown())
        {
            const auto note = hit.span->first;
            // The exclusive or flips one note: with 2 and 5 selected, a Shift press on 5 leaves 2.
            // A note just added becomes the anchor; when the anchor itself is removed,
            // pruneSelection is called because the anchor now lies outside the selection.
            selection ^= stepBit (note);
            if (isSelected (note))
                anchor = note;
            else if (anchor == note)
                pruneSelection();
            repaint();
            return;
        }

        if (right)
        {
            showSelectMenu (point);
            return;
        }

        // This comes before the ordinary note press because the first press has already painted
        // here, and the second one may find that new note and would start a move.
        if (tryBreakTie (e))
            return;

        if (hit.span)
        {
            // This is just a candidate. The move starts as usual and mouseUp toggles the lock if
            // nothing moved. On the right edge the gesture is a resize, which mouseUp doesn't
            // accept as a click, so the lock stays as it is.
            if (e.mods.isAltDown())
                altClickNote = hit.span->first;
            startOnNote (*hit.span, hit.onRightEdge, point);
            return;
        }

        // Shift together with Alt on an empty spot passes by here and draws a note.
        if (e.mods.isShiftDown() && ! e.mods.isAltDown())
        {
            breakTie.pending = false;
            gesture = Gesture::rubberBand;
            rubberBand = {};
            rubberAdditive = e.mods.isCommandDown();
            if (rubberAdditive)
            {
                // The drag rebuilds the selection from this base on each event, so the notes
                // selected earlier stay in while the band grows and shrinks.
                rubberBaseSelection = selection;
            }
            else
            {
                // The old selection goes at the press, so a Shift press on an empty spot without a
                // drag simply clears it.
                rubberBaseSelection = 0;
                selection = 0;
                anchor = -1;
            }
            repaint();
            return;
        }

        startPaintOrDraw (point, e.mods);
    }

    // The pattern and octave bands are copied at the press. Move and resize compute from these
    // copies and not from the last live result, so dragging back to the start brings the old notes
    // back, and mouseUp has the pattern for its undo step.
    void PianoRoll::startOnNote (const domain::NoteSpan& span, bool onRightEdge, juce::Point<float> point)
    {
        breakTie.pending = false;
        gestureStartPattern = pattern;
        gestureStartBands = octaveBands;
        gestureNote = span.first;

        // A group move needs at least two selected notes with the pressed one among them. The
        // right edge resizes the pressed note alone, even inside a larger selection.
        if (! onRightEdge && isSelected (span.first) && std::popcount (selection) > 1)
        {
            beginMoveSeries();
            // The shift the series has reached becomes this drag's baseShift, so a drag by 3 steps
            // followed by one of 2 is computed as a shift of 5 from the base.
            multiMove = { moveSeries.basePattern, moveSeries.lastState, moveSeries.totalShift,
                          stepAtX (point.x), rowAtY (point.y), span.first, false };
            // Mutes stay with their steps: the move keeps the mask the slot has now.
            multiMove.state.muteMask = processor.getSlotEditState().muteMask;
            gesture = Gesture::moveSeveral;
            anchor = span.first;
            repaint();
            return;
        }

        selectOnly (span.first);
        if (onRightEdge)
        {
            gesture = Gesture::resize;
        }
        else
        {
            gesture = Gesture::move;
            // Keeps the note under the pointer where it was grabbed: a note starting at 4 and
            // pressed at 6 has an offset of 2, and with the pointer at 9 it starts at 7.
            grabOffset = stepAtX (point.x) - span.first;
        }
        repaint();
    }

    // The press itself already writes a note. Paint then goes on writing step by step, while draw
    // keeps one note and changes its length.
    void PianoRoll::startPaintOrDraw (juce::Point<float> point, const juce::ModifierKeys& modifiers)
    {
        const auto s = stepAtX (point.x);
        gestureStartPattern = pattern;
        gestureStartBands = octaveBands;
        gesture = modifiers.isAltDown() ? Gesture::draw : Gesture::paint;
        // Draw uses gestureNote as its fixed start; paint moves lastPaintStep along with the
        // pointer.
        gestureNote = lastPaintStep = s;

        // The rows are worked out before the note is written. The pressed step's row is then
        // stored in octaveBands, so the pitch is read against the same row the step is pinned to.
        const auto startRows = domain::stepOctaveRows (gestureStartPattern, octaveBands, scale.root);
        octaveBands[stepIndex (s)] = static_cast<std::int8_t> (startRows[stepIndex (s)]);
        const auto p = domain::setNoteAt (gestureStartPattern, s, pitchUnder (point.y, s, startRows, modifiers));

        // A press inside a long note may become a tie break with a quick second press.
        breakTie.pending = false;
        // The spans still describe the pattern before this press, as applyLive runs further down.
        // Only a note of two or more steps that doesn't start with a tie qualifies; the empty
        // pattern in the last field is filled in by mouseUp.
        const auto covering = domain::spanContaining (spans, s);
        if (covering && covering->last > covering->first && ! covering->startsWithTie)
            breakTie = { true, s, gestureStartPattern, gestureStartBands, Pattern {} };

        selectOnly (noteStartAt (p, s));
        applyLive (p);
    }

    // Returns true when the press is used up. On false pressGrid carries on, and starting the next
    // gesture clears the pending flag.
    bool PianoRoll::tryBreakTie (const juce::MouseEvent& e)
    {
        if (e.getNumberOfClicks() < 2 || ! breakTie.pending)
            return false;

        const auto step = stepAtX (e.position.x);
        // The second press must hit the same step and find the pattern the first release left. An
        // edit in between makes it an ordinary press.
        if (step != breakTie.step || processor.getEditedPattern() != breakTie.after)
            return false;

        breakTie.pending = false;
        // The pitch is read against the rows from before the first press, since its paint may have
        // changed them.
        const auto rowsBefore = domain::stepOctaveRows (breakTie.before, breakTie.bandsBefore, scale.root);
        const auto pitch = pitchUnder (e.position.y, step, rowsBefore, e.mods);

        // The first press's paint gives way to the tie break, but only an undo step that press
        // recorded: a paint that changed nothing recorded none, and the step on top is then an
        // earlier, unrelated edit.
        if (breakTie.after != breakTie.before && processor.undoText() == "Paint notes")
        {
            // The undo text could belong to an older paint, so the entry's own pattern must also
            // match the one before the press.
            const auto& undone = processor.currentHistory().undoEntries();
            if (! undone.empty() && undone.back().pattern == breakTie.before)
                processor.undo();
        }

        // The first press pinned an octave row for this step. The old bands go back before the
        // edit, so that this row doesn't outlive the undone paint.
        octaveBands = breakTie.bandsBefore;
        pushOctaveBands();
        selectOnly (step);
        // The same press also brings a double-click, which would delete the note the tie break has
        // just made.
        suppressDoubleClick = true;
        processor.editPattern (domain::breakTieAt (breakTie.before, step, pitch), "Break tie");
        return true;
    }

    //==============================================================================
    // Drags

    void PianoRoll::mouseDrag (const juce::MouseEvent& e)
    {
        const auto s = stepAtX (e.position.x);
        // Paint and draw keep the press row while Ctrl is held.
        const auto paintY = e.mods.isCommandDown() ? e.mouseDownPosition.y : e.position.y;

        // Paint builds on the current pattern, so a stroke adds up. The other note gestures start
        // again from the state saved at the press or from the series' base, so a drag event
        // replaces the result of the one before.
        switch (gesture)
        {
        case Gesture::paint:
        {
            auto result = pattern;
            if (s == lastPaintStep)
            {
                result = domain::setNoteAt (pattern, s, pitchUnder (paintY, s, stepRows(), e.mods));
            }
            else
            {
                // Every crossed step is written, however far the pointer jumped.
                const auto direction = s > lastPaintStep ? 1 : -1;
                // The last painted step is skipped and the pointer's step is included: from 3 to 6
                // this writes 4, 5 and 6, from 3 to 1 it writes 2 and 1. The exit test stands
                // after the write so that the final step isn't left out.
                for (auto t = lastPaintStep + direction;; t += direction)
                {
                    // The rows are asked for again at each crossed step, because they depend on
                    // the pattern and bands the previous steps have just changed.
                    const auto rowsSoFar = domain::stepOctaveRows (result, octaveBands, scale.root);
                    octaveBands[stepIndex (t)] = static_cast<std::int8_t> (rowsSoFar[stepIndex (t)]);
                    result = domain::setNoteAt (result, t, pitchUnder (paintY, t, rowsSoFar, e.mods));
                    if (t == s)
                        break;
                }
                lastPaintStep = s;
            }
            selectOnly (noteStartAt (result, s));
            applyLive (result);
            break;
        }

        case Gesture::draw:
        {
            const auto startRows = domain::stepOctaveRows (gestureStartPattern, gestureStartBands, scale.root);
            octaveBands = gestureStartBands;
            octaveBands[stepIndex (gestureNote)] = static_cast<std::int8_t> (startRows[stepIndex (gestureNote)]);
            const auto placed = domain::placeNote (gestureStartPattern, gestureNote, pitchUnder (paintY, gestureNote, startRows, e.mods));
            // The end can't fall before the start: pressed at 5, a pointer at 2 gives a one-step
            // note and a pointer at 8 gives steps 5 to 8.
            applyLive (domain::setNoteLength (placed, gestureNote, juce::jmax (gestureNote, s)));
            break;
        }

        case Gesture::move:
        {
            // The note takes the octave row of its old step along to the target step, so a pointer
            // row means the same pitch in whichever column the note lands.
            const auto startRows = domain::stepOctaveRows (gestureStartPattern, gestureStartBands, scale.root);
            const auto octaveRow = startRows[stepIndex (gestureNote)];
            const auto pointerRow = rowAtY (e.position.y);

            // Sideways on its own row the note keeps its exact pitch, in scale or not.
            int pitch = 0;
            // Rows are compared, not pixels, so a slight vertical wobble doesn't snap the pitch.
            // If no span is found at the start step, 24 is used.
            if (pointerRow == rowAtY (e.mouseDownPosition.y))
            {
                const auto own = domain::spanStartingAt (gestureStartPattern, gestureNote);
                pitch = own ? own->pitch : 24;
            }
            else
            {
                pitch = snapPitch (pitchForRow (pointerRow, octaveRow), e.mods);
            }

            // The start stays on the grid: pointer step 1 with an offset of 2 gives -1, which
            // becomes 0.
            const auto target = juce::jlimit (0, 15, s - grabOffset);
            octaveBands = gestureStartBands;
            octaveBands[stepIndex (target)] = static_cast<std::int8_t> (octaveRow);
            selectOnly (target);
            applyLive (domain::moveNote (gestureStartPattern, gestureNote, target, pitch));
            break;
        }

        case Gesture::resize:
            applyLive (domain::setNoteLength (gestureStartPattern, gestureNote, s));
            break;

        case Gesture::rubberBand:
        {
            const auto a = e.mouseDownPosition;
            const auto b = e.position;
            // Sorting the corners gives a proper rectangle in whichever direction the band is
            // pulled.
            rubberBand = juce::Rectangle<float>::leftTopRightBottom (juce::jmin (a.x, b.x), juce::jmin (a.y, b.y),
                                                                     juce::jmax (a.x, b.x), juce::jmax (a.y, b.y));
            // Starting again from the base lets notes drop out once the band no longer touches
            // them.
            selection = rubberBaseSelection;
            anchor = lowestStep (selection);

            const auto stepRowsNow = stepRows();
            for (const auto& span : spans)
            {
                if (span.startsWithTie || ! noteRect (span, stepRowsNow).intersects (rubberBand))
                    continue;
                selection |= stepBit (span.first);
                if (anchor < 0)
                    anchor = span.first;
            }
            repaint();
            break;
        }

        case Gesture::moveSeveral:
            moveSelection (s, rowAtY (e.position.y), e.mods.isAltDown());
            break;

        case Gesture::none:
            break;
        }
    }

    // A series goes on while the pattern, the selection and the locks are as the last group move
    // left them. Further drags then count from the first base instead of shifting a result that
    // was already shifted. Any other edit starts a new series.
    void PianoRoll::beginMoveSeries()
    {
        const auto state = processor.getSlotEditState();
        if (moveSeries.active && moveSeries.lastPattern == pattern && moveSeries.lastSelection == selection && moveSeries.lastState.locks == state.locks)
            return;

        moveSeries = { true, pattern, pattern, state, state, selection, selection, 0 };
    }

    // Computes the whole move from the series' base each time. Sideways, the total includes the
    // earlier drags: a baseShift of 3, pressed at 4 and now at 6, gives 5. Vertically only this
    // drag counts, because finishMoveSeveral puts earlier transpositions into the base pattern.
    void PianoRoll::moveSelection (int pointerStep, int pointerRow, bool chromatic)
    {
        const auto& base = moveSeries.basePattern;
        const auto& baseState = moveSeries.baseState;
        const auto baseSelection = moveSeries.baseSelection;
        const auto total = multiMove.baseShift + pointerStep - multiMove.startStep;

        // Up and down from the series' base: by semitones, or by scale degrees when a scale with
        // gaps is set and Alt is up.
        auto transposed = base;
        // A mask of 0 or with all twelve bits set has no gaps to skip, so rows and semitones are
        // the same thing.
        const auto bySemitones = chromatic || scale.mask == 0 || (scale.mask & 0xfff) == 0xfff;
        if (bySemitones)
        {
            if (pointerRow != multiMove.startRow)
                transposed = domain::transposeSelected (base, baseSelection, pointerRow - multiMove.startRow);
        }
        else
        {
            // Counting degrees up to both rows skips the rows between scale notes. The move goes
            // one degree at a time and stops at the first that changes nothing, so a long drag
            // keeps the part that was possible.
            const auto degrees = scaleDegreesUpTo (pointerRow) - scaleDegreesUpTo (multiMove.startRow);
            for (int i = 0; i < std::abs (degrees); ++i)
            {
                const auto next = domain::transposeSelectedByDegrees (transposed, baseSelection, scale, degrees > 0 ? 1 : -1);
                if (next == transposed)
                    break;
                transposed = next;
            }
        }
        // Saved before the sideways shift, because the next drag in the series applies the full
        // shift again.
        multiMove.pattern = transposed;

        const auto result = domain::shiftSelectedNotes (transposed, baseState.octaveBands, baseState.locks, scale.root,
                                                        baseSelection, total, chromatic);

        // Stays set for the rest of the drag, so returning to the starting point isn't taken for a
        // click on release.
        if (pointerStep != multiMove.startStep || pointerRow != multiMove.startRow)
            multiMove.moved = true;
        multiMove.state.octaveBands = result.octaveBands;
        // With Alt held the locks travel with the notes; otherwise they stay on their steps.
        multiMove.state.locks = chromatic ? result.locks : baseState.locks;
        moveSeries.totalShift = total;

        // Follows the pressed note through the wrap: from 14 by 3 steps in a length of 16 it lands
        // on 1. If no moved note starts there, the lowest one becomes the anchor.
        const auto length = domain::shiftWrapLength (base, baseSelection);
        const auto pressed = wrapped (multiMove.note + pointerStep - multiMove.startStep, length);
        selection = result.movedNotes;
        anchor = isSelected (pressed) ? pressed : lowestStep (selection);

        octaveBands = result.octaveBands;
        applyLive (result.pattern);
        repaint();
    }

    //==============================================================================
    // Release

    void PianoRoll::mouseUp (const juce::MouseEvent&)
    {
        // The candidate is used once. A single move counts as a click when the pattern is back to
        // its start, a group move when the pointer never left its first step and row.
        if (altClickNote >= 0)
        {
            const auto note = std::exchange (altClickNote, -1);
            const auto unmoved = (gesture == Gesture::move && pattern == gestureStartPattern) || (gesture == Gesture::moveSeveral && ! multiMove.moved);
            if (unmoved)
            {
                // Alt-click without moving: the note's lock over all its steps, no undo step.
                gesture = Gesture::none;
                // The first step decides for the whole note: if it is unlocked, all steps get
                // locked, otherwise all are unlocked. Returning here also leaves a group selection
                // as it was.
                if (const auto span = domain::spanContaining (spans, note))
                    setNoteLockRange (span->first, span->last, (locks.note & stepBit (span->first)) == 0);
                return;
            }
        }

        // tryBreakTie compares against this pattern to see whether anything changed between the
        // two presses.
        if (breakTie.pending)
            breakTie.after = pattern;

        switch (gesture)
        {
        // The drag has already written its result, so the pattern from the press is what the undo
        // step needs.
        case Gesture::paint: processor.recordPatternChange (gestureStartPattern, "Paint notes"); break;
        case Gesture::draw: processor.recordPatternChange (gestureStartPattern, "Draw note"); break;
        case Gesture::move: processor.recordPatternChange (gestureStartPattern, "Move note"); break;
        case Gesture::resize: processor.recordPatternChange (gestureStartPattern, "Resize note"); break;
        case Gesture::rubberBand:
            rubberBand = {};
            repaint();
            break;
        case Gesture::moveSeveral: finishMoveSeveral(); break;
        case Gesture::none: break;
        }

        gesture = Gesture::none;
        updateHiddenNotes();
    }

    void PianoRoll::finishMoveSeveral()
    {
        if (! multiMove.moved)
        {
            // A press on one of several selected notes that never moved selects that note alone.
            selectOnly (multiMove.note);
            repaint();
            return;
        }

        // The slot first gets back the state from before this drag, so that the one undo step
        // holds the whole move.
        processor.setOctaveBands (processor.getCurrentSlot(), moveSeries.lastState.octaveBands);
        processor.setEditedPattern (moveSeries.lastPattern);
        processor.applyEdit (pattern, multiMove.state, "Move notes");

        // The new base holds the transposition but not the shift, which stays in totalShift. After
        // 2 rows up and 3 steps right the base is 2 rows up and the total is 3; saving the shifted
        // pattern instead would shift twice next time.
        moveSeries.basePattern = multiMove.pattern;
        moveSeries.lastPattern = pattern;
        moveSeries.lastState = multiMove.state;
        moveSeries.lastSelection = selection;
    }

    void PianoRoll::mouseDoubleClick (const juce::MouseEvent& e)
    {
        // The flag is cleared as it is read, so it swallows one double-click and the next one
        // deletes again.
        if (std::exchange (suppressDoubleClick, false))
            return;

        // The right button only ever opens menus.
        if (e.mods.isRightButtonDown())
            return;

        const auto hit = hitTestNote (e.position);
        if (! hit.span)
            return;

        // The selection is emptied before the edit, so it can't keep pointing at the deleted note.
        anchor = -1;
        selection = 0;
        processor.editPattern (domain::deleteNoteAt (pattern, hit.span->first), "Delete note");
    }

    //==============================================================================
    // Hover and cursor

    void PianoRoll::mouseMove (const juce::MouseEvent& e)
    {
        // The hover is updated whatever lies under the pointer. For the cursor a note comes first,
        // then the clickable key column and header.
        updateHover (e.position);

        const auto hit = hitTestNote (e.position);
        if (hit.span)
            setMouseCursor (hit.onRightEdge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::DraggingHandCursor);
        else if (e.position.x < keyColumnWidth || e.position.y < gridTop())
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    void PianoRoll::mouseExit (const juce::MouseEvent&)
    {
        // A point far outside the roll goes through the ordinary hover update, so leaving needs no
        // path of its own.
        updateHover ({ -100.0f, -100.0f });
    }
}
