#pragma once
// The root-motion applicator for a character whose model is decoupled from its controller:
// the motion goes to the root node, or to the controller when ApplyMovementToController is set,
// and the animation decoupler (on the controller's node) is stepped after each pass.
//
// The decoupler is looked up on creation (on the controller's node) and is optional: without one
// the step is skipped and the applicator only moves the character.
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

class OrvoAnimationDecoupler;

class OrvoDecoupleMotionApplicator : public engine::Component, public IOrvoRootMotion
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    // IOrvoRootMotion. No axis lock and no gravity here.
    void HandleRootMotion(const engine::Vec3& a_rootDelta, const engine::Quat& a_rootRotDelta,
                          const engine::Vec3& a_warp, const engine::Quat& a_warpRot,
                          float a_deltaTime) override;
    void HandleAngularErrorWarping(const engine::Quat& a_warpRot) override;
    // Absolute placement: the controller's own placement whenever a controller is set.
    void SetPosition(const engine::Vec3& a_position) override;
    void SetRotation(const engine::Quat& a_rotation) override;
    void SetPositionAndRotation(const engine::Vec3& a_position, const engine::Quat& a_rotation) override;

    bool ApplyMovementToController() const { return m_applyMovementToController; }
    void SetApplyMovementToController(bool a_apply) { m_applyMovementToController = a_apply; }
    OrvoGameplay::GenericControllerWrapper* CharController() const { return m_charController.Get(); }
    OrvoDecoupleMotionApplicator() = default;
    // For characters built in code: the controller as a scene file would author it, set before
    // creation looks for one.
    explicit OrvoDecoupleMotionApplicator(OrvoGameplay::GenericControllerWrapper* a_controller)
        : m_charController(a_controller)
    {
    }
    engine::Node& RootTransform() const;
    // The decoupler stepped after each pass; null when the character has none.
    OrvoAnimationDecoupler* Decoupler() const { return m_decoupler.Get(); }

    // Authored.
    engine::Handle<OrvoGameplay::GenericControllerWrapper> m_charController;
    bool m_applyMovementToController = false;

protected:
    void OnCreate() override;

private:
    // The controller takes the motion when ApplyMovementToController is set and it exists.
    OrvoGameplay::GenericControllerWrapper* MovingController() const;

    engine::Handle<OrvoAnimationDecoupler> m_decoupler;
    engine::Handle<engine::Node> m_rootTransform;
};

}  // namespace Orvo
