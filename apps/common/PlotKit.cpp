/*
 * Maps world and time coordinates to pixels and draws the shared parts of the apps' pictures
 * through Canvas. TopView::Fit fixes the scale and offsets, and DrawMetreGrid maps its lines
 * through that view, so anything else drawn with the same view lines up with the grid.
 * DrawChartPanels does likewise with one TimeAxis for its stacked panels, and ChartPanel::Y places
 * a value inside a panel. Later drawing covers earlier drawing, so grids and panel boxes belong
 * before the data.
 */
#include "apps/common/PlotKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvoapp
{

TopView TopView::Fit(const GroundBox& a_box, int a_width, int a_height, float a_header, float a_margin)
{
    TopView view;
    const float width = static_cast<float>(a_width);
    const float height = static_cast<float>(a_height);
    // The smaller scale makes both directions fit; the box needs a non-zero extent each way. An
    // 800 by 600 picture with header 40, margin 20 and a 40 m square box gives min(760 / 40, 520 /
    // 40) = 13 pixels per metre.
    view.scale = std::min((width - 2.0f * a_margin) / (a_box.maxX - a_box.minX),
                          (height - a_header - 2.0f * a_margin) / (a_box.maxZ - a_box.minZ));
    view.minX = a_box.minX;
    view.maxZ = a_box.maxZ;
    // Spare width is split between the sides: in that example 760 - 520 leaves 240, so left is 20
    // + 120 = 140. Spare height stays at the bottom.
    view.left = a_margin + 0.5f * ((width - 2.0f * a_margin) - (a_box.maxX - a_box.minX) * view.scale);
    view.top = a_header + a_margin;
    return view;
}

void DrawMetreGrid(Canvas& a_canvas, const TopView& a_view, const GroundBox& a_box, int a_step)
{
    const int step = std::max(1, a_step);
    // Rounds up to a multiple of the step, so lines sit on round world coordinates and not on the
    // box edge: -12 with step 5 starts at -10.
    const auto first = [step](float a_min)
    { return static_cast<int>(std::ceil(a_min / static_cast<float>(step))) * step; };
    for (int x = first(a_box.minX); x <= static_cast<int>(std::floor(a_box.maxX)); x += step)
    {
        // The remainder is zero at multiples of either sign, so this also holds west of the
        // origin.
        const bool major = x % (5 * step) == 0;
        const float px = a_view.X(static_cast<float>(x));
        a_canvas.Line(px, a_view.Y(a_box.maxZ), px, a_view.Y(a_box.minZ), major ? k_gridMajor : k_gridMinor);
        if (major)
        {
            a_canvas.Text(px + 3.0f, a_view.Y(a_box.minZ) - 14.0f, std::to_string(x) + " m", k_gridMajor,
                          1.3f);
        }
    }
    for (int z = first(a_box.minZ); z <= static_cast<int>(std::floor(a_box.maxZ)); z += step)
    {
        const bool major = z % (5 * step) == 0;
        const float py = a_view.Y(static_cast<float>(z));
        a_canvas.Line(a_view.X(a_box.minX), py, a_view.X(a_box.maxX), py, major ? k_gridMajor : k_gridMinor);
        if (major)
        {
            a_canvas.Text(a_view.X(a_box.minX) + 3.0f, py - 12.0f, std::to_string(z) + " m", k_gridMajor,
                          1.3f);
        }
    }
}

void FillQuad(Canvas& a_canvas, const float (&a_x)[4], const float (&a_y)[4], Colour a_colour, float a_alpha)
{
    const float length = std::hypot(a_x[1] - a_x[0], a_y[1] - a_y[0]);
    // One and a half strokes per pixel of edge 0-1 puts them about 0.67 pixels apart there, less
    // than their 1.5 pixel thickness, so they overlap without gaps. A 10 pixel edge gives 15 steps
    // and 16 strokes.
    const int steps = std::max(2, static_cast<int>(std::ceil(length * 1.5f)));
    for (int i = 0; i <= steps; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        // Joins a point on edge 0-1 to the matching point on edge 3-2. The corners must go round
        // the outline in order, or the strokes would cross.
        a_canvas.Line(a_x[0] + (a_x[1] - a_x[0]) * t, a_y[0] + (a_y[1] - a_y[0]) * t,
                      a_x[3] + (a_x[2] - a_x[3]) * t, a_y[3] + (a_y[2] - a_y[3]) * t, a_colour, 1.5f,
                      a_alpha);
    }
}

void LegendEntry(Canvas& a_canvas, float a_x, float& a_y, Colour a_colour, const char* a_text, bool a_dot)
{
    if (a_dot)
    {
        a_canvas.Circle(a_x + 10.0f, a_y + 6.0f, 4.0f, a_colour, true);
    }
    else
    {
        a_canvas.Line(a_x, a_y + 6.0f, a_x + 20.0f, a_y + 6.0f, a_colour, 3.0f);
    }
    a_canvas.Text(a_x + 28.0f, a_y, a_text, k_ink, 1.6f);
    a_y += 20.0f;
}

std::string Format(const char* a_format, double a_value)
{
    char buffer[64];
    // The format must consume exactly one double; output beyond 63 characters is cut.
    std::snprintf(buffer, sizeof(buffer), a_format, a_value);
    return buffer;
}

float ChartPanel::Y(float a_value) const
{
    // Pixel rows grow downwards, so larger values move towards top: with top 100, bottom 200 and
    // maxValue 4, a value of 1 lands on 175. maxValue must not be zero.
    return bottom - (bottom - top) * std::clamp(a_value / maxValue, 0.0f, 1.0f);
}

void DrawChartPanels(Canvas& a_canvas, std::span<const ChartPanel> a_panels, const TimeAxis& a_axis,
                     float a_labelY, int a_labelStep)
{
    for (const ChartPanel& p : a_panels)
    {
        a_canvas.FillRect(a_axis.left, p.top, a_axis.right, p.bottom, {255, 255, 255});
        a_canvas.Rect(a_axis.left, p.top, a_axis.right, p.bottom, k_gridMajor);
        a_canvas.Text(a_axis.left, p.top - 18.0f, p.name, k_ink, 1.6f);
        for (int i = 0; i <= 4; ++i)
        {
            const float v = p.maxValue * static_cast<float>(i) / 4.0f;
            const float y = p.bottom - (p.bottom - p.top) * static_cast<float>(i) / 4.0f;
            a_canvas.Line(a_axis.left, y, a_axis.right, y, k_gridMinor);
            // Small ranges need the decimals: with a maximum of 2 the first line above zero is
            // 0.50, which would lose its value as a whole number.
            a_canvas.Text(10.0f, y - 5.0f, Format(p.maxValue >= 10.0f ? "%.0f" : "%.2f", v), k_ink, 1.3f);
        }
        // Second lines, thinned out on long runs so they stay lines and not a grey fill.
        const int every = a_axis.duration > 300.0f ? 10 : 1;
        // A 600 second run gets a line every 10 seconds and a darker one every 50.
        for (int s = 0; s <= static_cast<int>(a_axis.duration); s += every)
        {
            const float x = a_axis.X(static_cast<float>(s));
            a_canvas.Line(x, p.top, x, p.bottom, s % (5 * every) == 0 ? k_gridMajor : k_gridMinor);
        }
    }
    // The labels are drawn once for all panels. The lower bound of 1 keeps a zero or negative step
    // from looping forever.
    for (int s = 0; s <= static_cast<int>(a_axis.duration); s += std::max(1, a_labelStep))
    {
        a_canvas.Text(a_axis.X(static_cast<float>(s)) - 6.0f, a_labelY, std::to_string(s) + "s", k_ink, 1.3f);
    }
}

}  // namespace orvoapp
