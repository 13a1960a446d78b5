/*
 * Routes the replaced global operator new and delete through malloc and free and adds one to a
 * shared atomic counter per request, failed ones included; AllocationCount() reads that running
 * total, which a delete never lowers.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long> g_allocations{0};
}  // namespace

long animtest::AllocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

#if !defined(ORVO_TEST_SANITIZER_OWNS_NEW)
namespace
{

void* Allocate(std::size_t a_size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would pass for out of memory here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(a_size == 0 ? 1 : a_size))
    {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t a_size)
{
    return Allocate(a_size);
}
void* operator new[](std::size_t a_size)
{
    return Allocate(a_size);
}
void operator delete(void* a_p) noexcept
{
    std::free(a_p);
}
void operator delete[](void* a_p) noexcept
{
    std::free(a_p);
}
void operator delete(void* a_p, std::size_t) noexcept
{
    std::free(a_p);
}
void operator delete[](void* a_p, std::size_t) noexcept
{
    std::free(a_p);
}
#endif
