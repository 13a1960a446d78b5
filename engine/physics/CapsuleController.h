#pragma once
// CapsuleController: the character capsule moved by game code with collide-and-slide.
//
// The capsule stands upright in world space whatever the node's rotation; its centre is the
// node's position plus the node's rotation applied to m_center (scale is not applied). It is
// a Collider (shape Capsule), so casts, overlaps and trigger volumes see it, and it pushes
// nothing: dynamic bodies resting against it are not moved by Move.
//
// Move(displacement), world metres, resolved at once against the solid colliders whose layers
// collide with the node's layer (triggers are ignored, and so is the controller itself):
//   0. overlap recovery (when on): push the capsule out of anything it penetrates;
//   1. up: any upward part of the displacement;
//   2. side: the horizontal part, sliding along what it meets. Walkable slopes (within the slope
//      limit) are slid up; steeper faces, ceilings and the edges of steps act as vertical walls.
//      When that is blocked and the last Move ended grounded (and the displacement has no
//      upward part), the side move is tried again lifted by the step offset, and kept when it
//      gets further;
//   3. down: the lift plus any downward part, landing on what it meets. A surface within two
//      skin widths below is snapped to, so a standing character stays grounded with no
//      downward motion, unless the last Move rose: a rising capsule is not pulled back onto
//      the surface it is leaving. A lifted move that lands on a face steeper than the slope limit above
//      its start is dropped for the unlifted one; falling onto such a face slides down it.
// The capsule keeps m_skinWidth of clearance from what it touches. The node is moved to the
// result; the collision flags of the move are returned.
//
// After Move: IsGrounded() is whether step 3 ended on a walkable surface (within the slope
// limit); Velocity() is the move's actual displacement divided by Time::DeltaTime() at the
// call (zero when that is not positive). Move on a disabled controller does nothing and
// leaves both unchanged. Height, radius and centre may change at any time; the next Move and
// query use the new shape. With DetectCollisions off, other colliders (bodies, casts, other
// controllers, triggers) do not meet it, while its own Move still collides.
//
// Without a PhysicsWorld, Move translates the node by the displacement and reports no
// collision. Main thread only.

#include <cstdint>

#include "engine/physics/Collider.h"

namespace engine
{

enum class ECollisionFlags : std::uint8_t
{
    None = 0,
    Sides = 1,
    Above = 2,
    Below = 4,
};
constexpr ECollisionFlags operator|(ECollisionFlags a_a, ECollisionFlags a_b)
{
    return static_cast<ECollisionFlags>(static_cast<std::uint8_t>(a_a) | static_cast<std::uint8_t>(a_b));
}
constexpr ECollisionFlags operator&(ECollisionFlags a_a, ECollisionFlags a_b)
{
    return static_cast<ECollisionFlags>(static_cast<std::uint8_t>(a_a) & static_cast<std::uint8_t>(a_b));
}
constexpr bool Any(ECollisionFlags a_flags)
{
    return a_flags != ECollisionFlags::None;
}

class CapsuleController : public Collider
{
public:
    CapsuleController() : Collider(EColliderShape::Capsule) {}

    ECollisionFlags Move(const Vec3& a_displacement);

    bool IsGrounded() const { return m_grounded; }
    const Vec3& Velocity() const { return m_velocity; }
    ECollisionFlags LastFlags() const { return m_flags; }

    float Height() const { return m_height; }
    void SetHeight(float a_height)
    {
        m_height = a_height;
        NoteChanged();
    }
    float Radius() const { return m_radius; }
    void SetRadius(float a_radius)
    {
        m_radius = a_radius;
        NoteChanged();
    }
    // Metres; a step higher than this blocks.
    float StepOffset() const { return m_stepOffset; }
    void SetStepOffset(float a_metres) { m_stepOffset = a_metres; }
    // Degrees from horizontal; steeper surfaces are not walkable.
    float SlopeLimit() const { return m_slopeLimit; }
    void SetSlopeLimit(float a_degrees) { m_slopeLimit = a_degrees; }
    float SkinWidth() const { return m_skinWidth; }
    void SetSkinWidth(float a_metres) { m_skinWidth = a_metres; }
    bool OverlapRecovery() const { return m_overlapRecovery; }
    void SetOverlapRecovery(bool a_on) { m_overlapRecovery = a_on; }
    bool DetectCollisions() const { return m_detectCollisions; }
    void SetDetectCollisions(bool a_on)
    {
        m_detectCollisions = a_on;
        NoteChanged();
    }

    // The world centre of the capsule now.
    Vec3 WorldCenter() const;
    ColliderGeometry Geometry() const override;

    // Scene-file fields: those of Collider, m_height, m_radius, m_stepOffset, m_slopeLimit,
    // m_skinWidth, m_overlapRecovery, m_detectCollisions.
    static void DescribeFields(FieldList& a_fields);

private:
    friend class PhysicsWorld;

    struct MoveState
    {
        ECollisionFlags flags = ECollisionFlags::None;
        bool grounded = false;
        bool climbedSteep = false;
    };
    Vec3 Recover(PhysicsWorld& a_physics, Vec3 a_position) const;
    Vec3 Slide(PhysicsWorld& a_physics, Vec3 a_position, const Vec3& a_motion, bool a_steepAsWalls,
               MoveState& a_state) const;
    Vec3 Lift(PhysicsWorld& a_physics, Vec3 a_position, float a_up, MoveState& a_state) const;
    Vec3 Land(PhysicsWorld& a_physics, const Vec3& a_start, Vec3 a_position, float a_down, bool a_stepped,
              MoveState& a_state) const;
    Vec3 Resolve(PhysicsWorld& a_physics, const Vec3& a_start, const Vec3& a_displacement,
                 MoveState& a_state) const;
    // The normal of the surface under a downward contact (not of the contact: a step's edge
    // touched by the rounded bottom counts as the step's top).
    Vec3 SurfaceNormal(PhysicsWorld& a_physics, const Vec3& a_center, const Vec3& a_point,
                       const Vec3& a_contactNormal) const;
    float ShapeRadius() const;
    float ShapeHeight() const;

    float m_height = 2.0f;
    float m_radius = 0.5f;
    float m_stepOffset = 0.3f;
    float m_slopeLimit = 45.0f;
    float m_skinWidth = 0.02f;
    bool m_overlapRecovery = true;
    bool m_detectCollisions = true;
    bool m_grounded = false;
    bool m_rose = false;  // the last Move had an upward part
    Vec3 m_velocity;
    ECollisionFlags m_flags = ECollisionFlags::None;
};

}  // namespace engine
