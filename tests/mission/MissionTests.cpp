// The mission flow on a small level (scenes/mission.json): the goal wins only after the boss is
// down and only for the player, the player's death shows the lose panel, the panels fade in,
// the boss marker follows the boss until it is down, the singleton finds or makes the manager,
// and restarting reloads the level leaving no stale reference behind.

#include <gtest/gtest.h>

#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/tween/Tweener.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "mission/MissionTypes.h"
#include "mission/UIManager.h"
#include "mission/enemy.h"
#include "stealth/Vesk_GameManager.h"
#include "stealth/Vesk_Health.h"
#include "../stealth/StealthTestKit.h"

namespace
{

// Loads the mission scene into a world of its own and drives it as play would, moving nodes to new
// places, hurting or subduing the boss and the player, and clicking the panels' buttons. It steps
// frames and then reads what became visible. Triggers, fades and the marker need stepped time to
// take effect, so state is changed first, frames are run next and the checks come last. The tests
// share no level, so a won or lost game never leaks into the next case.
constexpr float k_frame = 1.0f / 60.0f;

// The world is declared first because the other members are built on it, and members are destroyed
// in reverse order, so it also outlives them.
struct MissionLevel
{
    engine::World world;
    engine::PhysicsWorld physics{world};
    engine::Display display{world, {1280.0f, 720.0f}};
    engine::Tweener tweener{world};

