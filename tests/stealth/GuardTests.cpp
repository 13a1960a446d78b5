// Guards in small scene files: what a sentry sees, a patrol round its waypoints, the chase, the
// shots (the shot clip's event hurts the player), the search after losing sight, knock-outs and
// death, and a downed guard's clothes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "GuardScene.h"
#include "StealthLevel.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Text.h"
#include "stealth/Vesk_AIDisguise.h"
#include "stealth/Vesk_Disguise.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_OutFit.h"
#include "stealth/Vesk_Ragdoll.h"
#include "stealth/Vesk_WeaponInfo.h"

namespace
{

using guardtest::GuardScene;
using guardtest::k_step;

// The sentry stands at the origin facing +z, looking 10 m within a 90-degree cone; a wall on the
// Obstacle layer runs from x = 0.5 to 8 at z = 6.
TEST(GuardSight, TheSentrySeesThePlayerInsideItsConeAndRangeButNotBehindAWall)
{
    struct Case
    {
        const char* what;
        engine::Vec3 player;  // relative to the guard's feet
        float lookAngle;
        StateEnum state;
    };
    const Case cases[] = {
        {"ahead beyond shooting range", {0.0f, 0.0f, 8.0f}, 90.0f, StateEnum::WALK},
        {"ahead at exactly the shooting range", {0.0f, 0.0f, 5.0f}, 90.0f, StateEnum::SHOOT},
        {"ahead just beyond the shooting range", {0.0f, 0.0f, 5.02f}, 90.0f, StateEnum::WALK},
        {"inside the cone near its edge", {3.0f, 0.0f, 3.4f}, 90.0f, StateEnum::SHOOT},
        {"just outside the cone", {3.4f, 0.0f, 3.0f}, 90.0f, StateEnum::IDLE},
        {"behind the wall", {4.0f, 0.0f, 8.0f}, 90.0f, StateEnum::IDLE},
        {"to the side", {8.0f, 0.0f, 1.0f}, 90.0f, StateEnum::IDLE},
        {"behind", {0.0f, 0.0f, -6.0f}, 90.0f, StateEnum::IDLE},
        {"ahead out of range", {0.0f, 0.0f, 11.0f}, 90.0f, StateEnum::IDLE},
        {"ahead with a closed cone", {0.0f, 0.0f, 3.0f}, 0.0f, StateEnum::IDLE},
        {"straight behind with a full circle", {0.0f, 0.0f, -8.0f}, 360.0f, StateEnum::WALK},
        {"to the side with a full circle", {-4.0f, 0.0f, -1.0f}, 360.0f, StateEnum::SHOOT},
        {"behind the wall with a full circle", {4.0f, 0.0f, 8.0f}, 360.0f, StateEnum::IDLE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GuardScene s("guard-sentry");
        ASSERT_TRUE(s.loaded);
        s.guard->lookAngle = c.lookAngle;
        s.Run(0.1f);  // the agent stands on the mesh at its post
        s.PlacePlayer(s.Guard().Position() + c.player);
        s.StepPhysics();
        EXPECT_EQ(s.guard->currentState, c.state);
        const bool seen = c.state == StateEnum::WALK || c.state == StateEnum::SHOOT;
        ASSERT_EQ(s.guard->visibleTargets.size(), seen ? 1u : 0u);
        if (seen)
        {
            EXPECT_EQ(s.guard->visibleTargets[0].Get(), &s.PlayerNode());
            EXPECT_EQ(s.guard->lastPlayerPosition.Get(), &s.PlayerNode());
            EXPECT_EQ(s.guard->currentPathIndex, -1);
        }
    }
}

TEST(GuardSight, DirectionsFromAnglesAreOnTheGroundPlane)
{
    GuardScene s("guard-sentry");
    ASSERT_TRUE(s.loaded);
    s.Guard().SetRotation(engine::Quat::Euler(0.0f, 90.0f, 0.0f));
    for (const auto& [angle, global, expected] :
         {std::tuple{0.0f, true, engine::Vec3(0, 0, 1)}, std::tuple{90.0f, true, engine::Vec3(1, 0, 0)},
          std::tuple{0.0f, false, engine::Vec3(1, 0, 0)}, std::tuple{90.0f, false, engine::Vec3(0, 0, -1)}})
    {
        const engine::Vec3 direction = s.guard->DirFromAngle(angle, global);
        EXPECT_NEAR(engine::Distance(direction, expected), 0.0f, 1e-5f) << angle << " " << global;
    }
}

// The patrol guard starts at the first of its three waypoints and walks them in a loop; the
// player is out of sight in a closed booth.
TEST(GuardPatrol, WalksItsWaypointsInOrderAndRoundAgain)
{
    engine::LogCapture log;
    GuardScene s("guard-yard");
    ASSERT_TRUE(s.loaded);
    s.StepPhysics();
    int last = s.guard->currentPathIndex;  // the nearest waypoint: where it stands
    std::vector<int> visited{last};
    std::vector<float> distanceAtAdvance;
    float closest = 1e9f;
    bool walking = true;
    for (float t = 0.0f; t < 32.0f; t += guardtest::k_frame)
    {
        s.world.Step(guardtest::k_frame);
        const int index = s.guard->currentPathIndex;
        closest =
            std::min(closest, engine::Distance(s.Guard().Position(), s.guard->walkingPath[last]->Position()));
        if (index != last)
        {
            distanceAtAdvance.push_back(closest);
            visited.push_back(index);
            last = index;
            closest = 1e9f;
        }
        walking = walking && s.guard->currentState == StateEnum::IDLE && s.Playing("Walk_AI") &&
                  !s.agent->IsStopped();
    }
    const std::vector<int> expected{0, 1, 2, 0, 1, 2, 0};
    ASSERT_GE(visited.size(), expected.size());
    EXPECT_EQ(std::vector<int>(visited.begin(), visited.begin() + 7), expected);
    for (const float distance : distanceAtAdvance)
    {
        EXPECT_LE(distance, s.agent->m_stoppingDistance);
    }
    EXPECT_TRUE(walking);
    EXPECT_EQ(log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning), 0u);
}

// A guard with no waypoints has nowhere to patrol: it stands where it is.
TEST(GuardPatrol, WithoutWaypointsTheGuardStands)
{
    engine::LogCapture log;
    GuardScene s("guard-yard");
    ASSERT_TRUE(s.loaded);
    s.guard->walkingPath.clear();
    const engine::Vec3 start = s.Guard().Position();
    s.Run(2.0f);
    EXPECT_EQ(s.guard->currentState, StateEnum::IDLE);
    EXPECT_EQ(s.guard->GetNearestPathTarget(), 0);
    EXPECT_FALSE(s.agent->HasPath());
    EXPECT_LT(engine::Distance(s.Guard().Position(), start), 0.01f);
    EXPECT_EQ(log.Count(), 0u);
}

// Seen beyond shooting range the guard runs at the player; within it, it stops, turns to the
// player's target and shoots every shootingTime; the shot clip's event does the damage. Out of
// sight it searches with its agent still stopped (it stopped to shoot), and from then on it
// shoots from up to 7 m.
TEST(GuardCombat, ChasesThenStandsAndShootsAndAfterLosingSightShootsFromFurther)
{
    GuardScene s("guard-sentry");
    ASSERT_TRUE(s.loaded);
    engine::ParticleSystem* flash = s.guard->shotParticle.Get();
    ASSERT_NE(flash, nullptr);
    s.Run(0.1f);
    s.PlacePlayer({0.0f, 0.05f, 9.0f});
    s.StepPhysics();
    EXPECT_EQ(s.guard->currentState, StateEnum::WALK);
    EXPECT_FALSE(s.agent->IsStopped());
    EXPECT_LT(engine::Distance(s.agent->Destination(), s.PlayerNode().Position()), 0.1f);
    s.Run(0.1f);
    EXPECT_TRUE(s.Playing("RunForward_AI"));

    ASSERT_TRUE(s.RunUntil([&] { return s.guard->currentState == StateEnum::SHOOT; }, 5.0f));
    EXPECT_LE(s.PlayerDistance(), s.guard->shootRadius);
    EXPECT_GT(s.PlayerDistance(), s.guard->shootRadius - 0.2f);  // it ran until it got there
    EXPECT_TRUE(s.agent->IsStopped());

    // Three shots in 3.5 s of shooting, one shootingTime apart; each hurts the player when the
    // clip's shot goes off.
    engine::LogCapture log;
    std::vector<double> shotTimes;
    std::vector<float> healthAfterShots;
    float health = s.playerHealth->health;
    for (float t = 0.0f; t < 3.5f; t += guardtest::k_frame)
    {
        const std::size_t before = log.Count();
        s.world.Step(guardtest::k_frame);
        if (log.Count() > before)
        {
            shotTimes.push_back(s.world.GetTime().FrameTime());
        }
        if (s.playerHealth->health != health)
        {
            health = s.playerHealth->health;
            healthAfterShots.push_back(health);
        }
        EXPECT_EQ(s.guard->currentState, StateEnum::SHOOT);
    }
    EXPECT_EQ(log.Texts(engine::LogLevel::Info), std::vector<std::string>(3, "shoot!"));
    EXPECT_EQ(log.Count(), 3u);
    ASSERT_EQ(shotTimes.size(), 3u);
    EXPECT_NEAR(shotTimes[1] - shotTimes[0], 1.0, 3.0 * k_step);
    EXPECT_NEAR(shotTimes[2] - shotTimes[1], 1.0, 3.0 * k_step);
    EXPECT_EQ(healthAfterShots, (std::vector<float>{80.0f, 60.0f, 40.0f}));
    EXPECT_EQ(flash->PlayCount(), 3);
    // Turned to the player's target, pitch included.
    const engine::Vec3 aim = s.player->target->Position() - s.Guard().Position();
    EXPECT_LT(engine::Angle(s.Guard().Forward(), aim), 1.0f);

    // Hidden behind the wall: the guard searches but its agent stays stopped, so it stands.
    s.PlacePlayer({4.25f, 0.05f, 8.5f});
    s.StepPhysics();
    EXPECT_EQ(s.guard->currentState, StateEnum::FINDING);
    EXPECT_FLOAT_EQ(s.guard->shootRadius, 7.0f);
    const engine::Vec3 standing = s.Guard().Position();
    s.Run(3.0f);
    EXPECT_EQ(s.guard->currentState, StateEnum::FINDING);
    EXPECT_TRUE(s.agent->IsStopped());
    EXPECT_LT(engine::Distance(s.Guard().Position(), standing), 0.05f);

    // Seen again at 6.5 m: within the grown range, so it shoots rather than chases.
    s.PlacePlayer(s.Guard().Position() + engine::Vec3(0.0f, 0.05f, 6.5f));
    s.StepPhysics();
    EXPECT_EQ(s.guard->currentState, StateEnum::SHOOT);
}

// The patrol guard sees the player ahead and runs at it; the player slips into a closed booth
// before the guard is in shooting range. The guard searches three points around the player's
// live position (the player moves to the other booth after the first), forgets the player and
// patrols again from the waypoint nearest to it.
TEST(GuardSearch, SearchesThreePointsAroundThePlayerWhereverItIsThenPatrolsFromTheNearestWaypoint)
{
    engine::LogCapture log;
    GuardScene s("guard-yard");
    ASSERT_TRUE(s.loaded);
    const engine::Vec3 boothA{9.0f, 0.05f, 9.0f};
    const engine::Vec3 boothB{-9.0f, 0.05f, 9.0f};
    s.Run(1.0f);
    EXPECT_EQ(s.guard->currentState, StateEnum::IDLE);
    s.PlacePlayer(s.Guard().Position() + s.Guard().Forward().Horizontal().Normalized() * 8.5f +
                  engine::Vec3(0.0f, 0.05f, 0.0f));
    s.StepPhysics();
    ASSERT_EQ(s.guard->currentState, StateEnum::WALK);
    s.Run(0.4f);
    ASSERT_EQ(s.guard->currentState, StateEnum::WALK);

    s.PlacePlayer(boothA);
    s.StepPhysics();
    ASSERT_EQ(s.guard->currentState, StateEnum::FINDING);
    EXPECT_FALSE(s.agent->IsStopped());  // it was running, not shooting

    struct Reached
    {
        engine::Vec3 point;
        engine::Vec3 around;  // the player's position when the point was drawn
        float distance;
    };
    std::vector<Reached> reached;
    engine::Vec3 drawnAround = boothA;
    bool created = s.guard->randomPointCreated;
    int count = 0;
    ASSERT_TRUE(s.RunUntil(
        [&]
        {
            if (s.guard->randomPointCreated && !created)
            {
                drawnAround = s.PlayerNode().Position();
            }
            if (s.guard->currentFindingIterationCount != count)
            {
                reached.push_back({s.guard->randomPoint, drawnAround,
                                   engine::Distance(s.Guard().Position(), s.guard->randomPoint)});
                count = s.guard->currentFindingIterationCount;
                if (reached.size() == 1)
                {
                    s.PlacePlayer(boothB);
                }
            }
            created = s.guard->randomPointCreated;
            return s.guard->currentState == StateEnum::IDLE;
        },
        90.0f));
    ASSERT_EQ(reached.size(), 3u);
    const engine::Vec3 expectedAround[] = {boothA, boothB, boothB};
    for (std::size_t i = 0; i < reached.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(reached[i].around, expectedAround[i]);
        EXPECT_LE(std::fabs(reached[i].point.x - expectedAround[i].x), s.guard->findingRadius);
        EXPECT_LE(std::fabs(reached[i].point.z - expectedAround[i].z), s.guard->findingRadius);
        EXPECT_FLOAT_EQ(reached[i].point.y, expectedAround[i].y);
        EXPECT_LE(reached[i].distance, s.agent->m_stoppingDistance);
    }
    EXPECT_FALSE(s.guard->lastPlayerPosition.IsValid());
    EXPECT_EQ(s.guard->currentFindingIterationCount, 0);

    // Back on patrol from the waypoint nearest to where the search ended.
    s.StepPhysics();
    int nearest = 0;
    for (int i = 1; i < 3; ++i)
    {
        if (engine::Distance(s.Guard().Position(), s.guard->walkingPath[i]->Position()) <
            engine::Distance(s.Guard().Position(), s.guard->walkingPath[nearest]->Position()))
        {
            nearest = i;
        }
    }
    EXPECT_EQ(s.guard->currentPathIndex, nearest);
    const engine::Node* waypoint = s.guard->walkingPath[nearest].Get();
    EXPECT_TRUE(s.RunUntil(
        [&] { return engine::Distance(s.Guard().Position(), waypoint->Position()) <= 0.5f; }, 20.0f));
    EXPECT_TRUE(s.Playing("Walk_AI"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning), 0u);
}

// A guard knocked out (the player's takedown sets "Subdued", "TakedDown" and "TakeDownID" on its
// animator, the knock-out clip's event marks it Subdued) or shot dead lies still for good, asks its
// animator for nothing more from the takedown on, and keeps telling the player when it is within
// reach, so its body can be dragged. The boss (isIsAI off) only reports reach.
TEST(GuardDown, KnockedOutOrDeadGuardsStopAndStillReportReach)
{
    enum class EDown
    {
        KnockOutFromBehind,
        KnockOutInFront,
        ShotDead,
        NoBrain,
    };
    struct Case
    {
        const char* what;
        EDown down;
        engine::Vec3 player;  // relative to the guard
        const char* playing;  // the only state the animator plays from then on
    };
    const Case cases[] = {
        {"knocked out from behind", EDown::KnockOutFromBehind, {0.0f, 0.05f, -1.2f}, "KnockOut"},
        {"knocked out in front", EDown::KnockOutInFront, {0.0f, 0.05f, 1.2f}, "KnockOut"},
        {"shot dead", EDown::ShotDead, {0.0f, 0.05f, 3.0f}, "Dying"},
        {"no brain", EDown::NoBrain, {0.0f, 0.05f, 1.2f}, "Idle_AI"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine::LogCapture log;  // the takedown's "KNOCKOUT - False"
        GuardScene s("guard-sentry");
        ASSERT_TRUE(s.loaded);
        s.guard->isIsAI = c.down != EDown::NoBrain;
        auto* ragdoll = s.Guard().GetComponent<Vesk_Ragdoll>();
        auto* health = s.guard->enemyHeath.Get();
        s.Run(0.1f);
        s.PlacePlayer(s.Guard().Position() + c.player);
        s.StepPhysics();
        const bool inReach = c.player.Length() < s.guard->DistToAim;
        EXPECT_EQ(s.player->AutoTarget.Get(), inReach ? &s.Guard() : nullptr);

        switch (c.down)
        {
            case EDown::KnockOutFromBehind:
            case EDown::KnockOutInFront:
                // The player's takedown on the guard in reach: "Subdued", "TakedDown", "TakeDownID".
                s.player->MeleeAttack(
                    engine::Dot(s.PlayerNode().Position() - s.Guard().Position(), s.Guard().Forward()));
                EXPECT_TRUE(s.animator->GetBool("TakedDown"));
                EXPECT_EQ(s.animator->GetFloat("TakeDownID"),
                          c.down == EDown::KnockOutFromBehind ? 0.0f : 1.0f);
                break;
            case EDown::ShotDead:
                health->TakeDamage(100.0f);
                break;
            case EDown::NoBrain:
                break;
        }
        s.StepPhysics();  // a death is found in the next physics step
        bool only = true;
        for (float t = 0.0f; t < 3.5f; t += guardtest::k_frame)
        {
            s.world.Step(guardtest::k_frame);
            only = only && s.PlayingOrEntering(c.playing);
        }
        EXPECT_TRUE(only);
        const bool down = c.down != EDown::NoBrain;
        EXPECT_EQ(s.guard->currentState, down ? StateEnum::DIED : StateEnum::IDLE);
        EXPECT_EQ(ragdoll->Ragdoll, down);
        EXPECT_EQ(health->Subdued, c.down == EDown::KnockOutFromBehind || c.down == EDown::KnockOutInFront);
        EXPECT_EQ(health->Alive, c.down != EDown::ShotDead);
        if (down)
        {
            EXPECT_TRUE(s.agent->IsStopped());
        }
        else
        {
            EXPECT_FALSE(s.agent->HasPath());  // no decisions at all
        }
        EXPECT_FLOAT_EQ(s.playerHealth->health, 100.0f);

        // Reach follows the player both ways, for a body too.
        s.PlacePlayer(s.Guard().Position() + engine::Vec3(1.0f, 0.05f, 0.0f));
        s.StepPhysics();
        EXPECT_EQ(s.player->AutoTarget.Get(), &s.Guard());
        s.PlacePlayer(s.Guard().Position() + engine::Vec3(0.0f, 0.05f, -1.6f));
        s.StepPhysics();
        EXPECT_EQ(s.player->AutoTarget.Get(), nullptr);
    }
}

// The guard-outfit scene added to the stealth-kit level: a guard asleep-to-be with its uniform
// (outfit 3, "Guard B") as a pickup, and a watcher 7 m east of it facing away.
struct OutfitLevel : stealthtest::StealthLevel
{
    OutfitLevel()
    {
        EXPECT_TRUE(world.InstantiateScene(stealthtest::ScenePath("guard-outfit.json")));
        for (Vesk_AIBrain* brain : world.FindAll<Vesk_AIBrain>())
        {
            brain->animator->SetControllerAsset(scenarios::StealthAssets::Guard());
        }
    }
    std::string Offer() const { return help->Disguise_Show ? help->Disguise_Text->m_text : std::string(); }

    static constexpr engine::Vec3 k_behindSleeper{20.0f, 0.0f, -21.2f};  // inside its pickup's volume
};

TEST(GuardOutfit, OnlyADownedGuardCanBeUndressedAndItsClothesStayBehindAsABag)
{
    engine::LogCapture log;
    OutfitLevel level;
    auto& sleeper = level.Get<Vesk_AIBrain>("Sleeper");
    auto& outfit = level.Get<Vesk_AIDisguise>("Sleeper");
    auto& pickup = level.Get<Vesk_Disguise>("Sleeper/Pickup");
    auto& bag = level.Get<engine::Renderer>("Sleeper/Pickup/Bag");
    engine::Node& pickupNode = pickup.GetNode();
    auto& outfits = *level.player->GetComponent<Vesk_OutFit>();
    EXPECT_EQ(pickup.DisguiseID, 3);  // the guard's, copied at creation
    EXPECT_EQ(outfit.MSRagdoll.Get(), sleeper.GetComponent<Vesk_Ragdoll>());

    level.MovePlayer(OutfitLevel::k_behindSleeper);
    level.Run(0.5f);
    EXPECT_EQ(level.controller->AutoTarget.Get(), &sleeper.GetNode());
    EXPECT_FALSE(pickupNode.ActiveSelf());  // a standing guard keeps its clothes
    EXPECT_EQ(level.Offer(), "");
    EXPECT_TRUE(outfit.Outfit->ActiveSelf());
    EXPECT_FALSE(outfit.Naked->ActiveSelf());

    level.controller->MeleeAttack(-1.0f);  // from behind
    level.Run(3.5f);
    EXPECT_EQ(sleeper.currentState, StateEnum::DIED);
    EXPECT_TRUE(pickupNode.ActiveSelf());
    EXPECT_EQ(level.Offer(), "Guard B");
    EXPECT_FALSE(bag.IsEnabled());

    level.keys->OnClickButton(0);
    level.Run(Vesk_Disguise::k_swapSeconds + 0.1f);
    EXPECT_EQ(outfits.OutfitID, 3);
    EXPECT_TRUE(outfit.OutfitTaken);
    EXPECT_FALSE(outfit.Outfit->ActiveSelf());
    EXPECT_TRUE(outfit.Naked->ActiveSelf());
    EXPECT_EQ(outfit.DisguiseSetting.Get(), nullptr);
    EXPECT_EQ(pickupNode.Parent(), nullptr);
    EXPECT_EQ(pickupNode.Position(), engine::Vec3(20.0f, 0.5f, -20.0f));  // left where the body lies
    EXPECT_TRUE(bag.IsEnabled());

    // The bag now holds the clothes the player took off, and stays.
    sleeper.GetNode().SetPosition({22.0f, 0.0f, -20.0f});
    level.Run(1.0f);
    EXPECT_TRUE(bag.IsEnabled());
    EXPECT_TRUE(pickupNode.ActiveSelf());
    EXPECT_EQ(pickupNode.Position(), engine::Vec3(20.0f, 0.5f, -20.0f));
    EXPECT_EQ(level.Offer(), "Civilian");
}

// Guards never look at clothes: a player in a guard's uniform is seen like one in its own.
TEST(GuardOutfit, GuardsSeeThePlayerWhateverItWears)
{
    for (const int worn : {0, 1, 2, 3})
    {
        SCOPED_TRACE(worn);
        OutfitLevel level;
        auto& watcher = level.Get<Vesk_AIBrain>("Watcher");
        level.player->GetComponent<Vesk_OutFit>()->OutfitID = worn;
        level.MovePlayer(OutfitLevel::k_behindSleeper);
        level.Run(0.2f);
        EXPECT_EQ(watcher.currentState, StateEnum::IDLE);  // facing away
        watcher.GetNode().SetRotation(engine::Quat::Euler(0.0f, -90.0f, 0.0f));
        level.Run(0.1f);
        EXPECT_EQ(watcher.currentState, StateEnum::WALK);
        ASSERT_EQ(watcher.visibleTargets.size(), 1u);
        EXPECT_EQ(watcher.visibleTargets[0].Get(), level.player);
    }
}

// The player's pistol (20 damage) into the watcher's hit box (+80): one shot kills it, the brain
// stops it for good and the destroyed hit box takes no further shots.
TEST(GuardDown, APistolShotThroughItsHitBoxKillsTheGuard)
{
    OutfitLevel level;
    auto& watcher = level.Get<Vesk_AIBrain>("Watcher");
    auto& health = *watcher.enemyHeath;
    auto& pistol = level.Get<Vesk_WeaponInfo>("Pistol");
    level.inventory->PrimaryGun = &pistol.GetNode();
    level.MovePlayer({23.0f, 0.0f, -21.0f});  // behind the watcher, unseen
    level.Run(0.05f);
    level.Press("Holster");
    level.Run(0.1f);
    const engine::Vec3 box = level.Node("Watcher/HitBox").Position();
    pistol.BulletSpawner->LookAt(box);
    level.inventory->FireWeapon();  // the firing clip's shot event
    EXPECT_FLOAT_EQ(health.health, 0.0f);
    level.Run(0.1f);
    EXPECT_FALSE(health.Alive);
    EXPECT_EQ(watcher.currentState, StateEnum::DIED);
    EXPECT_TRUE(watcher.GetComponent<Vesk_Ragdoll>()->Ragdoll);
    EXPECT_EQ(level.world.FindByPath("Watcher/HitBox"), nullptr);

    // Turned toward the player, the body sees nothing and does nothing.
    watcher.GetNode().SetRotation(engine::Quat::Euler(0.0f, -90.0f, 0.0f));
    level.Run(1.0f);
    EXPECT_EQ(watcher.currentState, StateEnum::DIED);
}

}  // namespace
