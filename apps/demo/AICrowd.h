#pragma once
// The demo's navigation crowd: motion-matched characters spawned on a grid by StressTestSpawner,
// each walking to a random reachable point every few seconds (AIDestinationSetter) through a
// navigation agent and the AI trajectory generator, with root motion through its capsule.
//
// Measured each frame on every agent: the drift (horizontal distance from the navigation agent's
// own position to the animated root) and the distance of the root from the navigation mesh; once
// a second, how far the roots with a long way left on their paths have come.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Vec3.h"

namespace engine
{
class NavWorld;
class Node;
class Skeleton;
class World;
}  // namespace engine

namespace Orvo
{
class OrvoAnimData;
}

namespace OrvoGameplay
{
class StressTestSpawner;
}

namespace orvodemo
{

struct CrowdFigures
{
    int agents = 0;
    double driftMeanM = 0.0;
    double driftMaxM = 0.0;
    double driftP99M = 0.0;
    int agentsOver1M = 0;  // agents whose drift passed 1 m at some frame
    double offMeshMaxM = 0.0;  // the root's largest horizontal distance from the mesh
    int fallen = 0;
    int destinations = 0;  // new destinations picked, all agents
    // Mean root speed over the seconds an agent had more than 2 m of path left.
    double walkingSpeedMps = 0.0;
    int agentsHeld = 0;  // agents that made under 0.5 m/s of progress for 3 s on such a path
};

class AICrowd
{
public:
    struct Setup
    {
        std::shared_ptr<Orvo::OrvoAnimData> data;
        std::shared_ptr<const engine::Skeleton> skeleton;
        int agents = 0;
        float spacing = 1.5f;     // metres between grid neighbours
        float walkSpeed = 1.4f;   // metres per second, the database's walk
        float updateInterval = 0.1f;  // seconds between searches
        float frameDelta = 1.0f / 60.0f;  // the run's fixed frame, seconds
    };

    AICrowd(engine::World& a_world, engine::NavWorld& a_nav, const Setup& a_setup);
    ~AICrowd();
    AICrowd(const AICrowd&) = delete;
    AICrowd& operator=(const AICrowd&) = delete;

    void AfterFrame();
    CrowdFigures Figures() const;
    std::vector<engine::Vec3> Positions() const;
    // Folds every agent's position and rotation into an FNV-1a hash.
    std::uint64_t HashState(std::uint64_t a_hash) const;

private:
    engine::World& m_world;
    engine::NavWorld& m_nav;
    float m_frameDelta;
    OrvoGameplay::StressTestSpawner* m_spawner = nullptr;
    std::vector<engine::Vec3> m_lastTargets;
    std::vector<float> m_drifts;          // every agent, every frame
    std::vector<float> m_agentDriftMax;   // per agent
    double m_offMeshMax = 0.0;
    int m_destinations = 0;
    struct Progress
    {
        engine::Vec3 last;    // the root at the last sample
        int slowWindows = 0;  // samples in a row with little progress
        bool held = false;
    };
    std::vector<Progress> m_progress;  // per agent
    double m_walkedM = 0.0;
    double m_walkingS = 0.0;
    int m_frames = 0;
};

}  // namespace orvodemo
