/*
 * Keeps a UI image at the screen position of the boss node until that node's Vesk_Health reports
 * it down. OnStart looks the health up once, and OnUpdate polls it every frame, ending either in
 * DisableIndicator or in a new image position.
 */
#include "mission/BossIndicator.h"

#include "engine/render/Camera.h"
#include "engine/scene/Node.h"
#include "engine/ui/Image.h"
#include "stealth/Vesk_Health.h"

void BossIndicator::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("indicator", &BossIndicator::indicator);
    a_fields.Add("boss", &BossIndicator::boss);
    a_fields.Add("offset", &BossIndicator::offset);
}

void BossIndicator::OnStart()
{
    if (const engine::Node* target = boss.Get())
    {
        bossHeath = target->GetComponent<Vesk_Health>();
    }
}

void BossIndicator::OnUpdate()
{
    const Vesk_Health* health = bossHeath.Get();
    if (health == nullptr)
    {
        return;
    }
    // Tested before the camera and image lookups, so the marker is hidden even when there is no
    // main camera.
    if (health->Subdued || !health->Alive)
    {
        DisableIndicator();
        return;
    }
    const engine::Camera* camera = engine::Camera::Main(GetWorld());
    engine::Image* image = indicator.Get();
    const engine::Node* target = boss.Get();
    if (camera == nullptr || image == nullptr || target == nullptr)
    {
        return;
    }
    engine::Vec3 anchor = target->Position();
    // The raise is along world y: a boss at y = 1 with offset 2 is marked at y = 3.
    anchor.y += offset;
    image->SetPosition(camera->WorldToScreenPoint(anchor));
}

void BossIndicator::DisableIndicator()
{
    if (engine::Image* image = indicator.Get())
    {
        image->GetNode().SetActive(false);
    }
}
