/*
 * Routes look-axis reads through a process-wide map from World to provider, falling back to that
 * World's Input when no entry exists. Entries are keyed by address and stay until removed.
 */
#include "engine/input/FollowCameraInput.h"

#include <map>

#include "engine/input/Input.h"

namespace engine
{
namespace
{
struct Registration
{
    FollowCameraInput::AxisProvider provider;
    const void* owner = nullptr;
};

std::map<const World*, Registration>& Providers()
{
    static std::map<const World*, Registration> s_providers;
    return s_providers;
}
}  // namespace

void FollowCameraInput::SetAxisProvider(const World& a_world, AxisProvider a_provider, const void* a_owner)
{
    if (!a_provider)
    {
        Providers().erase(&a_world);
        return;
    }
    // Provider and owner are replaced together, so a previous owner can no longer clear the entry.
    Providers()[&a_world] = {std::move(a_provider), a_owner};
}

void FollowCameraInput::ClearAxisProvider(const World& a_world, const void* a_owner)
{
    const auto it = Providers().find(&a_world);
    // A null a_owner matches a provider registered with the default owner.
    if (it != Providers().end() && it->second.owner == a_owner)
    {
        Providers().erase(it);
    }
}

bool FollowCameraInput::HasAxisProvider(const World& a_world)
{
    return Providers().count(&a_world) != 0;
}

float FollowCameraInput::GetAxis(const World& a_world, const char* a_axisName)
{
    const auto it = Providers().find(&a_world);
    if (it != Providers().end())
    {
        return it->second.provider(a_axisName);
    }
    Input* input = Input::Of(a_world);
    // The null test comes first because converting a null pointer to a string_view is undefined.
    return input != nullptr && a_axisName != nullptr ? input->GetAxis(a_axisName) : 0.0f;
}

}  // namespace engine
