#include "tools/baker/bake/ProceduralDatabase.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "engine/animation/HumanBone.h"
#include "tools/baker/procedural/ActionClips.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace OrvoBake
{
namespace
{
bool StartsWith(std::string_view a_s, std::string_view a_prefix)
{
    return a_s.substr(0, a_prefix.size()) == a_prefix;
}

constexpr const char* k_eventClips[] = {"vault", "step_up", "vault_deep", "step_off"};

// The first time from a_from on at which the root stands at its final height (a step's root
// rises after the foot lands; collision must not return while the capsule is still in the step).
float SettledAfter(const ProceduralClip& a_clip, float a_from)
{
    const float last = a_clip.rootPositions.back().y;
    for (int f = 0; f < a_clip.frameCount; ++f)
    {
        const float t = static_cast<float>(f) / a_clip.sampleRate;
        if (t >= a_from && std::fabs(a_clip.rootPositions[static_cast<std::size_t>(f)].y - last) < 1e-3f)
        {
            return t;
        }
    }
    return a_clip.Length();
}

// Where each start clip has settled into its gait (its speed ramp ends 0.2 to 0.5 s earlier);
// infinity for every other clip.
float SteadyFrom(std::string_view a_name)
{
    if (a_name == "walk_start" || a_name == "walk_start_turn_180")
    {
        return 1.9f;
    }
    if (a_name == "run_start")
    {
        return 2.3f;
    }
    return std::numeric_limits<float>::infinity();
}

bool IsEventClip(std::string_view a_name)
{
    return std::find(std::begin(k_eventClips), std::end(k_eventClips), a_name) != std::end(k_eventClips);
}

// The blend-space clips and the wave play only through a blend space or a layer: the search
// never picks them on their own.
void AddBlendAndLayerEntries(BakePlan& a_plan)
{
    for (ClipPlan& c : a_plan.clips)
    {
        if (StartsWith(c.name, "blend_") || c.name == "wave")
        {
            RangePlan all;
            all.doNotUse = true;
            c.ranges.push_back(all);
        }
        if (c.name == "wave")
        {
            c.userTags = Orvo::EUserTags::UserTag3;
        }
    }
    // Walk to run by speed along x: position = (speed - 1.4) / 1.8 m/s, walk nearest the origin.
    // Held by a loop blend that the game steers; its poses (the walk's) are not searched.
    BlendSpacePlan speed;
    speed.name = "walk_run";
    speed.clips = {"blend_walk", "blend_jog", "blend_run"};
    speed.positions = {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}};
    speed.tags = Orvo::ETags::DoNotUse;
    a_plan.blendSpaces.push_back(speed);
    // Directions of travel at walking pace while facing ahead (x right, y forward). The four clips
    // have two gait cycles each, so NormalizeTime keeps their steps together; the walk (first of
    // the four at distance 1) is clip 0.
    BlendSpacePlan directions;
    directions.name = "walk_directions";
    directions.clips = {"walk", "strafe_left", "strafe_right", "walk_back"};
    directions.positions = {{0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}};
    directions.tags = Orvo::ETags::DoNotUse;
    a_plan.blendSpaces.push_back(directions);
}

// The whole clip as an event with the clip's contacts; the action starts a_windupBefore seconds
// before the first and the follow-through ends a_followThroughAfter after the last.
EventPlan EventOf(const ProceduralClip& a_clip, float a_windupBefore, float a_followThroughAfter)
{
    EventPlan e;
    e.name = a_clip.name;
    e.clip = a_clip.name;
    e.start = 0.0f;
    e.end = a_clip.Length();
    e.windupEnd = std::max(0.0f, a_clip.contacts.front().time - a_windupBefore);
    for (const ProceduralContact& contact : a_clip.contacts)
    {
        EventContactPlan cs;
        cs.time = contact.time;
        cs.joint = contact.joint;
        cs.hasPosition = true;
        cs.position = contact.position;
        cs.hasYaw = true;
        cs.yaw = contact.yaw;
        e.contacts.push_back(cs);
    }
    e.followThroughEnd = std::min(a_clip.Length(), a_clip.contacts.back().time + a_followThroughAfter);
    return e;
}

// The jump and the slide play only through their events (the demo input's Space and Left
// Control): the search never picks them, whatever the favour tags ask for, and does not search
// while their action plays; from the follow-through on it may leave them for the run.
void AddActionClips(BakePlan& a_plan, const ProceduralClipSet& a_set)
{
    for (const char* name : {k_jumpClip, k_slideClip})
    {
        const ProceduralClip* pc = a_set.Find(name);
        const auto clip = std::find_if(a_plan.clips.begin(), a_plan.clips.end(),
                                       [&](const ClipPlan& a_c) { return a_c.name == name; });
        if (pc == nullptr || clip == a_plan.clips.end() || pc->contacts.empty())
        {
            continue;
        }
        const bool jump = std::string_view(name) == k_jumpClip;
        clip->userTags = Orvo::EUserTags::UserTag3;
        clip->favourTags = Orvo::ETags::None;
        RangePlan all;
        all.doNotUse = true;
        clip->ranges.push_back(all);
        // The jump's action begins with the gather before the take-off; the slide's as the hips
        // go down.
        const EventPlan e = jump ? EventOf(*pc, 0.8f, 0.3f) : EventOf(*pc, 0.85f, 0.75f);
        RangePlan action;
        action.end = e.followThroughEnd;
        action.genericTags = Orvo::EGenericTags::DisableMatching;
        clip->ranges.push_back(action);
        a_plan.events.push_back(e);
    }
}

// "General" is the default set (0); the demo input switches to "Sprint" with its sprint key and
// to "Strafe" while strafing.
void AddCalibrationSets(BakePlan& a_plan)
{
    // The trajectory outweighs the pose more than by default, so that the character follows the
    // stick (speed, stops, reversals) rather than staying in the clip it is in.
    Orvo::CalibrationData general;
    general.CalibrationName = "General";
    general.PoseTrajectoryRatio = 0.7f;
    general.PoseVelocityWeight = 1.0f;
    general.TrajPosMultiplier = 30.0f;
    a_plan.calibration.push_back(general);
    // Sprinting: the trajectory weighs more still, so the faster clips are reached sooner.
    Orvo::CalibrationData sprint = general;
    sprint.CalibrationName = "Sprint";
    sprint.PoseTrajectoryRatio = 0.8f;
    a_plan.calibration.push_back(sprint);
    // Strafing: the facing is held apart from the direction of travel, so it weighs more.
    Orvo::CalibrationData strafe = general;
    strafe.CalibrationName = "Strafe";
    strafe.TrajFAngleMultiplier = 0.08f;
    a_plan.calibration.push_back(strafe);
}
}  // namespace

