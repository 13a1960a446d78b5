/*
 * Keeps a process-wide table from World address to Display, through which the static calls find
 * the object that belongs to a World. The constructor enters the object in the table and the
 * destructor takes it out again. The static getters go through Of and fall back to the defaults
 * when it finds nothing. Both member setters refuse unusable values and leave the previous one in
 * place.
 */
#include "engine/render/Display.h"

#include <cmath>
#include <map>

#include "engine/core/Log.h"

namespace engine
{
namespace
{
std::map<const World*, Display*>& Registry()
{
    static std::map<const World*, Display*> s_registry;
    return s_registry;
}
}  // namespace

Display::Display(World& a_world, Vec2 a_screenSize) : m_world(a_world), m_screenSize(k_defaultScreenSize)
{
    // m_screenSize already holds the default, so a refused size still leaves a usable one: 0 x
    // 1080 logs an error and yields 1920 x 1080.
    SetScreenSize(a_screenSize);
    auto& registry = Registry();
    if (registry.count(&a_world) != 0)
    {
        Log::Error("Display: this World already has a Display; the new one is not attached");
        return;
    }
    registry[&a_world] = this;
    m_registered = true;
}

Display::~Display()
{
    // A second Display for the same World was never entered; erasing regardless would remove the
    // first one's entry.
    if (m_registered)
    {
        Registry().erase(&m_world);
    }
}

Display* Display::Of(const World& a_world)
{
    auto& registry = Registry();
    const auto it = registry.find(&a_world);
    return it == registry.end() ? nullptr : it->second;
}

void Display::SetScreenSize(Vec2 a_size)
{
    // Projections divide by the size; a degenerate screen would turn every point into NaN.
    if (!(a_size.x >= 1.0f && a_size.y >= 1.0f && std::isfinite(a_size.x) && std::isfinite(a_size.y)))
    {
        Log::Error(Str("Display: screen size ", a_size.x, " x ", a_size.y, " is not a screen"));
        return;
    }
    m_screenSize = a_size;
}

void Display::SetShadowDistance(float a_metres)
{
    // The negated comparison also catches NaN, for which >= is false; 0 passes.
    if (!(a_metres >= 0.0f))
    {
        Log::Error(Str("Display: shadow distance must not be negative, got ", a_metres));
        return;
    }
    m_shadowDistance = a_metres;
}

Vec2 Display::ScreenSize(const World& a_world)
{
    const Display* display = Of(a_world);
    return display != nullptr ? display->m_screenSize : k_defaultScreenSize;
}

float Display::ShadowDistance(const World& a_world)
{
    const Display* display = Of(a_world);
    return display != nullptr ? display->m_shadowDistance : k_defaultShadowDistance;
}

void Display::SetShadowDistance(const World& a_world, float a_metres)
{
    Display* display = Of(a_world);
    if (display == nullptr)
    {
        Log::Error("Display: this World has no Display to set the shadow distance of");
        return;
    }
    display->SetShadowDistance(a_metres);
}

}  // namespace engine
