// A process-wide slot through which tests put their own form of an interface in place of the
// machine's (launcher, menus, file choosers), for the lifetime of a scope.
#pragma once

#include <atomic>

namespace qarn::platform
{
    /** One slot per interface. active() forms read current() and fall back to the machine's own
        form when it is null. Make the ScopedUse before, and destroy it after, everything that
        reaches the interface. Threads: any; the slot is atomic. */
    template <typename Interface>
    class Replacement
    {
    public:
        /** The form put in place, or nullptr for the machine's own. */
        static Interface* current() noexcept { return slot().load (std::memory_order_acquire); }

        /** Puts a form in place for its lifetime; the previous one returns after. */
        class ScopedUse
        {
        public:
            explicit ScopedUse (Interface& replacement)
                : previous (slot().exchange (&replacement, std::memory_order_acq_rel)) {}
            ~ScopedUse() { slot().store (previous, std::memory_order_release); }

            ScopedUse (const ScopedUse&) = delete;
            ScopedUse& operator= (const ScopedUse&) = delete;

        private:
            Interface* previous;
        };

    private:
        static std::atomic<Interface*>& slot() noexcept
        {
            static std::atomic<Interface*> replacement { nullptr };
            return replacement;
        }
    };
}
