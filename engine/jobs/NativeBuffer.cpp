#include "engine/jobs/NativeBuffer.h"

#include <cstring>
#include <new>

#include "engine/core/Log.h"

namespace engine::detail
{

void* AllocateNativeBufferBytes(int a_length, std::size_t a_elementSize)
{
    if (a_length < 0)
    {
        Log::Error(Str("NativeBuffer.Allocate: negative length ", a_length, "; nothing allocated"));
        return nullptr;
    }
    // Whole cache lines, at least one: data() is never null while allocated, and a SIMD kernel may
    // load the last block of a line without reading outside the allocation.
    const std::size_t wanted = static_cast<std::size_t>(a_length) * a_elementSize;
    const std::size_t lines = (wanted + k_nativeBufferAlignment - 1) / k_nativeBufferAlignment;
    const std::size_t bytes = (lines == 0 ? 1 : lines) * k_nativeBufferAlignment;
    void* memory = ::operator new (bytes, std::align_val_t{k_nativeBufferAlignment}, std::nothrow);
    if (memory == nullptr)
    {
        Log::Error(Str("NativeBuffer.Allocate: out of memory for ", a_length, " elements of ", a_elementSize,
                       " bytes; nothing allocated"));
        return nullptr;
    }
    std::memset(memory, 0, bytes);
    return memory;
}

void FreeNativeBufferBytes(void* a_bytes)
{
    ::operator delete (a_bytes, std::align_val_t{k_nativeBufferAlignment});
}

}  // namespace engine::detail
