// The transport for the clock thread: a reader racing the writer always gets one whole version.
#include <gtest/gtest.h>

#include "realtime/ClockTransportSnapshot.h"

#include <atomic>
#include <thread>

using qarn::ClockTransport;
using qarn::ClockTransportSnapshot;

TEST (ClockTransportSnapshot, StartsStoppedAt120AndReadsBackWhatWasWritten)
{
    ClockTransportSnapshot snapshot;
    EXPECT_EQ (qarn::readClockSnapshot (snapshot), (ClockTransport { false, 0.0, 120.0, 0.0 }));

    const ClockTransport playing { true, 12.5, 133.0, 98765.25 };
    qarn::writeClockSnapshot (snapshot, playing);
    EXPECT_EQ (qarn::readClockSnapshot (snapshot), playing);
    // The sequence number is odd only while a write is under way, so an odd value left behind
    // would make a finished version look unfinished.
    EXPECT_EQ (snapshot.sequence.load() % 2u, 0u) << "even once the write is over";
}

TEST (ClockTransportSnapshot, ReaderOnAnotherThreadNeverSeesAMixOfTwoWrites)
{
    ClockTransportSnapshot snapshot;
    // Replaces the initial tempo of 120, which breaks the rule bpm = 2 * position that the reader
    // checks. Without this write an early read would count as mixed.
    qarn::writeClockSnapshot (snapshot, { false, 0.0, 0.0, 0.0 });
    std::atomic<bool> done { false };

    std::thread audio ([&]
                       {
        for (int n = 1; n <= 200000; ++n)
        {
            const auto k = static_cast<double> (n);
            // All four fields follow from n: 5 gives true, 5, 10, 15 and 6 gives false, 6, 12, 18.
            // A position of 5 beside a tempo of 12 is therefore a mix.
            qarn::writeClockSnapshot (snapshot, { n % 2 == 1, k, 2.0 * k, 3.0 * k });
        }
        done.store (true); });

    int mixed = 0, reads = 0;
    // The second condition forces one read even if the writer finishes first.
    while (! done.load() || reads == 0)
    {
        const auto copy = qarn::readClockSnapshot (snapshot);
        ++reads;
        const auto n = static_cast<long long> (copy.ppqPosition);
        if (copy.bpm != 2.0 * copy.ppqPosition || copy.timeMs != 3.0 * copy.ppqPosition || copy.playing != (n % 2 == 1))
            ++mixed;
    }
    audio.join();
    EXPECT_EQ (mixed, 0);
}
