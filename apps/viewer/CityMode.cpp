#include "apps/viewer/CityMode.h"

#include <cstdio>

#include "apps/viewer/WorldDrawer.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/CapsuleController.h"
#include "engine/render/Display.h"
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace orvoviewer
{

// Moves the player's capsule in the frame's update slot, as game code would: the stick set before
// the frame, a run button, gravity while airborne. Faces where it moves.
class PlayerStick : public engine::Component
{
public:
    static constexpr float k_walkSpeed = 3.5f;  // m/s at full stick
    static constexpr float k_runSpeed = 6.0f;
    static constexpr float k_gravity = -9.81f;

    engine::Vec3 stick;  // world x, z; length <= 1
    bool run = false;

    void OnUpdate() override
    {
        engine::CapsuleController* capsule = GetNode().GetComponent<engine::CapsuleController>();
        const float dt = GetNode().GetWorld().GetTime().DeltaTime();
        if (capsule == nullptr || dt <= 0.0f)
        {
            return;
        }
        m_fall = capsule->IsGrounded() ? 0.0f : m_fall + k_gravity * dt;
        const engine::Vec3 move = stick * ((run ? k_runSpeed : k_walkSpeed) * dt) + engine::Vec3(0.0f, m_fall * dt, 0.0f);
        capsule->Move(move);
        if (stick.Length() > 0.1f)
        {
            GetNode().SetRotation(engine::Quat::LookRotation(stick.Horizontal()));
        }
    }

private:
    float m_fall = 0.0f;  // vertical speed, m/s
};

CityMode::CityMode(orvocity::CityRunOptions a_options, engine::IInputDevice& a_device, std::filesystem::path a_hud)
    : m_run(std::move(a_options)), m_device(a_device), m_hud(std::move(a_hud))
{
}

CityMode::~CityMode() = default;

bool CityMode::Load()
{
    if (!m_run.Load() || !m_controls.Attach(m_run.World(), m_device, m_hud))
    {
        return false;
    }
    engine::Node* player = m_run.World().FindWithTag("Player");
    m_player = &player->AddComponent<PlayerStick>();  // CityRun::Load found it
    return true;
}

void CityMode::SetScreenSize(int a_width, int a_height)
{
    if (engine::Display* display = engine::Display::Of(m_run.World()))
    {
        display->SetScreenSize({static_cast<float>(a_width), static_cast<float>(a_height)});
    }
}

bool CityMode::Update(Playback& a_playback, const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight)
{
    for (int frames = FramesDue(a_playback, m_due); frames > 0; --frames)
    {
        m_player->stick = m_controls.Stick(a_cameraForward, a_cameraRight);
        m_player->run = m_controls.Input().GetButton("Fire3");
        if (!m_run.StepFrame())
        {
            return false;
        }
    }
    const engine::Vec3 at = m_player->GetNode().Position();
    char text[256];
    std::snprintf(text, sizeof(text), "%.1f s   player %.1f, %.1f   %s", m_run.World().GetTime().FrameTime(), at.x,
                  at.z, m_run.Events().empty() ? "" : m_run.Events().back().text.c_str());
    m_controls.SetStatus(text);
    return true;
}

void CityMode::Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre,
                    const Playback& /*a_playback*/, bool /*a_inspecting*/) const
{
    a_drawer.Draw(a_renderer, m_run.World(), a_gridCentre, nullptr);
}

engine::Vec3 CityMode::Focus() const
{
    return m_player->GetNode().Position() + engine::Vec3(0.0f, 1.0f, 0.0f);
}

}  // namespace orvoviewer
