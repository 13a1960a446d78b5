/*
 * Plain value arithmetic on two floats: operators return new vectors, and the compound forms
 * assign the result of the plain ones. Lengths are built on SqrLength, which needs no square root
 * and so suits comparisons.
 */
#pragma once
// 2-component float vector (screen points, stick values, ground-plane directions).

#include <cmath>

namespace engine
{

struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float a_x, float a_y) : x(a_x), y(a_y) {}

    static constexpr Vec2 Zero() { return {0.0f, 0.0f}; }
    static constexpr Vec2 One() { return {1.0f, 1.0f}; }

    constexpr Vec2 operator+(Vec2 a_o) const { return {x + a_o.x, y + a_o.y}; }
    constexpr Vec2 operator-(Vec2 a_o) const { return {x - a_o.x, y - a_o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float a_s) const { return {x * a_s, y * a_s}; }
    constexpr Vec2 operator/(float a_s) const { return {x / a_s, y / a_s}; }
    constexpr Vec2& operator+=(Vec2 a_o) { return *this = *this + a_o; }
    constexpr Vec2& operator-=(Vec2 a_o) { return *this = *this - a_o; }
    constexpr Vec2& operator*=(float a_s) { return *this = *this * a_s; }
    // Exact comparison without tolerance: 0 equals -0, and a NaN component makes vectors unequal.
    constexpr bool operator==(const Vec2&) const = default;

    constexpr float SqrLength() const { return x * x + y * y; }
    float Length() const { return std::sqrt(SqrLength()); }
    // Unit vector, or zero for a (near-)zero vector.
    Vec2 Normalized() const
    {
        const float len = Length();
        // The cut-off avoids dividing by zero or blowing up rounding noise into a direction.
        return len > 1e-5f ? *this / len : Zero();
    }
};

constexpr Vec2 operator*(float a_s, Vec2 a_v) { return a_v * a_s; }
constexpr float Dot(Vec2 a_a, Vec2 a_b) { return a_a.x * a_b.x + a_a.y * a_b.y; }
inline float Distance(Vec2 a_a, Vec2 a_b) { return (a_a - a_b).Length(); }
// Values of a_t outside 0 to 1 extrapolate: from 0 to 10, 1.5 gives 15.
constexpr Vec2 LerpUnclamped(Vec2 a_a, Vec2 a_b, float a_t) { return a_a + (a_b - a_a) * a_t; }
constexpr Vec2 Lerp(Vec2 a_a, Vec2 a_b, float a_t)
{
    return LerpUnclamped(a_a, a_b, a_t < 0.0f ? 0.0f : (a_t > 1.0f ? 1.0f : a_t));
}
// The vector shortened to at most a_max.
inline Vec2 ClampMagnitude(Vec2 a_v, float a_max)
{
    const float sq = a_v.SqrLength();
    // Comparing squares skips the root for short vectors, and a zero vector is never divided. For
    // (3, 4) and a_max 2, 25 > 4 scales by 2/5 to (1.2, 1.6).
    return sq > a_max * a_max ? a_v * (a_max / std::sqrt(sq)) : a_v;
}

}  // namespace engine
