// The block transport inside the audio callback: what each block publishes for the clock thread,
// and host play heads that make no sense.
#include "PlaybackFixture.h"

#include <cmath>
#include <limits>

using Wrapper = juce::AudioProcessor::WrapperType;

namespace
{
    constexpr double rate = 48000.0;
}

// A playing block and then a stopped one go through the same rig, so the second read also shows
// that nothing of the first transport lingers.
TEST (Transport, EachBlockPublishesItsTransportForTheClockThread)
{
    Playback rig (Wrapper::wrapperType_VST3, rate, 480);
    rig.head.play (3.0, 150.0);
    // Read before the run, because the expected time is that of the block's first sample. One
    // block of 480 samples lasts 10 ms at 48 kHz, so a time taken at its end would differ from
    // this one.
    const auto blockStart = rig.clock.nowMs();
    rig.run (480, 480);
    const auto published = qarn::readClockSnapshot (ProcessorTestAccess::clockSnapshot (rig.p()));
    EXPECT_TRUE (published.playing);
    EXPECT_EQ (published.ppqPosition, 3.0);
    EXPECT_EQ (published.bpm, 150.0);
    EXPECT_EQ (published.timeMs, blockStart) << "the block's first sample on the processor's clock";

    rig.head.stop();
    rig.run (480, 480);
    const auto idle = qarn::readClockSnapshot (ProcessorTestAccess::clockSnapshot (rig.p()));
    EXPECT_FALSE (idle.playing);
    // A stopped host publishes 120, not the 150 it last played at.
    EXPECT_EQ (idle.bpm, 120.0);
}

TEST (Transport, PlayHeadsThatMakeNoSenseNeverStallOrLeaveANoteHanging)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        bool position;
        double ppq;
        double bpm;
        bool loop;
        // The loop cases are chosen by length. From 3.9 to 4.0 at 120 is 50 ms or 2400 samples, so
        // the 12000 samples played do reach the zero-length loop. The tiny loop of 1e-9 quarters
        // is far shorter than one sample, so code that steps from wrap to wrap would hardly
        // advance.
        double loopStart, loopEnd;
    } cases[] = {
        { "no position at all", false, 0.0, 120.0, false, 0, 0 },
        { "negative position", true, -7.3, 120.0, false, 0, 0 },
        { "huge position", true, 1.0e15, 120.0, false, 0, 0 },
        { "position not a number", true, nan, 120.0, false, 0, 0 },
        { "infinite position", true, inf, 120.0, false, 0, 0 },
        { "tempo 0", true, 0.0, 0.0, false, 0, 0 },
        { "tempo 999", true, 0.0, 999.0, false, 0, 0 },
        { "tempo not a number", true, 0.0, nan, false, 0, 0 },
        { "loop of zero length", true, 3.9, 120.0, true, 4.0, 4.0 },
        { "tiny loop", true, 4.0, 120.0, true, 4.0, 4.0 + 1.0e-9 },
    };
    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 64, 512 })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << blockSize);
            Playback rig (Wrapper::wrapperType_VST3, rate, 512);
            rig.pattern ("24 . 26s 28 - 30a");
            rig.head.givesPosition = c.position;
            rig.head.play (c.ppq, c.bpm);
            if (c.loop)
                rig.head.loop (c.loopStart, c.loopEnd);

            // At 48 kHz this is 250 ms. The 2048 samples after the stop give pending note-offs
            // time to come out, and both lists are joined because a note begun in the first may
            // end in the second.
            auto heard = rig.run (12000, blockSize);
            rig.head.stop();
            const auto tail = rig.run (2048, blockSize);
            heard.insert (heard.end(), tail.begin(), tail.end());

            // Counts all pitches together. The floor at 0 keeps a stray note-off from cancelling a
            // later note-on: off, then on, ends at 1 and fails, where a plain sum would give 0.
            int sounding = 0;
            for (const auto& m : heard)
            {
                if (m.isNoteOn())
                    ++sounding;
                else if (m.isNoteOff())
                    sounding = std::max (0, sounding - 1);
            }
            EXPECT_EQ (sounding, 0) << "every note that went out ended";
        }
    }
}
