#pragma once
// RigidBody: a dynamic or kinematic physics body on a node.
//
// The body's shape is the first enabled, solid, convex collider on its node (creation order),
// else on its descendants (depth first, not below a node with another RigidBody); without one
// it has mass but collides with nothing (a joint anchor, say). Its centre is that collider's
// centre. Further colliders on the node and its descendants follow their nodes (the body moves
// them) and are seen by casts and triggers, but take no part in the body's dynamics and do not
// collide with it.
//
// Node sync, both ways:
//   - dynamic: after each physics step the body's pose is written to its node; a node moved by
//     code (or a parent moved) since then teleports the body at the next step or query,
//     keeping its velocity;
//   - kinematic: the body follows its node at each step (pushing dynamic bodies) and reports
//     the velocity of that motion.
// Forces and impulses collect until the next physics step, are applied in it and then cleared
// (EForceMode as below); they do nothing to a kinematic body. Velocities read back after each
// step; setting one takes effect at the next step.
//
// Units: kilograms, newtons, metres per second, degrees per second for angular velocity (world
// axis times rate). Main thread only.

#include <vector>

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class PhysicsWorld;

enum class EForceMode
{
    Force,           // newtons, over the next step
    Acceleration,    // metres per second squared, over the next step (mass ignored)
    Impulse,         // newton-seconds, at once
    VelocityChange,  // metres per second, at once (mass ignored)
};

class RigidBody : public Component
{
public:
    ~RigidBody() override;

    // The body that carries colliders of a_node: the nearest RigidBody on the node or its
    // ancestors (enabled or not), or null.
    static RigidBody* Of(const Node& a_node);

    float Mass() const { return m_mass; }
    // Masses at or below zero log one error and are ignored.
    void SetMass(float a_mass);
    bool IsKinematic() const { return m_isKinematic; }
    void SetKinematic(bool a_kinematic) { m_isKinematic = a_kinematic; }
    bool UseGravity() const { return m_useGravity; }
    void SetUseGravity(bool a_useGravity) { m_useGravity = a_useGravity; }
    // Linear and angular damping per second, [0, 1].
    float Drag() const { return m_drag; }
    void SetDrag(float a_drag) { m_drag = a_drag; }
    float AngularDrag() const { return m_angularDrag; }
    void SetAngularDrag(float a_drag) { m_angularDrag = a_drag; }

    const Vec3& Velocity() const { return m_velocity; }
    void SetVelocity(const Vec3& a_velocity);
    const Vec3& AngularVelocity() const { return m_angularVelocity; }
    void SetAngularVelocity(const Vec3& a_degreesPerSecond);

    void AddForce(const Vec3& a_force, EForceMode a_mode = EForceMode::Force);
    // The same applied at a world point (adds the turning moment about the centre).
    void AddForceAtPosition(const Vec3& a_force, const Vec3& a_worldPoint,
                            EForceMode a_mode = EForceMode::Force);
    void AddTorque(const Vec3& a_torque, EForceMode a_mode = EForceMode::Force);

    // Scene-file fields: m_mass, m_isKinematic, m_useGravity, m_drag, m_angularDrag.
    static void DescribeFields(FieldList& a_fields);

    void OnEnable() final;
    void OnDisable() final;

private:
    friend class PhysicsWorld;

    struct PendingForce
    {
        Vec3 value;  // force (N) or impulse (N s), already scaled by mass where the mode says
        Vec3 worldPoint;
        bool impulse = false;
        bool atPoint = false;
        bool torque = false;
    };

    float m_mass = 1.0f;
    bool m_isKinematic = false;
    bool m_useGravity = true;
    float m_drag = 0.0f;
    float m_angularDrag = 0.05f;
    Vec3 m_velocity;
    Vec3 m_angularVelocity;
    bool m_velocitySet = false;
    bool m_angularVelocitySet = false;
    std::vector<PendingForce> m_pending;
    PhysicsWorld* m_physics = nullptr;
    void* m_entry = nullptr;
};

}  // namespace engine
