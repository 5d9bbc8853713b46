// The piano roll's keyboard commands on the selected notes: transpose, delete, accent, slide,
// mute, tie, move with wrap-around and length. Every key that changes something is one undo step.
#include "ui/pattern/PianoRoll.h"

#include "domain/NoteEdits.h"
#include "domain/NoteShift.h"
#include "processor/PluginProcessor.h"
#include "ui/pattern/StepBits.h"

#include <bit>

namespace qarn::ui
{
    using domain::Pattern;

    namespace
    {
        // Feeds the pattern through edit once for each set bit of selection, lowest step first,
        // and every call gets the result of the one before. An empty selection gives the pattern
        // back unchanged.
        template <typename Edit>
        Pattern forEachSelected (Pattern p, std::uint32_t selection, Edit edit)
        {
            for (int i = 0; i < 16; ++i)
                if ((selection & stepBit (i)) != 0)
                    p = edit (p, i);
            return p;
        }
    }

    // The order of the tests matters. Select all comes first because it needs no focused note;
    // everything after the anchor test does, and toggleMutes and changeLength dereference
    // anchorSpan() without asking again.
    PianoRoll::KeyCommand PianoRoll::commandFor (const juce::KeyPress& key) const
    {
        const auto mods = key.getModifiers();
        const auto code = key.getKeyCode();

        if (mods.isCommandDown() && ! mods.isShiftDown() && (code == 'A' || code == 'a'))
            return KeyCommand::selectAll;

        if (! anchorSpan())
            return KeyCommand::none;

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
            return KeyCommand::transpose;
        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
            return KeyCommand::remove;

        // With Command held the letters are left alone, so a shortcut such as Cmd+S is not taken
        // for a slide. Lower-casing the character lets Shift+A or caps lock still reach the
        // accent.
        if (! mods.isCommandDown())
        {
            switch (juce::CharacterFunctions::toLowerCase (key.getTextCharacter()))
            {
            case 'a': return KeyCommand::accent;
            case 's': return KeyCommand::slide;
            case 'm':
                if (! mods.isAltDown())
                    return KeyCommand::mute;
                break;
            case 't': return KeyCommand::tie;
            default: break;
            }
        }

        // Alt is not tested here: it stays a move and keyPressed hands it on as lanesAlong. Shift
        // with several notes selected yields none, since a length change works on the anchor
        // alone.
        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        {
            if (! mods.isShiftDown())
                return KeyCommand::move;
            if (std::popcount (selection) <= 1)
                return KeyCommand::length;
        }
        return KeyCommand::none;
    }

    // Returning false lets JUCE offer the key to the parent component. The command is therefore
    // looked up before the gesture test, so that keys the roll has no use for still travel on
    // during a drag.
    bool PianoRoll::keyPressed (const juce::KeyPress& key)
    {
        const auto command = commandFor (key);
        if (command == KeyCommand::none)
            return false;

        // While a drag runs its release commits one step from the drag's start; a key in between
        // would be folded into it or lost, so the roll's own keys wait.
        if (isGestureRunning())
            return true;

        const auto mods = key.getModifiers();
        const auto code = key.getKeyCode();
        // Delete and the letter keys come out as -1 too, which does no harm: only transpose, move
        // and length read the direction, and all of those come from arrow keys.
        const auto direction = (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey) ? 1 : -1;

        switch (command)
        {
        case KeyCommand::selectAll: selectAll(); break;
        case KeyCommand::transpose: transposeSelection (direction, mods.isShiftDown()); break;
        case KeyCommand::remove: deleteSelection(); break;
        case KeyCommand::accent: toggleFlag (false); break;
        case KeyCommand::slide: toggleFlag (true); break;
        case KeyCommand::mute: toggleMutes(); break;
        case KeyCommand::tie: toggleTies(); break;
        case KeyCommand::move: moveByKey (direction, mods.isAltDown()); break;
        case KeyCommand::length: changeLength (direction); break;
        case KeyCommand::none: break;
        }
        return true;
    }

