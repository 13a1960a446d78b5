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
        m_rose = a_displacement.y > 0.0f;
        m_flags = ECollisionFlags::None;
        m_velocity = dt > 0.0f ? a_displacement / dt : Vec3::Zero();
        return m_flags;
    }
    // Obstacles moved by code since the last step must be where their nodes are.
    physics->Reconcile();
    const Vec3 start = WorldCenter();
    const Vec3 from = m_overlapRecovery ? Recover(*physics, start) : start;
    MoveState state;
    const Vec3 end = Resolve(*physics, from, a_displacement, state);
    node.SetPosition(node.Position() + (end - start));
    m_grounded = state.grounded;
    m_rose = a_displacement.y > 0.0f;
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
        bool wall = a_steepAsWalls && normal.y < walkableY;
        if (a_steepAsWalls && !wall && normal.y < 0.9999f)
        {
            // A walkable contact normal may come from the edge of a step meeting the rounded
            // bottom; only a real slope (the surface there faces the same way) is slid up.
            wall = Dot(SurfaceNormal(a_physics, a_position, hit.point, hit.normal), normal) < 0.995f;
        }
        if (wall)
        {
            // Sliding must not climb what walking may not: such a face acts as a vertical wall.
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

Vec3 CapsuleController::Lift(PhysicsWorld& a_physics, Vec3 a_position, float a_up, MoveState& a_state) const
{
    if (a_up <= 0.0f)
    {
        return a_position;
    }
    PhysicsWorld::SweepHit hit;
    float travel = a_up;
    if (a_physics.SweepCapsule(*this, ShapeRadius(), ShapeHeight(), a_position, Vec3(0.0f, a_up, 0.0f), hit))
    {
        travel = std::max(0.0f, hit.distance - std::max(m_skinWidth, 0.0f));
        a_state.flags = a_state.flags | ECollisionFlags::Above;
    }
    a_position.y += travel;
    return a_position;
}

Vec3 CapsuleController::Land(PhysicsWorld& a_physics, const Vec3& a_start, Vec3 a_position, float a_down,
                             bool a_stepped, MoveState& a_state) const
{
    const float walkableY = std::cos(Clamp(m_slopeLimit, 0.0f, 90.0f) * k_deg2Rad);
    // Snapping keeps a walking capsule on the ground; after a rise it would undo any rise smaller
    // than the snap distance (root motion lifting a character a little each frame, with a
    // separate gravity move in between).
    const float snap = m_rose ? 0.0f : 2.0f * std::max(m_skinWidth, 0.0f);
    const float reach = a_down + snap;
    PhysicsWorld::SweepHit hit;
    if (reach <= 0.0f || !a_physics.SweepCapsule(*this, ShapeRadius(), ShapeHeight(), a_position,
                                                 Vec3(0.0f, -reach, 0.0f), hit))
    {
        a_position.y -= a_down;
        return a_position;
    }
    if (a_stepped && hit.point.y > a_start.y - 0.5f * ShapeHeight() + m_stepOffset + 1e-3f)
    {
        // The rounded bottom can rest on an edge higher than the step offset: not a step.
        a_state.climbedSteep = true;
        return a_position;
    }
    const float travel = std::min(std::max(0.0f, hit.distance - std::max(m_skinWidth, 0.0f)), reach);
    a_state.flags = a_state.flags | ECollisionFlags::Below;
    const Vec3 normal = SurfaceNormal(a_physics, a_position, hit.point, hit.normal);
    a_position.y -= travel;
    if (normal.y >= walkableY)
    {
        a_state.grounded = true;
        return a_position;
    }
    if (a_stepped && a_position.y > a_start.y + 1e-4f)
    {
        a_state.climbedSteep = true;
        return a_position;
    }
    // Falling onto a steep face: the rest of the fall slides down along it.
    const float rest = a_down - travel;
    if (rest > k_minMove)
    {
        Vec3 along(0.0f, -rest, 0.0f);
        along -= normal * Dot(along, normal);
        a_position = Slide(a_physics, a_position, along, false, a_state);
    }
    return a_position;
}

Vec3 CapsuleController::Resolve(PhysicsWorld& a_physics, const Vec3& a_start, const Vec3& a_displacement,
                                MoveState& a_state) const
{
    const Vec3 horizontal = a_displacement.Horizontal();
    const float wanted = horizontal.Length();
    const bool movesSideways = wanted > k_minMove;
    const float dy = a_displacement.y;

    // Flat attempt: up (if asked), side.
    MoveState flat;
    Vec3 position = Lift(a_physics, a_start, std::max(dy, 0.0f), flat);
    if (movesSideways)
    {
        position = Slide(a_physics, position, horizontal, true, flat);
    }
    if (dy > 0.0f)
    {
        a_state = flat;
        return position;
    }
    const Vec3 direction = movesSideways ? horizontal / wanted : Vec3::Zero();
    const float flatProgress = Dot(position - a_start, direction);

    // Blocked while walking: try the same side move lifted by the step offset.
    if (movesSideways && m_grounded && m_stepOffset > 0.0f && flatProgress < wanted - 1e-4f)
    {
        MoveState lifted;
        const Vec3 raised = Lift(a_physics, a_start, m_stepOffset, lifted);
        const float lift = raised.y - a_start.y;
        Vec3 stepped = Slide(a_physics, raised, horizontal, true, lifted);
        if (Dot(stepped - a_start, direction) > flatProgress + 1e-4f)
        {
            stepped = Land(a_physics, a_start, stepped, lift - dy, true, lifted);
            if (!lifted.climbedSteep)
            {
                a_state = lifted;
                return stepped;
            }
        }
    }
    position = Land(a_physics, a_start, position, -dy, false, flat);
    a_state = flat;
    return position;
}

}  // namespace engine
