/*
 * Builds the joint list one joint at a time and answers lookups by name, by path and through the
 * humanoid map. A joint and its bind transform are appended together, so m_joints and m_bindPose
 * share indices. AddJoint takes only a parent that already exists, which puts parents before
 * children and lets LocalToModel finish in one forward pass. Mapping setters check the joint index
 * against the present count, so joints have to be added before they are mapped.
 */
#include "engine/animation/Skeleton.h"

#include <cctype>

#include "engine/core/Log.h"

namespace engine
{

int Skeleton::AddJoint(std::string_view a_name, int a_parent, const Transform& a_bindLocal)
{
    if (a_name.empty())
    {
        Log::Error("Skeleton: a joint needs a name");
        return -1;
    }
    // With 3 joints present, a new one may name 0, 1, 2 or -1; naming 3, its own future index, is
    // refused.
    if (a_parent < -1 || a_parent >= JointCount())
    {
        Log::Error(Str("Skeleton: joint '", a_name, "' has parent ", a_parent, " but only ", JointCount(),
                       " joints exist"));
        return -1;
    }
    if (FindJoint(a_name) >= 0)
    {
        Log::Error(Str("Skeleton: joint name '", a_name, "' is used twice"));
        return -1;
    }
    m_joints.push_back({std::string(a_name), a_parent, a_bindLocal});
    m_bindPose.push_back(a_bindLocal);
    return JointCount() - 1;
}

int Skeleton::FindJoint(std::string_view a_name) const
{
    for (std::size_t i = 0; i < m_joints.size(); ++i)
    {
        if (m_joints[i].name == a_name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string Skeleton::JointPath(int a_index) const
{
    if (a_index < 0 || a_index >= JointCount())
    {
        return {};
    }
    std::string path = JointAt(a_index).name;
    for (int p = JointAt(a_index).parent; p >= 0; p = JointAt(p).parent)
    {
        path = JointAt(p).name + "/" + path;
    }
    return path;
}

// Each candidate's path is rebuilt by climbing its parents, so a lookup costs joint count times
// depth in string work.
int Skeleton::FindJointByPath(std::string_view a_path) const
{
    for (int i = 0; i < JointCount(); ++i)
    {
        if (JointPath(i) == a_path)
        {
            return i;
        }
    }
    return -1;
}

void Skeleton::BindPose(std::span<Transform> a_pose) const
{
    // The shorter side limits the copy: entries of a longer a_pose beyond the last joint keep what
    // they held.
    const std::size_t n = std::min(a_pose.size(), m_bindPose.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        a_pose[i] = m_bindPose[i];
    }
}

void Skeleton::SetRootMotionJoint(int a_joint)
{
    m_rootMotionJoint = a_joint >= 0 && a_joint < JointCount() ? a_joint : -1;
}

void Skeleton::SetHumanBone(EHumanBone a_bone, int a_joint)
{
    const int id = static_cast<int>(a_bone);
    if (id < 0 || id >= k_humanBoneCount)
    {
        return;
    }
    m_human[static_cast<std::size_t>(id)] = a_joint >= 0 && a_joint < JointCount() ? a_joint : -1;
}

int Skeleton::HumanJoint(EHumanBone a_bone) const
{
    const int id = static_cast<int>(a_bone);
    return id >= 0 && id < k_humanBoneCount ? m_human[static_cast<std::size_t>(id)] : -1;
}

int Skeleton::BodyPartJoint(EBodyPart a_part) const
{
    if (a_part == EBodyPart::Root)
    {
        return -1;
    }
    return HumanJoint(BodyPartBone(a_part));
}

namespace
{

std::string Normalized(std::string_view a_name)
{
    std::string out;
    for (char c : a_name)
    {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0)
        {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

}  // namespace

int Skeleton::AutoMapHumanoid()
{
    // Rigs name sides as a prefix ("LeftHand") or a suffix ("Hand_L", "hand.l"); compare both
    // spellings against the bone name with separators and case removed.
    int mapped = 0;
    for (int b = 0; b < k_humanBoneCount; ++b)
    {
        const std::string bone = Normalized(HumanBoneName(static_cast<EHumanBone>(b)));
        std::string suffixed = bone;
        // "LeftUpperArm" normalizes to "leftupperarm" and its suffixed form is "upperarml", which
        // is what a joint named "UpperArm_L" normalizes to.
        if (bone.rfind("left", 0) == 0)
        {
            suffixed = bone.substr(4) + "l";
        }
        else if (bone.rfind("right", 0) == 0)
        {
            suffixed = bone.substr(5) + "r";
        }
        // The lowest joint index wins when several match. A bone without a match keeps the mapping
        // it had before the call and is not counted.
        for (int j = 0; j < JointCount(); ++j)
        {
            const std::string joint = Normalized(JointAt(j).name);
            if (joint == bone || joint == suffixed)
            {
                m_human[static_cast<std::size_t>(b)] = j;
                ++mapped;
                break;
            }
        }
    }
    return mapped;
}

void Skeleton::LocalToModel(std::span<const Transform> a_local, std::span<Transform> a_model) const
{
    const std::size_t n = std::min({a_local.size(), a_model.size(), m_joints.size()});
    for (std::size_t i = 0; i < n; ++i)
    {
        const int parent = m_joints[i].parent;
        // The parent's model transform was written earlier in this same loop, because its index is
        // lower.
        a_model[i] = parent >= 0 ? a_model[static_cast<std::size_t>(parent)] * a_local[i] : a_local[i];
    }
}

}  // namespace engine
