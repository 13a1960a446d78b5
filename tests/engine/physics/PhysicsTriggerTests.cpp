// Trigger enter / stay / exit through the frame loop: overlap by narrow phase, both sides told,
// exits on leaving, disabling, deactivating and destroying, and the layer matrix.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/physics/PhysicsTestScene.h"

namespace engine::test
{
namespace
{

// Writes "<event> <own node> <- <other node>" for every trigger hook it receives.
class TriggerRecorder : public Component
{
public:
    explicit TriggerRecorder(std::vector<std::string>& a_log) : m_log(a_log) {}
    void OnTriggerEnter(Collider& a_other) override { Record("enter", a_other); }
    void OnTriggerStay(Collider& a_other) override { Record("stay", a_other); }
    void OnTriggerExit(Collider& a_other) override { Record("exit", a_other); }

private:
    void Record(const char* a_event, Collider& a_other)
    {
        m_log.push_back(std::string(a_event) + " " + GetNode().Name() + " <- " + a_other.GetNode().Name());
    }
    std::vector<std::string>& m_log;
};

struct TriggerScene : PhysicsScene
{
    std::vector<std::string> log;
    BoxCollider* zone = nullptr;
    SphereCollider* ball = nullptr;

    TriggerScene()
    {
        zone = &AddBox("Zone", {0, 0, 0}, {2, 2, 2}, 2, true);
        zone->GetNode().AddComponent<TriggerRecorder>(log);
        ball = &AddSphere("Ball", {0, 0, 5}, 0.5f);
        ball->GetNode().AddComponent<TriggerRecorder>(log);
    }
    // One frame of one physics step; returns what it logged.
    std::vector<std::string> Frame()
    {
        log.clear();
        world.Step(0.02f);
        return log;
    }
    void MoveBallIn() { ball->GetNode().SetPosition({0, 0, 1.2f}); }  // 0.3 m deep
};

using Lines = std::vector<std::string>;

TEST(PhysicsTriggers, EnterStayExitOnBothSides)
{
    TriggerScene scene;
    EXPECT_EQ(scene.Frame(), Lines{});
    scene.MoveBallIn();
    EXPECT_EQ(scene.Frame(),
              (Lines{"enter Zone <- Ball", "enter Ball <- Zone", "stay Zone <- Ball", "stay Ball <- Zone"}));
    EXPECT_EQ(scene.Frame(), (Lines{"stay Zone <- Ball", "stay Ball <- Zone"}));
    scene.ball->GetNode().SetPosition({0, 0, 5});
    EXPECT_EQ(scene.Frame(), (Lines{"exit Zone <- Ball", "exit Ball <- Zone"}));
    EXPECT_EQ(scene.Frame(), Lines{});
    EXPECT_EQ(scene.physics.TriggerPairCount(), 0u);
}

TEST(PhysicsTriggers, StayRunsOncePerPhysicsStep)
{
    TriggerScene scene;
    scene.MoveBallIn();
    scene.Frame();
    scene.log.clear();
    scene.world.Step(0.04f);  // two steps
    EXPECT_EQ(scene.log,
              (Lines{"stay Zone <- Ball", "stay Ball <- Zone", "stay Zone <- Ball", "stay Ball <- Zone"}));
    scene.log.clear();
    scene.world.Step(0.01f);  // half a step: none is due
    scene.world.Step(0.005f);
    EXPECT_EQ(scene.log, Lines{});
}

TEST(PhysicsTriggers, TouchingIsNotOverlapping)
{
    TriggerScene scene;
    scene.ball->GetNode().SetPosition({0, 0, 1.501f});  // 1 mm clear of the zone's face
    EXPECT_EQ(scene.Frame(), Lines{});
    scene.ball->GetNode().SetPosition({0, 0, 1.499f});
    EXPECT_EQ(scene.Frame().size(), 4u);
}

// Ways a collider stops taking part while inside: each sends the exits at once, from the
// collider's OnDisable, to the side that is still running.
TEST(PhysicsTriggers, LeavingByDisablingDeactivatingOrDestroying)
{
    struct Case
    {
        const char* label;
        void (*leave)(TriggerScene&);
        bool atEndOfFrame;
        Lines expected;
    };
    const Case cases[] = {
        {"ball collider disabled",
         [](TriggerScene& a_s) { a_s.ball->SetEnabled(false); },
         false,
         {"exit Zone <- Ball", "exit Ball <- Zone"}},
        // The collider is disabled before the node's later components, which still hear it.
        {"ball node deactivated",
         [](TriggerScene& a_s) { a_s.ball->GetNode().SetActive(false); },
         false,
         {"exit Zone <- Ball", "exit Ball <- Zone"}},
        {"zone collider disabled",
         [](TriggerScene& a_s) { a_s.zone->SetEnabled(false); },
         false,
         {"exit Zone <- Ball", "exit Ball <- Zone"}},
        {"ball node destroyed",
         [](TriggerScene& a_s) { a_s.ball->GetNode().Destroy(); },
         true,
         {"exit Zone <- Ball"}},
        {"ball collider destroyed",
         [](TriggerScene& a_s) { a_s.ball->Destroy(); },
         true,
         {"exit Zone <- Ball", "exit Ball <- Zone"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TriggerScene scene;
        scene.MoveBallIn();
        scene.Frame();
        ASSERT_EQ(scene.physics.TriggerPairCount(), 1u);
        scene.log.clear();
        c.leave(scene);
        if (c.atEndOfFrame)
        {
            EXPECT_EQ(scene.log, Lines{});
            scene.world.Step(0.0f);  // destruction happens at the end of a frame
        }
        EXPECT_EQ(scene.log, c.expected);
        EXPECT_EQ(scene.physics.TriggerPairCount(), 0u);
        scene.log.clear();
        scene.world.Step(0.02f);
        EXPECT_EQ(scene.log, Lines{}) << "no second exit";
    }
}

TEST(PhysicsTriggers, ReenablingInsideEntersAgain)
{
    TriggerScene scene;
    scene.MoveBallIn();
    scene.Frame();
    scene.ball->SetEnabled(false);
    scene.ball->SetEnabled(true);
    EXPECT_EQ(scene.Frame(),
              (Lines{"enter Zone <- Ball", "enter Ball <- Zone", "stay Zone <- Ball", "stay Ball <- Zone"}));
}

TEST(PhysicsTriggers, LayerMatrixAndOwnNodeAreExcluded)
{
    TriggerScene scene;
    scene.MoveBallIn();
    scene.physics.SetLayerCollision(2, 0, false);
    EXPECT_FALSE(scene.physics.GetLayerCollision(0, 2));
    EXPECT_EQ(scene.Frame(), Lines{});
    scene.physics.SetLayerCollision(0, 2, true);
    EXPECT_EQ(scene.Frame().size(), 4u);
    // A solid collider on the trigger's own node does not trigger it.
    auto& own = scene.zone->GetNode().AddComponent<SphereCollider>();
    own.SetRadius(0.5f);
    EXPECT_EQ(scene.Frame(), (Lines{"stay Zone <- Ball", "stay Ball <- Zone"}));
}

TEST(PhysicsTriggers, ExitHookThatDisablesAnotherPairIsSafe)
{
    // A hook that switches off a second visitor while the pass runs: that visitor leaves at
    // once and its pending stay is not delivered.
    TriggerScene scene;
    auto& other = scene.AddSphere("Other", {0, 0, -1.2f}, 0.5f);
    struct Disabler : Component
    {
        Collider* target = nullptr;
        void OnTriggerEnter(Collider&) override
        {
            if (target != nullptr)
            {
                target->SetEnabled(false);
                target = nullptr;
            }
        }
    };
    scene.ball->GetNode().AddComponent<Disabler>().target = &other;
    scene.MoveBallIn();
    const Lines lines = scene.Frame();
    EXPECT_EQ(lines, (Lines{"enter Zone <- Ball", "enter Ball <- Zone", "exit Zone <- Other",
                            "stay Zone <- Ball", "stay Ball <- Zone"}));
}

}  // namespace
}  // namespace engine::test
