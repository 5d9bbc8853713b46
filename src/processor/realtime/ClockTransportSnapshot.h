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
        double timeMs = 0.0;        // the block's first sample on the high-resolution millisecond clock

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
        // The odd count must be visible before any field changes.
        std::atomic_thread_fence (std::memory_order_release);
        snapshot.playing.store (values.playing, std::memory_order_relaxed);
        snapshot.ppqPosition.store (values.ppqPosition, std::memory_order_relaxed);
        snapshot.bpm.store (values.bpm, std::memory_order_relaxed);
        snapshot.timeMs.store (values.timeMs, std::memory_order_relaxed);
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
            copy.playing = snapshot.playing.load (std::memory_order_relaxed);
            copy.ppqPosition = snapshot.ppqPosition.load (std::memory_order_relaxed);
            copy.bpm = snapshot.bpm.load (std::memory_order_relaxed);
            copy.timeMs = snapshot.timeMs.load (std::memory_order_relaxed);

            // The field loads above must be done before the count is looked at again.
            std::atomic_thread_fence (std::memory_order_acquire);
            if (snapshot.sequence.load (std::memory_order_relaxed) == before)
                return copy;
        }
    }
}
