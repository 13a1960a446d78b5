#include "engine/physics/CapsuleController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{

namespace
{
constexpr int k_slideIterations = 4;
constexpr int k_recoveryIterations = 4;
constexpr float k_minMove = 1e-6f;
// How far above and beside a downward contact the surface probe starts.
constexpr float k_probeLift = 0.05f;
constexpr float k_probeNudge = 0.01f;
}  // namespace

float CapsuleController::ShapeRadius() const
{
    return std::max(std::fabs(m_radius), 1e-4f);
}
float CapsuleController::ShapeHeight() const
{
    return std::max(std::fabs(m_height), 2.0f * ShapeRadius());
}

Vec3 CapsuleController::WorldCenter() const
{
    const Node& node = GetNode();
    return node.Position() + node.Rotation() * m_center;
}

ColliderGeometry CapsuleController::Geometry() const
{
    ColliderGeometry geometry;
    geometry.shape = EColliderShape::Capsule;
    geometry.radius = ShapeRadius();
    geometry.height = ShapeHeight();
    geometry.position = WorldCenter();
    geometry.rotation = Quat::Identity();
    return geometry;
}

void CapsuleController::DescribeFields(FieldList& a_fields)
{
    Collider::DescribeFields(a_fields);
    a_fields.Add("m_height", &CapsuleController::m_height);
    a_fields.Add("m_radius", &CapsuleController::m_radius);
    a_fields.Add("m_stepOffset", &CapsuleController::m_stepOffset);
    a_fields.Add("m_slopeLimit", &CapsuleController::m_slopeLimit);
    a_fields.Add("m_skinWidth", &CapsuleController::m_skinWidth);
    a_fields.Add("m_overlapRecovery", &CapsuleController::m_overlapRecovery);
    a_fields.Add("m_detectCollisions", &CapsuleController::m_detectCollisions);
}

ECollisionFlags CapsuleController::Move(const Vec3& a_displacement)
{
    if (!IsEnabled())
    {
        return ECollisionFlags::None;
    }
    if (!std::isfinite(a_displacement.x) || !std::isfinite(a_displacement.y) ||
        !std::isfinite(a_displacement.z))
    {
        Log::Error(Str("CapsuleController on '", GetNode().Name(), "': Move displacement is not finite"));
        return ECollisionFlags::None;
    }
    Node& node = GetNode();
    const float dt = GetTime().DeltaTime();
    PhysicsWorld* physics = AttachedWorld();
    if (physics == nullptr)
    {
        node.Translate(a_displacement);
        m_grounded = false;
        m_flags = ECollisionFlags::None;
        m_velocity = dt > 0.0f ? a_displacement / dt : Vec3::Zero();
        return m_flags;
    }
    // Obstacles moved by code since the last step must be where their nodes are.
    physics->Reconcile();
    const Vec3 start = WorldCenter();
    const Vec3 from = m_overlapRecovery ? Recover(*physics, start) : start;
    MoveState state;
    Vec3 end = Resolve(*physics, from, a_displacement, m_grounded, state);
    if (state.climbedSteep)
    {
        state = MoveState{};
        end = Resolve(*physics, from, a_displacement, false, state);
    }
    node.SetPosition(node.Position() + (end - start));
    m_grounded = state.grounded;
    m_flags = state.flags;
    m_velocity = dt > 0.0f ? (end - start) / dt : Vec3::Zero();
    return m_flags;
}

Vec3 CapsuleController::Recover(PhysicsWorld& a_physics, Vec3 a_position) const
{
    for (int i = 0; i < k_recoveryIterations; ++i)
    {
        const std::vector<Vec3> pushes =
            a_physics.CapsulePenetrations(*this, ShapeRadius(), ShapeHeight(), a_position);
        if (pushes.empty())
        {
            break;
        }
        // The deepest first; what it leaves is found again by the next round.
        const Vec3 deepest = *std::max_element(pushes.begin(), pushes.end(),
                                               [](const Vec3& a_a, const Vec3& a_b)
                                               { return a_a.SqrLength() < a_b.SqrLength(); });
        a_position += deepest;
    }
    return a_position;
}

