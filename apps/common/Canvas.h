#pragma once
// A small RGB raster for the headless apps' pictures: lines, circles, rectangles and text,
// written out as PNG. Coordinates are pixels with the origin at the top left; everything is
// clipped to the image.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvoapp
{

struct Colour
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

class Canvas
{
public:
    Canvas(int a_width, int a_height, Colour a_background);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // a_alpha blends over what is there (1 = opaque).
    void Plot(int a_x, int a_y, Colour a_colour, float a_alpha = 1.0f);
    void Line(float a_x0, float a_y0, float a_x1, float a_y1, Colour a_colour, float a_thickness = 1.0f,
              float a_alpha = 1.0f);
    void Circle(float a_cx, float a_cy, float a_radius, Colour a_colour, bool a_filled, float a_alpha = 1.0f);
    void FillRect(float a_x0, float a_y0, float a_x1, float a_y1, Colour a_colour, float a_alpha = 1.0f);
    void Rect(float a_x0, float a_y0, float a_x1, float a_y1, Colour a_colour);
    // Text in a built-in bitmap font, about 7 * a_scale pixels high; returns the width drawn.
    float Text(float a_x, float a_y, std::string_view a_text, Colour a_colour, float a_scale = 1.0f);
    static float TextWidth(std::string_view a_text, float a_scale = 1.0f);

    // Writes through a temporary file and a rename; false with a reason on failure.
    bool WritePng(const std::filesystem::path& a_path, std::string& a_error) const;

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_pixels;
};

}  // namespace orvoapp
