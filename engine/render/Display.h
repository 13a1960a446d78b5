#pragma once
// The screen a World draws to, and the global render settings: the screen size in pixels and
// the shadow draw distance.
//
// Screen space (cameras, UI, touches, the mouse): pixels, origin at the bottom-left corner of
// the screen, x to the right, y up.
//
// One Display per World, created by the app or test after the World and destroyed before it
// (like Input and PhysicsWorld); Display::Of finds it. A World without one reads the defaults
// (ScreenSize, ShadowDistance), so headless code that never draws needs none.
//
// Main thread only.

#include "engine/core/Vec2.h"

namespace engine
{

class World;

class Display
{
public:
    static constexpr Vec2 k_defaultScreenSize{1920.0f, 1080.0f};
    static constexpr float k_defaultShadowDistance = 150.0f;

    explicit Display(World& a_world, Vec2 a_screenSize = k_defaultScreenSize);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    static Display* Of(const World& a_world);

    // Pixels. A size with a side below 1 (or not finite) logs an error and is not taken.
    Vec2 GetScreenSize() const { return m_screenSize; }
    void SetScreenSize(Vec2 a_size);
    // Metres from the camera beyond which no shadows are drawn. Negative or NaN values log an
    // error and are not taken.
    float GetShadowDistance() const { return m_shadowDistance; }
    void SetShadowDistance(float a_metres);

    // The Display's values, or the defaults for a World without one.
    static Vec2 ScreenSize(const World& a_world);
    static float ShadowDistance(const World& a_world);
    // Sets the World's shadow distance; without a Display, logs one error.
    static void SetShadowDistance(const World& a_world, float a_metres);

private:
    World& m_world;
    bool m_registered = false;
    Vec2 m_screenSize;
    float m_shadowDistance = k_defaultShadowDistance;
};

}  // namespace engine
