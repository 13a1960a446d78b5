// An animator on the procedural default database, steered by a goal that asks for walking, then
// a right turn, then stopping, through the engine's frame loop with the search on jobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/records/EPoseMatchMethod.h"
#include "animation/search/InertialBlendModule.h"
#include "animation/search/PoseSearchRunner.h"
#include "animation/trajectory/OrvoConstantVelocityTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Clip.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/databases/DefaultDatabase.h"

namespace
{
using engine::Vec3;

constexpr float k_dt = 1.0f / 60.0f;
constexpr int k_walkFrames = 240;  // 4 s forward at walking speed
constexpr int k_turnFrames = 180;  // 3 s walking to the right (a 90 degree turn)
constexpr int k_stopFrames = 180;  // 3 s standing
constexpr float k_walkSpeed = 1.4f;


// Which clips the animator chose, phase by phase, by frames spent on each.
struct PlayResult
{
    std::vector<std::map<std::string, int>> clipFramesByPhase;
    std::vector<std::string> lastClipOfPhase;
    float finalYaw = 0.0f;
    float finalSpeed = 0.0f;
    float largestJointStep = 0.0f;  // metres: the most a joint moved in one frame, in the character's space
    int switches = 0;
    std::size_t errorLines = 0;
    std::string firstError;
    std::vector<int> chosenPerFrame;
    long long posesEvaluated = 0;  // by the single-job searches
};

PlayResult Play(engine::JobSystem& a_jobs, Orvo::ETransitionMethod a_method = Orvo::ETransitionMethod::Blend,
                Orvo::EPoseSearchPath a_path = Orvo::EPoseSearchPath::Batches)
{
    PlayResult run;
    const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
    engine::ScopedJobSystem scope(a_jobs);
    engine::World world;
    engine::Node& hero = world.CreateNode("Hero");
    auto& animation = hero.AddComponent<engine::AnimationComponent>();
    animation.SetSkeleton(baked.skeleton);
    auto& animator = hero.AddComponent<Orvo::OrvoAnimator>();
    animator.m_animData.push_back(baked.data);
    animator.m_rootMotionMode = Orvo::EOrvoRootMotion::On;
    animator.m_transitionMethod = a_method;
    animator.m_searchPath = a_path;
    auto& goal = hero.AddComponent<Orvo::OrvoConstantVelocityTrajectoryGenerator>();

    engine::LogCapture log;
    const Vec3 phaseVelocity[] = {{0.0f, 0.0f, k_walkSpeed}, {k_walkSpeed, 0.0f, 0.0f}, Vec3::Zero()};
    const int phaseFrames[] = {k_walkFrames, k_turnFrames, k_stopFrames};
    Vec3 previous = hero.Position();
    std::vector<engine::Transform> model(static_cast<std::size_t>(baked.skeleton->JointCount()));
    std::vector<Vec3> lastJoints;
    for (int phase = 0; phase < 3; ++phase)
    {
        goal.SetVelocity(phaseVelocity[phase]);
        std::map<std::string, int> frames;
        std::string clip;
        for (int f = 0; f < phaseFrames[phase]; ++f)
        {
            world.Step(k_dt);
            const Orvo::PoseData& chosen =
                baked.data->Poses.at(static_cast<std::size_t>(animator.m_curChosenPoseId));
            clip = baked.data->Clips.at(static_cast<std::size_t>(chosen.PrimaryClipId))->Name();
            ++frames[clip];
            run.chosenPerFrame.push_back(animator.m_curChosenPoseId);
            if (const Orvo::PoseSearchRunner* runner = animator.SingleJobSearchRunner())
            {
                run.posesEvaluated += runner->LastResult().m_posesEvaluated;
            }
            run.finalSpeed = engine::Distance(hero.Position(), previous) / k_dt;
            previous = hero.Position();
            run.switches += animator.m_timeSinceMotionChosen == 0.0f ? 1 : 0;
            baked.skeleton->LocalToModel(animation.Pose(), model);
            for (std::size_t j = 0; j < lastJoints.size(); ++j)
            {
                run.largestJointStep =
                    std::max(run.largestJointStep, engine::Distance(model[j].translation, lastJoints[j]));
            }
            lastJoints.resize(model.size());
            for (std::size_t j = 0; j < model.size(); ++j)
            {
                lastJoints[j] = model[j].translation;
            }
        }
        run.clipFramesByPhase.push_back(frames);
        run.lastClipOfPhase.push_back(clip);
    }
    run.finalYaw = engine::DeltaAngle(0.0f, hero.Yaw());
    run.errorLines = log.Count(engine::LogLevel::Error);
    if (run.errorLines > 0)
    {
        run.firstError = log.Texts(engine::LogLevel::Error).front();
    }
    return run;
}

std::string Describe(const std::map<std::string, int>& a_frames)
{
    std::string text;
    for (const auto& [clip, frames] : a_frames)
    {
        text += clip + ":" + std::to_string(frames) + " ";
    }
    return text;
}

bool StartsWith(const std::string& a_text, const char* a_prefix) { return a_text.rfind(a_prefix, 0) == 0; }

TEST(MatchingIntegration, WalkTurnRightAndStopEndInTheExpectedClips)
{
    engine::JobSystem jobs(engine::JobBackend::Inline);
    const PlayResult run = Play(jobs);
    for (std::size_t p = 0; p < run.clipFramesByPhase.size(); ++p)
    {
        std::printf("phase %zu: %s| last %s\n", p, Describe(run.clipFramesByPhase[p]).c_str(),
                    run.lastClipOfPhase[p].c_str());
    }
    std::printf("final yaw %.1f deg, final speed %.2f m/s\n", run.finalYaw, run.finalSpeed);

    EXPECT_EQ(run.errorLines, 0u) << run.firstError;
    const auto walking = [](const std::string& a_clip) { return a_clip == "walk" || a_clip == "walk_slow"; };
    // Starting to walk goes through the start transition and settles in a walk cycle.
    EXPECT_GT(run.clipFramesByPhase[0].count("walk_start"), 0u) << Describe(run.clipFramesByPhase[0]);
    EXPECT_TRUE(walking(run.lastClipOfPhase[0])) << run.lastClipOfPhase[0];
    // The right turn is taken by the right-turning clip, never the left one, and ends walking.
    const auto& turn = run.clipFramesByPhase[1];
    EXPECT_GT(turn.count("walk_turn_right"), 0u) << Describe(turn);
    EXPECT_EQ(turn.count("walk_turn_left"), 0u) << Describe(turn);
    EXPECT_TRUE(walking(run.lastClipOfPhase[1])) << run.lastClipOfPhase[1];
    EXPECT_NEAR(run.finalYaw, 90.0f, 10.0f);
    // Stopping plays a stop transition (the walk's, or the walking-speed tail of the run's) and
    // ends standing in the idle family, at rest.
    const auto& stop = run.clipFramesByPhase[2];
    EXPECT_GT(stop.count("walk_stop") + stop.count("run_stop"), 0u) << Describe(stop);
    EXPECT_TRUE(StartsWith(run.lastClipOfPhase[2], "idle")) << run.lastClipOfPhase[2];
    EXPECT_LT(run.finalSpeed, 0.05f);
}

// The inertialization node sits between the layer mixer and the motion-matching node; the new
// pose is played at full weight at once, and what the character shows has no jump at a switch.
TEST(MatchingIntegration, InertializedTransitionsShowNoJumps)
{
    {
        const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
        engine::JobSystem jobs(engine::JobBackend::Inline);
        engine::ScopedJobSystem scope(jobs);
        engine::World world;
        engine::Node& hero = world.CreateNode("Hero");
        hero.AddComponent<engine::AnimationComponent>().SetSkeleton(baked.skeleton);
        auto& animator = hero.AddComponent<Orvo::OrvoAnimator>();
        animator.m_animData.push_back(baked.data);
        animator.m_transitionMethod = Orvo::ETransitionMethod::Inertialize;
        hero.AddComponent<Orvo::OrvoConstantVelocityTrajectoryGenerator>();
        world.Step(k_dt);
        ASSERT_NE(animator.InertialBlend(), nullptr);
        const engine::AnimNode node = animator.MotionMatchPlayable().Input(0);
        EXPECT_EQ(node.Type(), engine::EAnimNodeType::PoseJob);
        EXPECT_EQ(node, animator.InertialBlend()->Node());
        EXPECT_EQ(node.Input(0), animator.LayerMixerPlayable());
        // Every mapped humanoid bone, the hips first.
        EXPECT_EQ(animator.InertialBlend()->Transforms().front(), baked.skeleton->HumanJoint(engine::EHumanBone::Hips));
    }
    engine::JobSystem jobs(engine::JobBackend::Inline);
    const PlayResult jump = Play(jobs, Orvo::ETransitionMethod::None);
    const PlayResult fade = Play(jobs, Orvo::ETransitionMethod::Blend);
    const PlayResult inertial = Play(jobs, Orvo::ETransitionMethod::Inertialize);
    std::printf("largest joint step per frame: jump %.3f m, cross-fade %.3f m, inertialized %.3f m; switches %d / %d / %d\n",
                jump.largestJointStep, fade.largestJointStep, inertial.largestJointStep, jump.switches,
                fade.switches, inertial.switches);
    EXPECT_EQ(inertial.errorLines, 0u) << inertial.firstError;
    EXPECT_GT(inertial.switches, 3);
    EXPECT_LT(inertial.largestJointStep, 0.5f * jump.largestJointStep);
    // The same locomotion as with the cross-fade: the turn by a right-turning clip (the turning
    // walk, or the start of the right half turn), never a left one.
    const auto& turn = inertial.clipFramesByPhase[1];
    EXPECT_GT(turn.count("walk_turn_right") + turn.count("walk_turn_180_right"), 0u) << Describe(turn);
    EXPECT_EQ(turn.count("walk_turn_left") + turn.count("walk_turn_180_left"), 0u) << Describe(turn);
    EXPECT_NEAR(inertial.finalYaw, 90.0f, 10.0f);
    EXPECT_TRUE(StartsWith(inertial.lastClipOfPhase[2], "idle")) << inertial.lastClipOfPhase[2];
    EXPECT_LT(inertial.finalSpeed, 0.05f);
}

TEST(MatchingIntegration, SameClipsWithAnyWorkerCount)
{
    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    engine::JobSystem threeWorkers(engine::JobBackend::Tbb, 3);
    const PlayResult a = Play(inlineJobs);
    const PlayResult b = Play(threeWorkers);
    EXPECT_EQ(a.clipFramesByPhase, b.clipFramesByPhase);
    EXPECT_EQ(a.finalYaw, b.finalYaw);
}

// The opt-in single-job searches choose every frame's pose as the batch jobs do.
TEST(MatchingIntegration, SingleJobSearchesChooseTheSamePosesAsTheBatchJobs)
{
    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    engine::JobSystem threeWorkers(engine::JobBackend::Tbb, 3);
    const PlayResult batches = Play(inlineJobs);
    const PlayResult oneJob = Play(inlineJobs, Orvo::ETransitionMethod::Blend, Orvo::EPoseSearchPath::OneJob);
    const PlayResult pruned = Play(threeWorkers, Orvo::ETransitionMethod::Blend, Orvo::EPoseSearchPath::Pruned);
    EXPECT_EQ(oneJob.errorLines + pruned.errorLines, 0u) << oneJob.firstError << pruned.firstError;
    EXPECT_EQ(batches.chosenPerFrame, oneJob.chosenPerFrame);
    EXPECT_EQ(batches.chosenPerFrame, pruned.chosenPerFrame);
    EXPECT_EQ(batches.finalYaw, pruned.finalYaw);
    // Both single-job paths did search, the pruned one over fewer poses.
    EXPECT_GT(oneJob.posesEvaluated, 0);
    EXPECT_GT(pruned.posesEvaluated, 0);
    EXPECT_LT(pruned.posesEvaluated, oneJob.posesEvaluated);
    std::printf("poses evaluated: one job %lld, pruned %lld\n", oneJob.posesEvaluated, pruned.posesEvaluated);
}

// A small crowd on one copy, each character with its own goal, some with the basic pose cost:
// every character's chosen pose in every frame, and the searches the fused path evaluated.
struct CrowdRun
{
    std::vector<int> chosen;  // frame-major
    long long posesEvaluated = 0;
    std::size_t errorLines = 0;
    std::string firstError;
};

CrowdRun PlayCrowd(engine::JobSystem& a_jobs, Orvo::EPoseSearchPath a_path, bool a_batchingCounter)
{
    constexpr int k_characters = 19;  // two full gatherings and a partial one
    constexpr int k_frames = 240;
    CrowdRun run;
    const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
    engine::ScopedJobSystem scope(a_jobs);
    engine::World world;
    std::vector<Orvo::OrvoAnimator*> animators;
    std::vector<Orvo::OrvoConstantVelocityTrajectoryGenerator*> goals;
    for (int i = 0; i < k_characters; ++i)
    {
        engine::Node& node = world.CreateNode("Walker" + std::to_string(i));
        node.SetPosition({4.0f * static_cast<float>(i), 0.0f, 0.0f});
        node.AddComponent<engine::AnimationComponent>().SetSkeleton(baked.skeleton);
        auto& animator = node.AddComponent<Orvo::OrvoAnimator>();
        animator.m_animData.push_back(baked.data);
        animator.m_rootMotionMode = Orvo::EOrvoRootMotion::On;
        animator.m_searchPath = a_path;
        if (i % 4 == 3)
        {
            animator.m_poseMatchMethod = Orvo::EPoseMatchMethod::Basic;
        }
        if (a_batchingCounter)
        {
            // Counted animators: the last one's first phase schedules the gathered searches.
            animator.SetIsPaused(true);
            animator.UnPause();
        }
        animators.push_back(&animator);
        goals.push_back(&node.AddComponent<Orvo::OrvoConstantVelocityTrajectoryGenerator>());
    }
    engine::LogCapture log;
    for (int f = 0; f < k_frames; ++f)
    {
        for (int i = 0; i < k_characters; ++i)
        {
            // Each walks its own heading, turns at a time of its own and stops for a while.
            const float angle = 0.3f * static_cast<float>(i) + (f > 60 + 5 * i ? 1.5f : 0.0f);
            const float speed = (f / 40 + i) % 5 == 0 ? 0.0f : 0.5f + 0.1f * static_cast<float>(i % 7);
            goals[static_cast<std::size_t>(i)]->SetVelocity({speed * std::sin(angle), 0.0f, speed * std::cos(angle)});
        }
        world.Step(k_dt);
        for (const Orvo::OrvoAnimator* animator : animators)
        {
            run.chosen.push_back(animator->m_curChosenPoseId);
            if (const Orvo::PoseSearchRunner* runner = animator->SingleJobSearchRunner())
            {
                run.posesEvaluated += runner->LastResult().m_posesEvaluated;
            }
        }
    }
    run.errorLines = log.Count(engine::LogLevel::Error);
    if (run.errorLines > 0)
    {
        run.firstError = log.Texts(engine::LogLevel::Error).front();
    }
    return run;
}

// The fused searches, gathered across animators and scheduled by the batching counter or by the
// first animator that finishes, choose every character's pose as the batch jobs do.
TEST(MatchingIntegration, FusedCrowdSearchesChooseTheSamePosesAsTheBatchJobs)
{
    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    engine::JobSystem threeWorkers(engine::JobBackend::Tbb, 3);
    const CrowdRun batches = PlayCrowd(inlineJobs, Orvo::EPoseSearchPath::Batches, false);
    const CrowdRun counted = PlayCrowd(threeWorkers, Orvo::EPoseSearchPath::Fused, true);
    const CrowdRun uncounted = PlayCrowd(inlineJobs, Orvo::EPoseSearchPath::Fused, false);
    EXPECT_EQ(batches.errorLines + counted.errorLines + uncounted.errorLines, 0u)
        << batches.firstError << counted.firstError << uncounted.firstError;
    EXPECT_EQ(batches.chosen, counted.chosen);
    EXPECT_EQ(batches.chosen, uncounted.chosen);
    EXPECT_GT(counted.posesEvaluated, 0);
    EXPECT_EQ(counted.posesEvaluated, uncounted.posesEvaluated);
}

}  // namespace
