// A slot's bounded undo and redo history.
#include <gtest/gtest.h>

#include "domain/PatternHistory.h"

using namespace qarn::domain;

namespace
{
    // A pattern told apart by its step count (1-16) and its first note.
    Pattern numbered (int n)
    {
        // The result repeats every 256 numbers, because 256 is also a multiple of 16: numbered
        // (300) equals numbered (44), with 13 steps and note 44. Numbers compared within one test
        // must stay less than 256 apart, or two different steps would pass for the same one.
        auto p = makeEmptyPattern();
        p.stepCount = n % 16 + 1;
        p.entries[0].note = static_cast<std::uint8_t> (n % 256);
        return p;
    }

    SlotEditState muted (std::uint32_t mask)
    {
        SlotEditState state;
        state.muteMask = mask;
        return state;
    }

    const SlotEditState noEdits {};
}

TEST (PatternHistory, NewHistoryHasNothingToTake)
{
    PatternHistory history;
    EXPECT_EQ (history.limit(), 200u);
    // An empty side gives no step and must not store the pattern it was handed either: the entries
    // checked below are still empty after both failed calls.
    EXPECT_FALSE (history.undo (numbered (1), noEdits).has_value());
    EXPECT_FALSE (history.redo (numbered (1), noEdits).has_value());
    EXPECT_EQ (history.undoText(), "");
    EXPECT_EQ (history.redoText(), "");
    EXPECT_TRUE (history.undoEntries().empty());
    EXPECT_TRUE (history.redoEntries().empty());
}

TEST (PatternHistory, UndoRedoUndoKeepsPatternsAndDescriptions)
{
    PatternHistory history;
    const auto first = numbered (1);
    const auto edited = numbered (2);
    // push takes the pattern as it was before the edit. The edited one enters the history only
    // when undo is called with it.
    history.push (first, "Paint notes");

    EXPECT_EQ (history.undoText(), "Paint notes");
    // undo returns the stored pattern and moves the step across with the present pattern in its
    // place, which is how the redo below gets the edited one back. The caller has to pass what the
    // slot holds now, or redo would return something else.
    const auto undone = history.undo (edited, noEdits);
    ASSERT_TRUE (undone.has_value());
    EXPECT_EQ (undone->pattern, first);
    EXPECT_EQ (history.undoText(), "");
    EXPECT_EQ (history.redoText(), "Paint notes");

    const auto redone = history.redo (first, noEdits);
    ASSERT_TRUE (redone.has_value());
    EXPECT_EQ (redone->pattern, edited);
    EXPECT_EQ (history.undoText(), "Paint notes");
    EXPECT_EQ (history.redoText(), "");

    const auto again = history.undo (edited, noEdits);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->pattern, first);
    EXPECT_EQ (history.redoText(), "Paint notes");
    // One push makes one step, however often it crosses over, so the third undo finds nothing.
    EXPECT_FALSE (history.undo (first, noEdits).has_value());
}

TEST (PatternHistory, StepsComeBackNewestFirstWithTheirOwnNames)
{
    PatternHistory history;
    history.push (numbered (1), "Paint notes");
    history.push (numbered (2), "Octave");
    history.push (numbered (3), "Generate pattern");

    const char* names[] = { "Generate pattern", "Octave", "Paint notes" };
    // Pattern 4 is the outcome of the third edit and was never pushed. The undos hand back 3, 2
    // and 1, and each result is passed to the next undo as the present pattern.
    auto current = numbered (4);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (history.undoText(), names[i]);
        const auto undone = history.undo (current, noEdits);
        ASSERT_TRUE (undone.has_value());
        EXPECT_EQ (undone->pattern, numbered (3 - i));
        EXPECT_EQ (history.redoText(), names[i]);
        current = undone->pattern;
    }

    // Redo walks the names backwards. At i = 2 it must return numbered (2) under "Paint notes",
    // the pattern that was present when that step was undone; at i = 0 it must return numbered
    // (4).
    for (int i = 2; i >= 0; --i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (history.redoText(), names[i]);
        const auto redone = history.redo (current, noEdits);
        ASSERT_TRUE (redone.has_value());
        EXPECT_EQ (redone->pattern, numbered (4 - i));
        current = redone->pattern;
    }
    EXPECT_EQ (current, numbered (4));
}

TEST (PatternHistory, TheLimitDropsTheOldest)
{
    PatternHistory history;
    // One push more than the limit of 200, so numbered (0) has to go. The front of the undo
    // entries is the oldest step left.
    for (int n = 0; n < 201; ++n)
        history.push (numbered (n), "Edit " + std::to_string (n));

    ASSERT_EQ (history.undoEntries().size(), 200u);
    EXPECT_EQ (history.undoEntries().front().pattern, numbered (1));
    EXPECT_EQ (history.undoEntries().front().description, "Edit 1");

    auto current = numbered (201);
    for (int n = 200; n >= 1; --n)
    {
        const auto undone = history.undo (current, noEdits);
        ASSERT_TRUE (undone.has_value()) << n;
        ASSERT_EQ (undone->pattern, numbered (n)) << n;
        current = undone->pattern;
    }
    EXPECT_FALSE (history.undo (current, noEdits).has_value());
    EXPECT_EQ (history.redoEntries().size(), 200u);

    // All of it redoes: the two sides together stay at the limit, and redo drops nothing.
    for (int n = 0; n < 200; ++n)
        ASSERT_TRUE (history.redo (current, noEdits).has_value()) << n;
    EXPECT_EQ (history.undoEntries().size(), 200u);
    EXPECT_TRUE (history.redoEntries().empty());
}

