// The native-copy side of OrvoAnimData: building, counting and disposing the per-tag-set search
// copies. The packed copy type belongs to the search module; until its header exists the asset
// keeps its reference count but builds no copies (and the animator then schedules no search).

#include <algorithm>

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

void OrvoAnimData::InitializeNativeData()
{
    ++m_refCount;
    if (m_isInitialized)
    {
        return;
    }
    m_isInitialized = true;
    NativeAnimData.clear();
#if ORVO_HAS_NATIVE_ANIM_DATA
    for (const PoseData& pose : Poses)
    {
        if (Any(pose.Tags & ETags::DoNotUse) || NativeAnimData.contains(pose.Tags))
        {
            continue;
        }
        NativeAnimData.emplace(pose.Tags, std::make_shared<OrvoNativeAnimData>(pose.Tags));
    }
    for (auto& [tags, copy] : NativeAnimData)
    {
        copy->Initialize(*this);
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
            copy->DisposeAll();
        }
    }
#endif
}

void OrvoAnimData::ReleaseNativeData()
{
    if (!m_isInitialized)
    {
        return;
    }
    --m_refCount;
    if (m_refCount <= 0)
    {
        DisposeAll();
        m_isInitialized = false;
    }
}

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
    return a_data != nullptr ? static_cast<int>(a_data->UsedPoseIds.size()) : 0;
}
int NativeUsedPoseId(const OrvoNativeAnimData& a_data, int a_usedIndex)
{
    return a_data.UsedPoseIds[static_cast<std::size_t>(a_usedIndex)];
}
int NativeMinimaBatchCount(const OrvoNativeAnimData* a_data)
{
    return a_data != nullptr ? a_data->MinimaBatchCount() : 0;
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
