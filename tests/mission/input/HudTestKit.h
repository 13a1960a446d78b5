#pragma once
// A HUD for the touch-input tests: an 800 x 600 screen with a camera drag area on the right
// half (tagged "CameraControl", with FixedTouch), touch buttons on the left bound to
// MobileInputKeys.OnClickButton, the camera finger tracker and a follow camera.

#include <gtest/gtest.h>

#include <string>

#include "engine/input/FollowCamera.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/UISystem.h"
#include "mission/input/FixedTouch.h"
#include "mission/input/LimitCameraRotation.h"
#include "mission/input/MobileInputKeys.h"

namespace missiontest
{

inline constexpr float k_frame = 1.0f / 50.0f;  // one physics step per frame

struct Hud
{
    engine::World world;
    engine::Display display{world, {800.0f, 600.0f}};
    engine::Input input{world};
    engine::ScriptedInputDevice device;
    engine::UISystem ui{world};
    engine::PhysicsWorld physics{world};
    MobileInputKeys* keys = nullptr;
    LimitCameraRotation* look = nullptr;
    FixedTouch* area = nullptr;
    engine::FollowCamera* camera = nullptr;
    engine::Node* canvas = nullptr;

    Hud()
    {
        world.SetPhysicsDelta(k_frame);
        input.SetDevice(&device);
        engine::Node& manager = world.CreateNode("HUD");
        keys = &manager.AddComponent<MobileInputKeys>();
        look = &manager.AddComponent<LimitCameraRotation>();
        canvas = &world.CreateNode("Canvas");
        auto& c = canvas->AddComponent<engine::Canvas>();
        c.m_scaleMode = engine::ECanvasScaleMode::ConstantPixelSize;
        engine::Image& drag = AddImage("CameraArea", {400, 0}, {400, 600});
        drag.GetNode().SetTag("CameraControl");
        area = &drag.GetNode().AddComponent<FixedTouch>();
        // Buttons 0..6 in a column on the left, 80 px apart, each 60 x 60.
        for (int i = 0; i < 7; ++i)
        {
            engine::Image& image = AddImage("Button" + std::to_string(i), {20, 20.0f + 80.0f * i}, {60, 60});
            auto& button = image.GetNode().AddComponent<engine::Button>();
            button.m_onClick.push_back({&manager, "OnClickButton", i});
        }
        engine::Node& player = world.CreateNode("Player");
        engine::Node& cameraNode = world.CreateNode("FollowCamera");
        camera = &cameraNode.AddComponent<engine::FollowCamera>();
        camera->m_target = &player;
    }

    engine::Image& AddImage(const std::string& a_name, engine::Vec2 a_min, engine::Vec2 a_size)
    {
        engine::Node& node = world.CreateNode(a_name, canvas);
        auto& image = node.AddComponent<engine::Image>();
        image.m_anchorMin = image.m_anchorMax = image.m_pivot = engine::Vec2::Zero();
        image.m_anchoredPosition = a_min;
        image.m_sizeDelta = a_size;
        return image;
    }

    // The centre of touch button i.
    static engine::Vec2 ButtonPoint(int a_index) { return {50.0f, 50.0f + 80.0f * a_index}; }
};

}  // namespace missiontest
