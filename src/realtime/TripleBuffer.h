// Hands the newest value from one writer thread to one reader thread without a lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

namespace qarn::realtime
{
    /** Three copies of T: the writer fills its own copy and swaps it with the spare, the reader
        swaps the spare with its own copy when the spare is marked fresh. Neither side ever waits,
        allocates or touches the other's copy, and a reader that misses several publications gets
        the latest one. A reader that finds nothing new keeps the copy it already holds.

        The spare's index lives in bits 0-1 of the shared word; bit 2 marks it fresh. At start the
        writer owns copy 2, the reader copy 0 and copy 1 is the spare, not fresh.

        Threads: publish() from one writer thread at a time (the processor's message thread, under
        its main lock); takeNewest() and current() from one reader thread (the audio thread). */
    template <typename T>
    class TripleBuffer
    {
    public:
        static_assert (std::is_trivially_copyable_v<T>, "a copy must not allocate on the audio thread");

        explicit TripleBuffer (const T& initial = T {}) noexcept
            : copies { initial, initial, initial } {}

        /** Writer thread; wait-free. Makes the value the newest one. */
        void publish (const T& value) noexcept
        {
            copies[static_cast<std::size_t> (writeIndex)] = value;
            // acq_rel: the copy written above is visible to the reader that takes this index, and
            // the reader's last reads of the index handed back here are over before it is reused.
            writeIndex = sharedIndex.exchange (writeIndex | freshBit, std::memory_order_acq_rel) & indexMask;
            publishCount.fetch_add (1, std::memory_order_release);
        }

        /** Reader thread; wait-free. Takes the newest value when one came since the last call;
            true when it did. */
        bool takeNewest() noexcept
        {
            if ((sharedIndex.load (std::memory_order_acquire) & freshBit) == 0)
                return false;

            readIndex = sharedIndex.exchange (readIndex, std::memory_order_acq_rel) & indexMask;
            return true;
        }

        /** Reader thread. The value taken last (the initial value before the first take). */
        const T& current() const noexcept { return copies[static_cast<std::size_t> (readIndex)]; }

        /** Any thread. How many values were published so far; wraps around after 2^32. */
        std::uint32_t publications() const noexcept { return publishCount.load (std::memory_order_acquire); }

    private:
        static constexpr int freshBit = 4;
        static constexpr int indexMask = 3;

        std::array<T, 3> copies;
        int writeIndex = 2;                   // writer's own
        int readIndex = 0;                    // reader's own
        std::atomic<int> sharedIndex { 1 };   // the spare, plus the fresh bit
        std::atomic<std::uint32_t> publishCount { 0 };
    };
}
