#pragma once
// The level's goal: a trigger volume that wins the mission once the boss is down.
//
// When a collider enters the volume: if its node is tagged "Player", boss is set and the boss is
// Subdued or not Alive, the UIManager singleton shows the win panel. Otherwise nothing happens:
// reaching the goal before the boss is down does nothing, and the player must enter again
// afterwards.
//
// Authored fields: boss (the boss's Vesk_Health). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

class Vesk_Health;

class Quests : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnTriggerEnter(engine::Collider& a_other) override;

    engine::Handle<Vesk_Health> boss;
};
