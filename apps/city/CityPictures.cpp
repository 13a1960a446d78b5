/*
 * Turns a run's recorded data into two PNG pictures: a map seen from above and a set of charts
 * over time. Positions in metres become pixels through a TopView on the map, and through a shared
 * time axis and a value scale per panel on the charts. Both writers only read the run and paint
 * back to front, so what is drawn later covers what came before. A snapshot's index also picks its
 * colour, which ties the strollers and guards on the map to the inset of the same instant. The PNG
 * is written last, and its result is what the writer returns.
 */
#include "apps/city/CityPictures.h"

#include <algorithm>
#include <cmath>

#include "apps/city/CityRun.h"
#include "apps/common/Canvas.h"
#include "apps/common/PlotKit.h"

namespace orvocity
{
namespace
{
using orvoapp::Canvas;
using orvoapp::Colour;
using orvoapp::Format;
using orvoapp::GroundBox;
using orvoapp::k_ink;
using orvoapp::TopView;

constexpr Colour k_ground{226, 230, 218};
constexpr Colour k_street{120, 122, 128};
constexpr Colour k_sidewalk{200, 198, 190};
constexpr Colour k_stripe{245, 245, 245};
constexpr Colour k_building{128, 132, 140};
constexpr Colour k_playerPath{220, 70, 40};
constexpr Colour k_car{40, 90, 200};
constexpr Colour k_pedestrian{230, 140, 40};
constexpr Colour k_red{220, 40, 40};
constexpr Colour k_yellow{230, 190, 20};
constexpr Colour k_green{30, 170, 60};
constexpr Colour k_dark{60, 60, 60};
constexpr Colour k_guardCalm{40, 40, 40};
constexpr Colour k_route{90, 90, 90};
// The player's path by outfit: civilian, worker, guard A, guard B.
constexpr Colour k_outfitColours[] = {{220, 70, 40}, {230, 150, 20}, {60, 60, 200}, {60, 60, 200}};
// One colour per recorded instant, early to late.
constexpr Colour k_instantColours[] = {{70, 70, 200}, {30, 150, 150}, {150, 110, 20}, {160, 50, 150}};

// Metres from the centre of the crossing, which lies at the origin. Each street is 8 m wide, a
// sidewalk fills the 5 m from 4 to 9 on either side, and a crosswalk takes the 3 m from 4.5 to
// 7.5.
constexpr float k_streetHalf = 4.0f;
constexpr float k_sidewalkEdge = 9.0f;
constexpr float k_crosswalkNear = 4.5f;
constexpr float k_crosswalkFar = 7.5f;

Colour InstantColour(std::size_t a_index)
{
    // Wraps past the last colour, so a fifth instant would get the first colour again instead of
    // reading beyond the array.
    return k_instantColours[a_index % std::size(k_instantColours)];
}

// Takes the letters CityRun::Snapshot writes. Its '-' for a head with no lens lit falls to the
// default and shows dark.
Colour LampColour(char a_lit)
{
    switch (a_lit)
    {
        case 'g':
            return k_green;
        case 'y':
            return k_yellow;
        case 'r':
            return k_red;
        default:
            return k_dark;
    }
}

void FillBox(Canvas& a_canvas, const TopView& a_view, const GroundBox& a_box, Colour a_colour,
             float a_alpha = 1.0f)
{
    // The largest z goes in as the top edge because picture rows grow downward while z grows up
    // the map.
    a_canvas.FillRect(a_view.X(a_box.minX), a_view.Y(a_box.maxZ), a_view.X(a_box.maxX), a_view.Y(a_box.minZ),
                      a_colour, a_alpha);
}

// Streets, sidewalks and the crosswalks' stripes within a_box.
void DrawStreets(Canvas& a_canvas, const TopView& a_view, const GroundBox& a_box)
{
    // A GroundBox lists minX, maxX, minZ, maxZ. Both sidewalk bands go down before either street:
    // in street-by-street order the second sidewalk band would paint over the first street where
    // they cross.
    FillBox(a_canvas, a_view, {a_box.minX, a_box.maxX, -k_sidewalkEdge, k_sidewalkEdge}, k_sidewalk);
    FillBox(a_canvas, a_view, {-k_sidewalkEdge, k_sidewalkEdge, a_box.minZ, a_box.maxZ}, k_sidewalk);
    FillBox(a_canvas, a_view, {a_box.minX, a_box.maxX, -k_streetHalf, k_streetHalf}, k_street);
    FillBox(a_canvas, a_view, {-k_streetHalf, k_streetHalf, a_box.minZ, a_box.maxZ}, k_street);
    // The sign picks one of two opposite arms. For -1 the near edge is -4.5 and the far edge -7.5,
    // so the min and max below put them back in rising order.
    for (const float s : {-1.0f, 1.0f})
    {
        // Runs from -3.75 to 3.25 in steps of 1 m: eight stripes half a metre wide, with a quarter
        // metre left free at both curbs.
        for (float d = -k_streetHalf + 0.25f; d < k_streetHalf; d += 1.0f)
        {
            // Stripes across the north and south arms, then the east and west arms.
            FillBox(a_canvas, a_view,
                    {d, d + 0.5f, std::min(s * k_crosswalkNear, s * k_crosswalkFar),
                     std::max(s * k_crosswalkNear, s * k_crosswalkFar)},
                    k_stripe);
            FillBox(a_canvas, a_view,
                    {std::min(s * k_crosswalkNear, s * k_crosswalkFar),
                     std::max(s * k_crosswalkNear, s * k_crosswalkFar), d, d + 0.5f},
                    k_stripe);
        }
    }
}

void DrawCar(Canvas& a_canvas, const TopView& a_view, const engine::Vec3& a_position, float a_yaw,
             Colour a_colour)
{
    // Yaw is in degrees, zero facing +z and growing toward +x, hence the sine for x and the cosine
    // for z.
    const float yaw = a_yaw * 3.14159265f / 180.0f;
    const float fx = std::sin(yaw);
    const float fz = std::cos(yaw);
    const float halfLength = 2.25f;
    const float halfWidth = 0.9f;
    float xs[4];
    float ys[4];
    // The corners follow the outline round; swapping two of them would make the quad cross itself.
    const float corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int c = 0; c < 4; ++c)
    {
        const float along = corners[c][0] * halfLength;
        const float side = corners[c][1] * halfWidth;
        // The sideways direction is the forward one turned a quarter, (fz, -fx). At yaw 90 forward
        // is (1, 0), so the first corner lands 2.25 m along +x and 0.9 m along -z from the car's
        // centre.
        xs[c] = a_view.X(a_position.x + fx * along + fz * side);
        ys[c] = a_view.Y(a_position.z + fz * along - fx * side);
    }
    orvoapp::FillQuad(a_canvas, xs, ys, a_colour);
}

// A guard's sight: the cone of lookAngle out to lookRadius, as rays, and the guard as a dot
// coloured by what it does.
void DrawGuard(Canvas& a_canvas, const TopView& a_view, const GuardState& a_guard, Colour a_instant)
{
    // Half the opening angle, in degrees. A lookAngle of zero or less is drawn as a full circle.
    const float half = 0.5f * (a_guard.lookAngle > 0.0f ? a_guard.lookAngle : 360.0f);
    // Gives gaps of roughly 8 degrees, and at least four of them for a narrow cone. An angle of 90
    // has a half of 45, so 11 gaps and, with both edges drawn, 12 rays.
    const int rays = std::max(4, static_cast<int>(half / 4.0f));
    const float x0 = a_view.X(a_guard.position.x);
    const float y0 = a_view.Y(a_guard.position.z);
    // The states are the numbers CityRun::Snapshot casts from StateEnum, so 4 here and 2 below
    // must be kept in step with that enum. State 4 gets no rays, only its dot.
    if (a_guard.state != 4)
    {
        for (int i = 0; i <= rays; ++i)
        {
            const float yaw =
                (a_guard.yaw - half + 2.0f * half * static_cast<float>(i) / static_cast<float>(rays)) *
                3.14159265f / 180.0f;
            const float x = a_guard.position.x + std::sin(yaw) * a_guard.lookRadius;
            const float z = a_guard.position.z + std::cos(yaw) * a_guard.lookRadius;
            a_canvas.Line(x0, y0, a_view.X(x), a_view.Y(z), a_instant, 1.0f, 0.18f);
        }
    }
    const Colour state = a_guard.state == 4 ? k_dark : a_guard.state == 2 ? k_guardCalm : k_red;
    // The filled disc tells the state and the ring tells the instant. The ring comes second so
    // that the disc doesn't cover it.
    a_canvas.Circle(x0, y0, 0.45f * a_view.scale, state, true);
    a_canvas.Circle(x0, y0, 0.45f * a_view.scale, a_instant, false);
}

// The crossing at one instant, in a box of the picture.
void DrawCrossingInset(Canvas& a_canvas, const MapSnapshot& a_snap, float a_left, float a_top, float a_size,
                       Colour a_frame)
{
    // The inset shows a square of 32 m centred on the crossing. At a size of 275 pixels that makes
    // about 8.6 pixels to the metre.
    constexpr float k_half = 16.0f;
    const GroundBox box{-k_half, k_half, -k_half, k_half};
    TopView view;
    view.scale = a_size / (2.0f * k_half);
    view.minX = -k_half;
    view.maxZ = k_half;
    view.left = a_left;
    view.top = a_top;
    a_canvas.FillRect(a_left, a_top, a_left + a_size, a_top + a_size, k_ground);
    DrawStreets(a_canvas, view, box);
    for (std::size_t i = 0; i < a_snap.cars.size(); ++i)
    {
        // The margin of 2.5 m is just over the distance from a car's centre to its corner, about
        // 2.42 m for half sizes of 2.25 and 0.9, so a car that passes fits at any yaw. The limit
        // is thus 13.5 m from the centre on both axes; a longer car in DrawCar needs a wider
        // margin.
        const engine::Vec3& p = a_snap.cars[i];
        // Only cars wholly inside: the canvas does not clip to the inset.
        if (std::fabs(p.x) < k_half - 2.5f && std::fabs(p.z) < k_half - 2.5f)
        {
            // carYaws runs parallel to cars: Snapshot pushes to both for each car.
            DrawCar(a_canvas, view, p, a_snap.carYaws[i], k_car);
        }
    }
    for (const engine::Vec3& p : a_snap.pedestrians)
    {
        a_canvas.Circle(view.X(p.x), view.Y(p.z), 0.35f * view.scale, k_pedestrian, true);
    }
    for (const LightState& light : a_snap.lights)
    {
        // Lamp sizes are in pixels, not metres, so they don't shrink with the inset. Pedestrians'
        // lamps are the smaller ones, and the ink disc under each leaves a rim of 1.5 pixels.
        const float r = light.pedestrian ? 4.0f : 6.0f;
        a_canvas.Circle(view.X(light.position.x), view.Y(light.position.z), r + 1.5f, k_ink, true);
        a_canvas.Circle(view.X(light.position.x), view.Y(light.position.z), r, LampColour(light.lit), true);
    }
    // Two outlines one pixel apart make a thicker frame, in the colour its instant has on the map.
    a_canvas.Rect(a_left, a_top, a_left + a_size, a_top + a_size, a_frame);
    a_canvas.Rect(a_left - 1.0f, a_top - 1.0f, a_left + a_size + 1.0f, a_top + a_size + 1.0f, a_frame);
    a_canvas.Text(a_left + 6.0f, a_top + 6.0f, "t = " + Format("%.1f s", a_snap.time), k_ink, 1.5f);
}
}  // namespace

