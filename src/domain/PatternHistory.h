// The bounded undo and redo record of one memory slot.
#pragma once

#include "domain/Pattern.h"
#include "domain/StepLocks.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace qarn::domain
{
    /** Slot data beyond the pattern and its edit state that a step can give back as well (the
        owner's per-slot scale, source and dump bytes). The history keeps it and hands it back
        without looking inside; the owner derives its own record from it. */
    class HistoryContext
    {
    public:
        virtual ~HistoryContext() = default;
    };

    /** One named step of a slot's history: the pattern as it was before the edit (on the redo
        side, as it was before the undo), and the slot's side data and context when the edit
        recorded them. */
    struct PatternHistoryEntry
    {
        Pattern pattern;
        std::optional<SlotEditState> state;
        std::string description;
        std::shared_ptr<const HistoryContext> context;   // null: the step recorded none

        bool operator== (const PatternHistoryEntry&) const = default;
    };

    /** The undo and redo stacks of one slot, oldest entry at the front of each. The two sides
        together never hold more than limit() entries: a push empties the redo side and drops the
        oldest undo entries beyond the limit, and undo and redo only move one entry across.
        An entry keeps the description it was pushed under on both sides.
        Threads: not locked by itself; the processor uses its histories on the message thread. */
    class PatternHistory
    {
    public:
        /** What undo or redo hands back to restore: the pattern, and the side data and context
            only when the step recorded them. */
        struct Restore
        {
            Pattern pattern;
            std::optional<SlotEditState> state;
            std::shared_ptr<const HistoryContext> context;

            bool operator== (const Restore&) const noexcept = default;
        };

        /** Empty, with a limit of 200 entries. */
        PatternHistory() = default;

        /** Records one edit under its description. Forgets everything undone so far. */
        void push (const Pattern& before, std::string description, std::optional<SlotEditState> state = std::nullopt,
                   std::shared_ptr<const HistoryContext> context = nullptr);

        /** Takes back the newest edit. The slot's current pattern, its current side data when the
            step holds side data, and currentContext when the step holds a context, go to the redo
            side under the step's description. Nothing when there is nothing to undo. */
        [[nodiscard]] std::optional<Restore> undo (const Pattern& current, const SlotEditState& currentState,
                                                   std::shared_ptr<const HistoryContext> currentContext = nullptr);

        /** The mirror of undo. */
        [[nodiscard]] std::optional<Restore> redo (const Pattern& current, const SlotEditState& currentState,
                                                   std::shared_ptr<const HistoryContext> currentContext = nullptr);

        /** The description of the step undo would take, or empty text. */
        [[nodiscard]] std::string undoText() const;

        /** The description of the step redo would take, or empty text. */
        [[nodiscard]] std::string redoText() const;

        /** Empties both sides; the limit stays. */
        void clear() noexcept;

        [[nodiscard]] std::uint64_t limit() const noexcept { return entryLimit; }
        [[nodiscard]] const std::deque<PatternHistoryEntry>& undoEntries() const noexcept { return undoSide; }
        [[nodiscard]] const std::deque<PatternHistoryEntry>& redoEntries() const noexcept { return redoSide; }

    private:
        std::uint64_t entryLimit = 200;
        std::deque<PatternHistoryEntry> undoSide;
        std::deque<PatternHistoryEntry> redoSide;
    };
}
