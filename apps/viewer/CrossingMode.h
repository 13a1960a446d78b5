#pragma once
// The viewer's traffic mode: a generated crossing (scenarios/crossing, what orvo-crossing runs)
// with its signal heads, cars and pedestrians, stepped at a fixed frame time, so the lamps'
// lenses can be watched switching. The camera follows the junction's centre.
//
// Main thread only.

#include <memory>
#include <string>

#include "apps/viewer/ViewerMode.h"
#include "scenarios/crossing/CrossingScene.h"

namespace engine
{
class PhysicsWorld;
}

namespace orvoviewer
{

class CrossingMode : public ViewerMode
{
public:
    explicit CrossingMode(crossing::ECrossingKind a_kind, unsigned a_seed = 1);
    ~CrossingMode() override;
    CrossingMode(const CrossingMode&) = delete;
    CrossingMode& operator=(const CrossingMode&) = delete;

    // False after one line in the engine log.
    bool Load();
    bool Update(Playback& a_playback, const engine::Vec3& a_cameraForward, const engine::Vec3& a_cameraRight) override;
    void Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre, const engine::Vec3& a_eye,
              const Playback& a_playback, bool a_inspecting) const override;
    engine::Vec3 Focus() const override { return {0.0f, 1.0f, 0.0f}; }
    engine::World& World() override;

private:
    static constexpr float k_frameDelta = 1.0f / 60.0f;

    crossing::ECrossingKind m_kind;
    unsigned m_seed;
    std::unique_ptr<engine::World> m_world;
    std::unique_ptr<engine::PhysicsWorld> m_physics;
    float m_due = 0.0f;
};

}  // namespace orvoviewer
