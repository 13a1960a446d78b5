#pragma once
// Small lookups that the player's pick-ups, doors and disguises share: the player's busy flag,
// a named button or its touch latch, and the scene manager's prompt board. Main thread only.

#include <string_view>

#include "engine/scene/Handle.h"

namespace engine
{
class Node;
class World;
}  // namespace engine
class Vesk_DisplayHelp;
class Vesk_GameManager;

namespace stealth
{

// The player's animator float "BZWep" (non-zero while an action blocks interactions); 0 when
// the node has no animator.
float Busy(const engine::Node& a_player);

// The named button went down (a physics step sees each press once), or a_latch (a touch
// button's latch; may be null) is set.
bool Pressed(const engine::World& a_world, std::string_view a_button, const bool* a_latch);

// The prompt board on the manager's object, or null.
Vesk_DisplayHelp* PromptBoard(const engine::Handle<Vesk_GameManager>& a_manager);

// The Vesk_GameManager on the object tagged "GlobalManager", or none.
engine::Handle<Vesk_GameManager> FindGlobalManager(const engine::World& a_world);

}  // namespace stealth
