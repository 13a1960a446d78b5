// A press read from a trigger's stay hook (code that acts "while a collider stays" when a
// button goes down) is acted on once, whatever the number of physics steps in the frame.

#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/SphereCollider.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine::test
{
namespace
{

class Door : public Component
{
public:
    int opened = 0;
    void OnTriggerStay(Collider&) override
    {
        if (Input::Of(GetWorld())->GetButtonDown("Interact"))
        {
            ++opened;
        }
    }
};

TEST(InputWithPhysics, TriggerStayActsOncePerPress)
{
    for (const float frameDelta : {0.01f, 0.02f, 0.04f, 0.06f})
    {
        SCOPED_TRACE(frameDelta);
        World world;
        PhysicsWorld physics(world);
        Input input(world);
        ScriptedInputDevice device;
        input.SetDevice(&device);
        world.SetPhysicsDelta(0.02f);
        Node& doorNode = world.CreateNode("Door");
        auto& volume = doorNode.AddComponent<BoxCollider>();
        volume.SetSize({2, 2, 2});
        volume.SetTrigger(true);
        Door& door = doorNode.AddComponent<Door>();
        world.CreateNode("Player").AddComponent<SphereCollider>();
        device.Press("Interact", 3, 5);
        device.Press("Interact", 9, 10);
        for (int frame = 0; frame < 16; ++frame)
        {
            world.Step(frameDelta);
        }
        EXPECT_EQ(door.opened, 2);
    }
}

}  // namespace
}  // namespace engine::test
