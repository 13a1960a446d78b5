// The UI model: layout by anchors, pivot, size, scale and canvas scaling; screen positions;
// ray casts through overlapping elements, canvases, groups and inactive subtrees.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UITestKit.h"

namespace engine::uitest
{
namespace
{

// Checks where UI elements land on the screen, which of them a point hits, and how groups and a
// slider work out their values. The tests build canvases and elements in a UIScene, change their
// fields directly and read the results back without stepping a frame, so layout, hits and group
// values have to reflect the current fields at the moment they are asked for. HitNames reduces a
// ray cast to node names in hit order, topmost first, and ExpectRect compares the corners of a
// rectangle. Screen coordinates are in pixels, with y growing upwards.
std::vector<std::string> HitNames(const World& a_world, Vec2 a_point)
{
    std::vector<UIRaycastHit> hits;
    UISystem::RaycastAll(a_world, a_point, hits);
    std::vector<std::string> names;
    for (const UIRaycastHit& hit : hits)
    {
        names.push_back(hit.node->Name());
    }
    return names;
}

void ExpectRect(const UIRect& a_rect, Vec2 a_min, Vec2 a_max)
{
    // The comparison allows a few units in the last place, since the corners come out of anchor,
    // pivot and scale arithmetic.
    EXPECT_FLOAT_EQ(a_rect.min.x, a_min.x);
    EXPECT_FLOAT_EQ(a_rect.min.y, a_min.y);
    EXPECT_FLOAT_EQ(a_rect.max.x, a_max.x);
    EXPECT_FLOAT_EQ(a_rect.max.y, a_max.y);
}

TEST(UILayout, AnchorsPivotSizeAndScaleGiveTheScreenRectangle)
{
    // The size is added to the span between the anchors: with equal anchors it is the element's
    // own size, with stretched anchors a negative size leaves a margin. The anchored position
    // moves the pivot away from its anchor point, and the scale acts about the pivot.
    struct Case
    {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, anchored, size;
        Vec3 scale;
        Vec2 expectMin, expectMax;
    };
    // Parent: a 400 x 200 panel at (100, 50) on an 800 x 600 screen, one unit per pixel.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 20}, {1, 1, 1}, {280, 140}, {320, 160}},
        {"top-right corner, pivot top-right", {1, 1}, {1, 1}, {1, 1}, {-10, -5}, {40, 20}, {1, 1, 1}, {450, 225},
         {490, 245}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {1, 1, 1}, {110, 55}, {490, 245}},
        {"scaled about a bottom-left pivot", {0, 0}, {0, 0}, {0, 0}, {10, 10}, {40, 20}, {2, 0.5f, 1}, {110, 60},
         {190, 70}},
    };
    // In the first case the anchor point is (100 + 200, 50 + 100) = (300, 150), and half of 40 x
    // 20 on each side gives (280, 140) to (320, 160). In the stretched case the size is 400 - 20
    // by 200 - 10, so 380 x 190 around the same centre gives (110, 55) to (490, 245). In the
    // scaled case the pivot stays at (110, 60) while the size becomes 80 x 10.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIScene scene;
        Node& canvas = scene.AddCanvas("Canvas");
        UIElement& panel = scene.Add(canvas, "Panel", {100, 50}, {400, 200});
        UIElement& element = scene.Add(panel.GetNode(), "Element", {0, 0}, {0, 0});
        // Anchors, pivot, position, size and scale are all overwritten, so the placement passed to
        // Add has no part in the result.
        element.m_anchorMin = c.anchorMin;
        element.m_anchorMax = c.anchorMax;
        element.m_pivot = c.pivot;
        element.m_anchoredPosition = c.anchored;
        element.m_sizeDelta = c.size;
        element.GetNode().SetLocalScale(c.scale);
        ExpectRect(element.ScreenRect(), c.expectMin, c.expectMax);
    }
}

