/*
 * Plays a city run inside the viewer. Load starts the run and ties the input controls to its
 * world, Update turns the playback state into whole frames and steps the run that many times, and
 * the drawing, focus and camera calls read that same world.
 */
#include "apps/viewer/CityMode.h"

#include "apps/viewer/WorldDrawer.h"
#include "engine/render/Camera.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace orvoviewer
{

CityMode::CityMode(orvocity::CityRunOptions a_options, engine::IInputDevice& a_device)
    : m_run(std::move(a_options)), m_device(a_device)
{
}

CityMode::~CityMode() = default;

bool CityMode::Load()
{
    // The && keeps the controls from attaching to a world that failed to load.
    return m_run.Load() && m_controls.Attach(m_run.World(), m_device, {});
}

void CityMode::SetScreenSize(int a_width, int a_height)
{
    if (engine::Display* display = engine::Display::Of(m_run.World()))
    {
        display->SetScreenSize({static_cast<float>(a_width), static_cast<float>(a_height)});
    }
}

bool CityMode::Update(Playback& a_playback, const engine::Vec3& /*a_cameraForward*/,
                      const engine::Vec3& /*a_cameraRight*/)
{
    // No frame may be due, in which case the call succeeds without a step. Once StepFrame fails,
    // the remaining due frames are dropped.
    for (int frames = FramesDue(a_playback, m_due); frames > 0; --frames)
    {
        if (!m_run.StepFrame())
        {
            return false;
        }
    }
    return true;
}

void CityMode::Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre,
                    const engine::Vec3& a_eye, const Playback& /*a_playback*/, bool /*a_inspecting*/) const
{
    a_drawer.Draw(a_renderer, m_run.World(), a_gridCentre, a_eye, nullptr);
}

engine::Vec3 CityMode::Focus() const
{
    // The player may be replaced by a restart: look it up each time.
    const engine::Node* player = m_run.World().FindWithTag("Player");
    // The added unit lifts the point above the node's own position; a default vector stands in
    // while no node has the tag.
    return (player != nullptr ? player->Position() : engine::Vec3()) + engine::Vec3(0.0f, 1.0f, 0.0f);
}

const engine::Camera* CityMode::GameCamera() const
{
    return engine::Camera::Main(m_run.World());
}

}  // namespace orvoviewer
