#pragma once
// A baked animation database as it travels between the baker, the file and the runtime: the
// runtime's OrvoAnimData plus what the file keeps beside it (where each clip asset lives, the
// pose-use counts of an optional pose mask).
//
// File format (all little-endian):
//   header, 32 bytes: magic "ORVOADB\0", u32 version, u32 section count, u64 file size,
//                     u32 CRC-32 of every byte after the header, u32 reserved (0)
//   section table:    per section u32 id, u32 reserved (0), u64 offset, u64 size
//   sections:         Meta, Names, Clips, Poses, Records, IdleSets, Calibration, FootSteps,
//                     Events, PoseMask (ids 1..10, each at most once; Meta, Clips, Poses and
//                     Calibration are required)
// Clips are stored by reference: name, asset path (relative to the database file), length, frame
// rate and count, looping and mirrored flags. The loader hands each reference to a resolver; the
// default resolver makes a timed clip of the stored length and looping flag, which is all the
// search and the slot bookkeeping read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/records/OrvoAnimData.h"

namespace Orvo
{

inline constexpr char k_databaseMagic[8] = {'O', 'R', 'V', 'O', 'A', 'D', 'B', '\0'};
inline constexpr std::uint32_t k_databaseVersion = 1;
inline constexpr std::size_t k_databaseHeaderSize = 32;
inline constexpr std::size_t k_sectionEntrySize = 24;
inline constexpr std::uint32_t k_databaseSectionCount = 10;  // section ids run from 1 to this

enum class ESection : std::uint32_t
{
    Meta = 1,
    Names = 2,
    Clips = 3,
    Poses = 4,
    Records = 5,
    IdleSets = 6,
    Calibration = 7,
    FootSteps = 8,
    Events = 9,
    PoseMask = 10,
};

struct ClipReference
{
    std::string name;
    std::string path;     // clip asset, relative to the database file; may be empty
    float length = 0.0f;  // seconds
    float frameRate = 30.0f;
    std::int32_t frameCount = 0;
    bool looping = false;
    bool mirrored = false;  // the asset is the source clip, to be played mirrored left to right
    bool operator==(const ClipReference&) const = default;
};

struct AnimDatabase
{
    std::shared_ptr<OrvoAnimData> data = std::make_shared<OrvoAnimData>();
    std::vector<ClipReference> clips;           // parallel to data->Clips
    std::vector<std::int32_t> poseUtilisation;  // optional pose mask: one use count per pose, or empty
};

}  // namespace Orvo
