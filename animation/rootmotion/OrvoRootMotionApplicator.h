#pragma once
// The standard root-motion applicator: hands the animator's root motion to the character
// controller (GenericControllerWrapper) when one is set and enabled, otherwise moves the root
// node directly.
//
// On creation it takes the authored controller, else the first one on its node or below, else
// the one on the animator's animation root; without any it logs one warning and moves the root
// node from then on (the lookup is not repeated). Optional gravity replaces the animation's
// vertical motion; the axis lock scales the positional motion per axis.
//
// Thread: main thread, in the animator's root-motion delivery.

#include "animation/rootmotion/GenericControllerWrapper.h"
#include "animation/rootmotion/IOrvoRootMotion.h"
#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace Orvo
{

class OrvoRootMotionApplicator : public engine::Component, public IOrvoRootMotion
{
public:
    static constexpr const char* k_noControllerWarning =
        "Attached Generic Controller Wrapper is null. Root motion will be applied directly to transform";

    static void DescribeFields(engine::FieldList& a_fields);
    // The creation steps every applicator shares after its own controller lookup: the animator's
    // animation root (else a_node) becomes the moved node, a still missing controller is taken
    // from the root's node, and none at all is the one warning.
    static void AdoptAnimationRoot(engine::Node& a_node, engine::Handle<engine::Node>& a_rootTransform,
                                   engine::Handle<OrvoGameplay::GenericControllerWrapper>& a_controller);
    // The y component of the world's physics gravity (m/s^2); the physics default without physics.
    static float GravityY(const engine::World& a_world);

    // IOrvoRootMotion. World space; a_rootDelta and a_rootRotDelta are this pass's deltas.
    void HandleRootMotion(const engine::Vec3& a_rootDelta, const engine::Quat& a_rootRotDelta,
                          const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                          float a_deltaTime) override;
    void HandleAngularErrorWarping(const engine::Quat& a_warpRot) override;
    // With a controller: a collide-and-slide move to the position (not a jump).
    void SetPosition(const engine::Vec3& a_position) override;
    void SetRotation(const engine::Quat& a_rotation) override;
    void SetPositionAndRotation(const engine::Vec3& a_position, const engine::Quat& a_rotation) override;

    bool EnableGravity() const { return m_enableGravity; }
    void SetEnableGravity(bool a_enable) { m_enableGravity = a_enable; }
    bool RotationOnly() const { return m_rotationOnly; }
    void SetRotationOnly(bool a_rotationOnly) { m_rotationOnly = a_rotationOnly; }
    OrvoGameplay::GenericControllerWrapper* CharController() const { return m_charController.Get(); }
    // The node moved when no controller takes the motion.
    engine::Node& RootTransform() const;

    // Authored.
    engine::Handle<OrvoGameplay::GenericControllerWrapper> m_charController;
    bool m_enableGravity = false;
    bool m_rotationOnly = false;
    engine::Vec3 m_axisLock = engine::Vec3::One();  // per-axis factor on the positional motion

protected:
    void OnCreate() override;

private:
    // The controller takes the motion when it is set and enabled.
    OrvoGameplay::GenericControllerWrapper* ActiveController() const;

    engine::Handle<engine::Node> m_rootTransform;
};

}  // namespace Orvo
