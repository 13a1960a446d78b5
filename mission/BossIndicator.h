#pragma once
// The on-screen marker that follows the boss until the boss is down.
//
// Before the first frame: bossHeath = the Vesk_Health on boss. Each frame: when the boss is
// Subdued or not Alive, DisableIndicator() and nothing more (nothing enables it again);
// otherwise the indicator image is put at the main camera's screen point of the boss's position
// raised by offset metres (pixels, the depth as z; a point behind the camera is mirrored, as
// the projection gives it). Without a boss health or a main camera the marker stays as it is.
// DisableIndicator(): deactivates the indicator image's node.
//
// Authored fields: indicator (Image), boss (node), offset (metres, 0). Main thread only.

#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Image;
}  // namespace engine
class Vesk_Health;

class BossIndicator : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnStart() override;
    void OnUpdate() override;

    void DisableIndicator();

    engine::Handle<engine::Image> indicator;
    engine::Handle<engine::Node> boss;
    float offset = 0.0f;
    engine::Handle<Vesk_Health> bossHeath;
};
