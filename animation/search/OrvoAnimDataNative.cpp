// The native-copy side of OrvoAnimData: building, counting and disposing the per-tag-set search
// copies, and the facts the animator core reads from a copy.

#include <algorithm>
#include <memory>

#include "animation/records/OrvoAnimData.h"
#include "animation/search/OrvoNativeAccess.h"
#include "animation/search/OrvoNativeAnimData.h"

namespace Orvo
{

void OrvoAnimData::InitializeNativeData()
{
    // Counted on every call, built only on the first: two callers leave 2, and the buffers go when
    // ReleaseNativeData has run twice.
    ++m_refCount;
    if (m_isInitialized)
    {
        return;
    }
    m_isInitialized = true;
    NativeAnimData.clear();
    for (const PoseData& pose : Poses)
    {
        // One copy serves all poses with the same tags, so a tag set already in the map is
        // skipped.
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
}

// Frees the buffers but leaves the copies in the map until the next InitializeNativeData clears
// it; a copy that is also held elsewhere stays alive without its buffers.
void OrvoAnimData::DisposeAll()
{
    for (auto& [tags, copy] : NativeAnimData)
    {
        if (copy != nullptr)
        {
            copy->DisposeAll();
        }
    }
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

// Drops all counts at once, however many callers still hold one; a release that comes next finds
// nothing initialised and returns early.
void OrvoAnimData::OnAssetEnabled()
{
    if (m_isInitialized)
    {
        DisposeAll();
        m_isInitialized = false;
        m_refCount = 0;
    }
}

void OrvoAnimData::OnAssetDisabled() { OnAssetEnabled(); }

// Takes the longest used-pose list over all copies, or 0 with no copies. DisposeAll keeps the id
// lists, so the answer survives disposal.
int OrvoAnimData::MaxPoseUseCount() const
{
    int largest = 0;
    for (const auto& [tags, copy] : NativeAnimData)
    {
        largest = std::max(largest, NativeUsedPoseCount(copy.get()));
    }
    return largest;
}

int NativeUsedPoseCount(const OrvoNativeAnimData* a_data)
{
    return a_data != nullptr ? static_cast<int>(a_data->UsedPoseIds.size()) : 0;
}

int NativeUsedPoseId(const OrvoNativeAnimData& a_data, int a_usedIndex)
{
    return a_data.UsedPoseIds[static_cast<std::size_t>(a_usedIndex)];
}

int NativeMinimaBatchCount(const OrvoNativeAnimData* a_data) { return a_data != nullptr ? a_data->MinimaBatchCount() : 0; }

bool NativeIsSearchable(const OrvoNativeAnimData* a_data) { return a_data != nullptr && a_data->IsSearchable(); }

}  // namespace Orvo
