// Foot locking on the built-in character walking under a constant goal: planted feet stay on
// their locks while the body moves on, the knee stops at its bend limit when a lock is out of
// reach, a released foot blends back to the animation without a jump, and a plant that resumes
// during a release holds at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/rigging/OrvoFootLockRig.h"
#include "animation/trajectory/OrvoConstantVelocityTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/TwoBoneIk.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/databases/DefaultDatabase.h"

namespace Orvo
{
namespace
{

using engine::Vec3;
using Foot = OrvoFootLockRig::EFoot;

constexpr float k_dt = 1.0f / 60.0f;

// One character; the test's job system (FootLock::jobs) must outlive it, and every walker of a
// test runs on that one.
struct Walker
{
    engine::World world;
    engine::Node* node = nullptr;
    engine::AnimationComponent* animation = nullptr;
    OrvoFootLockRig* rig = nullptr;
    const engine::Skeleton* skeleton = nullptr;
    std::vector<engine::Transform> model;

    explicit Walker(bool a_lock)
    {
        const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
        skeleton = baked.skeleton.get();
        node = &world.CreateNode("Walker");
        animation = &node->AddComponent<engine::AnimationComponent>();
        animation->SetSkeleton(baked.skeleton);
        auto& animator = node->AddComponent<OrvoAnimator>();
        animator.m_animData.push_back(baked.data);
        node->AddComponent<OrvoConstantVelocityTrajectoryGenerator>().SetVelocity({0.0f, 0.0f, 1.4f});
        if (a_lock)
        {
            rig = &node->AddComponent<OrvoFootLockRig>();
        }
        model.resize(static_cast<std::size_t>(skeleton->JointCount()));
    }
    void Step()
    {
        world.Step(k_dt);
        skeleton->LocalToModel(animation->Pose(), model);
    }
    int Joint(engine::EHumanBone a_bone) const { return skeleton->HumanJoint(a_bone); }
    Vec3 Shown(engine::EHumanBone a_bone) const
    {
        return node->TransformPoint(model[static_cast<std::size_t>(Joint(a_bone))].translation);
    }
    static engine::EHumanBone Ankle(int a_side)
    {
        return a_side == 0 ? engine::EHumanBone::LeftFoot : engine::EHumanBone::RightFoot;
    }
    float KneeBend(int a_side) const
    {
        const bool left = a_side == 0;
        const Vec3 hip = Shown(left ? engine::EHumanBone::LeftUpperLeg : engine::EHumanBone::RightUpperLeg);
        const Vec3 knee = Shown(left ? engine::EHumanBone::LeftLowerLeg : engine::EHumanBone::RightLowerLeg);
        return engine::Angle(knee - hip, Shown(Ankle(a_side)) - knee);
    }
};

struct FootLock : ::testing::Test
{
    engine::JobSystem jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem scope{jobs};
};

TEST_F(FootLock, PlantedFeetStayOnTheirLocksWhileTheHipsMove)
{
    engine::LogCapture log;
    Walker walker(true);
    int lockedFrames[2] = {0, 0};
    float worstOffLock = 0.0f;
    int atLimit = 0;
    float longestHipTravel = 0.0f;
    Vec3 hipsAtLock[2];
    bool wasLocked[2] = {false, false};
    for (int f = 0; f < 300; ++f)
    {
        walker.Step();
        const Vec3 hips = walker.Shown(engine::EHumanBone::Hips);
        for (int side = 0; side < 2; ++side)
        {
            const OrvoFootLockRig::FootState& foot = walker.rig->Foot(static_cast<Foot>(side));
            if (foot.locked)
            {
                ++lockedFrames[side];
                // A lock out of reach holds the foot short of it (the next test); here the reachable ones.
                if (walker.KneeBend(side) > walker.rig->m_minKneeBend + 0.1f)
                {
                    // On the ground the lock holds; the height is the animation's.
                    worstOffLock = std::max(worstOffLock,
                                            engine::Distance(walker.Shown(Walker::Ankle(side)).Horizontal(),
                                                             foot.lock.Horizontal()));
                    EXPECT_LT(engine::Distance(walker.Shown(Walker::Ankle(side)), foot.target), 0.001f);
                }
                else
                {
                    ++atLimit;
                }
                if (!wasLocked[side])
                {
                    hipsAtLock[side] = hips;
                }
                longestHipTravel = std::max(longestHipTravel, engine::Distance(hips, hipsAtLock[side]));
            }
            wasLocked[side] = foot.locked;
        }
    }
    std::printf(
        "locked frames %d / %d (%d with the knee at its limit), worst ankle distance from its lock %.4f m, "
        "hips travel on one lock %.2f m\n",
        lockedFrames[0], lockedFrames[1], atLimit, worstOffLock, longestHipTravel);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_GT(lockedFrames[0], 60);
    EXPECT_GT(lockedFrames[1], 60);
    EXPECT_GT(longestHipTravel, 0.4f);
    EXPECT_LT(worstOffLock, 0.01f);

    // The same walk without the rig (the search does not see the rig, so it plays the same clips)
    // lets the planted feet slide several times as fast.
    Walker free(false);
    Walker locked(true);
    double slide[2] = {0.0, 0.0};
    int plantedFrames = 0;
    Vec3 last[2][2];
    bool wasPlanted[2] = {false, false};
    for (int f = 0; f < 300; ++f)
    {
        free.Step();
        locked.Step();
        for (int side = 0; side < 2; ++side)
        {
            const bool planted = locked.rig->Foot(static_cast<Foot>(side)).planted;
            Walker* walkers[2] = {&free, &locked};
            for (int w = 0; w < 2; ++w)
            {
                const Vec3 ankle = walkers[w]->Shown(Walker::Ankle(side)).Horizontal();
                if (planted && wasPlanted[side] && f > 60)
                {
                    slide[w] += engine::Distance(ankle, last[w][side]);
                }
                last[w][side] = ankle;
            }
            plantedFrames += planted && wasPlanted[side] && f > 60 ? 1 : 0;
            wasPlanted[side] = planted;
        }
    }
    ASSERT_GT(plantedFrames, 100);
    const double seconds = plantedFrames * static_cast<double>(k_dt);
    std::printf("planted-foot speed: %.2f cm/s free, %.2f cm/s locked\n", 100.0 * slide[0] / seconds,
                100.0 * slide[1] / seconds);
    EXPECT_LT(slide[1], 0.5 * slide[0]);
}

// Walks until one foot takes hold (after the first second); -1 when none does.
int WalkUntilAFootLocks(Walker& a_walker, Walker* a_twin)
{
    for (int f = 0; f < 240; ++f)
    {
        a_walker.Step();
        if (a_twin != nullptr)
        {
            a_twin->Step();
        }
        for (int side = 0; side < 2; ++side)
        {
            if (f > 60 && a_walker.rig->Foot(static_cast<Foot>(side)).locked)
            {
                return side;
            }
        }
    }
    return -1;
}

TEST_F(FootLock, TheKneeStopsAtItsBendLimitWhenTheLockIsOutOfReach)
{
    Walker walker(true);
    walker.rig->m_maxLockDistance = 5.0f;  // hold on however far the body goes
    const int side = WalkUntilAFootLocks(walker, nullptr);
    ASSERT_GE(side, 0);
    const OrvoFootLockRig::FootState& foot = walker.rig->Foot(static_cast<Foot>(side));
    // Push the body on ahead of the held foot: the lock goes out of reach.
    float leastBend = 180.0f;
    int outOfReach = 0;
    for (int f = 0; f < 8 && foot.locked; ++f)
    {
        walker.node->SetPosition(walker.node->Position() + Vec3{0.0f, 0.0f, 0.1f});
        walker.Step();
        if (!foot.locked)
        {
            break;
        }
        const bool left = side == 0;
        const Vec3 hip =
            walker.Shown(left ? engine::EHumanBone::LeftUpperLeg : engine::EHumanBone::RightUpperLeg);
        const Vec3 knee =
            walker.Shown(left ? engine::EHumanBone::LeftLowerLeg : engine::EHumanBone::RightLowerLeg);
        const Vec3 ankle = walker.Shown(Walker::Ankle(side));
        const float reach = engine::TwoBoneIk::MaxReach(
            engine::Distance(knee, hip), engine::Distance(ankle, knee), walker.rig->m_minKneeBend);
        if (engine::Distance(foot.target, hip) > reach + 1e-3f)
        {
            ++outOfReach;
            // As close to the lock as the limit lets the leg get: along the hip-to-target line.
            EXPECT_LT(engine::Angle(ankle - hip, foot.target - hip), 0.5f);
        }
        leastBend = std::min(leastBend, walker.KneeBend(side));
    }
    EXPECT_GT(outOfReach, 0);
    EXPECT_GE(leastBend, walker.rig->m_minKneeBend - 0.05f);
}

TEST_F(FootLock, AReleasedFootBlendsBackToTheAnimationWithoutAJump)
{
    // A twin without the rig plays the same motion (the search does not see the rig): its ankle
    // is where the animation has the foot.
    Walker walker(true);
    Walker twin(false);
    const int side = WalkUntilAFootLocks(walker, &twin);
    ASSERT_GE(side, 0);
    // Move both 0.2 m sideways while the foot is held: when the plant ends the lock is 0.2 m off
    // the animated foot.
    for (Walker* w : {&walker, &twin})
    {
        w->node->SetPosition(w->node->Position() + Vec3{0.2f, 0.0f, 0.0f});
    }
    const OrvoFootLockRig::FootState& foot = walker.rig->Foot(static_cast<Foot>(side));
    const auto ankle = [side](const Walker& a_w) { return a_w.Shown(Walker::Ankle(side)); };
    int guard = 0;
    Vec3 last = ankle(walker);
    Vec3 lastAnimated = ankle(twin);
    while (foot.locked && guard++ < 120)
    {
        last = ankle(walker);
        lastAnimated = ankle(twin);
        walker.Step();
        twin.Step();
    }
    ASSERT_TRUE(foot.releasing);
    // An instant release would jump this far.
    const float jump = engine::Distance(ankle(twin).Horizontal(), foot.releaseFrom.Horizontal());
    EXPECT_GT(jump, 0.15f);
    // Each frame from the last held one on, the foot moves at most as the animation moves it plus
    // the smoothstep's steepest share of the distance to cover (which grows as the animated foot
    // swings away).
    const auto toCover = [&]
    { return engine::Distance(ankle(twin).Horizontal(), foot.releaseFrom.Horizontal()); };
    float lastToCover = toCover();
    float worstExcess = -1.0f;
    int releaseFrames = 0;
    do
    {
        const float step = engine::Distance(ankle(walker), last);
        const float animatedStep = engine::Distance(ankle(twin), lastAnimated);
        worstExcess = std::max(worstExcess, step - animatedStep);
        const float blendStep =
            1.5f * std::max(toCover(), lastToCover) * k_dt / walker.rig->m_releaseTime + 0.002f;
        EXPECT_LE(step, animatedStep + blendStep) << releaseFrames;
        lastToCover = toCover();
        last = ankle(walker);
        lastAnimated = ankle(twin);
        walker.Step();
        twin.Step();
        ++releaseFrames;
    } while (foot.releasing && guard++ < 240);
    std::printf(
        "release over %d frames from %.3f m off the animation; worst step beyond the animation's %.3f m\n",
        releaseFrames, jump, worstExcess);
    EXPECT_LT(worstExcess, 0.5f * jump);
    EXPECT_NEAR(static_cast<float>(releaseFrames) * k_dt, walker.rig->m_releaseTime, 2.5f * k_dt);
    // Back on the animation.
    EXPECT_LT(engine::Distance(ankle(walker), ankle(twin)), 0.001f);
}

TEST_F(FootLock, APlantResumedDuringAReleaseHoldsAtOnceUnlessTheLockWasTooFar)
{
    // The plant ends, then resumes while the foot is still blending back (a longer release stands in
    // for a dominant clip that changes or a track that flickers): the foot holds where it is shown.
    {
        Walker walker(true);
        walker.rig->m_releaseTime = 0.3f;  // twice the default: the next plant comes before it ends
        const int side = WalkUntilAFootLocks(walker, nullptr);
        ASSERT_GE(side, 0);
        const OrvoFootLockRig::FootState& foot = walker.rig->Foot(static_cast<Foot>(side));
        int guard = 0;
        while (!foot.releasing && guard++ < 120)
        {
            walker.Step();
        }
        ASSERT_TRUE(foot.releasing);
        while (!foot.planted && foot.releasing && guard++ < 240)
        {
            walker.Step();
        }
        ASSERT_TRUE(foot.planted) << "the release ended before the next plant";
        EXPECT_TRUE(foot.locked);
        EXPECT_FALSE(foot.releasing);
        const Vec3 held = walker.Shown(Walker::Ankle(side)).Horizontal();
        EXPECT_LT(engine::Distance(held, foot.lock.Horizontal()), 0.001f);
        walker.Step();
        EXPECT_LT(engine::Distance(walker.Shown(Walker::Ankle(side)).Horizontal(), held), 0.001f);
    }
    // Released because the animation went too far from the lock: taking hold again at the lock
    // would only release it again, so the blend runs its course though the foot is planted.
    {
        Walker walker(true);
        walker.rig->m_maxLockDistance = 0.05f;
        const int side = WalkUntilAFootLocks(walker, nullptr);
        ASSERT_GE(side, 0);
        const OrvoFootLockRig::FootState& foot = walker.rig->Foot(static_cast<Foot>(side));
        walker.node->SetPosition(walker.node->Position() + Vec3{0.2f, 0.0f, 0.0f});
        walker.Step();
        ASSERT_TRUE(foot.releasing);
        int plantedWhileReleasing = 0;
        for (int f = 0; f < 4; ++f)
        {
            walker.Step();
            EXPECT_FALSE(foot.locked) << f;
            plantedWhileReleasing += foot.planted && foot.releasing ? 1 : 0;
        }
        EXPECT_GT(plantedWhileReleasing, 0);
    }
}

}  // namespace
}  // namespace Orvo
