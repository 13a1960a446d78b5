// Inventory and guns: items in reach, carried items on the body, selection by scroll and by the
// weapon wheel, drawing, firing through the animation's shot event, ammunition and reloads,
// the muzzle's aim, and what shots do to hit boxes, loose bodies and surfaces.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "StealthLevel.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/Outline.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_ItemAutoSel.h"
#include "stealth/Vesk_UnlockDoor.h"
#include "stealth/Vesk_WeaponInfo.h"

namespace
{
using stealthtest::StealthLevel;

// The level with the shooting range and the pistol (and rifle) in the player's slots.
struct Armed : StealthLevel
{
    Vesk_WeaponInfo& pistol = Get<Vesk_WeaponInfo>("Pistol");
    Vesk_WeaponInfo& rifle = Get<Vesk_WeaponInfo>("Rifle");

    explicit Armed(bool a_withRifle = false)
    {
        EXPECT_TRUE(world.InstantiateScene(stealthtest::ScenePath("shooting-range.json")));
        inventory->PrimaryGun = &pistol.GetNode();
        if (a_withRifle)
        {
            inventory->SecondaryGun = &rifle.GetNode();
        }
        Run(0.05f);
    }
    void Draw()
    {
        Press("Holster");
        Run(0.05f);
    }
    // Points the pistol's barrel at a world point and fires at once (the shot event's call).
    void ShootAt(const engine::Vec3& a_point)
    {
        pistol.BulletSpawner->LookAt(a_point);
        inventory->FireWeapon();
    }
    // Sounds played at a point so far, by clip name.
    std::vector<std::string> Shots() const
    {
        std::vector<std::string> names;
        for (const engine::AudioSource* source : world.FindAll<engine::AudioSource>())
        {
            for (const auto& play : source->Plays())
            {
                EXPECT_FLOAT_EQ(play.volume, Vesk_Inventory::k_shotVolume);
                names.push_back(play.clip->Name());
            }
        }
        return names;
    }
};

TEST(ItemAutoSel, ALooseItemInReachIsHighlightedAndOfferedAndACarriedOneNever)
{
    StealthLevel level;
    engine::Node& pistol = level.Node("Pistol");
    auto& outline = level.Get<engine::Outline>("Pistol");
    auto& gun = level.Get<Vesk_WeaponInfo>("Pistol");
    level.MovePlayer(pistol.Position() + engine::Vec3{0.0f, 0.0f, 1.45f});
    level.Run(0.05f);
    EXPECT_TRUE(outline.IsShown());
    EXPECT_EQ(level.controller->AutoItem.Get(), &pistol);

    level.MovePlayer(pistol.Position() + engine::Vec3{0.0f, 0.0f, 1.55f});  // out of reach
    level.Run(0.05f);
    EXPECT_FALSE(outline.IsShown());
    EXPECT_EQ(level.controller->AutoItem.Get(), nullptr);

    // Picked up (the controller stores it): it rides in the holster, hidden, and is no longer
    // offered even while the player stands where it was.
    level.MovePlayer(pistol.Position());
    level.inventory->PrimaryGun = &pistol;
    level.Run(0.05f);
    EXPECT_EQ(gun.User.Get(), level.player);
    EXPECT_EQ(pistol.Parent(), &level.Node("Player/Holster"));
    EXPECT_FALSE(pistol.ActiveSelf());
    EXPECT_EQ(level.controller->AutoItem.Get(), nullptr);
    EXPECT_FALSE(pistol.GetComponent<engine::BoxCollider>()->IsEnabled());

    level.Press("Holster");  // in hand: shown, but its collider stays off and its body rides along
    level.Run(0.05f);
    EXPECT_TRUE(pistol.ActiveInHierarchy());
    EXPECT_FALSE(pistol.GetComponent<engine::BoxCollider>()->IsEnabled());
    EXPECT_TRUE(pistol.GetComponent<engine::RigidBody>()->IsKinematic());
}

TEST(Inventory, ThePlayerPicksUpEachItemIntoItsFreeSlot)
{
    StealthLevel level;
    level.controller->GetInput = true;
    Vesk_Inventory& inventory = *level.inventory;
    struct Case
    {
        const char* item;
        engine::Handle<engine::Node>* slot;  // null: the slot is taken, nothing is offered
        const char* prompt;
        bool touchButton;  // weapons light the pick-up touch button, tools only show the prompt
    };
    const Case cases[] = {
        {"Pistol", &inventory.PrimaryGun, "Pistol", true},
        {"Rifle", &inventory.SecondaryGun, "Rifle", true},
        {"KeyCard", &inventory.AccessToolKeyCard, "Key Card", false},
        {"SparePistol", nullptr, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        engine::Node& item = level.Node(c.item);
        level.MovePlayer(item.Position() + engine::Vec3{0.0f, -0.5f, 0.8f});
        level.Run(0.1f);
        EXPECT_EQ(level.help->PickUp_Show ? level.help->PickUp_Text->m_text : std::string(), c.prompt);
        EXPECT_EQ(level.Node("HUD/PickUpButton").ActiveSelf(), c.touchButton);
        level.Press("PickUp");
        level.Run(0.1f);
        if (c.slot != nullptr)
        {
            EXPECT_EQ(c.slot->Get(), &item);
            EXPECT_FALSE(level.help->PickUp_Show);
            EXPECT_NE(item.Parent(), nullptr);  // on the body now, no longer in reach
            EXPECT_NE(level.controller->AutoItem.Get(), &item);
        }
        else
        {
            EXPECT_EQ(item.Parent(), nullptr);
            EXPECT_EQ(level.controller->AutoItem.Get(), &item);
        }
        level.Run(1.0f);  // the pick-up clip
    }
    EXPECT_EQ(inventory.PrimaryGun.Get(), &level.Node("Player/Holster/Pistol"));
}

TEST(Inventory, GunsAreDrawnSwitchedAndStowedOnTheBody)
{
    Armed level(true);
    engine::Node& pistol = level.pistol.GetNode();
    engine::Node& rifle = level.rifle.GetNode();
    engine::Node& hand = level.Node("Player/Hand");
    engine::Node& back = level.Node("Player/Back");
    engine::Node& holster = level.Node("Player/Holster");
    const auto expect = [&](engine::Node* a_inHand, float a_weaponId)
    {
        EXPECT_EQ(pistol.Parent(), a_inHand == &pistol ? &hand : &holster);
        EXPECT_EQ(pistol.ActiveSelf(), a_inHand == &pistol);
        EXPECT_EQ(rifle.Parent(), a_inHand == &rifle ? &hand : &back);
        EXPECT_TRUE(rifle.ActiveSelf());  // the rifle is always shown
        EXPECT_EQ(level.controller->WeaponID, a_weaponId);
    };
    EXPECT_EQ(level.inventory->CurrentItem.Get(), &pistol);
    expect(nullptr, 0.0f);
    EXPECT_EQ(rifle.GetComponent<Vesk_WeaponInfo>()->User.Get(), level.player);

    level.Draw();
    EXPECT_TRUE(level.inventory->Holster);
    EXPECT_TRUE(level.Node("HUD/ShootButton").ActiveSelf());
    EXPECT_TRUE(level.Node("HUD/AimButton").ActiveSelf());
    expect(&pistol, 0.0f);
    EXPECT_EQ(pistol.LocalPosition(), engine::Vec3::Zero());

    level.Scroll(1.0f);  // switching keeps the weapon drawn: the rifle is in hand at once
    level.Run(0.05f);
    EXPECT_EQ(level.inventory->WeaponSlotID, 1);
    EXPECT_EQ(level.inventory->CurrentItem.Get(), &rifle);
    expect(&rifle, 1.0f);

    level.Draw();  // put away
    EXPECT_FALSE(level.inventory->Holster);
    EXPECT_FALSE(level.Node("HUD/ShootButton").ActiveSelf());
    expect(nullptr, 0.0f);

    level.Draw();
    level.inventory->SelectedSlot = 2;  // nothing from the wheel: everything stowed
    level.Run(0.05f);
    EXPECT_EQ(level.inventory->CurrentItem.Get(), &rifle);
    EXPECT_EQ(rifle.Parent(), &back);
    EXPECT_FALSE(pistol.ActiveSelf());
}

TEST(Inventory, ScrollingPicksAccessToolsInOrderWithTheLaterRuleWinning)
{
    struct Case
    {
        int from;
        float scroll;
        int to;
        const char* current;
    };
    // One step up from the lock pick lands on the key: the key card's rule runs next in the same
    // frame and sees the scroll again. Stepping down from the key keeps the key current for that
    // frame (its own rule runs last).
    for (const Case& c : {Case{0, 1.0f, 2, "Key"}, Case{1, 1.0f, 2, "Key"}, Case{1, -1.0f, 0, "KeyCard"},
                          Case{2, -1.0f, 1, "Key"}, Case{2, 1.0f, 2, "Key"}, Case{0, 0.0f, 0, "LockPick"},
                          Case{0, -1.0f, 0, "LockPick"}})
    {
        SCOPED_TRACE(testing::Message() << c.from << " scroll " << c.scroll);
        StealthLevel level;
        engine::Node& item = level.Node(c.current);  // before the inventory re-parents it
        level.inventory->AccessToolLockPick = &level.Node("LockPick");
        level.inventory->AccessToolKeyCard = &level.Node("KeyCard");
        level.inventory->AccessToolKey = &level.Node("Key");
        level.inventory->SelectedSlot = 1;
        level.inventory->AccessToolSlotID = c.from;
        level.Scroll(c.scroll);
        level.Run(stealthtest::k_frame);
        EXPECT_EQ(level.inventory->AccessToolSlotID, c.to);
        EXPECT_EQ(level.inventory->CurrentItem.Get(), &item);
        EXPECT_EQ(item.Parent(), &level.Node("Player/ToolBag"));  // not drawn
        EXPECT_EQ(item.GetComponent<Vesk_UnlockDoor>()->User.Get(), level.player);
    }
}

TEST(GameManager, TheWheelSelectsSlotsAndCyclesWithinThemAndShowsTheIcons)
{
    Armed level;
    engine::Node& keyCard = level.Node("KeyCard");
    level.inventory->AccessToolKeyCard = &keyCard;
    Vesk_GameManager& manager = *level.manager;
    engine::Node& wheel = level.Node("HUD/Wheel");
    level.keys->SelectItem(0);  // the touch inventory's gun button: draw and open the wheel
    level.Run(0.05f);
    EXPECT_TRUE(manager.showInventory);
    EXPECT_TRUE(wheel.ActiveSelf());
    EXPECT_TRUE(level.inventory->Holster);

    const auto frame = [&](const char* a_slot) { return level.Get<engine::Image>(a_slot).m_sprite->Name(); };
    EXPECT_EQ(frame("HUD/Wheel/Slot0"), "frame-lit");
    EXPECT_EQ(frame("HUD/Wheel/Slot1"), "frame");
    auto& item1 = level.Get<engine::Image>("HUD/Wheel/Item1");
    auto& item2 = level.Get<engine::Image>("HUD/Wheel/Item2");
    EXPECT_EQ(item1.m_sprite->Name(), "pistol-icon");
    EXPECT_TRUE(item1.IsEnabledSelf());
    EXPECT_EQ(item2.m_sprite, nullptr);  // no lock pick carried (AccessToolSlotID 0)
    EXPECT_FALSE(item2.IsEnabledSelf());

    struct Press
    {
        int button;
        int slot;
        int weaponSlot;
        int toolSlot;
    };
    // The first press of a button selects its slot; pressing it again cycles inside the slot.
    for (const Press& p : {Press{1, 1, 0, 0}, Press{1, 1, 0, 1}, Press{1, 1, 0, 2}, Press{1, 1, 0, 0},
                           Press{0, 0, 0, 0}, Press{0, 0, 1, 0}, Press{0, 0, 0, 0}, Press{2, 2, 0, 0}})
    {
        manager.SelectWeapon(p.button);
        EXPECT_EQ(level.inventory->SelectedSlot, p.slot);
        EXPECT_EQ(level.inventory->WeaponSlotID, p.weaponSlot);
        EXPECT_EQ(level.inventory->AccessToolSlotID, p.toolSlot);
    }
    manager.SelectWeapon(1);
    manager.SelectWeapon(1);  // the key card
    level.Run(0.05f);
    EXPECT_EQ(frame("HUD/Wheel/Slot1"), "frame-lit");
    EXPECT_EQ(item2.m_sprite->Name(), "card-icon");
    EXPECT_TRUE(item2.IsEnabledSelf());
    EXPECT_EQ(level.inventory->CurrentItem.Get(), &keyCard);
    EXPECT_EQ(keyCard.Parent(), &level.Node("Player/Hand"));  // drawn, so in hand

    struct Swipe
    {
        engine::Vec2 swipe;
        int slot;
    };
    for (const Swipe& s : {Swipe{{0.0f, 1.0f}, 0}, Swipe{{1.0f, 0.0f}, 1}, Swipe{{-1.0f, 0.05f}, 2},
                           Swipe{{1.0f, 0.5f}, 0}, Swipe{{0.0f, 0.0f}, 0}})
    {
        level.keys->currentSwipe = s.swipe;
        level.Run(0.05f);
        EXPECT_EQ(level.inventory->SelectedSlot, s.slot) << s.swipe.x << ", " << s.swipe.y;
    }

    manager.OpenInventory();
    EXPECT_FALSE(wheel.ActiveSelf());
    level.keys->OpenInventory();  // the touch inventory's own toggle sounds through the manager
    level.keys->OpenInventory();
    const auto& plays = manager.GetComponent<engine::AudioSource>()->Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].clip->Name(), "wheel-open");
    EXPECT_EQ(plays[1].clip->Name(), "wheel-close");
    level.keys->currentSwipe = {1.0f, 0.0f};
    level.Run(0.05f);
    EXPECT_EQ(level.inventory->SelectedSlot, 0);  // a closed wheel reads no swipe
}

