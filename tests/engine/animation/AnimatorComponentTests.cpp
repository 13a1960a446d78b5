// The Animator component in a world: animation events reaching the node's components, root motion
// through the capsule controller or the node, target matching, and the example controller asset
// loaded from a scene file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AnimTestRig.h"
#include "ControllerTestRig.h"
#include "engine/animation/AnimationAssets.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/World.h"
#include "tools/baker/procedural/ProceduralCharacter.h"
#include "tools/baker/procedural/ProceduralExport.h"

namespace
{

using engine::Animator;
using engine::Vec3;

// Registers its operations under the names the clip events carry, so an event that fires shows up
// as a count or, for Step, as the float it was given.
class Receiver : public engine::Component
{
public:
    void OnCreate() override
    {
        RegisterOperation("Step", [this](float a_value) { steps.push_back(a_value); });
        RegisterOperation("Wrap", [this]() { ++wraps; });
        RegisterOperation("RunStep", [this]() { ++runSteps; });
    }
    std::vector<float> steps;
    int wraps = 0;
    int runSteps = 0;
};

// Overrides nothing: its presence on the node is enough to keep the animator from moving it.
class Taker : public engine::Component, public engine::IRootMotionHandler
{
};

// One world with a single animated node. The world owns the node and the animator, so both
// pointers hold only as long as the Scene does.
struct Scene
{
    engine::World world;
    engine::Node* hero = nullptr;
    Animator* animator = nullptr;

