#pragma once
// The health of a character (the player or a guard): damage, death and knock-out.
//
// On creation: anim = the node's Animator. With a Vesk_Controller beside it the character is the
// player (isPlayer) and the health bar's maximum and value become `health`; otherwise it is a
// guard and VeskRagdoll = the node's Vesk_Ragdoll.
//
// Each physics step (Time::DeltaTime() is the fixed step there):
//   - player, once dead: nothing more. Alive: the bar's hide countdown runs down; when it is
//     out, the bar's group fades to 0 over 0.5 s and the countdown restarts at 3 s;
//   - guard: its ragdoll is on exactly while it is dead or Subdued;
//   - health >= 1: Alive, animator bool "Dead" false. Below 1: not Alive, "Dead" true; the player
//     also plays "DEADANIM" and shows the lose panel (the scene's first ILosePanel).
// TakeDamage(d): a hit of at least the remaining health sets it to 0 and destroys the `collider`
// object; a smaller one subtracts. The player's bar then fades in (to 1 over 0.5 s), shows the
// new health, the countdown restarts at 3 s and "DAMAGEANIM" plays (also when already dead).
// DeathKO() (the knock-out clip's animation event "DeathKO"): Subdued, the `collider` object is
// destroyed; health is untouched. Destroying an already destroyed collider object is a no-op.
//
// The bar's group is the CanvasGroup on the slider's node; without a bar, group, tweener,
// animator or lose panel the step concerned is skipped. Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Animator;
class Slider;
}  // namespace engine
class Vesk_Ragdoll;

class Vesk_Health : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnPhysicsStep() override;

    void TakeDamage(float Damage);
    void DeathKO();

    bool isPlayer = false;
    float health = 100.0f;
    bool Alive = true;
    bool Subdued = false;
    engine::Handle<engine::Animator> anim;
    engine::Handle<Vesk_Ragdoll> VeskRagdoll;
    float timeToHideHealthBar = 3.0f;  // seconds
    engine::Handle<engine::Slider> healthBar;
    engine::Handle<engine::Node> collider;

private:
    void FadeBar(float a_alpha) const;
    void DestroyCollider();
};
