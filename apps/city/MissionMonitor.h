#pragma once
// Watches the city level's mission from outside its components, after every frame: what the
// mission log reports (doors opened, closed and unlocked, pick-ups, the player's shots, damage
// to the player, takedowns and kills, disguises, the player's street crossings with the lamp it
// crossed on, the win and lose panels) and the state the timeline draws (the player's health,
// the guards' alert).
//
// Rebind() takes the level's objects afresh (after loading and after a restart reloaded it);
// AfterFrame() compares them with the last frame. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Node;
class World;
}  // namespace engine
class Vesk_Door;
class Vesk_Health;
class Vesk_Inventory;
class Vesk_OutFit;
class Vesk_WeaponInfo;

namespace orvocity
{

enum class EMissionOutcome
{
    Running,
    Won,
    Lost,
};

class MissionMonitor
{
public:
    // Receives each log entry: kind and text.
    using Sink = std::function<void(const std::string&, const std::string&)>;

    MissionMonitor(engine::World& a_world, Sink a_sink) : m_world(a_world), m_sink(std::move(a_sink)) {}

    void Rebind();
    void AfterFrame();

    EMissionOutcome Outcome() const { return m_outcome; }
    // The player's health (100 when there is no player); Vesk_Health's units.
    float PlayerHealth() const;
    // The player's node, or null (a restart is pending).
    engine::Node* Player() const { return m_player.Get(); }

private:
    struct Door
    {
        engine::Handle<Vesk_Door> door;
        bool open = false;
        bool locked = false;
    };
    struct Character
    {
        engine::Handle<Vesk_Health> health;
        std::string name;
        bool subdued = false;
        bool alive = true;
    };
    struct Gun
    {
        engine::Handle<Vesk_WeaponInfo> gun;
        int ammo = 0;
    };

    void Say(const std::string& a_kind, const std::string& a_text) { m_sink(a_kind, a_text); }
    void WatchCrossing();

    engine::World& m_world;
    Sink m_sink;
    engine::Handle<engine::Node> m_player;
    engine::Handle<Vesk_Health> m_playerHealth;
    engine::Handle<Vesk_Inventory> m_inventory;
    engine::Handle<Vesk_OutFit> m_outfit;
    engine::Handle<engine::Node> m_winPanel;
    engine::Handle<engine::Node> m_lostPanel;
    std::vector<Door> m_doors;
    std::vector<Character> m_characters;
    std::vector<Gun> m_guns;
    std::vector<engine::Handle<engine::Node>> m_held;  // items in the inventory
    float m_health = 0.0f;
    int m_outfitId = 0;
    int m_street = -1;  // the arm of the junction the player is on (0-3), or -1
    engine::Vec3 m_streetEntry;
    EMissionOutcome m_outcome = EMissionOutcome::Running;
};

}  // namespace orvocity
