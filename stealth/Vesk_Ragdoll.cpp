/*
 * Hands the character over between animation and physics by applying the Ragdoll flag to the
 * capsule, the animator and the bone bodies in one pass. No earlier state is remembered, so the
 * settings are written again every frame and clearing the flag brings the animated setup back.
 */
#include "stealth/Vesk_Ragdoll.h"

#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Animator.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Node.h"

void Vesk_Ragdoll::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("Ragdoll", &Vesk_Ragdoll::Ragdoll);
    a_fields.Add("BoneRig", &Vesk_Ragdoll::BoneRig);
    a_fields.Add("GrabBone", &Vesk_Ragdoll::GrabBone);
}

void Vesk_Ragdoll::OnUpdate()
{
    engine::Animator* animator = GetComponent<engine::Animator>();
    if (engine::CapsuleCollider* capsule = GetComponent<engine::CapsuleCollider>())
    {
        bool collide = !Ragdoll;
        if (collide && animator != nullptr && animator->Controller() != nullptr)
        {
            // ColOff is read only with an animator controller present; otherwise the capsule
            // follows the flag alone. The comparison is exact, so even 0.01 turns the capsule off.
            collide = animator->GetFloat("ColOff") == 0.0f;
        }
        capsule->SetEnabled(collide);
    }
    if (animator != nullptr)
    {
        animator->SetEnabled(!Ragdoll);
        // The animation component writes the joint nodes; left on, it would pull the bodies
        // back into the animated pose at every pass.
        if (engine::AnimationComponent* animation = animator->Animation())
        {
            animation->SetEnabled(!Ragdoll);
        }
    }
    const engine::RigidBody* root = GetComponent<engine::RigidBody>();
    for (const engine::Handle<engine::RigidBody>& handle : BoneRig)
    {
        engine::RigidBody* bone = handle.Get();
        // BoneRig may list the root body too. Handling it as a bone would switch the colliders on
        // this node the opposite way to the capsule setting above.
        if (bone == nullptr || bone == root)
        {
            continue;
        }
        bone->SetKinematic(!Ragdoll);
        for (engine::Collider* collider : bone->GetNode().GetComponents<engine::Collider>())
        {
            collider->SetEnabled(Ragdoll);
        }
    }
}
