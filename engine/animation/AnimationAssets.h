#pragma once
// Our binary clip and skeleton files.
//
// Layout (all little-endian): a 4-byte magic ("OVCL" clips, "OVSK" skeletons), a u32 format
// version, then the payload described in AnimationAssets.cpp. Strings are a u32 byte count and
// the bytes. Readers validate everything (counts against the bytes left, indices, finite values,
// unit rotations, nothing after the payload) before building the object, so a bad or truncated
// file yields one clear error naming the file and the problem, never a crash.
//
// Writers write a temporary file beside the target and rename it over the target, so a crash
// never leaves half a file.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/animation/Clip.h"
#include "engine/animation/Skeleton.h"

namespace engine
{

class AnimationAssets
{
public:
    static constexpr std::uint32_t k_version = 1;

    // Null with the reason in a_error (no log line): the form the asset registry wants.
    static std::shared_ptr<Clip> ReadClip(const std::filesystem::path& a_path, std::string& a_error);
    static std::shared_ptr<Skeleton> ReadSkeleton(const std::filesystem::path& a_path, std::string& a_error);
    // The same with the reason as one error line.
    static std::shared_ptr<Clip> LoadClip(const std::filesystem::path& a_path);
    static std::shared_ptr<Skeleton> LoadSkeleton(const std::filesystem::path& a_path);

    // From bytes already in memory; a_error gets the reason (without a file name).
    static std::shared_ptr<Clip> ParseClip(std::span<const std::uint8_t> a_bytes, std::string& a_error);
    static std::shared_ptr<Skeleton> ParseSkeleton(std::span<const std::uint8_t> a_bytes,
                                                   std::string& a_error);
    static std::vector<std::uint8_t> SerializeClip(const Clip& a_clip);
    static std::vector<std::uint8_t> SerializeSkeleton(const Skeleton& a_skeleton);

    // False with one error line when the file cannot be written.
    static bool WriteClip(const Clip& a_clip, const std::filesystem::path& a_path);
    static bool WriteSkeleton(const Skeleton& a_skeleton, const std::filesystem::path& a_path);
};

}  // namespace engine
