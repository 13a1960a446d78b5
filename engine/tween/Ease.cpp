/*
 * Turns linear progress into eased progress with one stateless formula per curve, each running
 * from 0 at the start to 1 at the end, within float rounding.
 */
#include "engine/tween/Ease.h"

#include <cmath>

#include "engine/core/Mathf.h"

namespace engine
{

float Ease(EEase a_ease, float a_t)
{
    // NaN becomes 0 and other input is clamped, so the curves below only see 0 to 1.
    const float t = std::isnan(a_t) ? 0.0f : Clamp01(a_t);
    switch (a_ease)
    {
        case EEase::Linear:
            return t;
        case EEase::InQuad:
            return t * t;
        case EEase::OutQuad:
            return t * (2.0f - t);
        case EEase::InOutQuad:
            return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
        case EEase::InCubic:
            return t * t * t;
        case EEase::OutCubic:
        {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case EEase::InOutCubic:
        {
            const float u = 1.0f - t;
            // Both halves give 0.5 at t = 0.5 (4 * 0.125), so the curve has no jump there.
            return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
        }
        case EEase::InSine:
            return 1.0f - std::cos(t * k_pi * 0.5f);
        case EEase::OutSine:
            return std::sin(t * k_pi * 0.5f);
        case EEase::InOutSine:
            return 0.5f * (1.0f - std::cos(t * k_pi));
        case EEase::OutBack:
        {
            // The common overshoot of about 10 %.
            constexpr float k_overshoot = 1.70158f;
            const float u = t - 1.0f;
            // Passes 1 on the way, peaking near 1.1 at t = 0.58, so callers must accept results
            // above 1.
            return 1.0f + u * u * ((k_overshoot + 1.0f) * u + k_overshoot);
        }
    }
    // A value matching no case falls back to linear, still clamped.
    return t;
}

}  // namespace engine