Vec3 CapsuleController::Slide(PhysicsWorld& a_physics, Vec3 a_position, const Vec3& a_motion,
                              bool a_steepAsWalls, MoveState& a_state) const
{
    const float walkableY = std::cos(Clamp(m_slopeLimit, 0.0f, 90.0f) * k_deg2Rad);
    Vec3 remaining = a_motion;
    for (int i = 0; i < k_slideIterations; ++i)
    {
        const float length = remaining.Length();
        if (length < k_minMove)
        {
            break;
        }
        PhysicsWorld::SweepHit hit;
        if (!a_physics.SweepCapsule(*this, ShapeRadius(), ShapeHeight(), a_position, remaining, hit))
        {
            a_position += remaining;
            break;
        }
        const Vec3 direction = remaining / length;
        const float travel = std::max(0.0f, hit.distance - m_skinWidth);
        a_position += direction * travel;
        a_state.flags =
            a_state.flags | (hit.normal.y < -0.5f ? ECollisionFlags::Above : ECollisionFlags::Sides);
        Vec3 normal = hit.normal;
        if (a_steepAsWalls && normal.y < walkableY)
        {
            // Sliding must not climb what walking may not: a steep face acts as a vertical wall.
            normal = normal.Horizontal().Normalized();
            if (normal == Vec3::Zero())
            {
                break;
            }
        }
        Vec3 rest = direction * (length - travel);
        rest -= normal * Dot(rest, normal);
        if (Dot(rest, a_motion) <= 0.0f)
        {
            break;
        }
        remaining = rest;
    }
    return a_position;
}

Vec3 CapsuleController::SurfaceNormal(PhysicsWorld& a_physics, const Vec3& a_center, const Vec3& a_point,
                                      const Vec3& a_contactNormal) const
{
    // Probe just outside the contact, away from the capsule's axis: over a step's edge that is
    // the step's top, on a slope it is the slope.
    const Vec3 outward = (a_point - a_center).Horizontal().Normalized();
    const Vec3 origin = a_point + outward * k_probeNudge + Vec3(0.0f, k_probeLift, 0.0f);
    RaycastHit hit;
    if (a_physics.RaycastSolid(*this, origin, Vec3::Down(), 2.0f * k_probeLift, hit))
    {
        return hit.normal;
    }
    return a_contactNormal;
}

Vec3 CapsuleController::Resolve(PhysicsWorld& a_physics, const Vec3& a_start, const Vec3& a_displacement,
                                bool a_allowStep, MoveState& a_state) const
{
    const float walkableY = std::cos(Clamp(m_slopeLimit, 0.0f, 90.0f) * k_deg2Rad);
    const float skin = std::max(m_skinWidth, 0.0f);
    const Vec3 horizontal = a_displacement.Horizontal();
    const bool movesSideways = horizontal.SqrLength() > k_minMove * k_minMove;
    const float dy = a_displacement.y;
    const float stepUp = a_allowStep && movesSideways && dy <= 0.0f ? std::max(m_stepOffset, 0.0f) : 0.0f;
    Vec3 position = a_start;

    // 1. Up: the step lift and any upward motion.
    float lifted = 0.0f;
    const float up = stepUp + std::max(dy, 0.0f);
    if (up > 0.0f)
    {
        PhysicsWorld::SweepHit hit;
        float travel = up;
        if (a_physics.SweepCapsule(*this, ShapeRadius(), ShapeHeight(), position, Vec3(0.0f, up, 0.0f), hit))
        {
            travel = std::max(0.0f, hit.distance - skin);
            a_state.flags = a_state.flags | ECollisionFlags::Above;
        }
        position.y += travel;
        lifted = travel;
    }

    // 2. Side.
    if (movesSideways)
    {
        position = Slide(a_physics, position, horizontal, true, a_state);
    }

    // 3. Down: undo the lift, apply any downward motion, and look a skin further for ground.
    if (dy > 0.0f)
    {
        return position;
    }
    const float stepPart = std::min(lifted, stepUp);
    const float down = stepPart - dy;
    const float reach = down + 2.0f * skin;
    PhysicsWorld::SweepHit hit;
    if (!a_physics.SweepCapsule(*this, ShapeRadius(), ShapeHeight(), position, Vec3(0.0f, -reach, 0.0f), hit))
    {
        position.y -= down;
        return position;
    }
    const float travel = std::min(std::max(0.0f, hit.distance - skin), reach);
    a_state.flags = a_state.flags | ECollisionFlags::Below;
    const Vec3 normal = SurfaceNormal(a_physics, position, hit.point, hit.normal);
    position.y -= travel;
    if (normal.y >= walkableY)
    {
        a_state.grounded = true;
        return position;
    }
    if (stepPart > 0.0f && position.y > a_start.y + 1e-4f)
    {
        // The lift put us onto a face we may not stand on: the caller redoes the move flat.
        a_state.climbedSteep = true;
        return position;
    }
    // Falling onto a steep face: the rest of the fall slides down along it.
    const float rest = down - travel;
    if (rest > k_minMove)
    {
        Vec3 along = Vec3(0.0f, -rest, 0.0f);
        along -= normal * Dot(along, normal);
        position = Slide(a_physics, position, along, false, a_state);
    }
    return position;
}

}  // namespace engine
