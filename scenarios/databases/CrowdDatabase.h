#pragma once
// The crowd database the benchmarks share: the procedural default clip set baked densely (a
// pose every 0.0187 s of its 30 Hz clips gives tens of thousands of untagged poses; a longer
// interval gives fewer) with playback-rate
// variants of every searchable clip (the same motion 0.8 to 1.25 times as fast, so its poses
// have other velocities and trajectories) and the mirror images of all of them. Crouched poses
// form another tag set and event clips are never searched.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "animation/records/OrvoAnimData.h"
#include "engine/animation/Skeleton.h"

namespace scenarios
{

struct CrowdDatabase
{
    std::shared_ptr<Orvo::OrvoAnimData> data;
    std::shared_ptr<engine::Skeleton> skeleton;
    std::size_t poses = 0;
    std::size_t animations = 0;
    std::size_t rateVariants = 0;  // per searchable clip, besides the original
    double bakeSeconds = 0.0;
};

inline constexpr float k_crowdPoseInterval = 0.0187f;

// Bakes the database with a pose every a_poseInterval seconds; nothing and a_why on failure.
std::optional<CrowdDatabase> BakeCrowdDatabase(float a_poseInterval, std::string& a_why);

}  // namespace scenarios
