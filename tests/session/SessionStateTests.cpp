// A new session model holds exactly the initial contents; copies carry everything.
#include <gtest/gtest.h>

#include "session/SessionState.h"

using qarn::SessionState;
using qarn::domain::Pattern;

namespace
{
    // Looks at all entries, not just those within the step count. The location is left out because
    // it differs from slot to slot; the caller compares it.
    bool isRestsOfC2 (const Pattern& pattern)
    {
        for (const auto& entry : pattern.entries)
            if (entry != qarn::domain::PatternEntry { 24, 0, 0, 0, 1 })
                return false;
        return pattern.stepCount == 16 && ! pattern.triplet;
    }
}

TEST (SessionState, EverySlotStartsAsRestsOfC2AtItsOwnLocationAndUnfilled)
{
    const SessionState session;
    for (int s = 0; s < qarn::slotCount; ++s)
    {
        SCOPED_TRACE (s);
        const auto& slot = session.slots[static_cast<std::size_t> (s)];
        EXPECT_TRUE (isRestsOfC2 (slot));
        // An assertion, not an expectation: it leaves the test before the next line can
        // dereference an empty optional.
        ASSERT_TRUE (slot.location.has_value());
        // Sixteen slots share the first number and the remainder is the second.
        EXPECT_EQ (*slot.location, (qarn::domain::PatternLocation { s / 16, s % 16 }));
        EXPECT_FALSE (session.slotFilled[static_cast<std::size_t> (s)]);
        EXPECT_FALSE (session.slotScales[static_cast<std::size_t> (s)].has_value());
        EXPECT_FALSE (session.slotSources[static_cast<std::size_t> (s)].has_value());
        EXPECT_EQ (session.locks[static_cast<std::size_t> (s)], qarn::domain::StepLocks {});
        EXPECT_EQ (session.muteMasks[static_cast<std::size_t> (s)], 0u);
        for (const auto band : session.octaveBands[static_cast<std::size_t> (s)])
            EXPECT_EQ (band, 127);
    }
    // Written out as plain numbers, 37 = 2 * 16 + 5 and 63 = 3 * 16 + 15, to check the formula in
    // the loop independently.
    EXPECT_EQ (*session.slots[37].location, (qarn::domain::PatternLocation { 2, 5 }));
    EXPECT_EQ (*session.slots[63].location, (qarn::domain::PatternLocation { 3, 15 }));
    EXPECT_EQ (session.scaleUnsetSlots, 0u);
}

TEST (SessionState, EditsSlotZeroAndHoldsTheInitialSettings)
{
    const SessionState session;
    EXPECT_EQ (session.currentSlot, 0);
    // The edited pattern is a member of its own beside the slots, so it has to begin equal to the
    // slot that currentSlot names.
    EXPECT_EQ (session.editedPattern, qarn::initialSlotPattern (0));
    EXPECT_EQ (*session.editedPattern.location, (qarn::domain::PatternLocation { 0, 0 }));

    EXPECT_EQ (session.clockTargets, (std::vector<SessionState::ClockTarget> { { "@td3", "TD-3-MO midi out" } }));
    EXPECT_FALSE (session.clockOut);
    EXPECT_EQ (session.clockDelayMs, 0);
    EXPECT_EQ (session.notesInChannel, 0);
    EXPECT_EQ (session.controllerChannel, 0);
    EXPECT_TRUE (session.midiInputIdentifier.isEmpty() && session.midiOutputIdentifier.isEmpty() && session.controllerInputIdentifier.isEmpty() && session.notesInputIdentifier.isEmpty() && session.patternPortIdentifier.isEmpty() && session.tb03InputIdentifier.isEmpty() && session.tb03OutputIdentifier.isEmpty());
    EXPECT_FALSE (session.sendToTd3 || session.sendToTb03 || session.tb03Controller || session.td3Controller || session.td3ReceivesTb03);

    EXPECT_EQ (session.presetName, "Init");
    EXPECT_EQ (session.presetKind, 2);
    EXPECT_FALSE (session.presetModified);
    EXPECT_TRUE (session.boardPreset.isEmpty());
    EXPECT_FALSE (session.boardPresetModified);

    // In order: cutoff 30 Hz to 12 kHz, env mod 0 to 5 octaves, accent 0 to 2 octaves. Usable
    // values are present from the start although calibrationDecided is still false.
    EXPECT_EQ (session.calibration, (qarn::CalibrationValues { 30.0f, 12000.0f, 0.0f, 5.0f, 0.0f, 2.0f }));
    EXPECT_FALSE (session.calibrationDecided);
    EXPECT_FALSE (session.filter303);
    EXPECT_FALSE (session.distortion303);
    EXPECT_EQ (session.filter303Version, 1);
    EXPECT_EQ (session.distortionVoicing, 1);
    EXPECT_FALSE (session.modelLocked);

    EXPECT_FALSE (session.patternStopped);
    EXPECT_FALSE (session.changeAtEnd);
    EXPECT_EQ (session.panelColour, 0u);
    EXPECT_EQ (session.toolSettings, qarn::domain::ToolSettings {});
    EXPECT_TRUE (session.mappings.empty());
    // A default ValueTree refers to no tree at all, which differs from a valid tree without
    // properties.
    EXPECT_FALSE (session.parameters.isValid());
}