    explicit Scene(std::shared_ptr<const engine::AnimatorControllerAsset> a_asset)
    {
        hero = &world.CreateNode("Hero");
        animator = &hero->AddComponent<Animator>();
        animator->SetControllerAsset(std::move(a_asset));
    }
};

// The callers here pass a length of 1 s, so an event's time reads the same in seconds and as a
// fraction of the cycle.
std::shared_ptr<engine::Clip> EventClip(const char* a_name, float a_length,
                                        std::initializer_list<engine::ClipEvent> a_events)
{
    auto clip = animtest::TimedClip(a_name, a_length, true);
    for (const engine::ClipEvent& e : a_events)
    {
        clip->AddEvent(e);
    }
    return clip;
}

TEST(Animator, EventsFireOncePerCrossingAcrossLoopWrapsAndOnBothSidesOfACrossFade)
{
    animtest::ControllerRig rig;
    // Wrap at 0.95 lies between the passes at 0.875 and 1.0, so it is crossed by the very step
    // that reaches the loop's end, where an event is easily lost or fired twice. No operation is
    // registered for Unheard.
    rig.clips["walk"] = EventClip("walk", 1.0f, {{0.5f, "Step", 2.5f}, {0.95f, "Wrap", {}}, {0.75f, "Unheard", {}}});
    rig.clips["run"] = EventClip("run", 1.0f, {{0.25f, "RunStep", {}}});
    Scene s(rig.Load(R"({"clips": {"walk": "walk", "run": "run"},
      "parameters": [{"name": "Go", "type": "trigger"}],
      "layers": [{"name": "Base", "states": [
        {"name": "Walk", "clip": "walk", "transitions": [{"to": "Run", "duration": 1.0, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
        {"name": "Run", "clip": "run"}]}]})"));
    auto& receiver = s.hero->AddComponent<Receiver>();
    engine::LogCapture log;
    // 3 s of walking at 8 passes a second: three of each walk event, wraps included.
    for (int i = 0; i < 24; ++i)
    {
        // 0.125 is exact in binary, so the 24 passes add up to 3 s without drift and end right on
        // a loop boundary.
        s.world.Step(0.125f);
    }
    EXPECT_EQ(receiver.steps, (std::vector<float>{2.5f, 2.5f, 2.5f}));
    EXPECT_EQ(receiver.wraps, 3);
    // The missing receiver is reported at each crossing and not just once: three cycles, three
    // warnings.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 3u);
    EXPECT_TRUE(log.Has("Animator 'Hero': animation event 'Unheard' of clip 'walk' has no receiver"));
    // At walk 0.25 of the fourth cycle, a 1 s cross-fade into run: walk still crosses its 0.5 and
    // 0.95 on the way out, run its 0.25 on the way in.
    s.world.Step(0.125f);
    s.world.Step(0.125f);
    s.animator->SetTrigger("Go");
    // Nine passes make 1.125 s, one more than the 1 s fade needs. Walk leaves from 0.25 and would
    // have to run a further 1.25 s to reach 0.5 a second time, and run would have to reach 1.25 to
    // fire again, so one more of each event is the exact count.
    for (int i = 0; i < 9; ++i)
    {
        s.world.Step(0.125f);
    }
    EXPECT_FALSE(s.animator->IsInTransition());
    EXPECT_TRUE(s.animator->GetCurrentAnimatorStateInfo().IsName("Run"));
    EXPECT_EQ(receiver.steps.size(), 4u);
    EXPECT_EQ(receiver.wraps, 4);
    EXPECT_EQ(receiver.runSteps, 1);
}

// The same asset is played four ways: on a bare node, with a capsule, with another handler on the
// node, and with root motion left off. The clip runs at 1 m/s and 45 deg/s, so a 0.1 s step gives
// about 0.1 m forward and 4.5 degrees of yaw.
TEST(Animator, RootMotionMovesTheCapsuleOrTheNodeUnlessAnotherHandlerTakesIt)
{
    animtest::ControllerRig rig;
    rig.clips["walk"] = animtest::MakeMotionClip(2.0f, true, 1.0f, 45.0f);
    const auto asset = rig.Load(R"({"clips": {"walk": "walk"}, "layers": [{"name": "Base", "states": [{"name": "Walk", "clip": "walk"}]}]})");

    Scene plain(asset);
    plain.animator->SetApplyRootMotion(true);
    plain.world.Step(0.1f);
    // The path is an arc, so z falls slightly short of 0.1; the tolerance covers that.
    EXPECT_NEAR(plain.hero->Position().z, 0.1f, 2e-3f);
    EXPECT_NEAR(plain.hero->Rotation().Yaw(), 4.5f, 1e-3f);

    Scene capsule(asset);
    auto& controller = capsule.hero->AddComponent<engine::CapsuleController>();
    capsule.animator->SetApplyRootMotion(true);
    capsule.world.Step(0.1f);
    EXPECT_NEAR(capsule.hero->Position().z, 0.1f, 2e-3f);
    // Only a Move sets the controller's velocity.
    EXPECT_NEAR(controller.Velocity().z, 1.0f, 2e-2f);

    Scene taken(asset);
    taken.animator->SetApplyRootMotion(true);
    // The handler joins after root motion was switched on and still counts from the first step.
    // The node stays put, yet the delta can be read from the animator for the handler's use.
    taken.hero->AddComponent<Taker>();
    taken.world.Step(0.1f);
    EXPECT_FLOAT_EQ(taken.hero->Position().z, 0.0f);
    EXPECT_NEAR(taken.animator->DeltaPosition().z, 0.1f, 2e-3f);

    // Switched off, the animator stands still; switched on, it carries on.
    plain.animator->SetEnabled(false);
    plain.world.Step(0.1f);
    EXPECT_NEAR(plain.hero->Position().z, 0.1f, 2e-3f);
    // 0.1 s of a 2 s clip is 0.05. The step taken while disabled adds nothing, and it is not made
    // up for later: the next enabled step ends at 0.1, not at 0.15.
    EXPECT_NEAR(plain.animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.05f, 1e-6f);
    plain.animator->SetEnabled(true);
    plain.world.Step(0.1f);
    EXPECT_NEAR(plain.animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.1f, 1e-6f);
    EXPECT_NEAR(plain.hero->Position().z, 0.2f, 1e-2f);

    // Root motion is never switched on here, so the node does not move, but the delta is still
    // worked out.
    Scene off(asset);
    off.world.Step(0.1f);
    EXPECT_FLOAT_EQ(off.hero->Position().z, 0.0f);
    EXPECT_NEAR(off.animator->DeltaPosition().z, 0.1f, 2e-3f);
}

// A 2 s vault moving 1 m/s forward and turning 30 deg/s, whose left hand reaches forward and up in
// the root frame and turns with the wrist.
std::shared_ptr<engine::Clip> VaultClip()
{
    // The clip keeps the name "motion" that MakeMotionClip gives it; "vault" is only its key in
    // the rig. Warnings that name the clip therefore say 'motion'.
    auto clip = animtest::MakeMotionClip(2.0f, false, 1.0f, 30.0f);
    std::vector<engine::Transform> hand;
    for (int f = 0; f < clip->FrameCount(); ++f)
    {
        const float t = clip->FrameTime(f);
        // One key per frame, in the root's frame. At 1.25 s, for example, the hand is at (0.3,
        // 1.25, 0.8125), pitched 12.5 and yawed 6.25 degrees.
        hand.push_back({{0.3f, 1.0f + 0.2f * t, 0.5f + 0.25f * t}, engine::Quat::Euler(10.0f * t, 5.0f * t, 0.0f),
                        Vec3::One()});
    }
    clip->SetBodyPartTrack(engine::EBodyPart::LeftHand, std::move(hand));
    return clip;
}

// Plays the vault once unmatched to learn where the hand ends up by itself, then again towards a
// target set at a known distance from there, and measures what is left of that distance.
TEST(Animator, MatchTargetBringsTheBodyPartToItsTargetAtTheWindowEnd)
{
    animtest::ControllerRig rig;
    rig.clips["vault"] = VaultClip();
    const auto asset = rig.Load(R"({"clips": {"vault": "vault"}, "layers": [{"name": "Base", "states": [{"name": "Jump_Action", "clip": "vault"}]}]})");
    // 80 steps of 1/64 s are 1.25 s, which is 0.625 of the 2 s clip. All three values are exact in
    // binary, so the last step lands on the window's end itself. The window opens at 0.5 s, after
    // 32 steps, and leaves 48 for the correction.
    constexpr float k_dt = 1.0f / 64.0f;
    constexpr float k_start = 0.25f;
    constexpr float k_end = 0.625f;  // 80 passes of 1/128 of the state
    // Each call builds its own Scene, so both runs start from the same state and differ only in
    // the matching.
    const auto handAtEnd = [&](bool a_match, const Vec3& a_target, const engine::Quat& a_targetRotation)
    {
        Scene s(asset);
        // Starting away from the origin and turned by 90 degrees makes a mix-up of world and root
        // frame show as a large error.
        s.hero->SetPositionAndRotation({2.0f, 0.0f, -1.0f}, engine::Quat::FromYaw(90.0f));
        s.animator->SetApplyRootMotion(true);
        for (int i = 0; i < 80; ++i)
        {
            if (a_match)
            {
                // Asked for on each pass, before the window as well as inside it, as game code
                // polling a state would do; repeating the call must not spoil the match under way.
                s.animator->MatchTarget(a_target, a_targetRotation, engine::EBodyPart::LeftHand, {Vec3::One(), 1.0f},
                                        k_start, k_end);
            }
            s.world.Step(k_dt);
        }
        EXPECT_FLOAT_EQ(s.animator->GetCurrentAnimatorStateInfo().normalizedTime, k_end);
        EXPECT_FALSE(s.animator->IsMatchingTarget());
        // Sampled in seconds, 2 × 0.625 = 1.25 s, then carried into the world by the node's final
        // position and rotation.
        const engine::Transform local = rig.clips["vault"]->SampleBodyPart(engine::EBodyPart::LeftHand, 2.0f * k_end);
        return engine::Transform{s.hero->Position() + s.hero->Rotation() * local.translation,
                                 s.hero->Rotation() * local.rotation, Vec3::One()};
    };
    // With matching off the target arguments are not used, so empty ones will do.
    const engine::Transform natural = handAtEnd(false, {}, {});
    // A target the clip misses by 0.3 m, turned 25 degrees from the hand's own rotation.
    const Vec3 target = natural.translation + Vec3{0.1f, 0.2f, -0.2f};
    // Multiplied from the left, the yaw turns about the world's up axis, and the angle between the
    // two rotations is 25 degrees whatever the hand's own pose.
    const engine::Quat targetRotation = engine::Quat::FromYaw(25.0f) * natural.rotation;
    EXPECT_NEAR((target - natural.translation).Length(), 0.3f, 1e-5f);
    const engine::Transform matched = handAtEnd(true, target, targetRotation);
    const float positionError = (matched.translation - target).Length();
    const float rotationError = engine::Angle(matched.rotation, targetRotation);
    EXPECT_LT(positionError, 0.01f);
    EXPECT_LT(rotationError, 1.0f);
    RecordProperty("position_error_m", std::to_string(positionError));
    RecordProperty("rotation_error_deg", std::to_string(rotationError));
    std::printf("match target: position error %.3g m, rotation error %.3g deg (unmatched miss 0.3 m, 25 deg)\n",
                positionError, rotationError);
}

// Steps two equal scenes side by side, one with a match pending, so that any pull before the
// window opens shows as a difference between their paths.
TEST(Animator, TargetMatchingLeavesThePathAloneBeforeTheWindowAndStopsWithTheState)
{
    animtest::ControllerRig rig;
    rig.clips["vault"] = VaultClip();
    rig.clips["idle"] = animtest::TimedClip("idle", 1.0f, true);
    const auto asset = rig.Load(R"({"clips": {"vault": "vault", "idle": "idle"}, "layers": [{"name": "Base", "states": [
      {"name": "Jump_Action", "clip": "vault"}, {"name": "Idle", "clip": "idle"}]}]})");
    Scene s(asset);
    Scene reference(asset);
    s.animator->SetApplyRootMotion(true);
    reference.animator->SetApplyRootMotion(true);
    // 16 steps of 1/64 s are 0.25 s of the 2 s clip, half way to the window's start at 0.25.
    for (int i = 0; i < 16; ++i)  // to normalised 0.125
    {
        // The target is metres off the path, so even a slight early correction would break the
        // exact comparison below.
        s.animator->MatchTarget({5.0f, 3.0f, 5.0f}, engine::Quat::Identity(), engine::EBodyPart::LeftHand,
                                {Vec3::One(), 0.0f}, 0.25f, 0.5f);
        s.world.Step(1.0f / 64.0f);
        reference.world.Step(1.0f / 64.0f);
    }
    EXPECT_EQ(s.hero->Position(), reference.hero->Position());
    // Guards against two heroes that agree only because neither moved.
    EXPECT_GT(s.hero->Position().z, 0.2f);
    EXPECT_TRUE(s.animator->IsMatchingTarget());
    // A part the clip has no track for: one warning, however often it is asked for.
    {
        // A capture in its own scope, so that only the warnings of these three calls are compared.
        engine::LogCapture log;
        for (int i = 0; i < 3; ++i)
        {
            s.animator->MatchTarget({}, engine::Quat::Identity(), engine::EBodyPart::Head, {Vec3::One(), 0.0f}, 0.25f,
                                    0.5f);
        }
        EXPECT_EQ(log.Texts(engine::LogLevel::Warning),
                  std::vector<std::string>{
                      "Animator 'Hero': MatchTarget: clip 'motion' has no Head track; its root is matched instead"});
    }
    // The window has not been reached yet, so it is the change of state that drops the match, not
    // its completion.
    s.animator->Play("Idle");
    s.world.Step(1.0f / 64.0f);
    EXPECT_FALSE(s.animator->IsMatchingTarget());
}

