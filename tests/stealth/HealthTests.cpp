// Health: hits, death and the lose panel, the health bar's fades, a guard's knock-out and its
// ragdoll flag; the capsule reshaped by the parkour curves.

#include <gtest/gtest.h>

#include "StealthTestKit.h"
#include "engine/animation/Animator.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/tween/Tweener.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Slider.h"
#include "stealth/ILosePanel.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_CharacterHieght.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Ragdoll.h"

namespace
{

// Passed both to SetPhysicsDelta and to Step, so one Step call advances the world by exactly one
// physics step and the tests can count steps.
constexpr float k_step = 1.0f / 50.0f;

// Counts only the calls that show the panel: a call with false adds 0, so a hide never disturbs
// the count.
class LosePanel : public engine::Component, public ILosePanel
{
public:
    void LostPanelEnableDisable(bool a_state) override { calls += a_state ? 1 : 0; }
    int calls = 0;
};

// No transition leads into DAMAGEANIM or DEADANIM, so only code that enters these states directly
// can reach them. The hit state returns to Movement when its 0.6 s clip ends; the death state has
// no way out.
std::shared_ptr<engine::AnimatorControllerAsset> PlayerController()
{
    return stealthtest::Controller(R"({"clips": {"idle": "idle", "hit": "hit", "die": "die"},
      "parameters": [{"name": "Dead", "type": "bool"}],
      "layers": [{"name": "Base", "states": [
        {"name": "Movement", "clip": "idle"},
        {"name": "DAMAGEANIM", "clip": "hit", "transitions": [{"to": "Movement", "exitTime": 1.0}]},
        {"name": "DEADANIM", "clip": "die"}]}]})",
                                   {{"idle", stealthtest::CurveClip("idle", 1.0f, true)},
                                    {"hit", stealthtest::CurveClip("hit", 0.6f, false)},
                                    {"die", stealthtest::CurveClip("die", 1.5f, false)}});
}

// The player as a scene file authors it: controller, animator, health with its bar and hit box.
struct Player
{
    // Must stay declared before the tweener, which is constructed from it: members are initialised
    // in declaration order.
    engine::World world;
    engine::Tweener tweener{world};
    Vesk_Health* health = nullptr;
    engine::Animator* animator = nullptr;
    engine::Slider* bar = nullptr;
    engine::CanvasGroup* group = nullptr;
    LosePanel* panel = nullptr;

    Player()
    {
        // The scene text names its components by type string, so the types are registered before
        // it is loaded.
        RegisterStealthTypes();
        world.SetPhysicsDelta(k_step);
        // "healthBar" and "collider" refer to nodes by id ("bar", "hitbox"), not by name. The
        // authored health of 80 is also what the bar's maximum is checked against.
        const bool loaded = world.LoadSceneFromText(R"({"nodes": [
          {"name": "HUD", "children": [{"name": "Bar", "id": "bar", "components": [
            {"type": "UIElement"}, {"type": "Slider"}, {"type": "CanvasGroup"}]}]},
          {"name": "Player", "tag": "Player", "components": [
            {"type": "Vesk_Controller"}, {"type": "Animator"},
            {"type": "Vesk_Health", "fields": {"health": 80, "healthBar": "bar", "collider": "hitbox"}}],
           "children": [{"name": "HitBox", "id": "hitbox"}]}]})",
                                                    "player.json");
        // A gtest ASSERT macro returns from the enclosing function, which a constructor does not
        // allow, so this is an EXPECT.
        EXPECT_TRUE(loaded);
        engine::Node* player = world.FindWithTag("Player");
        health = player->GetComponent<Vesk_Health>();
        animator = player->GetComponent<engine::Animator>();
        animator->SetControllerAsset(PlayerController());
        bar = world.FindByPath("HUD/Bar")->GetComponent<engine::Slider>();
        group = bar->GetComponent<engine::CanvasGroup>();
        // Nothing here links the panel to the health component; the death case relies on it being
        // found in the world.
        panel = &world.CreateNode("UIManager").AddComponent<LosePanel>();
    }

    void Run(float a_seconds)
    {
        // Rounds to the nearest whole number of steps, since a float quotient just under 145 for
        // 2.9 s would otherwise be cut to 144. A half rounds up: 0.25 s is 12.5 steps and runs 13.
        for (int i = 0; i < static_cast<int>(a_seconds / k_step + 0.5f); ++i)
        {
            world.Step(k_step);
        }
    }
    bool InState(const char* a_name) const { return animator->GetCurrentAnimatorStateInfo().IsName(a_name); }
};

