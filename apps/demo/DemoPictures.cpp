/*
 * Draws two PNG pictures of a traced run: a top-down map of the paths and a stack of charts over
 * time. Each first scans the trace to find its ranges, builds a mapping from metres or seconds to
 * pixels, and then paints from back to front, so what is drawn later covers what came before. An
 * empty trace still gives a picture, through fallback ranges. Both return the result of writing
 * the file and hand a_why on to that call.
 */
#include "apps/demo/DemoPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "apps/common/Canvas.h"
#include "apps/common/PlotKit.h"

namespace orvodemo
{

namespace
{
using orvoapp::Canvas;
using orvoapp::ChartPanel;
using orvoapp::Colour;
using orvoapp::Format;
using orvoapp::k_gridMajor;
using orvoapp::k_gridMinor;
using orvoapp::k_ink;
using orvoapp::LegendEntry;
using orvoapp::TopView;
constexpr Colour k_background = orvoapp::k_plotBackground;

constexpr Colour k_obstacle{128, 132, 140};
constexpr Colour k_desired{40, 110, 220};
constexpr Colour k_achieved{220, 70, 40};
constexpr Colour k_switch{20, 150, 80};
constexpr Colour k_skeleton{90, 60, 150};
constexpr Colour k_crowd{200, 140, 40};
constexpr Colour k_slotColours[] = {{220, 70, 40},  {40, 110, 220}, {20, 150, 80},   {200, 140, 40},
                                    {150, 60, 170}, {0, 160, 170},  {120, 120, 120}, {230, 110, 160}};

}  // namespace

// Needs both a_input.traced and a_input.level. The map uses world x and z and drops the height.
// The bounds have to be complete before anything is drawn, since the scale of every shape depends
// on them.
bool DemoPictures::WritePath(const PictureInput& a_input, const std::filesystem::path& a_file,
                             std::string& a_why)
{
    const int width = 1400;
    const int height = 1100;
    const float header = 70.0f;
    const float margin = 30.0f;
    Canvas canvas(width, height, k_background);
    const std::vector<FrameTrace>& trace = a_input.traced->Trace();

    // Bounds: the paths and the characters, and the obstacles near them (a level's far edge walls
    // would shrink the paths to a corner), plus a metre around it; the rest is clipped.
    float minX = std::numeric_limits<float>::max();
    // The bounds start inverted, so the first point sets all four sides, and a minimum still above
    // its maximum later means that nothing was added. lowest() is needed here because min() is the
    // smallest positive float.
    float maxX = std::numeric_limits<float>::lowest();
    float minZ = minX;
    float maxZ = maxX;
    // Widens the bounds to hold a circle of radius a_r around the point; 0 adds just the point.
    const auto grow = [&](const engine::Vec3& a_p, float a_r)
    {
        minX = std::min(minX, a_p.x - a_r);
        maxX = std::max(maxX, a_p.x + a_r);
        minZ = std::min(minZ, a_p.z - a_r);
        maxZ = std::max(maxZ, a_p.z + a_r);
    };
    for (const FrameTrace& t : trace)
    {
        grow(t.position, 0.0f);
        grow(t.stickPath, 0.0f);
    }
    for (const engine::Vec3& p : a_input.otherFinalPositions)
    {
        grow(p, 0.0f);
    }
    constexpr float k_nearby = 3.0f;  // metres beyond the paths at which obstacles still count
    // Copied before obstacles are added. Testing against the growing bounds would let each
    // accepted obstacle extend the reach to the next, and the result would depend on their order.
    const float pathMinX = minX - k_nearby;
    const float pathMaxX = maxX + k_nearby;
    const float pathMinZ = minZ - k_nearby;
    const float pathMaxZ = maxZ + k_nearby;
    const auto near = [&](const engine::Vec3& a_p)
    { return a_p.x >= pathMinX && a_p.x <= pathMaxX && a_p.z >= pathMinZ && a_p.z <= pathMaxZ; };
    for (const Footprint& f : a_input.level->Obstacles())
    {
        if (f.round)
        {
            // With no trace there is no path to be near, so the whole level sets the bounds.
            if (trace.empty() || near(f.centre))
            {
                grow(f.centre, f.radius);
            }
            continue;
        }
        // A box is judged by the mean of its corners, so a long wall whose middle is more than 3 m
        // outside the path bounds does not stretch the map, even if one end comes close. It is
        // still drawn below, as far as it reaches into the picture.
        engine::Vec3 centre;
        for (const engine::Vec3& c : f.corners)
        {
            centre += c * (1.0f / static_cast<float>(f.corners.size()));
        }
        if (trace.empty() || near(centre))
        {
            for (const engine::Vec3& c : f.corners)
            {
                grow(c, 0.0f);
            }
        }
    }
    // Nothing was added, so a 10 m square around the origin stands in, 12 m with the border added
    // below.
    if (minX > maxX)
    {
        minX = minZ = -5.0f;
        maxX = maxZ = 5.0f;
    }
    minX -= 1.0f;
    maxX += 1.0f;
    minZ -= 1.0f;
    maxZ += 1.0f;
    const orvoapp::GroundBox box{minX, maxX, minZ, maxZ};
    const TopView view = TopView::Fit(box, width, height, header, margin);
    orvoapp::DrawMetreGrid(canvas, view, box);

    for (const Footprint& f : a_input.level->Obstacles())
    {
        if (f.round)
        {
            // Radii are in metres and need the view's scale: 0.5 m at 40 pixels per metre is 20
            // pixels.
            canvas.Circle(view.X(f.centre.x), view.Y(f.centre.z), f.radius * view.scale, k_obstacle, true);
            continue;
        }
        float xs[4];
        float ys[4];
        for (int c = 0; c < 4; ++c)
        {
            xs[c] = view.X(f.corners[static_cast<std::size_t>(c)].x);
            ys[c] = view.Y(f.corners[static_cast<std::size_t>(c)].z);
        }
        orvoapp::FillQuad(canvas, xs, ys, k_obstacle);
    }

    for (const engine::Vec3& p : a_input.otherFinalPositions)
    {
        // Drawn to scale as a disc of 0.3 m radius, slightly transparent so that overlapping
        // characters can be told apart.
        canvas.Circle(view.X(p.x), view.Y(p.z), 0.3f * view.scale, k_crowd, true, 0.7f);
    }

    // Skeleton snapshots under the paths, so the paths stay readable.
    const engine::Skeleton& skeleton = a_input.traced->Skeleton();
    for (const SkeletonSnapshot& snap : a_input.traced->Snapshots())
    {
        for (int j = 0; j < skeleton.JointCount() && static_cast<std::size_t>(j) < snap.joints.size(); ++j)
        {
            const int parent = skeleton.JointAt(j).parent;
            const std::vector<std::uint8_t>& body = a_input.traced->BodyJoints();
            // Skips bones whose upper end is not part of the body. With parents -1, 0, 1 and body
            // flags 0, 1, 1 only the bone from joint 2 to joint 1 is drawn, and the link from the
            // root-motion joint to the joint above it is left out.
            if (parent < 0 || body[static_cast<std::size_t>(parent)] == 0)
            {
                continue;
            }
            const engine::Vec3& a = snap.joints[static_cast<std::size_t>(j)];
            const engine::Vec3& b = snap.joints[static_cast<std::size_t>(parent)];
            canvas.Line(view.X(a.x), view.Y(a.z), view.X(b.x), view.Y(b.z), k_skeleton, 1.5f, 0.8f);
        }
        // A skeleton without a root-motion joint reports a negative index, and the time label then
        // goes to joint 0.
        const int hips = std::max(0, skeleton.RootMotionJoint());
        if (static_cast<std::size_t>(hips) < snap.joints.size())
        {
            const engine::Vec3& root = snap.joints[static_cast<std::size_t>(hips)];
            canvas.Text(view.X(root.x) + 8.0f, view.Y(root.z) + 6.0f, Format("%.0fs", snap.time), k_skeleton,
                        1.2f);
        }
    }

    // Each segment joins a frame to the one before it, so a trace of fewer than two frames draws
    // no line.
    for (std::size_t i = 1; i < trace.size(); ++i)
    {
        const engine::Vec3& a = trace[i - 1].stickPath;
        const engine::Vec3& b = trace[i].stickPath;
        canvas.Line(view.X(a.x), view.Y(a.z), view.X(b.x), view.Y(b.z), k_desired, 2.0f);
    }
    // A separate pass after the desired path, so the achieved one stays on top where they overlap.
    for (std::size_t i = 1; i < trace.size(); ++i)
    {
        const engine::Vec3& a = trace[i - 1].position;
        const engine::Vec3& b = trace[i].position;
        canvas.Line(view.X(a.x), view.Y(a.z), view.X(b.x), view.Y(b.z), k_achieved, 2.5f);
    }
    // The dots wait until both paths are complete; drawn inside the loop above, later segments
    // would cover them.
    for (const FrameTrace& t : trace)
    {
        if (t.switched)
        {
            canvas.Circle(view.X(t.position.x), view.Y(t.position.z), 3.5f, k_switch, true);
        }
    }
    if (!trace.empty())
    {
        const engine::Vec3& start = trace.front().position;
        canvas.Circle(view.X(start.x), view.Y(start.z), 7.0f, k_ink, false);
        canvas.Text(view.X(start.x) + 10.0f, view.Y(start.z) - 4.0f, "start", k_ink, 1.4f);
    }

    canvas.Text(margin, 14.0f, a_input.title, k_ink, 2.0f);
    canvas.Text(margin, 42.0f, a_input.subtitle, k_ink, 1.5f);

    // Legend, boxed, in the top right corner of the map.
    const float lx = width - margin - 300.0f;
    float ly = header + margin + 10.0f;
    // The box has a fixed size of 300 by 145 pixels and does not follow the number of entries, so
    // adding one may mean enlarging it.
    canvas.FillRect(lx - 10.0f, ly - 10.0f, lx + 290.0f, ly + 135.0f, {255, 255, 255}, 0.9f);
    canvas.Rect(lx - 10.0f, ly - 10.0f, lx + 290.0f, ly + 135.0f, k_gridMajor);
    LegendEntry(canvas, lx, ly, k_desired, "desired path (stick)", false);
    LegendEntry(canvas, lx, ly, k_achieved, "achieved root path", false);
    LegendEntry(canvas, lx, ly, k_switch, "new pose chosen", true);
    LegendEntry(canvas, lx, ly, k_skeleton, "skeleton, every half second", false);
    LegendEntry(canvas, lx, ly, k_obstacle, "walls and obstacles", true);
    if (!a_input.otherFinalPositions.empty())
    {
        LegendEntry(canvas, lx, ly, k_crowd, "crowd, final positions", true);
    }
    return canvas.WritePng(a_file, a_why);
}

// Needs a_input.traced; the stick is optional and only adds labels. The panels are, from the top,
// speed, search cost and slot weights, and the code below addresses them by index 0, 1 and 2.
bool DemoPictures::WriteTimeline(const PictureInput& a_input, const std::filesystem::path& a_file,
                                 std::string& a_why)
{
    const int width = 1600;
    const int height = 1000;
    const float left = 90.0f;
    const float right = width - 30.0f;
    const float header = 70.0f;
    Canvas canvas(width, height, k_background);
    const std::vector<FrameTrace>& trace = a_input.traced->Trace();
    // Frames are appended in order, so the last one holds the latest time. The minimum of one
    // second keeps the axis from shrinking to nothing.
    const float duration = trace.empty() ? 1.0f : std::max(1.0f, trace.back().time);
    const orvoapp::TimeAxis axis{left, right, duration};
    const auto tx = [&](float a_t) { return axis.X(a_t); };

    float maxSpeed = 1.0f;
    float maxCost = 0.0f;
    std::vector<float> costs;
    for (const FrameTrace& t : trace)
    {
        maxSpeed = std::max({maxSpeed, t.speed, t.desiredSpeed});
        // A negative cost means the frame had no search, and an infinite one would ruin the scale,
        // so neither takes part.
        if (t.winnerCost >= 0.0f && std::isfinite(t.winnerCost))
        {
            costs.push_back(t.winnerCost);
        }
    }
    // Scale the cost panel to the 99th percentile so one outlier does not flatten the rest.
    if (!costs.empty())
    {
        std::vector<float> sorted = costs;
        std::sort(sorted.begin(), sorted.end());
        // Up to 100 costs the index is that of the largest (50 costs give 49); with 200 it is 198,
        // which leaves one cost beyond it. The min keeps the index inside the vector.
        maxCost = sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(0.99 * sorted.size()))];
    }
    // Adds a tenth of headroom. With no costs, or when the chosen one is zero, the range becomes
    // 1, so the panel never has a height of zero.
    maxCost = maxCost > 0.0f ? maxCost * 1.1f : 1.0f;
    // The speed range gets a quarter metre per second of headroom before rounding up: a top speed
    // of 3.6 gives 4, and 3.9 gives 5.
    const ChartPanel panels[3] = {
        {header + 30.0f, header + 300.0f, std::ceil(maxSpeed + 0.25f), "speed (m/s)"},
        {header + 350.0f, header + 590.0f, maxCost, "winner cost"},
        {header + 640.0f, height - 50.0f, 1.0f, "slot weights"}};

    orvoapp::DrawChartPanels(canvas, panels, axis, height - 42.0f, 2);
    // The stick's labels where they start, across the speed panel.
    if (a_input.stick != nullptr)
    {
        std::string last;
        int row = 0;
        for (const StickTimeline::Key& key : a_input.stick->Keys())
        {
            // Neighbouring keys with the same label share one mark, so walk, walk, run gives two.
            // Keys after the end of the trace would fall outside the axis.
            if (key.label == last || key.time > duration)
            {
                continue;
            }
            last = key.label;
            const float x = tx(key.time);
            canvas.Line(x, panels[0].top, x, panels[0].bottom, {170, 170, 200});
            // Labels cycle through three rows, 6, 20 and 34 pixels below the panel's top, so that
            // marks close together do not write over each other.
            canvas.Text(x + 3.0f, panels[0].top + 6.0f + 14.0f * static_cast<float>(row % 3), key.label,
                        {90, 90, 130}, 1.2f);
            ++row;
        }
    }

    const auto vy = [](const ChartPanel& a_p, float a_v) { return a_p.Y(a_v); };
    for (std::size_t i = 1; i < trace.size(); ++i)
    {
        const FrameTrace& a = trace[i - 1];
        const FrameTrace& b = trace[i];
        canvas.Line(tx(a.time), vy(panels[0], a.desiredSpeed), tx(b.time), vy(panels[0], b.desiredSpeed),
                    k_desired, 2.0f);
        canvas.Line(tx(a.time), vy(panels[0], a.speed), tx(b.time), vy(panels[0], b.speed), k_achieved, 2.0f);
        // Two frames can have different numbers of slots, so only those present in both are
        // joined. The colours repeat after eight, so slot 8 looks like slot 0.
        const std::size_t slots = std::min(a.slotWeights.size(), b.slotWeights.size());
        for (std::size_t s = 0; s < slots; ++s)
        {
            canvas.Line(tx(a.time), vy(panels[2], a.slotWeights[s]), tx(b.time),
                        vy(panels[2], b.slotWeights[s]), k_slotColours[s % std::size(k_slotColours)], 1.5f);
        }
    }
    for (const FrameTrace& t : trace)
    {
        if (t.winnerCost >= 0.0f)
        {
            // A search that led to a new pose is a solid green dot; one that kept the motion is
            // half transparent, so the many of them stay in the background.
            canvas.Circle(tx(t.time), vy(panels[1], t.winnerCost), 2.0f, t.switched ? k_switch : k_ink, true,
                          t.switched ? 1.0f : 0.5f);
        }
    }

    // The keys sit in the gaps above their panels. The speed panel starts at 100, which puts its
    // key at 82, just under the 70 pixel header.
    float ly = panels[0].top - 18.0f;
    const float lx = right - 560.0f;
    canvas.Line(lx, ly + 6.0f, lx + 20.0f, ly + 6.0f, k_desired, 3.0f);
    canvas.Text(lx + 26.0f, ly, "desired", k_ink, 1.4f);
    canvas.Line(lx + 110.0f, ly + 6.0f, lx + 130.0f, ly + 6.0f, k_achieved, 3.0f);
    canvas.Text(lx + 136.0f, ly, "achieved", k_ink, 1.4f);
    // The cost panel starts at 420, so this key lands at 402, clear of the speed panel's lower
    // edge at 370.
    ly = panels[1].top - 18.0f;
    canvas.Circle(lx + 10.0f, ly + 6.0f, 3.0f, k_switch, true);
    canvas.Text(lx + 20.0f, ly, "search that switched pose", k_ink, 1.4f);
    canvas.Circle(lx + 260.0f, ly + 6.0f, 3.0f, k_ink, true, 0.5f);
    canvas.Text(lx + 270.0f, ly, "search that kept the motion", k_ink, 1.4f);

    canvas.Text(left, 14.0f, a_input.title, k_ink, 2.0f);
    canvas.Text(left, 42.0f, a_input.subtitle, k_ink, 1.5f);
    return canvas.WritePng(a_file, a_why);
}

}  // namespace orvodemo
