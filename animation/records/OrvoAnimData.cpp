/*
 * Resolves names and poses against the database arrays, and fills or clears part of the content.
 * Name lookups share one linear search whose position becomes an event id or a tag bit; record
 * lookups share one bounds-checked access.
 */
#include "animation/records/OrvoAnimData.h"

#include <algorithm>

namespace Orvo
{
namespace
{

// Index of the first equal entry, or -1.
int IndexOf(const std::vector<std::string>& a_names, std::string_view a_name)
{
    for (std::size_t i = 0; i < a_names.size(); ++i)
    {
        if (a_names[i] == a_name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer aims into the vector itself, so it dangles once that vector reallocates.
template <class T>
const T* At(const std::vector<T>& a_array, int a_index)
{
    return (a_index >= 0 && static_cast<std::size_t>(a_index) < a_array.size())
               ? &a_array[static_cast<std::size_t>(a_index)]
               : nullptr;
}

}  // namespace

OrvoAnimData::OrvoAnimData() = default;
// The native copies own their buffers, so dropping the map disposes them.
OrvoAnimData::~OrvoAnimData() = default;

void OrvoAnimData::InitializeCalibration(std::span<const CalibrationData> a_sourceCalibration)
{
    if (!a_sourceCalibration.empty())
    {
        // Working on a local copy lets a_sourceCalibration view CalibrationSets itself, and keeps
        // the old sets if copying or validating throws.
        std::vector<CalibrationData> sets(a_sourceCalibration.begin(), a_sourceCalibration.end());
        for (CalibrationData& set : sets)
        {
            set.Validate(this);
        }
        CalibrationSets = std::move(sets);
        return;
    }
    CalibrationData set;
    set.Initialize("Calibration 0", this);
    CalibrationSets.assign(1, std::move(set));
}

// Poses and animation records stay, and their clip ids index nothing until Clips is filled again.
void OrvoAnimData::ResetAllData()
{
    PosePredictionTimes.clear();
    Clips.clear();
    LeftFootSteps.clear();
    RightFootSteps.clear();
    MatchBones.clear();
}

int OrvoAnimData::EventIdFromName(std::string_view a_eventName) const
{
    // A miss gives the same 0 as a match on entry 0, so callers cannot tell them apart.
    return std::max(0, IndexOf(EventNames, a_eventName));
}

ETags OrvoAnimData::TagFromName(std::string_view a_tagName) const
{
    // FlagBit gives None beyond bit 31, where a shift would be undefined.
    const int index = IndexOf(TagNames, a_tagName);
    // Index 2 gives 1 << 2 = 4, which is Tag3; reordering TagNames therefore changes the bit a
    // name maps to.
    return index < 0 ? ETags::None : FlagBit<ETags>(index);
}

ETags OrvoAnimData::FavourTagFromName(std::string_view a_favourTagName) const
{
    const int index = IndexOf(FavourTagNames, a_favourTagName);
    return index < 0 ? ETags::None : FlagBit<ETags>(index);
}

EUserTags OrvoAnimData::UserTagFromName(std::string_view a_userTagName) const
{
    const int index = IndexOf(UserTagNames, a_userTagName);
    return index < 0 ? EUserTags::None : FlagBit<EUserTags>(index);
}

const IComplexAnimData* OrvoAnimData::GetComplexAnim(const PoseData& a_poseData) const
{
    switch (a_poseData.AnimType)
    {
        case EOrvoAnimtype::Composite:
            return At(Composites, a_poseData.AnimId);
        case EOrvoAnimtype::BlendSpace:
            return At(BlendSpaces, a_poseData.AnimId);
        case EOrvoAnimtype::Clip:
            return At(ClipsData, a_poseData.AnimId);
        case EOrvoAnimtype::BlendClip:
            return At(BlendClips, a_poseData.AnimId);
        // IdleSet poses get null even though the database has IdleSets. Naming these kinds instead
        // of using a default lets compilers warn when a new enumerator is not handled.
        case EOrvoAnimtype::IdleSet:
        case EOrvoAnimtype::Sequence:
        case EOrvoAnimtype::BlendSpace1D:
            break;
    }
    return nullptr;
}

}  // namespace Orvo