TEST(GameManager, TheCrosshairShowsExactlyWhileAiming)
{
    StealthLevel level;
    engine::Node& crosshair = level.Node("HUD/Crosshair");
    for (const bool aim : {true, false, true})
    {
        level.controller->Aim = aim;
        level.Run(0.05f);
        EXPECT_EQ(crosshair.ActiveSelf(), aim);
    }
    EXPECT_EQ(level.controller->Mcamera.Get(), engine::Camera::Main(level.world));  // wired at creation
    EXPECT_EQ(level.controller->VeskManager.Get(), level.manager);
}

TEST(Inventory, ShotsSpendCartridgesReloadAnEmptyMagazineByThemselvesAndThenClick)
{
    Armed level;
    level.Draw();
    auto& flash = *level.pistol.Muzzle;
    // Fired through the touch button: "Fire" starts the firing clip, whose event shoots.
    level.keys->OnClickButton(5);
    level.Run(0.3f);
    EXPECT_FALSE(level.keys->shootPressed);
    EXPECT_EQ(level.pistol.AmmoLeft, 1);
    EXPECT_EQ(flash.EmittedCount(), 1);
    EXPECT_EQ(level.Shots(), std::vector<std::string>{"bang"});

    level.Run(0.2f);  // the firing clip ends
    level.Press("Reload");  // not full: reloads
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Reload"));
    level.Run(Vesk_WeaponInfo::k_reloadSeconds);
    EXPECT_EQ(level.pistol.AmmoLeft, 2);
    EXPECT_EQ(level.pistol.megazine, 0);

    level.Press("Reload");  // full, and no spare either: nothing
    level.Run(0.1f);
    EXPECT_FALSE(level.InState("Reload"));
    for (int shot = 0; shot < 3; ++shot)
    {
        level.inventory->FireWeapon();
        level.Run(0.1f);
    }
    EXPECT_EQ(level.pistol.AmmoLeft, 0);
    EXPECT_EQ(flash.EmittedCount(), 3);
    EXPECT_EQ(level.Shots(), (std::vector<std::string>{"bang", "bang", "bang", "click"}));
    level.Run(2.0f);
    EXPECT_EQ(level.pistol.AmmoLeft, 0);  // no spare magazine: no reload

    // With a spare, an empty magazine reloads without a press, after the reload clip.
    level.pistol.Restock();
    level.Run(0.1f);
    EXPECT_TRUE(level.InState("Reload"));
    level.Run(Vesk_WeaponInfo::k_reloadSeconds);
    EXPECT_EQ(level.pistol.AmmoLeft, 2);
    EXPECT_EQ(level.pistol.megazine, 6);

    // A reload asked for by an event with no spare left changes nothing.
    level.pistol.megazine = 0;
    level.pistol.AmmoLeft = 1;
    level.pistol.ReloadFunction();
    level.Run(Vesk_WeaponInfo::k_reloadSeconds + 0.1f);
    EXPECT_EQ(level.pistol.AmmoLeft, 1);
    EXPECT_EQ(level.pistol.megazine, 0);
}