    MissionLevel()
    {
        // Registration comes before the load, which has to turn the type names in the scene file
        // into components.
        RegisterMissionTypes();
        // Physics runs at 50 steps per second against 60 frames, so a single frame may pass
        // without a physics step. Checks that depend on triggers or deaths therefore run several
        // frames.
        world.SetPhysicsDelta(1.0f / 50.0f);
        // The list has one entry, so the mission is scene 0, the index the restart test expects to
        // be active after the reload.
        world.SetBuildList({std::string(ORVO_MISSION_SCENES) + "/mission.json"});
        EXPECT_TRUE(world.LoadScene(0));
    }
    // Searches the world on each call, so after a restart it gives the node of the new scene,
    // while references taken earlier belong to the old one.
    engine::Node& Node(const char* a_path) const
    {
        engine::Node* node = world.FindByPath(a_path);
        EXPECT_NE(node, nullptr) << a_path;
        return *node;
    }
    Vesk_Health& Boss() const { return *Node("Boss").GetComponent<Vesk_Health>(); }
    void Run(float a_seconds)
    {
        // The small allowance keeps rounding in the summed frame times from adding a frame: 0.1 s
        // gives exactly 6 frames, and k_frame gives one.
        const double end = world.GetTime().FrameTime() + a_seconds - 1e-6;
        while (world.GetTime().FrameTime() < end)
        {
            world.Step(k_frame);
        }
    }
    // Jumps to the target without touching anything on the way, then runs 6 frames so that physics
    // notices what was entered or left.
    void Walk(const char* a_who, const engine::Vec3& a_to)
    {
        Node(a_who).SetPosition(a_to);
        Run(0.1f);
    }
};

// The two points lie 10 units apart along z, so moving to the second takes the player out of the
// goal and the next move back counts as a fresh entry.
constexpr engine::Vec3 k_inGoal{0.0f, 0.0f, 20.0f};
constexpr engine::Vec3 k_outside{0.0f, 0.0f, 10.0f};

TEST(Mission, TheGoalWinsOnlyForThePlayerEnteringAfterTheBossIsDown)
{
    enum class EBoss
    {
        Conscious,
        Subdued,
        Dead,
    };
    // Each state gets a new level, as a win or a dead boss could not be undone for the next one.
    for (const EBoss boss : {EBoss::Conscious, EBoss::Subdued, EBoss::Dead})
    {
        SCOPED_TRACE(static_cast<int>(boss));
        MissionLevel level;
        engine::Node& win = level.Node("HUD/WinPanel");
        level.Walk("Player", k_inGoal);  // too early: nothing
        EXPECT_FALSE(win.ActiveSelf());
        // Both ways of bringing the boss down must allow the win. The conscious case does neither
        // and keeps the panel hidden to the end.
        if (boss == EBoss::Subdued)
        {
            level.Boss().DeathKO();
        }
        else if (boss == EBoss::Dead)
        {
            level.Boss().TakeDamage(500.0f);
        }
        level.Run(0.1f);
        EXPECT_FALSE(win.ActiveSelf());  // standing in the goal is not entering it

        level.Walk("Car", k_inGoal);  // not the player
        EXPECT_FALSE(win.ActiveSelf());
        // Only a new entry is judged, so the player has to leave before coming back.
        level.Walk("Player", k_outside);
        level.Walk("Player", k_inGoal);
        const bool won = boss != EBoss::Conscious;
        EXPECT_EQ(win.ActiveSelf(), won);
        EXPECT_FALSE(level.Node("HUD/LostPanel").ActiveSelf());
        if (won)
        {
            // The panel is partly faded in at most 0.5 s after the entry (0.1 s in Walk and 0.4 s
            // here) and must be full by 1.1 s.
            auto& group = *win.GetComponent<engine::CanvasGroup>();
            level.Run(0.4f);
            EXPECT_GT(group.m_alpha, 0.0f);
            EXPECT_LT(group.m_alpha, 1.0f);
            level.Run(0.6f);
            EXPECT_FLOAT_EQ(group.m_alpha, 1.0f);
        }
    }
}

TEST(Mission, ThePlayersDeathShowsTheLosePanel)
{
    MissionLevel level;
    engine::Node& lost = level.Node("HUD/LostPanel");
    // The player starts with 100 health, so the first hit leaves 40 and only the second one kills.
    level.Node("Player").GetComponent<Vesk_Health>()->TakeDamage(60.0f);
    level.Run(0.1f);
    EXPECT_FALSE(lost.ActiveSelf());
    level.Node("Player").GetComponent<Vesk_Health>()->TakeDamage(60.0f);
    level.Run(0.1f);
    EXPECT_TRUE(lost.ActiveSelf());
    level.Run(1.0f);
    EXPECT_FLOAT_EQ(lost.GetComponent<engine::CanvasGroup>()->m_alpha, 1.0f);
    EXPECT_FALSE(level.Node("HUD/WinPanel").ActiveSelf());
}

TEST(Mission, TheSingletonFindsTheManagerOrMakesOneWithoutPanels)
{
    MissionLevel level;
    EXPECT_EQ(UIManager::Instance(level.world), level.Node("UI").GetComponent<UIManager>());

    engine::LogCapture log;
    engine::World empty;
    // The first request in a world without a manager creates a node for it. The second must return
    // the same one, which the node count of 1 confirms.
    UIManager* made = UIManager::Instance(empty);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetNode().Name(), "[SINGLETON UIManager]");
    EXPECT_FALSE(made->winPanel.IsValid());
    made->WinPanelEnableDisable(true);  // no panel to show: nothing happens
    made->LostPanelEnableDisable(true);
    EXPECT_EQ(UIManager::Instance(empty), made);
    EXPECT_EQ(UIManager::Instance(level.world), level.Node("UI").GetComponent<UIManager>());  // per world
    EXPECT_EQ(empty.NodeCount(), 1u);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Mission, TheBossMarkerFollowsTheBossAndGoesForGoodWhenItIsDown)
{
    for (const bool kill : {false, true})
    {
        SCOPED_TRACE(kill ? "killed" : "subdued");
        MissionLevel level;
        engine::Node& boss = level.Node("Boss");
        engine::Node& marker = level.Node("HUD/BossMarker");
        const engine::Camera& camera = *engine::Camera::Main(level.world);
        // Two places, one frame each, show that the marker is placed anew every frame and not just
        // once.
        for (const engine::Vec3 at : {engine::Vec3{10.0f, 0.0f, 10.0f}, engine::Vec3{-3.0f, 0.5f, 25.0f}})
        {
            boss.SetPosition(at);
            level.Run(k_frame);
            // The marker stands 2.2 units above the boss's origin: for the boss at (-3, 0.5, 25)
            // the projected point is (-3, 2.7, 25).
            const engine::Vec3 expected = camera.WorldToScreenPoint(at + engine::Vec3{0.0f, 2.2f, 0.0f});
            const engine::Vec3 shown = marker.GetComponent<engine::Image>()->Position();
            EXPECT_NEAR(shown.x, expected.x, 1e-2f);
            EXPECT_NEAR(shown.y, expected.y, 1e-2f);
        }
        if (kill)
        {
            // Setting the field bypasses TakeDamage, so the death is noticed by a physics step;
            // 0.05 s is 3 frames, enough for at least one.
            level.Boss().health = 0.0f;  // found dead at the next physics step
            level.Run(0.05f);
        }
        else
        {
            level.Boss().Subdued = true;
            level.Run(k_frame);
        }
        EXPECT_FALSE(marker.ActiveSelf());
        // The boss is fully revived, so a marker that is still hidden cannot be explained by the
        // boss being down.
        level.Boss().Subdued = false;
        level.Boss().health = 100.0f;
        level.Run(0.2f);
        EXPECT_TRUE(level.Boss().Alive);
        EXPECT_FALSE(marker.ActiveSelf());  // nothing turns it back on
    }
}

