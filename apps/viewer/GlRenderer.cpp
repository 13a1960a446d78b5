/*
 * Draws simple lit shapes and coloured lines through OpenGL. Init builds two shader programs,
 * three unit meshes and a reusable line buffer; the shape calls only scale, turn and place those
 * meshes. Between BeginFrame and EndFrame, opaque shapes are drawn at once, while translucent
 * shapes and lines wait in queues. EndFrame then draws depth-tested lines, translucent shapes and
 * overlay lines in that order. All of it, Shutdown included, needs the GL context to be current.
 */
#include "apps/viewer/GlRenderer.h"

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <utility>

// This has to be defined before the include, or the header does not declare the shader and buffer
// functions used below.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL2/SDL_opengl.h>

namespace orvoviewer
{

namespace
{
constexpr float k_pi = 3.14159265f;

// The normal goes through the model matrix itself, not its inverse transpose. That holds for scale
// followed by rotation on these meshes: a cube normal is stretched along its own axis, and the
// sphere and cylinder are scaled evenly across their normals. The fragment shader restores unit
// length.
const char* const k_litVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uMvp;
uniform mat4 uModel;
out vec3 vNormal;
void main()
{
    vNormal = mat3(uModel) * aNormal;
    gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// A key light from above and behind the default camera plus sky/ground ambient: enough to read
// shapes, nothing more. Emissive shapes ignore the light so lit lenses read as glowing.
const char* const k_litFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColour;
uniform float uEmissive;
out vec4 oColour;
void main()
{
    vec3 n = normalize(vNormal);
    vec3 light = normalize(vec3(0.4, 1.0, -0.3));
    float diffuse = max(dot(n, light), 0.0);
    float ambient = mix(0.25, 0.45, 0.5 + 0.5 * n.y);
    vec3 lit = uColour.rgb * (ambient + 0.65 * diffuse);
    oColour = vec4(mix(lit, uColour.rgb, uEmissive), uColour.a);
}
)";

// Line points are already in world space, so there is no model matrix. Colour belongs to each
// vertex, which lets one draw call hold lines of many colours.
const char* const k_lineVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 uViewProjection;
out vec4 vColour;
void main()
{
    vColour = aColour;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* const k_lineFragment = R"(#version 330 core
in vec4 vColour;
out vec4 oColour;
void main() { oColour = vColour; }
)";

// Returns 0, which GL never uses for a real shader, and fills a_why with the driver's log, cut to
// fit the buffer. On success the caller must delete the shader.
GLuint Compile(GLenum a_type, const char* a_source, std::string& a_why)
{
    const GLuint shader = glCreateShader(a_type);
    glShaderSource(shader, 1, &a_source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0)
    {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        a_why = std::string("shader does not compile: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint Link(const char* a_vertex, const char* a_fragment, std::string& a_why)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, a_vertex, a_why);
    // The fragment shader is not compiled after a vertex failure, so a_why keeps the first error.
    // Both failures end in fs being 0, and glDeleteShader ignores a vs of 0.
    const GLuint fs = vs != 0 ? Compile(GL_FRAGMENT_SHADER, a_fragment, a_why) : 0;
    if (fs == 0)
    {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Shaders still attached are only marked for deletion; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0)
    {
        char log[512] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        a_why = std::string("shader program does not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void Push(std::vector<float>& a_v, const engine::Vec3& a_p, const engine::Vec3& a_n)
{
    // Six floats per vertex, position then normal. The stride in Upload and the divisions by 6 in
    // Init depend on this layout.
    a_v.insert(a_v.end(), {a_p.x, a_p.y, a_p.z, a_n.x, a_n.y, a_n.z});
}

// The transform that stretches the unit cylinder from a_a to a_b with radius a_radius.
Mat4 SegmentBasis(const engine::Vec3& a_a, const engine::Vec3& a_b, float a_radius)
{
    const engine::Vec3 axis = a_b - a_a;
    const float length = axis.Length();
    // Ends that coincide have no direction, so up is used instead of dividing by zero. As an
    // example, (0,0,0) to (0,2,0) with radius 0.5 gives the centre (0,1,0) and the scale (0.5, 2,
    // 0.5), which stretches the unit height to 2.
    const engine::Vec3 up = length > 1e-6f ? axis / length : engine::Vec3::Up();
    const engine::Quat rotation = engine::Quat::FromToRotation(engine::Vec3::Up(), up);
    return Mat4::Trs((a_a + a_b) * 0.5f, rotation, {a_radius, length, a_radius});
}
}  // namespace

GlRenderer::Mesh GlRenderer::Upload(const std::vector<float>& a_vertices, const std::vector<std::uint32_t>& a_indices)
{
    Mesh mesh;
    glGenVertexArrays(1, &mesh.vao);
    glBindVertexArray(mesh.vao);
    glGenBuffers(1, &mesh.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(a_vertices.size() * sizeof(float)), a_vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &mesh.ibo);
    // The vertex array records the index buffer binding, so this must happen while mesh.vao is
    // bound. Draw can then bind the vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(a_indices.size() * sizeof(std::uint32_t)),
                 a_indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Locations 0 and 1 match the layout in the lit vertex shader. Each call also captures the
    // bound vertex buffer, so the data must be bound by now.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    // Unbinding stops later index buffer binds from changing this mesh.
    glBindVertexArray(0);
    mesh.indices = static_cast<int>(a_indices.size());
    return mesh;
}

bool GlRenderer::Init(std::string& a_why)
{
    m_litProgram = Link(k_litVertex, k_litFragment, a_why);
    // The second program is linked only if the first succeeded, so one test for 0 covers both and
    // a_why still names the real cause.
    m_lineProgram = m_litProgram != 0 ? Link(k_lineVertex, k_lineFragment, a_why) : 0;
    if (m_lineProgram == 0)
    {
        return false;
    }
    m_uMvp = glGetUniformLocation(m_litProgram, "uMvp");
    m_uModel = glGetUniformLocation(m_litProgram, "uModel");
    m_uColour = glGetUniformLocation(m_litProgram, "uColour");
    m_uEmissive = glGetUniformLocation(m_litProgram, "uEmissive");
    m_uLineViewProjection = glGetUniformLocation(m_lineProgram, "uViewProjection");

    // Cube: four vertices per face so each face has its own normal.
    {
        std::vector<float> v;
        std::vector<std::uint32_t> idx;
        for (int axis = 0; axis < 3; ++axis)
        {
            for (int sign = -1; sign <= 1; sign += 2)
            {
                engine::Vec3 n;
                engine::Vec3 u;
                engine::Vec3 w;
                const float s = static_cast<float>(sign);
                if (axis == 0)
                {
                    n = {s, 0, 0}, u = {0, 1, 0}, w = {0, 0, 1};
                }
                else if (axis == 1)
                {
                    n = {0, s, 0}, u = {0, 0, 1}, w = {1, 0, 0};
                }
                else
                {
                    n = {0, 0, s}, u = {1, 0, 0}, w = {0, 1, 0};
                }
                // The index of this face's first vertex, so that the six indices below point at
                // its own four corners.
                const auto base = static_cast<std::uint32_t>(v.size() / 6);
                // The corners go round the face in order, and the half factor makes the cube run
                // from -0.5 to 0.5. For axis 0 and sign 1 the first corner is (0.5, -0.5, -0.5).
                for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
                {
                    Push(v, (n + u * a + w * b) * 0.5f, n);
                }
                idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        }
        m_cube = Upload(v, idx);
    }
    // Unit sphere.
    {
        constexpr int k_rings = 12;
        constexpr int k_segments = 20;
        std::vector<float> v;
        std::vector<std::uint32_t> idx;
        for (int r = 0; r <= k_rings; ++r)
        {
            const float phi = k_pi * static_cast<float>(r) / k_rings;
            // The <= repeats the first column at a full turn, giving 21 vertices per ring. The
            // index loop can then step to s + 1 without wrapping round.
            for (int s = 0; s <= k_segments; ++s)
            {
                const float theta = 2.0f * k_pi * static_cast<float>(s) / k_segments;
                const engine::Vec3 p(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
                // At radius 1 around the origin, a point is also its own normal.
                Push(v, p, p);
            }
        }
        for (int r = 0; r < k_rings; ++r)
        {
            for (int s = 0; s < k_segments; ++s)
            {
                // a lies on ring r and b directly below it on the next ring. For r = 1 and s = 0
                // they are 21 and 42, giving the triangles 21, 42, 22 and 22, 42, 43.
                const auto a = static_cast<std::uint32_t>(r * (k_segments + 1) + s);
                const auto b = a + k_segments + 1;
                idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
        }
        m_sphere = Upload(v, idx);
    }
    // Unit cylinder along Y from -0.5 to 0.5, radius 1, no caps (capsules cap it with spheres).
    {
        constexpr int k_segments = 20;
        std::vector<float> v;
        std::vector<std::uint32_t> idx;
        for (int s = 0; s <= k_segments; ++s)
        {
            const float theta = 2.0f * k_pi * static_cast<float>(s) / k_segments;
            const engine::Vec3 n(std::cos(theta), 0.0f, std::sin(theta));
            Push(v, n + engine::Vec3(0.0f, -0.5f, 0.0f), n);
            Push(v, n + engine::Vec3(0.0f, 0.5f, 0.0f), n);
        }
        for (int s = 0; s < k_segments; ++s)
        {
            // Vertices come in bottom and top pairs, so step s starts at 2s. Step 0 uses 0, 1, 2
            // and 2, 1, 3; the last uses up to 41, the final vertex of the 21 pairs.
            const auto a = static_cast<std::uint32_t>(2 * s);
            idx.insert(idx.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
        }
        m_cylinder = Upload(v, idx);
    }
    glGenVertexArrays(1, &m_lineVao);
    glBindVertexArray(m_lineVao);
    glGenBuffers(1, &m_lineVbo);
    // The buffer has no storage yet. The attribute pointers remember its name, so FlushLines can
    // refill it later without setting them again.
    glBindBuffer(GL_ARRAY_BUFFER, m_lineVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<const void*>(offsetof(LineVertex, r)));
    glBindVertexArray(0);
    return true;
}

void GlRenderer::Shutdown()
{
    // GL ignores the name 0 in its delete calls, so clearing the names afterwards makes a second
    // Shutdown harmless.
    for (Mesh* mesh : {&m_cube, &m_sphere, &m_cylinder})
    {
        glDeleteBuffers(1, &mesh->vbo);
        glDeleteBuffers(1, &mesh->ibo);
        glDeleteVertexArrays(1, &mesh->vao);
        *mesh = {};
    }
    glDeleteBuffers(1, &m_lineVbo);
    glDeleteVertexArrays(1, &m_lineVao);
    glDeleteProgram(m_litProgram);
    glDeleteProgram(m_lineProgram);
    m_lineVbo = m_lineVao = m_litProgram = m_lineProgram = 0;
}

void GlRenderer::BeginFrame(int a_width, int a_height, const Mat4& a_view, const Mat4& a_projection,
                            const engine::Color& a_clear)
{
    // The view is applied first, then the projection. Draw and FlushLines both use this product,
    // so it must be set before anything is drawn.
    m_viewProjection = a_projection * a_view;
    glViewport(0, 0, a_width, a_height);
    glClearColor(a_clear.r, a_clear.g, a_clear.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // Both sides of a triangle have to be drawn: the cube uses the same corner order for opposite
    // faces, so one of each pair is wound the other way as seen from outside.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Draw sets uniforms without binding a program, so opaque shapes rely on this one staying
    // bound until EndFrame.
    glUseProgram(m_litProgram);
    // Anything still queued from before this call is dropped.
    m_translucent.clear();
    m_lines.clear();
    m_overlayLines.clear();
}

void GlRenderer::Draw(const Mesh& a_mesh, const Mat4& a_model, const engine::Color& a_colour, bool a_emissive)
{
    const Mat4 mvp = m_viewProjection * a_model;
    glUniformMatrix4fv(m_uMvp, 1, GL_FALSE, mvp.Data());
    glUniformMatrix4fv(m_uModel, 1, GL_FALSE, a_model.Data());
    glUniform4f(m_uColour, a_colour.r, a_colour.g, a_colour.b, a_colour.a);
    glUniform1f(m_uEmissive, a_emissive ? 1.0f : 0.0f);
    glBindVertexArray(a_mesh.vao);
    glDrawElements(GL_TRIANGLES, a_mesh.indices, GL_UNSIGNED_INT, nullptr);
}

void GlRenderer::Submit(const Mesh& a_mesh, const Mat4& a_model, const engine::Color& a_colour, bool a_emissive)
{
    // Blending needs the opaque shapes behind to be in place, so anything with alpha below 1 waits
    // for EndFrame. The queue holds a pointer to the mesh, which must stay where it is until then.
    if (a_colour.a < 1.0f)
    {
        m_translucent.push_back({&a_mesh, a_model, a_colour, a_emissive});
        return;
    }
    Draw(a_mesh, a_model, a_colour, a_emissive);
}

void GlRenderer::Box(const Mat4& a_model, const engine::Color& a_colour, bool a_emissive)
{
    Submit(m_cube, a_model, a_colour, a_emissive);
}

void GlRenderer::Sphere(const engine::Vec3& a_centre, float a_radius, const engine::Color& a_colour, bool a_emissive)
{
    Submit(m_sphere, Mat4::Trs(a_centre, engine::Quat::Identity(), {a_radius, a_radius, a_radius}), a_colour,
           a_emissive);
}

void GlRenderer::Cylinder(const engine::Vec3& a_a, const engine::Vec3& a_b, float a_radius,
                          const engine::Color& a_colour)
{
    Submit(m_cylinder, SegmentBasis(a_a, a_b, a_radius), a_colour, false);
}

void GlRenderer::Capsule(const engine::Vec3& a_a, const engine::Vec3& a_b, float a_radius,
                         const engine::Color& a_colour)
{
    // The end points are the centres of the round ends, so the whole shape is longer than their
    // distance by two radii: a distance of 1 with radius 0.25 gives 1.5.
    Cylinder(a_a, a_b, a_radius, a_colour);
    Sphere(a_a, a_radius, a_colour);
    Sphere(a_b, a_radius, a_colour);
}

void GlRenderer::Line(const engine::Vec3& a_a, const engine::Vec3& a_b, const engine::Color& a_colour)
{
    // GL_LINES joins vertices two by two, so both ends must be added together to keep the pairs in
    // step.
    m_lines.push_back({a_a.x, a_a.y, a_a.z, a_colour.r, a_colour.g, a_colour.b, a_colour.a});
    m_lines.push_back({a_b.x, a_b.y, a_b.z, a_colour.r, a_colour.g, a_colour.b, a_colour.a});
}

void GlRenderer::OverlayLine(const engine::Vec3& a_a, const engine::Vec3& a_b, const engine::Color& a_colour)
{
    // These go to a separate queue that is drawn last and without a depth test, so they show
    // through shapes in front of them.
    m_overlayLines.push_back({a_a.x, a_a.y, a_a.z, a_colour.r, a_colour.g, a_colour.b, a_colour.a});
    m_overlayLines.push_back({a_b.x, a_b.y, a_b.z, a_colour.r, a_colour.g, a_colour.b, a_colour.a});
}

void GlRenderer::FlushLines(std::vector<LineVertex>& a_lines, bool a_depthTest)
{
    // An empty list returns before touching any GL state, so callers cannot count on the line
    // program or the depth setting after this call.
    if (a_lines.empty())
    {
        return;
    }
    if (a_depthTest)
    {
        glEnable(GL_DEPTH_TEST);
    }
    else
    {
        glDisable(GL_DEPTH_TEST);
    }
    glUseProgram(m_lineProgram);
    glUniformMatrix4fv(m_uLineViewProjection, 1, GL_FALSE, m_viewProjection.Data());
    glBindVertexArray(m_lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, m_lineVbo);
    // Each flush replaces the whole buffer, so the two queues can share it one after the other.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(a_lines.size() * sizeof(LineVertex)), a_lines.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(a_lines.size()));
    a_lines.clear();
}

void GlRenderer::EndFrame()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    FlushLines(m_lines, true);
    // FlushLines may have left the line program bound, and the uniform locations used by Draw
    // belong to the lit one.
    glUseProgram(m_litProgram);
    glEnable(GL_DEPTH_TEST);
    // Translucent shapes are still hidden by opaque ones but write no depth, so they do not cut
    // holes in each other. They blend in the order they were submitted, without sorting.
    glDepthMask(GL_FALSE);
    for (const Queued& q : m_translucent)
    {
        Draw(*q.mesh, q.model, q.colour, q.emissive);
    }
    // glClear obeys the depth mask, and BeginFrame clears before it sets the mask, so writes must
    // be back on here or the next frame would keep old depths.
    glDepthMask(GL_TRUE);
    m_translucent.clear();
    FlushLines(m_overlayLines, false);
    glBindVertexArray(0);
    glUseProgram(0);
    // The overlay pass may have turned the depth test off; this and the blend reset leave the
    // state that opaque drawing expects.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

std::vector<std::uint8_t> GlRenderer::ReadPixels(int a_width, int a_height) const
{
    const auto row = static_cast<std::size_t>(a_width) * 3;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(a_height));
    // The default alignment of 4 would pad rows: at width 5 a row has 15 bytes but would take up
    // 16, which no longer fits the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, a_width, a_height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < a_height; ++y)
    {
        // GL returns the bottom row first, so rows are copied in reverse. With a height of 3,
        // output row 0 comes from input row 2.
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(a_height - 1 - y)),
                    row, topDown.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    }
    return topDown;
}

}  // namespace orvoviewer
