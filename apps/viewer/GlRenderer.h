#pragma once
// The viewer's OpenGL 3.3 core drawing: lit boxes, spheres, cylinders and capsules in a flat
// colour (or glowing in it, for emissive lenses and lamps), translucent shapes drawn after the
// opaque ones, and coloured lines. World units are metres, left-handed as the engine's (see Mat4).
//
// Use: Init once with a current GL context; per frame BeginFrame, any number of shape and line
// calls, EndFrame (draws the queued translucent shapes and the lines). Everything is owned here
// and released by Shutdown (the context must still be current). Main (GL) thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "apps/viewer/Mat4.h"
#include "engine/core/Vec3.h"
#include "engine/render/Color.h"

namespace orvoviewer
{

class GlRenderer
{
public:
    GlRenderer() = default;
    ~GlRenderer() = default;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders and uploads the unit meshes; false with the reason in a_why.
    bool Init(std::string& a_why);
    void Shutdown();

    void BeginFrame(int a_width, int a_height, const Mat4& a_view, const Mat4& a_projection,
                    const engine::Color& a_clear);
    // Unit cube (-0.5..0.5) under a_model.
    void Box(const Mat4& a_model, const engine::Color& a_colour, bool a_emissive = false);
    void Sphere(const engine::Vec3& a_centre, float a_radius, const engine::Color& a_colour,
                bool a_emissive = false);
    // A cylinder of radius a_radius between two points (no caps).
    void Cylinder(const engine::Vec3& a_a, const engine::Vec3& a_b, float a_radius, const engine::Color& a_colour);
    // A capsule whose tip spheres are centred at a_a and a_b.
    void Capsule(const engine::Vec3& a_a, const engine::Vec3& a_b, float a_radius, const engine::Color& a_colour);
    // Shapes whose colour alpha is below 1 are queued and drawn after the opaque ones, in call
    // order, without writing depth.

    void Line(const engine::Vec3& a_a, const engine::Vec3& a_b, const engine::Color& a_colour);
    // Lines drawn over everything (no depth test): the inspector's trajectories.
    void OverlayLine(const engine::Vec3& a_a, const engine::Vec3& a_b, const engine::Color& a_colour);
    void EndFrame();

    // The framebuffer's pixels, RGB, top row first.
    std::vector<std::uint8_t> ReadPixels(int a_width, int a_height) const;

private:
    struct Mesh
    {
        unsigned vao = 0;
        unsigned vbo = 0;
        unsigned ibo = 0;
        int indices = 0;
    };
    struct Queued
    {
        const Mesh* mesh;
        Mat4 model;
        engine::Color colour;
        bool emissive;
    };
    struct LineVertex
    {
        float x, y, z;
        float r, g, b, a;
    };

    void Draw(const Mesh& a_mesh, const Mat4& a_model, const engine::Color& a_colour, bool a_emissive);
    void Submit(const Mesh& a_mesh, const Mat4& a_model, const engine::Color& a_colour, bool a_emissive);
    void FlushLines(std::vector<LineVertex>& a_lines, bool a_depthTest);
    static Mesh Upload(const std::vector<float>& a_vertices, const std::vector<std::uint32_t>& a_indices);

    unsigned m_litProgram = 0;
    unsigned m_lineProgram = 0;
    int m_uMvp = -1;
    int m_uModel = -1;
    int m_uColour = -1;
    int m_uEmissive = -1;
    int m_uLineViewProjection = -1;
    Mesh m_cube;
    Mesh m_sphere;
    Mesh m_cylinder;
    unsigned m_lineVao = 0;
    unsigned m_lineVbo = 0;
    Mat4 m_viewProjection;
    std::vector<Queued> m_translucent;
    std::vector<LineVertex> m_lines;
    std::vector<LineVertex> m_overlayLines;
};

}  // namespace orvoviewer
