/*
 * Builds the humanoid joint table and derives leg measurements from its offsets, so a change to a
 * bone here carries through to them. Joints are appended parent first, and their position in the
 * list is the index that parent links refer to.
 */
#include "tools/baker/procedural/ProceduralSkeleton.h"

namespace OrvoBake
{

int ProceduralSkeleton::Find(std::string_view a_name) const
{
    for (int i = 0; i < JointCount(); ++i)
    {
        if (joints[static_cast<std::size_t>(i)].name == a_name)
        {
            return i;
        }
    }
    return -1;
}

ProceduralSkeleton ProceduralSkeleton::Humanoid()
{
    using engine::Vec3;
    ProceduralSkeleton s;
    auto add = [&s](const char* a_name, int a_parent, Vec3 a_offset)
    {
        // The name is copied into the joint's std::string, so passing c_str() of a temporary is
        // fine. The returned index serves as the parent of later joints.
        s.joints.push_back({a_name, a_parent, a_offset});
        return s.JointCount() - 1;
    };
    // Proportions of a 1.78 m adult; the hips sit 0.97 m above the ground in the bind pose.
    const int hips = add("Hips", -1, {0.0f, 0.97f, 0.0f});
    const int spine = add("Spine", hips, {0.0f, 0.10f, 0.0f});
    const int spine1 = add("Spine1", spine, {0.0f, 0.12f, 0.0f});
    const int chest = add("Chest", spine1, {0.0f, 0.13f, 0.0f});
    const int neck = add("Neck", chest, {0.0f, 0.15f, 0.0f});
    add("Head", neck, {0.0f, 0.10f, 0.02f});
    for (int side = 0; side < 2; ++side)
    {
        const float sx = side == 0 ? -1.0f : 1.0f;  // left is -x
        const std::string p = side == 0 ? "Left" : "Right";
        const int clav = add((p + "Shoulder").c_str(), chest, {sx * 0.04f, 0.11f, 0.0f});
        const int upper = add((p + "UpperArm").c_str(), clav, {sx * 0.15f, -0.02f, 0.0f});
        const int lower = add((p + "LowerArm").c_str(), upper, {0.0f, -0.28f, 0.0f});
        add((p + "Hand").c_str(), lower, {0.0f, -0.25f, 0.0f});
    }
    for (int side = 0; side < 2; ++side)
    {
        const float sx = side == 0 ? -1.0f : 1.0f;
        const std::string p = side == 0 ? "Left" : "Right";
        const int upper = add((p + "UpperLeg").c_str(), hips, {sx * 0.09f, -0.05f, 0.0f});
        const int lower = add((p + "LowerLeg").c_str(), upper, {0.0f, -0.42f, 0.0f});
        const int foot = add((p + "Foot").c_str(), lower, {0.0f, -0.42f, 0.0f});
        // With the ankle at 0.08 m, the toes end up 0.03 m above the ground and 0.13 m ahead of
        // it.
        add((p + "Toes").c_str(), foot, {0.0f, -0.05f, 0.13f});
    }
    return s;
}

float ProceduralSkeleton::ThighLength() const
{
    // A bone's length is the offset of the joint at its far end, so the thigh is read from the
    // lower leg (0.42 m). The joint must exist, as a -1 from Find is not handled.
    return joints[static_cast<std::size_t>(Find("LeftLowerLeg"))].offset.Length();
}

float ProceduralSkeleton::ShinLength() const
{
    return joints[static_cast<std::size_t>(Find("LeftFoot"))].offset.Length();
}

float ProceduralSkeleton::AnkleHeight() const
{
    float y = 0.0f;
    // Sums the vertical offsets up to the hips: -0.42 - 0.42 - 0.05 + 0.97 = 0.08 m. This works
    // because bind rotations are identity.
    for (int j = Find("LeftFoot"); j >= 0; j = joints[static_cast<std::size_t>(j)].parent)
    {
        y += joints[static_cast<std::size_t>(j)].offset.y;
    }
    return y;
}

}  // namespace OrvoBake
