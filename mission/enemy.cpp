/*
 * Kill() does nothing while anim holds no Animator, as before OnStart has looked it up.
 */
#include "mission/enemy.h"

#include "engine/animation/Animator.h"

void enemy::OnCreate()
{
    RegisterOperation("Kill", [this] { Kill(); });
}

void enemy::OnStart()
{
    anim = GetComponent<engine::Animator>();
}

void enemy::Kill()
{
    if (engine::Animator* animator = anim.Get())
    {
        animator->Play("Passive kill");
    }
}
