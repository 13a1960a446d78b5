#pragma once
// The follow camera's look input: one axis provider per World that follow cameras poll for
// "Mouse X" and "Mouse Y" every frame (touch look areas register one). Without a provider the
// named input axis is read (Input.h), or 0 when the World has no Input.
//
// A provider is registered with an owner; ClearAxisProvider with that owner removes it (so a
// provider's component can remove its own registration without removing a newer one). A null
// axis name is passed to the provider as it is (the provider decides what it means); without a
// provider it reads 0.
//
// Main thread only.

#include <functional>

namespace engine
{

class World;

class FollowCameraInput
{
public:
    using AxisProvider = std::function<float(const char* a_axisName)>;

    // Replaces the World's provider (an empty function removes it).
    static void SetAxisProvider(const World& a_world, AxisProvider a_provider, const void* a_owner = nullptr);
    // Removes the provider if a_owner registered it.
    static void ClearAxisProvider(const World& a_world, const void* a_owner);
    static bool HasAxisProvider(const World& a_world);
    static float GetAxis(const World& a_world, const char* a_axisName);
};

}  // namespace engine
