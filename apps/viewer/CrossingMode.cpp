/*
 * Generates a crossing scene as text, loads it into a world of its own with a physics world beside
 * it, and advances it in fixed frames. Load creates both objects, and the stepping and drawing
 * methods dereference the world without a test, so Load has to come first.
 */
#include "apps/viewer/CrossingMode.h"

#include "apps/viewer/WorldDrawer.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/World.h"
#include "scenarios/crossing/PedestrianBuilder.h"
#include "traffic/TrafficTypes.h"

namespace orvoviewer
{

CrossingMode::CrossingMode(crossing::ECrossingKind a_kind, unsigned a_seed) : m_kind(a_kind), m_seed(a_seed)
{
}

CrossingMode::~CrossingMode()
{
    // The physics goes before the world it was made for.
    m_physics.reset();
    m_world.reset();
}

bool CrossingMode::Load()
{
    // A scene can only use component types that are registered, so this precedes the load.
    RegisterTrafficTypes();
    m_world = std::make_unique<engine::World>();
    // Six frames of 1/60 s cover the same 0.1 s as five of these steps.
    m_world->SetPhysicsDelta(0.02f);
    // Physics is created and configured before the scene loads, so it is in place when the scene's
    // nodes appear.
    m_physics = std::make_unique<engine::PhysicsWorld>(*m_world);
    crossing::ConfigureCrossingPhysics(*m_physics);
    crossing::CrossingOptions options;
    options.kind = m_kind;
    options.traffic = true;
    options.seed = m_seed;
    if (!m_world->LoadSceneFromText(crossing::BuildCrossingScene(options), crossing::SceneBaseName(m_kind)))
    {
        return false;
    }
    // Pedestrians that spawn later are built like those in the scene (orvo-crossing's seeds).
    crossing::InstallPedestrianBuilders(*m_world, m_seed + 1000u);
    return true;
}

engine::World& CrossingMode::World()
{
    return *m_world;
}

bool CrossingMode::Update(Playback& a_playback, const engine::Vec3& /*a_cameraForward*/,
                          const engine::Vec3& /*a_cameraRight*/)
{
    for (int frames = FramesDue(a_playback, m_due); frames > 0; --frames)
    {
        m_world->Step(k_frameDelta);
    }
    return true;
}

void CrossingMode::Draw(GlRenderer& a_renderer, WorldDrawer& a_drawer, const engine::Vec3& a_gridCentre,
                        const engine::Vec3& a_eye, const Playback& /*a_playback*/, bool /*a_inspecting*/) const
{
    a_drawer.Draw(a_renderer, *m_world, a_gridCentre, a_eye, nullptr);
}

}  // namespace orvoviewer
