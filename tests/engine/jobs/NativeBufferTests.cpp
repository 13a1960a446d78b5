/*
 * Pins down the contract of NativeBuffer, the owner of an aligned, zeroed array, and of
 * BufferView, which looks into that array without owning it. Ownership rules and view conversions
 * are checked at compile time; the tests cover allocation, disposal, moves, element access and
 * rejected lengths at run time. Two helpers inspect raw addresses and bytes, so those checks do
 * not depend on the element type.
 */
#include "engine/jobs/NativeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "engine/core/Log.h"

namespace
{

using engine::BufferView;
using engine::LogCapture;
using engine::LogLevel;
using engine::NativeBuffer;

// Since 12 does not divide 64, element 5 occupies bytes 60 to 71 and crosses a 64-byte boundary;
// only the start of the array can be expected to be aligned.
struct Odd
{
    float x, y, z;  // 12 bytes: elements straddle cache lines
};

template <class T>
bool IsAligned(const T* a_pointer)
{
    // Null passes as well, because zero is a multiple of any alignment, so non-null data needs a
    // check of its own, as in LengthZeroIsAllocatedAndEmpty.
    return reinterpret_cast<std::uintptr_t>(a_pointer) % engine::k_nativeBufferAlignment == 0;
}

template <class T>
bool AllBytesZero(const NativeBuffer<T>& a_buffer)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(a_buffer.data());
    // Counts bytes, not elements: 7 uint32_t values give 28 checks. An empty buffer skips the loop
    // and counts as zero.
    for (std::size_t i = 0; i < static_cast<std::size_t>(a_buffer.Length()) * sizeof(T); ++i)
    {
        if (bytes[i] != 0)
        {
            return false;
        }
    }
    return true;
}

// A copy would leave two owners for one block, so ownership can only be moved.
static_assert(!std::is_copy_constructible_v<NativeBuffer<float>>);
static_assert(!std::is_copy_assignable_v<NativeBuffer<float>>);
static_assert(std::is_nothrow_move_constructible_v<NativeBuffer<float>>);
static_assert(std::is_nothrow_move_assignable_v<NativeBuffer<float>>);
static_assert(std::is_trivially_copyable_v<BufferView<float>>);
// Views may gain const but never lose it, so a read-only view cannot be turned back into a
// writable one.
static_assert(std::is_convertible_v<BufferView<float>, BufferView<const float>>);
static_assert(!std::is_convertible_v<BufferView<const float>, BufferView<float>>);

TEST(NativeBuffer, DefaultHoldsNothing)
{
    NativeBuffer<float> buffer;
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_TRUE(buffer.View().empty());
}

TEST(NativeBuffer, AllocateIsZeroClearedEvenOnReusedMemory)
{
    for (int length : {1, 7, 64, 1000, 100000})
    {
        NativeBuffer<std::uint32_t> dirty(length);
        // Leaves every byte non-zero before release, so a recycled block that was not cleared
        // would show up below.
        std::memset(dirty.data(), 0xAB, sizeof(std::uint32_t) * static_cast<std::size_t>(length));
        dirty.Dispose();
        // Likely the same memory again; it must come back zeroed.
        NativeBuffer<std::uint32_t> buffer;
        ASSERT_TRUE(buffer.Allocate(length));
        EXPECT_TRUE(AllBytesZero(buffer)) << length;
        // Reallocating an allocated buffer replaces its contents with zeros too.
        buffer[0] = 5;
        // The length is unchanged on purpose: an Allocate that kept the existing block as it was
        // would leave the 5 in place and fail.
        ASSERT_TRUE(buffer.Allocate(length));
        EXPECT_TRUE(AllBytesZero(buffer)) << length;
    }
}

TEST(NativeBuffer, DataIsAlignedTo64Bytes)
{
    for (int length : {0, 1, 3, 17, 65, 4097})
    {
        NativeBuffer<char> chars(length);
        NativeBuffer<float> floats(length);
        NativeBuffer<Odd> odds(length);
        NativeBuffer<double> doubles(length);
        EXPECT_TRUE(IsAligned(chars.data()));
        EXPECT_TRUE(IsAligned(floats.data()));
        EXPECT_TRUE(IsAligned(odds.data()));
        EXPECT_TRUE(IsAligned(doubles.data()));
    }
}