TEST (SessionState, ADefaultQueuedChangeSwitchesNothing)
{
    const qarn::QueuedSlotChange change;
    // Slot -1 lies outside the slot range, so a default change names no slot. Its pattern has no
    // location either, unlike the patterns a session starts with.
    EXPECT_EQ (change.serial, 0);
    EXPECT_EQ (change.slot, -1);
    EXPECT_EQ (change.pattern, qarn::domain::makeEmptyPattern());
    EXPECT_FALSE (change.pattern.location.has_value());
}

TEST (SessionState, ACopyCarriesSlotsBandsMasksSourcesAndSharesTheParameterTree)
{
    SessionState session;
    // Each value set from here on differs from its initial one. A value left at its default would
    // let a copy that dropped the member still compare equal.
    session.slots[5].entries[0] = { 36, 1, 0, 0, 0 };
    session.slotFilled[5] = true;
    session.octaveBands[5][3] = 2;
    session.locks[5].accent = 0x00f0;
    session.muteMasks[5] = 0x0101;
    // Set after the edit to slot 5, so the source is built from the edited pattern.
    session.slotSources[5] = qarn::SlotSource { qarn::SlotOrigin::unit, session.slots[5] };
    session.slotScales[5] = qarn::domain::ScaleSpec { 9, 0x0ad5 };
    session.mappings.push_back ({ 1, 74, "param:cutoff", "cutoff", {}, {} });
    session.parameters = juce::ValueTree ("Parameters");

    const SessionState copy (session);
    // The whole is compared first, then single members, which names the one that differs and would
    // also expose a member that the session's own comparison passes over.
    EXPECT_EQ (copy, session);
    EXPECT_EQ (copy.slots, session.slots);
    EXPECT_EQ (copy.octaveBands, session.octaveBands);
    EXPECT_EQ (copy.muteMasks, session.muteMasks);
    EXPECT_EQ (copy.slotSources, session.slotSources);
    // ValueTree compares by the shared object, not by content, so an equal but separate tree would
    // fail here. A change made through one session's tree is therefore visible through the
    // other's.
    EXPECT_TRUE (copy.parameters == session.parameters) << "the copy refers to the same tree";

    SessionState assigned;
    // Assignment onto an existing session is a separate path from the copy constructor above.
    assigned = session;
    EXPECT_EQ (assigned, session);
    // The last slot is used so that the comparison has to run to the end of the array.
    assigned.muteMasks[63] = 1;
    EXPECT_NE (assigned, session);
}
