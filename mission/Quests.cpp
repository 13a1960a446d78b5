/*
 * Turns the player's entry into a trigger volume into a win; the boss's state is tested only at
 * the moment of entry.
 */
#include "mission/Quests.h"

#include "engine/physics/Collider.h"
#include "engine/scene/Node.h"
#include "mission/UIManager.h"
#include "stealth/Vesk_Health.h"

void Quests::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("boss", &Quests::boss);
}

void Quests::OnTriggerEnter(engine::Collider& a_other)
{
    const Vesk_Health* target = boss.Get();
    if (!a_other.GetNode().CompareTag("Player") || target == nullptr)
    {
        return;
    }
    if (target->Subdued || !target->Alive)
    {
        // No null check is needed, because Instance creates a UIManager when the scene has none.
        UIManager::Instance(GetWorld())->WinPanelEnableDisable(true);
    }
}
