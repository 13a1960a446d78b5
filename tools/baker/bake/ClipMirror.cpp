/*
 * Builds the left-right mirror of a clip by reflecting it across x = 0 and exchanging the joints
 * of the two sides. Partners finds the counterpart of each joint through SwapSide, IsSymmetric
 * uses that table to compare bind pose and hierarchy, and Mirror asks IsSymmetric before it copies
 * reflected keys. Nothing is kept between calls; the table is built anew from the skeleton.
 */
#include "tools/baker/bake/ClipMirror.h"

#include <cmath>
#include <utility>
#include <vector>

namespace OrvoBake
{
namespace
{
engine::Vec3 Reflect(const engine::Vec3& a_v)
{
    return {-a_v.x, a_v.y, a_v.z};
}
// The rotation seen in the mirror: R' = M R M with M the reflection x -> -x.
engine::Quat Reflect(const engine::Quat& a_q)
{
    // This keeps the turn about x and reverses the turns about y and z: 30 degrees about y become
    // -30.
    return {a_q.x, -a_q.y, -a_q.z, a_q.w};
}

std::vector<int> Partners(const engine::Skeleton& a_skeleton)
{
    std::vector<int> partner(static_cast<std::size_t>(a_skeleton.JointCount()));
    for (int j = 0; j < a_skeleton.JointCount(); ++j)
    {
        const int other = a_skeleton.FindJoint(ClipMirror::SwapSide(a_skeleton.JointAt(j).name));
        // A joint without a counterpart is its own partner, so the table holds only valid joint
        // indices.
        partner[static_cast<std::size_t>(j)] = other >= 0 ? other : j;
    }
    return partner;
}
}  // namespace

std::string ClipMirror::SwapSide(std::string_view a_name)
{
    static const std::pair<const char*, const char*> k_pairs[] = {
        {"Left", "Right"}, {"left", "right"}, {"_L", "_R"}, {"L_", "R_"}, {".L", ".R"}, {"_l", "_r"}};
    const std::string name(a_name);
    // The first name found wins and one occurrence is replaced, so the order of the pairs matters.
    // "LeftHand" gives "RightHand" and "Hand_R" gives "Hand_L".
    for (const auto& [a, b] : k_pairs)
    {
        for (int dir = 0; dir < 2; ++dir)
        {
            const std::string from = dir == 0 ? a : b;
            const std::string to = dir == 0 ? b : a;
            const auto at = name.find(from);
            if (at != std::string::npos)
            {
                std::string s = name;
                s.replace(at, from.size(), to);
                return s;
            }
        }
    }
    return name;
}

bool ClipMirror::IsSymmetric(const engine::Skeleton& a_skeleton)
{
    const std::vector<int> partner = Partners(a_skeleton);
    for (int j = 0; j < a_skeleton.JointCount(); ++j)
    {
        const int p = partner[static_cast<std::size_t>(j)];
        const auto& a = a_skeleton.JointAt(j);
        const auto& b = a_skeleton.JointAt(p);
        // The partner of a root must be a root too; otherwise the partner's parent has to be the
        // parent's partner.
        const int parentPartner = a.parent < 0 ? -1 : partner[static_cast<std::size_t>(a.parent)];
        if (b.parent != parentPartner ||
            engine::Distance(b.bindLocal.translation, Reflect(a.bindLocal.translation)) > 1e-4f ||
            engine::Angle(b.bindLocal.rotation, Reflect(a.bindLocal.rotation)) > 0.01f)
        {
            return false;
        }
    }
    return true;
}

std::shared_ptr<engine::Clip> ClipMirror::Mirror(const engine::Skeleton& a_skeleton,
                                                 const engine::Clip& a_clip, const std::string& a_name)
{
    // Only translation and rotation are written below, so a clip with scale is refused. Equal
    // joint counts let one index serve both skeleton and clip.
    if (!IsSymmetric(a_skeleton) || a_clip.JointCount() != a_skeleton.JointCount() || a_clip.HasScale())
    {
        return nullptr;
    }
    const std::vector<int> partner = Partners(a_skeleton);
    auto m = std::make_shared<engine::Clip>(a_name, a_clip.FrameCount(), a_clip.FrameRate(),
                                            a_clip.JointCount(), a_clip.IsLooping());
    for (int f = 0; f < a_clip.FrameCount(); ++f)
    {
        for (int j = 0; j < a_clip.JointCount(); ++j)
        {
            const engine::Transform source = a_clip.Key(f, partner[static_cast<std::size_t>(j)]);
            engine::Transform t;
            t.translation = Reflect(source.translation);
            t.rotation = Reflect(source.rotation);
            m->SetKey(f, j, t);
        }
    }
    if (a_clip.HasRootMotion())
    {
        std::vector<engine::Vec3> positions;
        std::vector<float> yaws;
        for (std::size_t f = 0; f < a_clip.RootPositions().size(); ++f)
        {
            positions.push_back(Reflect(a_clip.RootPositions()[f]));
            // Reflection reverses the sense of a heading, so a yaw of 0.5 becomes -0.5.
            yaws.push_back(-a_clip.RootYaws()[f]);
        }
        m->SetRootTrack(std::move(positions), std::move(yaws));
    }
    return m;
}

}  // namespace OrvoBake