TEST(Animator, RunsInPhysicsStepsAndInsideAnotherGraphsLayerMixer)
{
    animtest::ControllerRig rig;
    rig.clips["walk"] = EventClip("walk", 1.0f, {{0.5f, "Wrap", {}}});
    const auto asset = rig.Load(R"({"clips": {"walk": "walk"}, "layers": [{"name": "Base", "states": [{"name": "Walk", "clip": "walk"}]}]})");

    Scene physics(asset);
    physics.animator->SetUpdateMode(engine::EAnimatorUpdateMode::PhysicsStep);
    physics.world.SetPhysicsDelta(0.02f);
    physics.world.Step(0.1f);
    // Rounding can make a 0.1 s frame hold four or five physics steps of 0.02 s, so the count is
    // read back from the physics clock. On the 1 s clip, five steps give 0.1 and four give 0.08.
    const double steps = std::round(physics.world.GetTime().PhysicsTime() / 0.02);
    EXPECT_GE(steps, 4.0);
    EXPECT_NEAR(physics.animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.02 * steps, 1e-5);

    // A game-built graph (as the motion matcher builds) hosts the controller on a layer.
    Scene hosted(asset);
    // Added to the hosted node so that events are seen to arrive through the outer graph as well.
    auto& receiver = hosted.hero->AddComponent<Receiver>();
    engine::AnimationComponent& animation = *hosted.animator->Animation();
    engine::AnimGraph graph = engine::AnimGraph::Create("Hero_Host");
    engine::AnimNode layers = graph.CreateLayerMixerNode(2);
    layers.ConnectInput(0, graph.CreateClipNode(animtest::TimedClip("base", 1.0f, true)), 1.0f);
    // This is the controller the animator already has, not a second one, so the state read through
    // the animator below is the one the outer graph drives.
    layers.ConnectInput(1, graph.CreateControllerNode(animation.Controller()), 1.0f);
    graph.Play();
    animation.Play(graph, layers);
    for (int i = 0; i < 6; ++i)
    {
        hosted.world.Step(0.125f);
    }
    // Six steps of 0.125 s make 0.75 only if the controller advances once per frame; driven by two
    // graphs it would reach 1.5.
    EXPECT_NEAR(hosted.animator->GetCurrentAnimatorStateInfo().normalizedTime, 0.75f, 1e-6f);
    EXPECT_EQ(receiver.wraps, 1);
    // The test created this graph itself, so it also destroys it, once no further step will
    // evaluate it.
    graph.Destroy();
}

