#pragma once
// An authored curve: keys of (time, value), evaluated piecewise linearly between them and held
// flat before the first key and after the last. An empty curve evaluates to 0.
//
// Scene-file form (a record): {"keys": [[0, 0], [1, 1]]}. Keys are kept in the order given;
// Evaluate expects them sorted by time (a key earlier than its predecessor is skipped over).

#include <vector>

#include "engine/core/Mathf.h"
#include "engine/core/Vec2.h"
#include "engine/scene/FieldList.h"

namespace engine
{

struct Curve
{
    std::vector<Vec2> keys;  // x = time, y = value

    // The straight line from (0, 0) to (1, 1).
    static Curve Linear01() { return Curve{{Vec2(0.0f, 0.0f), Vec2(1.0f, 1.0f)}}; }

    float Evaluate(float a_time) const
    {
        if (keys.empty())
        {
            return 0.0f;
        }
        if (a_time <= keys.front().x)
        {
            return keys.front().y;
        }
        for (std::size_t i = 1; i < keys.size(); ++i)
        {
            const Vec2& a = keys[i - 1];
            const Vec2& b = keys[i];
            if (a_time <= b.x)
            {
                const float span = b.x - a.x;
                return span > 0.0f ? LerpUnclamped(a.y, b.y, (a_time - a.x) / span) : b.y;
            }
        }
        return keys.back().y;
    }

    static void DescribeFields(RecordFields<Curve>& a_fields) { a_fields.Add("keys", &Curve::keys); }
};

}  // namespace engine
