// The player on the parkour course, driven by its input timeline: it walks, sprints, crouches
// under the beam, steps up without a button, vaults the thin wall and the deep block and climbs
// the ledge; each matched hand or foot reaches its target within 2 cm and the capsule never
// enters an obstacle. With the apps, the run is drawn (parkour-course.png beside the test binary).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "scenarios/stealth/ParkourCourse.h"
#ifdef ORVO_STEALTH_POSE_PICTURE
#include "apps/common/Canvas.h"
#endif

namespace
{

using engine::Vec3;
using scenarios::ParkourCourseRun;

// Simulates the course on the first call and hands the same const result to each later one. The
// tests only read it, so they can run alone or in any order without repeating the simulation.
const ParkourCourseRun& CourseRun()
{
    static const ParkourCourseRun run = scenarios::ParkourCourse::Run();
    return run;
}

// Returns the first obstacle with that name, or null if there is none. The pointer refers into
// a_run.obstacles, so it is good only as long as that run is; callers assert it before use.
const scenarios::ParkourObstacle* Obstacle(const ParkourCourseRun& a_run, const char* a_name)
{
    for (const auto& o : a_run.obstacles)
    {
        if (o.name == a_name)
        {
            return &o;
        }
    }
    return nullptr;
}

TEST(ParkourCourse, EveryMoveReachesItsTargetAndTheCapsuleStaysOutOfTheObstacles)
{
    const ParkourCourseRun& run = CourseRun();
    ASSERT_TRUE(run.loaded);
    // Indexed by jumpId. Ids start at 1, so entry 0 is a blank that keeps "step up" at 1 and
    // "climb" at 4.
    const char* names[] = {"", "step up", "vault", "deep vault", "climb"};
    // Fatal on purpose: the loop reads expected[i], which has exactly four entries.
    ASSERT_EQ(run.moves.size(), 4u);
    const int expected[] = {1, 2, 3, 4};
    for (std::size_t i = 0; i < run.moves.size(); ++i)
    {
        const scenarios::ParkourMove& m = run.moves[i];
        std::printf("%-10s at %5.2f s: %-9s target (%.3f, %.3f, %.3f), reached (%.3f, %.3f, %.3f), error %.1f mm\n",
                    names[m.jumpId], m.time, m.part, m.target.x, m.target.y, m.target.z, m.reached.x, m.reached.y,
                    m.reached.z, 1000.0f * m.error);
        // The moves must come in course order, so an extra, skipped or swapped move shows up here
        // and not only as a bad distance.
        EXPECT_EQ(m.jumpId, expected[i]);
        EXPECT_LT(m.error, 0.02f) << names[m.jumpId];
    }
    std::printf("deepest capsule penetration %.1f mm (%s, at %.2f s)\n", 1000.0f * run.deepestPenetration,
                run.deepestObstacle.empty() ? "none" : run.deepestObstacle.c_str(), run.deepestTime);
    // Lengths are in metres, so this allows 5 mm of contact overlap, printed above as 5.0 mm.
    EXPECT_LT(run.deepestPenetration, 0.005f);
}

TEST(ParkourCourse, ItSprintsCrouchesUnderTheBeamAndEndsOnTheLedge)
{
    const ParkourCourseRun& run = CourseRun();
    ASSERT_TRUE(run.loaded);
    const auto* beam = Obstacle(run, "Beam");
    const auto* ledge = Obstacle(run, "Ledge");
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(ledge, nullptr);
    float fastest = 0.0f;
    bool underBeam = false;
    // Starts at 1 because a speed needs the sample before it.
    for (std::size_t i = 1; i < run.path.size(); ++i)
    {
        const auto& s = run.path[i];
        const Vec3 step = s.position - run.path[i - 1].position;
        // Only horizontal travel counts, so the rise of a climb can't pass for running speed.
        // Dividing by k_frame relies on the path holding one sample per frame; at 60 frames a
        // second, 4 m/s is a step of about 0.067 m.
        fastest = std::max(fastest, step.Horizontal().Length() / scenarios::ParkourCourse::k_frame);
        // Tests the player's position alone, so the checks apply while that point is strictly
        // between the beam's two faces, not while just the capsule's edge is under it.
        if (s.position.z > beam->min.z && s.position.z < beam->max.z)
        {
            underBeam = true;
            EXPECT_TRUE(s.crouched);
            // Centre plus half the height is the capsule's top, which must stay below the beam's
            // underside.
            EXPECT_LT(s.capsuleCentre.y + 0.5f * s.capsuleHeight, beam->min.y);
        }
    }
    EXPECT_TRUE(std::any_of(run.path.begin(), run.path.end(), [](const auto& a_s) { return a_s.sprinting; }));
    EXPECT_GT(fastest, 3.5f);  // the run clip's 4 m/s
    // Without this, a run that never reached the beam would pass, since the checks inside the loop
    // would not have run.
    EXPECT_TRUE(underBeam);
    const Vec3 end = run.path.back().position;
    // The player must finish more than half a metre past the ledge's near edge, with the feet
    // within 3 cm of its top, so hanging on the edge or hovering above it fails.
    EXPECT_GT(end.z, ledge->min.z + 0.5f);
    EXPECT_NEAR(end.y, ledge->max.y, 0.03f);
}

#ifdef ORVO_STEALTH_POSE_PICTURE
// Top view (z to the right, x down) and side view (y up) of the whole run with the capsule's
// path, then one close side view per move with the capsule every 0.1 s, the target (red ring)
// and where the matched hand or foot was at the window's end (green dot).
TEST(ParkourCourse, DrawsTheRun)
{
    const ParkourCourseRun& run = CourseRun();
    ASSERT_TRUE(run.loaded);
    const int width = 1500;
    const float z0 = -1.0f;
    // Fits 48 m of course between two 20 px margins: 1460 / 48 is about 30.4 px per metre.
    const float scale = static_cast<float>(width - 40) / 48.0f;
    const int topHeight = 200;
    const int sideHeight = 170;
    const int closeSize = 360;
    orvoapp::Canvas canvas(width, topHeight + sideHeight + closeSize + 60, {250, 250, 245});
    const orvoapp::Colour obstacleColour{185, 185, 200};
    const orvoapp::Colour pathColour{40, 90, 200};
    const orvoapp::Colour ink{20, 20, 20};
    const float sx = 20.0f;
    // Maps course z to picture x for both long views: z = -1 lands at 20 and z = 47 at 1480.
    const auto X = [&](float a_z) { return sx + (a_z - z0) * scale; };
    // Top view: x in [-2.5, 2.5].
    const float topY = 30.0f + 0.5f * static_cast<float>(topHeight - 30);
    canvas.Text(10.0f, 8.0f, "parkour course, top view (z right, x down); capsule path blue, crouched purple, sprinting orange",
                ink, 1.5f);
    for (const auto& o : run.obstacles)
    {
        if (o.name != "Ground")
        {
            // The middle line topY is 115, so x = -2.5 is drawn at about 39 and x = 2.5 at about
            // 191, inside the 200 px strip.
            canvas.FillRect(X(o.min.z), topY + o.min.x * scale, X(o.max.z), topY + o.max.x * scale, obstacleColour);
        }
    }
    // Side view: y in [-0.3, 3.2].
    const float sideBase = static_cast<float>(topHeight + sideHeight) - 15.0f;
    // Larger than the 30.4 px used along z, so heights look about a third taller than lengths in
    // this view.
    const float sideScale = 40.0f;
    canvas.Text(10.0f, static_cast<float>(topHeight) + 5.0f, "side view (y up, 40 px per metre)", ink, 1.5f);
    canvas.Line(sx, sideBase, static_cast<float>(width - 20), sideBase, {120, 120, 120});
    for (const auto& o : run.obstacles)
    {
        if (o.name != "Ground")
        {
            // Picture y grows downwards, so heights are subtracted from the base line and the
            // obstacle's max.y gives the upper edge. With the base at 355, y = 3.2 is drawn at
            // 227, clear of the caption.
            canvas.FillRect(X(o.min.z), sideBase - o.max.y * sideScale, X(o.max.z), sideBase - o.min.y * sideScale,
                            obstacleColour);
        }
    }
    for (std::size_t i = 1; i < run.path.size(); ++i)
    {
        const auto& a = run.path[i - 1];
        const auto& b = run.path[i];
        // Each segment takes the colour of its later sample. Crouching is tested first, so it wins
        // if both flags are set.
        const orvoapp::Colour c = b.crouched ? orvoapp::Colour{150, 50, 170}
                                  : b.sprinting ? orvoapp::Colour{230, 130, 20}
                                                : pathColour;
        canvas.Line(X(a.position.z), topY + a.position.x * scale, X(b.position.z), topY + b.position.x * scale, c, 2.0f);
        canvas.Line(X(a.position.z), sideBase - a.position.y * sideScale, X(b.position.z),
                    sideBase - b.position.y * sideScale, c, 2.0f);
    }
    for (const auto& m : run.moves)
    {
        // The ring is wider than the dot drawn after it, so a move that hits its target shows as a
        // green dot inside a red ring.
        canvas.Circle(X(m.target.z), topY + m.target.x * scale, 5.0f, {220, 30, 30}, false);
        canvas.Circle(X(m.reached.z), topY + m.reached.x * scale, 2.5f, {20, 150, 40}, true);
        canvas.Circle(X(m.target.z), sideBase - m.target.y * sideScale, 5.0f, {220, 30, 30}, false);
        canvas.Circle(X(m.reached.z), sideBase - m.reached.y * sideScale, 2.5f, {20, 150, 40}, true);
    }
    // Close side views, 100 px per metre, 3.4 m wide, around each move's target.
    const char* names[] = {"", "step up (right foot)", "vault (left hand)", "deep vault (left hand)", "climb (left hand)"};
    const float closeScale = 100.0f;
    const float closeTop = static_cast<float>(topHeight + sideHeight + 50);
    for (std::size_t i = 0; i < run.moves.size(); ++i)
    {
        const auto& m = run.moves[i];
        // Panels are 340 px wide and start 370 px apart, at 20, 390, 760 and 1130, so the fourth
        // ends at 1470 on the 1500 px canvas. A fifth move would need a wider one.
        const float left = 20.0f + static_cast<float>(i) * 370.0f;
        const float base = closeTop + static_cast<float>(closeSize) - 20.0f;
        // Puts the target 1.3 m from the panel's left edge, which leaves 2.1 m beyond it for the
        // landing.
        const float zFrom = m.target.z - 1.3f;
        const auto cx = [&](float a_z) { return left + (a_z - zFrom) * closeScale; };
        const auto cy = [&](float a_y) { return base - a_y * closeScale; };
        canvas.Text(left, closeTop - 18.0f, names[m.jumpId], ink, 1.5f);
        canvas.Rect(left, closeTop, left + 340.0f, base + 10.0f, {160, 160, 160});
        for (const auto& o : run.obstacles)
        {
            if (o.name == "Ground" || o.max.z < zFrom || o.min.z > zFrom + 3.4f)
            {
                continue;
            }
            // Cuts the obstacle to the panel's sides and to 3.3 m high. The panel is 3.4 m from
            // its top down to y = 0, so a taller block still ends 10 px below the frame.
            canvas.FillRect(std::max(cx(o.min.z), left), cy(std::min(o.max.y, 3.3f)), std::min(cx(o.max.z), left + 340.0f),
                            cy(o.min.y), obstacleColour);
        }
        // Six samples make the 0.1 s spacing at 60 samples a second, so this step has to change
        // with the course's frame time.
        for (std::size_t s = 0; s < run.path.size(); s += 6)
        {
            const auto& p = run.path[s];
            // Keeps 1.5 s before and 2 s after the move's time, so other passes through the same
            // stretch of z stay out of the panel.
            if (p.time < m.time - 1.5 || p.time > m.time + 2.0 || p.position.z < zFrom || p.position.z > zFrom + 3.4f)
            {
                continue;
            }
            const float r = run.capsuleRadius;
            const float top = cy(p.capsuleCentre.y + 0.5f * p.capsuleHeight);
            if (cx(p.capsuleCentre.z - r) < left || cx(p.capsuleCentre.z + r) > left + 340.0f || top < closeTop)
            {
                continue;  // only capsules wholly inside the panel
            }
            // Runs from 0 to 1 over that 3.5 s window, turning the outline from blue to red. At
            // the move's own time it is 1.5 / 3.5, about 0.43, which gives red 117 and blue 141.
            // The clamp keeps both channels within a byte.
            const float shade = static_cast<float>(std::clamp((p.time - m.time + 1.5) / 3.5, 0.0, 1.0));
            const orvoapp::Colour c{static_cast<std::uint8_t>(40 + 180 * shade), 70,
                                    static_cast<std::uint8_t>(210 - 160 * shade)};
            canvas.Rect(cx(p.capsuleCentre.z - r), top, cx(p.capsuleCentre.z + r),
                        cy(p.capsuleCentre.y - 0.5f * p.capsuleHeight), c);
            canvas.Circle(cx(p.position.z), cy(p.position.y), 2.0f, c, true);
        }
        canvas.Circle(cx(m.target.z), cy(m.target.y), 7.0f, {220, 30, 30}, false);
        canvas.Circle(cx(m.reached.z), cy(m.reached.y), 3.5f, {20, 150, 40}, true);
        char label[64];
        std::snprintf(label, sizeof(label), "error %.1f mm", 1000.0f * m.error);
        canvas.Text(left + 8.0f, closeTop + 8.0f, label, ink, 1.5f);
    }
    std::string error;
    // The path is relative, so the picture goes to the directory the test is run from. On failure
    // the canvas's own error text is printed.
    ASSERT_TRUE(canvas.WritePng("parkour-course.png", error)) << error;
}
#endif

}  // namespace
