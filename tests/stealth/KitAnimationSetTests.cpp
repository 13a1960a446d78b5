// The kit on the stealth animation set: the real player controller and clips drive the draw,
// the shot (the firing clip's FireWeapon event), the reload, a door and an outfit swap.

#include <gtest/gtest.h>

#include "StealthLevel.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "scenarios/stealth/StealthAssets.h"
#include "stealth/Vesk_Disguise.h"
#include "stealth/Vesk_Door.h"
#include "stealth/Vesk_OutFit.h"
#include "stealth/Vesk_WeaponInfo.h"

namespace
{

// Runs the whole kit in one level, so each step starts from what the last one left: the shot must
// spend a round before the reload can put one back, and the waits between steps let one action
// finish before the next button.
TEST(KitOnTheAnimationSet, DrawShootReloadOpenAndChangeClothes)
{
    // Declared before the level, so it is already capturing while the scene loads and stays alive
    // through every step.
    engine::LogCapture log;
    stealthtest::StealthLevel level;
    ASSERT_TRUE(level.world.InstantiateScene(stealthtest::ScenePath("shooting-range.json")));
    ASSERT_NE(scenarios::StealthAssets::Player(), nullptr);
    level.animator->Animation()->SetSkeleton(scenarios::StealthAssets::Skeleton());
    level.animator->SetControllerAsset(scenarios::StealthAssets::Player());
    auto& pistol = level.Get<Vesk_WeaponInfo>("Pistol");
    level.inventory->PrimaryGun = &pistol.GetNode();
    engine::Node& plate = level.Node("Range/Plate");
    engine::Node& eye = engine::Camera::Main(level.world)->GetNode();
    eye.SetPosition({0.0f, 3.0f, -5.0f});  // over the player's head, at the metal plate
    eye.LookAt(plate.Position());
    level.Run(0.2f);

    level.Press("Holster");
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Holster"));
    EXPECT_TRUE(level.inventory->Holster);
    level.Run(1.5f);
    EXPECT_TRUE(level.InState("Movement"));

    level.keys->OnClickButton(5);
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Fire"));
    // The round is spent when the clip reaches its event, not on the button press, so this steps
    // until AmmoLeft leaves 2. The 90 frame limit turns a missing event into a failed check below
    // instead of an endless loop.
    for (int frame = 0; frame < 90 && pistol.AmmoLeft == 2; ++frame)
    {
        level.Run(stealthtest::k_frame);
    }
    EXPECT_EQ(pistol.AmmoLeft, 1);
    EXPECT_NE(plate.FindChild("MetalEffect"), nullptr);  // aimed by the camera, fired by the clip
    level.Run(1.0f);

    level.Press("Reload");
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Reload"));
    EXPECT_NE(level.animator->GetFloat("BZWep"), 0.0f);
    // With the 0.1 s already run, this ends 0.6 s past the reload time. AmmoLeft goes from 1 back
    // to 2.
    level.Run(Vesk_WeaponInfo::k_reloadSeconds + 0.5f);
    EXPECT_EQ(pistol.AmmoLeft, 2);
    EXPECT_EQ(pistol.megazine, 0);

    auto& door = level.Get<Vesk_Door>("DoorOpen");
    level.MovePlayer({0.5f, 0.0f, 18.8f});
    level.Run(0.2f);
    level.Press("Interact");
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Interact"));
    EXPECT_EQ(door.Door_State, Door_Int::Opened);

    level.Run(2.0f);
    level.MovePlayer({0.5f, 0.0f, -20.0f});
    level.Run(0.2f);
    level.Press("Disguise");
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Disguise"));
    level.Run(Vesk_Disguise::k_swapSeconds);
    EXPECT_EQ(level.player->GetComponent<Vesk_OutFit>()->OutfitID, 2);
    // ADD_FAILURE does not stop the test, so one run reports every captured line.
    for (const auto& line : log.Lines())
    {
        ADD_FAILURE() << line.text;
    }
}

}  // namespace
