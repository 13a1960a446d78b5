// The vault detector on the procedural default database. The course: a stick-steered character
// runs at a 0.9 m wall, then walks onto a 0.35 m block and off its far end, 0.5 m down; the
// detector finds all three and the warping brings the root onto every contact. The same course
// with every obstacle moved 0.3 m and turned 15 degrees from where the clips were recorded, and
// with oneTBB workers, must come out the same way. Then the approach angle, walls too high, the
// input direction, the set-up failures and the assets' errors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/core/OrvoAnimator.h"
#include "animation/gameplay/VaultDetector.h"
#include "animation/rootmotion/CapsuleControllerWrapper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/jobs/JobSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/databases/DefaultDatabase.h"

namespace
{
using engine::Vec3;
using OrvoGameplay::VaultDetector;

constexpr float k_dt = 1.0f / 60.0f;
constexpr int k_characterLayer = 8;

struct ContactError
{
    std::string event;
    int contact = 0;
    float distance = 0.0f;  // metres, the root at the contact's time against the desired root
    float yaw = 0.0f;       // degrees, likewise
    float placement = 0.0f;  // metres the contact placement moved the root: the warp's residual
};

struct CourseRun
{
    std::vector<std::string> vaults;  // events started, in order
    std::vector<std::string> calls;   // callbacks, "<event>: <callback>"
    std::vector<ContactError> contacts;
    int restoredAfterVault = 0;  // vaults after which gravity and collision were both on again
    bool matchingAtEnd = false;
    Vec3 end;
    std::size_t errorLines = 0;
    std::string firstError;
};

// A box standing at a_base (the middle of its bottom face), turned a_yaw about its own vertical.
void AddBox(engine::World& a_world, const char* a_name, const Vec3& a_base, const Vec3& a_size, float a_yaw)
{
    engine::Node& node = a_world.CreateNode(a_name);
    node.SetPosition(a_base + Vec3(0.0f, a_size.y * 0.5f, 0.0f));
    node.SetRotation(engine::Quat::FromYaw(a_yaw));
    node.AddComponent<engine::BoxCollider>().SetSize(a_size);
}

std::shared_ptr<OrvoGameplay::VaultDefinition> LoadVault(const char* a_name)
{
    std::string error;
    auto d = OrvoGameplay::VaultDefinition::LoadFile(std::string(ORVO_DATA_DIR) + "/vault/" + a_name + ".json", error);
    EXPECT_NE(d, nullptr) << error;
    return d;
}

// The character: capsule, wrapper, applicator, animator on the built-in database, input-driven
// generator and the detector with the built-in vault definitions.
struct Hero
{
    engine::Node* node = nullptr;
    OrvoGameplay::CapsuleControllerWrapper* wrapper = nullptr;
    Orvo::OrvoRootMotionApplicator* applicator = nullptr;
    Orvo::OrvoAnimator* animator = nullptr;
    VaultDetector* detector = nullptr;
};

Hero AddHero(engine::World& a_world)
{
    const scenarios::DefaultDatabase& baked = scenarios::BakedDefaultDatabase();
    Hero h;
    engine::Node& hero = a_world.CreateNode("Hero");
    h.node = &hero;
    hero.SetLayer(k_characterLayer);  // the probes must not see the character's own capsule
    auto& capsule = hero.AddComponent<engine::CapsuleController>();
    capsule.SetHeight(1.8f);
    capsule.SetRadius(0.3f);
    capsule.SetCenter({0.0f, 0.9f, 0.0f});
    h.wrapper = &hero.AddComponent<OrvoGameplay::CapsuleControllerWrapper>();
    h.applicator = &hero.AddComponent<Orvo::OrvoRootMotionApplicator>();
    h.applicator->SetEnableGravity(true);
    auto& animation = hero.AddComponent<engine::AnimationComponent>();
    animation.SetSkeleton(baked.skeleton);
    h.animator = &hero.AddComponent<Orvo::OrvoAnimator>();
    h.animator->m_animData.push_back(baked.data);
    h.animator->m_rootMotionMode = Orvo::EOrvoRootMotion::RootMotionApplicator;
    hero.AddComponent<Orvo::OrvoTrajectoryGenerator>().SetMaxSpeed(3.5f);
    h.detector = &hero.AddComponent<VaultDetector>();
    h.detector->m_layerMask = engine::k_defaultRaycastLayers & ~(1u << k_characterLayer);
    std::string error;
    auto config = OrvoGameplay::VaultDetectionConfig::LoadFile(std::string(ORVO_DATA_DIR) + "/vault/detection.json", error);
    EXPECT_NE(config, nullptr) << error;
    h.detector->m_vaultConfigurations = {config};
    h.detector->m_vaultDefinitions = {LoadVault("vault"), LoadVault("vault_deep"), LoadVault("step_up"),
                                      LoadVault("step_off")};
    return h;
}

// Runs the course of a_level (a scene file of data/demo, the one orvo-demo shows).
CourseRun RunCourse(engine::JobSystem& a_jobs, const char* a_level)
{
    CourseRun run;
    engine::ScopedJobSystem scope(a_jobs);
    engine::World world;
    engine::PhysicsWorld physics(world);
    engine::Input input(world);
    engine::ScriptedInputDevice stick;
    input.SetDevice(&stick);
    // Start level (top 0) up to under the block, the lower level (top -0.15) beyond it; the
    // wall's front face at z = 6, the block from z = 14 to 17.
    engine::RegisterPhysicsComponents();
    EXPECT_TRUE(world.InstantiateScene(std::string(ORVO_DATA_DIR) + "/demo/" + a_level, nullptr, nullptr));

    const Hero h = AddHero(world);
    engine::Node& hero = *h.node;
    auto& wrapper = *h.wrapper;
    auto& applicator = *h.applicator;
    auto& animator = *h.animator;
    auto& detector = *h.detector;
    std::string current;
    // Where the root stands once the contact placement has run (the callbacks of a contact are
    // raised right after it, before the pass moves the root on).
    Vec3 placed;
    float placedYaw = 0.0f;
    const auto notePlacement = [&]
    {
        placed = hero.Position();
        placedYaw = hero.Rotation().EulerAngles().y;
    };
    animator.OnEventStateChanged().Add(
        [&](Orvo::EEventState a_state)
        {
            notePlacement();
            const char* names[] = {"windup", "action", "follow-through", "recovery"};
            run.calls.push_back(current + ": " + names[static_cast<int>(a_state)]);
        });
    animator.OnEventContactReached().Add(
        [&](int a_i)
        {
            notePlacement();
            run.calls.push_back(current + ": contact " + std::to_string(a_i));
        });
    animator.OnEventComplete().Add([&] { run.calls.push_back(current + ": complete"); });

    engine::LogCapture log;
    stick.SetAxis(1, "Vertical", 1.0f);
    bool walking = false;
    bool wasVaulting = false;
    for (int frame = 1; frame <= 1500 && hero.Position().z < 24.0f; ++frame)
    {
        // Run at the wall, walk over the block.
        if (!walking && hero.Position().z > 8.5f)
        {
            stick.SetAxis(frame, "Vertical", 0.4f);
            walking = true;
        }
        const bool playing = animator.IsEventPlaying();
        const float t0 = animator.m_timeSinceMotionChosen;
        const int index0 = animator.CurrentEventContactIndex();
        const Orvo::EEventState state0 = animator.CurrentEventState();
        const float contactTime = animator.CurrentEventContactTime();
        const Orvo::EventContact desired = animator.NextEventContact_Desired_World();
        const Vec3 p0 = hero.Position();
        world.Step(k_dt);
        if (!playing && animator.IsEventPlaying() && detector.LastVault() != nullptr)
        {
            current = detector.LastVault()->EventDefinition->EventName;
            run.vaults.push_back(current);
        }
        // A contact happened in this step: compare the root, taken along its path from where
        // the placement left it to the contact's time, with where it should have been.
        const bool contactHappened =
            playing && state0 == Orvo::EEventState::Action &&
            (animator.CurrentEventContactIndex() != index0 || animator.CurrentEventState() != state0);
        if (contactHappened)
        {
            const float u = engine::Clamp01((contactTime - t0) / k_dt);
            const Vec3 at = placed + (hero.Position() - placed) * u;
            const float yaw = placedYaw + engine::DeltaAngle(placedYaw, hero.Rotation().EulerAngles().y) * u;
            run.contacts.push_back({current, index0, engine::Distance(at, desired.Position),
                                    std::fabs(engine::DeltaAngle(yaw, desired.RotationY)),
                                    engine::Distance(placed, p0)});
        }
        if (wasVaulting && !detector.IsVaulting() && applicator.EnableGravity() && wrapper.CollisionEnabled())
        {
            ++run.restoredAfterVault;
        }
        wasVaulting = detector.IsVaulting();
    }
    run.end = hero.Position();
    run.matchingAtEnd = animator.CurrentStateId() == static_cast<std::uint32_t>(Orvo::EOrvoStates::Matching);
    run.errorLines = log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning);
    run.firstError = log.Count() > 0 ? log.Lines().front().text : "";
    return run;
}

