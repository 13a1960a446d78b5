/*
 * Builds per-joint include flags from joint paths, either handed over in code or read from a JSON
 * file that also names the skeleton to resolve them against. Paths become joint indices once,
 * while the mask is built; after that only the flags decide what is included. Flag writes go
 * through Set, which ignores indices outside the mask.
 */
#include "engine/animation/BodyMask.h"


#include <nlohmann/json.hpp>

#include "engine/animation/AnimationAssets.h"
#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"

namespace engine
{

// A negative joint count gives an empty mask, which includes no joint.
BodyMask::BodyMask(int a_jointCount, bool a_included)
    : m_flags(static_cast<std::size_t>(std::max(0, a_jointCount)), a_included ? 1 : 0)
{
}

BodyMask BodyMask::FromPaths(const Skeleton& a_skeleton, std::span<const std::string> a_paths)
{
    BodyMask mask(a_skeleton.JointCount(), false);
    for (const std::string& path : a_paths)
    {
        const int joint = a_skeleton.FindJointByPath(path);
        if (joint < 0)
        {
            Log::Warning(Str("BodyMask: no joint at path '", path, "'; skipped"));
            continue;
        }
        // Only paths that resolved are stored, so m_paths agrees with the flags set here.
        mask.Set(joint, true);
        mask.m_paths.push_back(path);
    }
    return mask;
}

// Stricter than FromPaths: a single entry that names no joint rejects the whole file, so a
// returned mask has every listed entry applied.
std::shared_ptr<BodyMask> BodyMask::ReadFile(const std::filesystem::path& a_path, std::string& a_error)
{
    std::string text;
    nlohmann::json json;
    if (!ReadFileContents(a_path, text, a_error, k_maxTextFileBytes) || !ParseJson(text, json, a_error))
    {
        return nullptr;
    }
    if (!json.is_object())
    {
        a_error = "is not a JSON object";
        return nullptr;
    }
    const auto skeletonField = json.find("skeleton");
    if (skeletonField == json.end() || !skeletonField->is_string())
    {
        a_error = "needs a \"skeleton\" file name";
        return nullptr;
    }
    // Kept apart from a_error so that the final message can put the skeleton's file name in front
    // of the reason.
    std::string skeletonError;
    const auto skeleton = AnimationAssets::ReadSkeleton(
        a_path.parent_path() / skeletonField->get<std::string>(), skeletonError);
    if (!skeleton)
    {
        a_error = Str("skeleton '", skeletonField->get<std::string>(), "' ", skeletonError);
        return nullptr;
    }
    auto mask = std::make_shared<BodyMask>(skeleton->JointCount(), false);
    for (const char* key : {"paths", "subtrees"})
    {
        const auto list = json.find(key);
        if (list == json.end())
        {
            continue;
        }
        if (!list->is_array())
        {
            a_error = Str("\"", key, "\" must be a list of joint paths");
            return nullptr;
        }
        for (const nlohmann::json& entry : *list)
        {
            // An entry that is not a string takes the same error path as an unknown joint; dump()
            // can print either kind.
            const int joint = entry.is_string() ? skeleton->FindJointByPath(entry.get<std::string>()) : -1;
            if (joint < 0)
            {
                a_error = Str("\"", key, "\" names no joint at ", entry.dump());
                return nullptr;
            }
            if (std::string_view(key) == "paths")
            {
                mask->Set(joint, true);
            }
            else
            {
                mask->IncludeSubtree(*skeleton, joint);
            }
            // For a subtree only the path of its top joint is stored, so m_paths can name fewer
            // joints than the flags include.
            mask->m_paths.push_back(entry.get<std::string>());
        }
    }
    return mask;
}

void BodyMask::IncludeSubtree(const Skeleton& a_skeleton, int a_joint, bool a_included)
{
    if (a_joint < 0 || a_joint >= a_skeleton.JointCount())
    {
        return;
    }
    // A mask that is too short grows to the skeleton's size with the new joints excluded;
    // otherwise Set would drop them silently.
    if (JointCount() < a_skeleton.JointCount())
    {
        m_flags.resize(static_cast<std::size_t>(a_skeleton.JointCount()), 0);
    }
    // Parents come first, so one forward pass reaches the whole subtree.
    std::vector<std::uint8_t> inSubtree(static_cast<std::size_t>(a_skeleton.JointCount()), 0);
    inSubtree[static_cast<std::size_t>(a_joint)] = 1;
    for (int j = a_joint; j < a_skeleton.JointCount(); ++j)
    {
        const int parent = a_skeleton.JointAt(j).parent;
        // The top joint is tested by index because its own parent is not marked. With parents -1,
        // 0, 1, 0 and a_joint = 1, joints 1 and 2 are set and joint 3 is left alone. Joints
        // outside the subtree keep their flags.
        if (j == a_joint || (parent >= 0 && inSubtree[static_cast<std::size_t>(parent)] != 0))
        {
            inSubtree[static_cast<std::size_t>(j)] = 1;
            Set(j, a_included);
        }
    }
}

void BodyMask::Set(int a_joint, bool a_included)
{
    if (a_joint >= 0 && a_joint < JointCount())
    {
        m_flags[static_cast<std::size_t>(a_joint)] = a_included ? 1 : 0;
    }
}

}  // namespace engine
