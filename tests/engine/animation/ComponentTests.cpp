// The animation component in a world: passes per frame or per physics step, pose written to the
// joint nodes, root motion outputs, delivery and automatic application.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "AnimTestRig.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/IAnimatorController.h"
#include "engine/animation/IRootMotionHandler.h"
#include "engine/scene/World.h"

namespace
{

using engine::AnimationComponent;
using engine::AnimGraph;
using engine::AnimNode;
using engine::Vec3;

class RootMotionCounter : public engine::Component
{
public:
    void OnRootMotion() override { ++calls; }
    int calls = 0;
};

class RootMotionTaker : public engine::Component, public engine::IRootMotionHandler
{
public:
    void OnRootMotion() override { ++calls; }
    int calls = 0;
};

struct Character
{
    engine::World world;
    engine::Node* hero = nullptr;
    AnimationComponent* animator = nullptr;
    AnimGraph graph;
    AnimNode clip;

    explicit Character(engine::EAnimatorUpdateMode a_mode)
    {
        hero = &world.CreateNode("Hero");
        engine::Node& root = world.CreateNode("root", hero);
        engine::Node& mid = world.CreateNode("mid", &root);
        world.CreateNode("tip", &mid);
        animator = &hero->AddComponent<AnimationComponent>();
        animator->SetUpdateMode(a_mode);
        auto skeleton = animtest::MakeChain();
        skeleton->SetHumanBone(engine::EHumanBone::Hips, 0);
        skeleton->SetHumanBone(engine::EHumanBone::Head, 2);
        animator->SetSkeleton(skeleton);
        // Every joint at x 2 while the root walks forward at 1.5 m/s.
        auto data = animtest::MakePoseClip(2.0f);
        data->SetRootTrack({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.5f}}, {0.0f, 0.0f});
        graph = AnimGraph::Create("Hero_Graph");
        clip = graph.CreateClipNode(data);
        animator->Play(graph, clip);
    }
    ~Character() { graph.Destroy(); }
};

TEST(AnimationComponent, PerFramePassWritesJointsAndReportsWorldRootMotion)
{
    Character c(engine::EAnimatorUpdateMode::PerFrame);
    c.hero->SetRotation(engine::Quat::FromYaw(90.0f));
    c.animator->SetApplyRootMotion(true);
    c.world.Step(0.1f);
    EXPECT_FLOAT_EQ(c.clip.Time(), 0.0f);  // graph not playing yet: no pass
    c.graph.Play();
    c.world.Step(0.1f);
    EXPECT_NEAR(c.clip.Time(), 0.1f, 1e-6f);
    EXPECT_NEAR(c.hero->Find("root/mid/tip")->LocalPosition().x, 2.0f, 1e-6f);
    // Forward in the clip is +x in the world for a hero turned 90 degrees.
    EXPECT_NEAR(c.animator->RootDeltaPosition().x, 0.15f, 1e-5f);
    EXPECT_NEAR(c.animator->RootDeltaPosition().z, 0.0f, 1e-5f);
    EXPECT_NEAR(c.animator->RootVelocity().x, 1.5f, 1e-4f);
    EXPECT_NEAR(c.animator->RootRotation().Yaw(), 90.0f, 1e-3f);
    EXPECT_NEAR(c.hero->Position().x, 0.15f, 1e-5f);  // applied: nobody takes it
    EXPECT_EQ(c.animator->HumanBoneNode(engine::EHumanBone::Head), c.hero->Find("root/mid/tip"));
    EXPECT_EQ(c.animator->HumanBoneNode(engine::EHumanBone::LeftHand), nullptr);
    EXPECT_TRUE(c.animator->IsHumanoid());
    EXPECT_FALSE(c.animator->HasController());
}

TEST(AnimationComponent, HandlerTakesTheRootMotionAndEveryComponentHearsIt)
{
    Character c(engine::EAnimatorUpdateMode::PerFrame);
    c.animator->SetApplyRootMotion(true);
    auto& counter = c.hero->AddComponent<RootMotionCounter>();
    auto& taker = c.hero->AddComponent<RootMotionTaker>();
    c.world.Step(0.1f);
    EXPECT_EQ(counter.calls, 0);  // the graph is not playing: no pass, no delivery
    c.graph.Play();
    c.world.Step(0.1f);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(taker.calls, 1);
    EXPECT_NEAR(c.animator->RootDeltaPosition().z, 0.15f, 1e-5f);
    EXPECT_NEAR(c.hero->Position().z, 0.0f, 1e-6f);  // taken, not applied
    taker.SetEnabled(false);
    c.world.Step(0.1f);
    EXPECT_NEAR(c.hero->Position().z, 0.15f, 1e-5f);
}

