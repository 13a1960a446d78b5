// Doors: open and close, refuse while locked, unlock with a drawn tool that lists the door only,
// swing away from the player, the swing factor, and one press acting once however many physics
// steps the frames run.

#include <gtest/gtest.h>

#include "StealthLevel.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/physics/SphereCollider.h"
#include "engine/ui/Text.h"
#include "stealth/Vesk_Door.h"

namespace
{
using stealthtest::StealthLevel;

float HingeYaw(const Vesk_Door& a_door)
{
    return engine::WrapAngle180(a_door.Pivot->LocalRotation().Yaw());
}

// The interact prompt's text while it is shown, "" while it is hidden.
std::string Prompt(const StealthLevel& a_level)
{
    return a_level.help->Interact_Show ? a_level.help->Interact_Text->m_text : std::string();
}

TEST(Door, OpensAwayFromThePlayerOnEitherSideAndClosesAgain)
{
    for (const float side : {0.5f, -0.5f})
    {
        SCOPED_TRACE(side);
        StealthLevel level;
        auto& door = level.Get<Vesk_Door>("DoorOpen");
        level.MovePlayer({side, 0.0f, 18.8f});  // in front of the door, off its centre line
        level.Run(0.1f);
        EXPECT_EQ(Prompt(level), "Open Door");
        EXPECT_EQ(door.Dir, side > 0.0f ? 1.0f : -1.0f);  // decided before the press

        level.Press("Interact");
        level.Run(0.1f);
        EXPECT_EQ(door.Door_State, Door_Int::Opened);
        EXPECT_TRUE(level.InState("Interact"));
        EXPECT_NEAR(HingeYaw(door), 90.0f * door.Dir, 1e-3f);  // OpenSpeed 1 snaps
        EXPECT_EQ(Prompt(level), "");                          // busy with the interaction

        level.Run(0.6f);
        EXPECT_EQ(Prompt(level), "Close Door");
        level.Press("Interact");
        level.Run(0.05f);
        EXPECT_EQ(door.Door_State, Door_Int::Closed);
        EXPECT_NEAR(HingeYaw(door), 0.0f, 1e-3f);

        level.MovePlayer({side, 0.0f, 10.0f});
        level.Run(0.1f);
        EXPECT_FALSE(level.help->Interact_Show);  // left the volume
    }
}

TEST(Door, ALockedDoorOpensOnlyToADrawnToolThatListsIt)
{
    struct Case
    {
        const char* door;
        const char* tool;  // nullptr: nothing in the inventory
        int slot;          // AccessToolSlotID of the tool
        bool drawn;
        const char* prompt;
        bool unlocks;
    };
    const Case cases[] = {
        {"DoorCard", nullptr, 0, false, "Door Locked", false},
        {"DoorCard", "KeyCard", 1, false, "Door Locked", false},  // carried but not in hand
        {"DoorCard", "KeyCard", 1, true, "Unlock Door", true},
        {"DoorCard", "Key", 2, true, "", false},  // a key for another door says nothing here
        {"DoorCard", "LockPick", 0, true, "Unlock Door", true},  // the pick lists every door
        {"DoorPick", "KeyCard", 1, true, "", false},
        {"DoorPick", "LockPick", 0, true, "Unlock Door", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.door) + " with " + (c.tool != nullptr ? c.tool : "nothing"));
        StealthLevel level;
        auto& door = level.Get<Vesk_Door>(c.door);
        if (c.tool != nullptr)
        {
            engine::Handle<engine::Node> tool = &level.Node(c.tool);
            Vesk_Inventory& inventory = *level.inventory;
            (c.slot == 0 ? inventory.AccessToolLockPick : c.slot == 1 ? inventory.AccessToolKeyCard
                                                                      : inventory.AccessToolKey) = tool;
            inventory.SelectedSlot = 1;
            inventory.AccessToolSlotID = c.slot;
            inventory.equipGun = c.drawn;  // the touch inventory's draw request
        }
        const engine::Vec3 doorPosition = door.GetNode().Position();
        level.MovePlayer(doorPosition + engine::Vec3{1.0f, 0.0f, -1.2f});
        level.Run(0.1f);
        EXPECT_EQ(level.inventory->Holster, c.drawn);
        EXPECT_EQ(Prompt(level), c.prompt);

        level.Press("Interact");
        level.Run(0.05f);
        EXPECT_EQ(door.Locked, !c.unlocks);
        EXPECT_EQ(door.Door_State, Door_Int::Closed);  // unlocking does not open
        EXPECT_EQ(level.InState("Unlock"), c.unlocks);
        if (c.unlocks)
        {
            EXPECT_FLOAT_EQ(level.animator->GetFloat("AccessType"), static_cast<float>(c.slot));
            // The player turned to face the door, at its own height.
            const engine::Vec3 toDoor = (doorPosition - level.player->Position()).Horizontal().Normalized();
            EXPECT_NEAR(engine::Dot(level.player->Forward(), toDoor), 1.0f, 1e-4f);
            level.Run(0.6f);
            EXPECT_EQ(Prompt(level), "Open Door");
        }
    }
}