TEST(UILayout, ScaleWithScreenSizeKeepsTheReferenceLayoutAndChildrenFollowTheirParentsScale)
{
    UIScene scene;
    scene.display.SetScreenSize({1600.0f, 1200.0f});
    Node& canvasNode = scene.world.CreateNode("Canvas");
    auto& canvas = canvasNode.AddComponent<Canvas>();  // reference 800 x 600, match width
    // The width ratio alone counts here: 1600 / 800 = 2.
    EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 2.0f);
    UIElement& panel = scene.Add(canvasNode, "Panel", {100, 50}, {200, 100});
    // Both offset and size are doubled: (100, 50) becomes (200, 100), and 200 x 100 units become
    // 400 x 200 pixels.
    ExpectRect(panel.ScreenRect(), {200, 100}, {600, 300});

    // A scaled parent scales its children's sizes and offsets.
    panel.GetNode().SetLocalScale({0.5f, 0.5f, 1.0f});
    UIElement& child = scene.Add(panel.GetNode(), "Child", {10, 10}, {20, 20});
    // The canvas factor 2 and the parent's 0.5 cancel out, so the child's 10 units of offset and
    // 20 of size are the same number of pixels, counted from the panel's corner at (200, 100).
    ExpectRect(child.ScreenRect(), {210, 110}, {230, 130});

    // Matching height on a wider screen: the factor follows the height ratio.
    scene.display.SetScreenSize({3200.0f, 1200.0f});
    canvas.m_matchWidthOrHeight = 1.0f;
    // The width ratio is now 4 and the height ratio 2; a match of 1 uses the height alone.
    EXPECT_FLOAT_EQ(canvas.ScaleFactor(), 2.0f);
    canvas.m_matchWidthOrHeight = 0.5f;
    // Half way, the two ratios are blended as a geometric mean, sqrt(4 * 2), about 2.83, and not
    // as the average 3.
    EXPECT_FLOAT_EQ(canvas.ScaleFactor(), std::sqrt(8.0f));
}

TEST(UILayout, SetPositionPutsThePivotOnTheScreenPointAndKeepsTheDepth)
{
    UIScene scene;
    scene.display.SetScreenSize({1600.0f, 1200.0f});
    Node& canvasNode = scene.world.CreateNode("Canvas");
    canvasNode.AddComponent<Canvas>();  // factor 2
    Node& node = scene.world.CreateNode("Prompt", &canvasNode);
    auto& prompt = node.AddComponent<UIElement>();  // centre anchors and pivot, 100 x 100 units
    prompt.SetPosition({1000.0f, 300.0f, -4.5f});
    const Vec3 position = prompt.Position();
    EXPECT_FLOAT_EQ(position.x, 1000.0f);
    EXPECT_FLOAT_EQ(position.y, 300.0f);
    EXPECT_FLOAT_EQ(position.z, -4.5f);
    // The anchored position is stored in canvas units from the anchor, here the screen centre
    // (800, 600), so the pixel distance is divided by the factor.
    EXPECT_FLOAT_EQ(prompt.m_anchoredPosition.x, 100.0f);  // (1000 - 800) / 2
    EXPECT_FLOAT_EQ(prompt.m_anchoredPosition.y, -150.0f);  // (300 - 600) / 2
    // 100 units at factor 2 are 200 pixels, so the rectangle reaches 100 pixels to each side of
    // the pivot.
    ExpectRect(prompt.ScreenRect(), {900, 200}, {1100, 400});
}

TEST(UIRaycast, OverlappingElementsComeTopFirstAndOnlyTargetsAreHit)
{
    UIScene scene;
    Node& canvas = scene.AddCanvas("Canvas");
    UIElement& back = scene.Add<Image>(canvas, "Back", {0, 0}, {400, 400});
    scene.Add<Image>(back.GetNode(), "BackChild", {50, 50}, {100, 100});
    scene.Add<Text>(canvas, "Front", {100, 100}, {100, 100});
    // Covers the whole screen and is added last, so it would head each list below if elements that
    // are not ray cast targets were reported.
    scene.Add(canvas, "Frame", {0, 0}, {800, 600}, /*raycastTarget*/ false);

    // A child lies above its parent, and a later sibling lies above an earlier one together with
    // that one's children.
    EXPECT_EQ(HitNames(scene.world, {120, 120}), (std::vector<std::string>{"Front", "BackChild", "Back"}));
    EXPECT_EQ(HitNames(scene.world, {60, 60}), (std::vector<std::string>{"BackChild", "Back"}));
    EXPECT_EQ(HitNames(scene.world, {400, 400}), (std::vector<std::string>{"Back"}));  // edge included
    EXPECT_TRUE(HitNames(scene.world, {401, 300}).empty());

    // A higher sorting order is on top whatever the creation order; a disabled canvas is not hit.
    Node& overlay = scene.AddCanvas("Overlay", 5);
    scene.Add<Image>(overlay, "Popup", {0, 0}, {800, 600});
    EXPECT_EQ(HitNames(scene.world, {60, 60}), (std::vector<std::string>{"Popup", "BackChild", "Back"}));
    // Only the Canvas component is disabled; its node stays active, yet the elements below it stop
    // being hit.
    overlay.GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(HitNames(scene.world, {60, 60}), (std::vector<std::string>{"BackChild", "Back"}));
}

