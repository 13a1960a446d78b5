#pragma once
// InertialBlendModule: inserts the inertialization node (a pose-job node running InertializerJob)
// between the animator's layer mixer and its motion-matching node, and drives the job's blend
// from the main thread.
//
// Bound transforms: for a humanoid skeleton every mapped humanoid bone in id order (0..54, hips
// first), then the joints of the mask's paths that exist in the character's skeleton and are
// not bound yet, in mask order. Joints are bound whether or not a scene node shows them (the
// scene stream then holds the pose last shown). Only the first bound transform (the hips) has its
// position blended.
//
// Use: BeginTransition(d) when a new pose replaces the old one at full weight; UpdateTransition()
// once per frame before the pass (the animator calls it in phase 2). The blend runs while the
// remaining time stays above 0; afterwards the job passes the pose through.
//
// Ownership: a plain object owned by the animator; it owns the buffers, the graph owns the
// node and the job. DisposeNativeData frees the buffers (the animator calls it when destroyed).
// Thread: main thread; the job runs inside the animation pass.

#include <memory>
#include <vector>

#include "animation/search/InertializerJob.h"
#include "animation/search/TransformData.h"
#include "engine/animation/AnimGraph.h"
#include "engine/animation/AnimNode.h"
#include "engine/jobs/NativeBuffer.h"
#include "engine/scene/Handle.h"

namespace engine
{
class AnimationComponent;
class BodyMask;
}  // namespace engine

namespace Orvo
{

class InertialBlendModule
{
public:
    InertialBlendModule() = default;
    ~InertialBlendModule();
    InertialBlendModule(const InertialBlendModule&) = delete;
    InertialBlendModule& operator=(const InertialBlendModule&) = delete;

    // Builds the node over a_layerMixer (whose output must be free) and returns it for the caller
    // to connect; an invalid node (after one error line) without an animation component or graph.
    engine::AnimNode Initialize(engine::AnimationComponent* a_animator,
                                std::shared_ptr<const engine::BodyMask> a_avatarMask,
                                engine::AnimGraph a_playableGraph, engine::AnimNode a_layerMixer);
    // Starts (or restarts, from whatever is shown now) a blend of a_blendDuration seconds.
    void BeginTransition(float a_blendDuration);
    // Counts the frame's delta time off the blend and hands the job its times.
    void UpdateTransition();
    void DisposeNativeData();

    bool IsBlending() const { return m_blending && m_remainingTime > 0.0f; }
    float RemainingTime() const { return m_remainingTime; }
    engine::AnimNode Node() const { return m_intertialPlayable; }
    // Joint indices of the bound transforms, in order.
    const std::vector<int>& Transforms() const { return m_transforms; }

private:
    InertializerJob* Job() const;

    engine::AnimNode m_intertialPlayable;
    bool m_blending = false;
    float m_remainingTime = 0.0f;
    engine::Handle<engine::AnimationComponent> m_animator;
    std::shared_ptr<const engine::BodyMask> m_avatarMask;
    std::vector<int> m_transforms;
    engine::NativeBuffer<int> m_targetAnimationTransforms;
    engine::NativeBuffer<int> m_currentAnimationTransforms;
    engine::NativeBuffer<TransformData> m_previousAnimationTransforms;
    engine::NativeBuffer<BlendOffset> m_blendOffsets;  // the job's offsets of the running blend
    engine::NativeBuffer<TargetHistory> m_previousTargets;
    float m_blendDuration = 0.0f;
    int m_transition = 0;  // counts BeginTransition calls
};

}  // namespace Orvo
