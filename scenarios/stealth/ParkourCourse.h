#pragma once
// The player on the parkour course (parkour-course.json), driven by the scripted input timeline
// parkour-input.json: it walks, sprints, crouches under a 1.2 m beam, steps onto a 0.3 m step
// (no button), vaults a 1.0 m thin wall and a 1.0 m deep block and climbs a 2.0 m ledge (the
// jump button in front of each). The run records the capsule's path, every parkour move's
// target-matching result and the deepest the capsule got into an obstacle.
//
// Course (metres, the player starts at the origin facing +z; obstacles 4 m wide): beam z 17.0 to
// 17.3 at 1.2 to 1.5 m; step face z 22, 2 m deep, with a ramp down beyond; thin wall face z 30,
// 0.2 deep; block face z 36, 1 m deep; ledge face z 42, 3 m deep. The run is 60 frames per
// second, deterministic. Main thread only.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Vec3.h"

namespace scenarios
{

struct ParkourMove
{
    int jumpId = 0;          // 1 step up, 2 vault, 3 deep vault, 4 climb
    const char* part = "";   // the matched body part
    double time = 0.0;       // seconds into the run, at the window's end
    engine::Vec3 target;     // where the controller asked the part to go
    engine::Vec3 reached;    // where its contact point was at the window's end
    float error = 0.0f;      // metres between the two
};

struct ParkourSample
{
    double time = 0.0;
    engine::Vec3 position;       // the player's node
    engine::Vec3 capsuleCentre;  // world
    float capsuleHeight = 0.0f;
    bool crouched = false;
    bool sprinting = false;
};

struct ParkourObstacle
{
    std::string name;
    engine::Vec3 min;  // world bounds
    engine::Vec3 max;
};

struct ParkourCourseRun
{
    bool loaded = false;  // false: the scene or the timeline did not load (logged)
    std::vector<ParkourSample> path;
    std::vector<ParkourMove> moves;
    std::vector<ParkourObstacle> obstacles;  // the walls, the block, the ledge, the step, the beam
    float deepestPenetration = 0.0f;         // metres the capsule reached into an obstacle
    std::string deepestObstacle;
    double deepestTime = 0.0;
    float capsuleRadius = 0.0f;
};

class ParkourCourse
{
public:
    static constexpr float k_frame = 1.0f / 60.0f;
    static constexpr float k_runSeconds = 32.0f;  // the timeline's length

    // Copies the scene and the timeline beside the stealth assets (StealthAssets::Root()) and
    // runs the whole timeline.
    static ParkourCourseRun Run();
    // The scene file and the timeline in the source tree.
    static std::filesystem::path ScenePath();
    static std::filesystem::path InputPath();
};

}  // namespace scenarios