TEST(Door, OnePressActsOnceWhateverThePhysicsStepsPerFrame)
{
    // 1/25 s frames run two physics steps each (a second look at the same press would close
    // the door again); 1/200 s frames mostly run none (the press must wait for the next step).
    // A second collider on the player stays in the volume twice in every step.
    for (const float frame : {1.0f / 25.0f, 1.0f / 50.0f, 1.0f / 60.0f, 1.0f / 200.0f})
    {
        for (const int variant : {0, 1, 2})
        {
            const bool touch = variant == 1;
            SCOPED_TRACE(testing::Message() << "frame " << frame << " variant " << variant);
            StealthLevel level;
            if (variant == 2)
            {
                level.player->AddComponent<engine::SphereCollider>().SetRadius(0.4f);
            }
            auto& door = level.Get<Vesk_Door>("DoorOpen");
            level.MovePlayer({0.5f, 0.0f, 18.8f});
            level.Run(0.2f, frame);
            if (touch)
            {
                level.keys->OnClickButton(2);
            }
            else
            {
                level.Press("Interact");
            }
            level.Run(0.3f, frame);
            EXPECT_EQ(door.Door_State, Door_Int::Opened);
            EXPECT_FALSE(level.keys->interactPressed);
            level.Run(1.0f, frame);
            EXPECT_EQ(door.Door_State, Door_Int::Opened);
        }
    }
}

TEST(Door, SwingsByItsFactorPerFrameAndOnlyToADirectionOfOne)
{
    struct Case
    {
        float speed;
        float dir;
        float yawAfterOneFrame;
    };
    // An open door with a factor of 0.5 goes half way (nlerp is symmetric at its middle).
    for (const Case& c : {Case{1.0f, 1.0f, 90.0f}, Case{1.0f, -1.0f, -90.0f}, Case{0.5f, 1.0f, 45.0f},
                          Case{0.0f, 1.0f, 0.0f}, Case{1.0f, 0.5f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " dir " << c.dir);
        StealthLevel level;
        auto& door = level.Get<Vesk_Door>("DoorPick");
        door.OpenSpeed = c.speed;
        door.Dir = c.dir;
        door.Door_State = Door_Int::Opened;
        level.Run(stealthtest::k_frame);
        EXPECT_NEAR(HingeYaw(door), c.yawAfterOneFrame, 1e-3f);
        EXPECT_FALSE(door.Locked);  // open clears it for good
        level.Run(0.5f);
        EXPECT_NEAR(HingeYaw(door), c.speed > 0.0f && (c.dir == 1.0f || c.dir == -1.0f) ? 90.0f * c.dir : 0.0f,
                    1e-2f);
    }
}

TEST(Door, ABusyPlayerGetsNoPromptAndNoDoor)
{
    StealthLevel level;
    auto& door = level.Get<Vesk_Door>("DoorOpen");
    level.animator->SetBool("Busy", true);
    level.MovePlayer({0.5f, 0.0f, 18.8f});
    level.Run(0.2f);
    EXPECT_EQ(Prompt(level), "");
    level.keys->OnClickButton(2);
    level.Run(0.2f);
    EXPECT_EQ(door.Door_State, Door_Int::Closed);
    EXPECT_TRUE(level.keys->interactPressed);  // not acted on: kept for later
    level.animator->SetBool("Busy", false);
    level.Run(0.2f);
    EXPECT_EQ(door.Door_State, Door_Int::Opened);
}

TEST(Door, ASceneWithAnUnknownDoorStateOrToolKindIsRefusedWithOneLine)
{
    struct Case
    {
        const char* component;
        const char* field;
        const char* value;
        const char* names;  // the values the line lists
    };
    for (const Case& c : {Case{"Vesk_Door", "Door_State", "\"Ajar\"", "(Closed, Opened)"},
                          Case{"Vesk_UnlockDoor", "AccessType", "\"Crowbar\"", "(LockPick, KeyCard, Key)"}})
    {
        SCOPED_TRACE(c.field);
        RegisterStealthTypes();
        engine::World world;
        engine::LogCapture log;
        const std::string scene = std::string(R"({"nodes": [{"name": "Door", "components": [{"type": ")") +
                                  c.component + R"(", "fields": {")" + c.field + R"(": )" + c.value + "}}]}]}";
        EXPECT_FALSE(world.LoadSceneFromText(scene, "doors.json"));
        ASSERT_EQ(log.Count(), 1u);
        const std::string line = log.Lines()[0].text;
        EXPECT_NE(line.find("doors.json"), std::string::npos) << line;
        EXPECT_NE(line.find(c.field), std::string::npos) << line;
        EXPECT_NE(line.find(c.names), std::string::npos) << line;
        EXPECT_EQ(world.NodeCount(), 0u);
    }
}

}  // namespace
