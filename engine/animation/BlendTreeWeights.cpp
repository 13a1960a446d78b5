/*
 * Turns a parameter value into one weight per blend-tree child, by a search over sorted thresholds
 * in 1D and by comparing each child with every other in 2D. Neither function keeps state between
 * calls.
 */
#include "engine/animation/BlendTreeWeights.h"

#include <algorithm>
#include <cmath>

namespace engine
{

void BlendWeights1D(std::span<const float> a_thresholds, float a_x, std::span<float> a_weights)
{
    std::fill(a_weights.begin(), a_weights.end(), 0.0f);
    const std::size_t n = a_thresholds.size();
    if (n == 0)
    {
        return;
    }
    const float x = std::isfinite(a_x) ? a_x : 0.0f;
    if (x <= a_thresholds[0])
    {
        a_weights[0] = 1.0f;
        return;
    }
    // Thresholds 0, 2, 6 with x = 3 give t = 0.25 and weights 0, 0.75, 0.25. The strict comparison
    // passes over equal neighbours, so ascending thresholds never divide by a zero gap.
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        if (x < a_thresholds[i + 1])
        {
            const float t = (x - a_thresholds[i]) / (a_thresholds[i + 1] - a_thresholds[i]);
            a_weights[i] = 1.0f - t;
            a_weights[i + 1] = t;
            return;
        }
    }
    a_weights[n - 1] = 1.0f;
}

void BlendWeights2D(std::span<const Vec2> a_positions, Vec2 a_p, std::span<float> a_weights)
{
    const std::size_t n = a_positions.size();
    const Vec2 p{std::isfinite(a_p.x) ? a_p.x : 0.0f, std::isfinite(a_p.y) ? a_p.y : 0.0f};
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
    {
        float h = 1.0f;
        const Vec2 pi = a_positions[i];
        const Vec2 toP{p.x - pi.x, p.y - pi.y};
        for (std::size_t j = 0; j < n && h > 0.0f; ++j)
        {
            if (j == i)
            {
                continue;
            }
            const Vec2 edge{a_positions[j].x - pi.x, a_positions[j].y - pi.y};
            const float len2 = edge.x * edge.x + edge.y * edge.y;
            // How far p has moved from child i towards child j, as a fraction; the smallest
            // remainder over j wins. Children at (0,0) and (1,0) with p = (0.25,0) keep 0.75 and
            // 0.25. Positions must differ, since len2 divides.
            const float along = (toP.x * edge.x + toP.y * edge.y) / len2;
            h = std::min(h, std::clamp(1.0f - along, 0.0f, 1.0f));
        }
        a_weights[i] = h;
        sum += h;
    }
    if (sum > 0.0f)
    {
        for (float& w : a_weights)
        {
            w /= sum;
        }
    }
    else if (n > 0)
    {
        // Cannot happen with distinct positions (the nearest child always keeps some influence);
        // kept so that weights always sum to one.
        std::fill(a_weights.begin(), a_weights.end(), 0.0f);
        a_weights[0] = 1.0f;
    }
}

}  // namespace engine