    // The transposition is computed twice, on the shown pattern and on the unshifted base of the
    // move series. Say a note was moved from step 2 to step 5 and then raised: the next Right
    // starts again from the base at step 2 with a shift of 4, and without the second result the
    // new pitch would be lost.
    void PianoRoll::transposeSelection (int direction, bool octave)
    {
        // Decided before anything changes: whether a following Left or Right continues the series.
        const auto inStep = moveSeries.active && pattern == moveSeries.lastPattern && selection == moveSeries.lastSelection;
        const auto count = std::popcount (selection);
        const auto up = direction > 0;

        Pattern next, base;
        juce::String text;
        if (! octave)
        {
            if (processor.getToolSettings().byDegree)
            {
                next = domain::transposeSelectedByDegrees (pattern, selection, scale, direction);
                base = domain::transposeSelectedByDegrees (moveSeries.basePattern, moveSeries.baseSelection, scale, direction);
                text = up ? "Up a degree" : "Down a degree";
            }
            else
            {
                next = domain::transposeSelected (pattern, selection, direction);
                base = domain::transposeSelected (moveSeries.basePattern, moveSeries.baseSelection, direction);
                text = up ? "Up a semitone" : "Down a semitone";
            }
        }
        else
        {
            next = domain::transposeSelected (pattern, selection, 12 * direction);
            base = domain::transposeSelected (moveSeries.basePattern, moveSeries.baseSelection, 12 * direction);
            text = up ? "Octave up" : "Octave down";

            // An octave only when the anchor moves by a whole one; a cut amount changes nothing.
            const auto before = domain::unpackSteps (pattern)[stepIndex (anchor)].note & 0x7f;
            const auto after = domain::unpackSteps (next)[stepIndex (anchor)].note & 0x7f;
            if (after - before == 12 * direction)
            {
                // The rows are read from the pattern before the edit and written back one higher
                // or lower. A selected note in octave row 1 gets band 2 on the way up, so it keeps
                // its row value while its pitch moves by 12.
                const auto rowsBefore = domain::stepOctaveRows (pattern, octaveBands, scale.root);
                for (int k = 0; k < 16; ++k)
                    if (isSelected (k))
                        octaveBands[stepIndex (k)] = static_cast<std::int8_t> (rowsBefore[stepIndex (k)] + direction);
                pushOctaveBands();
            }
            else
            {
                // Handing back the shown pattern makes commitEdit record nothing and also skips
                // the series update below.
                next = pattern;
            }
        }

        // Base and shown pattern have to change together. Were the base raised when the octave was
        // refused, the next Left or Right would bring in a pitch the user never saw.
        if (inStep && next != pattern)
        {
            moveSeries.basePattern = base;
            moveSeries.lastPattern = next;
        }

        commitEdit (next, (count <= 1 ? "Note: " : "Notes: ") + text, anchor);
    }

    // The edit bypasses commitEdit, because that would focus a note and none remains to be
    // focused. When the pattern did not change, the direct repaint is what removes the selection
    // marks.
    void PianoRoll::deleteSelection()
    {
        const auto count = std::popcount (selection);
        const auto next = forEachSelected (pattern, selection, [] (const Pattern& p, int i)
                                           { return domain::deleteNoteAt (p, i); });
        anchor = -1;
        selection = 0;

        if (next == pattern)
            repaint();
        else
            processor.editPattern (next, count > 1 ? "Delete notes" : "Delete note");
    }

    void PianoRoll::toggleFlag (bool slideFlag)
    {
        const auto step = domain::unpackSteps (pattern)[stepIndex (anchor)];
        // The anchor decides for the whole selection, so a mixed one ends up uniform: with the
        // anchor's accent off and two others on, all of them are switched on.
        const auto on = (slideFlag ? step.slide : step.accent) == 0;
        const auto next = forEachSelected (pattern, selection, [slideFlag, on] (const Pattern& p, int i)
                                           { return slideFlag ? domain::setSlide (p, i, on) : domain::setAccent (p, i, on); });
        commitEdit (next, slideFlag ? "Slide" : "Accent", anchor);
    }

