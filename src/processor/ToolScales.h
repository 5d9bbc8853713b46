// The tools' settings and the scale per slot: the scale in force for the current slot, follow root
// and snap to scale, and the unset scale of a pattern that came without one.
#pragma once

#include "domain/Pattern.h"
#include "domain/Scales.h"
#include "domain/ToolSettings.h"
#include "processor/HubNotices.h"
#include "processor/SlotMemory.h"
#include "session/SessionState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace qarn
{
    /** The user's answer for a slot whose pattern came without a scale: the pattern is written on
        a root the user names, the notes are fitted to the scale in force, or they stay. */
    enum class UnsetScaleAnswer : std::int32_t
    {
        onRoot = 0,
        fitNotes = 1,
        keepNotes = 2
    };

    /** The session's tool settings with the scale per slot. The record's scale fields always hold
        the global scale; what the tools see is the scale in force for the current slot: the
        global one, the slot's own, or, while the slot's scale is unset, the one in force before.
        Each pattern change made here is one named undo step of the slot memory; the step of a
        root or scale change gives back, with the notes, the scale it replaced.

        Locking: the main lock guards the session, followRootFrom and lastScaleInForce. Pattern and
        band changes go through the slot memory with the lock released.

        Threads: message thread; leavingSlotLocked under the main lock. */
    class ToolScales final : public SlotMemory::SlotSwitch,
                             public SlotMemory::ScaleUnsetFlags,
                             public SlotMemory::ScaleKeeper
    {
    public:
        /** asksAboutUnsetScales says whether a pattern without scale data waits for the user's
            answer ("askUnsetScale"). Everything handed in outlives this. */
        ToolScales (juce::CriticalSection& mainLock, SessionState& session, HubNotices& notices, SlotMemory& slots,
                    std::function<bool()> asksAboutUnsetScales);

        /** All twelve notes on C reads the same as no scale, and is stored as none. */
        static SlotScale ownScaleFor (const domain::ScaleSpec& scale);

        /** The tool settings with the scale in force for the current slot in place of the global
            one. Tools build the record they hand to setToolSettings from this copy. */
        domain::ToolSettings getToolSettings() const;
        /** Stores the settings; a changed scale or root moves the current slot's pattern and octave
            bands as follow root and snap to scale say. wanted's scale fields are the scale the
            caller wants in force. */
        void setToolSettings (const domain::ToolSettings& wanted);
        /** Takes the current pattern as written on root from (held to 0-11) and moves it to the
            root in force by the shortest shift. */
        void shiftRoot (int from);

        bool isSlotScaleUnset (int slot) const override;
        void setSlotScaleUnset (int slot, bool unset) override;
        /** A pattern loaded with scale data of its own: the slot takes that scale and those bands,
            or, when the scale is unknown, is left for the user to answer (or takes the scale in
            force when the user asked not to be asked). */
        void adoptSlotScale (int slot, const SlotScale& scale, bool scaleUnknown, const std::array<std::int8_t, 16>& bands);
        /** A pattern put into a slot without scale data: the slot's scale and bands are cleared; a
            pattern with notes leaves the scale unset for the user to answer. */
        void resetSlotScale (int slot, const domain::Pattern& pattern);
        /** The user's answer for the current slot's unset scale; root (held to 0-11) is the one
            the pattern is on for onRoot. */
        void answerUnsetScale (UnsetScaleAnswer answer, int root);
        /** "askUnsetScale" went off: every slot still waiting for an answer settles on the scale in
            force now; no note moves. */
        void settleUnsetSlots();

        /** The scale incoming notes snap to while snap to scale is on: root x 4096 + mask, or -1
            for none. */
        int incomingScale() const;

        // SlotMemory::SlotSwitch
        void leavingSlotLocked (int slot) override;
        void arrivedAtSlot (int slot) override;

        // SlotMemory::ScaleKeeper: the undo and redo of a root or scale change.
        SlotMemory::ScaleRecord scaleRecordOf (int slot, bool global) const override;
        void giveBackScale (int slot, const SlotMemory::ScaleRecord& record) override;

    private:
        void markHostDirty() { notices.markHostDirty(); }
        void broadcastChange() { notices.broadcastChange(); }
        domain::ScaleSpec scaleInForceLocked() const;
        bool isScaleUnsetLocked (int slot) const noexcept;
        void bringSlotToGlobalScale (int slot);

        juce::CriticalSection& mainLock;
        SessionState& session;
        HubNotices& notices;
        SlotMemory& slots;
        const std::function<bool()> asksAboutUnsetScales;

        std::array<int, slotCount> followRootFrom;   // the root a slot's pattern was first written on, -1 none
        std::optional<domain::ScaleSpec> lastScaleInForce;
    };
}
