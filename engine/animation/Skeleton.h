#pragma once
// A joint hierarchy with its reference (bind) pose, the joint that root motion is taken from, and an
// optional map from the standard humanoid bones to joints.
//
// Joints are ordered parents first (a joint's parent index is lower than its own), so a pose can be
// brought to model space in one forward pass. Immutable once built; shared read-only by clips,
// masks and animation components.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/HumanBone.h"
#include "engine/animation/Transform.h"

namespace engine
{

struct SkeletonJoint
{
    std::string name;
    int parent = -1;  // -1 for a top joint
    Transform bindLocal;
};

class Skeleton
{
public:
    Skeleton() = default;

    // Appends a joint; the parent must be an existing joint or -1. Returns the new index, or -1
    // (with one error line) when the parent is invalid or the name is empty or already used.
    int AddJoint(std::string_view a_name, int a_parent, const Transform& a_bindLocal);

    int JointCount() const { return static_cast<int>(m_joints.size()); }
    const SkeletonJoint& JointAt(int a_index) const { return m_joints[static_cast<std::size_t>(a_index)]; }
    std::span<const SkeletonJoint> Joints() const { return m_joints; }
    // -1 when no joint has this name.
    int FindJoint(std::string_view a_name) const;
    // Joint names from the top joint down, joined by '/': "joint_Root/Hips/Spine".
    std::string JointPath(int a_index) const;
    // -1 when no joint has this path.
    int FindJointByPath(std::string_view a_path) const;
    // Fills a_pose (JointCount() entries) with the bind pose.
    void BindPose(std::span<Transform> a_pose) const;
    std::span<const Transform> BindPose() const { return m_bindPose; }

    // The joint whose motion becomes root motion (the hips for humanoids); -1 when none.
    int RootMotionJoint() const { return m_rootMotionJoint; }
    void SetRootMotionJoint(int a_joint);

    // Humanoid map. A skeleton is humanoid when at least the hips are mapped.
    void SetHumanBone(EHumanBone a_bone, int a_joint);
    // The joint of a humanoid bone, -1 when unmapped.
    int HumanJoint(EHumanBone a_bone) const;
    bool IsHumanoid() const { return HumanJoint(EHumanBone::Hips) >= 0; }
    // The joint a body part resolves to; -1 for Root or an unmapped part.
    int BodyPartJoint(EBodyPart a_part) const;
    // Maps every humanoid bone whose name (or a common alias) appears among the joint names:
    // "Hips", "Spine", "UpperArm_L", "LeftUpperArm", "Foot_R", ... Returns the number mapped.
    int AutoMapHumanoid();

    // Model-space transforms (relative to the skeleton's space) of a local pose.
    void LocalToModel(std::span<const Transform> a_local, std::span<Transform> a_model) const;

private:
    std::vector<SkeletonJoint> m_joints;
    std::vector<Transform> m_bindPose;
    int m_rootMotionJoint = -1;
    std::array<int, k_humanBoneCount> m_human = MakeUnmapped();

    static constexpr std::array<int, k_humanBoneCount> MakeUnmapped()
    {
        std::array<int, k_humanBoneCount> a{};
        a.fill(-1);
        return a;
    }
};

}  // namespace engine