// Paints the map in layers, from the ground up to the player's path, then the caption and legend,
// then the column of insets. Nothing reaches the disk before the last line, so a_why can only
// concern the writing.
bool CityPictures::WriteMap(const CityRun& a_run, const std::filesystem::path& a_file, std::string& a_why)
{
    const int mapSize = 1200;
    const int insetColumn = 330;
    const int width = mapSize + insetColumn;
    const float header = 70.0f;
    const float margin = 20.0f;
    const int height = mapSize + static_cast<int>(header);
    Canvas canvas(width, height, orvoapp::k_plotBackground);
    const GroundBox ground = a_run.Ground();
    // The fit is given mapSize and not the full width, which keeps the map clear of the inset
    // column on the right.
    const TopView view = TopView::Fit(ground, mapSize, height, header, margin);
    FillBox(canvas, view, ground, k_ground);
    orvoapp::DrawMetreGrid(canvas, view, ground, 5);
    DrawStreets(canvas, view, ground);
    for (const GroundBox& f : a_run.Footprints())
    {
        FillBox(canvas, view, f, k_building);
    }

    for (const auto& [hinge, locked] : a_run.Doors())
    {
        canvas.Circle(view.X(hinge.x), view.Y(hinge.z), 4.0f, locked ? k_red : k_green, true);
    }
    for (const std::vector<engine::Vec3>& route : a_run.PatrolRoutes())
    {
        // A route of three or more points is closed back to its first point. Three points give
        // segments 0-1, 1-2 and 2-0 through the modulo below; two points give a single segment,
        // and one or none gives no line. Adding 1 to i, instead of taking 1 from the size, keeps
        // the unsigned arithmetic from wrapping on an empty route.
        for (std::size_t i = 0; i + 1 < route.size() + (route.size() > 2 ? 1 : 0); ++i)
        {
            const engine::Vec3& a = route[i];
            const engine::Vec3& b = route[(i + 1) % route.size()];
            canvas.Line(view.X(a.x), view.Y(a.z), view.X(b.x), view.Y(b.z), k_route, 1.0f, 0.6f);
        }
        for (const engine::Vec3& p : route)
        {
            canvas.Circle(view.X(p.x), view.Y(p.z), 2.5f, k_route, true);
        }
    }
    const std::vector<MapSnapshot>& snaps = a_run.Snapshots();
    for (std::size_t s = 0; s < snaps.size(); ++s)
    {
        for (const engine::Vec3& p : snaps[s].strollers)
        {
            canvas.Circle(view.X(p.x), view.Y(p.z), 0.35f * view.scale, InstantColour(s), true, 0.8f);
        }
        for (const GuardState& guard : snaps[s].guards)
        {
            DrawGuard(canvas, view, guard, InstantColour(s));
        }
    }
    const std::vector<FrameSample>& samples = a_run.Samples();
    // Each segment joins two neighbouring samples and takes the outfit of the later one. The clamp
    // keeps an outfit number outside 0 to 3 from indexing past the four colours.
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        const engine::Vec3& a = samples[i - 1].player;
        const engine::Vec3& b = samples[i].player;
        const Colour colour = k_outfitColours[static_cast<std::size_t>(std::clamp(samples[i].outfit, 0, 3))];
        canvas.Line(view.X(a.x), view.Y(a.z), view.X(b.x), view.Y(b.z), colour, 2.5f);
    }
    // Marks where the path begins. front() is undefined on an empty vector, so a run without a
    // recorded frame gets no marker.
    if (!samples.empty())
    {
        const engine::Vec3& p = samples.front().player;
        canvas.Circle(view.X(p.x), view.Y(p.z), 7.0f, k_playerPath, false);
        canvas.Text(view.X(p.x) + 10.0f, view.Y(p.z) - 4.0f, "player", k_ink, 1.4f);
    }

    // Figures() goes through the world and hashes its state on every call, so the caption is built
    // from one copy.
    const CityFigures figures = a_run.Figures();
    canvas.Text(margin, 14.0f, "orvo-city: the city level from above", k_ink, 2.0f);
    canvas.Text(margin, 42.0f,
                Format("%.1f s simulated", figures.simulated) + ", " + std::to_string(figures.strollers) +
                    " strollers, " + std::to_string(figures.guards) + " guards, " +
                    std::to_string(figures.cars) + " cars, " + std::to_string(figures.pedestrians) +
                    " pedestrians; " + std::to_string(figures.carCrossings) + " car and " +
                    std::to_string(figures.pedestrianCrossings) + " pedestrian crossings, " +
                    std::to_string(figures.redCrossings) + " on red, " + std::to_string(figures.hits) +
                    " hits",
                k_ink, 1.5f);

    // Legend, in the plaza's corner of the map (south-west).
    const float lx = view.X(ground.minX) + 12.0f;
    float ly = view.Y(ground.minZ) - 250.0f;
    // The panel has to be painted before the entries it backs. They all pass the same ly, which
    // moves down a row with each one; more entries need a taller panel and a higher start.
    canvas.FillRect(lx - 8.0f, ly - 8.0f, lx + 330.0f, ly + 240.0f, {255, 255, 255}, 0.9f);
    orvoapp::LegendEntry(canvas, lx, ly, k_building, "buildings and walls", true);
    orvoapp::LegendEntry(canvas, lx, ly, k_playerPath, "player: civilian clothes", false);
    orvoapp::LegendEntry(canvas, lx, ly, k_outfitColours[1], "player: workwear", false);
    orvoapp::LegendEntry(canvas, lx, ly, k_outfitColours[2], "player: guard's uniform", false);
    orvoapp::LegendEntry(canvas, lx, ly, k_route, "guards' patrol routes", false);
    orvoapp::LegendEntry(canvas, lx, ly, k_red, "locked door / alerted guard", true);
    orvoapp::LegendEntry(canvas, lx, ly, k_green, "unlocked door", true);
    // Stops at the number of distinct colours, since a further entry would repeat one already
    // listed.
    for (std::size_t s = 0; s < snaps.size() && s < std::size(k_instantColours); ++s)
    {
        const std::string text = "strollers, guards' sight at " + Format("%.0f s", snaps[s].time);
        orvoapp::LegendEntry(canvas, lx, ly, InstantColour(s), text.c_str(), true);
    }

    // The crossing at each instant, down the right-hand column.
    const float insetSize = std::min(static_cast<float>(insetColumn) - 30.0f,
                                     (static_cast<float>(height) - header - 20.0f) /
                                             static_cast<float>(std::max<std::size_t>(1, snaps.size())) -
                                         20.0f);
    // With four snapshots the height left is 1270 - 70 - 20 = 1180 pixels, so a slot is 295 and
    // the inset 275 after its gap of 20. With three or fewer the column's width decides and the
    // inset stays at 300.
    float top = header + 10.0f;
    for (std::size_t s = 0; s < snaps.size(); ++s)
    {
        DrawCrossingInset(canvas, snaps[s], static_cast<float>(mapSize) + 10.0f, top, insetSize,
                          InstantColour(s));
        top += insetSize + 20.0f;
    }
    return canvas.WritePng(a_file, a_why);
}

