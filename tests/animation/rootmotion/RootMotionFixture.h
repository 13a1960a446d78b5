#pragma once
// A character for the root-motion tests: an engine animation component, an animator on a small
// code-built database and a trajectory generator, optionally a capsule controller and wrapper,
// in a world with physics (a floor and a wall).

#include <memory>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/rootmotion/ILongitudinalWarper.h"
#include "animation/rootmotion/IOrvoRootMotion.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/World.h"

namespace rootmotiontest
{

// Records every call it receives.
class RecordingApplicator : public engine::Component, public Orvo::IOrvoRootMotion
{
public:
    struct Call
    {
        engine::Vec3 delta;
        engine::Quat rotDelta;
        engine::Vec3 warp;
        engine::Quat warpRot;
        float deltaTime = 0.0f;
    };
    void HandleRootMotion(const engine::Vec3& a_rootDelta, const engine::Quat& a_rootRotDelta,
                          const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                          float a_deltaTime) override
    {
        rootMotion.push_back({a_rootDelta, a_rootRotDelta, a_warp, a_warpRot, a_deltaTime});
    }
    void HandleAngularErrorWarping(const engine::Quat& a_warpRot) override
    {
        angularOnly.push_back(a_warpRot);
    }
    void SetPosition(const engine::Vec3&) override {}
    void SetRotation(const engine::Quat&) override {}
    void SetPositionAndRotation(const engine::Vec3&, const engine::Quat&) override {}

    std::vector<Call> rootMotion;
    std::vector<engine::Quat> angularOnly;
};

// A stride warper stand-in: a fixed root-motion scale; remembers the speed scales it was given.
class FixedStrideWarper : public engine::Component, public Orvo::ILongitudinalWarper
{
public:
    void ApplySpeedScale(float a_speedScale) override { speedScales.push_back(a_speedScale); }
    float RootMotionScale() override { return scale; }

    float scale = 0.5f;
    std::vector<float> speedScales;
};

struct CharacterOptions
{
    Orvo::EOrvoRootMotion mode = Orvo::EOrvoRootMotion::On;
    bool capsule = false;              // CapsuleController + CapsuleControllerWrapper on the character
    bool recordingApplicator = false;  // RecordingApplicator on the character
    bool strideWarper = false;         // FixedStrideWarper on a child of the character
    Orvo::ELongitudinalErrorWarp longWarp = Orvo::ELongitudinalErrorWarp::None;
};

class RootMotionScene
{
public:
    RootMotionScene();
    ~RootMotionScene();

    // A floor at y = 0 (top face) and a wall whose near face is the plane z = a_wallZ.
    void AddFloorAndWall(float a_wallZ);
    // Builds the character at a_position and runs one frame so the animator initialises.
    Orvo::OrvoAnimator& AddCharacter(const CharacterOptions& a_options,
                                     const engine::Vec3& a_position = engine::Vec3::Zero());
    void Step(float a_deltaTime, int a_frames = 1);

    engine::World& World() { return *m_world; }
    engine::PhysicsWorld& Physics() { return *m_physics; }
    engine::Node* character = nullptr;

private:
    engine::JobSystem m_jobs{engine::JobBackend::Inline};
    engine::ScopedJobSystem m_scope{m_jobs};
    std::unique_ptr<engine::World> m_world;
    std::unique_ptr<engine::PhysicsWorld> m_physics;
};

// A pass that moved by a_delta and turned by a_yaw degrees from a character at a_rotation.
Orvo::OrvoRootMotionPass Pass(const engine::Vec3& a_delta, float a_yaw, const engine::Vec3& a_velocity,
                              const engine::Quat& a_rotation = engine::Quat::Identity());

// The signed yaw of a rotation about world up, in (-180, 180].
float YawOf(const engine::Quat& a_rotation);

}  // namespace rootmotiontest
