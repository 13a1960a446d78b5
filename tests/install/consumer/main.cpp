// Uses the installed libraries as another project would: steps an engine world and reads a
// database through the runtime's reader.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "animation/records/DatabaseFile.h"
#include "engine/scene/World.h"

int main()
{
    engine::World world;
    world.CreateNode("Consumer");
    world.Step(1.0f / 60.0f);
    const std::vector<std::uint8_t> notADatabase(64, 0);
    std::string why;
    const bool parsed = Orvo::DatabaseFile::Parse(notADatabase, "zeros", why).has_value();
    if (world.GetTime().FrameCount() != 1 || parsed || why.empty())
    {
        std::printf("consumer: unexpected results\n");
        return 1;
    }
    std::printf("consumer: ok (%s)\n", why.c_str());
    return 0;
}
