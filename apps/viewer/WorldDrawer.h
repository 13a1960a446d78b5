#pragma once
// Draws what an engine World holds, as the viewer shows it:
//   floor grid       1 m lines, every 5th brighter, around the camera's target;
//   colliders        boxes, spheres and capsules in stone grey (triggers translucent yellow), on
//                    nodes that no enabled renderer draws; mesh colliders are not drawn;
//   renderers        their mesh ("Box", "Sphere", "Capsule", "Cylinder") in the first slot's
//                    "_Color"; a renderer with a lens slot (slot 1, as lamps have) is drawn in
//                    the lens: glowing in its emission colour while "_EMISSION" is on, dark off;
//   lights           a small glowing sphere in the light's colour while lit;
//   capsule controllers  a translucent green capsule (not the one the camera is inside);
//   characters       every animation component with a skeleton, as a stick figure: a bone
//                    from each joint to its parent (the joints above the root-motion joint,
//                    which carry the extracted root, are left out) and a sphere per joint.
// Every shape is one draw call: a crowd of skeletons costs two per joint.
// Main (GL) thread only; reads the world, changes nothing.

#include <span>
#include <vector>

#include "engine/animation/Transform.h"
#include "engine/core/Vec3.h"
#include "engine/render/Color.h"

namespace engine
{
class AnimationComponent;
class Skeleton;
class World;
}  // namespace engine

namespace orvoviewer
{

class GlRenderer;

struct WorldColours
{
    static constexpr engine::Color k_background{0.16f, 0.17f, 0.20f, 1.0f};
    static constexpr engine::Color k_gridMinor{0.34f, 0.36f, 0.40f, 1.0f};
    static constexpr engine::Color k_gridMajor{0.55f, 0.58f, 0.62f, 1.0f};
    static constexpr engine::Color k_floor{0.24f, 0.25f, 0.27f, 1.0f};
    static constexpr engine::Color k_collider{0.62f, 0.60f, 0.56f, 1.0f};
    static constexpr engine::Color k_trigger{0.95f, 0.85f, 0.20f, 0.07f};
    static constexpr engine::Color k_controller{0.30f, 0.85f, 0.45f, 0.13f};
    static constexpr engine::Color k_bone{0.95f, 0.55f, 0.15f, 1.0f};  // the inspected character
    static constexpr engine::Color k_otherBone{0.55f, 0.70f, 0.90f, 1.0f};
    static constexpr engine::Color k_joint{0.98f, 0.92f, 0.80f, 1.0f};
};

class WorldDrawer
{
public:
    // a_highlight: the animation component drawn in the inspected character's colour (may be
    // null); a_hideHighlight leaves its skeleton out (a recorded pose is drawn instead).
    // a_eye: the camera's world position.
    void Draw(GlRenderer& a_renderer, const engine::World& a_world, const engine::Vec3& a_gridCentre,
              const engine::Vec3& a_eye, const engine::AnimationComponent* a_highlight, bool a_hideHighlight = false);

    // A stick figure from world joint positions (a_body[j] 0 leaves joint j and its bone out).
    static void DrawSkeleton(GlRenderer& a_renderer, const engine::Skeleton& a_skeleton,
                             std::span<const engine::Vec3> a_worldJoints, std::span<const std::uint8_t> a_body,
                             const engine::Color& a_boneColour);
    // Per joint: 1 for the root-motion joint and below it (or every joint without one).
    static std::vector<std::uint8_t> BodyJoints(const engine::Skeleton& a_skeleton);

private:
    void DrawGrid(GlRenderer& a_renderer, const engine::Vec3& a_centre);

    std::vector<engine::Transform> m_model;
    std::vector<engine::Vec3> m_joints;
};

}  // namespace orvoviewer
