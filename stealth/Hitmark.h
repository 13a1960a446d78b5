#pragma once
// A hit box: put on a collider of a character (a limb, the head) so that shots reach the
// character's health through it. A shot that hits this collider damages HealthScript by the
// gun's damage plus DamageMultiplier (added, not multiplied: a head box may add 50, a limb box
// subtract 5). It has no behaviour of its own; Vesk_Inventory's shot and the guns' aiming read
// it from the hit collider's node.
//
// Authored fields: HealthScript (the Vesk_Health that takes the damage), DamageMultiplier
// (0). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

class Vesk_Health;

class Hitmark : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    // The health behind the hit box of a_node, or null when a_node carries no hit box or its
    // health is unset or gone.
    static Vesk_Health* HealthBehind(const engine::Node& a_node);

    engine::Handle<Vesk_Health> HealthScript;
    float DamageMultiplier = 0.0f;
};
