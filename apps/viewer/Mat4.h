#pragma once
// A 4x4 float matrix for the viewer's drawing, column-major as OpenGL takes it (m[column][row]).
//
// The world is left-handed (x right, y up, z forward); OpenGL's clip space expects a right-handed
// view. LookAt therefore mirrors z before the usual right-handed look-at, so the picture is not
// mirrored; triangle winding flips with it, which is why the renderer draws without culling.

#include <cmath>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"

namespace orvoviewer
{

struct Mat4
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    const float* Data() const { return &m[0][0]; }

    Mat4 operator*(const Mat4& a_o) const
    {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
        {
            for (int row = 0; row < 4; ++row)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    sum += m[k][row] * a_o.m[c][k];
                }
                r.m[c][row] = sum;
            }
        }
        return r;
    }

    // a_v as a point (w = 1); returns the homogeneous w in a_w.
    engine::Vec3 Transform(const engine::Vec3& a_v, float& a_w) const
    {
        const float x = m[0][0] * a_v.x + m[1][0] * a_v.y + m[2][0] * a_v.z + m[3][0];
        const float y = m[0][1] * a_v.x + m[1][1] * a_v.y + m[2][1] * a_v.z + m[3][1];
        const float z = m[0][2] * a_v.x + m[1][2] * a_v.y + m[2][2] * a_v.z + m[3][2];
        a_w = m[0][3] * a_v.x + m[1][3] * a_v.y + m[2][3] * a_v.z + m[3][3];
        return {x, y, z};
    }

    // Translation, rotation, then a non-uniform scale (applied first).
    static Mat4 Trs(const engine::Vec3& a_t, const engine::Quat& a_r, const engine::Vec3& a_s)
    {
        const engine::Vec3 x = a_r * engine::Vec3(a_s.x, 0.0f, 0.0f);
        const engine::Vec3 y = a_r * engine::Vec3(0.0f, a_s.y, 0.0f);
        const engine::Vec3 z = a_r * engine::Vec3(0.0f, 0.0f, a_s.z);
        Mat4 r;
        r.m[0][0] = x.x, r.m[0][1] = x.y, r.m[0][2] = x.z;
        r.m[1][0] = y.x, r.m[1][1] = y.y, r.m[1][2] = y.z;
        r.m[2][0] = z.x, r.m[2][1] = z.y, r.m[2][2] = z.z;
        r.m[3][0] = a_t.x, r.m[3][1] = a_t.y, r.m[3][2] = a_t.z;
        return r;
    }

    // a_fovY in degrees; a_aspect width over height.
    static Mat4 Perspective(float a_fovY, float a_aspect, float a_near, float a_far)
    {
        const float f = 1.0f / std::tan(0.5f * a_fovY * 3.14159265f / 180.0f);
        Mat4 r;
        r.m[0][0] = f / a_aspect;
        r.m[1][1] = f;
        r.m[2][2] = (a_far + a_near) / (a_near - a_far);
        r.m[2][3] = -1.0f;
        r.m[3][2] = 2.0f * a_far * a_near / (a_near - a_far);
        r.m[3][3] = 0.0f;
        return r;
    }

    // Moves the picture sideways by a_ndc (clip-space x units, 2 = the width) without turning the
    // view: the followed point stays in the middle of what a side panel leaves free.
    Mat4 ShiftedX(float a_ndc) const
    {
        Mat4 r = *this;
        r.m[2][0] -= a_ndc;
        return r;
    }

    // World (left-handed) to view space; see the header comment.
    static Mat4 LookAt(const engine::Vec3& a_eye, const engine::Vec3& a_target, const engine::Vec3& a_up)
    {
        const auto mirror = [](const engine::Vec3& a_v) { return engine::Vec3(a_v.x, a_v.y, -a_v.z); };
        const engine::Vec3 eye = mirror(a_eye);
        const engine::Vec3 f = (mirror(a_target) - eye).Normalized();
        const engine::Vec3 s = engine::Cross(f, mirror(a_up)).Normalized();
        const engine::Vec3 u = engine::Cross(s, f);
        Mat4 r;
        r.m[0][0] = s.x, r.m[1][0] = s.y, r.m[2][0] = s.z;
        r.m[0][1] = u.x, r.m[1][1] = u.y, r.m[2][1] = u.z;
        r.m[0][2] = -f.x, r.m[1][2] = -f.y, r.m[2][2] = -f.z;
        r.m[3][0] = -engine::Dot(s, eye);
        r.m[3][1] = -engine::Dot(u, eye);
        r.m[3][2] = engine::Dot(f, eye);
        Mat4 flip;
        flip.m[2][2] = -1.0f;
        return r * flip;
    }
};

}  // namespace orvoviewer
