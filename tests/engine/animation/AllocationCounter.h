#pragma once
// Counts the allocations of the whole test executable (global operator new is replaced).

namespace animtest
{

long AllocationCount();

}  // namespace animtest
