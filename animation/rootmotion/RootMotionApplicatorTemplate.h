#pragma once
// The smallest root-motion applicator: moves a node directly, with no controller. It is the
// model for writing further applicators.
//
// The node is the animator's animation root when that is set on creation, else this
// component's own node. Thread: main thread.

#include "animation/rootmotion/IOrvoRootMotion.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

class RootMotionApplicatorTemplate : public engine::Component, public Orvo::IOrvoRootMotion
{
public:
    void HandleRootMotion(const engine::Vec3& a_rootDelta, const engine::Quat& a_rotationDelta,
                          const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                          float a_deltaTime) override;
    void HandleAngularErrorWarping(const engine::Quat& a_warpRot) override;
    void SetPosition(const engine::Vec3& a_position) override;
    void SetRotation(const engine::Quat& a_rotation) override;
    // Places this component's own node (not the animation root).
    void SetPositionAndRotation(const engine::Vec3& a_position, const engine::Quat& a_rotation) override;

    engine::Node& RootTransform() const;

protected:
    void OnCreate() override;

private:
    engine::Handle<engine::Node> m_rootTransform;
};
