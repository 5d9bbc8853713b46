// Counts heap allocations made on the calling thread while a scope is open, so a test can show
// that the audio path allocates nothing after prepareToPlay.
#pragma once

#include <cstddef>

namespace qarn::test
{
    /** Counts operator new calls on this thread between construction and count(). Scopes do not
        nest: the innermost one counts. */
    class AllocationScope
    {
    public:
        AllocationScope() noexcept;
        ~AllocationScope();

        std::size_t count() const noexcept;

        AllocationScope (const AllocationScope&) = delete;
        AllocationScope& operator= (const AllocationScope&) = delete;
    };
}
