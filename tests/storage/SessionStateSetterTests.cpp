// What the processor's setters put into the session model always saves as a state that opens
// again: in-range values come back unchanged, and values the reader would refuse still leave
// a session that reads.
#include "processor/ProcessorFixture.h"

#include "SessionStateCompare.h"
#include "SessionStateTestData.h"

using qarn::domain::Pattern;

namespace
{
    class SessionStateFromSetters : public ProcessorFixture
    {
    protected:
        qarn::SessionState saved() { return p().getSessionSnapshot(); }

        qarn::Read<qarn::SessionState> reopened() { return qarn::test::throughHost (qarn::writeSessionState (saved())); }
    };
}

TEST_F (SessionStateFromSetters, EveryInRangeValueASetterTakesComesBackUnchanged)
{
    for (int slot = 0; slot < qarn::slotCount; slot += 9)
    {
        p().setSlotPattern (slot, qarn::test::variedPattern (slot * 4, 1 + slot % 16, slot % 2 == 1), "Load");
        p().setOctaveBands (slot, { -1, 0, 1, 2, 3, 4, 127, -1, 0, 1, 2, 3, 4, 127, 4, -1 });
        p().setLocks (slot, { 0xffff, 0x0001, 0x8000, 0x00ff, 0xff00 });
        p().setMuteMask (slot, 0xffff);
        p().setSlotScale (slot, qarn::domain::ScaleSpec { 11, slot % 2 == 0 ? std::uint16_t { 4095 } : std::uint16_t { 0 } });
        p().markSlotSource (slot, *qarn::slotOriginOf (1 + slot % 2));
    }
    p().selectSlot (63);
    p().setEditedPattern (qarn::test::variedPattern (255, 16, true));
    p().setChangeAtEnd (true);

    const auto result = reopened();
    ASSERT_TRUE (result.value.has_value()) << result.error;
    EXPECT_EQ (qarn::test::firstDifference (*result.value, saved()), "");
}

// Moving a slot's octave bands to a new root can push a band past the top row: bands of 4 under
// a root of B become 5 under C. A session saved then must still open.
TEST_F (SessionStateFromSetters, AScaleChangeThatPushesABandPastTheTopStillSavesASessionThatOpens)
{
    std::array<std::int8_t, 16> top {};
    top.fill (4);
    p().setOctaveBands (0, top);
    p().applyScaleChange ({ 11, 4095 }, { 0, 4095 }, false, false, "Scale");

    const auto result = reopened();
    ASSERT_TRUE (result.value.has_value()) << result.error;
    for (const auto band : result.value->octaveBands[0])
        EXPECT_TRUE (band >= -1 && band <= 4) << static_cast<int> (band);
}

TEST_F (SessionStateFromSetters, ValuesTheReaderRefusesStillLeaveASessionThatOpens)
{
    auto tooLong = qarn::domain::makeEmptyPattern();
    tooLong.stepCount = 17;
    tooLong.entries[3].accent = 7;

    const struct
    {
        const char* name;
        std::function<void (VantorelAudioProcessor&)> change;
    } cases[] = {
        { "bands outside -1 to 4", [] (auto& p)
          { p.setOctaveBands (3, { 5, -2, 126, -128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }); } },
        { "a scale root above B and mask bits above the twelve", [] (auto& p)
          { p.setSlotScale (3, qarn::domain::ScaleSpec { 14, 0xffff }); } },
        { "a negative scale root", [] (auto& p)
          { p.setSlotScale (3, qarn::domain::ScaleSpec { -3, 1 }); } },
        { "mute and lock bits above step 16", [] (auto& p)
          { p.setMuteMask (3, 0xffff0000); p.setLocks (3, { 0xffff0000, 0, 0, 0, 0x10000 }); } },
        { "a source of no known origin", [] (auto& p)
          { if (const auto origin = qarn::slotOriginOf (5))
                p.markSlotSource (3, *origin); } },
        { "a slot pattern of 17 steps", [tooLong] (auto& p)
          { p.setSlotPattern (3, tooLong, "Load"); } },
        { "an edited pattern of 17 steps", [tooLong] (auto& p)
          { p.setEditedPattern (tooLong); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change (p());
        const auto result = reopened();
        EXPECT_TRUE (result.value.has_value()) << result.error;
    }
}

// The setters themselves keep the model inside what a saved session can hold, so the writer's
// own guard never has to change a value.
TEST_F (SessionStateFromSetters, SettersStoreTheNearestValueASavedSessionHolds)
{
    p().setOctaveBands (3, { 5, -2, 127, -128, 4, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    p().setSlotScale (3, qarn::domain::ScaleSpec { -3, 0xffff });
    p().setMuteMask (3, 0xffff0003);
    p().setLocks (3, { 0xffff0000, 0x10001, 0, 0, 0 });
    p().markSlotSource (4, qarn::SlotOrigin::unit);
    if (const auto origin = qarn::slotOriginOf (5))   // no such origin: the unit's source stays
        p().markSlotSource (4, *origin);

    auto odd = qarn::domain::makeEmptyPattern();
    odd.stepCount = 17;
    odd.entries[3].accent = 7;
    odd.entries[5].tie = 2;
    p().setSlotPattern (5, odd, "Load");

    const auto model = saved();
    const std::array<std::int8_t, 16> bands { 4, -1, 127, -1, 4, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (model.octaveBands[3], bands);
    ASSERT_TRUE (model.slotScales[3].has_value());
    EXPECT_EQ (model.slotScales[3]->root, 9);
    EXPECT_EQ (model.slotScales[3]->mask, 0x0fff);
    EXPECT_EQ (model.muteMasks[3], 0x0003u);
    EXPECT_EQ (model.locks[3].note, 0u);
    EXPECT_EQ (model.locks[3].accent, 0x0001u);
    ASSERT_TRUE (model.slotSources[4].has_value());
    EXPECT_EQ (model.slotSources[4]->origin, qarn::SlotOrigin::unit);
    EXPECT_EQ (model.slots[5].stepCount, 16);
    EXPECT_EQ (model.slots[5].entries[3].accent, 1);
    EXPECT_EQ (model.slots[5].entries[5].tie, 1);

    const auto result = reopened();
    ASSERT_TRUE (result.value.has_value()) << result.error;
    EXPECT_EQ (qarn::test::firstDifference (*result.value, model), "");
}