TEST(NativeBuffer, LengthZeroIsAllocatedAndEmpty)
{
    NativeBuffer<int> buffer(0);
    EXPECT_TRUE(buffer.IsAllocated());
    EXPECT_EQ(buffer.Length(), 0);
    // Non-null data is what separates an allocated empty buffer from a default one, whose data is
    // null.
    EXPECT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.begin(), buffer.end());
}

TEST(NativeBuffer, DisposeIsIdempotent)
{
    NativeBuffer<float> buffer(10);
    EXPECT_TRUE(buffer.IsAllocated());
    buffer.Dispose();
    EXPECT_FALSE(buffer.IsAllocated());
    EXPECT_EQ(buffer.Length(), 0);
    buffer.Dispose();
    EXPECT_FALSE(buffer.IsAllocated());
    NativeBuffer<float> never;
    never.Dispose();
    EXPECT_FALSE(never.IsAllocated());
}

TEST(NativeBuffer, MoveTransfersOwnership)
{
    NativeBuffer<int> a(5);
    a[4] = 42;
    // Saved before the move, since a gives up its pointer; finding the same address in b proves
    // the block was handed over, not copied.
    int* data = a.data();
    NativeBuffer<int> b(std::move(a));
    EXPECT_FALSE(a.IsAllocated());  // NOLINT(bugprone-use-after-move): moved-from is specified empty
    EXPECT_EQ(a.Length(), 0);
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(b[4], 42);

    NativeBuffer<int> c(3);
    // Here the target already owns three elements, so the assignment must replace both its block
    // and its length.
    c = std::move(b);
    EXPECT_EQ(c.data(), data);
    EXPECT_EQ(c.Length(), 5);
    EXPECT_FALSE(b.IsAllocated());  // NOLINT(bugprone-use-after-move)
}

TEST(NativeBuffer, ElementAccessAndViews)
{
    NativeBuffer<float> buffer(4);
    for (int i = 0; i < 4; ++i)
    {
        buffer[i] = static_cast<float>(i) * 1.5f;
    }
    BufferView<float> view = buffer;
    BufferView<const float> readOnly = buffer.ReadOnly();
    EXPECT_EQ(view.Length(), 4);
    EXPECT_EQ(view.data(), buffer.data());
    EXPECT_EQ(readOnly.data(), buffer.data());
    view[2] = 9.0f;
    EXPECT_EQ(buffer[2], 9.0f);
    EXPECT_EQ(readOnly[2], 9.0f);

    const BufferView<float> slice = view.Slice(1, 2);
    EXPECT_EQ(slice.Length(), 2);
    EXPECT_EQ(slice[0], 1.5f);
    // The slice starts at element 1, so its index 1 is the buffer's index 2; equal addresses show
    // that it aliases the storage.
    EXPECT_EQ(&slice[1], &buffer[2]);

    const std::span<const float> span = readOnly;
    EXPECT_EQ(span.size(), 4u);
    float sum = 0.0f;
    for (float value : readOnly)
    {
        sum += value;
    }
    // Element 2 was 3.0 until the write through view made it 9.0. All these values are exact in
    // binary, so comparing for equality is fine.
    EXPECT_EQ(sum, 0.0f + 1.5f + 9.0f + 4.5f);

    const BufferView<const float> fromMutable = buffer;  // a job's read-only input from a buffer
    EXPECT_EQ(fromMutable.data(), buffer.data());

    const NativeBuffer<float>& constBuffer = buffer;
    BufferView<const float> constView = constBuffer;
    EXPECT_EQ(constView.Length(), 4);
}

TEST(NativeBuffer, NegativeLengthIsOneErrorAndLeavesTheBuffer)
{
    NativeBuffer<int> buffer(3);
    buffer[1] = 7;
    // Capturing starts after the valid allocation, so the counts below cover only the rejected
    // calls.
    LogCapture log;
    EXPECT_FALSE(buffer.Allocate(-5));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Texts(LogLevel::Error).at(0),
              "NativeBuffer.Allocate: negative length -5; nothing allocated");
    EXPECT_EQ(buffer.Length(), 3);
    EXPECT_EQ(buffer[1], 7);

    NativeBuffer<int> empty;
    EXPECT_FALSE(empty.Allocate(-1));
    EXPECT_FALSE(empty.IsAllocated());
    // The count is cumulative: one error from each of the two refused allocations.
    EXPECT_EQ(log.Count(), 2u);
}

}  // namespace
