/*
 * Turns bone and body-part values into names, and body parts into the bones that stand for them.
 * Constant tables indexed by the enum value hold the data, and each lookup checks the range before
 * reading.
 */
#include "engine/animation/HumanBone.h"

#include <array>

namespace engine
{
namespace
{

// Matched to EHumanBone by position, so a new bone needs its name at the same place. The array
// size rejects too many names but not too few, which would leave empty views at the end.
constexpr std::array<std::string_view, k_humanBoneCount> k_boneNames = {
    "Hips",
    "Spine",
    "Chest",
    "UpperChest",
    "Neck",
    "Head",
    "LeftEye",
    "RightEye",
    "Jaw",
    "LeftShoulder",
    "LeftUpperArm",
    "LeftLowerArm",
    "LeftHand",
    "RightShoulder",
    "RightUpperArm",
    "RightLowerArm",
    "RightHand",
    "LeftUpperLeg",
    "LeftLowerLeg",
    "LeftFoot",
    "LeftToes",
    "RightUpperLeg",
    "RightLowerLeg",
    "RightFoot",
    "RightToes",
    "LeftThumbProximal",
    "LeftThumbIntermediate",
    "LeftThumbDistal",
    "LeftIndexProximal",
    "LeftIndexIntermediate",
    "LeftIndexDistal",
    "LeftMiddleProximal",
    "LeftMiddleIntermediate",
    "LeftMiddleDistal",
    "LeftRingProximal",
    "LeftRingIntermediate",
    "LeftRingDistal",
    "LeftLittleProximal",
    "LeftLittleIntermediate",
    "LeftLittleDistal",
    "RightThumbProximal",
    "RightThumbIntermediate",
    "RightThumbDistal",
    "RightIndexProximal",
    "RightIndexIntermediate",
    "RightIndexDistal",
    "RightMiddleProximal",
    "RightMiddleIntermediate",
    "RightMiddleDistal",
    "RightRingProximal",
    "RightRingIntermediate",
    "RightRingDistal",
    "RightLittleProximal",
    "RightLittleIntermediate",
    "RightLittleDistal",
};

constexpr std::array<std::string_view, k_bodyPartCount> k_partNames = {
    "Root", "Hips", "Spine", "Chest", "Head", "LeftHand", "RightHand", "LeftFoot", "RightFoot",
};

// Parallel to k_partNames: entry 5 is the left hand in both. "Root" shares Hips with entry 1.
constexpr std::array<EHumanBone, k_bodyPartCount> k_partBones = {
    EHumanBone::Hips,      EHumanBone::Hips,     EHumanBone::Spine,
    EHumanBone::Chest,     EHumanBone::Head,     EHumanBone::LeftHand,
    EHumanBone::RightHand, EHumanBone::LeftFoot, EHumanBone::RightFoot,
};

}  // namespace

// An out-of-range part gives Hips, which callers cannot tell from a valid result.
EHumanBone BodyPartBone(EBodyPart a_part)
{
    const int i = static_cast<int>(a_part);
    return i >= 0 && i < k_bodyPartCount ? k_partBones[static_cast<std::size_t>(i)] : EHumanBone::Hips;
}

// An out-of-range value gives an empty view; other views point at string literals and stay valid
// for the whole run.
std::string_view HumanBoneName(EHumanBone a_bone)
{
    const int i = static_cast<int>(a_bone);
    return i >= 0 && i < k_humanBoneCount ? k_boneNames[static_cast<std::size_t>(i)] : std::string_view{};
}

std::string_view BodyPartName(EBodyPart a_part)
{
    const int i = static_cast<int>(a_part);
    return i >= 0 && i < k_bodyPartCount ? k_partNames[static_cast<std::size_t>(i)] : std::string_view{};
}

}  // namespace engine
