#pragma once
// The kind of animation a pose comes from; AnimId indexes the record array of that kind.

#include <cstdint>

namespace Orvo
{

enum class EOrvoAnimtype : std::int32_t
{
    Composite = 0,     // OrvoAnimData::Composites
    IdleSet = 1,       // played like a single clip through PrimaryClipId
    BlendSpace = 2,    // OrvoAnimData::BlendSpaces
    Clip = 3,          // OrvoAnimData::ClipsData
    BlendClip = 4,     // OrvoAnimData::BlendClips
    Sequence = 5,      // no array in the database
    BlendSpace1D = 6,  // no array in the database
};

}  // namespace Orvo
