/*
 * Sets up an inertialization job over a fixed list of joints and feeds it the timing of each
 * blend. Initialize gathers the joints, sizes the buffers to match and gives the job views into
 * them. BeginTransition only records the new blend in this object; the job hears of it at the next
 * UpdateTransition. The buffers belong to the module while the job belongs to the graph, so
 * teardown has to cut the job's views before the memory goes.
 */
#include "animation/search/InertialBlendModule.h"

#include <algorithm>

#include "animation/search/InertializerJob.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/BodyMask.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Orvo
{

InertialBlendModule::~InertialBlendModule()
{
    DisposeNativeData();
}

engine::AnimNode InertialBlendModule::Initialize(engine::AnimationComponent* a_animator,
                                                 std::shared_ptr<const engine::BodyMask> a_avatarMask,
                                                 engine::AnimGraph a_playableGraph,
                                                 engine::AnimNode a_layerMixer)
{
    // Checked before any member is changed, so a refused call leaves the module as it was.
    if (a_animator == nullptr || !a_playableGraph.IsValid())
    {
        engine::Log::Error(
            "InertialBlendModule: Initialize - needs an animation component and a valid graph");
        return {};
    }
    m_animator = engine::Handle<engine::AnimationComponent>(a_animator);
    m_avatarMask = std::move(a_avatarMask);
    m_transforms.clear();
    const engine::Skeleton* skeleton = a_animator->GetSkeleton();
    if (skeleton != nullptr && skeleton->IsHumanoid())
    {
        for (int bone = 0; bone < engine::k_humanBoneCount; ++bone)
        {
            const int joint = skeleton->HumanJoint(static_cast<engine::EHumanBone>(bone));
            // A negative index means the skeleton has no joint for this bone. It is skipped, so a
            // position in m_transforms is not a bone id.
            if (joint >= 0)
            {
                m_transforms.push_back(joint);
            }
        }
    }
    if (skeleton != nullptr && m_avatarMask != nullptr)
    {
        for (const std::string& path : m_avatarMask->Paths())
        {
            const int joint = skeleton->FindJointByPath(path);
            // The search keeps a joint that is both a humanoid bone and a mask path from being
            // bound twice, which would give it two entries in every buffer.
            if (joint >= 0 &&
                std::find(m_transforms.begin(), m_transforms.end(), joint) == m_transforms.end())
            {
                m_transforms.push_back(joint);
            }
        }
    }

    // All five buffers share one index: entry i of each belongs to the joint m_transforms[i].
    // Their sizes must stay equal.
    const int count = static_cast<int>(m_transforms.size());
    m_targetAnimationTransforms.Allocate(count);
    m_currentAnimationTransforms.Allocate(count);
    m_previousAnimationTransforms.Allocate(count);
    m_blendOffsets.Allocate(count);
    m_previousTargets.Allocate(count);
    const std::span<const engine::Transform> shown = a_animator->Pose();
    // Without a skeleton nothing was bound and count is 0, so the loop body, which may dereference
    // the skeleton, does not run.
    for (int i = 0; i < count; ++i)
    {
        const int joint = m_transforms[static_cast<std::size_t>(i)];
        m_targetAnimationTransforms[i] = joint;
        m_currentAnimationTransforms[i] = joint;
        // The job works in local space: start from the local pose shown (or the bind pose before
        // any pass), not from world values.
        const engine::Transform local = static_cast<std::size_t>(joint) < shown.size()
                                            ? shown[static_cast<std::size_t>(joint)]
                                            : skeleton->BindPose()[static_cast<std::size_t>(joint)];
        m_previousAnimationTransforms[i] = TransformData(local.translation, local.rotation);
    }

    auto job = std::make_unique<InertializerJob>();
    // The job starts idle; UpdateTransition is what switches it on.
    job->BlendActive = false;
    job->DeltaTime = a_animator->GetTime().DeltaTime();
    job->RemainingTime = 0.0f;
    // These are views, not copies: the job reads and writes the module's own buffers, so they must
    // not be reallocated or freed while it still holds them.
    job->TargetAnimationTransforms = {m_targetAnimationTransforms.data(), static_cast<std::size_t>(count)};
    job->CurrentAnimationTransforms = {m_currentAnimationTransforms.data(), static_cast<std::size_t>(count)};
    job->PreviousAnimationTransforms = {m_previousAnimationTransforms.data(),
                                        static_cast<std::size_t>(count)};
    job->BlendOffsets = {m_blendOffsets.data(), static_cast<std::size_t>(count)};
    job->PreviousTargets = {m_previousTargets.data(), static_cast<std::size_t>(count)};
    // Ownership of the job passes to the graph here, so later access goes through Job() and the
    // node.
    m_intertialPlayable = a_playableGraph.CreatePoseJobNode(std::move(job));
    m_intertialPlayable.ConnectInput(0, a_layerMixer, 1.0f);
    m_blending = false;
    m_remainingTime = 0.0f;
    return m_intertialPlayable;
}

InertializerJob* InertialBlendModule::Job() const
{
    // Yields null when the node carries no job or one of another type, so callers must test the
    // result.
    return dynamic_cast<InertializerJob*>(m_intertialPlayable.Job());
}

void InertialBlendModule::BeginTransition(float a_blendDuration)
{
    m_remainingTime = a_blendDuration;
    m_blendDuration = a_blendDuration;
    // The count changes even when the new blend has the same duration as the running one, so the
    // job is given a different number for a restart.
    ++m_transition;
    m_blending = true;
}

void InertialBlendModule::UpdateTransition()
{
    if (!m_blending)
    {
        return;
    }
    InertializerJob* job = Job();
    const engine::AnimationComponent* animator = m_animator.Get();
    if (job == nullptr || animator == nullptr)
    {
        return;
    }
    const float dt = animator->GetTime().DeltaTime();
    // The frame's time comes off before the test. A blend of 0.25 s at 0.1 s per frame leaves
    // 0.15, then 0.05, then -0.05: the job is active for two updates and switched off by the
    // third. A duration of 0 never activates it.
    m_remainingTime -= dt;
    if (m_remainingTime > 0.0f)
    {
        job->BlendActive = true;
        job->DeltaTime = dt;
        // A tiny remainder such as 0.00005 is handed over as 0.0001, so the job never gets a time
        // closer to zero than that. m_remainingTime itself keeps the exact value.
        job->RemainingTime = std::max(0.0001f, m_remainingTime);
        job->BlendDuration = m_blendDuration;
        job->Transition = m_transition;
    }
    else
    {
        job->BlendActive = false;
    }
}

void InertialBlendModule::DisposeNativeData()
{
    // The node may outlive the buffers (a graph destroyed later): leave it nothing to read.
    if (InertializerJob* job = Job())
    {
        job->BlendActive = false;
        job->TargetAnimationTransforms = {};
        job->CurrentAnimationTransforms = {};
        job->PreviousAnimationTransforms = {};
        job->BlendOffsets = {};
        job->PreviousTargets = {};
    }
    // Must come after the views above are cleared, or the job would be left pointing at freed
    // memory.
    m_targetAnimationTransforms.Dispose();
    m_currentAnimationTransforms.Dispose();
    m_previousAnimationTransforms.Dispose();
    m_blendOffsets.Dispose();
    m_previousTargets.Dispose();
}

}  // namespace Orvo
