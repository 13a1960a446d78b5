/*
 * Turns the level's state into log entries by polling: it keeps a copy of what it last saw and
 * speaks up when a fresh reading differs. Rebind looks up the objects and stores their present
 * state as the baseline, so it has to run before AfterFrame has anything to compare. AfterFrame
 * then goes through doors, items, guns, health, characters and outfit, storing each new value once
 * it has been compared, and finishes with the street crossing and the end panels. Entries leave
 * through Say in that fixed order, and the outcome stays put once decided until the next Rebind.
 */
#include "apps/city/MissionMonitor.h"

#include <algorithm>
#include <cmath>

#include "apps/common/PlotKit.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "mission/UIManager.h"
#include "stealth/Vesk_Door.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_OutFit.h"
#include "stealth/Vesk_WeaponInfo.h"
#include "traffic/ViewPeopleSemaphore.h"

namespace orvocity
{
namespace
{
constexpr float k_streetHalf = 4.0f;  // the streets' half width, metres
constexpr float k_armReach = 60.0f;   // how far out the arms run
// Indexed by ArmAt's result, so the order here and the numbers returned there must change
// together.
const char* const k_arms[] = {"north", "south", "east", "west"};

// The junction's arm whose street a_p stands on (outside the junction itself), or -1.
int ArmAt(const engine::Vec3& a_p)
{
    // The two tests exclude each other, as this one needs |z| of at least 4 and the next needs it
    // below 4. With x = 1, z = 10 the answer is 0 (north); x = -12, z = 2 gives 3 (west); the
    // centre, and anything 60 m out or more, gives -1.
    if (std::fabs(a_p.x) < k_streetHalf && std::fabs(a_p.z) >= k_streetHalf && std::fabs(a_p.z) < k_armReach)
    {
        return a_p.z > 0.0f ? 0 : 1;
    }
    if (std::fabs(a_p.z) < k_streetHalf && std::fabs(a_p.x) >= k_streetHalf && std::fabs(a_p.x) < k_armReach)
    {
        return a_p.x > 0.0f ? 2 : 3;
    }
    return -1;
}
}  // namespace

void MissionMonitor::Rebind()
{
    m_player = m_world.FindWithTag("Player");
    engine::Node* player = m_player.Get();
    m_playerHealth = player != nullptr ? player->GetComponent<Vesk_Health>() : nullptr;
    m_inventory = player != nullptr ? player->GetComponent<Vesk_Inventory>() : nullptr;
    m_outfit = player != nullptr ? player->GetComponent<Vesk_OutFit>() : nullptr;
    const UIManager* ui = m_world.FindFirst<UIManager>();
    m_winPanel = ui != nullptr ? ui->winPanel : nullptr;
    m_lostPanel = ui != nullptr ? ui->lostPanel : nullptr;
    m_doors.clear();
    for (Vesk_Door* door : m_world.FindAll<Vesk_Door>(true))
    {
        // Doors, characters and guns are stored with their current state, so a door that is
        // already open at load produces no entry.
        m_doors.push_back({door, door->Door_State == Door_Int::Opened, door->Locked});
    }
    m_characters.clear();
    for (Vesk_Health* health : m_world.FindAll<Vesk_Health>(true))
    {
        if (!health->isPlayer)
        {
            m_characters.push_back({health, health->GetNode().Name(), health->Subdued, health->Alive});
        }
    }
    m_guns.clear();
    for (Vesk_WeaponInfo* gun : m_world.FindAll<Vesk_WeaponInfo>(true))
    {
        m_guns.push_back({gun, gun->AmmoLeft});
    }
    // Unlike the other baselines this one starts empty, so items the player already holds are
    // reported as pick-ups by the next AfterFrame.
    m_held.clear();
    m_health = PlayerHealth();
    m_outfitId = m_outfit ? m_outfit->OutfitID : 0;
    m_street = player != nullptr ? ArmAt(player->Position()) : -1;
    m_outcome = EMissionOutcome::Running;
}

float MissionMonitor::PlayerHealth() const
{
    // The fallback also keeps the log quiet when the player vanishes: going from 40 to 100 is a
    // rise, and only a fall counts as damage.
    return m_playerHealth ? m_playerHealth->health : 100.0f;
}

void MissionMonitor::AfterFrame()
{
    for (Door& d : m_doors)
    {
        const Vesk_Door* door = d.door.Get();
        if (door == nullptr)
        {
            continue;
        }
        const bool open = door->Door_State == Door_Int::Opened;
        // Checked before the open state, so a door unlocked and opened within one frame logs in
        // that order. Locking a door again is stored without an entry.
        if (d.locked && !door->Locked)
        {
            Say("door", door->GetNode().Name() + " unlocked");
        }
        if (open != d.open)
        {
            Say("door", door->GetNode().Name() + (open ? " opened" : " closed"));
        }
        d.open = open;
        d.locked = door->Locked;
    }
    if (const Vesk_Inventory* inventory = m_inventory.Get())
    {
        for (const engine::Handle<engine::Node>& item :
             {inventory->PrimaryGun, inventory->SecondaryGun, inventory->AccessToolLockPick,
              inventory->AccessToolKeyCard, inventory->AccessToolKey})
        {
            // Items are remembered until Rebind, so moving one to another slot, or dropping it and
            // taking it back, adds no second entry.
            if (item && std::find(m_held.begin(), m_held.end(), item) == m_held.end())
            {
                m_held.push_back(item);
                Say("pick-up", "the player picked up the " + item->Name());
            }
        }
    }
    for (Gun& g : m_guns)
    {
        if (const Vesk_WeaponInfo* gun = g.gun.Get())
        {
            // One entry per gun and frame however many rounds went: 10 to 7 logs a single line
            // with 7 left. A reload raises the count and only moves the baseline.
            if (gun->AmmoLeft < g.ammo)
            {
                Say("shot",
                    gun->GunName + " fired, " + std::to_string(gun->AmmoLeft) + " left in the magazine");
            }
            g.ammo = gun->AmmoLeft;
        }
    }
    const float health = PlayerHealth();
    if (health < m_health)
    {
        Say("damage", "the player was hit: health " + orvoapp::Format("%.0f", health));
    }
    m_health = health;
    for (Character& c : m_characters)
    {
        const Vesk_Health* h = c.health.Get();
        if (h == nullptr)
        {
            continue;
        }
        if (h->Subdued && !c.subdued)
        {
            Say("takedown", c.name + " was knocked out");
        }
        if (!h->Alive && c.alive)
        {
            Say("kill", c.name + " was killed");
        }
        c.subdued = h->Subdued;
        c.alive = h->Alive;
    }
    if (const Vesk_OutFit* outfit = m_outfit.Get())
    {
        // The ID indexes Outfits, hence the range test. An ID outside the list is still stored
        // below, so coming back to a valid one counts as a change.
        if (outfit->OutfitID != m_outfitId && outfit->OutfitID >= 0 &&
            static_cast<std::size_t>(outfit->OutfitID) < outfit->Outfits.size())
        {
            Say("disguise", "the player now wears the " +
                                outfit->Outfits[static_cast<std::size_t>(outfit->OutfitID)].OutFitName +
                                " outfit");
        }
        m_outfitId = outfit->OutfitID;
    }
    WatchCrossing();
    if (m_outcome == EMissionOutcome::Running)
    {
        // The win panel is asked first, so if both panels are active in the same frame the level
        // counts as won.
        if (m_winPanel && m_winPanel->ActiveSelf())
        {
            m_outcome = EMissionOutcome::Won;
            Say("win", "the boss is down and the player reached the goal: the level is won");
        }
        else if (m_lostPanel && m_lostPanel->ActiveSelf())
        {
            m_outcome = EMissionOutcome::Lost;
            Say("lose", "the player died: the lose panel is shown");
        }
    }
}

void MissionMonitor::WatchCrossing()
{
    const engine::Node* player = m_player.Get();
    if (player == nullptr)
    {
        return;
    }
    const engine::Vec3 position = player->Position();
    const int arm = ArmAt(position);
    // Also covers staying off the streets, where both values are -1.
    if (arm == m_street)
    {
        return;
    }
    if (arm >= 0)
    {
        // Stepping onto an arm: the pedestrians' lamp of that arm as it stands now.
        std::string lamp = "no lamp";
        float nearest = 1e9f;
        for (const ViewPeopleSemaphore* head : m_world.FindAll<ViewPeopleSemaphore>())
        {
            // Heads are compared by ground distance, ignoring height. On a tie the first one found
            // stays.
            const float d = engine::Distance(head->GetNode().Position().Horizontal(), position.Horizontal());
            if (d < nearest)
            {
                nearest = d;
                // Red here means that green is not lit; the red lamp itself is not looked at.
                const bool green = head->greenMat && head->greenMat->IsKeywordEnabled("_EMISSION");
                lamp = green ? "green" : "red";
            }
        }
        m_streetEntry = position;
        Say("crossing", std::string("the player steps onto the ") + k_arms[arm] + " street on " + lamp);
    }
    else if (m_street >= 0)
    {
        // Straight-line distance between the first position on the street and the first one off
        // it: from x = -3.9, z = 10 to x = 4, z = 11 it prints 8.0 m. Walking into the middle of
        // the junction also counts as leaving.
        Say("crossing", std::string("the player is off the ") + k_arms[m_street] + " street, " +
                            orvoapp::Format("%.1f m", engine::Distance(position.Horizontal(),
                                                                       m_streetEntry.Horizontal())) +
                            " from where it stepped on");
    }
    // Stored last because the leaving entry above still needs the old arm for its name.
    m_street = arm;
}

}  // namespace orvocity
