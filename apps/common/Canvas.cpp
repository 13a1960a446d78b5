/*
 * Rasterises shapes into one row-major buffer of 8-bit RGB triples, which the constructor fills
 * and WritePng hands to stb_image_write. The line, circle and rectangle routines clip a pixel
 * range to the image, then send each pixel through Plot, which does the blending. Text turns into
 * small rectangles and Rect into four lines, so both inherit that clipping. Smooth edges come from
 * the distance between a pixel centre and the shape, turned into a coverage from 0 to 1 and
 * multiplied into the alpha.
 */
#include "apps/common/Canvas.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <stb_easy_font.h>
#include <stb_image_write.h>

namespace orvoapp
{

Canvas::Canvas(int a_width, int a_height, Colour a_background)
    : m_width(std::max(1, a_width)), m_height(std::max(1, a_height))
{
    // The factors are widened to size_t before multiplying so a large picture does not overflow
    // int. Both sides are at least 1 by now, so the buffer is never empty.
    m_pixels.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3u);
    for (std::size_t i = 0; i < m_pixels.size(); i += 3)
    {
        m_pixels[i] = a_background.r;
        m_pixels[i + 1] = a_background.g;
        m_pixels[i + 2] = a_background.b;
    }
}

void Canvas::Plot(int a_x, int a_y, Colour a_colour, float a_alpha)
{
    // Written as a negated comparison so that a NaN alpha is rejected too; a_alpha <= 0 would let
    // it through to the rounding below.
    if (a_x < 0 || a_y < 0 || a_x >= m_width || a_y >= m_height || !(a_alpha > 0.0f))
    {
        return;
    }
    const float alpha = std::min(1.0f, a_alpha);
    std::uint8_t* p = &m_pixels[(static_cast<std::size_t>(a_y) * static_cast<std::size_t>(m_width) +
                                 static_cast<std::size_t>(a_x)) * 3u];
    // The difference is taken in int, so it may be negative. With alpha in (0, 1] the result stays
    // between the two inputs and fits a byte: 250 towards 30 at 0.5 gives 140.
    const auto blend = [alpha](std::uint8_t a_dst, std::uint8_t a_src)
    { return static_cast<std::uint8_t>(std::lround(a_dst + (a_src - a_dst) * alpha)); };
    p[0] = blend(p[0], a_colour.r);
    p[1] = blend(p[1], a_colour.g);
    p[2] = blend(p[2], a_colour.b);
}

void Canvas::Line(float a_x0, float a_y0, float a_x1, float a_y1, Colour a_colour, float a_thickness, float a_alpha)
{
    // Converting NaN or infinity to int is undefined, so such endpoints must be dropped before the
    // box is computed.
    if (!std::isfinite(a_x0) || !std::isfinite(a_y0) || !std::isfinite(a_x1) || !std::isfinite(a_y1))
    {
        return;
    }
    // Distance-to-segment coverage over the segment's bounding box: simple, antialiased and
    // fine for the few thousand segments a picture holds.
    const float half = std::max(0.5f, a_thickness * 0.5f);
    // The box grows by the half width plus one pixel for the soft edge. For a segment wholly off
    // the image a minimum ends up above its maximum, and the loops do not run.
    const int xmin = std::max(0, static_cast<int>(std::floor(std::min(a_x0, a_x1) - half - 1.0f)));
    const int xmax = std::min(m_width - 1, static_cast<int>(std::ceil(std::max(a_x0, a_x1) + half + 1.0f)));
    const int ymin = std::max(0, static_cast<int>(std::floor(std::min(a_y0, a_y1) - half - 1.0f)));
    const int ymax = std::min(m_height - 1, static_cast<int>(std::ceil(std::max(a_y0, a_y1) + half + 1.0f)));
    const float dx = a_x1 - a_x0;
    const float dy = a_y1 - a_y0;
    const float lengthSq = dx * dx + dy * dy;
    for (int y = ymin; y <= ymax; ++y)
    {
        for (int x = xmin; x <= xmax; ++x)
        {
            const float px = static_cast<float>(x) + 0.5f - a_x0;
            const float py = static_cast<float>(y) + 0.5f - a_y0;
            // Position of the nearest point along the segment, 0 at the start and 1 at the end. A
            // zero-length segment uses its start point, which avoids dividing by zero and draws a
            // round dot.
            const float t = lengthSq > 0.0f ? std::clamp((px * dx + py * dy) / lengthSq, 0.0f, 1.0f) : 0.0f;
            const float ex = px - t * dx;
            const float ey = py - t * dy;
            const float distance = std::sqrt(ex * ex + ey * ey);
            // With thickness 1, half is 0.5: a pixel centre on the line gets 1, one half a pixel
            // away gets 0.5, and one a full pixel away gets 0.
            const float coverage = std::clamp(half + 0.5f - distance, 0.0f, 1.0f);
            if (coverage > 0.0f)
            {
                Plot(x, y, a_colour, coverage * a_alpha);
            }
        }
    }
}

