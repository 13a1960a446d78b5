#include "engine/animation/import/ClipImporter.h"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/animation/import/BvhParser.h"
#include "engine/core/FileContents.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"

namespace engine
{
namespace
{

// Centred moving average whose window shrinks symmetrically at the ends, so the first and last
// samples stay where they are and the clip's total root motion is kept.
template <class T>
std::vector<T> Smooth(const std::vector<T>& a_values, int a_halfWidth)
{
    const int n = static_cast<int>(a_values.size());
    if (a_halfWidth <= 0 || n < 3)
    {
        return a_values;
    }
    std::vector<T> out(a_values.size());
    for (int i = 0; i < n; ++i)
    {
        const int half = std::min({a_halfWidth, i, n - 1 - i});
        T sum = a_values[static_cast<std::size_t>(i - half)];
        for (int k = i - half + 1; k <= i + half; ++k)
        {
            sum = sum + a_values[static_cast<std::size_t>(k)];
        }
        out[static_cast<std::size_t>(i)] = sum * (1.0f / static_cast<float>(2 * half + 1));
    }
    return out;
}

void ModelPose(const RawMotion& a_raw, int a_frame, std::vector<Transform>& a_model)
{
    a_model.resize(static_cast<std::size_t>(a_raw.JointCount()));
    for (int j = 0; j < a_raw.JointCount(); ++j)
    {
        const int parent = a_raw.parents[static_cast<std::size_t>(j)];
        const Transform& local = a_raw.Local(a_frame, j);
        a_model[static_cast<std::size_t>(j)] =
            parent >= 0 ? a_model[static_cast<std::size_t>(parent)] * local : local;
    }
}

// The rigid inverse of a frame without scale.
Transform InverseRigid(const Transform& a_t)
{
    const Quat inv = a_t.rotation.Conjugate();
    return {inv * -a_t.translation, inv, Vec3::One()};
}

// The inverse of a frame with uniform scale (the rest transforms of a rig's top joints may scale).
Transform InverseUniform(const Transform& a_t)
{
    const Quat inv = a_t.rotation.Conjugate();
    const float s = a_t.scale.x != 0.0f ? 1.0f / a_t.scale.x : 1.0f;
    return {inv * -a_t.translation * s, inv, {s, s, s}};
}

std::shared_ptr<Skeleton> MakeSkeleton(const RawMotion& a_raw, const std::vector<Transform>& a_bind,
                                       const std::string& a_rootMotionName, std::string& a_error)
{
    auto skeleton = std::make_shared<Skeleton>();
    std::unordered_set<std::string_view> names;
    for (int j = 0; j < a_raw.JointCount(); ++j)
    {
        // Checked here so the file's own error is the only line (the skeleton would log its own).
        const std::string& name = a_raw.jointNames[static_cast<std::size_t>(j)];
        const int parent = a_raw.parents[static_cast<std::size_t>(j)];
        if (name.empty() || !names.insert(name).second || parent < -1 || parent >= j)
        {
            a_error = Str("joint ", j, " ('", name, "') has an empty or repeated name or a bad parent");
            return nullptr;
        }
        skeleton->AddJoint(name, parent, a_bind[static_cast<std::size_t>(j)]);
    }
    skeleton->AutoMapHumanoid();
    int rootMotion = -1;
    if (!a_rootMotionName.empty())
    {
        rootMotion = skeleton->FindJoint(a_rootMotionName);
        if (rootMotion < 0)
        {
            a_error = Str("root-motion joint '", a_rootMotionName, "' does not exist");
            return nullptr;
        }
    }
    else if (skeleton->IsHumanoid())
    {
        rootMotion = skeleton->HumanJoint(EHumanBone::Hips);
    }
    else
    {
        for (int j = 0; j < a_raw.JointCount() && rootMotion < 0; ++j)
        {
            rootMotion = a_raw.animatedPosition[static_cast<std::size_t>(j)] ? j : -1;
        }
    }
    skeleton->SetRootMotionJoint(rootMotion);
    return skeleton;
}

}  // namespace

bool ClipImporter::BuildFromRaw(RawMotion& a_raw, const ClipImportSettings& a_settings,
                                std::shared_ptr<Skeleton>& a_skeleton, std::shared_ptr<Clip>& a_clip,
                                std::string& a_error)
{
    const int joints = a_raw.JointCount();
    const int frames = a_raw.frameCount;
    if (joints == 0 || frames < 1 || a_raw.locals.size() != static_cast<std::size_t>(joints) * frames)
    {
        a_error = "the motion has no joints or no frames";
        return false;
    }
    // A first skeleton (file bind) tells which joint carries root motion and where the legs are.
    std::shared_ptr<Skeleton> fileSkeleton =
        MakeSkeleton(a_raw, a_raw.offsets, a_settings.rootMotionJoint, a_error);
    if (!fileSkeleton)
    {
        return false;
    }
    const int rootJoint = fileSkeleton->RootMotionJoint();
    std::vector<Vec3> rootPositions(static_cast<std::size_t>(frames), Vec3::Zero());
    std::vector<float> rootYaws(static_cast<std::size_t>(frames), 0.0f);
    const bool extract = a_settings.extractRootMotion && rootJoint >= 0;
    if (extract)
    {
        std::vector<Transform> model;
        ModelPose(a_raw, 0, model);
        Vec3 hipsForward = Vec3::Forward();
        const int left = fileSkeleton->HumanJoint(EHumanBone::LeftUpperLeg);
        const int right = fileSkeleton->HumanJoint(EHumanBone::RightUpperLeg);
        if (left >= 0 && right >= 0)
        {
            const Vec3 toRight = model[static_cast<std::size_t>(right)].translation -
                                 model[static_cast<std::size_t>(left)].translation;
            const Vec3 forward = Cross(toRight, Vec3::Up()).Horizontal().Normalized();
            if (forward.SqrLength() > 0.5f)
            {
                hipsForward = model[static_cast<std::size_t>(rootJoint)].rotation.Conjugate() * forward;
            }
        }
        float previousYaw = 0.0f;
        for (int f = 0; f < frames; ++f)
        {
            ModelPose(a_raw, f, model);
            const Transform& hips = model[static_cast<std::size_t>(rootJoint)];
            rootPositions[static_cast<std::size_t>(f)] = hips.translation.Horizontal();
            const Vec3 facing = (hips.rotation * hipsForward).Horizontal();
            float yaw = facing.SqrLength() > 1e-8f ? std::atan2(facing.x, facing.z) * k_rad2Deg : previousYaw;
            // Unwrap so that turning past 180 degrees stays continuous.
            if (f > 0)
            {
                yaw = previousYaw + DeltaAngle(previousYaw, yaw);
            }
            rootYaws[static_cast<std::size_t>(f)] = yaw;
            previousYaw = yaw;
        }
        const int half =
            static_cast<int>(std::lround(0.5f * a_settings.rootSmoothingSeconds / a_raw.frameTime));
        rootPositions = Smooth(rootPositions, half);
        rootYaws = Smooth(rootYaws, half);
        // Joints above the root-motion joint (a rig's static "root" above the hips) take the
        // file's rest transform in every frame, the same in every clip of the rig, and the
        // root-motion joint alone carries the motion relative to the moving root frame. Slots
        // mix local transforms, so any per-clip transform up there (a travelling top joint, or
        // one held at each clip's own first frame) would be averaged against the opposite offset
        // of the hips in every cross-fade and pull the body off the character.
        std::vector<bool> aboveRoot(static_cast<std::size_t>(joints), false);
        for (int a = a_raw.parents[static_cast<std::size_t>(rootJoint)]; a >= 0;
             a = a_raw.parents[static_cast<std::size_t>(a)])
        {
            aboveRoot[static_cast<std::size_t>(a)] = true;
        }
        for (int f = 0; f < frames; ++f)
        {
            const Transform frame{rootPositions[static_cast<std::size_t>(f)],
                                  Quat::FromYaw(rootYaws[static_cast<std::size_t>(f)]), Vec3::One()};
            const Transform toFrame = InverseRigid(frame);
            ModelPose(a_raw, f, model);
            const Transform rootModel = toFrame * model[static_cast<std::size_t>(rootJoint)];
            for (int j = 0; j < joints; ++j)
            {
                Transform& local = a_raw.Local(f, j);
                if (aboveRoot[static_cast<std::size_t>(j)])
                {
                    local = a_raw.offsets[static_cast<std::size_t>(j)];
                }
                else if (a_raw.parents[static_cast<std::size_t>(j)] < 0 && j != rootJoint)
                {
                    local = toFrame * local;  // another top-level joint: into the root frame too
                }
            }
            // The root-motion joint: its model transform in the root frame, under the rest parents.
            Transform& rootLocal = a_raw.Local(f, rootJoint);
            const int parent = a_raw.parents[static_cast<std::size_t>(rootJoint)];
            if (parent < 0)
            {
                rootLocal = {rootModel.translation, rootModel.rotation.Normalized(), rootLocal.scale};
            }
            else
            {
                ModelPose(a_raw, f, model);
                const Transform relative = InverseUniform(model[static_cast<std::size_t>(parent)]) * rootModel;
                rootLocal = {relative.translation, relative.rotation.Normalized(), rootLocal.scale};
            }
        }
        // Relative to the start frame.
        const Vec3 p0 = rootPositions[0];
        const float y0 = rootYaws[0];
        const Quat undo = Quat::FromYaw(-y0);
        for (int f = 0; f < frames; ++f)
        {
            rootPositions[static_cast<std::size_t>(f)] =
                undo * (rootPositions[static_cast<std::size_t>(f)] - p0);
            rootYaws[static_cast<std::size_t>(f)] -= y0;
        }
    }

    std::vector<Transform> bind = a_raw.offsets;
    if (a_settings.referencePose == EReferencePose::FirstFrame)
    {
        for (int j = 0; j < joints; ++j)
        {
            bind[static_cast<std::size_t>(j)] = a_raw.Local(0, j);
        }
    }
    std::shared_ptr<Skeleton> skeleton;
    if (a_settings.targetSkeleton)
    {
        skeleton = std::make_shared<Skeleton>(*a_settings.targetSkeleton);
    }
    else
    {
        skeleton = MakeSkeleton(a_raw, bind, a_settings.rootMotionJoint, a_error);
        if (!skeleton)
        {
            return false;
        }
    }

    // Target joint -> file joint (by name); -1 holds the target's bind pose.
    const int outJoints = skeleton->JointCount();
    std::vector<int> source(static_cast<std::size_t>(outJoints), -1);
    for (int j = 0; j < outJoints; ++j)
    {
        for (int k = 0; k < joints; ++k)
        {
            if (a_raw.jointNames[static_cast<std::size_t>(k)] == skeleton->JointAt(j).name)
            {
                source[static_cast<std::size_t>(j)] = k;
                break;
            }
        }
    }
    bool scaled = false;
    for (const Transform& t : a_raw.locals)
    {
        scaled = scaled || Distance(t.scale, Vec3::One()) > 1e-5f;
    }
    auto clip = std::make_shared<Clip>(a_raw.name, frames, 1.0f / a_raw.frameTime, outJoints,
                                       a_settings.looping, scaled);
    for (int f = 0; f < frames; ++f)
    {
        for (int j = 0; j < outJoints; ++j)
        {
            const int k = source[static_cast<std::size_t>(j)];
            clip->SetKey(f, j, k >= 0 ? a_raw.Local(f, k) : skeleton->JointAt(j).bindLocal);
        }
    }
    if (extract)
    {
        clip->SetRootTrack(std::move(rootPositions), std::move(rootYaws));
    }
    // Body-part tracks in the root-motion frame (the clip's joints are already in it).
    clip->DeriveBodyPartTracks(*skeleton);
    std::string why;
    if (!clip->Validate(why))
    {
        a_error = why;
        return false;
    }
    a_skeleton = std::move(skeleton);
    a_clip = std::move(clip);
    return true;
}

bool ClipImporter::ImportBvhText(std::string_view a_text, std::string_view a_name,
                                 const ClipImportSettings& a_settings, ImportedMotion& a_out)
{
    RawMotion raw;
    std::string error;
    if (!BvhParser::Parse(a_text, a_settings.unitScale > 0.0f ? a_settings.unitScale : 0.01f,
                          a_settings.mirrorX, raw, error))
    {
        Log::Error(Str("BVH file '", a_name, "': ", error));
        return false;
    }
    raw.name = std::string(a_name);
    std::shared_ptr<Skeleton> skeleton;
    std::shared_ptr<Clip> clip;
    if (!BuildFromRaw(raw, a_settings, skeleton, clip, error))
    {
        Log::Error(Str("BVH file '", a_name, "': ", error));
        return false;
    }
    a_out.skeleton = std::move(skeleton);
    a_out.clips = {std::move(clip)};
    return true;
}

bool ClipImporter::ImportBvh(const std::filesystem::path& a_path, const ClipImportSettings& a_settings,
                             ImportedMotion& a_out)
{
    std::string text;
    std::string error;
    if (!ReadFileContents(a_path, text, error, k_maxTextFileBytes))
    {
        Log::Error(Str("BVH file '", a_path.string(), "': ", error));
        return false;
    }
    ImportedMotion result;
    if (!ImportBvhText(text, a_path.string(), a_settings, result))
    {
        return false;
    }
    result.clips.front()->SetName(a_path.stem().string());
    a_out = std::move(result);
    return true;
}

}  // namespace engine
