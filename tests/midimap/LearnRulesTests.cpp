// The learn rules that tell keyboards from knobs, the learnt mapping, and controller presses.
#include "midimap/LearnRules.h"

#include <gtest/gtest.h>

// The rows walk both limits. A last note at 7999 is 2001 ms before the capture and lets it
// complete, while one at 8000 is exactly 2000 ms before and drops it. The dropping rows ask at
// 10050 and 10150, so a drop does not wait for the 200 ms to pass. A note that comes after the
// capture drops it as well.
TEST (LearnRules, ACaptureSettlesAfter200MsUnlessItsInputPlayedANoteFrom2000MsBeforeIt)
{
    const struct
    {
        const char* name;
        double lastNoteMs, nowMs;
        qarn::SettleStep step;
    } cases[] = {
        // The capture is at 10000 ms.
        { "no note yet, 199 ms on", -1.0e9, 10199.0, qarn::SettleStep::waiting },
        { "no note yet, 200 ms on", -1.0e9, 10200.0, qarn::SettleStep::complete },
        { "a note 2001 ms before the capture", 7999.0, 10200.0, qarn::SettleStep::complete },
        { "a note 2000 ms before the capture", 8000.0, 10050.0, qarn::SettleStep::dropped },
        { "a note 150 ms after the capture", 10150.0, 10150.0, qarn::SettleStep::dropped },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qarn::settleLearnCapture (10000.0, c.lastNoteMs, c.nowMs), c.step);
    }

    // The current time comes first and the last note second: 10000 - 8001 = 1999 ms still blocks,
    // 10000 - 7999 = 2001 ms no longer does.
    EXPECT_TRUE (qarn::notesBlockLearning (10000.0, 8001.0));
    EXPECT_FALSE (qarn::notesBlockLearning (10000.0, 7999.0));
    EXPECT_FALSE (qarn::notesBlockLearning (10000.0, -1.0e9));
}

TEST (LearnRules, OnlyAMappedInputGivesTheLearntMappingItsPort)
{
    // MidiDeviceInfo takes the name before the identifier, but a MidiMapping ends with the
    // identifier before the name, so the two texts swap places in the expected value.
    const juce::MidiDeviceInfo port { "Pads", "pads-1" };
    const auto fromMapped = qarn::learntMapping (3, 20, "param:cutoff", "cutoff", true, port);
    EXPECT_EQ (fromMapped, (qarn::MidiMapping { 3, 20, "param:cutoff", "cutoff", "pads-1", "Pads" }));
    const auto fromController = qarn::learntMapping (3, 20, "param:cutoff", "cutoff", false, port);
    EXPECT_EQ (fromController, (qarn::MidiMapping { 3, 20, "param:cutoff", "cutoff", "", "" }));
}

TEST (PressValues, AValueRisingThrough64IsAPressPerSourceChannelAndController)
{
    // One object serves all the rows, so their order matters: 100 after 64 is no press because the
    // value was already up, and 127 is one again only because 63 came between.
    qarn::PressValues presses;
    const struct
    {
        int source, channel, cc, value;
        bool press;
    } steps[] = {
        { 1, 1, 7, 64, true },   // the first value of a source counts as rising
        { 1, 1, 7, 100, false },
        { 1, 1, 7, 63, false },
        { 1, 1, 7, 127, true },
        { 2, 1, 7, 127, true },   // another source keeps its own values
        { 1, 2, 7, 127, true },   // and so does another channel
        { 1, 1, 8, 0, false },
        { 1, 1, 8, 64, true },
    };
    for (const auto& s : steps)
        EXPECT_EQ (presses.update (s.source, s.channel, s.cc, s.value), s.press)
            << "source " << s.source << " channel " << s.channel << " cc " << s.cc << " value " << s.value;
}
