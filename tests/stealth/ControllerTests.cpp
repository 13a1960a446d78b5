// The player controller's steps on the stealth animation set: stick input to speed, direction
// and sprint; which obstacles need the jump button; falling and landing; the spine aim after the
// animation pass; aiming next to a guard; pick-ups.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "PlayerRig.h"
#include "engine/core/Mathf.h"
#include "engine/physics/BoxCollider.h"
#include "stealth/Vesk_DisplayHelp.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_ItemAutoSel.h"
#include "stealth/Vesk_UnlockDoor.h"
#include "stealth/Vesk_WeaponInfo.h"

namespace
{

using engine::Quat;
using engine::Vec3;
using stealthtest::PlayerRig;

// Run() takes seconds in this fixture, so Run(k_frame) steps a single frame.
constexpr float k_frame = stealthtest::k_rigFrame;

// A drawn pistol as the inventory's current item, so that the player may aim.
Vesk_Inventory& DrawPistol(PlayerRig& a_rig)
{
    engine::Node& gun = a_rig.world.CreateNode("Pistol");
    gun.AddComponent<Vesk_WeaponInfo>().TypeID = 0;
    auto& inventory = a_rig.player->AddComponent<Vesk_Inventory>();
    a_rig.controller->VeskInventory = &inventory;
    inventory.PrimaryGun = &gun;
    inventory.CurrentItem = &gun;
    // Holster is true while the gun is drawn, not while it is put away. Without a drawn gun Aim is
    // dropped at the end of the frame.
    inventory.Holster = true;
    return inventory;
}

// a_size is the full extent around a_centre, so a box standing on y = 0 needs half its height as
// the centre's y. The tag marks obstacles for the parkour moves; the sprint test leaves it out, as
// its wall only has to be in the way.
engine::Node& Box(PlayerRig& a_rig, const char* a_name, const Vec3& a_centre, const Vec3& a_size, bool a_parkour)
{
    engine::Node& node = a_rig.world.CreateNode(a_name);
    node.SetPosition(a_centre);
    if (a_parkour)
    {
        node.SetTag("Parkour");
    }
    node.AddComponent<engine::BoxCollider>().SetSize(a_size);
    return node;
}

TEST(PlayerController, StickToSpeedDirectionAndSprint)
{
    const struct
    {
        const char* name;
        // v and h are the stick axes. Without aiming, their size matters only for the sprint: 0.3
        // sideways and -0.5, -0.5 both give speed 1 and direction 0.
        float v;
        float h;
        bool aiming;
        bool wallAhead;
        float speed;  // after two frames
        float dir;
        bool sprint;
    } cases[] = {
        {"back-left diagonal walks", -0.5f, -0.5f, false, false, 1.0f, 0.0f, false},
        {"sideways walks", 0.0f, 0.3f, false, false, 1.0f, 0.0f, false},
        {"released stands", 0.0f, 0.0f, false, false, 0.0f, 0.0f, false},
        {"over 0.8 forward sprints", 0.9f, 0.0f, false, false, 2.0f, 0.0f, true},
        {"exactly 0.8 does not sprint", 0.8f, 0.0f, false, false, 1.0f, 0.0f, false},
        {"a low obstacle ahead stops the sprint", 0.9f, 0.0f, false, true, 1.0f, 0.0f, false},
        {"aiming takes the stick as it is", 0.5f, -0.4f, true, false, 0.5f, -0.4f, false},
        {"aiming with sprint held doubles both axes", 0.9f, 0.5f, true, false, 1.8f, 1.0f, true},
    };
    // A new rig for each case, so that no sprint, aim or animator state carries over.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        if (c.aiming)
        {
            DrawPistol(rig);
            rig.Press("Fire2");
            rig.Run(k_frame);
            ASSERT_TRUE(rig.controller->Aim);
        }
        if (c.wallAhead)
        {
            // The front face is at 0.7 - 0.1 = 0.6 m.
            Box(rig, "Wall", {0, 0.5f, 0.7f}, {4, 1, 0.2f}, false);
            rig.Run(k_frame);  // seen by the low ray before the stick moves
        }
        rig.Stick(c.v, c.h);
        // A stick of 0.9 therefore gives speed 1 and then 2, or 0.9 and then 1.8 while aiming.
        rig.Run(k_frame);
        // The first frame still sees the previous frame's sprint.
        EXPECT_FLOAT_EQ(rig.controller->Speed, c.aiming ? c.v : (c.v == 0.0f && c.h == 0.0f ? 0.0f : 1.0f));
        rig.Run(k_frame);
        EXPECT_FLOAT_EQ(rig.controller->Speed, c.speed);
        EXPECT_FLOAT_EQ(rig.controller->Dir, c.dir);
        EXPECT_EQ(rig.controller->Sprint, c.sprint);
        EXPECT_EQ(rig.controller->DisableSprint, c.wallAhead);
        // The animator receives the final speed, with the sprint's doubling included.
        EXPECT_FLOAT_EQ(rig.animator->GetFloat("InputY"), c.speed);
    }
}

