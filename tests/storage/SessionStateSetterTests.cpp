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
        qarn::SessionState saved() { return ProcessorTestAccess::session (p()); }

        qarn::SessionStateReadResult reopened() { return qarn::test::throughHost (qarn::writeSessionState (saved())); }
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
        p().markSlotSource (slot, 1 + slot % 2);
    }
    p().selectSlot (63);
    p().setEditedPattern (qarn::test::variedPattern (255, 16, true));
    p().setChangeAtEnd (true);

    const auto result = reopened();
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (qarn::test::firstDifference (*result.state, saved()), "");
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
    ASSERT_TRUE (result.ok) << result.error;
    for (const auto band : result.state->octaveBands[0])
        EXPECT_TRUE (band >= -1 && band <= 4) << static_cast<int> (band);
}

TEST_F (SessionStateFromSetters, ValuesTheReaderRefusesStillLeaveASessionThatOpens)
{
    auto tooLong = qarn::domain::makeEmptyPattern();
    tooLong.stepCount = 17;
    tooLong.entries[3].accent = 7;

    const struct { const char* name; std::function<void (VantorelAudioProcessor&)> change; } cases[] = {
        { "bands outside -1 to 4", [] (auto& p) { p.setOctaveBands (3, { 5, -2, 126, -128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }); } },
        { "a scale root above B and mask bits above the twelve", [] (auto& p) { p.setSlotScale (3, qarn::domain::ScaleSpec { 14, 0xffff }); } },
        { "a negative scale root", [] (auto& p) { p.setSlotScale (3, qarn::domain::ScaleSpec { -3, 1 }); } },
        { "mute and lock bits above step 16", [] (auto& p) { p.setMuteMask (3, 0xffff0000); p.setLocks (3, { 0xffff0000, 0, 0, 0, 0x10000 }); } },
        { "a source of no known origin", [] (auto& p) { p.markSlotSource (3, 5); } },
        { "a slot pattern of 17 steps", [tooLong] (auto& p) { p.setSlotPattern (3, tooLong, "Load"); } },
        { "an edited pattern of 17 steps", [tooLong] (auto& p) { p.setEditedPattern (tooLong); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change (p());
        const auto result = reopened();
        EXPECT_TRUE (result.ok) << result.error;
    }
}
