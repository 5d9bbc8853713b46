// The 64 pattern slots and their edit protocol: undo histories, per-slot context, the unit's
// copies, and the hand-off of the edited pattern and of queued slot changes to the audio thread.
#pragma once

#include "domain/Pattern.h"
#include "domain/PatternDump.h"
#include "domain/PatternHistory.h"
#include "domain/Scales.h"
#include "domain/StepLocks.h"
#include "processor/HubNotices.h"
#include "processor/SlotContents.h"
#include "realtime/TripleBuffer.h"
#include "session/SessionState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qarn
{
    /** The only gate to the 64 pattern slots of the session. Setters ignore slots outside 0-63;
        getters clamp them (below 0 reads slot 0, above 63 reads slot 63). A write that changes
        nothing neither marks the host dirty nor broadcasts. Every pattern change of the current
        slot is published to the audio thread, which plays the pattern with its muted steps as
        rests; a queued slot change waits there for the end of the playing pattern.

        Locking: getters take the main lock for the copy only; setters release it before telling
        the processor; composite operations take it once per step. The message thread is the only
        writer, so nothing comes between the steps. The histories, the unit's copies and the
        carried bytes are the message thread's and are used outside the lock.

        Threads: message thread, except the audio side (takePlayedPattern, waitingChange,
        switchToQueuedChange), which the audio thread calls once per block and which never locks,
        allocates or waits. */
    class SlotMemory
    {
    public:
        /** The two header texts of the sequence file a slot's pattern was loaded from. */
        using SeqHeaderTexts = std::pair<std::wstring, std::wstring>;

        /** What a slot switch asks of the scales per slot. */
        class SlotSwitch
        {
        public:
            virtual ~SlotSwitch() = default;
            /** Under the main lock, before the current slot changes. */
            virtual void leavingSlotLocked (int slot) = 0;
            /** After the switch, with the lock released. */
            virtual void arrivedAtSlot (int slot) = 0;
        };

        /** Where a slot's unset-scale flag lives (the scales per slot keep it); a whole-contents
            undo step reads and gives it back. */
        class ScaleUnsetFlags
        {
        public:
            virtual ~ScaleUnsetFlags() = default;
            virtual bool isSlotScaleUnset (int slot) const = 0;
            virtual void setSlotScaleUnset (int slot, bool unset) = 0;
        };

        /** The slot's scale as a scale step found it, which its undo step gives back with the
            octave bands (and its redo the scale the step left): the slot's own scale (none: the
            slot has no scale of its own), whether it waited for the user's answer, the root its
            notes were written on before root changes made without follow root (-1 none), and,
            when global is set, the global scale, which only a step that changed it carries. The
            bands only mean something with the root they were made for, so the two travel
            together. */
        struct ScaleRecord
        {
            bool global = false;
            domain::ScaleSpec globalScale;
            SlotScale own;
            bool unset = false;
            int writtenOn = -1;

            bool operator== (const ScaleRecord&) const = default;
        };

        /** Where the scales live (the scales per slot keep them); a scale step's undo reads the
            slot's record and gives it back. */
        class ScaleKeeper
        {
        public:
            virtual ~ScaleKeeper() = default;
            /** The slot's scale now, as a record that carries the global scale or not. */
            virtual ScaleRecord scaleRecordOf (int slot, bool global) const = 0;
            virtual void giveBackScale (int slot, const ScaleRecord& record) = 0;
        };

        /** playPosition is the audio thread's position inside the playing pattern in steps, -1
            while it does not play. Everything handed in outlives this. */
        SlotMemory (juce::CriticalSection& mainLock, SessionState& session, HubNotices& notices,
                    const std::atomic<double>& playPosition);

        /** Message thread, before the first slot switch; null: none. */
        void setSlotSwitch (SlotSwitch* scales) noexcept { slotSwitch = scales; }
        /** Message thread, before the first whole-contents write; null: the flag reads as not unset
            and is not written. */
        void setScaleUnsetFlags (ScaleUnsetFlags* flags) noexcept { unsetFlags = flags; }

        /** Message thread, before the first scale change that records its scale; null: such a
            step gives back the pattern and the octave bands only. */
        void setScaleKeeper (ScaleKeeper* keeper) noexcept { scaleKeeper = keeper; }

        static bool isSlot (int slot) noexcept { return slot >= 0 && slot < slotCount; }
        static std::size_t clampedSlot (int slot) noexcept;

        //==============================================================================
        int getCurrentSlot() const;
        bool isSlotFilled (int slot) const;
        domain::Pattern getEditedPattern() const;
        domain::Pattern getSlotPattern (int slot) const;
        /** What the unit and files get: the slot's pattern (the edited one for the current slot)
            with its muted steps turned into rests. */
        domain::Pattern getSlotPatternWithMutes (int slot) const;
        /** The current slot's octave bands, locks and mute mask. */
        domain::SlotEditState getSlotEditState() const;
        std::uint32_t getMuteMask (int slot) const;
        domain::StepLocks getLocks (int slot) const;
        std::array<std::int8_t, 16> getOctaveBands (int slot) const;
        SlotScale getSlotScale (int slot) const;
        std::optional<SlotSource> getSlotSource (int slot) const;
        bool getChangeAtEnd() const;

        /** The live write of a drag: stores the pattern (given the current slot's location) as the
            edited pattern, publishes it, marks dirty and broadcasts. No undo step. */
        void setEditedPattern (domain::Pattern pattern);
        /** setEditedPattern, recorded as one undo step when the pattern changed. */
        void editPattern (const domain::Pattern& pattern, const juce::String& description);
        /** The end of a gesture whose live writes already changed the pattern: one undo step back
            to before, unless the pattern is back where it was. */
        void recordPatternChange (const domain::Pattern& before, const juce::String& description);
        /** Sets the pattern and the current slot's edit context together, as one undo step. */
        void applyEdit (const domain::Pattern& pattern, const domain::SlotEditState& state, const juce::String& description);
        /** Puts a pattern into a slot as one undo step on that slot's history; the slot becomes
            filled even when the pattern is the one it holds. Putting a pattern into a muted slot
            clears its mutes in the same step. */
        void setSlotPattern (int slot, domain::Pattern pattern, const juce::String& description);

        /** Undo and redo work on the current slot's history; true when a step was applied. */
        bool undo();
        bool redo();
        juce::String undoText();
        juce::String redoText();
        bool canUndo();
        bool canRedo();
        /** Empties all 64 histories when a state restore asked for it. Every history operation
            starts with it. */
        void applyPendingHistoryClear();
        /** A state restore: the histories are emptied by the next history operation. Any thread. */
        void clearHistoriesLater() noexcept { historiesClearPending = true; }
        /** The current slot's history. */
        domain::PatternHistory& currentHistory();

        void setMuteMask (int slot, std::uint32_t mask);
        /** Records the undo step of a mute change already made with setMuteMask; previous is the
            mask from before it. */
        void setMuteMaskUndoable (std::uint32_t previous, const juce::String& description);
        void setLocks (int slot, const domain::StepLocks& stepLocks);
        void setOctaveBands (int slot, const std::array<std::int8_t, 16>& bands);
        void setSlotScale (int slot, const SlotScale& scale);
        /** Writes the octave bands, locks and mute mask of the current slot, when a state is given. */
        void applySlotEditState (const std::optional<domain::SlotEditState>& state);

        void setSlotSource (int slot, const std::optional<SlotSource>& source);
        /** none forgets the slot's source; the unit or a file records the slot's pattern with its
            mutes as it is now. */
        void markSlotSource (int slot, SlotOrigin origin);
        /** The slot's pattern with its mutes differs from the one it came as (location not
            compared). */
        bool slotDiffersFromSource (int slot) const;

        /** Keeps the raw dump last received from the unit for the slot and its decoded copy; a
            dump that does not decode keeps the bytes and leaves no copy. */
        void storeUnitDump (int slot, std::vector<std::uint8_t> bytes);
        /** Whether the unit's copy equals the slot's pattern with its mutes; absent outside 0-63
            or without a copy. */
        std::optional<bool> slotMatchesUnitCopy (int slot) const;
        std::optional<std::vector<std::uint8_t>> unitDumpOf (int slot) const;

        /** Dump bytes to carry into the next dump written for the slot; forgets its sequence-file
            header texts. */
        void setSlotCarriedBytes (int slot, const domain::CarriedDumpBytes& bytes);
        void setCurrentSlotCarriedBytes (const domain::CarriedDumpBytes& bytes);
        void clearSlotCarriedBytes (int slot);
        std::optional<domain::CarriedDumpBytes> getSlotCarriedBytes (int slot) const;
        void setSeqHeaderTexts (int slot, const std::optional<SeqHeaderTexts>& texts);
        std::optional<SeqHeaderTexts> getSeqHeaderTexts (int slot) const;

        /** The slot's whole contents, the slot clamped like the getters. */
        SlotContents getSlotContents (int slot) const;
        /** Puts whole contents into a slot as one undo step of that name on the slot's history,
            whose undo gives back everything the slot held before, all together; the slot becomes
            filled. Contents equal to the slot's record no step. */
        void setSlotContents (int slot, const SlotContents& contents, const juce::String& description);

        //==============================================================================
        /** Makes the slot current at once. */
        void selectSlot (int slot);
        /** Makes the slot current at once, or, with change-at-end on while the pattern plays, at
            the end of the playing pattern. A later request replaces a queued one; requesting the
            current slot cancels it. */
        void requestSlot (int slot);
        void cancelQueuedSlotChange();
        void setChangeAtEnd (bool on);
        /** The pump's step: selects the slot the audio thread switched to, or the queued slot once
            the pattern stopped before its end came. */
        void takeQueuedSlotChange();
        /** The slot waiting for the pattern's end; -1 none. */
        int getQueuedSlot() const noexcept { return queuedSlot; }

        /** Moves the current slot's pattern and octave bands from one scale to another: re-bases
            the bands when the roots differ, transposes by the shortest shift when asked, folds the
            notes into the new scale when asked; at most one undo step, which gives back the bands
            as they were with the notes, and, given the slot's scale as the change found it, that
            scale too; its redo brings the bands and the scale the step left. */
        void applyScaleChange (const domain::ScaleSpec& from, const domain::ScaleSpec& to, bool transpose, bool fit,
                               const juce::String& description, const std::optional<ScaleRecord>& replaced = std::nullopt);

        /** Under the main lock: the edited pattern with its mutes to the audio thread. */
        void publishEditedPatternLocked();

        //==============================================================================
        /** Audio thread: the pattern this block plays, the newest published one unless a queued
            change was switched to and its slot is not yet published. */
        const domain::Pattern& takePlayedPattern() noexcept;
        /** Audio thread: the newest queued change that waits for the pattern's end, or null. A
            cancellation counts as seen at once. */
        const QueuedSlotChange* waitingChange() noexcept;
        /** Audio thread, at the pattern's end: plays the change's pattern from now on and tells the
            pump which slot it took. Returns the pattern now playing. */
        const domain::Pattern& switchToQueuedChange (const QueuedSlotChange& change) noexcept;
        /** How many patterns were published to the audio thread. */
        std::uint32_t publications() const noexcept { return editedPatternBuffer.publications(); }

    private:
        /** The current slot, its pattern and its edit context, copied in one hold of the lock. */
        struct CurrentSlot
        {
            int slot = 0;
            domain::Pattern pattern;
            domain::SlotEditState state;
        };

        void markHostDirty() { notices.markHostDirty(); }
        void broadcastChange() { notices.broadcastChange(); }
        bool stepThroughHistory (bool backwards);
        /** The slot's scale, unset flag, source, carried bytes and sequence-file texts, for an undo
            step that gives them back. */
        std::shared_ptr<const domain::HistoryContext> slotContextOf (int slot) const;
        /** The record of a scale step: the bands and, when given, the scale as they were. */
        std::shared_ptr<const domain::HistoryContext> scaleContextOf (const std::array<std::int8_t, 16>& bands,
                                                                      const std::optional<ScaleRecord>& scale) const;
        /** What the slot holds now, recorded as the context is: the other side of its undo or redo.
            Null for null. */
        std::shared_ptr<const domain::HistoryContext> presentContextLike (int slot, const domain::HistoryContext* context) const;
        /** Gives a slot back what slotContextOf or scaleContextOf recorded; null: nothing. */
        void restoreSlotContext (int slot, const domain::HistoryContext* context);
        /** Stores one slot's entry of a per-slot session field; out of range or unchanged: nothing. */
        template <typename Value>
        void storeSlotValue (int slot, std::array<Value, slotCount> SessionState::*field, const Value& value);
        domain::SlotEditState editStateOfLocked (int slot) const;
        CurrentSlot currentSlotNow() const;
        domain::Pattern slotPatternWithMutesLocked (int slot) const;
        void writeQueuedChange (const QueuedSlotChange& change);

        juce::CriticalSection& mainLock;
        SessionState& session;
        HubNotices& notices;
        const std::atomic<double>& playPosition;
        SlotSwitch* slotSwitch = nullptr;
        ScaleUnsetFlags* unsetFlags = nullptr;
        ScaleKeeper* scaleKeeper = nullptr;

        // Per-slot data kept beside the model; message thread only, not saved.
        std::array<domain::PatternHistory, slotCount> histories;
        std::atomic<bool> historiesClearPending { false };
        std::array<std::optional<std::vector<std::uint8_t>>, slotCount> unitDumps;
        std::array<std::optional<domain::Pattern>, slotCount> unitCopies;
        std::array<std::optional<domain::CarriedDumpBytes>, slotCount> slotCarriedBytes;
        std::array<std::optional<SeqHeaderTexts>, slotCount> seqHeaderTexts;

        // The hand-off of the edited pattern and of queued slot changes to the audio thread.
        realtime::TripleBuffer<domain::Pattern> editedPatternBuffer;
        realtime::TripleBuffer<QueuedSlotChange> queuedChangeBuffer;
        int queueSerial = 0;                           // message thread
        int queuedSlot = -1;                           // message thread
        int pumpTakenSerial = 0;                       // message thread
        std::int32_t audioSeenSerial = 0;              // audio thread
        std::atomic<std::int32_t> takenSerial { 0 };   // written by the audio thread
        std::atomic<std::int32_t> takenSlot { -1 };    // written by the audio thread
        domain::Pattern adoptedPattern;                // audio thread
        bool playingAdopted = false;                   // audio thread
        std::uint32_t adoptedAtCount = 0;              // audio thread
    };
}
