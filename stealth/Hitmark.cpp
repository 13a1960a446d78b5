/*
 * Lets a shot's collider lead back to the health its character shares among hit boxes, along with
 * that part's damage offset.
 */
#include "stealth/Hitmark.h"

#include "engine/scene/Node.h"
#include "stealth/Vesk_Health.h"

void Hitmark::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("HealthScript", &Hitmark::HealthScript);
    a_fields.Add("DamageMultiplier", &Hitmark::DamageMultiplier);
}

Vesk_Health* Hitmark::HealthBehind(const engine::Node& a_node)
{
    const Hitmark* box = a_node.GetComponent<Hitmark>();
    return box != nullptr ? box->HealthScript.Get() : nullptr;
}