TEST(Mission, RestartReloadsTheLevelAndNoCachedReferenceOutlivesIt)
{
    MissionLevel level;
    // Handles can be asked after the reload whether their object still exists, which a raw pointer
    // could not tell.
    engine::Handle<UIManager> oldManager = UIManager::Instance(level.world);
    engine::Handle<engine::Joystick> oldStick = engine::Joystick::Current(level.world);
    engine::Handle<Vesk_GameManager> oldGame = Vesk_GameManager::Instance(level.world);
    ASSERT_TRUE(oldStick.IsValid());
    // The win is played out first because the restart button sits on the win panel.
    level.Boss().DeathKO();
    level.Walk("Player", k_inGoal);
    ASSERT_TRUE(level.Node("HUD/WinPanel").ActiveSelf());

    // The panel's restart button, as a tap presses it; the reload happens at the frame's end.
    EXPECT_TRUE(level.Node("HUD/WinPanel/Restart").GetComponent<engine::Button>()->Click());
    level.Run(k_frame);
    EXPECT_FALSE(oldManager.IsValid());
    EXPECT_FALSE(oldStick.IsValid());
    EXPECT_FALSE(oldGame.IsValid());
    EXPECT_EQ(level.world.ActiveSceneIndex(), 0);

    // Each lookup must now give the new scene's component, neither the destroyed one nor a newly
    // made stand-alone manager.
    UIManager* manager = UIManager::Instance(level.world);
    EXPECT_EQ(manager, level.Node("UI").GetComponent<UIManager>());  // found, not made
    EXPECT_EQ(level.world.FindByName("[SINGLETON UIManager]"), nullptr);
    EXPECT_EQ(engine::Joystick::Current(level.world), level.Node("HUD/Stick").GetComponent<engine::Joystick>());
    EXPECT_EQ(Vesk_GameManager::Instance(level.world)->LocalPlayer(), &level.Node("Player"));
    EXPECT_FALSE(level.Node("HUD/WinPanel").ActiveSelf());
    EXPECT_TRUE(level.Boss().Alive);
    EXPECT_FALSE(level.Boss().Subdued);

    // The fresh level plays again: the lose panel's restart works the same way.
    level.Node("Player").GetComponent<Vesk_Health>()->TakeDamage(200.0f);
    level.Run(0.1f);
    ASSERT_TRUE(level.Node("HUD/LostPanel").ActiveSelf());
    level.Node("HUD/LostPanel/Restart").GetComponent<engine::Button>()->Click();
    level.Run(k_frame);
    EXPECT_FALSE(level.Node("HUD/LostPanel").ActiveSelf());
    EXPECT_FLOAT_EQ(level.Node("Player").GetComponent<Vesk_Health>()->health, 100.0f);
}

TEST(Mission, AnEnemyKilledOutrightPlaysItsPassiveKill)
{
    MissionLevel level;
    auto& animator = level.Node("Boss").AddComponent<engine::Animator>();
    // The controller has no transitions, so the idle state can be left only by code that plays
    // "Passive kill" directly.
    animator.SetControllerAsset(stealthtest::Controller(
        R"({"clips": {"idle": "idle", "die": "die"}, "parameters": [{"name": "Dead", "type": "bool"}],
          "layers": [{"name": "Base", "states": [{"name": "Idle", "clip": "idle"}, {"name": "Passive kill", "clip": "die"}]}]})",
        {{"idle", stealthtest::CurveClip("idle", 1.0f, true)}, {"die", stealthtest::CurveClip("die", 1.0f, false)}}));
    auto& target = *level.Node("Boss").GetComponent<enemy>();
    level.Run(0.1f);
    EXPECT_EQ(target.anim.Get(), &animator);  // cached before the first frame
    EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo().IsName("Idle"));
    // No frame is run after the call, so the state has to change within it.
    target.CallOperation("Kill");
    EXPECT_TRUE(animator.GetCurrentAnimatorStateInfo().IsName("Passive kill"));
}

}  // namespace