BakePlan ProceduralDatabase::Plan(const ProceduralClipSet& a_set)
{
    using Orvo::ETags;
    BakePlan plan;
    // Poses every 0.05 s: at 0.1 s the nearest pose of another clip can be half a step of gait
    // phase away, and that mismatch alone outweighed a clearly better trajectory.
    plan.poseInterval = 0.05f;
    plan.matchBones = {"LeftFoot", "RightFoot", "Hips"};
    plan.matchBoneIds = {static_cast<std::int32_t>(engine::EHumanBone::LeftFoot),
                         static_cast<std::int32_t>(engine::EHumanBone::RightFoot),
                         static_cast<std::int32_t>(engine::EHumanBone::Hips)};
    plan.tagNames = {"Crouch"};
    plan.favourTagNames = {"Walk", "Run", "Sprint"};
    // The vault detector switches gravity off on UserTag1 and collision off on UserTag2.
    plan.userTagNames = {"NoGravity", "NoCollision", "Action", "Locomotion", "Idle"};
    const ETags crouch = ETags::Tag1;
    const ETags favourWalk = ETags::Tag1;
    const ETags favourRun = ETags::Tag2;
    const ETags favourSprint = ETags::Tag3;

    for (const ProceduralClip& pc : a_set.clips)
    {
        ClipPlan c;
        c.name = pc.name;
        c.clip = BakeClip::FromProcedural(a_set.skeleton, pc);
        c.assetPath = "clips/" + pc.name + ".orvoclip";
        c.runtimeClip = ProceduralExport::ToClip(a_set.skeleton, pc);
        c.looping = pc.looping;
        const std::string_view n = pc.name;
        if (StartsWith(n, "crouch"))
        {
            c.tags = crouch;
        }
        if (StartsWith(n, "walk") || StartsWith(n, "strafe") || n == "crouch_walk")
        {
            c.favourTags = favourWalk;
        }
        if (StartsWith(n, "jog") || StartsWith(n, "run"))
        {
            c.favourTags = favourRun;
        }
        if (StartsWith(n, "sprint"))
        {
            c.favourTags = favourSprint;
        }
        c.userTags = StartsWith(n, "idle") || n == "crouch_idle" ? Orvo::EUserTags::UserTag5
                                                                 : Orvo::EUserTags::UserTag4;
        if (IsEventClip(n))
        {
            // Event clips are entered through their events only; the search never picks them.
            c.userTags = Orvo::EUserTags::UserTag3;
            RangePlan all;
            all.doNotUse = true;
            all.genericTags = Orvo::EGenericTags::DisableMatching;
            c.ranges.push_back(all);
            // Over the obstacle the root follows the clip, not gravity, and the capsule passes
            // the edge it clears.
            RangePlan over;
            over.start = std::max(0.0f, pc.contacts.front().time - 0.55f);
            over.end = std::min(pc.Length(), SettledAfter(pc, pc.contacts.back().time + 0.2f));
            over.userTags = Orvo::EUserTags::UserTag1 | Orvo::EUserTags::UserTag2;
            c.ranges.push_back(over);
        }
        if (n.ends_with("_stop"))
        {
            // The character comes to rest on its own: no longitudinal error warping in the tail.
            RangePlan tail;
            tail.start = pc.Length() - 0.8f;
            tail.genericTags = Orvo::EGenericTags::DisableWarp_TrajLong;
            c.ranges.push_back(tail);
        }
        if (const float steady = SteadyFrom(n); steady < pc.Length())
        {
            // Once a start has reached its gait it is the loop again: the loop is entered for that,
            // since a search among copies of one gait hops between them on gait phase alone.
            RangePlan tail;
            tail.start = steady;
            tail.doNotUse = true;
            c.ranges.push_back(tail);
        }
        plan.clips.push_back(std::move(c));
    }

    // No extra loops: the 4 s primary plays once between variations, so a few seconds of standing
    // show one.
    plan.idleSets.push_back({ETags::None, "idle", {"idle_settle_left", "idle_settle_right"},
                             {"idle_shift", "idle_look", "idle_stretch"}, 0, 0});
    plan.idleSets.push_back({crouch, "crouch_idle", {}, {}, 1, 2});
    plan.composites.push_back({"walk_start_then_walk", "walk_start", "walk", ETags::None, favourWalk, 1.0f});
    AddBlendAndLayerEntries(plan);
    // Between the walk and the jog (a mix of the slow walk and the walk took the walk's place
    // and held the character at 1.2 m/s when 1.4 was asked).
    plan.blendClips.push_back({"walk_fast", {"walk", "jog"}, {0.5f, 0.5f}, true, ETags::None, favourWalk, 1.0f});
    AddCalibrationSets(plan);

    for (const char* name : k_eventClips)
    {
        plan.events.push_back(EventOf(*a_set.Find(name), 0.5f, 0.3f));
    }
    // After the vaults, so that their event ids stay as they were.
    AddActionClips(plan, a_set);
    plan.startClip = "idle";
    plan.skeleton = ProceduralExport::ToSkeleton(a_set.skeleton);
    plan.skeletonPath = "clips/humanoid.orvoskel";
    return plan;
}

}  // namespace OrvoBake
