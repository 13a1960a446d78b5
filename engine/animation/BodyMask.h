#pragma once
// Which joints a layer affects: one include flag per joint of a skeleton. Built from joint paths
// ("joint_Root/Hips/Spine") so that an authored mask survives joint reordering; the paths are kept
// for code that looks the same transforms up in the scene.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/animation/Skeleton.h"

namespace engine
{

class BodyMask
{
public:
    BodyMask() = default;
    // A mask over a_jointCount joints, all included or all excluded.
    explicit BodyMask(int a_jointCount, bool a_included = false);

    // Includes exactly the joints named by a_paths. A path that names no joint is one warning line
    // and is skipped.
    static BodyMask FromPaths(const Skeleton& a_skeleton, std::span<const std::string> a_paths);
    // Reads a mask file (JSON): {"skeleton": "<skeleton file, relative to the mask file>",
    // "paths": ["joint_Root/Hips", ...], "subtrees": ["joint_Root/Hips/Spine", ...]}; "subtrees"
    // includes each named joint and everything below it. Null with the reason in a_error.
    static std::shared_ptr<BodyMask> ReadFile(const std::filesystem::path& a_path, std::string& a_error);

    // Includes a_joint and every joint below it.
    void IncludeSubtree(const Skeleton& a_skeleton, int a_joint, bool a_included = true);

    int JointCount() const { return static_cast<int>(m_flags.size()); }
    // False for joints outside the mask's range.
    bool Includes(int a_joint) const
    {
        return a_joint >= 0 && a_joint < JointCount() && m_flags[static_cast<std::size_t>(a_joint)] != 0;
    }
    void Set(int a_joint, bool a_included);
    std::span<const std::uint8_t> Flags() const { return m_flags; }
    // The paths given to FromPaths that were found, in the given order.
    std::span<const std::string> Paths() const { return m_paths; }

private:
    std::vector<std::uint8_t> m_flags;
    std::vector<std::string> m_paths;
};

}  // namespace engine