// Writes the procedural clips and skeleton to disk, lays the shipped controller beside them and
// loads a scene that refers to both, so the whole way from file to moving node is covered.
TEST(Animator, TheExampleControllerPlaysTheBuiltInClipsFromASceneFile)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvo_animator_example";
    std::filesystem::create_directories(dir / "clips");
    std::filesystem::create_directories(dir / "controllers");
    const OrvoBake::ProceduralClipSet set = OrvoBake::ProceduralCharacter::Build();
    const auto skeleton = OrvoBake::ProceduralExport::ToSkeleton(set.skeleton);
    for (const OrvoBake::ProceduralClip& clip : set.clips)
    {
        ASSERT_TRUE(engine::AnimationAssets::WriteClip(*OrvoBake::ProceduralExport::ToClip(set.skeleton, clip),
                                                       dir / "clips" / (clip.name + ".orvoclip")));
    }
    ASSERT_TRUE(engine::AnimationAssets::WriteSkeleton(*skeleton, dir / "clips" / "humanoid.orvoskel"));
    // Overwriting matters because a failed ASSERT returns before the clean-up at the end, and the
    // next run then finds the folder already filled.
    std::filesystem::copy_file(ORVO_DATA_DIR "/controllers/locomotion.json", dir / "controllers" / "locomotion.json",
                               std::filesystem::copy_options::overwrite_existing);
    // The scene names its components by type string, so the types are registered before it is
    // loaded.
    engine::AnimationComponent::RegisterTypes();
    engine::World world;
    const std::string scene = R"({"nodes": [{"name": "Hero", "components": [
        {"type": "AnimationComponent", "fields": {"m_applyRootMotion": true, "m_skeleton": "clips/humanoid.orvoskel"}},
        {"type": "Animator", "fields": {"m_controller": "controllers/locomotion.json"}}]}]})";
    // The unnamed stream is closed at the end of this statement, which puts the whole text on disk
    // before LoadScene opens the file.
    std::ofstream(dir / "hero.scene") << scene;
    engine::LogCapture log;
    ASSERT_TRUE(world.LoadScene(dir / "hero.scene")) << log.Lines().front().text;
    auto* animator = world.FindFirst<Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->Controller(), nullptr);
    engine::Node& hero = animator->GetNode();
    // Walk at 1.4 m/s for 2 s, then vault.
    for (int i = 0; i < 120; ++i)
    {
        // The speed is damped over 0.2 s and is set again on each frame so that it keeps closing
        // in on 1.4. Full speed from the start would cover 2.8 m in 2 s, beyond the 2.7 m allowed
        // below.
        animator->SetFloat("SPD", 1.4f, 0.2f, 1.0f / 60.0f);
        world.Step(1.0f / 60.0f);
    }
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsTag("Locomotion"));
    EXPECT_NEAR(hero.Position().z, 2.3f, 0.4f);  // about 1.4 m/s once the damped speed is up
    animator->SetTrigger("Jump");
    world.Step(1.0f / 60.0f);
    // One step after the trigger the vault is still the next state, being faded in, and it is
    // addressed by its full path.
    EXPECT_TRUE(animator->GetNextAnimatorStateInfo().IsName("Parkour.Vault"));
    // 3 s more, with no further input, for the vault to play out and the controller to find its
    // own way back to Movement.
    for (int i = 0; i < 180; ++i)
    {
        world.Step(1.0f / 60.0f);
    }
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo().IsName("Movement"));
    // The capture has been open since before the load, so this covers loading and playing alike:
    // not a single line may be logged.
    EXPECT_EQ(log.Count(), 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
