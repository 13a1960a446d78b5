#pragma once
// Weights of a blend tree's children for a parameter value. Both write one weight per child
// (a_weights.size() == child count), summing to one; non-finite parameters count as 0.

#include <span>

#include "engine/core/Vec2.h"

namespace engine
{

// 1D: children at ascending thresholds; piecewise linear between the two around a_x, the end
// child alone outside the range.
void BlendWeights1D(std::span<const float> a_thresholds, float a_x, std::span<float> a_weights);

// 2D freeform (gradient bands): a child's influence falls from 1 at its own position to 0 at the
// position of every other child along the line between them; normalised. At a child's position
// that child alone plays.
void BlendWeights2D(std::span<const Vec2> a_positions, Vec2 a_p, std::span<float> a_weights);

}  // namespace engine