    void PianoRoll::toggleMutes()
    {
        const auto focused = *anchorSpan();
        // One muted step is enough for the focused note to count as muted. If it covers steps 4 to
        // 6 and only 5 is muted, the key unmutes every step of each selected note.
        const auto muted = anyStepIn (muteMask, focused.first, focused.last);

        // Starting from the current mask keeps the mutes of steps outside the selected notes.
        auto m = muteMask;
        for (const auto& span : spans)
            if (isSelected (span.first))
                m = withStepRange (m, span.first, span.last, ! muted);

        const auto several = std::popcount (selection) > 1;
        storeMuteMask (m, juce::String (muted ? "Unmute note" : "Mute note") + (several ? "s" : ""));
    }

    void PianoRoll::toggleTies()
    {
        auto next = pattern;
        // Going from right to left handles each note before its left neighbour can grow over its
        // first step. With one-step notes on 3 and 4 selected, step 4 has its turn before step 3
        // reaches for it.
        for (int i = 15; i >= 0; --i)
        {
            if (! isSelected (i))
                continue;
            // Spans are taken from next rather than the member, since earlier rounds may have
            // changed them. A selected step that no longer starts a note is skipped.
            const auto span = domain::spanContaining (domain::noteSpans (next), i);
            if (! span || span->first != i)
                continue;

            // A one-step note gets a tie; a longer note loses its last one.
            if (span->first == span->last)
            {
                // A note on step 15 has no room for a tie and stays as it is; ties do not wrap.
                if (span->last + 1 <= 15)
                    next = domain::setNoteLength (next, i, span->last + 1);
            }
            else
            {
                next = domain::setNoteLength (next, i, span->last - 1);
            }
        }
        commitEdit (next, "Tie", anchor);
    }

    // Every press recomputes the move from the series' base with the running total. Three Rights
    // and a Left give one shift by 2 from the base, which is how notes that were passed over
    // reappear.
    void PianoRoll::moveByKey (int direction, bool lanesAlong)
    {
        const auto count = std::popcount (selection);
        beginMoveSeries();
        moveSeries.totalShift += direction;

        const auto& baseState = moveSeries.baseState;
        const auto moved = domain::shiftSelectedNotes (moveSeries.basePattern, baseState.octaveBands, baseState.locks, scale.root,
                                                       moveSeries.baseSelection, moveSeries.totalShift, lanesAlong);
        const auto length = domain::shiftWrapLength (moveSeries.basePattern, moveSeries.baseSelection);

        // The selection is replaced before the anchor is chosen, because isSelected reads it.
        selection = moved.movedNotes;
        // C++ keeps the sign in a remainder, hence the added length: from anchor 0 going left with
        // length 16, -1 becomes 15. A length of 0 is caught first to avoid dividing by zero.
        const auto next = length > 0 ? (((anchor + direction) % length) + length) % length : 0;
        anchor = isSelected (next) ? next : lowestStep (selection);

        // Mutes stay with their steps: the move keeps the mask the slot has now.
        moveSeries.lastPattern = moved.pattern;
        moveSeries.lastState = { moved.octaveBands, lanesAlong ? moved.locks : baseState.locks, processor.getSlotEditState().muteMask };
        moveSeries.lastSelection = selection;
        octaveBands = moved.octaveBands;

        processor.applyEdit (moved.pattern, moveSeries.lastState, count > 1 ? "Move notes" : "Move note");
        repaint();
    }

    // The length is given as a new last step: a note on steps 4 to 6 is asked to end on 7 for
    // Right and on 5 for Left.
    void PianoRoll::changeLength (int direction)
    {
        const auto focused = *anchorSpan();
        commitEdit (domain::setNoteLength (pattern, anchor, focused.last + direction), direction > 0 ? "Lengthen note" : "Shorten note", anchor);
    }
}
