#pragma once
// Set operations on tag sets, as gameplay code writes them.

#include "animation/records/EGenericTags.h"
#include "animation/records/ETags.h"
#include "animation/records/EUserTags.h"

namespace Orvo
{

class Tags
{
public:
    template <FlagEnum T>
    static constexpr T SetTag(T _source, T _tag)
    {
        return _source | _tag;
    }
    template <FlagEnum T>
    static constexpr T UnsetTag(T _source, T _tag)
    {
        return _source & ~_tag;
    }
    // Every bit of _tag is in _source; an empty _tag is always present.
    template <FlagEnum T>
    static constexpr bool HasTags(T _source, T _tag)
    {
        return (_source & _tag) == _tag;
    }
    template <FlagEnum T>
    static constexpr T ToggleTag(T _source, T _tag)
    {
        return _source ^ _tag;
    }
};

}  // namespace Orvo
