#pragma once
// NativeBuffer<T>: a persistent, zero-cleared, 64-byte aligned array that jobs read and write
// through BufferView<T>.
//
// Ownership: the buffer owns its memory and is move-only; the destructor disposes it. A
// default-constructed buffer holds nothing (IsAllocated() is false, Length() is 0). Allocate(n)
// always returns zeroed elements; the allocation is padded to a whole number of 64-byte lines
// (at least one), the padding zeroed too, so data() is never null while allocated, even for n = 0.
//
// Thread contract: Allocate, Dispose, moves and main-thread element access happen on the main
// thread, and never while a job that holds a view of the buffer may run: complete that job first.
// Jobs reach the elements only through views.
//
// Misuse (a negative length, memory exhausted) is one engine error line; the buffer is left as it
// was and Allocate returns false. Nothing is thrown.

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/jobs/BufferView.h"

namespace engine
{

namespace detail
{
// Returns zeroed storage for a_length elements of a_elementSize bytes, aligned to
// k_nativeBufferAlignment, or null after logging the failure.
void* AllocateNativeBufferBytes(int a_length, std::size_t a_elementSize);
void FreeNativeBufferBytes(void* a_bytes);
}  // namespace detail

// Alignment of every NativeBuffer's data(): one cache line, enough for any SIMD width we use.
inline constexpr std::size_t k_nativeBufferAlignment = 64;

template <class T>
class NativeBuffer
{
    static_assert(std::is_trivially_copyable_v<T>, "NativeBuffer<T> needs a trivially copyable T");
    static_assert(!std::is_const_v<T> && !std::is_volatile_v<T>, "NativeBuffer<T> needs an unqualified T");
    static_assert(alignof(T) <= k_nativeBufferAlignment, "NativeBuffer<T>: T is aligned beyond 64 bytes");

public:
    NativeBuffer() = default;
    // Allocates at once; see Allocate.
    explicit NativeBuffer(int a_length) { Allocate(a_length); }
    ~NativeBuffer() { Dispose(); }

    NativeBuffer(const NativeBuffer&) = delete;
    NativeBuffer& operator=(const NativeBuffer&) = delete;
    NativeBuffer(NativeBuffer&& a_other) noexcept
        : m_data(std::exchange(a_other.m_data, nullptr)), m_length(std::exchange(a_other.m_length, 0))
    {
    }
    NativeBuffer& operator=(NativeBuffer&& a_other) noexcept
    {
        if (this != &a_other)
        {
            Dispose();
            m_data = std::exchange(a_other.m_data, nullptr);
            m_length = std::exchange(a_other.m_length, 0);
        }
        return *this;
    }

    // Replaces the contents with a_length zeroed elements (a_length >= 0). On failure (logged) the
    // previous contents stay and false is returned.
    bool Allocate(int a_length)
    {
        void* bytes = detail::AllocateNativeBufferBytes(a_length, sizeof(T));
        if (bytes == nullptr)
        {
            return false;
        }
        Dispose();
        m_data = static_cast<T*>(bytes);
        m_length = a_length;
        return true;
    }

    // Frees the memory; a no-op when nothing is allocated, so it may be called any number of times.
    void Dispose()
    {
        if (m_data != nullptr)
        {
            detail::FreeNativeBufferBytes(m_data);
            m_data = nullptr;
            m_length = 0;
        }
    }

    bool IsAllocated() const { return m_data != nullptr; }
    int Length() const { return m_length; }

    // Null when not allocated; otherwise aligned to k_nativeBufferAlignment.
    T* data() { return m_data; }
    const T* data() const { return m_data; }

    // Element a_index in [0, Length()); checked by assertion in debug builds only.
    T& operator[](int a_index)
    {
        assert(a_index >= 0 && a_index < m_length);
        return m_data[a_index];
    }
    const T& operator[](int a_index) const
    {
        assert(a_index >= 0 && a_index < m_length);
        return m_data[a_index];
    }

    T* begin() { return m_data; }
    T* end() { return m_data + m_length; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_length; }

    // Views for jobs: read-write, and read-only. A view of an unallocated buffer is empty.
    BufferView<T> View() { return BufferView<T>(m_data, m_length); }
    BufferView<const T> View() const { return BufferView<const T>(m_data, m_length); }
    BufferView<const T> ReadOnly() const { return View(); }

    operator BufferView<T>() { return View(); }
    operator BufferView<const T>() const { return View(); }

private:
    T* m_data = nullptr;
    int m_length = 0;
};

}  // namespace engine
