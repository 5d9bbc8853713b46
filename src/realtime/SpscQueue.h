// A fixed ring of values from one producer thread to one consumer thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace qarn::realtime
{
    /** N slots, one of which always stays free, so at most N - 1 values wait. A push to a full
        queue is refused and the caller drops the value; nothing ever blocks, grows or allocates.

        Threads: tryPush() from one producer thread; peek(), pop() and tryPop() from one consumer
        thread; size() from either, as an estimate. */
    template <typename T, std::size_t N>
    class SpscQueue
    {
    public:
        static_assert (N >= 2, "one slot always stays free");
        static_assert (std::is_trivially_copyable_v<T>, "values are copied on the audio thread");

        static constexpr std::size_t capacity = N - 1;

        /** Producer thread; wait-free. False when the queue is full (the value is not stored). */
        bool tryPush (const T& value) noexcept
        {
            const auto write = writePos.load (std::memory_order_relaxed);
            const auto next = (write + 1) % N;
            if (next == readPos.load (std::memory_order_acquire))
                return false;

            slots[write] = value;
            writePos.store (next, std::memory_order_release);
            return true;
        }

        /** Consumer thread. The oldest waiting value, left in the queue; nullptr when empty. */
        const T* peek() const noexcept
        {
            const auto read = readPos.load (std::memory_order_relaxed);
            if (read == writePos.load (std::memory_order_acquire))
                return nullptr;
            return &slots[read];
        }

        /** Consumer thread. Removes the oldest value; does nothing when the queue is empty. */
        void pop() noexcept
        {
            const auto read = readPos.load (std::memory_order_relaxed);
            if (read != writePos.load (std::memory_order_acquire))
                readPos.store ((read + 1) % N, std::memory_order_release);
        }

        /** Consumer thread. Moves the oldest value out; false when the queue is empty. */
        bool tryPop (T& out) noexcept
        {
            if (const auto* oldest = peek())
            {
                out = *oldest;
                pop();
                return true;
            }
            return false;
        }

        /** Either thread; exact only when the other side is idle. */
        std::size_t size() const noexcept
        {
            const auto write = writePos.load (std::memory_order_acquire);
            const auto read = readPos.load (std::memory_order_acquire);
            return (write + N - read) % N;
        }

    private:
        std::array<T, N> slots {};
        std::atomic<std::size_t> writePos { 0 };   // written by the producer only
        std::atomic<std::size_t> readPos { 0 };    // written by the consumer only
    };
}