TEST(Inventory, AShotEventWithoutAGunInHandDoesNothing)
{
    Armed level;
    level.inventory->AccessToolKey = &level.Node("Key");
    level.inventory->SelectedSlot = 1;
    level.inventory->AccessToolSlotID = 2;
    level.Run(0.05f);
    level.inventory->FireWeapon();
    EXPECT_EQ(level.pistol.AmmoLeft, 2);
    EXPECT_TRUE(level.Shots().empty());
}

TEST(Inventory, ImpactsDamageHitBoxesPushLooseBodiesAndMarkSurfaces)
{
    struct Case
    {
        const char* target;    // the range's node, aimed at its centre
        const char* effect;    // spawned under the hit node, or ""
        float dummyHealth;     // afterwards (100 before)
        bool pushed;
        bool dummyDead;
    };
    // Hit boxes add their multiplier to the pistol's 20; a dead character still gets the hit
    // effect. Glass has a surface kind but no effect template in this level.
    const Case cases[] = {
        {"Range/Dummy/Head", "HitEffect", 30.0f, false, false},
        {"Range/Dummy/Arm", "HitEffect", 85.0f, false, false},
        {"Range/Dummy/Arm", "HitEffect", 0.0f, false, true},
        {"Range/Crate", "WoodEffect", 100.0f, true, false},
        {"Range/FixedCrate", "WoodEffect", 100.0f, false, false},
        {"Range/Plate", "MetalEffect", 100.0f, false, false},
        {"Range/Wall", "MissEffect", 100.0f, false, false},
        {"Range/Glass", "", 100.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        Armed level;
        level.Draw();
        auto& dummy = level.Get<Vesk_Health>("Range/Dummy");
        if (c.dummyDead)
        {
            dummy.health = 0.0f;
            level.Run(0.05f);
            ASSERT_FALSE(dummy.Alive);
        }
        engine::Node& target = level.Node(c.target);
        const engine::Vec3 before = target.Position();
        level.ShootAt(target.Position());
        EXPECT_EQ(level.pistol.AmmoLeft, 1);
        engine::Node* effect = target.FindChild(c.effect);
        EXPECT_EQ(effect != nullptr, std::string(c.effect) != "");
        EXPECT_FLOAT_EQ(dummy.health, c.dummyHealth);
        EXPECT_FLOAT_EQ(level.inventory->damage, std::string(c.effect) == "HitEffect" && !c.dummyDead ? 20.0f : 0.0f);
        level.Run(0.2f);
        const engine::Vec3 moved = target.Position() - before;
        if (c.pushed)
        {
            // 500 N for one 0.02 s step on 10 kg: 1 m/s away from the shooter.
            const engine::Vec3 velocity = target.GetComponent<engine::RigidBody>()->Velocity();
            EXPECT_NEAR(velocity.Length(), 1.0f, 0.02f);
            EXPECT_GT(engine::Dot(velocity.Normalized(), (before - level.player->Position()).Normalized()), 0.999f);
            EXPECT_GT(moved.Length(), 0.1f);
        }
        else
        {
            EXPECT_LT(moved.Length(), 1e-4f);
        }
        level.Run(0.5f);
        // Surface effects go after missEffectDestroyTime (0.5 s); hit effects stay.
        EXPECT_EQ(target.FindChild(c.effect) != nullptr, std::string(c.effect) == "HitEffect");
    }
}

TEST(Inventory, AShotIntoTheShootersOwnHitBoxDoesNothing)
{
    Armed level;
    level.Draw();
    engine::Node& ownBox = level.Node("Player/HitBox");
    level.ShootAt(ownBox.Position());
    EXPECT_EQ(ownBox.ChildCount(), 0u);
    EXPECT_FLOAT_EQ(level.player->GetComponent<Vesk_Health>()->health, 100.0f);
    EXPECT_EQ(level.pistol.AmmoLeft, 1);  // the cartridge is spent all the same
}

TEST(WeaponInfo, TheMuzzleAimsWhereTheCameraLooksButNeverAtItsCarrier)
{
    Armed level;
    level.Draw();
    engine::Node& eye = engine::Camera::Main(level.world)->GetNode();
    engine::Node& barrel = *level.pistol.BulletSpawner;
    const engine::Vec3 wall = level.Node("Range/Wall").Position();

    eye.SetPosition({0.0f, 1.6f, -5.0f});
    eye.LookAt(wall);
    level.Run(0.05f);
    EXPECT_NEAR(level.pistol.crosshairPoint.z, wall.z - 0.15f, 1e-3f);  // the wall's near face
    const engine::Vec3 toCrosshair = (level.pistol.crosshairPoint - barrel.Position()).Normalized();
    EXPECT_NEAR(engine::Dot(barrel.Forward(), toCrosshair), 1.0f, 1e-5f);

    eye.LookAt(eye.Position() + engine::Vec3{0.0f, 1.0f, 0.0f});  // the sky: 100 m along the ray
    level.Run(0.05f);
    EXPECT_NEAR(engine::Distance(level.pistol.crosshairPoint, eye.Position()),
                Vesk_WeaponInfo::k_aimStart + Vesk_WeaponInfo::k_aimMissDistance, 1e-3f);

    const engine::Vec3 kept = level.pistol.crosshairPoint;
    eye.SetPosition({0.0f, 1.2f, -4.0f});  // the ray starts 1 m before the player's hit box
    eye.LookAt({0.0f, 1.2f, 10.0f});
    level.Run(0.05f);
    EXPECT_EQ(level.pistol.crosshairPoint, kept);
}

TEST(WeaponInfo, SprayMovesTheMuzzleWithinHalfTheMaximumEachWay)
{
    Armed level;
    level.Draw();
    engine::Random::Global().Seed(7);
    float x = 0.0f;
    for (int i = 0; i < 50; ++i)
    {
        const float before = level.pistol.XRotation;
        level.pistol.CallOperation("BulletSpray");
        EXPECT_LE(std::fabs(level.pistol.XRotation - before), 0.5f * level.pistol.MaxSpray);
        x = level.pistol.XRotation;
    }
    EXPECT_NE(x, 0.0f);  // the angles accumulate; nothing resets them
    level.Run(0.05f);
    const engine::Quat expected = engine::Quat::Euler(level.pistol.XRotation, level.pistol.YRotation, 0.0f);
    EXPECT_NEAR(std::fabs(engine::Dot(level.pistol.bulletspawn->LocalRotation(), expected)), 1.0f, 1e-6f);
}

}  // namespace
