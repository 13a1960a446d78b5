/*
 * Connects a world to an input device and an optional HUD, then reads the stick back each time it
 * is asked. Attach must succeed before Stick or Input() is used, because both dereference pointers
 * that it sets. The world's own Input and UISystem are borrowed when present; otherwise the ones
 * made here are owned and torn down in the destructor.
 */
#include "apps/viewer/WorldControls.h"

#include <vector>

#include "engine/input/Input.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UITypes.h"

namespace orvoviewer
{

WorldControls::WorldControls() = default;

WorldControls::~WorldControls()
{
    m_ui.reset();
    if (m_input != nullptr)
    {
        m_input->SetDevice(nullptr);  // the world's own Input may outlive the device
    }
    m_ownInput.reset();
}

bool WorldControls::Attach(engine::World& a_world, engine::IInputDevice& a_device, const std::filesystem::path& a_hud)
{
    m_world = &a_world;
    m_input = engine::Input::Of(a_world);
    if (m_input == nullptr)
    {
        m_ownInput = std::make_unique<engine::Input>(a_world);
        m_input = m_ownInput.get();
    }
    m_input->SetDevice(&a_device);
    if (engine::UISystem::Of(a_world) == nullptr)
    {
        m_ui = std::make_unique<engine::UISystem>(a_world);
    }
    if (a_hud.empty())
    {
        return true;
    }
    engine::RegisterUITypes();
    std::vector<engine::Node*> roots;
    if (!a_world.InstantiateScene(a_hud, nullptr, &roots))
    {
        return false;
    }
    // A HUD without this node, or without a Text on it, still counts as loaded; SetStatus then
    // does nothing.
    if (engine::Node* status = a_world.FindByName("Status"))
    {
        m_status = status->GetComponent<engine::Text>();
    }
    return true;
}

engine::Vec3 WorldControls::Stick(const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight) const
{
    float h = m_input->GetAxis("Horizontal");
    float v = m_input->GetAxis("Vertical");
    // The joystick's own value: its Horizontal() would add the axes a second time.
    if (const engine::Joystick* joystick = engine::Joystick::Current(*m_world))
    {
        h += joystick->Direction().x;
        v += joystick->Direction().y;
    }
    const engine::Vec3 stick = a_cameraRight * h + a_cameraForward * v;
    // Only long sticks are shortened, so half a push stays half: (1, 1) becomes about (0.71,
    // 0.71), while (0.3, 0.4) keeps its length of 0.5.
    return stick.Length() > 1.0f ? stick.Normalized() : stick;
}

void WorldControls::SetStatus(const std::string& a_text)
{
    if (m_status != nullptr)
    {
        m_status->m_text = a_text;
    }
}

}  // namespace orvoviewer
