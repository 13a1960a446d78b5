#pragma once
// The standard humanoid bones. Ids 0..54 are stable: inertial blending walks them in id order and
// assets store them by number.

#include <cstdint>
#include <string_view>

namespace engine
{

enum class EHumanBone : std::int32_t
{
    Hips = 0,
    Spine = 1,
    Chest = 2,
    UpperChest = 3,
    Neck = 4,
    Head = 5,
    LeftEye = 6,
    RightEye = 7,
    Jaw = 8,
    LeftShoulder = 9,
    LeftUpperArm = 10,
    LeftLowerArm = 11,
    LeftHand = 12,
    RightShoulder = 13,
    RightUpperArm = 14,
    RightLowerArm = 15,
    RightHand = 16,
    LeftUpperLeg = 17,
    LeftLowerLeg = 18,
    LeftFoot = 19,
    LeftToes = 20,
    RightUpperLeg = 21,
    RightLowerLeg = 22,
    RightFoot = 23,
    RightToes = 24,
    // Fingers: three phalanges each, proximal first; left hand then right hand.
    LeftThumbProximal = 25,
    LeftThumbIntermediate = 26,
    LeftThumbDistal = 27,
    LeftIndexProximal = 28,
    LeftIndexIntermediate = 29,
    LeftIndexDistal = 30,
    LeftMiddleProximal = 31,
    LeftMiddleIntermediate = 32,
    LeftMiddleDistal = 33,
    LeftRingProximal = 34,
    LeftRingIntermediate = 35,
    LeftRingDistal = 36,
    LeftLittleProximal = 37,
    LeftLittleIntermediate = 38,
    LeftLittleDistal = 39,
    RightThumbProximal = 40,
    RightThumbIntermediate = 41,
    RightThumbDistal = 42,
    RightIndexProximal = 43,
    RightIndexIntermediate = 44,
    RightIndexDistal = 45,
    RightMiddleProximal = 46,
    RightMiddleIntermediate = 47,
    RightMiddleDistal = 48,
    RightRingProximal = 49,
    RightRingIntermediate = 50,
    RightRingDistal = 51,
    RightLittleProximal = 52,
    RightLittleIntermediate = 53,
    RightLittleDistal = 54,
};

inline constexpr int k_humanBoneCount = 55;

// Coarse body parts that gameplay asks for (target matching, body-part tracks). Each resolves to one
// humanoid bone; Root is the root-motion frame itself and has no bone.
enum class EBodyPart : std::int32_t
{
    Root = 0,
    Hips = 1,
    Spine = 2,
    Chest = 3,
    Head = 4,
    LeftHand = 5,
    RightHand = 6,
    LeftFoot = 7,
    RightFoot = 8,
};

inline constexpr int k_bodyPartCount = 9;

// The humanoid bone a body part stands for; Hips for Root (callers treat Root separately).
EHumanBone BodyPartBone(EBodyPart a_part);
// "Hips", "LeftUpperArm", ...; empty for an id out of range.
std::string_view HumanBoneName(EHumanBone a_bone);
std::string_view BodyPartName(EBodyPart a_part);

}  // namespace engine
