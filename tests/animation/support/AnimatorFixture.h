#pragma once
// Small animation databases built in code, and a scene with one or more animated characters,
// for the animator and trajectory tests.
//
// A database's poses sample each animation every PoseInterval seconds; the trajectory of a pose
// is a straight line ahead at the animation's speed (position (0, 0, speed * t), facing 0) and
// its first joint's position is (0, 0, time), so tests can tell poses apart by value.

#include <memory>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/records/OrvoAnimData.h"
#include "animation/trajectory/OrvoConstantVelocityTrajectoryGenerator.h"
#include "engine/jobs/JobSystem.h"

namespace engine
{
class AnimationComponent;
}
#include "engine/scene/World.h"

namespace orvotest
{

class DatabaseBuilder
{
public:
    explicit DatabaseBuilder(std::vector<float> a_predictionTimes = {-0.2f, 0.2f, 0.5f, 1.0f},
                             int a_joints = 2, float a_poseInterval = 0.1f);

    // Returns the animation id (index in ClipsData).
    int AddClip(float a_length, bool a_looping, float a_speed = 1.0f, Orvo::ETags a_tags = Orvo::ETags::None);
    // Returns the composite id; clip A is the primary clip.
    int AddComposite(float a_lengthA, float a_lengthB, float a_speed = 1.0f);
    int AddBlendSpace(const std::vector<float>& a_lengths, const std::vector<engine::Vec2>& a_positions,
                      bool a_normalizeTime);
    int AddBlendClip(const std::vector<float>& a_lengths, const std::vector<float>& a_weightings);

    // First pose id of the animation added last.
    int LastStartPose() const { return m_lastStart; }
    std::shared_ptr<Orvo::OrvoAnimData> Build();
    Orvo::OrvoAnimData& Data() { return *m_data; }

private:
    int AddClipAsset(float a_length, bool a_looping);
    // Poses for one animation of a_length seconds; returns the first pose id.
    int AddPoses(float a_length, bool a_looping, int a_animId, int a_primaryClipId,
                 Orvo::EOrvoAnimtype a_type, float a_speed, Orvo::ETags a_tags);

    std::shared_ptr<Orvo::OrvoAnimData> m_data;
    int m_lastStart = 0;
};

// One character: a node with an engine animation component, an animator and a constant-velocity
// trajectory generator.
struct Character
{
    engine::Node* node = nullptr;
    engine::AnimationComponent* engineAnimator = nullptr;
    Orvo::OrvoAnimator* animator = nullptr;
    Orvo::OrvoConstantVelocityTrajectoryGenerator* generator = nullptr;
    engine::Handle<Orvo::OrvoAnimator> handle;
};

// A world on an inline job system; the engine animation components play the animators' graphs.
class AnimatorScene
{
public:
    // Inline jobs by default (a fixed order); the oneTBB backend with a_workers for tests that
    // compare worker counts.
    explicit AnimatorScene(engine::JobBackend a_backend = engine::JobBackend::Inline, int a_workers = 1);
    ~AnimatorScene();

    // The animator is added first so the generator finds it on creation. a_configure runs
    // before the first frame (authored values).
    Character& AddCharacter(std::shared_ptr<Orvo::OrvoAnimData> a_data, const char* a_name = "Hero");
    void Step(float a_deltaTime);
    engine::World& World() { return *m_world; }

private:
    engine::JobSystem m_jobs;
    engine::ScopedJobSystem m_scope{m_jobs};
    std::unique_ptr<engine::World> m_world;
    std::vector<std::unique_ptr<Character>> m_characters;
};

}  // namespace orvotest
