/*
 * Plays a scripted run through an obstacle course and measures how well the player's moves land
 * and how far its capsule sinks into obstacles. Run sets up a world with physics and scripted
 * input, loads the scene, and collects the obstacle boxes before the first step. It then advances
 * frame by frame; after each step it samples the player, tests the capsule against each box, and
 * watches the jump state's time to catch the moment a target-matching window closes. The helpers
 * supply the geometry: capsule depth, joint lookup, contact points and window ends. A setup
 * failure returns early with loaded still false.
 */
#include "scenarios/stealth/ParkourCourse.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/stealth/StealthAssets.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_Controller.h"

namespace scenarios
{
namespace
{
using engine::Vec3;

// How far a vertical capsule (segment from centre - half to centre + half, radius r) reaches
// into an axis-aligned box; 0 when apart.
float CapsuleBoxDepth(const Vec3& a_centre, float a_height, float a_radius, const ParkourObstacle& a_box)
{
    // Half the length of the capsule's inner segment: height 1.8 and radius 0.3 give 0.6. A height
    // below twice the radius gives 0, which treats the capsule as a sphere.
    const float half = std::max(0.0f, 0.5f * a_height - a_radius);
    // The segment's point nearest the box in height: the centre is pulled into the box's range,
    // then back into the segment. With centre 0.9 and half 0.6, a box at 1.2 to 1.5 gives 1.2,
    // while one starting at 2.0 gives the segment's top, 1.5.
    const float y = std::clamp(std::clamp(a_centre.y, a_box.min.y, a_box.max.y), a_centre.y - half, a_centre.y + half);
    const Vec3 p{a_centre.x, y, a_centre.z};
    const Vec3 q{std::clamp(p.x, a_box.min.x, a_box.max.x), std::clamp(p.y, a_box.min.y, a_box.max.y),
                 std::clamp(p.z, a_box.min.z, a_box.max.z)};
    const float d = (p - q).Length();
    if (d > 0.0f)
    {
        // The segment is outside the box, so the depth is what the radius reaches beyond the gap:
        // radius 0.3 at distance 0.25 gives 0.05.
        return std::max(0.0f, a_radius - d);
    }
    // The point lies in the box, where the distance is 0 and says nothing about depth. The way out
    // to the nearest face is added to the radius, so the depth keeps growing from the value it has
    // at the surface.
    const float inside = std::min({p.x - a_box.min.x, a_box.max.x - p.x, p.y - a_box.min.y, a_box.max.y - p.y,
                                   p.z - a_box.min.z, a_box.max.z - p.z});
    return a_radius + inside;
}

// Depth-first search of the descendants; a_node itself is not tested. The first match in child
// order wins, and null means there is none.
engine::Node* FindBelow(engine::Node& a_node, std::string_view a_name)
{
    for (engine::Node* child : a_node.Children())
    {
        if (child->Name() == a_name)
        {
            return child;
        }
        if (engine::Node* found = FindBelow(*child, a_name))
        {
            return found;
        }
    }
    return nullptr;
}

// The point of a hand or foot that target matching places: the palm 7 cm past the wrist, the
// sole under the ankle (as the clips' contact tracks define them).
Vec3 ContactPoint(const engine::Node& a_joint, bool a_hand)
{
    // The palm offset turns with the wrist, while the sole offset stays along world y however the
    // foot is rotated.
    return a_hand ? a_joint.Position() + a_joint.Rotation() * Vec3{0.0f, -0.07f, 0.0f}
                  : a_joint.Position() - Vec3{0.0f, 0.08f, 0.0f};
}

// When a move's target matching ends, in normalized state time, and whether the left hand or the
// right foot is matched.
struct Window
{
    float end = 0.0f;
    bool hand = true;
};

// Ids 1 and 4 have their own windows; any other id, including both vaults (2 and 3), falls through
// to the vault window.
Window WindowOf(float a_jumpId)
{
    if (a_jumpId == 1.0f)
    {
        return {Vesk_Controller::m_StepMatchTargetStop, false};
    }
    if (a_jumpId == 4.0f)
    {
        return {Vesk_Controller::m_ClimbMatchTargetStop, true};
    }
    return {Vesk_Controller::m_VaultMatchTargetStop, true};
}
}  // namespace

std::filesystem::path ParkourCourse::ScenePath()
{
    return std::filesystem::path(ORVO_STEALTH_SCENARIO_DIR) / "parkour-course.json";
}

std::filesystem::path ParkourCourse::InputPath()
{
    return std::filesystem::path(ORVO_STEALTH_SCENARIO_DIR) / "parkour-input.json";
}

ParkourCourseRun ParkourCourse::Run()
{
    ParkourCourseRun run;
    const std::filesystem::path& root = StealthAssets::Root();
    if (root.empty())
    {
        return run;
    }
    std::error_code ec;
    // Overwriting lets Run be called again in the same process, where the earlier copy is still in
    // the root.
    std::filesystem::copy_file(ScenePath(), root / "parkour-course.json",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
    {
        engine::Log::Error("ParkourCourse: cannot copy '" + ScenePath().string() + "': " + ec.message());
        return run;
    }
    // Owned here and declared before the world and the input, so it is destroyed after them; the
    // input gets only a raw pointer.
    std::unique_ptr<engine::ScriptedInputDevice> device = engine::ScriptedInputDevice::Load(InputPath());
    if (!device)
    {
        return run;
    }
    RegisterStealthTypes();
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::Input input{world};
    input.SetDevice(device.get());
    world.SetPhysicsDelta(k_frame);
    if (!world.LoadScene(root / "parkour-course.json"))
    {
        return run;
    }
    engine::Node* player = world.FindWithTag("Player");
    Vesk_Controller* controller = player != nullptr ? player->GetComponent<Vesk_Controller>() : nullptr;
    engine::Animator* animator = player != nullptr ? player->GetComponent<engine::Animator>() : nullptr;
    engine::CapsuleController* capsule = player != nullptr ? player->GetComponent<engine::CapsuleController>() : nullptr;
    engine::Node* leftHand = player != nullptr ? FindBelow(*player, "LeftHand") : nullptr;
    engine::Node* rightFoot = player != nullptr ? FindBelow(*player, "RightFoot") : nullptr;
    if (controller == nullptr || animator == nullptr || animator->Controller() == nullptr || capsule == nullptr ||
        leftHand == nullptr || rightFoot == nullptr)
    {
        engine::Log::Error("ParkourCourse: the scene's player lacks its controller, animator, capsule or joints");
        return run;
    }
    for (const engine::BoxCollider* box : world.FindAll<engine::BoxCollider>())
    {
        const engine::Node& node = box->GetNode();
        // Nothing may be entered; the ramp, turned, is not an axis-aligned box and is left out.
        if (node.Name() != "Ramp")
        {
            // The bounds are read once, before the first step, so the depth test assumes obstacles
            // that stay where they were loaded.
            const engine::Bounds b = box->WorldBounds();
            run.obstacles.push_back({node.Name(), b.Min(), b.Max()});
        }
    }
    run.capsuleRadius = capsule->Radius();
    run.loaded = true;

    // Rounded because 32 s divided by the float 1/60 may fall just short of 1920, and truncation
    // would lose a frame.
    const auto frames = static_cast<std::uint64_t>(std::lround(k_runSeconds / k_frame));
    float previousTime = -1.0f;
    for (std::uint64_t f = 0; f < frames; ++f)
    {
        world.Step(k_frame);
        const double now = world.GetTime().FrameTime();
        run.path.push_back({now, player->Position(), capsule->WorldCenter(), capsule->Height(), controller->Crouch,
                            controller->Sprint});
        for (const ParkourObstacle& o : run.obstacles)
        {
            const float depth = CapsuleBoxDepth(capsule->WorldCenter(), capsule->Height(), capsule->Radius(), o);
            // Strictly greater, so the earliest frame keeps a tie. If nothing is touched, the
            // depth stays 0 and the name empty.
            if (depth > run.deepestPenetration)
            {
                run.deepestPenetration = depth;
                run.deepestObstacle = o.name;
                run.deepestTime = now;
            }
        }
        const engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
        // Outside the jump state, or while blending, the remembered time is dropped, so that one
        // move's time is not compared with the next one's.
        if (!state.IsName("Jump_Action") || animator->IsInTransition(0))
        {
            previousTime = -1.0f;
            continue;
        }
        const Window window = WindowOf(controller->ParkourID);
        // True only on the frame that crosses the window's end. For an end of 0.4, samples 0.38
        // then 0.41 record the move, and the following frame does not, as its previous time is
        // already past 0.4. The contact point is therefore the pose of the first frame at or after
        // the end.
        if (previousTime >= 0.0f && previousTime < window.end && state.normalizedTime >= window.end)
        {
            const Vec3 reached = ContactPoint(window.hand ? *leftHand : *rightFoot, window.hand);
            run.moves.push_back({static_cast<int>(controller->ParkourID), window.hand ? "LeftHand" : "RightFoot", now,
                                 controller->m_Target, reached, (reached - controller->m_Target).Length()});
        }
        previousTime = state.normalizedTime;
    }
    return run;
}

}  // namespace scenarios
