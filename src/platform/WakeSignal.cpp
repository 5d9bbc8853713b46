/*
 * Lets one thread wake another through a counted POSIX semaphore: a wait uses up one post, or
 * gives up at a deadline on the monotonic clock.
 */
#include "platform/WakeSignal.h"

#include <cerrno>
#include <ctime>

namespace qarn::platform
{
    WakeSignal::WakeSignal() noexcept
    {
        (void) sem_init (&semaphore, 0, 0);
    }

    WakeSignal::~WakeSignal()
    {
        (void) sem_destroy (&semaphore);
    }

    void WakeSignal::post() noexcept
    {
        (void) sem_post (&semaphore);
    }

    bool WakeSignal::wait (int ms) noexcept
    {
        timespec until {};
        (void) clock_gettime (CLOCK_MONOTONIC, &until);
        // With tv_nsec at 900000000 and 250 ms, ns is 1150000000: one second carries over and
        // 150000000 stays.
        const auto ns = static_cast<long long> (until.tv_nsec) + static_cast<long long> (juce::jmax (0, ms)) * 1000000LL;
        until.tv_sec += static_cast<time_t> (ns / 1000000000LL);
        until.tv_nsec = static_cast<long> (ns % 1000000000LL);

        for (;;)
        {
            if (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }
}
