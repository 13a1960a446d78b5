/*
 * Mirrors a clip in model space: each frame's joints are composed down the hierarchy, reflected
 * from their partners, and turned back into local keys against the already mirrored parent. Joint
 * names decide the pairs, which are checked against parents and bone lengths before the new clip
 * is allocated. Body-part tracks are gathered from the mirrored poses, while the root track,
 * curves and events are carried over after the frame loop.
 */
#include "engine/animation/ClipMirror.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/core/Log.h"

namespace engine
{
namespace
{
Vec3 Reflect(const Vec3& a_v)
{
    return {-a_v.x, a_v.y, a_v.z};
}

// The rotation seen in the mirror: M R M with M the reflection x -> -x.
Quat Reflect(const Quat& a_q)
{
    // The rotation axis keeps x and flips y and z, so a turn of 30 degrees about y becomes -30, in
    // step with the negated root yaws.
    return {a_q.x, -a_q.y, -a_q.z, a_q.w};
}

// The tolerance is relative to x, so with x = 0 both y and z must be 0 too, and a NaN fails.
// Mirror needs this test because InverseUniform reads scale.x alone.
bool UniformScale(const Vec3& a_s)
{
    return std::fabs(a_s.x - a_s.y) <= 1e-5f * std::fabs(a_s.x) && std::fabs(a_s.x - a_s.z) <= 1e-5f * std::fabs(a_s.x);
}

// The inverse of p -> R(s p) + t is R^-1(p - t) / s: without rotation, s = 2 and t = (4, 0, 0)
// give scale 0.5 and translation (-2, 0, 0). A zero scale counts as 1 to avoid the division.
Transform InverseUniform(const Transform& a_t)
{
    const Quat inv = a_t.rotation.Conjugate();
    const float s = a_t.scale.x != 0.0f ? 1.0f / a_t.scale.x : 1.0f;
    return {inv * -a_t.translation * s, inv, {s, s, s}};
}

bool Sided(const std::string& a_name)
{
    return ClipMirror::SwapSide(a_name) != a_name;
}
}  // namespace

std::string ClipMirror::SwapSide(std::string_view a_name)
{
    // Whole words ("Left", "left") anywhere; the one-letter marks only as a separate token
    // ("Foot_L", "L_Foot", "foot.L"), so that "joint_Root" stays itself.
    struct Mark
    {
        const char* a;
        const char* b;
        bool token;
    };
    // Earlier rows win, and within a row a is looked for before b, so "LeftFoot_L" becomes
    // "RightFoot_L".
    static const Mark k_marks[] = {{"Left", "Right", false}, {"left", "right", false}, {"_L", "_R", true},
                                   {"L_", "R_", true},       {".L", ".R", true},       {"_l", "_r", true}};
    const std::string name(a_name);
    const auto letter = [](char a_c) { return std::isalpha(static_cast<unsigned char>(a_c)) != 0; };
    for (const Mark& m : k_marks)
    {
        for (int dir = 0; dir < 2; ++dir)
        {
            const std::string from = dir == 0 ? m.a : m.b;
            const std::string to = dir == 0 ? m.b : m.a;
            // Searching on from at + 1 lets a later mark count when an earlier one is rejected;
            // the first accepted hit returns, so just one mark is replaced.
            for (auto at = name.find(from); at != std::string::npos; at = name.find(from, at + 1))
            {
                const std::size_t end = at + from.size();
                // The letter of a mark must not run on into a word: "_L" at the end or before a
                // non-letter, "L_" at the start or after a non-letter.
                const bool letterFirst = letter(from.front());
                const bool separate = letterFirst ? (at == 0 || !letter(name[at - 1]))
                                                  : (end == name.size() || !letter(name[end]));
                if (!m.token || separate)
                {
                    std::string s = name;
                    s.replace(at, from.size(), to);
                    return s;
                }
            }
        }
    }
    return name;
}

bool ClipMirror::Partners(const Skeleton& a_skeleton, std::vector<int>& a_partner, std::string& a_why,
                          float a_lengthTolerance)
{
    const int n = a_skeleton.JointCount();
    a_partner.assign(static_cast<std::size_t>(n), -1);
    for (int j = 0; j < n; ++j)
    {
        const std::string& name = a_skeleton.JointAt(j).name;
        const int other = a_skeleton.FindJoint(SwapSide(name));
        if (Sided(name) && other < 0)
        {
            a_why = Str("joint '", name, "' has no partner '", SwapSide(name), "' on the other side");
            return false;
        }
        // Only unsided names can reach the fallback to j.
        a_partner[static_cast<std::size_t>(j)] = other >= 0 ? other : j;
    }
    // A second pass, because the parent check needs the finished partner table. Bind translations
    // are measured from the parent, so their lengths compare only once the parents pair up. At the
    // default tolerance 0.42 and 0.425 m pass, 0.42 and 0.44 m do not.
    for (int j = 0; j < n; ++j)
    {
        const SkeletonJoint& a = a_skeleton.JointAt(j);
        const SkeletonJoint& b = a_skeleton.JointAt(a_partner[static_cast<std::size_t>(j)]);
        const int parentPartner = a.parent < 0 ? -1 : a_partner[static_cast<std::size_t>(a.parent)];
        if (b.parent != parentPartner)
        {
            a_why = Str("joints '", a.name, "' and '", b.name, "' pair up but their parents do not");
            return false;
        }
        const float la = a.bindLocal.translation.Length();
        const float lb = b.bindLocal.translation.Length();
        if (std::fabs(la - lb) > a_lengthTolerance)
        {
            a_why = Str("bones '", a.name, "' (", la, " m) and '", b.name, "' (", lb,
                        " m) differ in length, so the sides cannot swap");
            return false;
        }
    }
    return true;
}

std::shared_ptr<Clip> ClipMirror::Mirror(const Skeleton& a_skeleton, const Clip& a_clip, const std::string& a_name,
                                         std::string& a_why)
{
    std::vector<int> partner;
    if (!Partners(a_skeleton, partner, a_why))
    {
        return nullptr;
    }
    const int n = a_skeleton.JointCount();
    if (a_clip.JointCount() != n)
    {
        a_why = Str("the clip has ", a_clip.JointCount(), " joints, the skeleton ", n);
        return nullptr;
    }
    for (const Vec3& s : a_clip.Scales())
    {
        if (!UniformScale(s))
        {
            a_why = "the clip has non-uniform scale keys";
            return nullptr;
        }
    }
    const auto at = [](auto& a_vector, int a_index) -> auto& { return a_vector[static_cast<std::size_t>(a_index)]; };

    // Joints above the root-motion joint are common to all clips and stay as they are.
    std::vector<std::uint8_t> held(static_cast<std::size_t>(n), 0);
    const int rootMotion = a_skeleton.RootMotionJoint();
    // Starts at the parent, so the root-motion joint itself is mirrored; a negative index holds
    // nothing.
    for (int a = rootMotion >= 0 ? a_skeleton.JointAt(rootMotion).parent : -1; a >= 0; a = a_skeleton.JointAt(a).parent)
    {
        at(held, a) = 1;
    }

    // Per-joint correction C_j = reflect(bind_p)^-1 * bind_j (model rotations): the difference
    // between a joint's own axes and its partner's reflected ones, which an asymmetric rig has.
    std::vector<Transform> local(static_cast<std::size_t>(n));
    std::vector<Transform> model(static_cast<std::size_t>(n));
    a_skeleton.BindPose(local);
    a_skeleton.LocalToModel(local, model);
    std::vector<Quat> correction(static_cast<std::size_t>(n));
    // Reflect(bind_p) * C_j gives back bind_j, so a frame in the bind pose keeps its model
    // rotations. This must run before the frame loop, which overwrites local and model.
    for (int j = 0; j < n; ++j)
    {
        at(correction, j) =
            (Reflect(at(model, at(partner, j)).rotation).Conjugate() * at(model, j).rotation).Normalized();
    }

    auto mirrored = std::make_shared<Clip>(a_name, a_clip.FrameCount(), a_clip.FrameRate(), n, a_clip.IsLooping(),
                                           a_clip.HasScale());
    std::vector<Transform> out(static_cast<std::size_t>(n));
    std::vector<std::vector<Transform>> parts(k_bodyPartCount);
    for (int f = 0; f < a_clip.FrameCount(); ++f)
    {
        for (int j = 0; j < n; ++j)
        {
            at(local, j) = a_clip.Key(f, j);
        }
        a_skeleton.LocalToModel(local, model);
        // out is filled in joint order and read at the parent's index, so parents must come before
        // children; otherwise a key would be taken against the previous frame's parent.
        for (int j = 0; j < n; ++j)
        {
            const int parent = a_skeleton.JointAt(j).parent;
            if (at(held, j) != 0)
            {
                at(out, j) = parent >= 0 ? at(out, parent) * at(local, j) : at(local, j);
                mirrored->SetKey(f, j, at(local, j));
                continue;
            }
            const Transform& source = at(model, at(partner, j));
            at(out, j) = {Reflect(source.translation), (Reflect(source.rotation) * at(correction, j)).Normalized(),
                          source.scale};
            // With an unrotated, unscaled parent at (-0.1, 1, 0) and the joint at (-0.1, 0.6, 0),
            // the key's translation is (0, -0.4, 0).
            Transform key = parent >= 0 ? InverseUniform(at(out, parent)) * at(out, j) : at(out, j);
            key.rotation = key.rotation.Normalized();
            if (!a_clip.HasScale())
            {
                key.scale = Vec3::One();
            }
            mirrored->SetKey(f, j, key);
        }
        for (int p = 1; p < k_bodyPartCount; ++p)
        {
            const int joint = a_skeleton.BodyPartJoint(static_cast<EBodyPart>(p));
            if (joint >= 0)
            {
                // out already holds the reflected partner, so the right hand's track follows the
                // source's left hand without swapping parts.
                at(parts, p).push_back(at(out, joint));
            }
        }
    }
    for (int p = 1; p < k_bodyPartCount; ++p)
    {
        if (!at(parts, p).empty())
        {
            mirrored->SetBodyPartTrack(static_cast<EBodyPart>(p), std::move(at(parts, p)));
        }
    }
    if (a_clip.HasRootMotion())
    {
        std::vector<Vec3> positions;
        std::vector<float> yaws;
        // Yaws are read with the positions' index, so both tracks must be equally long. Position
        // (0.5, 0, 2) with yaw 30 becomes (-0.5, 0, 2) with yaw -30.
        for (std::size_t f = 0; f < a_clip.RootPositions().size(); ++f)
        {
            positions.push_back(Reflect(a_clip.RootPositions()[f]));
            yaws.push_back(-a_clip.RootYaws()[f]);
        }
        mirrored->SetRootTrack(std::move(positions), std::move(yaws));
    }
    for (int c = 0; c < a_clip.CurveCount(); ++c)
    {
        const int id = mirrored->AddCurve(a_clip.CurveName(c));
        const std::span<const float> from = a_clip.CurveValues(c);
        const std::span<float> to = mirrored->CurveValues(id);
        // Both clips have the same frame count, so the values fit. A curve named for one side
        // keeps its name and values.
        std::copy(from.begin(), from.end(), to.begin());
    }
    for (const ClipEvent& e : a_clip.Events())
    {
        mirrored->AddEvent(e);
    }
    return mirrored;
}

}  // namespace engine
