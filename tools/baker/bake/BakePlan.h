#pragma once
// Everything a bake needs, in memory: what a manifest describes once its clips are loaded, and
// what the procedural default builds directly. Clips are referred to by name.

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "animation/records/CalibrationData.h"
#include "animation/records/EGenericTags.h"
#include "animation/records/ETags.h"
#include "animation/records/EUserTags.h"
#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"
#include "engine/core/Vec2.h"
#include "tools/baker/bake/BakeClip.h"

namespace OrvoBake
{

// Tags, favour and flags for a time range of a clip (seconds; end < 0 means the clip's end).
struct RangePlan
{
    float start = 0.0f;
    float end = -1.0f;
    Orvo::ETags tags = Orvo::ETags::None;        // added to the required tags
    Orvo::ETags favourTags = Orvo::ETags::None;  // added
    Orvo::EUserTags userTags = Orvo::EUserTags::None;
    Orvo::EGenericTags genericTags = Orvo::EGenericTags::None;
    float favour = std::numeric_limits<float>::quiet_NaN();  // replaces the clip's favour when set
    bool doNotUse = false;
};

struct ClipPlan
{
    std::string name;
    BakeClip clip;
    std::string assetPath;  // stored in the clip reference, relative to the database file
    // The runtime clip, written to assetPath beside the database; without it the database holds
    // a timed clip of the same length and looping flag and assetPath is only a record.
    std::shared_ptr<const engine::Clip> runtimeClip;
    bool looping = false;
    bool mirror = false;  // also bake the mirror image (as "<name>_mirror")
    Orvo::ETags tags = Orvo::ETags::None;
    Orvo::ETags favourTags = Orvo::ETags::None;
    Orvo::EUserTags userTags = Orvo::EUserTags::None;
    Orvo::EGenericTags genericTags = Orvo::EGenericTags::None;
    float favour = 1.0f;
    std::vector<RangePlan> ranges;
    bool footSteps = true;  // detect foot contacts into foot-step tracks
};

struct IdleSetPlan
{
    Orvo::ETags tags = Orvo::ETags::None;
    std::string primary;
    std::vector<std::string> transitions;
    std::vector<std::string> secondaries;
    int minLoops = 1;
    int maxLoops = 3;
};

struct CompositePlan
{
    std::string name;
    std::string clipA;
    std::string clipB;
    Orvo::ETags tags = Orvo::ETags::None;
    Orvo::ETags favourTags = Orvo::ETags::None;
    float favour = 1.0f;
};

struct BlendSpacePlan
{
    std::string name;
    std::vector<std::string> clips;
    std::vector<engine::Vec2> positions;
    engine::Vec2 magnitude{1.0f, 1.0f};
    engine::Vec2 smoothing{0.25f, 0.25f};
    bool normalizeTime = true;
    Orvo::ETags tags = Orvo::ETags::None;
    Orvo::ETags favourTags = Orvo::ETags::None;
    float favour = 1.0f;
};

struct BlendClipPlan
{
    std::string name;
    std::vector<std::string> clips;
    std::vector<float> weights;
    bool normalizeTime = true;
    Orvo::ETags tags = Orvo::ETags::None;
    Orvo::ETags favourTags = Orvo::ETags::None;
    float favour = 1.0f;
};

// One contact of an event: the time and, for the contact point, either a joint's position at that
// time or an explicit point (clip world space); the contact's yaw is the root's unless given.
struct EventContactPlan
{
    float time = 0.0f;
    std::string joint;
    bool hasPosition = false;
    engine::Vec3 position;
    bool hasYaw = false;
    float yaw = 0.0f;
};

struct EventPlan
{
    std::string name;
    std::string clip;
    float start = 0.0f;      // record start, clip seconds
    float end = -1.0f;       // record end; < 0 means the clip's end
    float windupEnd = 0.0f;  // the action starts here
    float followThroughEnd =
        -1.0f;  // the recovery starts here; < 0: half way from the last contact to the end
    std::vector<EventContactPlan> contacts;
    float warpStart = -1.0f;  // positional and rotational warping act from here (< 0: the windup end)
};

struct FootContactSettings
{
    std::string leftFoot = "LeftFoot";
    std::string rightFoot = "RightFoot";
    float heightAboveLowest = 0.05f;  // a foot within this of its lowest height in the clip may be planted
    float maxSpeed = 0.3f;            // metres per second, horizontal
    int minFrames = 3;                // shorter contacts are dropped, shorter gaps are closed
};

struct BakePlan
{
    float poseInterval = 0.1f;
    // Seconds; two past samples and four future ones cover a second of intent.
    std::vector<float> predictionTimes{-0.3f, -0.15f, 0.15f, 0.3f, 0.6f, 1.0f};
    std::vector<std::string> matchBones;             // joint names
    std::vector<std::int32_t> matchBoneIds;          // humanoid ids, one per match bone
    std::vector<Orvo::CalibrationData> calibration;  // empty: one default set
    std::vector<std::string> tagNames;
    std::vector<std::string> favourTagNames;
    std::vector<std::string> userTagNames;
    std::vector<ClipPlan> clips;
    std::vector<IdleSetPlan> idleSets;
    std::vector<CompositePlan> composites;
    std::vector<BlendSpacePlan> blendSpaces;
    std::vector<BlendClipPlan> blendClips;
    std::vector<EventPlan> events;
    FootContactSettings footContacts;
    std::string startClip;  // the start pose is this clip's first pose (default: the first clip)
    // The skeleton of the runtime clips, written beside the database when set.
    std::shared_ptr<const engine::Skeleton> skeleton;
    std::string skeletonPath;
};

}  // namespace OrvoBake
