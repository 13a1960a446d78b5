#pragma once
// Switches a lamp off while the player is farther than availableDistance from it.
//
// On creation: the Light on this node and the node tagged "Player". Each frame: Distance = the
// distance from the player to this node (metres, world space); the lamp is switched on when
// Distance < availableDistance and off when Distance > availableDistance; at exactly that
// distance it stays as it is. Without a Light on its node, or with no node tagged "Player", it
// logs one error and disables itself.
//
// Authored fields: availableDistance (metres, 0). Main thread only.

#include "engine/render/Light.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Node.h"

class LightOptimize : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;

    float availableDistance = 0.0f;
    float Distance = 0.0f;
    engine::Handle<engine::Light> m_light;
    engine::Handle<engine::Node> m_player;
};