bool CityPictures::WriteTimeline(const CityRun& a_run, const std::filesystem::path& a_file,
                                 std::string& a_why)
{
    const int width = 1600;
    const int height = 1130;
    const float left = 90.0f;
    const float right = static_cast<float>(width) - 30.0f;
    const float header = 70.0f;
    Canvas canvas(width, height, orvoapp::k_plotBackground);
    const std::vector<FrameSample>& samples = a_run.Samples();
    // At least one second, so that the axis has a length even for an empty or very short run.
    const float duration = samples.empty() ? 1.0f : std::max(1.0f, samples.back().time);
    const orvoapp::TimeAxis axis{left, right, duration};

    // The maxima start at 1, and the crowd counts are held to at least 1, so no panel ends up with
    // a range of zero when nobody waits, walks or stands guard.
    float maxWaiting = 1.0f;
    float maxSpeed = 1.0f;
    const float strollers = static_cast<float>(std::max(1, a_run.Figures().strollers));
    for (const FrameSample& s : samples)
    {
        maxWaiting = std::max(maxWaiting, static_cast<float>(s.waitingPedestrians));
        maxSpeed = std::max(maxSpeed, s.strollerSpeed);
    }
    const float guards = static_cast<float>(std::max(1, a_run.Figures().guards));
    // Each entry is top, bottom, largest value and title; the panels are 120 pixels high with 50
    // between them for the titles. The drawing below picks panels by index, so their order
    // matters. The speed scale is rounded up to a quarter: a peak of 1.3 m/s gives ceil(5.2) / 4 =
    // 1.5.
    const orvoapp::ChartPanel panels[] = {
        {header + 40.0f, header + 160.0f, 1.0f, "mission events"},
        {header + 210.0f, header + 330.0f, guards,
         "guards alerted (red: chasing, shooting, searching) and down (grey)"},
        {header + 380.0f, header + 500.0f, 100.0f, "player's health"},
        {header + 550.0f, header + 670.0f, strollers, "strollers walking"},
        {header + 720.0f, header + 840.0f, std::ceil(maxSpeed * 4.0f) / 4.0f, "strollers' mean speed (m/s)"},
        {header + 890.0f, static_cast<float>(height) - 50.0f, std::ceil(maxWaiting),
         "pedestrians waiting at curbs"}};
    orvoapp::DrawChartPanels(canvas, panels, axis, static_cast<float>(height) - 42.0f,
                             duration > 120.0f ? 10 : 5);
    // One pass draws all the curves, a segment per pair of neighbouring samples. With fewer than
    // two samples the panels stay empty.
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        const FrameSample& a = samples[i - 1];
        const FrameSample& b = samples[i];
        const float xa = axis.X(a.time);
        const float xb = axis.X(b.time);
        canvas.Line(xa, panels[1].Y(static_cast<float>(a.alerted)), xb,
                    panels[1].Y(static_cast<float>(b.alerted)), k_red, 2.0f);
        canvas.Line(xa, panels[1].Y(static_cast<float>(a.guardsDown)), xb,
                    panels[1].Y(static_cast<float>(b.guardsDown)), k_dark, 2.0f);
        canvas.Line(xa, panels[2].Y(a.health), xb, panels[2].Y(b.health), k_green, 2.0f);
        canvas.Line(xa, panels[3].Y(static_cast<float>(a.walkingStrollers)), xb,
                    panels[3].Y(static_cast<float>(b.walkingStrollers)), {20, 150, 80}, 1.5f);
        canvas.Line(xa, panels[4].Y(a.strollerSpeed), xb, panels[4].Y(b.strollerSpeed), {40, 110, 220}, 1.0f,
                    0.7f);
        canvas.Line(xa, panels[5].Y(static_cast<float>(a.waitingPedestrians)), xb,
                    panels[5].Y(static_cast<float>(b.waitingPedestrians)), k_pedestrian, 1.5f);
    }
    // Events as ticks with their kind, staggered over three rows so neighbours stay readable.
    int row = 0;
    // Only drawn events advance the row, so skipped ones leave no gap in the stagger. Labels sit
    // 8, 42 and 76 pixels below the panel's top, and the fourth is back at 8.
    for (const MissionEvent& e : a_run.Events())
    {
        // The autopilot's own lines say what it is doing, not what happened.
        if (e.kind == "autopilot")
        {
            continue;
        }
        const float x = axis.X(static_cast<float>(e.time));
        // The kinds are compared as plain text with what was passed to CityRun::Record. A kind not
        // named here is drawn green, so a new bad event must be added to the list to show red.
        const Colour colour = e.kind == "hit" || e.kind == "red" || e.kind == "lose" || e.kind == "damage"
                                  ? k_red
                              : e.kind == "end" ? k_dark
                                                : k_green;
        canvas.Line(x, panels[0].top, x, panels[0].bottom, colour, 2.0f);
        canvas.Text(x + 4.0f, panels[0].top + 8.0f + 34.0f * static_cast<float>(row % 3), e.kind, colour,
                    1.4f);
        ++row;
    }
    canvas.Text(left, 14.0f, "orvo-city: mission events and the city's crowd over time", k_ink, 2.0f);
    return canvas.WritePng(a_file, a_why);
}

}  // namespace orvocity