TEST(Health, HitsOnThePlayerAndTheDeathTheyMayCause)
{
    struct Case
    {
        float hit;
        // Health expected after the hit. It stops at zero: 500 taken from 80 leaves 0, not -420.
        float left;
        bool dies;
    };
    // A hit of exactly the remaining health kills; 0.5 left counts as dead.
    for (const Case& c : {Case{30.0f, 50.0f, false}, Case{80.0f, 0.0f, true}, Case{79.5f, 0.5f, true},
                          Case{500.0f, 0.0f, true}})
    {
        SCOPED_TRACE(c.hit);
        // Each case needs a fresh player, because a death removes state that later cases check.
        Player p;
        EXPECT_TRUE(p.health->isPlayer);
        // Checked before any step has run: the bar already has its range and value from the
        // authored health.
        EXPECT_FLOAT_EQ(p.bar->m_maxValue, 80.0f);
        EXPECT_FLOAT_EQ(p.bar->Value(), 80.0f);
        p.Run(0.1f);
        // A handle can still be asked whether its node exists after the node is destroyed; a raw
        // pointer would dangle.
        engine::Handle<engine::Node> hitBox = p.world.FindByPath("Player/HitBox");

        p.health->TakeDamage(c.hit);
        EXPECT_FLOAT_EQ(p.health->health, c.left);
        EXPECT_FLOAT_EQ(p.bar->Value(), c.left);
        EXPECT_TRUE(p.health->Alive);  // decided at the next physics step
        p.Run(0.1f);
        EXPECT_EQ(p.health->Alive, !c.dies);
        EXPECT_EQ(p.animator->GetBool("Dead"), c.dies);
        // The 79.5 hit separates the two rules: 0.5 health left is a death, yet the hit box stays
        // because health did not reach zero.
        EXPECT_EQ(hitBox.IsValid(), c.hit < 80.0f);  // only the exact or a larger hit takes it
        EXPECT_EQ(p.InState("DEADANIM"), c.dies);
        // Only 0.1 s of the 0.6 s hit clip has played, so a survivor is still in it. This check
        // has to come before the long run below.
        EXPECT_EQ(p.InState("DAMAGEANIM"), !c.dies);
        // 100 more steps, longer than the 1.5 s death clip, so a call repeated on each step would
        // show in the count.
        p.Run(2.0f);
        EXPECT_EQ(p.panel->calls, c.dies ? 1 : 0);  // shown once, not at every later step
    }
}

