#pragma once
// A world with a screen, scripted input and the UI system, and builders for UI trees in code.

#include <string>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInputDevice.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIElement.h"
#include "engine/ui/UISystem.h"

namespace engine::uitest
{

struct UIScene
{
    World world;
    Display display{world, {800.0f, 600.0f}};
    Input input{world};
    ScriptedInputDevice device;
    UISystem ui{world};

    UIScene() { input.SetDevice(&device); }

    // A constant-pixel-size canvas over the whole screen (one unit = one pixel).
    Node& AddCanvas(const std::string& a_name, int a_sortingOrder = 0)
    {
        Node& node = world.CreateNode(a_name);
        auto& canvas = node.AddComponent<Canvas>();
        canvas.m_scaleMode = ECanvasScaleMode::ConstantPixelSize;
        canvas.m_sortingOrder = a_sortingOrder;
        return node;
    }

    // An element of kind T anchored at the parent's bottom-left corner with its own bottom-left
    // corner at a_min and the size a_size (units).
    template <class T = UIElement>
    T& Add(Node& a_parent, const std::string& a_name, Vec2 a_min, Vec2 a_size, bool a_raycastTarget = true)
    {
        Node& node = world.CreateNode(a_name, &a_parent);
        auto& element = node.AddComponent<T>();
        element.m_anchorMin = element.m_anchorMax = element.m_pivot = Vec2::Zero();
        element.m_anchoredPosition = a_min;
        element.m_sizeDelta = a_size;
        element.m_raycastTarget = a_raycastTarget;
        return element;
    }
};

}  // namespace engine::uitest
