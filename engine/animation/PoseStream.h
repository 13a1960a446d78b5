#pragma once
// The streams a per-bone job works on during one pass: the input pose (what the node below
// produced), the output pose (what this node passes up; starts as a copy of the input), and the
// scene pose (the joints' local transforms as the scene holds them, i.e. what was last shown).
// Joint indices are the skeleton's (the job's "stream" and "scene" handles); the humanoid map of the
// skeleton gives the joints of humanoid bones.

#include <span>

#include "engine/animation/RootMotionDelta.h"
#include "engine/animation/Transform.h"

namespace engine
{

class Skeleton;

class PoseStream
{
public:
    PoseStream(const Skeleton* a_skeleton, float a_deltaTime, std::span<const Transform> a_input,
               std::span<Transform> a_output, std::span<const Transform> a_scene,
               const RootMotionDelta& a_inputMotion)
        : m_skeleton(a_skeleton),
          m_deltaTime(a_deltaTime),
          m_input(a_input),
          m_output(a_output),
          m_scene(a_scene),
          m_inputMotion(a_inputMotion),
          m_outputMotion(a_inputMotion)
    {
    }

    // Null when the pass has no skeleton (then every stream is empty).
    const Skeleton* GetSkeleton() const { return m_skeleton; }
    int JointCount() const { return static_cast<int>(m_output.size()); }
    // The node's step in seconds.
    float DeltaTime() const { return m_deltaTime; }

    std::span<const Transform> Input() const { return m_input; }
    std::span<Transform> Output() { return m_output; }
    std::span<const Transform> Scene() const { return m_scene; }

    const RootMotionDelta& InputRootMotion() const { return m_inputMotion; }
    const RootMotionDelta& OutputRootMotion() const { return m_outputMotion; }
    void SetOutputRootMotion(const RootMotionDelta& a_motion) { m_outputMotion = a_motion; }

private:
    const Skeleton* m_skeleton;
    float m_deltaTime;
    std::span<const Transform> m_input;
    std::span<Transform> m_output;
    std::span<const Transform> m_scene;
    RootMotionDelta m_inputMotion;
    RootMotionDelta m_outputMotion;
};

}  // namespace engine