TEST(AnimationComponent, PhysicsModeRunsOnePassPerStep)
{
    Character c(engine::EAnimatorUpdateMode::PhysicsStep);
    auto& counter = c.hero->AddComponent<RootMotionCounter>();
    c.world.SetPhysicsDelta(0.02f);
    c.graph.Play();
    c.world.Step(0.1f);
    const int steps = static_cast<int>(std::lround(c.world.GetTime().PhysicsTime() / 0.02));
    EXPECT_GE(steps, 4);
    EXPECT_EQ(counter.calls, steps);
    EXPECT_NEAR(c.clip.Time(), 0.02f * static_cast<float>(counter.calls), 1e-5f);
    EXPECT_NEAR(c.animator->RootVelocity().z, 1.5f, 1e-3f);
}

TEST(AnimationComponent, StaleGraphIsIgnored)
{
    Character c(engine::EAnimatorUpdateMode::PerFrame);
    c.graph.Play();
    c.world.Step(0.1f);
    c.graph.Destroy();
    c.world.Step(0.1f);
    EXPECT_EQ(c.animator->RootDeltaPosition(), Vec3::Zero());
    EXPECT_FALSE(c.animator->OutputNode().IsValid());
}

}  // namespace

namespace
{

TEST(AnimationComponent, SceneFilesSetItsFieldsAndLoadTheSkeletonAsset)
{
    AnimationComponent::RegisterTypes();
    const auto skeletonPath = std::filesystem::temp_directory_path() / "orvo_anim_scene.skel";
    ASSERT_TRUE(engine::AnimationAssets::WriteSkeleton(*animtest::MakeChain(), skeletonPath));
    engine::World world;
    const std::string scene = R"({"nodes": [{"name": "Hero", "components": [{"type": "AnimationComponent",
        "fields": {"m_updateMode": "PhysicsStep", "m_applyRootMotion": true, "m_skeleton": ")" +
                              skeletonPath.string() + R"("}}],
        "children": [{"name": "root", "children": [{"name": "mid"}]}]}]})";
    engine::LogCapture capture;
    ASSERT_TRUE(world.LoadSceneFromText(scene, "hero.scene"));
    EXPECT_EQ(capture.Count(), 0u);
    auto* animator = world.FindFirst<AnimationComponent>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->UpdateMode(), engine::EAnimatorUpdateMode::PhysicsStep);
    EXPECT_TRUE(animator->ApplyRootMotion());
    ASSERT_NE(animator->GetSkeleton(), nullptr);
    EXPECT_EQ(animator->GetSkeleton()->JointCount(), 3);
    EXPECT_EQ(animator->JointNode(1), world.FindByPath("Hero/root/mid"));
    EXPECT_EQ(animator->JointNode(2), nullptr);  // no node for "tip": that joint is not shown
    std::filesystem::remove(skeletonPath);
}

}  // namespace

namespace
{

// Holds every joint at x 7 and walks 0.5 m per pass.
class StepController : public engine::IAnimatorController
{
public:
    void PrepareFrame(float a_deltaTime) override { advanced += a_deltaTime; }
    void Evaluate(const engine::Skeleton*, std::span<engine::Transform> a_pose,
                  engine::RootMotionDelta& a_motion) override
    {
        for (engine::Transform& t : a_pose)
        {
            t.translation.x = 7.0f;
        }
        a_motion.deltaPosition = {0.0f, 0.0f, 0.5f};
    }
    float advanced = 0.0f;
};

TEST(AnimationComponent, AControllerAloneIsPlayedThroughTheComponentsOwnGraph)
{
    engine::World world;
    engine::Node& hero = world.CreateNode("Guard");
    engine::Node& root = world.CreateNode("root", &hero);
    auto& animator = hero.AddComponent<AnimationComponent>();
    animator.SetSkeleton(animtest::MakeChain());
    auto controller = std::make_shared<StepController>();
    animator.SetController(controller);
    EXPECT_TRUE(animator.HasController());
    EXPECT_EQ(animator.Controller(), controller.get());
    world.Step(0.1f);
    EXPECT_NEAR(controller->advanced, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(root.LocalPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(animator.RootDeltaPosition().z, 0.5f);
    animator.SetController(nullptr);
    world.Step(0.1f);
    EXPECT_FALSE(animator.HasController());
    EXPECT_EQ(animator.RootDeltaPosition(), Vec3::Zero());
    EXPECT_NEAR(controller->advanced, 0.1f, 1e-6f);
}

}  // namespace
