#pragma once
// A guard scene file (tests/stealth/scenes/<name>.json) in a World with physics and navigation,
// for the guard tests: builds its navigation mesh (once per file), gives the guards the guard
// controller of the stealth animation set and steps whole frames.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Random.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "scenarios/stealth/StealthAssets.h"
#include "stealth/StealthTypes.h"
#include "stealth/Vesk_AIBrain.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Health.h"

namespace guardtest
{

constexpr float k_frame = 1.0f / 60.0f;
constexpr float k_step = 1.0f / 50.0f;
constexpr int k_groundLayer = 8;
constexpr int k_obstacleLayer = 9;

inline engine::NavMeshBuildSettings GuardNavSettings()
{
    engine::NavMeshBuildSettings settings;
    settings.m_agentRadius = 0.3f;
    settings.m_agentHeight = 1.8f;
    settings.m_agentClimb = 0.3f;
    settings.m_cellSize = 0.1f;
    settings.m_cellHeight = 0.05f;
    settings.m_layerMask = (1u << k_groundLayer) | (1u << k_obstacleLayer);
    return settings;
}

class GuardScene
{
public:
    explicit GuardScene(const std::string& a_name, std::uint64_t a_seed = 7)
    {
        RegisterStealthTypes();
        engine::Random::Global().Seed(a_seed);
        world.SetPhysicsDelta(k_step);
        const std::string file = std::string(ORVO_STEALTH_SCENES) + "/" + a_name + ".json";
        loaded = world.LoadScene(file);
        EXPECT_TRUE(loaded) << file;
        if (!loaded)
        {
            return;
        }
        // Building a mesh takes a while; each file's is built once and shared.
        static std::map<std::string, std::shared_ptr<engine::NavMesh>> meshes;
        std::shared_ptr<engine::NavMesh>& mesh = meshes[a_name];
        if (mesh == nullptr)
        {
            EXPECT_TRUE(nav->BuildNavMesh(GuardNavSettings()));
            mesh = nav->Mesh();
        }
        else
        {
            nav->SetNavMesh(mesh);
        }
        for (Vesk_AIBrain* brain : world.FindAll<Vesk_AIBrain>())
        {
            brain->animator->SetControllerAsset(scenarios::StealthAssets::Guard());
        }
        player = world.FindFirst<Vesk_Controller>();
        playerHealth = player->GetComponent<Vesk_Health>();
        guard = world.FindFirst<Vesk_AIBrain>();
        agent = guard->enemyAgent.Get();
        animator = guard->animator.Get();
    }

    void Run(float a_seconds)
    {
        const int frames = static_cast<int>(std::lround(a_seconds / k_frame));
        for (int i = 0; i < frames; ++i)
        {
            world.Step(k_frame);
        }
    }
    // Steps frames until one physics step has run (the brain decides in it).
    void StepPhysics()
    {
        const double before = world.GetTime().PhysicsTime();
        while (world.GetTime().PhysicsTime() == before)
        {
            world.Step(k_frame);
        }
    }
    // Steps frames until a_done holds or a_seconds pass; whether it came true.
    bool RunUntil(const std::function<bool()>& a_done, float a_seconds)
    {
        for (float t = 0.0f; t < a_seconds; t += k_frame)
        {
            if (a_done())
            {
                return true;
            }
            world.Step(k_frame);
        }
        return a_done();
    }

    engine::Node& Guard() const { return guard->GetNode(); }
    engine::Node& PlayerNode() const { return player->GetNode(); }
    // Moves the player by code (a teleport) to a world point.
    void PlacePlayer(const engine::Vec3& a_position) const { PlayerNode().SetPosition(a_position); }
    float PlayerDistance() const { return engine::Distance(Guard().Position(), PlayerNode().Position()); }
    bool Playing(const char* a_state) const
    {
        return animator->GetCurrentAnimatorStateInfo().IsName(a_state);
    }
    // Playing it, or cross-fading into it.
    bool PlayingOrEntering(const char* a_state) const
    {
        return Playing(a_state) ||
               (animator->IsInTransition() && animator->GetNextAnimatorStateInfo().IsName(a_state));
    }

    engine::World world;
    std::unique_ptr<engine::PhysicsWorld> physics = std::make_unique<engine::PhysicsWorld>(world);
    std::unique_ptr<engine::NavWorld> nav = std::make_unique<engine::NavWorld>(world);
    bool loaded = false;
    Vesk_Controller* player = nullptr;
    Vesk_Health* playerHealth = nullptr;
    Vesk_AIBrain* guard = nullptr;
    engine::NavMeshAgent* agent = nullptr;
    engine::Animator* animator = nullptr;
};

}  // namespace guardtest
