/*
 * Builds the small physics world and the character that the root-motion tests act on. A scene
 * creates its world and physics first; AddCharacter then assembles the node, sets up the animator
 * and runs one frame, after which tests can deliver passes made by Pass and read the heading back
 * through YawOf.
 */
#include "tests/animation/rootmotion/RootMotionFixture.h"

#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/trajectory/OrvoConstantVelocityTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Mathf.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Node.h"
#include "tests/animation/support/AnimatorFixture.h"

namespace rootmotiontest
{

RootMotionScene::RootMotionScene() : m_world(std::make_unique<engine::World>())
{
    m_physics = std::make_unique<engine::PhysicsWorld>(*m_world);
}

RootMotionScene::~RootMotionScene()
{
    // The physics world was built on the engine world, so it goes first. The job system and its
    // scope are declared before both and outlive them.
    m_physics.reset();
    m_world.reset();
}

void RootMotionScene::AddFloorAndWall(float a_wallZ)
{
    engine::Node& floor = m_world->CreateNode("Floor");
    floor.SetPosition({0.0f, -0.5f, 0.0f});
    floor.AddComponent<engine::BoxCollider>().SetSize({100.0f, 1.0f, 100.0f});
    engine::Node& wall = m_world->CreateNode("Wall");
    // The box is 1 m deep, so its centre lies half a metre behind the near face: for a_wallZ = 2
    // it spans z = 2 to 3.
    wall.SetPosition({0.0f, 1.5f, a_wallZ + 0.5f});
    wall.AddComponent<engine::BoxCollider>().SetSize({20.0f, 3.0f, 1.0f});
}

Orvo::OrvoAnimator& RootMotionScene::AddCharacter(const CharacterOptions& a_options,
                                                  const engine::Vec3& a_position)
{
    orvotest::DatabaseBuilder builder;
    builder.AddClip(2.0f, true, 1.0f);
    builder.AddClip(2.0f, true, 2.0f);

    character = &m_world->CreateNode("Hero");
    character->SetPosition(a_position);
    if (a_options.capsule)
    {
        engine::CapsuleController& capsule = character->AddComponent<engine::CapsuleController>();
        capsule.SetHeight(1.8f);
        capsule.SetRadius(0.3f);
        // Half the height, which puts the capsule's bottom at the node's origin.
        capsule.SetCenter({0.0f, 0.9f, 0.0f});
        character->AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
    }
    if (a_options.recordingApplicator)
    {
        character->AddComponent<RecordingApplicator>();
    }
    if (a_options.strideWarper)
    {
        m_world->CreateNode("Stride", character).AddComponent<FixedStrideWarper>();
    }
    character->AddComponent<engine::AnimationComponent>();
    Orvo::OrvoAnimator& animator = character->AddComponent<Orvo::OrvoAnimator>();
    animator.m_animData.push_back(builder.Build());
    // Options and database go in before the Step below, because the animator initialises in that
    // frame.
    animator.m_rootMotionMode = a_options.mode;
    animator.m_longErrorWarpType = a_options.longWarp;
    character->AddComponent<Orvo::OrvoConstantVelocityTrajectoryGenerator>();
    Step(0.02f);
    return animator;
}

void RootMotionScene::Step(float a_deltaTime, int a_frames)
{
    for (int i = 0; i < a_frames; ++i)
    {
        m_world->Step(a_deltaTime);
    }
}

Orvo::OrvoRootMotionPass Pass(const engine::Vec3& a_delta, float a_yaw, const engine::Vec3& a_velocity,
                              const engine::Quat& a_rotation)
{
    Orvo::OrvoRootMotionPass pass;
    pass.DeltaPosition = a_delta;
    pass.DeltaRotation = engine::Quat::FromYaw(a_yaw);
    // Only the rotation builds on a_rotation; delta and velocity are passed on as given.
    pass.RootRotation = a_rotation * pass.DeltaRotation;
    pass.Velocity = a_velocity;
    return pass;
}

float YawOf(const engine::Quat& a_rotation)
{
    // Wrapping turns a reading of 359 into -1, so small left turns compare within a tolerance.
    return engine::WrapAngle180(a_rotation.Yaw());
}

}  // namespace rootmotiontest
