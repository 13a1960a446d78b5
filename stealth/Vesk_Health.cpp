/*
 * Keeps a character's health and turns it into death, ragdoll, animation and health bar changes.
 * TakeDamage() and DeathKO() change health or Subdued at once, while OnPhysicsStep() derives Alive
 * from health and plays out the death. OnCreate() must run first, since isPlayer decides which
 * half of the later code applies.
 */
#include "stealth/Vesk_Health.h"

#include "engine/animation/Animator.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/tween/Tweener.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Slider.h"
#include "stealth/ILosePanel.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Ragdoll.h"

namespace
{
constexpr float k_barHideDelay = 3.0f;  // seconds without hits before the bar fades out
constexpr float k_barFade = 0.5f;       // seconds
}  // namespace

void Vesk_Health::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("health", &Vesk_Health::health);
    a_fields.Add("Alive", &Vesk_Health::Alive);
    a_fields.Add("Subdued", &Vesk_Health::Subdued);
    a_fields.Add("timeToHideHealthBar", &Vesk_Health::timeToHideHealthBar);
    a_fields.Add("healthBar", &Vesk_Health::healthBar);
    a_fields.Add("collider", &Vesk_Health::collider);
}

void Vesk_Health::OnCreate()
{
    anim = GetComponent<engine::Animator>();
    // The controller's presence is the only thing that tells player from guard.
    if (GetComponent<Vesk_Controller>() != nullptr)
    {
        isPlayer = true;
        if (engine::Slider* bar = healthBar.Get())
        {
            bar->SetMaxValue(health);
            bar->SetValue(health);
        }
    }
    else
    {
        VeskRagdoll = GetComponent<Vesk_Ragdoll>();
        isPlayer = false;
    }
    // The guard's knock-out clip ends with this event.
    RegisterOperation("DeathKO", [this]() { DeathKO(); });
}

void Vesk_Health::OnPhysicsStep()
{
    if (isPlayer)
    {
        // Alive still holds the previous step's result here. The step that first finds health
        // below 1 therefore passes and plays the death, and the next one stops; for the same
        // reason a dead player is not revived by raising health, while a guard is judged anew each
        // step.
        if (!Alive)
        {
            return;  // the death was handled once
        }
        if (timeToHideHealthBar > 0.0f)
        {
            timeToHideHealthBar -= GetTime().DeltaTime();
        }
        else
        {
            FadeBar(0.0f);
            // Without the restart a new fade would begin on every step once the time is out.
            timeToHideHealthBar = k_barHideDelay;
        }
    }
    else if (Vesk_Ragdoll* ragdoll = VeskRagdoll.Get())
    {
        // Reads Alive before it is updated below, so a guard killed by damage goes limp one step
        // after Alive turns false.
        ragdoll->Ragdoll = !Alive || Subdued;
    }

    engine::Animator* animator = anim.Get();
    // The limit is 1, not 0: a remaining health of 0.5 already counts as dead.
    if (health >= 1.0f)
    {
        Alive = true;
        if (animator != nullptr)
        {
            animator->SetBool("Dead", false);
        }
        return;
    }
    Alive = false;
    if (animator != nullptr)
    {
        animator->SetBool("Dead", true);
    }
    if (isPlayer)
    {
        if (animator != nullptr)
        {
            animator->Play("DEADANIM");
        }
        if (ILosePanel* panel = GetWorld().FindFirst<ILosePanel>())
        {
            panel->LostPanelEnableDisable(true);
        }
    }
}

void Vesk_Health::TakeDamage(float Damage)
{
    // Damage equal to health is lethal too, and health stops at 0: from 100 a hit of 30 leaves 70,
    // and a following hit of 70 or more leaves 0. Alive is left for the next physics step.
    if (Damage >= health)
    {
        health = 0.0f;
        DestroyCollider();
    }
    else
    {
        health -= Damage;
    }
    if (!isPlayer)
    {
        return;
    }
    timeToHideHealthBar = k_barHideDelay;
    FadeBar(1.0f);
    if (engine::Slider* bar = healthBar.Get())
    {
        bar->SetValue(health);
    }
    if (engine::Animator* animator = anim.Get())
    {
        animator->Play("DAMAGEANIM");
    }
}

void Vesk_Health::DeathKO()
{
    // Alive stays as it was; this flag alone makes OnPhysicsStep() switch the ragdoll on.
    Subdued = true;
    DestroyCollider();
}

void Vesk_Health::FadeBar(float a_alpha) const
{
    engine::Slider* bar = healthBar.Get();
    engine::CanvasGroup* group = bar != nullptr ? bar->GetComponent<engine::CanvasGroup>() : nullptr;
    engine::Tweener* tweener = engine::Tweener::Of(GetWorld());
    if (group != nullptr && tweener != nullptr)
    {
        tweener->FadeAlpha(*group, a_alpha, k_barFade);
    }
}

void Vesk_Health::DestroyCollider()
{
    // Both a lethal hit and the knock-out event destroy it; the handle reads none once it is
    // gone, and a second destroy in the same frame is a no-op.
    if (engine::Node* node = collider.Get())
    {
        node->Destroy();
    }
}
