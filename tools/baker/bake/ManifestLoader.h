#pragma once
// Reads a bake manifest (JSON) and loads the clips it names into a BakePlan. The user's reference
// (units, defaults, warnings, an example) is data/manifests/MANIFEST.md.
//
// Shape (every field but "clips" and "matchBones" optional):
//   poseInterval      seconds between poses (0.1)
//   predictionTimes   seconds, ascending, 1 to 12 ([-0.3, -0.15, 0.15, 0.3, 0.6, 1.0])
//   matchBones        joint names, or {"joint": name, "humanoid": bone name}; 1 to 8
//   tags, favourTags, userTags    name lists: entry i is bit i
//   calibration       [{name, poseTrajectoryRatio, poseVelocityWeight, poseAspectMultiplier,
//                       poseResultantVelocityMultiplier, trajPosMultiplier, trajFAngleMultiplier,
//                       jointPositionWeights, jointVelocityWeights}]
//   footContacts      {left, right, heightAboveLowest, maxSpeed, minFrames}
//   startClip         clip whose first pose starts an animator
//   clips             [{name, file, looping, mirror, tags, favourTags, userTags, genericTags, favour,
//                       footSteps, ranges: [{start, end, tags, favourTags, userTags, genericTags,
//                       favour, doNotUse}]}]
//   idleSets          [{tags, primary, transitions, secondaries, minLoops, maxLoops}]
//   composites        [{name, clipA, clipB, tags, favourTags, favour}]
//   blendSpaces       [{name, clips, positions: [[x, y]...], magnitude, smoothing, normalizeTime, ...}]
//   blendClips        [{name, clips, weights, normalizeTime, ...}]
//   events            [{name, clip, start, end, windupEnd, followThroughEnd, warpStart,
//                       contacts: [{time, joint, position: [x, y, z], yaw}]}]
// Tags are given by name (from the lists above); generic tags by their enumeration names
// ("DisableMatching", "DisableWarp_Position", ...). Clip files are relative to the root folder.
// Errors name the manifest, the field and the problem: "m.json: clips[3].file: cannot read ...";
// mistakes a bake survives (unknown fields, loop ends that do not meet, ranges past a clip's end,
// foot contacts that name no joint ...) are one engine warning line each in the same form.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/baker/bake/BakePlan.h"

namespace OrvoBake
{

class ManifestLoader
{
public:
    struct ImportedClip
    {
        BakeClip clip;
        std::shared_ptr<const engine::Clip> runtime;       // written beside the database when set
        std::shared_ptr<const engine::Skeleton> skeleton;  // in: the skeleton of earlier clips (or null)
    };
    // Loads one clip file; false with a_why on failure.
    using Importer = std::function<bool(const std::filesystem::path& a_file, bool a_looping,
                                        ImportedClip& a_clip, std::string& a_why)>;

    // The clip import of the animation runtime (BVH, glTF), when this build has it. Clips after
    // the first are built for the first clip's skeleton.
    static bool ImportClip(const std::filesystem::path& a_file, bool a_looping, ImportedClip& a_clip,
                           std::string& a_why);

    // a_root empty: clip files are relative to the manifest's folder.
    static std::optional<BakePlan> Load(const std::filesystem::path& a_manifest,
                                        const std::filesystem::path& a_root, std::string& a_why,
                                        const Importer& a_importer = ImportClip);
    // The same from JSON text (a_name names it in errors).
    static std::optional<BakePlan> Parse(const std::string& a_text, const std::string& a_name,
                                         const std::filesystem::path& a_root, std::string& a_why,
                                         const Importer& a_importer = ImportClip);
};

}  // namespace OrvoBake