void Report(const char* a_label, const CourseRun& a_run)
{
    std::printf("%s: end (%.2f, %.2f, %.2f)\n", a_label, a_run.end.x, a_run.end.y, a_run.end.z);
    for (const ContactError& c : a_run.contacts)
    {
        std::printf("  %-9s contact %d: %.1f mm, %.2f deg (the placement at the contact moved the root %.1f mm)\n",
                    c.event.c_str(), c.contact, 1000.0f * c.distance, c.yaw, 1000.0f * c.placement);
    }
}

void ExpectCourse(const CourseRun& a_run)
{
    EXPECT_EQ(a_run.vaults, (std::vector<std::string>{"vault", "step_up", "step_off"}));
    const std::vector<std::string> expected = {
        "vault: action",    "vault: contact 1",        "vault: follow-through",    "vault: recovery",
        "vault: complete",  "step_up: action",         "step_up: follow-through",  "step_up: recovery",
        "step_up: complete", "step_off: action",       "step_off: follow-through", "step_off: recovery",
        "step_off: complete"};
    EXPECT_EQ(a_run.calls, expected);
    ASSERT_EQ(a_run.contacts.size(), 4u);
    for (const ContactError& c : a_run.contacts)
    {
        EXPECT_LT(c.distance, 0.02f) << c.event << " contact " << c.contact;
        EXPECT_LT(c.yaw, 2.0f) << c.event << " contact " << c.contact;
    }
    EXPECT_EQ(a_run.restoredAfterVault, 3) << "gravity and collision on after every vault";
    EXPECT_TRUE(a_run.matchingAtEnd);
    EXPECT_EQ(a_run.errorLines, 0u) << a_run.firstError;
    EXPECT_GT(a_run.end.z, 23.0f);
    EXPECT_NEAR(a_run.end.y, -0.15f, 0.05f) << "on the lower level at the end";
}