TEST(UIRaycast, InactiveSubtreesDisabledGraphicsAndNonBlockingGroupsAreNotHit)
{
    UIScene scene;
    Node& canvas = scene.AddCanvas("Canvas");
    // Fills the screen behind the group, so each check also shows that the point still reaches
    // what lies underneath.
    scene.Add<Image>(canvas, "CameraArea", {0, 0}, {800, 600});
    // The group's own element is not a target, so the lists contain only the button inside it.
    UIElement& groupNode = scene.Add(canvas, "ButtonGroup", {0, 0}, {200, 200}, false);
    auto& group = groupNode.GetNode().AddComponent<CanvasGroup>();
    Image& button = scene.Add<Image>(groupNode.GetNode(), "Button", {0, 0}, {100, 100});
    const Vec2 onButton{50, 50};
    EXPECT_EQ(HitNames(scene.world, onButton), (std::vector<std::string>{"Button", "CameraArea"}));

    groupNode.GetNode().SetActive(false);
    EXPECT_EQ(HitNames(scene.world, onButton), (std::vector<std::string>{"CameraArea"}));
    groupNode.GetNode().SetActive(true);

    group.m_blocksRaycasts = false;
    EXPECT_EQ(HitNames(scene.world, onButton), (std::vector<std::string>{"CameraArea"}));
    // Blocking is switched back on so that the next check depends on alpha and interactability
    // alone.
    group.m_blocksRaycasts = true;

    // A transparent or non-interactable group is still hit (only blocking decides).
    group.m_alpha = 0.0f;
    group.m_interactable = false;
    EXPECT_EQ(HitNames(scene.world, onButton), (std::vector<std::string>{"Button", "CameraArea"}));

    button.SetEnabled(false);
    EXPECT_EQ(HitNames(scene.world, onButton), (std::vector<std::string>{"CameraArea"}));
}

TEST(UIGroups, AlphaMultipliesAndInteractableAndsDownToAnIgnoringGroup)
{
    UIScene scene;
    Node& canvas = scene.AddCanvas("Canvas");
    Node& outer = scene.world.CreateNode("Outer", &canvas);
    Node& inner = scene.world.CreateNode("Inner", &outer);
    Node& leaf = scene.world.CreateNode("Leaf", &inner);
    auto& outerGroup = outer.AddComponent<CanvasGroup>();
    auto& innerGroup = inner.AddComponent<CanvasGroup>();
    outerGroup.m_alpha = 0.5f;
    outerGroup.m_interactable = false;
    innerGroup.m_alpha = 0.5f;
    // The alphas of both groups multiply, 0.5 * 0.5, and a single non-interactable group above the
    // leaf is enough to make it non-interactable.
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.25f);
    EXPECT_FALSE(CanvasGroup::IsInteractable(leaf));
    innerGroup.m_ignoreParentGroups = true;
    // The inner group still counts itself but cuts off those above it, so only its own 0.5 remains
    // and the outer group's interactable flag no longer applies.
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.5f);
    EXPECT_TRUE(CanvasGroup::IsInteractable(leaf));
    innerGroup.SetEnabled(false);  // a disabled group counts for nothing
    // The same number as before from another source: the inner alpha and its ignore flag both drop
    // out, so this 0.5 is the outer group's. The interactable result, which turns false again,
    // tells the two cases apart.
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.5f);
    EXPECT_FALSE(CanvasGroup::IsInteractable(leaf));
}

TEST(UISlider, ValueIsClampedAndMovesTheFill)
{
    UIScene scene;
    Node& canvas = scene.AddCanvas("Canvas");
    UIElement& bar = scene.Add(canvas, "Bar", {0, 0}, {200, 20});
    UIElement& fill = scene.Add(bar.GetNode(), "Fill", {0, 0}, {0, 0});
    // The anchors now span the whole bar; the slider shows its value by moving the right anchor.
    fill.m_anchorMax = {1, 1};
    auto& slider = bar.GetNode().AddComponent<Slider>();
    slider.m_fillRect = &fill;
    std::vector<float> changes;
    slider.m_onValueChanged.Add([&](float a_value) { changes.push_back(a_value); });
    // The value does not change here, so nothing is notified; the list of changes starts with 25.
    slider.SetMaxValue(100.0f);
    slider.SetValue(25.0f);
    // The fill is the value's share of the range, 25 / 100.
    EXPECT_FLOAT_EQ(fill.m_anchorMax.x, 0.25f);
    slider.SetValue(250.0f);
    EXPECT_FLOAT_EQ(slider.Value(), 100.0f);
    slider.SetValue(100.0f);  // unchanged: no notification
    // Lowering the maximum below the current value pulls the value down from 100 to 50, and that
    // counts as a change and is notified.
    slider.SetMaxValue(50.0f);
    EXPECT_FLOAT_EQ(slider.Value(), 50.0f);
    EXPECT_EQ(changes, (std::vector<float>{25.0f, 100.0f, 50.0f}));
}

}  // namespace
}  // namespace engine::uitest
