/*
 * Steps a motion-matching run under a live stick or its own timeline, records each frame, and
 * draws either the present pose or a recorded one. Load prepares the run, then the display, then
 * the controls. Update asks for the due frames, and StepOne takes each through stick, run,
 * recorder and status line. Draw looks up the recorder by frame number, so the pose, trajectories
 * and foot marks it shows belong to the same moment.
 */
#include "apps/viewer/DemoMode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "apps/viewer/GlRenderer.h"
#include "apps/viewer/WorldDrawer.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/HumanBone.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace orvoviewer
{

namespace
{
constexpr float k_liveThreshold = 0.1f;  // stick length that takes over from the timeline
constexpr float k_markerHeight = 0.02f;
constexpr engine::Color k_desired{0.20f, 0.85f, 0.95f, 1.0f};
constexpr engine::Color k_winner{0.95f, 0.30f, 0.85f, 1.0f};
constexpr engine::Color k_leftFoot{0.35f, 0.55f, 1.0f, 1.0f};
constexpr engine::Color k_rightFoot{1.0f, 0.35f, 0.35f, 1.0f};

// Every point is dropped to the marker height, so only x and z of the path count. A single point
// gives a dot without a line, and an empty list draws nothing.
void Polyline(GlRenderer& a_r, const std::vector<engine::Vec3>& a_points, const engine::Color& a_colour)
{
    for (std::size_t i = 0; i < a_points.size(); ++i)
    {
        const engine::Vec3 p{a_points[i].x, k_markerHeight, a_points[i].z};
        a_r.Sphere(p, 0.04f, a_colour, true);
        if (i > 0)
        {
            a_r.OverlayLine({a_points[i - 1].x, k_markerHeight, a_points[i - 1].z}, p, a_colour);
        }
    }
}

// A flat ring on the floor.
void Ring(GlRenderer& a_r, const engine::Vec3& a_centre, float a_radius, const engine::Color& a_colour)
{
    // Sixteen chords of 22.5 degrees each. The last one ends at s + 1 = 16, a full turn, which
    // closes the ring.
    constexpr int k_segments = 16;
    for (int s = 0; s < k_segments; ++s)
    {
        const float a0 = 6.2831853f * static_cast<float>(s) / k_segments;
        const float a1 = 6.2831853f * static_cast<float>(s + 1) / k_segments;
        a_r.OverlayLine({a_centre.x + a_radius * std::cos(a0), k_markerHeight, a_centre.z + a_radius * std::sin(a0)},
                        {a_centre.x + a_radius * std::cos(a1), k_markerHeight, a_centre.z + a_radius * std::sin(a1)},
                        a_colour);
    }
}
}  // namespace

DemoMode::DemoMode(orvodemo::DemoOptions a_options, engine::IInputDevice& a_device, std::filesystem::path a_hud)
    : m_run(std::move(a_options)), m_device(a_device), m_hud(std::move(a_hud))
{
}

// Members go in reverse order: the controls before the display, both before the run's world.
DemoMode::~DemoMode() = default;

bool DemoMode::Load()
{
    if (!m_run.Load())
    {
        return false;
    }
    // The display needs the loaded run's world, so it is made only now. SetScreenSize uses it
    // without a null test and so must follow a successful Load.
    m_display = std::make_unique<engine::Display>(m_run.World());
    return m_controls.Attach(m_run.World(), m_device, m_hud);
}

void DemoMode::SetScreenSize(int a_width, int a_height)
{
    m_display->SetScreenSize({static_cast<float>(a_width), static_cast<float>(a_height)});
}

bool DemoMode::StepOne(const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight)
{
    const engine::Vec3 stick = m_controls.Stick(a_cameraForward, a_cameraRight);
    // This is a latch: a length of 0.05 leaves the timeline in charge, while 0.2 switches to live.
    // Letting go afterwards feeds the small live stick instead of returning to the timeline;
    // SetLiveStick(false) does that.
    if (stick.Length() > k_liveThreshold)
    {
        m_live = true;
    }
    orvodemo::StickSample live;
    live.stick = {stick.x, stick.z};
    live.label = "live stick";
    // A null sample leaves the run on its own stick timeline.
    if (!m_run.Step(m_live ? &live : nullptr))
    {
        return false;
    }
    orvodemo::DemoCharacter& character = *m_run.Characters().front();
    // Attaching is tried again after every step until it succeeds, and is then left alone.
    if (!m_attached)
    {
        m_attached = m_recorder.Attach(character.Animator());
    }
    // The record is closed after the step, under the run's own frame number, which is the key Draw
    // later searches for.
    m_recorder.EndFrame(m_run.Frames(), m_run.World().GetTime().FrameTime(), character.WorldJoints());
    const int clip = character.ChosenClip();
    const std::vector<std::string>& names = m_run.ClipNames();
    char text[160];
    // A negative or out-of-range clip index prints as a dash. snprintf cuts the text at 159
    // characters plus the terminator, so a long clip name cannot overrun the buffer.
    std::snprintf(text, sizeof(text), "%.2f m/s   %s   %s", character.Speed(),
                  clip >= 0 && static_cast<std::size_t>(clip) < names.size() ? names[static_cast<std::size_t>(clip)].c_str()
                                                                             : "-",
                  m_live ? "live stick" : "stick timeline");
    m_controls.SetStatus(text);
    return true;
}

bool DemoMode::Update(Playback& a_playback, const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight)
{
    // Each due frame reads the stick again, but all of them share the camera directions passed to
    // this call.
    for (int frames = FramesDue(a_playback, m_due); frames > 0; --frames)
    {
        if (!StepOne(a_cameraForward, a_cameraRight))
        {
            return false;
        }
    }
    return true;
}

engine::Vec3 DemoMode::Focus() const
{
    return Inspected().Node().Position() + engine::Vec3(0.0f, 1.0f, 0.0f);
}

void DemoMode::Draw(GlRenderer& a_r, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre,
                    const engine::Vec3& a_eye, const Playback& a_playback, bool a_inspecting) const
{
    const orvodemo::DemoCharacter& character = Inspected();
    const engine::AnimationComponent* inspected = character.Node().GetComponent<engine::AnimationComponent>();
    const FrameRecord* past = nullptr;
    if (a_playback.inspectFrame >= 0)
    {
        const auto& frames = m_recorder.Frames();
        // A frame number that the recorder does not hold leaves past null, and the present pose is
        // drawn as if nothing had been selected.
        const auto it = std::find_if(frames.begin(), frames.end(),
                                     [&](const FrameRecord& a_f) { return a_f.frame == a_playback.inspectFrame; });
        past = it != frames.end() ? &*it : nullptr;
    }
    a_drawer.Draw(a_r, World(), a_gridCentre, a_eye, inspected, past != nullptr);
    if (past != nullptr)
    {
        WorldDrawer::DrawSkeleton(a_r, character.Skeleton(), past->joints, character.BodyJoints(), WorldColours::k_bone);
    }
    if (!a_inspecting)
    {
        return;
    }
    // Without a recorded frame the run's latest frame number is used, so the overlays match the
    // present pose.
    const int frame = past != nullptr ? past->frame : m_run.Frames();
    if (const SearchRecord* search = m_recorder.SearchAt(frame))
    {
        Polyline(a_r, search->desired, k_desired);
        Polyline(a_r, search->winnerTrajectory, k_winner);
    }
    // Foot steps of the kept seconds (where a foot was put down) and the feet planted now.
    const int left = character.Skeleton().HumanJoint(engine::EHumanBone::LeftFoot);
    const int right = character.Skeleton().HumanJoint(engine::EHumanBone::RightFoot);
    const auto& frames = m_recorder.Frames();
    // Counting starts at 1 because each record is compared with the one before it. The loop stops
    // after the shown frame, so steps taken later stay hidden when looking back.
    for (std::size_t i = 1; i < frames.size() && frames[i].frame <= frame; ++i)
    {
        const FrameRecord& f = frames[i];
        const FrameRecord& before = frames[i - 1];
        const bool current = f.frame == frame;
        for (const auto& [joint, planted, wasPlanted, colour] :
             {std::tuple{left, f.leftPlanted, before.leftPlanted, k_leftFoot},
              std::tuple{right, f.rightPlanted, before.rightPlanted, k_rightFoot}})
        {
            // A negative index or a record with too few joints skips only that foot; the other is
            // still drawn.
            if (joint < 0 || static_cast<std::size_t>(joint) >= f.joints.size())
            {
                continue;
            }
            const engine::Vec3 foot = f.joints[static_cast<std::size_t>(joint)];
            // Only the change from lifted to planted leaves a mark. Flags of no, yes, yes, no, yes
            // give boxes at the second and fifth records, not one for every planted frame.
            if (planted && !wasPlanted)
            {
                // A height of 0.01 centred at 0.005 makes the box rest on y = 0. It is turned by
                // the rotation stored with that record, not by the present one.
                a_r.Box(Mat4::Trs({foot.x, 0.005f, foot.z}, f.rotation, {0.08f, 0.01f, 0.16f}), colour);
            }
            // The ring belongs to the shown frame alone, so it marks feet that are down at that
            // moment.
            if (current && planted)
            {
                Ring(a_r, foot, 0.12f, colour);
            }
        }
    }
}

}  // namespace orvoviewer
