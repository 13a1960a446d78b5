#pragma once
// Counts the allocations of the whole test executable (global operator new is replaced).
//
// Clang's thread and address sanitizers link their own operator new statically, so a second
// definition would not link: there nothing is counted and AllocationCounting() is false.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ORVO_TEST_SANITIZER_OWNS_NEW 1
#endif
#endif

namespace animtest
{

// Whether AllocationCount() counts in this build.
constexpr bool AllocationCounting()
{
#if defined(ORVO_TEST_SANITIZER_OWNS_NEW)
    return false;
#else
    return true;
#endif
}

long AllocationCount();

}  // namespace animtest
