/*
 * Holds a rigid body's settings and collects what game code asks of it until a physics step uses
 * it. The setters and force methods write members and nothing more: a velocity is stored beside a
 * flag, a force is appended to m_pending. Enabling attaches the body to its World's PhysicsWorld,
 * while disabling and destruction detach it if m_physics is set. That pointer is not assigned
 * here, so the PhysicsWorld, a friend, has to keep it current.
 */
#include "engine/physics/RigidBody.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"

namespace engine
{

RigidBody::~RigidBody()
{
    if (m_physics != nullptr)
    {
        m_physics->Detach(*this);
    }
}

RigidBody* RigidBody::Of(const Node& a_node)
{
    for (const Node* node = &a_node; node != nullptr; node = node->Parent())
    {
        if (RigidBody* body = node->GetComponent<RigidBody>())
        {
            return body;
        }
    }
    return nullptr;
}

void RigidBody::SetMass(float a_mass)
{
    // The negated comparison also rejects NaN, for which every comparison is false; isfinite then
    // stops infinity. The previous mass stays.
    if (!(a_mass > 0.0f) || !std::isfinite(a_mass))
    {
        Log::Error(Str("RigidBody on '", GetNode().Name(), "': mass must be positive, got ", a_mass));
        return;
    }
    m_mass = a_mass;
}

void RigidBody::SetVelocity(const Vec3& a_velocity)
{
    m_velocity = a_velocity;
    // Marks the value as set by code, so even a zero can be told from a velocity read back after a
    // step.
    m_velocitySet = true;
}

void RigidBody::SetAngularVelocity(const Vec3& a_degreesPerSecond)
{
    m_angularVelocity = a_degreesPerSecond;
    m_angularVelocitySet = true;
}

void RigidBody::AddForce(const Vec3& a_force, EForceMode a_mode)
{
    PendingForce force;
    force.impulse = a_mode == EForceMode::Impulse || a_mode == EForceMode::VelocityChange;
    const bool massless = a_mode == EForceMode::Acceleration || a_mode == EForceMode::VelocityChange;
    // Mass is multiplied in now, so a later SetMass leaves queued entries alone: a VelocityChange
    // of 2 m/s on 3 kg queues 6 N s.
    force.value = massless ? a_force * m_mass : a_force;
    m_pending.push_back(force);
}

void RigidBody::AddForceAtPosition(const Vec3& a_force, const Vec3& a_worldPoint, EForceMode a_mode)
{
    PendingForce force;
    force.impulse = a_mode == EForceMode::Impulse || a_mode == EForceMode::VelocityChange;
    const bool massless = a_mode == EForceMode::Acceleration || a_mode == EForceMode::VelocityChange;
    force.value = massless ? a_force * m_mass : a_force;
    force.worldPoint = a_worldPoint;
    // Tells the entry's reader that worldPoint counts; AddForce leaves this false.
    force.atPoint = true;
    m_pending.push_back(force);
}

void RigidBody::AddTorque(const Vec3& a_torque, EForceMode a_mode)
{
    // Massless modes would need the inertia tensor; torques are taken as given.
    PendingForce force;
    force.impulse = a_mode == EForceMode::Impulse || a_mode == EForceMode::VelocityChange;
    force.value = a_torque;
    force.torque = true;
    m_pending.push_back(force);
}

void RigidBody::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_mass", &RigidBody::m_mass);
    a_fields.Add("m_isKinematic", &RigidBody::m_isKinematic);
    a_fields.Add("m_useGravity", &RigidBody::m_useGravity);
    a_fields.Add("m_drag", &RigidBody::m_drag);
    a_fields.Add("m_angularDrag", &RigidBody::m_angularDrag);
}

void RigidBody::OnEnable()
{
    if (PhysicsWorld* physics = PhysicsWorld::Of(GetWorld()))
    {
        physics->Attach(*this);
    }
}

void RigidBody::OnDisable()
{
    if (m_physics != nullptr)
    {
        m_physics->Detach(*this);
    }
}

}  // namespace engine
