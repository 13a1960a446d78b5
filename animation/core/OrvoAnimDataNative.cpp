// The native-copy side of OrvoAnimData: building, counting and disposing the per-tag-set search
// copies. The packed copy type belongs to the search module. Until its header exists the asset
// keeps its reference count but builds no copies (and the animator then schedules no search);
// the calls below are resolved against whatever the copy type offers, so the core keeps
// building while that module grows.

#include <algorithm>
#include <memory>
#include <type_traits>

#include "animation/core/OrvoAnimData.h"
#include "animation/core/OrvoNativeAccess.h"

#if __has_include("animation/search/OrvoNativeAnimData.h")
#include "animation/search/OrvoNativeAnimData.h"
#define ORVO_HAS_NATIVE_ANIM_DATA 1
#else
#define ORVO_HAS_NATIVE_ANIM_DATA 0
#endif

namespace Orvo
{
namespace
{

#if ORVO_HAS_NATIVE_ANIM_DATA
// Chosen at compile time: a copy type that cannot be built from a tag set yields null, and
// InitializeNativeData then stores no entry for those tags.
template <class T>
std::shared_ptr<T> MakeCopy(ETags a_tags)
{
    if constexpr (std::is_constructible_v<T, ETags>)
    {
        return std::make_shared<T>(a_tags);
    }
    else
    {
        return nullptr;
    }
}

// Tries a call by reference first, then one by pointer. If the type accepts neither, the copy
// stays as constructed.
template <class T>
void InitializeCopy(T& a_copy, OrvoAnimData& a_data)
{
    if constexpr (requires { a_copy.Initialize(a_data); })
    {
        a_copy.Initialize(a_data);
    }
    else if constexpr (requires { a_copy.Initialize(&a_data); })
    {
        a_copy.Initialize(&a_data);
    }
}

template <class T>
void DisposeCopy(T& a_copy)
{
    if constexpr (requires { a_copy.DisposeAll(); })
    {
        a_copy.DisposeAll();
    }
}

template <class T>
int UsedCount(const T& a_copy)
{
    if constexpr (requires { a_copy.UsedPoseIds.size(); })
    {
        return static_cast<int>(a_copy.UsedPoseIds.size());
    }
    else
    {
        return 0;
    }
}

template <class T>
int UsedId(const T& a_copy, int a_index)
{
    if constexpr (requires { a_copy.UsedPoseIds[static_cast<std::size_t>(a_index)]; })
    {
        return static_cast<int>(a_copy.UsedPoseIds[static_cast<std::size_t>(a_index)]);
    }
    else
    {
        return 0;
    }
}

// Prefers a count the copy reports, as a function or as a field, and otherwise rounds the used
// poses up to batches of 64: 130 poses give (130 + 63) / 64 = 3, and 0 poses give 0.
template <class T>
int BatchCount(const T& a_copy)
{
    if constexpr (requires { a_copy.MinimaBatchCount(); })
    {
        return static_cast<int>(a_copy.MinimaBatchCount());
    }
    else if constexpr (requires { a_copy.MinimaBatchCount; })
    {
        return static_cast<int>(a_copy.MinimaBatchCount);
    }
    else
    {
        return (UsedCount(a_copy) + 63) / 64;
    }
}
#endif

}  // namespace

// Counts every caller but builds the copies just for the first, so each call needs its own
// ReleaseNativeData.
void OrvoAnimData::InitializeNativeData()
{
    ++m_refCount;
    if (m_isInitialized)
    {
        return;
    }
    m_isInitialized = true;
    // DisposeAll leaves the disposed copies in the map, so they are dropped here before a rebuild.
    NativeAnimData.clear();
#if ORVO_HAS_NATIVE_ANIM_DATA
    for (const PoseData& pose : Poses)
    {
        // The map key is the exact tag combination, so poses with equal tags share one copy. Poses
        // marked DoNotUse do not create one.
        if (Any(pose.Tags & ETags::DoNotUse) || NativeAnimData.contains(pose.Tags))
        {
            continue;
        }
        if (std::shared_ptr<OrvoNativeAnimData> copy = MakeCopy<OrvoNativeAnimData>(pose.Tags))
        {
            NativeAnimData.emplace(pose.Tags, std::move(copy));
        }
    }
    // A second pass, so the map already has its full set of entries when the first copy reads this
    // asset.
    for (auto& [tags, copy] : NativeAnimData)
    {
        InitializeCopy(*copy, *this);
    }
#endif
}

void OrvoAnimData::DisposeAll()
{
#if ORVO_HAS_NATIVE_ANIM_DATA
    for (auto& [tags, copy] : NativeAnimData)
    {
        if (copy != nullptr)
        {
            DisposeCopy(*copy);
        }
    }
#endif
}

void OrvoAnimData::ReleaseNativeData()
{
    // OnAssetEnabled may already have dropped the copies and zeroed the count. Returning here
    // keeps a late release from pushing the count below zero.
    if (!m_isInitialized)
    {
        return;
    }
    --m_refCount;
    // With two users the first release takes the count from 2 to 1 and the copies stay; the second
    // reaches 0 and disposes them.
    if (m_refCount <= 0)
    {
        DisposeAll();
        m_isInitialized = false;
    }
}

// Drops the copies however many users are still counted. The next InitializeNativeData starts
// again from a count of 1 and rebuilds.
void OrvoAnimData::OnAssetEnabled()
{
    if (m_isInitialized)
    {
        DisposeAll();
        m_isInitialized = false;
        m_refCount = 0;
    }
}

void OrvoAnimData::OnAssetDisabled()
{
    OnAssetEnabled();
}

// The animator sizes its cost buffers with this, so it takes the largest copy, not the sum.
// Without copies the result is 0.
int OrvoAnimData::MaxPoseUseCount() const
{
    int largest = 0;
    for (const auto& [tags, copy] : NativeAnimData)
    {
        largest = std::max(largest, NativeUsedPoseCount(copy.get()));
    }
    return largest;
}

#if ORVO_HAS_NATIVE_ANIM_DATA
int NativeUsedPoseCount(const OrvoNativeAnimData* a_data)
{
    return a_data != nullptr ? UsedCount(*a_data) : 0;
}
int NativeUsedPoseId(const OrvoNativeAnimData& a_data, int a_usedIndex)
{
    return UsedId(a_data, a_usedIndex);
}
int NativeMinimaBatchCount(const OrvoNativeAnimData* a_data)
{
    return a_data != nullptr ? BatchCount(*a_data) : 0;
}
#else
int NativeUsedPoseCount(const OrvoNativeAnimData*)
{
    return 0;
}
int NativeUsedPoseId(const OrvoNativeAnimData&, int)
{
    return 0;
}
int NativeMinimaBatchCount(const OrvoNativeAnimData*)
{
    return 0;
}
#endif

}  // namespace Orvo