TEST(PlayerController, AStepIsTakenAtOnceHigherObstaclesWaitForTheJumpButton)
{
    const struct
    {
        const char* name;
        float height;
        float depth;
        float id;
        bool needsJump;
    } cases[] = {
        {"0.3 m step", 0.3f, 2.0f, 1.0f, false},
        {"1 m thin wall", 1.0f, 0.2f, 2.0f, true},
        {"1 m deep block", 1.0f, 1.0f, 3.0f, true},
        {"2 m ledge", 2.0f, 3.0f, 4.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        // The near face stays at 0.7 m whatever the depth: the 1 m deep block has its centre at
        // 0.7 + 0.5 = 1.2, the 0.2 m wall at 0.8.
        const float face = 0.7f;
        engine::Node& box = Box(rig, "Obstacle", {0, 0.5f * c.height, face + 0.5f * c.depth}, {4, c.height, c.depth}, true);
        rig.Run(3 * k_frame);  // the rays of one frame are read by the next
        EXPECT_FLOAT_EQ(rig.controller->ParkourID, c.id);
        // The low step requests its move by itself. For the others the ID and the target are
        // already known, but the request waits for the button.
        EXPECT_EQ(rig.controller->Parkour, !c.needsJump);
        // The target is the face point raised to the top, plus 0.1 m for a climb.
        EXPECT_NEAR(rig.controller->m_Target.y, c.height + (c.id == 4.0f ? 0.1f : 0.0f), 1e-4f);
        EXPECT_NEAR(rig.controller->m_Target.z, face, 1e-3f);
        if (c.needsJump)
        {
            // Standing at the obstacle for half a second must not start the move.
            rig.Run(0.5f);
            EXPECT_TRUE(rig.InState("Movement"));
            rig.Press("Jump");
            rig.Run(k_frame);
            EXPECT_TRUE(rig.controller->Parkour);
        }
        rig.Run(0.3f);
        EXPECT_TRUE(rig.InState("Jump_Action"));
        // The ID found by the rays is passed on to the animator, so the move played matches the
        // obstacle.
        EXPECT_FLOAT_EQ(rig.animator->GetFloat("JumpID"), c.id);
        // Once the move's curve is up, the request is withdrawn.
        EXPECT_GT(rig.animator->GetFloat("ParkourState"), 0.0f);
        EXPECT_FALSE(rig.controller->Parkour);
        (void)box;
    }
}

TEST(PlayerController, TurnsTowardTheStickOnlyInMovementAndMeasuresTheCameraDiagonal)
{
    // AngleDir: 90 facing along the camera's forward axis, 0 along its right, 180 along its left.
    for (const auto& [yaw, angleDir] : {std::pair{0.0f, 90.0f}, {90.0f, 0.0f}, {-90.0f, 180.0f}})
    {
        PlayerRig rig;
        rig.player->SetRotation(Quat::FromYaw(yaw));
        rig.Run(k_frame);
        // The angle is measured from the camera's right axis, +x here: facing +z is 90 degrees
        // away from it, and facing -x is 180.
        EXPECT_NEAR(rig.animator->GetFloat("AngleDir"), angleDir, 1e-3f) << yaw;
    }
    PlayerRig rig;
    rig.Stick(0.0f, 1.0f);  // the camera looks along +z: the stick points along +x
    rig.Run(k_frame);
    // Turn is measured before the frame's rotation is applied: it reads the full 90 although the
    // player has already begun to turn.
    EXPECT_NEAR(rig.controller->Turn, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(rig.controller->other.lookSpeed, 5.0f);
    // Each frame turns by 5 x dt of the way, only while the state is "Movement".
    const float after = engine::WrapAngle180(rig.player->Yaw());
    EXPECT_NEAR(after, 90.0f * 5.0f * k_frame, 0.05f);
    // At a rate of 5 per second, 1.5 s leave about e^-7.5 of the 90 degrees, far less than the
    // tolerance of 3.
    rig.Run(1.5f);
    EXPECT_NEAR(engine::WrapAngle180(rig.player->Yaw()), 90.0f, 3.0f);
    rig.Press("Crouch");
    rig.Run(0.5f);
    ASSERT_TRUE(rig.InState("Crouching"));
    const float crouched = rig.player->Yaw();
    // The stick now points along -x while the player faces about +x. Near 180 degrees the sign can
    // fall either way, so only the size of Turn is checked.
    rig.Stick(0.0f, -1.0f);
    rig.Run(0.2f);
    EXPECT_GT(std::fabs(rig.controller->Turn), 90.0f);  // measured, but not applied outside "Movement"
    EXPECT_NEAR(engine::DeltaAngle(crouched, rig.player->Yaw()), 0.0f, 0.5f);
}

TEST(PlayerController, FallingSpeedGrowsUntilTheGroundRayHitsThenRestartsFromOneFrame)
{
    PlayerRig rig(6.0f);  // the floor 6 m down: out of the 4 m ground ray
    const float g = rig.controller->gravity;
    float previous = 0.0f;
    int airborne = 0;
    // The limit of 120 frames ends the loop if the player never lands; the assertion after it then
    // fails.
    for (int i = 0; i < 120 && !rig.controller->PJump; ++i)
    {
        rig.Run(k_frame);
        // PJump is tested again after the step, because the frame that sets it has already
        // restarted the velocity and no longer fits the growth formula.
        if (!rig.controller->PJump)
        {
            EXPECT_NEAR(rig.controller->VerticalVelocity, previous - g * k_frame, 1e-4f);
            EXPECT_TRUE(rig.controller->Falling);
            EXPECT_TRUE(rig.animator->GetBool("Fall"));
            previous = rig.controller->VerticalVelocity;
            ++airborne;
        }
    }
    ASSERT_TRUE(rig.controller->PJump);
    // Makes sure that the growth was checked over a real fall and not over a few frames.
    EXPECT_GT(airborne, 30);
    EXPECT_TRUE(rig.InState("Falling") || rig.InState("Landing"));
    // On the ground the velocity is not zero but one frame's worth of gravity.
    EXPECT_FLOAT_EQ(rig.controller->VerticalVelocity, -g * k_frame);
    EXPECT_FALSE(rig.animator->GetBool("Fall"));
    rig.Run(0.2f);
    EXPECT_TRUE(rig.InState("Landing") || rig.InState("Movement"));
}

TEST(PlayerController, TheSpineAimsAfterTheAnimationPassWithTheWeaponsOffset)
{
    const struct
    {
        float weapon;
        Vec3 offset;
    } cases[] = {{0.0f, {16.0f, 60.7f, 1.5f}}, {1.0f, {5.0f, 20.0f, 3.0f}}, {2.0f, {0.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.weapon);
        PlayerRig rig;
        rig.controller->GetInput = false;  // aiming is kept as set
        rig.controller->Aim = true;
        // Weapon 0 has an offset of its own, weapon 1 takes the three aiming fields set below, and
        // weapon 2 uses none. The 5, 20, 3 must therefore show up for weapon 1 alone.
        rig.controller->WeaponID = c.weapon;
        rig.controller->aimingXR = 5.0f;
        rig.controller->aimingYR = 20.0f;
        rig.controller->aimingZR = 3.0f;
        engine::Node& eye = rig.camera->GetNode();
        eye.SetRotation(Quat::Euler(10.0f, 25.0f, 0.0f));
        rig.Run(3 * k_frame);
        const engine::Node& spine = *rig.controller->spine.Get();
        // The aim point lies 4 + point metres in front of the camera. The spine is turned toward
        // that point from its own position, so its direction is not simply the camera's forward.
        const Vec3 aimPoint = eye.Position() + eye.Forward() * (4.0f + rig.controller->point);
        // The offset is multiplied on the right, so it turns about the axes of the aimed rotation
        // and not those of the world.
        const Quat expected = Quat::LookRotation(aimPoint - spine.Position()) * Quat::Euler(c.offset);
        // A quaternion and its negative are the same rotation, hence the absolute value. The limit
        // allows about half a degree.
        EXPECT_GT(std::fabs(Dot(spine.Rotation(), expected)), 0.99999f);
    }
}

TEST(PlayerController, AimingBesideAGuardHidesItsPromptsAndLetsTheBodyGo)
{
    PlayerRig rig;
    engine::Node& manager = rig.world.CreateNode("Manager");
    auto& help = manager.AddComponent<Vesk_DisplayHelp>();
    rig.controller->VeskDisplayHelp = &help;
    engine::Node& guard = rig.world.CreateNode("Guard");
    guard.SetPosition({0, 0, 1.0f});
    auto& grab = guard.AddComponent<engine::RigidBody>();
    // Kinematic, so that neither gravity nor the hand's joint moves the guard.
    grab.SetKinematic(true);
    // The connected body, the target and the DragBody flag together put the player in the middle
    // of a drag.
    rig.hand->SetConnectedBody(&grab);
    rig.controller->AutoTarget = &guard;
    rig.controller->DragBody = true;
    help.KnockOut_Show = true;
    help.DragBody_Show = true;
    // Set directly and without a gun, Aim lasts long enough for this frame to clear the prompts
    // and the drag.
    rig.controller->Aim = true;
    rig.Run(k_frame);
    EXPECT_FALSE(help.KnockOut_Show);
    EXPECT_FALSE(help.DragBody_Show);
    EXPECT_FALSE(rig.controller->DragBody);
    EXPECT_EQ(rig.hand->ConnectedBody(), nullptr);
    EXPECT_FALSE(rig.controller->Aim);  // no drawn gun: aiming ends with the frame
}

TEST(PlayerController, PickUpsFillFreeSlotsFromTheGroundOrASurface)
{
    PlayerRig rig;
    auto& inventory = rig.player->AddComponent<Vesk_Inventory>();
    rig.controller->VeskInventory = &inventory;
    // The return type is spelled out because a lambda would otherwise deduce a value and not a
    // reference to the node in the world.
    const auto item = [&rig](const char* a_name, const Vec3& a_at) -> engine::Node&
    {
        engine::Node& node = rig.world.CreateNode(a_name);
        node.SetPosition(a_at);
        node.AddComponent<Vesk_ItemAutoSel>().ItemName = a_name;
        return node;
    };
    // The item's height selects the animation: 0.1 m is picked up from the ground, the card at 1.0
    // m from a surface.
    engine::Node& pistol = item("Pistol", {0, 0.1f, 0.6f});
    pistol.AddComponent<Vesk_WeaponInfo>().TypeID = 0;
    engine::Node& card = item("Card", {0, 1.0f, 0.6f});
    card.AddComponent<Vesk_UnlockDoor>().AccessType = AccessToolType::KeyCard;
    engine::Node& spare = item("Spare", {0, 0.1f, 0.6f});
    spare.AddComponent<Vesk_WeaponInfo>().TypeID = 0;

    rig.controller->AutoItem = &pistol;
    rig.Press("PickUp");
    rig.Run(0.3f);
    EXPECT_EQ(inventory.PrimaryGun.Get(), &pistol);
    EXPECT_TRUE(rig.InState("PickUp_Ground"));
    // Lets the pick-up animation end, so that the next press does not fall into it.
    rig.Run(2.0f);

    rig.controller->AutoItem = &card;
    rig.Press("PickUp");
    rig.Run(0.3f);
    EXPECT_EQ(inventory.AccessToolKeyCard.Get(), &card);
    EXPECT_TRUE(rig.InState("PickUp_Surface"));
    rig.Run(2.0f);

    // The pistol slot is taken: a second pistol is not picked up.
    rig.controller->AutoItem = &spare;
    rig.Press("PickUp");
    rig.Run(0.3f);
    EXPECT_EQ(inventory.PrimaryGun.Get(), &pistol);
    // A refused item does not start a pick-up animation either.
    EXPECT_TRUE(rig.InState("Movement"));
}

}  // namespace