void Canvas::Circle(float a_cx, float a_cy, float a_radius, Colour a_colour, bool a_filled, float a_alpha)
{
    if (!std::isfinite(a_cx) || !std::isfinite(a_cy) || !(a_radius > 0.0f))
    {
        return;
    }
    const int xmin = std::max(0, static_cast<int>(std::floor(a_cx - a_radius - 1.0f)));
    const int xmax = std::min(m_width - 1, static_cast<int>(std::ceil(a_cx + a_radius + 1.0f)));
    const int ymin = std::max(0, static_cast<int>(std::floor(a_cy - a_radius - 1.0f)));
    const int ymax = std::min(m_height - 1, static_cast<int>(std::ceil(a_cy + a_radius + 1.0f)));
    for (int y = ymin; y <= ymax; ++y)
    {
        for (int x = xmin; x <= xmax; ++x)
        {
            const float distance = std::hypot(static_cast<float>(x) + 0.5f - a_cx, static_cast<float>(y) + 0.5f - a_cy);
            // For radius 4 and a centre distance of 4, a filled disc gives 0.5 and an outline
            // gives 1; the outline fades to 0 one pixel to either side.
            const float coverage = a_filled ? std::clamp(a_radius + 0.5f - distance, 0.0f, 1.0f)
                                            : std::clamp(1.0f - std::fabs(distance - a_radius), 0.0f, 1.0f);
            if (coverage > 0.0f)
            {
                Plot(x, y, a_colour, coverage * a_alpha);
            }
        }
    }
}

void Canvas::FillRect(float a_x0, float a_y0, float a_x1, float a_y1, Colour a_colour, float a_alpha)
{
    const int xmin = std::max(0, static_cast<int>(std::lround(std::min(a_x0, a_x1))));
    // The far edge is exclusive, so 10 to 12 fills columns 10 and 11, and rectangles that share an
    // edge do not blend the same pixels twice.
    const int xmax = std::min(m_width - 1, static_cast<int>(std::lround(std::max(a_x0, a_x1))) - 1);
    const int ymin = std::max(0, static_cast<int>(std::lround(std::min(a_y0, a_y1))));
    const int ymax = std::min(m_height - 1, static_cast<int>(std::lround(std::max(a_y0, a_y1))) - 1);
    for (int y = ymin; y <= ymax; ++y)
    {
        for (int x = xmin; x <= xmax; ++x)
        {
            Plot(x, y, a_colour, a_alpha);
        }
    }
}

void Canvas::Rect(float a_x0, float a_y0, float a_x1, float a_y1, Colour a_colour)
{
    // An edge on a whole coordinate lies between two pixel rows or columns, so each of them gets
    // half coverage.
    Line(a_x0, a_y0, a_x1, a_y0, a_colour);
    Line(a_x1, a_y0, a_x1, a_y1, a_colour);
    Line(a_x1, a_y1, a_x0, a_y1, a_colour);
    Line(a_x0, a_y1, a_x0, a_y0, a_colour);
}

float Canvas::Text(float a_x, float a_y, std::string_view a_text, Colour a_colour, float a_scale)
{
    // The font library emits quads (4 vertices of 16 bytes each) in a 7-pixel-high grid.
    std::string text(a_text);
    // Kept per thread to avoid an allocation for each string. At 64 bytes a quad it holds 1024
    // quads, and the library stops emitting when it is full.
    static thread_local std::vector<char> s_buffer(1u << 16);
    const int quads = stb_easy_font_print(0.0f, 0.0f, text.data(), nullptr, s_buffer.data(),
                                          static_cast<int>(s_buffer.size()));
    for (int q = 0; q < quads; ++q)
    {
        // A vertex spans four floats, so v[0] and v[1] are the first corner and v[8] and v[9] the
        // opposite one.
        const auto* v = reinterpret_cast<const float*>(s_buffer.data() + static_cast<std::size_t>(q) * 64u);
        const float x0 = a_x + v[0] * a_scale;
        const float y0 = a_y + v[1] * a_scale;
        const float x1 = a_x + v[8] * a_scale;
        const float y1 = a_y + v[9] * a_scale;
        FillRect(x0, y0, x1, y1, a_colour);
    }
    return TextWidth(a_text, a_scale);
}

float Canvas::TextWidth(std::string_view a_text, float a_scale)
{
    std::string text(a_text);
    return static_cast<float>(stb_easy_font_width(text.data())) * a_scale;
}

bool Canvas::WritePng(const std::filesystem::path& a_path, std::string& a_error) const
{
    std::filesystem::path temporary = a_path;
    temporary += ".tmp";
    if (stbi_write_png(temporary.string().c_str(), m_width, m_height, 3, m_pixels.data(), m_width * 3) == 0)
    {
        a_error = a_path.string() + ": cannot be written";
        return false;
    }
    std::error_code ec;
    // Renaming only after a complete write keeps a half-written picture from appearing under the
    // final name.
    std::filesystem::rename(temporary, a_path, ec);
    if (ec)
    {
        a_error = a_path.string() + ": " + ec.message();
        // This call overwrites ec, so the message has to be built before it.
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace orvoapp
