#pragma once
// BufferView<T>: the non-owning view of a NativeBuffer (or of any contiguous array) that jobs hold.
//
// A view is a plain value (pointer + length), so a job record that holds views stays trivially
// copyable and is copied into the job system by value. A view never keeps its buffer alive: the
// owner must not Dispose, move or reallocate the buffer while a job that holds a view of it may run
// (complete the job first).
//
// Thread contract: none of its own. Views of one buffer may be used by several worker threads at
// once as long as no two of them write the same element and nobody reads an element another writes
// (batch jobs write disjoint ranges: that is the contract of ScheduleBatch).

#include <cassert>
#include <cstddef>
#include <span>
#include <type_traits>

namespace engine
{

template <class T>
class BufferView
{
public:
    using element_type = T;
    using value_type = std::remove_cv_t<T>;

    constexpr BufferView() = default;
    constexpr BufferView(T* a_data, int a_length) : m_data(a_data), m_length(a_length)
    {
        assert(a_length >= 0 && (a_data != nullptr || a_length == 0));
    }
    // A view of const elements from a view of mutable ones.
    template <class U>
    requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>) constexpr BufferView(BufferView<U> a_other)
        : m_data(a_other.data()), m_length(a_other.Length())
    {
    }

    // Number of elements.
    constexpr int Length() const { return m_length; }
    constexpr std::size_t size() const { return static_cast<std::size_t>(m_length); }
    constexpr bool empty() const { return m_length == 0; }

    constexpr T* data() const { return m_data; }
    constexpr T* begin() const { return m_data; }
    constexpr T* end() const { return m_data + m_length; }

    // Element a_index in [0, Length()); checked by assertion in debug builds only.
    constexpr T& operator[](int a_index) const
    {
        assert(a_index >= 0 && a_index < m_length);
        return m_data[a_index];
    }

    // The a_count elements from a_start; the range must lie inside this view.
    constexpr BufferView Slice(int a_start, int a_count) const
    {
        assert(a_start >= 0 && a_count >= 0 && a_start <= m_length - a_count);
        return BufferView(m_data + a_start, a_count);
    }

    constexpr std::span<T> Span() const { return std::span<T>(m_data, size()); }
    constexpr operator std::span<T>() const { return Span(); }

private:
    T* m_data = nullptr;
    int m_length = 0;
};

}  // namespace engine
