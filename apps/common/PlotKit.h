#pragma once
// Drawing pieces the apps' pictures share, on top of Canvas: a top view of the world (x east,
// z north, north up) fitted to a box, its metre grid, filled quadrilaterals, legend entries, and
// time charts (stacked panels over a shared seconds axis).

#include <span>
#include <string>

#include "apps/common/Canvas.h"

namespace orvoapp
{

inline constexpr Colour k_plotBackground{250, 250, 246};
inline constexpr Colour k_gridMinor{232, 232, 226};
inline constexpr Colour k_gridMajor{206, 206, 198};
inline constexpr Colour k_ink{30, 30, 34};

// An axis-aligned box of the world's ground plane, metres.
struct GroundBox
{
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
};

// World (x, z) to picture pixels, north up.
struct TopView
{
    float minX = 0.0f;
    float maxZ = 0.0f;
    float scale = 1.0f;  // pixels per metre
    float left = 0.0f;
    float top = 0.0f;
    float X(float a_x) const { return left + (a_x - minX) * scale; }
    float Y(float a_z) const { return top + (maxZ - a_z) * scale; }

    // The largest view of a_box that fits the picture below a header of a_header pixels, with
    // a_margin on every side, centred horizontally.
    static TopView Fit(const GroundBox& a_box, int a_width, int a_height, float a_header, float a_margin);
};

// A line every metre of a_box (every a_step metres when given), every fifth darker and labelled.
void DrawMetreGrid(Canvas& a_canvas, const TopView& a_view, const GroundBox& a_box, int a_step = 1);

// A filled convex quadrilateral as parallel lines between two opposite edges (the canvas fills
// axis-aligned rectangles only).
void FillQuad(Canvas& a_canvas, const float (&a_x)[4], const float (&a_y)[4], Colour a_colour,
              float a_alpha = 1.0f);

// A legend line at (a_x, a_y): a dot or a short stroke in a_colour, then the text; a_y moves to
// the next line.
void LegendEntry(Canvas& a_canvas, float a_x, float& a_y, Colour a_colour, const char* a_text, bool a_dot);

// printf-style formatting of one number.
std::string Format(const char* a_format, double a_value);

// One panel of a time chart: a white box from a_top to a_bottom with four value lines labelled
// from 0 to maxValue.
struct ChartPanel
{
    float top = 0.0f;
    float bottom = 0.0f;
    float maxValue = 1.0f;
    const char* name = "";

    // The pixel row of a_value, clamped into the panel.
    float Y(float a_value) const;
};

// The seconds axis of a time chart from a_left to a_right pixels over a_duration seconds.
struct TimeAxis
{
    float left = 0.0f;
    float right = 0.0f;
    float duration = 1.0f;
    float X(float a_seconds) const { return left + (right - left) * a_seconds / duration; }
};

// Draws the panels' boxes, value labels and second lines (every fifth darker), and the seconds
// labels every a_labelStep seconds at a_labelY.
void DrawChartPanels(Canvas& a_canvas, std::span<const ChartPanel> a_panels, const TimeAxis& a_axis,
                     float a_labelY, int a_labelStep);

}  // namespace orvoapp
