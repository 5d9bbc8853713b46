// The millisecond clock that every timer, time-out and time stamp reads: the machine's, or a
// manual one that tests move by hand.
#pragma once

#include <atomic>

namespace qarn::platform
{
    /** Milliseconds on a monotonic clock. The origin is arbitrary; only differences mean anything.
        Threads: any thread, the audio thread included; nowMs() is wait-free. */
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual double nowMs() const noexcept = 0;

        /** The machine's monotonic clock, with sub-millisecond resolution. Lives for the whole process. */
        static Clock& machine() noexcept;
    };

    /** A clock that stands still until a test moves it. Any thread may read it while one thread
        moves it. */
    class ManualClock final : public Clock
    {
    public:
        explicit ManualClock (double startMs = 1000.0) noexcept
            : ms (startMs) {}

        double nowMs() const noexcept override { return ms.load (std::memory_order_acquire); }
        void set (double newMs) noexcept { ms.store (newMs, std::memory_order_release); }
        void advance (double byMs) noexcept { set (nowMs() + byMs); }

    private:
        std::atomic<double> ms;
    };
}
