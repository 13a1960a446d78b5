/*
 * Stateless lookups that fetch their component or service afresh on each call and answer a missing
 * one with a neutral value: 0, false or null.
 */
#include "stealth/PlayerQueries.h"

#include "engine/animation/Animator.h"
#include "engine/input/Input.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_GameManager.h"

namespace stealth
{

float Busy(const engine::Node& a_player)
{
    const engine::Animator* animator = a_player.GetComponent<engine::Animator>();
    return animator != nullptr ? animator->GetFloat("BZWep") : 0.0f;
}

bool Pressed(const engine::World& a_world, std::string_view a_button, const bool* a_latch)
{
    // The latch is only read here, so its owner must clear it; until then each call returns true,
    // even without an input service.
    if (a_latch != nullptr && *a_latch)
    {
        return true;
    }
    engine::Input* input = engine::Input::Of(a_world);
    return input != nullptr && input->GetButtonDown(a_button);
}

Vesk_DisplayHelp* PromptBoard(const engine::Handle<Vesk_GameManager>& a_manager)
{
    const Vesk_GameManager* manager = a_manager.Get();
    return manager != nullptr ? manager->GetComponent<Vesk_DisplayHelp>() : nullptr;
}

engine::Handle<Vesk_GameManager> FindGlobalManager(const engine::World& a_world)
{
    const engine::Node* node = a_world.FindWithTag("GlobalManager");
    // The null branch converts to an empty handle, so callers must check before use.
    return node != nullptr ? node->GetComponent<Vesk_GameManager>() : nullptr;
}

}  // namespace stealth
