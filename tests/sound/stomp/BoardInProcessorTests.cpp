// The pedal board inside the processor: its parameters in the processor's tree, its panels'
// interface, and the latency the processor reports to the host.
#include "processor/ProcessorFixture.h"

#include "sound/stomp/BoardParams.h"
#include "sound/stomp/Host.h"
#include "support/HostChangeCounter.h"

namespace
{

    class BoardInProcessor : public ProcessorFixture
    {
    };

    /** Counts the host notifications that say the latency changed. */
    using LatencyNotices = qarn::test::HostChangeCounter<&juce::AudioProcessorListener::ChangeDetails::latencyChanged>;

}   // namespace

TEST_F (BoardInProcessor, TheTreeHoldsTheBoardsFortyParametersAfterTheProcessorsOwn)
{
    const auto& list = p().getParameters();
    // 45 parameters of the processor's own come first, then the board's 40, so board row 0 sits at
    // index 45 and row 39 at index 84.
    ASSERT_EQ (list.size(), 85);
    for (int row = 0; row < stomp::boardRow::count; ++row)
    {
        SCOPED_TRACE (row);
        // The list holds a base type without getParameterID, hence the cast; a null result means
        // the entry is some other kind of parameter.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[45 + row]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), stomp::boardParamTable[static_cast<size_t> (row)].id);
        // Compares addresses: the board's host must hand out the tree's own object, not another
        // parameter with the same id.
        EXPECT_EQ (p().getBoardHost().parameter (row), parameter);
    }
    EXPECT_EQ (&p().getBoardHost().valueTreeState().processor, processor.get());
}

TEST_F (BoardInProcessor, ReportsTheBoardsLatencyForEverySplitAndFactor)
{
    LatencyNotices notices;
    p().addListener (&notices);
    auto& board = p().getBoardHost();

    // Splits 0 and 6 leave all slots on one side and cost one oversampling pass; splits 1 to 5
    // cost two, so setting 1 gives 49 or 98. The order of the rows matters, since each is compared
    // with the latency before it: the second 60 and the opening 0 must send no notice.
    const struct
    {
        bool on;
        int split, factor, latency;
    } cases[] = {
        { false, 0, 2, 0 },
        { true, 0, 2, 60 },
        { true, 6, 2, 60 },
        { true, 3, 2, 120 },
        { true, 1, 0, 0 },
        { true, 0, 1, 49 },
        { true, 5, 1, 98 },
        { true, 6, 3, 65 },
        { true, 2, 3, 130 },
        { false, 2, 3, 0 },
    };
    int expectedNotices = 0, reported = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "on " << c.on << ", split " << c.split << ", factor " << c.factor);
        board.setValue (stomp::boardRow::on, c.on ? 1.0f : 0.0f);
        board.setValue (stomp::boardRow::split, static_cast<float> (c.split));
        board.setValue (stomp::boardRow::oversampling, static_cast<float> (c.factor));
        // Reported once after all three parameters are set, so a row that changes several of them
        // still sends at most one notice.
        p().reportBoardLatency();
        EXPECT_EQ (p().getLatencySamples(), c.latency);

        if (c.latency != reported)
            ++expectedNotices;
        reported = c.latency;
        EXPECT_EQ (notices.count, expectedNotices);   // told only when it changed
    }
    // The listener is a local object and must be taken off before it goes out of scope, or the
    // processor would keep a dangling pointer.
    p().removeListener (&notices);
}

TEST_F (BoardInProcessor, ThePanelsChoosePedalsThroughTheProcessorsParameters)
{
    auto& board = p().getBoardHost();
    // Points at the live value, so the same pointer shows the change after the pedal is chosen.
    auto* on = p().getBoardHost().valueTreeState().getRawParameterValue ("stompOn");
    ASSERT_NE (on, nullptr);
    EXPECT_EQ (on->load(), 0.0f);

    // Slots count from 0 here and from 1 in the parameter ids, so slot 2 is "stompSlot3Type".
    // Choosing a pedal also switches the board on, which is checked below.
    board.setSlotType (2, 9);
    EXPECT_EQ (board.slotType (2), 9);
    EXPECT_EQ (on->load(), 1.0f);
    EXPECT_EQ (p().getBoardHost().valueTreeState().getParameter ("stompSlot3Type")->getCurrentValueAsText(), "Chime");
}

TEST_F (BoardInProcessor, ThePumpTellsTheHostANewLatencyWithinItsTurn)
{
    LatencyNotices notices;
    p().addListener (&notices);
    p().getBoardHost().setValue (stomp::boardRow::on, 1.0f);
    p().getBoardHost().setValue (stomp::boardRow::oversampling, 3.0f);

    // One turn must pick up both changes together: the host gets the final 65 in a single notice,
    // with no direct call to reportBoardLatency.
    ProcessorTestAccess::runPumpTurn (p());
    EXPECT_EQ (p().getLatencySamples(), 65);
    EXPECT_EQ (notices.count, 1);
    p().removeListener (&notices);
}
