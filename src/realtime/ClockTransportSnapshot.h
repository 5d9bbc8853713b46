// The transport the audio thread publishes once per block for the MIDI clock thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace qarn
{
    /** One consistent copy of the published transport. */
    struct ClockTransport
    {
        bool playing = false;
        double ppqPosition = 0.0;   // quarter notes at the block's first sample
        double bpm = 120.0;         // 120 while not playing
        double timeMs = 0.0;        // the block's first sample, in ms on the clock the senders read

        bool operator== (const ClockTransport&) const noexcept = default;
    };

    /** The transport behind a sequence counter that is odd while a write is under way. The writer
        never waits; the reader retries until it copied a version nobody was writing. Each field is
        an atomic of its own, so a retried read is never a data race, only a wasted copy.
        Threads: writeClockSnapshot() on the audio thread; readClockSnapshot() on the clock thread. */
    struct ClockTransportSnapshot
    {
        std::atomic<std::uint32_t> sequence { 0 };   // unsigned, so that it wraps without overflow
        std::atomic<bool> playing { false };
        std::atomic<double> ppqPosition { 0.0 };
        std::atomic<double> bpm { 120.0 };
        std::atomic<double> timeMs { 0.0 };
    };

    /** Audio thread; wait-free. */
    inline void writeClockSnapshot (ClockTransportSnapshot& snapshot, const ClockTransport& values) noexcept
    {
        const auto start = snapshot.sequence.load (std::memory_order_relaxed);
        snapshot.sequence.store (start + 1u, std::memory_order_relaxed);
        // Each field is stored with release, so a reader that sees a new field value also sees
        // the odd count stored before it. Release stores rather than a fence, which the thread
        // sanitizer does not follow; on x86 both are plain stores.
        snapshot.playing.store (values.playing, std::memory_order_release);
        snapshot.ppqPosition.store (values.ppqPosition, std::memory_order_release);
        snapshot.bpm.store (values.bpm, std::memory_order_release);
        snapshot.timeMs.store (values.timeMs, std::memory_order_release);
        snapshot.sequence.store (start + 2u, std::memory_order_release);
    }

    /** Clock thread. Spins only while the audio thread is inside writeClockSnapshot, which takes a
        few stores. */
    inline ClockTransport readClockSnapshot (const ClockTransportSnapshot& snapshot) noexcept
    {
        for (;;)
        {
            const auto before = snapshot.sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;

            ClockTransport copy;
            // Acquire loads keep the second look at the count after the field loads.
            copy.playing = snapshot.playing.load (std::memory_order_acquire);
            copy.ppqPosition = snapshot.ppqPosition.load (std::memory_order_acquire);
            copy.bpm = snapshot.bpm.load (std::memory_order_acquire);
            copy.timeMs = snapshot.timeMs.load (std::memory_order_acquire);

            if (snapshot.sequence.load (std::memory_order_relaxed) == before)
                return copy;
        }
    }
}