TEST (PatternHistory, AnEditAfterUndoForgetsTheRedoSide)
{
    PatternHistory history;
    for (int n = 0; n < 200; ++n)
        history.push (numbered (n), "Paint notes");
    // Leaves 150 steps to undo and 50 to redo. The push below forgets those 50 and makes 151,
    // which is under the limit, so the oldest step must survive.
    for (int n = 0; n < 50; ++n)
        ASSERT_TRUE (history.undo (numbered (n), noEdits).has_value());
    ASSERT_EQ (history.redoEntries().size(), 50u);

    history.push (numbered (300), "Octave");
    EXPECT_TRUE (history.redoEntries().empty());
    EXPECT_EQ (history.redoText(), "");
    EXPECT_FALSE (history.redo (numbered (301), noEdits).has_value());
    EXPECT_EQ (history.undoEntries().size(), 151u);
    EXPECT_EQ (history.undoText(), "Octave");
    EXPECT_EQ (history.undoEntries().front().pattern, numbered (0));
}

TEST (PatternHistory, ClearEmptiesBothSidesAndKeepsTheLimit)
{
    PatternHistory history;
    history.push (numbered (1), "Paint notes");
    history.push (numbered (2), "Octave");
    // One undo out of two pushes leaves a step on both sides, so clear has something to empty on
    // each.
    ASSERT_TRUE (history.undo (numbered (3), noEdits).has_value());

    history.clear();
    EXPECT_FALSE (history.undo (numbered (3), noEdits).has_value());
    EXPECT_FALSE (history.redo (numbered (3), noEdits).has_value());
    EXPECT_EQ (history.undoText(), "");
    EXPECT_EQ (history.redoText(), "");
    EXPECT_EQ (history.limit(), 200u);
}

TEST (PatternHistory, SideDataTravelsOnlyWithStepsThatRecordedIt)
{
    PatternHistory history;
    history.push (numbered (1), "Paint notes");
    history.push (numbered (2), "Mute", muted (0x0001));

    // The mute step restores its state and takes the present state along to the redo side.
    const auto muteUndone = history.undo (numbered (3), muted (0x0003));
    ASSERT_TRUE (muteUndone.has_value());
    EXPECT_EQ (muteUndone->state, muted (0x0001));
    // Ends the test if no state crossed over, since dereferencing an empty optional on the next
    // line is undefined behaviour.
    ASSERT_TRUE (history.redoEntries().back().state.has_value());
    EXPECT_EQ (*history.redoEntries().back().state, muted (0x0003));

    // The paint step has no state, whatever the caller passes.
    const auto paintUndone = history.undo (numbered (2), muted (0x0001));
    ASSERT_TRUE (paintUndone.has_value());
    EXPECT_FALSE (paintUndone->state.has_value());
    EXPECT_FALSE (history.redoEntries().back().state.has_value());

    // The state passed here must be ignored as well: the push decides whether a step records one,
    // and that holds through undo and redo.
    const auto paintRedone = history.redo (numbered (1), muted (0x00ff));
    ASSERT_TRUE (paintRedone.has_value());
    EXPECT_EQ (paintRedone->pattern, numbered (2));
    EXPECT_FALSE (paintRedone->state.has_value());
    EXPECT_FALSE (history.undoEntries().back().state.has_value());

    const auto muteRedone = history.redo (numbered (2), muted (0x0001));
    ASSERT_TRUE (muteRedone.has_value());
    EXPECT_EQ (muteRedone->pattern, numbered (3));
    EXPECT_EQ (muteRedone->state, muted (0x0003));
    // After a full round trip the undo step holds 0x0001 again, as it did when pushed, this time
    // taken from the state handed to redo.
    EXPECT_EQ (history.undoEntries().back().state, muted (0x0001));
    EXPECT_EQ (history.undoEntries().back().description, "Mute");
}

TEST (PatternHistory, AContextComesBackWithItsStepAndThePresentOneCrossesOver)
{
    struct Tag final : HistoryContext
    {
        explicit Tag (int n)
            : number (n) {}
        int number;
    };
    // The cast is unchecked and works only because the contexts in this test are all Tags. -1
    // marks a missing context.
    const auto numberOf = [] (const std::shared_ptr<const HistoryContext>& context)
    { return context == nullptr ? -1 : static_cast<const Tag&> (*context).number; };

    PatternHistory history;
    history.push (numbered (1), "Paste", noEdits, std::make_shared<Tag> (1));
    history.push (numbered (2), "Paint notes");

    // A step without a context hands none back and takes none across, whatever the caller passes.
    const auto paintUndone = history.undo (numbered (3), noEdits, std::make_shared<Tag> (9));
    ASSERT_TRUE (paintUndone.has_value());
    EXPECT_EQ (paintUndone->context, nullptr);
    EXPECT_EQ (history.redoEntries().back().context, nullptr);

    // Tag 1 comes out and Tag 2 goes across in its place, so the redo below returns 2 and leaves 3
    // on the undo side.
    const auto pasteUndone = history.undo (numbered (2), noEdits, std::make_shared<Tag> (2));
    ASSERT_TRUE (pasteUndone.has_value());
    EXPECT_EQ (numberOf (pasteUndone->context), 1);
    EXPECT_EQ (numberOf (history.redoEntries().back().context), 2);

    const auto pasteRedone = history.redo (numbered (1), noEdits, std::make_shared<Tag> (3));
    ASSERT_TRUE (pasteRedone.has_value());
    EXPECT_EQ (numberOf (pasteRedone->context), 2);
    EXPECT_EQ (numberOf (history.undoEntries().back().context), 3);
}
