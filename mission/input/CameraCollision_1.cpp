/*
 * Splits the work between two clocks: the physics step only chooses a target distance, and the
 * frame update eases the camera node towards it. They share dollyDir and distance, both taken from
 * the authored local position, so the direction stays fixed after creation.
 */
#include "mission/input/CameraCollision_1.h"

#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/physics/RaycastHit.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

void CameraCollision_1::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("minDistance", &CameraCollision_1::minDistance);
    a_fields.Add("maxDistance", &CameraCollision_1::maxDistance);
    a_fields.Add("smooth", &CameraCollision_1::smooth);
    a_fields.Add("dis_ray", &CameraCollision_1::dis_ray);
    a_fields.Add("layers", &CameraCollision_1::layers);
}

void CameraCollision_1::OnCreate()
{
    if (GetNode().Parent() == nullptr)
    {
        engine::Log::Error(engine::Str("CameraCollision_1 on '", GetNode().Name(), "': the camera has no pivot (parent)"));
        SetEnabled(false);
        return;
    }
    dollyDir = GetNode().LocalPosition().Normalized();
    distance = GetNode().LocalPosition().Length();
}

void CameraCollision_1::OnPhysicsStep()
{
    const engine::Node* pivot = GetNode().Parent();
    if (pivot == nullptr)
    {
        return;
    }
    const engine::Vec3 desired = pivot->TransformPoint(dollyDir * maxDistance);
    engine::RaycastHit hit;
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    if (physics != nullptr && physics->Linecast(pivot->Position(), desired, hit, layers))
    {
        // A hit at 2 m with dis_ray 0.9 gives 1.8 m, while a hit at 0.5 m is raised to the default
        // minDistance of 1 m.
        distance = engine::Clamp(hit.distance * dis_ray, minDistance, maxDistance);
    }
    else
    {
        distance = maxDistance;
    }
}

void CameraCollision_1::OnUpdate()
{
    // At 60 frames per second and smooth 10 the factor is about 0.17. The clamp keeps a long frame
    // from overshooting the target.
    const float t = engine::Clamp01(GetTime().DeltaTime() * smooth);
    GetNode().SetLocalPosition(engine::Lerp(GetNode().LocalPosition(), dollyDir * distance, t));
}
