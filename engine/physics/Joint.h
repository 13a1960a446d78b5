#pragma once
// Joint: ties the RigidBody on its node to m_connectedBody.
//
// Kinds: Fixed (no relative motion), Point (the anchors stay together, free rotation),
// ConeTwist (ragdoll joints: the twist axis swings within an elliptic cone whose half-angles
// are m_swing1 and m_swing2 degrees, and turns about itself within +-m_twist degrees).
// The frame is the node's local frame, at m_anchor (node-local metres), its x axis along
// m_axis.
//
// A joint whose connected body is none (or whose own node has no enabled body) does nothing.
// The constraint is made at the next physics step or query after the connection is set, from
// the poses the two bodies have then: connecting keeps their current relative pose, it never
// snaps them together. Changing m_connectedBody, the kind or the limits remakes it the same
// way. The two bodies do not collide with each other.
//
// Main thread only.

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{

class PhysicsWorld;
class RigidBody;

enum class EJointKind
{
    Fixed,
    Point,
    ConeTwist,
};

template <>
struct EnumNames<EJointKind>
{
    static constexpr std::string_view k_typeName = "EJointKind";
    static constexpr std::pair<std::string_view, EJointKind> k_values[] = {
        {"Fixed", EJointKind::Fixed}, {"Point", EJointKind::Point}, {"ConeTwist", EJointKind::ConeTwist}};
};

class Joint : public Component
{
public:
    ~Joint() override;

    EJointKind Kind() const { return m_kind; }
    void SetKind(EJointKind a_kind) { m_kind = a_kind; }
    RigidBody* ConnectedBody() const { return m_connectedBody.Get(); }
    void SetConnectedBody(RigidBody* a_body) { m_connectedBody.Reset(a_body); }
    const Vec3& Anchor() const { return m_anchor; }
    void SetAnchor(const Vec3& a_anchor) { m_anchor = a_anchor; }
    const Vec3& Axis() const { return m_axis; }
    void SetAxis(const Vec3& a_axis) { m_axis = a_axis; }
    void SetConeLimits(float a_swing1, float a_swing2, float a_twist)
    {
        m_swing1 = a_swing1;
        m_swing2 = a_swing2;
        m_twist = a_twist;
    }
    // True while a constraint ties the two bodies.
    bool IsConnected() const;

    // Scene-file fields: m_kind, m_connectedBody, m_anchor, m_axis, m_swing1, m_swing2, m_twist.
    static void DescribeFields(FieldList& a_fields);

    void OnEnable() final;
    void OnDisable() final;

private:
    friend class PhysicsWorld;

    EJointKind m_kind = EJointKind::Fixed;
    Handle<RigidBody> m_connectedBody;
    Vec3 m_anchor;
    Vec3 m_axis = Vec3::Right();
    float m_swing1 = 45.0f;
    float m_swing2 = 45.0f;
    float m_twist = 20.0f;
    PhysicsWorld* m_physics = nullptr;
    void* m_entry = nullptr;
};

}  // namespace engine
