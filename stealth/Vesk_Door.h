#pragma once
// A door with a trigger volume around it: the player opens, closes and unlocks it.
//
// Each frame (swing): the target yaw is 0 while Closed; while Opened, Locked is cleared for good
// and the target is OpenAngle x Dir (only for Dir exactly 1 or -1; any other Dir sets no target
// and the pivot stays). Pivot's local rotation moves toward the yaw about local up by the
// normalised interpolation factor OpenSpeed per frame (not scaled by frame time: 1 snaps, 0
// never moves).
//
// While a collider carrying a Vesk_Controller stays in the volume (each physics step), with the
// prompt board of the scene's Vesk_GameManager: a press is the "Interact" button going down
// (seen by exactly one physics step, whatever the steps per frame) or MobileInputKeys'
// interactPressed latch, which is cleared when a press is acted on. A press acts once, also
// when several colliders of the player stay in the volume in that step.
//   - the player's animator "BZWep" non-zero (busy): the interact prompt hides;
//   - Opened: "Close Door"; a press sets the player's trigger "Interact" and closes;
//   - Closed and Locked: "Door Locked" unless the player's inventory holds a current item in
//     hand (Holster) that carries a Vesk_UnlockDoor; with such a tool that lists this door,
//     "Unlock Door", and a press turns the player to face the door (at the player's height),
//     sets the trigger "AccessTrig" and the float "AccessType" = the inventory's
//     AccessToolSlotID and clears Locked. A tool that does not list this door shows nothing;
//   - Closed, not locked: "Open Door"; a press sets "Interact" and opens; then Dir becomes -1
//     when (door - player) . door right > 0, else +1, so the door swings away from the player.
// When such a collider leaves, the interact prompt hides.
//
// Authored fields: Pivot, Locked (false), Door_State (Closed), OpenAngle (degrees, 90),
// OpenSpeed (0..1 per frame, 0), Dir (1). Global_Script is found at creation through the object
// tagged "GlobalManager". Main thread only.

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

class Vesk_Controller;
class Vesk_GameManager;

enum class Door_Int : std::int32_t
{
    Closed = 0,
    Opened = 1,
};

template <>
struct engine::EnumNames<Door_Int>
{
    static constexpr std::string_view k_typeName = "Door_Int";
    static constexpr std::pair<std::string_view, Door_Int> k_values[] = {{"Closed", Door_Int::Closed},
                                                                        {"Opened", Door_Int::Opened}};
};

class Vesk_Door : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;
    void OnTriggerStay(engine::Collider& a_other) override;
    void OnTriggerExit(engine::Collider& a_other) override;

    engine::Handle<engine::Node> Pivot;
    bool Locked = false;
    Door_Int Door_State = Door_Int::Closed;
    float OpenAngle = 90.0f;
    float OpenSpeed = 0.0f;
    float Dir = 1.0f;
    engine::Handle<Vesk_GameManager> Global_Script;

private:
    void Interact(Vesk_Controller& a_player);

    // The frame and physics step of the last press acted on: a player with several colliders
    // stays in the volume once per collider in one step, and one press must act once.
    std::uint64_t m_actedFrame = 0;
    int m_actedStep = 0;
};