TEST(VaultCourse, TheDetectorFindsTheWallTheStepAndTheDropAndWarpingReachesEveryContact)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    engine::JobSystem jobs(engine::JobBackend::Inline);
    const CourseRun run = RunCourse(jobs, "vault-course.json");
    Report("course as recorded", run);
    ExpectCourse(run);
}

TEST(VaultCourse, ObstaclesMovedAndTurnedAreStillReachedAndWorkersDoNotChangeTheRun)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    // Wall and block moved (0.2, 0, 0.224), 0.3 m, and turned 15 degrees.
    engine::JobSystem inlineJobs(engine::JobBackend::Inline);
    const CourseRun run = RunCourse(inlineJobs, "vault-course-moved.json");
    Report("course moved 0.3 m, turned 15 deg", run);
    ExpectCourse(run);
    engine::JobSystem workers(engine::JobBackend::Tbb, 4);
    const CourseRun parallel = RunCourse(workers, "vault-course-moved.json");
    EXPECT_EQ(parallel.end, run.end);
    EXPECT_EQ(parallel.calls, run.calls);
}

}  // namespace

namespace
{

// A character running at one wall for three seconds: whether it vaulted and the first contact.
struct WallRun
{
    bool vaulted = false;
    float contactYaw = 0.0f;
};

WallRun RunAtWall(float a_wallYaw, float a_wallHeight, const Vec3& a_stick = {0.0f, 0.0f, 1.0f})
{
    engine::JobSystem jobs(engine::JobBackend::Inline);
    engine::ScopedJobSystem scope(jobs);
    engine::World world;
    engine::PhysicsWorld physics(world);
    engine::Input input(world);
    engine::ScriptedInputDevice stick;
    input.SetDevice(&stick);
    AddBox(world, "Floor", {0.0f, -1.0f, 0.0f}, {20.0f, 1.0f, 20.0f}, 0.0f);
    AddBox(world, "Wall", {0.0f, 0.0f, 5.0f}, {4.0f, a_wallHeight, 0.35f}, a_wallYaw);
    const Hero h = AddHero(world);
    stick.SetAxis(1, "Horizontal", a_stick.x);
    stick.SetAxis(1, "Vertical", a_stick.z);
    WallRun run;
    for (int frame = 1; frame <= 180 && !run.vaulted; ++frame)
    {
        world.Step(k_dt);
        if (h.animator->IsEventPlaying() && h.animator->CurEventContacts() != nullptr)
        {
            run.vaulted = true;
            run.contactYaw = engine::DeltaAngle(0.0f, (*h.animator->CurEventContacts())[0].RotationY);
        }
    }
    return run;
}

TEST(VaultDetector, ApproachAngleWallHeightAndInputDirectionDecide)
{
    ASSERT_NE(scenarios::BakedDefaultDatabase().data, nullptr);
    // The built-in definitions line the vault up with the wall; the detector allows 60 degrees.
    const WallRun turned = RunAtWall(30.0f, 0.9f);
    EXPECT_TRUE(turned.vaulted);
    EXPECT_NEAR(turned.contactYaw, 30.0f, 1.0f) << "the character's yaw plus the signed approach angle";
    EXPECT_FALSE(RunAtWall(70.0f, 0.9f).vaulted) << "beyond the largest approach angle";
    EXPECT_FALSE(RunAtWall(0.0f, 2.0f).vaulted) << "a wall too high for any definition";
    EXPECT_FALSE(RunAtWall(0.0f, 0.9f, {1.0f, 0.0f, 0.0f}).vaulted);
}

TEST(VaultDetector, SetUpFailuresRemoveTheDetectorWithOneLine)
{
    struct Case
    {
        const char* what;
        bool config, definition, animator, generator;
        const char* names;  // a word the line must carry
    };
    const Case cases[] = {
        {"no configuration", false, true, true, true, "m_vaultConfiguration"},
        {"no definition", true, false, true, true, "m_vaultDefinitions"},
        {"no animator", true, true, false, true, "OrvoAnimator"},
        {"no generator", true, true, true, false, "IOrvoTrajectory"},
    };
    for (const Case& c : cases)
    {
        engine::World world;
        engine::Node& node = world.CreateNode("Hero");
        if (c.animator)
        {
            node.AddComponent<Orvo::OrvoAnimator>().SetEnabled(false);
        }
        if (c.generator)
        {
            node.AddComponent<Orvo::OrvoTrajectoryGenerator>().SetEnabled(false);
        }
        auto& detector = node.AddComponent<VaultDetector>();
        if (c.config)
        {
            detector.m_vaultConfigurations = {std::make_shared<OrvoGameplay::VaultDetectionConfig>()};
        }
        if (c.definition)
        {
            detector.m_vaultDefinitions = {std::make_shared<OrvoGameplay::VaultDefinition>()};
        }
        engine::LogCapture log;
        world.Step(k_dt);
        ASSERT_EQ(log.Count(), 1u) << c.what;
        const std::string line = log.Lines()[0].text;
        EXPECT_EQ(line.rfind("VaultDetector: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.names), std::string::npos) << line;
        world.Step(k_dt);
        EXPECT_EQ(node.GetComponent<VaultDetector>(), nullptr) << c.what;
    }
}

TEST(VaultDetector, WithoutAStepOverDefinitionTheAnalysisHasOneIteration)
{
    engine::World world;
    engine::Node& node = world.CreateNode("Hero");
    node.AddComponent<Orvo::OrvoAnimator>().SetEnabled(false);
    node.AddComponent<Orvo::OrvoTrajectoryGenerator>().SetEnabled(false);
    auto& detector = node.AddComponent<VaultDetector>();
    auto config = std::make_shared<OrvoGameplay::VaultDetectionConfig>();
    config->ShapeAnalysisSpacing = 0.1f;
    detector.m_vaultConfigurations = {config};
    auto stepUp = std::make_shared<OrvoGameplay::VaultDefinition>();
    stepUp->VaultType = OrvoGameplay::EVaultType::StepUp;
    stepUp->MaxDepth = 5.0f;  // only a StepOver definition sets the deepest depth
    detector.m_vaultDefinitions = {stepUp};
    world.Step(k_dt);
    EXPECT_EQ(detector.VaultAnalysisIterations(), 1);
    config->ShapeAnalysisSpacing = 0.0f;
    auto over = std::make_shared<OrvoGameplay::VaultDefinition>();
    over->VaultType = OrvoGameplay::EVaultType::StepOver;
    over->MaxDepth = 1.2f;
    VaultDetector& second = node.AddComponent<VaultDetector>();
    second.m_vaultConfigurations = {config};
    second.m_vaultDefinitions = {over};
    world.Step(k_dt);
    EXPECT_EQ(second.VaultAnalysisIterations(), 1) << "a zero spacing";
}

TEST(VaultAssets, ErrorsNameTheFileAndTheField)
{
    std::string error;
    EXPECT_NE(OrvoGameplay::VaultDefinition::Parse(R"({"VaultType": "StepUp", "Offset_Contact1": [0, 0, 0.2]})",
                                                   "v.json", error),
              nullptr)
        << error;
    struct Case
    {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"VaultType": "Climb"})",
         "v.json: VaultType must be one of Invalid, StepUp, StepOver, StepOff, StepOverGap, StepOverFall"},
        {R"({"Offset_Contact1": [0, 1]})", "v.json: Offset_Contact1 must be an array of three finite numbers"},
        {R"({"EventDefinition": {"Priority": "high"}})", "v.json: EventDefinition: Priority must be a whole number"},
        {R"({"MinRise": 0.2, "MaxRice": 1})", "v.json: MaxRice is not a known field"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(OrvoGameplay::VaultDefinition::Parse(c.json, "v.json", error), nullptr) << c.json;
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(OrvoGameplay::VaultDetectionConfig::Parse(R"({"DetectProbeRadius": null})", "c.json", error), nullptr);
    EXPECT_EQ(error, "c.json: DetectProbeRadius must be a finite number");
}

}  // namespace