TEST(Health, TheBarFadesInOnEveryHitAndOutAfterThreeQuietSeconds)
{
    Player p;
    // 145 steps, just short of the 3 s countdown.
    p.Run(2.9f);
    EXPECT_FLOAT_EQ(p.group->m_alpha, 1.0f);
    p.Run(0.7f);  // the countdown ran out at 3 s; the fade takes 0.5 s
    EXPECT_FLOAT_EQ(p.group->m_alpha, 0.0f);

    p.health->TakeDamage(10.0f);
    // 13 steps are 0.26 s, about halfway through the 0.5 s fade, so alpha lies strictly between
    // its ends.
    p.Run(0.25f);
    EXPECT_GT(p.group->m_alpha, 0.0f);
    EXPECT_LT(p.group->m_alpha, 1.0f);
    p.Run(0.3f);
    EXPECT_FLOAT_EQ(p.group->m_alpha, 1.0f);
    p.Run(1.5f);
    p.health->TakeDamage(10.0f);  // a second hit restarts the countdown
    // 2.8 s after the second hit but more than 4.8 s after the first: without a restart the bar
    // would be gone by now.
    p.Run(2.8f);
    EXPECT_FLOAT_EQ(p.group->m_alpha, 1.0f);
    p.Run(0.8f);
    EXPECT_FLOAT_EQ(p.group->m_alpha, 0.0f);

    // Once dead the countdown stops: the bar faded in by the lethal hit stays.
    p.health->TakeDamage(100.0f);
    p.Run(k_step);  // this step still counts down, then finds the death
    const float countdown = p.health->timeToHideHealthBar;
    EXPECT_FLOAT_EQ(countdown, 3.0f - k_step);
    // Well past the 3.5 s that countdown and fade would need if they were still running.
    p.Run(5.0f);
    EXPECT_FALSE(p.health->Alive);
    EXPECT_FLOAT_EQ(p.group->m_alpha, 1.0f);
    EXPECT_EQ(p.health->timeToHideHealthBar, countdown);
}

TEST(Health, AGuardKnockedOutKeepsItsHealthAndTurnsItsRagdollOnLikeADeadOne)
{
    for (const bool knockOut : {true, false})
    {
        SCOPED_TRACE(knockOut ? "knock-out" : "death");
        engine::World world;
        world.SetPhysicsDelta(k_step);
        engine::Node& guard = world.CreateNode("Guard");
        auto knockOutClip = stealthtest::CurveClip("ko", 0.5f, false);
        // Placed at 0.45 s of the 0.5 s clip, so the checks below can look both before and after
        // it.
        knockOutClip->AddEvent({0.45f, "DeathKO", {}});
        auto& animator = guard.AddComponent<engine::Animator>();
        animator.SetControllerAsset(stealthtest::Controller(
            R"({"clips": {"walk": "walk", "ko": "ko"},
              "parameters": [{"name": "Subdued", "type": "trigger"}, {"name": "Dead", "type": "bool"},
                             {"name": "ColOff", "type": "float"}],
              "layers": [{"name": "Base", "states": [
                {"name": "Walk_AI", "clip": "walk", "transitions": [{"to": "KnockOut", "conditions": [{"parameter": "Subdued", "mode": "if"}]}]},
                {"name": "KnockOut", "clip": "ko"}]}]})",
            {{"walk", stealthtest::CurveClip("walk", 1.0f, true)}, {"ko", knockOutClip}}));
        auto& ragdoll = guard.AddComponent<Vesk_Ragdoll>();
        auto& health = guard.AddComponent<Vesk_Health>();
        engine::Handle<engine::Node> hitBox = &world.CreateNode("HitBox", &guard);
        health.collider = hitBox;
        EXPECT_FALSE(health.isPlayer);
        // The ragdoll was never assigned to the health component, which found it on its own node
        // before any step.
        EXPECT_EQ(health.VeskRagdoll.Get(), &ragdoll);

        world.Step(k_step);
        EXPECT_FALSE(ragdoll.Ragdoll);
        if (knockOut)
        {
            animator.SetTrigger("Subdued");  // the knock-out clip ends with the DeathKO event
            // 20 steps are 0.4 s, still before the event; the 10 after them bring it to 0.6 s,
            // past it.
            for (int i = 0; i < 20; ++i)
            {
                world.Step(k_step);
            }
            EXPECT_FALSE(health.Subdued);
            EXPECT_FALSE(ragdoll.Ragdoll);
            for (int i = 0; i < 10; ++i)
            {
                world.Step(k_step);
            }
            EXPECT_TRUE(health.Subdued);
        }
        else
        {
            health.TakeDamage(100.0f);
        }
        world.Step(k_step);  // the flag follows one step later
        world.Step(k_step);
        EXPECT_TRUE(ragdoll.Ragdoll);
        // A knock-out sets Subdued but leaves the guard alive with full health; both paths still
        // remove the hit box.
        EXPECT_EQ(health.Alive, knockOut);
        EXPECT_EQ(health.Subdued, knockOut);
        EXPECT_FLOAT_EQ(health.health, knockOut ? 100.0f : 0.0f);
        EXPECT_FALSE(hitBox.IsValid());
        // A knocked-out guard shot dead: the collider is already gone, nothing breaks.
        health.TakeDamage(100.0f);
        // Called directly, as the clip's event would, on a guard that is already down, to repeat
        // the knock-out after its collider has gone.
        health.DeathKO();
        world.Step(k_step);
        EXPECT_TRUE(ragdoll.Ragdoll);
    }
}

