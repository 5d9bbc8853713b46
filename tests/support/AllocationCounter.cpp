// Replaces the global operator new of the test program with one that counts per thread.
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // Both variables are per thread, so allocations made by other threads neither add to a test's
    // count nor need a lock.
    thread_local bool counting = false;
    thread_local std::size_t allocations = 0;

    void* allocate (std::size_t size)
    {
        if (counting)
            ++allocations;
        // malloc may answer a request for zero bytes with null, which the check below would take
        // for a failure; operator new has to return a real pointer.
        if (size == 0)
            size = 1;
        if (auto* p = std::malloc (size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++allocations;
        const auto align = static_cast<std::size_t> (alignment);
        // Rounds up to a multiple of the alignment, as aligned_alloc expects: 40 bytes at
        // alignment 32 become 64. A size of 0 stays 0, so the call below asks for one whole
        // alignment unit instead.
        const auto rounded = (size + align - 1) / align * align;
        if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The exception has to stop here: leaving a noexcept function would end the program.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAligned (size, a);
}

// Memory from malloc and from aligned_alloc both goes back through free, so every form of delete
// can ignore its size and alignment.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace qarn::test
{
    AllocationScope::AllocationScope() noexcept
    {
        allocations = 0;
        counting = true;
    }

    AllocationScope::~AllocationScope()
    {
        counting = false;
    }

    std::size_t AllocationScope::count() const noexcept
    {
        // Reads the calling thread's counter, so call it on the thread that opened the scope.
        // Counting goes on afterwards.
        return allocations;
    }
}
