/*
 * Attaches a joint to its World's physics world while it is enabled and detaches it on disable or
 * destruction. The Bullet constraint itself is made by PhysicsWorld during a reconcile, from the
 * fields kept here.
 */
#include "engine/physics/Joint.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace engine
{

Joint::~Joint()
{
    if (m_physics != nullptr)
    {
        m_physics->Detach(*this);
    }
}

bool Joint::IsConnected() const
{
    // Null while disabled, or when the World had no physics world at the time of enabling and none
    // has attached it since.
    if (m_physics == nullptr)
    {
        return false;
    }
    // A connection asked for since the last step exists once Bullet has been brought up to date.
    m_physics->Reconcile();
    return m_physics->IsJointConnected(*this);
}

void Joint::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_kind", &Joint::m_kind);
    a_fields.Add("m_connectedBody", &Joint::m_connectedBody);
    a_fields.Add("m_anchor", &Joint::m_anchor);
    a_fields.Add("m_axis", &Joint::m_axis);
    a_fields.Add("m_swing1", &Joint::m_swing1);
    a_fields.Add("m_swing2", &Joint::m_swing2);
    a_fields.Add("m_twist", &Joint::m_twist);
}

void Joint::OnEnable()
{
    if (PhysicsWorld* physics = PhysicsWorld::Of(GetWorld()))
    {
        physics->Attach(*this);
    }
}

void Joint::OnDisable()
{
    if (m_physics != nullptr)
    {
        m_physics->Detach(*this);
    }
}

}  // namespace engine
