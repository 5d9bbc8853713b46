// A flag that any thread raises when something changed and one reader takes.
#pragma once

#include <atomic>

namespace qarn::audio
{
    /** Raised by whatever changed (any thread, any number of them), taken by the one reader that
        then looks at what changed. A raise that comes while the reader looks is taken by its next
        call, so no change is missed and none is seen more than one call late.

        take() reads the flag before it exchanges it: a flag that stays lowered, as it does in
        almost every audio block, costs a plain load, where an exchange is a locked instruction.

        Threads: raise() on any thread, take() on one thread at a time; lock-free, wait-free. */
    class ChangeFlag
    {
    public:
        explicit ChangeFlag (bool raisedAtFirst = false) noexcept
            : raised (raisedAtFirst) {}

        void raise() noexcept { raised.store (true, std::memory_order_release); }

        /** True once for every run of raises since the last true; the writes made before the
            raise are seen after it. */
        [[nodiscard]] bool take() noexcept
        {
            return raised.load (std::memory_order_relaxed) && raised.exchange (false, std::memory_order_acq_rel);
        }

    private:
        std::atomic<bool> raised;
        static_assert (std::atomic<bool>::is_always_lock_free);
    };
}
