/*
 * Switches the character's capsule between its authored shape and one read from animator
 * parameters, so that collision follows the body through parkour clips.
 */
#include "stealth/Vesk_CharacterHieght.h"

#include "engine/animation/Animator.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/RigidBody.h"

namespace
{
// The parkour clips lean the body forward; the capsule follows it a little.
constexpr float k_parkourForwardOffset = 0.06f;
}  // namespace

void Vesk_CharacterHieght::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("anim", &Vesk_CharacterHieght::anim);
    a_fields.Add("ControllerC", &Vesk_CharacterHieght::ControllerC);
    a_fields.Add("ColliderCentre", &Vesk_CharacterHieght::ColliderCentre);
    a_fields.Add("ColliderHieght", &Vesk_CharacterHieght::ColliderHieght);
}

void Vesk_CharacterHieght::OnCreate()
{
    RB_Playa = GetComponent<engine::RigidBody>();
}

void Vesk_CharacterHieght::OnUpdate()
{
    engine::Animator* animator = anim.Get();
    engine::CapsuleController* capsule = ControllerC.Get();
    // An animator without a controller is treated like a missing one, so the capsule keeps its
    // last shape.
    if (animator == nullptr || capsule == nullptr || animator->Controller() == nullptr)
    {
        return;
    }
    if (animator->GetFloat("ParkourState") > 0.0f)
    {
        capsule->SetCenter({0.0f, animator->GetFloat("ColY"), k_parkourForwardOffset});
        capsule->SetHeight(animator->GetFloat("ColH"));
    }
    else
    {
        capsule->SetCenter(ColliderCentre);
        capsule->SetHeight(ColliderHieght);
    }
    // Written on each update that gets this far, so an enabled state set elsewhere lasts only
    // until the next one. The exact comparison means that even a small non-zero "ColOff" disables
    // the capsule.
    capsule->SetEnabled(animator->GetFloat("ColOff") == 0.0f);
}