TEST(CharacterHieght, TheCapsuleFollowsTheParkourCurvesAndIsOffWhileColOffIsSet)
{
    const auto asset = stealthtest::Controller(
        R"({"clips": {"idle": "idle", "vault": "vault", "climb": "climb", "slide": "slide"},
      "parameters": [{"name": "ParkourState", "type": "float"}, {"name": "ColY", "type": "float"},
                     {"name": "ColH", "type": "float"}, {"name": "ColOff", "type": "float"}],
      "layers": [{"name": "Base", "states": [{"name": "Movement", "clip": "idle"},
        {"name": "Vault", "clip": "vault"}, {"name": "Climb", "clip": "climb"}, {"name": "Slide", "clip": "slide"}]}]})",
        {{"idle", stealthtest::CurveClip("idle", 1.0f, true)},
         {"vault",
          stealthtest::CurveClip("vault", 1.0f, true, {{"ParkourState", 1}, {"ColY", 0.6f}, {"ColH", 1.1f}})},
         {"climb",
          stealthtest::CurveClip("climb", 1.0f, true,
                                 {{"ParkourState", 1}, {"ColY", 0.9f}, {"ColH", 0.8f}, {"ColOff", 1}})},
         // ColOff outside a parkour move still switches the capsule off; the shape stays normal.
         {"slide",
          stealthtest::CurveClip("slide", 1.0f, true, {{"ColOff", 1}, {"ColY", 0.2f}, {"ColH", 0.4f}})}});
    struct Case
    {
        const char* state;
        engine::Vec3 centre;
        float height;
        bool enabled;
    };
    // The standing shape: a centre at 0.88 is half the 1.76 height, which puts the capsule's
    // bottom at the node's origin.
    const engine::Vec3 normal{0.0f, 0.88f, 0.0f};
    engine::World world;
    engine::Node& player = world.CreateNode("Player");
    auto& capsule = player.AddComponent<engine::CapsuleController>();
    auto& animator = player.AddComponent<engine::Animator>();
    animator.SetControllerAsset(asset);
    auto& shape = player.AddComponent<Vesk_CharacterHieght>();
    shape.anim = &animator;
    shape.ControllerC = &capsule;
    shape.ColliderCentre = normal;
    // In a parkour state the centre's y is ColY and the height is ColH, so Vault gives 0.6 and
    // 1.1. The two Movement cases follow Vault and Slide to prove that the shape is restored and
    // the capsule switched on again.
    for (const Case& c :
         {Case{"Vault", {0.0f, 0.6f, 0.06f}, 1.1f, true}, Case{"Movement", normal, 1.76f, true},
          Case{"Climb", {0.0f, 0.9f, 0.06f}, 0.8f, false}, Case{"Slide", normal, 1.76f, false},
          Case{"Movement", normal, 1.76f, true}})
    {
        SCOPED_TRACE(c.state);
        animator.Play(c.state);
        world.Step(1.0f / 30.0f);  // the pass writes the curves after the frame's update
        world.Step(1.0f / 30.0f);
        EXPECT_EQ(capsule.Center(), c.centre);
        EXPECT_FLOAT_EQ(capsule.Height(), c.height);
        EXPECT_EQ(capsule.IsEnabledSelf(), c.enabled);
    }
}

}  // namespace
