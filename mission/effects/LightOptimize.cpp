/*
 * Enables or disables a light according to how far the player is from it. OnCreate finds the light
 * and the player once, and OnUpdate measures the distance every frame and sets the light's state
 * from it.
 */
#include "mission/effects/LightOptimize.h"

#include "engine/core/Log.h"
#include "engine/scene/World.h"

void LightOptimize::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("availableDistance", &LightOptimize::availableDistance);
}

void LightOptimize::OnCreate()
{
    m_light = GetComponent<engine::Light>();
    m_player = GetWorld().FindWithTag("Player");
    if (m_light.Get() == nullptr || m_player.Get() == nullptr)
    {
        // When both are missing, only the light is named.
        engine::Log::Error(
            "LightOptimize on " + GetNode().Name() +
            (m_light.Get() == nullptr ? ": no Light on the object" : ": no object tagged \"Player\""));
        SetEnabled(false);
    }
}

void LightOptimize::OnUpdate()
{
    engine::Light* light = m_light.Get();
    const engine::Node* player = m_player.Get();
    if (light == nullptr || player == nullptr)
    {
        return;
    }
    Distance = (player->Position() - GetNode().Position()).Length();
    if (Distance < availableDistance)
    {
        light->SetEnabled(true);
    }
    else if (Distance > availableDistance)
    {
        // With availableDistance 10, the lamp is on at 9.5 and off at 10.5; with the default 0, it
        // goes off at any distance above zero.
        light->SetEnabled(false);
    }
}
