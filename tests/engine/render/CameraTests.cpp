// Cameras: world-to-screen projection with depth and behind-camera points, its inverse, picking
// rays, and the main-camera lookup.

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine::test
{
namespace
{

float DistanceToRay(const Ray& a_ray, const Vec3& a_point)
{
    const Vec3 offset = a_point - a_ray.origin;
    return (offset - a_ray.direction * Dot(offset, a_ray.direction)).Length();
}

TEST(CameraProjection, WorldToScreenRoundTripsWithScreenToWorldAndThePickingRay)
{
    struct Pose
    {
        Vec3 position;
        Vec3 euler;
        float fov;
    };
    const Pose poses[] = {{{0, 0, 0}, {0, 0, 0}, 60.0f},
                          {{3, 1.7f, -8}, {15, 200, 0}, 70.0f},
                          {{-2, 10, 4}, {80, 35, 10}, 37.0f}};
    const Vec3 offsets[] = {{0, 0, 5}, {1.5f, -0.7f, 3}, {-4, 2, 40}, {0.2f, 0.1f, 0.4f}};
    for (const Pose& pose : poses)
    {
        World world;
        Display display(world, {1280.0f, 720.0f});
        Node& node = world.CreateNode("Camera");
        node.SetPositionAndRotation(pose.position, Quat::Euler(pose.euler));
        auto& camera = node.AddComponent<Camera>();
        camera.m_fieldOfView = pose.fov;
        for (const Vec3& offset : offsets)
        {
            // A point in front of the camera, given in the camera's frame.
            const Vec3 world_point = node.TransformPoint(offset);
            const Vec3 screen = camera.WorldToScreenPoint(world_point);
            EXPECT_NEAR(screen.z, offset.z, 1e-4f);
            const Vec3 back = camera.ScreenToWorldPoint(screen);
            EXPECT_NEAR(Distance(back, world_point), 0.0f, 1e-3f);
            const Ray ray = camera.ScreenPointToRay(screen);
            EXPECT_NEAR(ray.direction.Length(), 1.0f, 1e-5f);
            EXPECT_NEAR(DistanceToRay(ray, world_point), 0.0f, 1e-3f);
            EXPECT_GT(Dot(world_point - ray.origin, ray.direction), 0.0f);
        }
    }
}

TEST(CameraProjection, CentreEdgesAndPointsBehindTheCamera)
{
    World world;
    Display display(world, {1000.0f, 500.0f});
    Node& node = world.CreateNode("Camera");
    auto& camera = node.AddComponent<Camera>();
    camera.m_fieldOfView = 90.0f;  // tan(45) = 1: at depth d the screen spans +-d high, +-2d wide
    const Vec3 centre = camera.WorldToScreenPoint({0, 0, 10});
    EXPECT_FLOAT_EQ(centre.x, 500.0f);
    EXPECT_FLOAT_EQ(centre.y, 250.0f);
    const Vec3 topRight = camera.WorldToScreenPoint({20, 10, 10});
    EXPECT_NEAR(topRight.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(topRight.y, 500.0f, 1e-3f);
    // Behind: a negative depth, and the point mirrored through the centre (still a point).
    const Vec3 behind = camera.WorldToScreenPoint({20, 10, -10});
    EXPECT_FLOAT_EQ(behind.z, -10.0f);
    EXPECT_NEAR(behind.x, 0.0f, 1e-3f);
    EXPECT_NEAR(behind.y, 0.0f, 1e-3f);
    // In the camera's plane: finite.
    const Vec3 side = camera.WorldToScreenPoint({1, 0, 0});
    EXPECT_TRUE(std::isfinite(side.x) && std::isfinite(side.y));
    // The ray through the centre starts on the near plane.
    const Ray ray = camera.ScreenPointToRay({500, 250, 0});
    EXPECT_NEAR(ray.origin.z, camera.m_nearClipPlane, 1e-6f);
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-6f);
}

TEST(MainCamera, TheFirstEnabledCameraTaggedMainCamera)
{
    World world;
    EXPECT_EQ(Camera::Main(world), nullptr);
    Node& ui = world.CreateNode("UICamera");
    ui.AddComponent<Camera>();
    Node& first = world.CreateNode("First");
    first.SetTag("MainCamera");
    auto& a = first.AddComponent<Camera>();
    Node& second = world.CreateNode("Second");
    second.SetTag("MainCamera");
    auto& b = second.AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(world), &a);
    a.SetEnabled(false);
    EXPECT_EQ(Camera::Main(world), &b);
    a.SetEnabled(true);  // enabled again: now after b
    EXPECT_EQ(Camera::Main(world), &b);
    second.Destroy();
    world.Step(0.02f);
    EXPECT_EQ(Camera::Main(world), &a);
    World other;
    EXPECT_EQ(Camera::Main(other), nullptr);
}

}  // namespace
}  // namespace engine::test
