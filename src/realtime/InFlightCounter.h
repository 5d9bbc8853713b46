// Counts the audio callbacks that are running, so that their owner frees nothing under them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace qarn::realtime
{
    /** Each audio callback holds a Scope for its whole length. The owner's destructor first raises
        its own shutting-down flag, then waits until nothing is in flight; a callback that starts
        after that finds the flag raised and touches nothing but its buffers.

        The flag and this counter must both be sequentially consistent: the callback raises the
        counter and then reads the flag, the destructor raises the flag and then reads the counter,
        and only seq_cst guarantees that at least one of the two sees the other's write.

        Threads: Scope on the audio thread (wait-free); waitUntilIdle() on the destroying thread. */
    class InFlightCounter
    {
    public:
        /** Audio thread. Counts the callback as running from construction to destruction. */
        class [[nodiscard]] Scope
        {
        public:
            explicit Scope (InFlightCounter& counterToHold) noexcept
                : counter (counterToHold)
            {
                counter.running.fetch_add (1, std::memory_order_seq_cst);
            }
            ~Scope() { counter.running.fetch_sub (1, std::memory_order_seq_cst); }

            Scope (const Scope&) = delete;
            Scope& operator= (const Scope&) = delete;

        private:
            InFlightCounter& counter;
        };

        std::int32_t inFlight() const noexcept { return running.load (std::memory_order_seq_cst); }

        /** Destroying thread. Sleeps in steps of 1 ms until no callback is in flight and returns
            how many steps it slept. There is deliberately no limit: freeing what a running
            callback still reads would crash it, and the callback never blocks, so it leaves. */
        std::int64_t waitUntilIdle() const noexcept
        {
            std::int64_t waits = 0;
            while (inFlight() > 0)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                ++waits;
            }
            return waits;
        }

    private:
        std::atomic<std::int32_t> running { 0 };
    };
}
