// Push, undo and redo of a slot's bounded history.
#include "domain/PatternHistory.h"

#include <utility>

namespace qarn::domain
{
    namespace
    {
        // Moves the newest entry of one side to the other, replacing what it restores with the
        // slot's present pattern (and side data and context, when the entry carries them).
        std::optional<PatternHistory::Restore> moveNewest (std::deque<PatternHistoryEntry>& from,
                                                           std::deque<PatternHistoryEntry>& to,
                                                           const Pattern& current,
                                                           const SlotEditState& currentState,
                                                           std::shared_ptr<const HistoryContext> currentContext)
        {
            // With nothing to move, both sides stay as they are and the caller gets no value to
            // restore.
            if (from.empty())
                return std::nullopt;

            auto entry = std::move (from.back());
            from.pop_back();

            // The description travels with the step, so undoText and redoText show the same words
            // for it on either side. It is moved out here, which is why entry.description is not
            // used again below.
            PatternHistoryEntry present { current, std::nullopt, std::move (entry.description), nullptr };
            // State and context are saved only when the moved entry had them. A step thus keeps
            // its shape however often it crosses, and restores the same kinds of data in both
            // directions.
            if (entry.state.has_value())
                present.state = currentState;
            if (entry.context != nullptr)
                present.context = std::move (currentContext);
            to.push_back (std::move (present));

            return PatternHistory::Restore { entry.pattern, entry.state, std::move (entry.context) };
        }

        std::string newestDescription (const std::deque<PatternHistoryEntry>& side)
        {
            return side.empty() ? std::string() : side.back().description;
        }
    }

    void PatternHistory::push (const Pattern& before, std::string description, std::optional<SlotEditState> state,
                               std::shared_ptr<const HistoryContext> context)
    {
        undoSide.push_back ({ before, state, std::move (description), std::move (context) });
        // The undone steps led on from the pattern this edit has just changed, so redoing them
        // would overwrite the edit.
        redoSide.clear();

        // Trimming from the front loses the oldest step: with 200 entries held, a push makes 201
        // and one is dropped.
        while (undoSide.size() > entryLimit)
            undoSide.pop_front();
    }

    std::optional<PatternHistory::Restore> PatternHistory::undo (const Pattern& current, const SlotEditState& currentState,
                                                                 std::shared_ptr<const HistoryContext> currentContext)
    {
        // Undo and redo are the same move with the two sides swapped.
        return moveNewest (undoSide, redoSide, current, currentState, std::move (currentContext));
    }

    std::optional<PatternHistory::Restore> PatternHistory::redo (const Pattern& current, const SlotEditState& currentState,
                                                                 std::shared_ptr<const HistoryContext> currentContext)
    {
        // No trimming here: the two sides together stay within the limit.
        return moveNewest (redoSide, undoSide, current, currentState, std::move (currentContext));
    }

    std::string PatternHistory::undoText() const
    {
        return newestDescription (undoSide);
    }

    std::string PatternHistory::redoText() const
    {
        return newestDescription (redoSide);
    }

    void PatternHistory::clear() noexcept
    {
        undoSide.clear();
        redoSide.clear();
    }
}
