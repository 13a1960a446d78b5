#pragma once
// What is here: OrvoAnimData, the pre-processed animation database asset. Authored content
// (poses, animation records, idle sets, calibration sets, tag names, foot-step tracks) is plain
// data without engine-scene dependencies, so the baker fills and writes it directly. The run-time
// part is the map of native search copies (one OrvoNativeAnimData per required-tag set) and their
// reference count: the first animator to initialise on the asset builds them, the last disposes.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "animation/records/BlendClipData.h"
#include "animation/records/BlendSpaceData.h"
#include "animation/records/CalibrationData.h"
#include "animation/records/ClipData.h"
#include "animation/records/CompositeData.h"
#include "animation/records/ETags.h"
#include "animation/records/EUserTags.h"
#include "animation/records/FootstepTagTrackData.h"
#include "animation/records/IComplexAnimData.h"
#include "animation/records/IdleSetData.h"
#include "animation/records/PoseData.h"

namespace engine
{
class Clip;
}

namespace Orvo
{

struct EventData;
class PoseMask;
class OrvoNativeAnimData;

// An engine clip the database plays; every clip id of the records indexes OrvoAnimData::Clips.
using OrvoClipAsset = std::shared_ptr<const engine::Clip>;

// Ownership: one instance per process, shared by reference by every animator that uses it.
// Thread: main thread only; the native copies are read by search jobs between their scheduling
// and completion, during which nothing here may change them.
class OrvoAnimData
{
public:
    std::int32_t StartPoseId = 0;
    float PoseInterval = 0.1f;               // seconds between consecutive poses of an animation
    std::vector<float> PosePredictionTimes;  // ascending, seconds relative to the pose; 1 to 12
    std::vector<OrvoClipAsset> Clips;
    std::vector<std::int32_t> MatchBones;        // humanoid bone ids; only the count is used at run time
    std::vector<std::string> MatchBonesGeneric;  // not read at run time
    std::vector<PoseData> Poses;                 // Poses[i].PoseId == i
    std::vector<std::shared_ptr<const EventData>> Events;
    std::vector<CalibrationData> CalibrationSets;  // at least one; set 0 until another is selected
    std::vector<IdleSetData> IdleSets;
    std::vector<BlendSpaceData> BlendSpaces;
    std::vector<ClipData> ClipsData;
    std::vector<CompositeData> Composites;
    std::vector<BlendClipData> BlendClips;
    std::vector<std::string> EventNames;  // EventNames[i] names event id i
    std::vector<std::string> TagNames;    // TagNames[i] names bit i
    std::vector<std::string> FavourTagNames;
    std::vector<std::string> UserTagNames;
    std::vector<FootstepTagTrackData> LeftFootSteps;   // per TracksId
    std::vector<FootstepTagTrackData> RightFootSteps;  // per TracksId
    std::shared_ptr<const PoseMask> poseMask;          // optional
    std::int32_t PoseUtilisationLevel = 1;
    bool GetBonesByName = false;  // not read at run time

    // Run time only (never baked).
    std::map<ETags, std::shared_ptr<OrvoNativeAnimData>> NativeAnimData;
    std::int32_t m_refCount = 0;
    bool m_isInitialized = false;

    OrvoAnimData();
    ~OrvoAnimData();
    // An asset is shared by reference, never copied: copies would share or lose native data.
    OrvoAnimData(const OrvoAnimData&) = delete;
    OrvoAnimData& operator=(const OrvoAnimData&) = delete;

    // Counts one more user; the first builds a native copy for every distinct pose tag set that
    // lacks DoNotUse, in pose order.
    void InitializeNativeData();
    // Counts one user less; the last disposes every native copy.
    void ReleaseNativeData();
    // Disposes every native copy; the map and the flags are left alone.
    void DisposeAll();
    // Engine asset notifications (load, unload, reload). The asset registry must not send them
    // while animators search this asset: they dispose the copies whatever the count.
    void OnAssetEnabled();
    void OnAssetDisabled();

    // Largest used-pose count over all native copies; 0 when there are none.
    int MaxPoseUseCount() const;

    // Copies and validates a_sourceCalibration, or, when it is empty, makes the single default
    // set "Calibration 0".
    void InitializeCalibration(std::span<const CalibrationData> a_sourceCalibration);

    // Drops the references to prediction times, clips, foot-step tracks and match bones.
    void ResetAllData();

    // Index of the first equal name; 0 (not -1) when there is none.
    int EventIdFromName(std::string_view a_eventName) const;
    // Single-bit value for the first equal name at index i (i < 32); None when there is none.
    ETags TagFromName(std::string_view a_tagName) const;
    ETags FavourTagFromName(std::string_view a_favourTagName) const;
    EUserTags UserTagFromName(std::string_view a_userTagName) const;

    // The animation record of a pose by its AnimType; null for kinds without an array and for
    // an AnimId outside its array. The record stays owned by the database.
    const IComplexAnimData* GetComplexAnim(const PoseData& a_poseData) const;
};

}  // namespace Orvo
