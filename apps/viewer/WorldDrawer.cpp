/*
 * Turns the contents of a world into simple shapes for the GL renderer. Draw lays the grid, then
 * walks the colliders, renderers, lights and animation components in turn, and the helpers above
 * it choose each shape's size and colour. Skeletons go through two scratch arrays, from local pose
 * to model space to world positions, before DrawSkeleton links the joints. The static skeleton
 * methods use no drawer state, so a pose from elsewhere can be drawn with them too.
 */
#include "apps/viewer/WorldDrawer.h"

#include <algorithm>
#include <cmath>

#include "apps/viewer/GlRenderer.h"
#include "engine/animation/AnimationComponent.h"
#include "engine/animation/Skeleton.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace orvoviewer
{

namespace
{
constexpr float k_boneRadius = 0.035f;
constexpr float k_jointRadius = 0.045f;
constexpr float k_gridHalfSize = 30.0f;
constexpr float k_gridHeight = 0.004f;  // just above the floor's top, so the lines are not buried

engine::Color Scaled(const engine::Color& a_c, float a_s)
{
    // Alpha is left alone, so a dimmed colour stays as opaque as it was.
    return {a_c.r * a_s, a_c.g * a_s, a_c.b * a_s, a_c.a};
}

// The colour a renderer is drawn in, and whether it glows (see the header).
engine::Color RendererColour(const engine::Renderer& a_renderer, bool& a_emissive)
{
    a_emissive = false;
    constexpr std::size_t k_lens = 1;
    // Slot 1 exists only from two materials up. If that slot is empty, the code falls through to
    // the body material in slot 0.
    if (a_renderer.MaterialCount() > k_lens)
    {
        if (const std::shared_ptr<engine::Material> lens = a_renderer.GetSharedMaterial(k_lens))
        {
            if (lens->IsKeywordEnabled("_EMISSION"))
            {
                a_emissive = true;
                // The glow colour is looked for in a fixed order: the emission map's colour, then
                // "_EmissionColor" if the material has one, then plain "_Color".
                if (const std::shared_ptr<engine::Texture> glow = lens->GetTexture("_EmissionMap"))
                {
                    return glow->GetColor();
                }
                return lens->HasColor("_EmissionColor") ? lens->GetColor("_EmissionColor") : lens->GetColor("_Color");
            }
            // An unlit lens keeps its hue at 22 percent brightness: a red of 1.0 becomes 0.22, so
            // a dark lamp can still be told from its neighbours.
            return Scaled(lens->GetColor("_Color"), 0.22f);
        }
    }
    if (const std::shared_ptr<engine::Material> body = a_renderer.GetSharedMaterial(0))
    {
        if (body->IsKeywordEnabled("_EMISSION"))
        {
            // Glow is set even without an emission map; the body is then drawn glowing in its
            // "_Color" from the return below.
            a_emissive = true;
            if (const std::shared_ptr<engine::Texture> glow = body->GetTexture("_EmissionMap"))
            {
                return glow->GetColor();
            }
        }
        return body->GetColor("_Color");
    }
    return WorldColours::k_collider;
}

void DrawRenderer(GlRenderer& a_r, const engine::Renderer& a_renderer)
{
    const engine::Node& node = a_renderer.GetNode();
    // The renderer's size is in the node's local units, so the node's accumulated scale is applied
    // once here and every shape below works in world units.
    const engine::Vec3 size = engine::Scale(a_renderer.m_size, node.LossyScale());
    bool emissive = false;
    const engine::Color colour = RendererColour(a_renderer, emissive);
    const engine::Vec3 centre = node.Position();
    if (a_renderer.m_mesh == "Sphere")
    {
        // A sphere has a single radius, so uneven scaling takes the largest side: a size of (1, 2,
        // 1) gives radius 1.
        a_r.Sphere(centre, 0.5f * std::max({size.x, size.y, size.z}), colour, emissive);
    }
    else if (a_renderer.m_mesh == "Capsule" || a_renderer.m_mesh == "Cylinder")
    {
        const float radius = 0.5f * std::max(size.x, size.z);
        // The half length reaches to the centre of a capsule's round cap, but to the flat end of a
        // cylinder. For a size of (0.6, 1.8, 0.6) the radius is 0.3, and half is 0.6 for a capsule
        // and 0.9 for a cylinder. A capsule shorter than its own width gets 0, which puts both
        // ends at the centre.
        const float half = a_renderer.m_mesh == "Capsule" ? std::max(0.0f, 0.5f * size.y - radius) : 0.5f * size.y;
        const engine::Vec3 axis = node.Rotation() * engine::Vec3(0.0f, half, 0.0f);
        if (a_renderer.m_mesh == "Capsule")
        {
            a_r.Capsule(centre - axis, centre + axis, radius, colour);
        }
        else
        {
            a_r.Cylinder(centre - axis, centre + axis, radius, colour);
        }
    }
    else
    {
        // Any other mesh name also ends up here and is shown as a box of the renderer's size.
        a_r.Box(Mat4::Trs(centre, node.Rotation(), size), colour, emissive);
    }
}

// Whether a_point lies inside the capsule of a_g (a capsule shape).
bool InsideCapsule(const engine::ColliderGeometry& a_g, const engine::Vec3& a_point)
{
    // The test finds the nearest point on the capsule's inner segment and compares its distance
    // with the radius. With height 1.8 and radius 0.3 the segment runs 0.6 each way from the
    // centre, so a point 0.8 up the axis is clamped to 0.6, lies 0.2 away and counts as inside. A
    // point exactly on the surface is outside.
    const float half = std::max(0.0f, 0.5f * a_g.height - a_g.radius);
    const engine::Vec3 axis = a_g.rotation * engine::Vec3(0.0f, 1.0f, 0.0f);
    const float along = std::clamp(engine::Dot(a_point - a_g.position, axis), -half, half);
    return engine::Distance(a_point, a_g.position + axis * along) < a_g.radius;
}

void DrawCollider(GlRenderer& a_r, const engine::Collider& a_collider, const engine::Vec3& a_eye)
{
    const engine::ColliderGeometry g = a_collider.Geometry();
    const bool controller = dynamic_cast<const engine::CapsuleController*>(&a_collider) != nullptr;
    // A camera inside a character's capsule (a close camera rig) would see the world through it.
    if (controller && InsideCapsule(g, a_eye))
    {
        return;
    }
    // The order of the tests decides: a controller stays green even if it is also a trigger, and a
    // trigger box at ground level stays yellow. A box counts as floor when its top is at most 0.01
    // above zero, for example centre -0.5 with half height 0.5.
    const engine::Color colour = controller             ? WorldColours::k_controller
                                 : a_collider.IsTrigger() ? WorldColours::k_trigger
                                 : g.shape == engine::EColliderShape::Box && g.position.y + g.halfExtents.y <= 0.01f
                                     ? WorldColours::k_floor
                                     : WorldColours::k_collider;
    switch (g.shape)
    {
    case engine::EColliderShape::Box:
        // The collider stores half extents, while the box is drawn from its full size, hence the
        // doubling.
        a_r.Box(Mat4::Trs(g.position, g.rotation, g.halfExtents * 2.0f), colour);
        break;
    case engine::EColliderShape::Sphere:
        a_r.Sphere(g.position, g.radius, colour);
        break;
    case engine::EColliderShape::Capsule:
    {
        const float half = std::max(0.0f, 0.5f * g.height - g.radius);
        const engine::Vec3 axis = g.rotation * engine::Vec3(0.0f, half, 0.0f);
        a_r.Capsule(g.position - axis, g.position + axis, g.radius, colour);
        break;
    }
    default:
        break;  // meshes: not drawn
    }
}
}  // namespace

std::vector<std::uint8_t> WorldDrawer::BodyJoints(const engine::Skeleton& a_skeleton)
{
    const int count = a_skeleton.JointCount();
    const int root = a_skeleton.RootMotionJoint();
    // Without a root-motion joint (a negative index) every entry starts at 1 and the loop changes
    // nothing.
    std::vector<std::uint8_t> body(static_cast<std::size_t>(count), root < 0 ? 1 : 0);
    for (int j = std::max(0, root); j < count; ++j)
    {
        // Parents come before children, so one pass marks the subtree.
        const int parent = a_skeleton.JointAt(j).parent;
        // With parents {-1, 0, 1, 1} and root joint 1 the result is {0, 1, 1, 1}. Joints before
        // the root keep 0, and so does a later joint that hangs from one of them rather than from
        // the root.
        if (j == root || (parent >= 0 && body[static_cast<std::size_t>(parent)] != 0))
        {
            body[static_cast<std::size_t>(j)] = 1;
        }
    }
    return body;
}

void WorldDrawer::DrawSkeleton(GlRenderer& a_r, const engine::Skeleton& a_skeleton,
                               std::span<const engine::Vec3> a_worldJoints, std::span<const std::uint8_t> a_body,
                               const engine::Color& a_boneColour)
{
    // The shortest of the three lengths bounds the loop, so arrays that do not match the skeleton
    // are cut short instead of being read past their end.
    const std::size_t count = std::min({a_worldJoints.size(), a_body.size(),
                                        static_cast<std::size_t>(a_skeleton.JointCount())});
    for (std::size_t j = 0; j < count; ++j)
    {
        if (a_body[j] == 0)
        {
            continue;
        }
        a_r.Sphere(a_worldJoints[j], k_jointRadius, WorldColours::k_joint);
        const int parent = a_skeleton.JointAt(static_cast<int>(j)).parent;
        // The topmost drawn joint gets a sphere but no bone, because its parent is missing or left
        // out.
        if (parent >= 0 && static_cast<std::size_t>(parent) < count && a_body[static_cast<std::size_t>(parent)] != 0)
        {
            // A cylinder: the joint spheres, wider than the bone, cap it.
            a_r.Cylinder(a_worldJoints[static_cast<std::size_t>(parent)], a_worldJoints[j], k_boneRadius, a_boneColour);
        }
    }
}

void WorldDrawer::DrawGrid(GlRenderer& a_r, const engine::Vec3& a_centre)
{
    // Rounding the centre keeps the lines on whole metres, so the grid appears fixed to the ground
    // while the target moves. A target at x 12.4 gives lines from -18 to 42.
    const float cx = std::round(a_centre.x);
    const float cz = std::round(a_centre.z);
    const int lines = static_cast<int>(k_gridHalfSize);
    for (int i = -lines; i <= lines; ++i)
    {
        const float x = cx + static_cast<float>(i);
        const float z = cz + static_cast<float>(i);
        // The brightness follows the world coordinate and not the loop index, so the bright lines
        // stay at multiples of 5 when the centre moves. A remainder of 0 holds for negative
        // multiples as well.
        const engine::Color& cxColour =
            static_cast<int>(x) % 5 == 0 ? WorldColours::k_gridMajor : WorldColours::k_gridMinor;
        const engine::Color& czColour =
            static_cast<int>(z) % 5 == 0 ? WorldColours::k_gridMajor : WorldColours::k_gridMinor;
        a_r.Line({x, k_gridHeight, cz - k_gridHalfSize}, {x, k_gridHeight, cz + k_gridHalfSize}, cxColour);
        a_r.Line({cx - k_gridHalfSize, k_gridHeight, z}, {cx + k_gridHalfSize, k_gridHeight, z}, czColour);
    }
}

void WorldDrawer::Draw(GlRenderer& a_r, const engine::World& a_world, const engine::Vec3& a_gridCentre,
                       const engine::Vec3& a_eye, const engine::AnimationComponent* a_highlight, bool a_hideHighlight)
{
    DrawGrid(a_r, a_gridCentre);
    for (const engine::Collider* collider : a_world.FindAll<engine::Collider>())
    {
        // A node drawn by its renderer shows that; its collider would only fight it for depth.
        const engine::Renderer* look = collider->GetNode().GetComponent<engine::Renderer>();
        const bool controller = dynamic_cast<const engine::CapsuleController*>(collider) != nullptr;
        // Character controllers are drawn even where a renderer shows the node, so that their
        // capsule can be seen around it. A disabled renderer does not hide the collider.
        if (collider->IsEnabled() && (controller || look == nullptr || !look->IsEnabled()))
        {
            DrawCollider(a_r, *collider, a_eye);
        }
    }
    for (const engine::Renderer* renderer : a_world.FindAll<engine::Renderer>())
    {
        if (renderer->IsEnabled())
        {
            DrawRenderer(a_r, *renderer);
        }
    }
    for (const engine::Light* light : a_world.FindAll<engine::Light>())
    {
        // A directional light shines the same everywhere, so its position would mean nothing as a
        // marker.
        if (light->IsLit() && light->m_type != engine::ELightType::Directional)
        {
            a_r.Sphere(light->GetNode().Position(), 0.12f, light->m_color, true);
        }
    }
    for (const engine::AnimationComponent* animation : a_world.FindAll<engine::AnimationComponent>())
    {
        const engine::Skeleton* skeleton = animation->GetSkeleton();
        const std::span<const engine::Transform> pose = animation->Pose();
        // A pose whose length differs from the joint count, such as one that is still empty,
        // cannot be matched to the skeleton and is skipped. The highlighted component is skipped
        // only when the caller asked to hide it.
        if (skeleton == nullptr || pose.size() != static_cast<std::size_t>(skeleton->JointCount()) ||
            (a_hideHighlight && animation == a_highlight))
        {
            continue;
        }
        // Both arrays are members so that their memory is reused from one character and frame to
        // the next; their contents mean nothing between passes.
        m_model.resize(pose.size());
        skeleton->LocalToModel(pose, m_model);
        m_joints.resize(pose.size());
        const engine::Node& node = animation->GetNode();
        for (std::size_t j = 0; j < pose.size(); ++j)
        {
            // Only joint positions are needed for a stick figure, so the model-space rotation is
            // dropped and the node places the point in the world.
            m_joints[j] = node.TransformPoint(m_model[j].translation);
        }
        DrawSkeleton(a_r, *skeleton, m_joints, BodyJoints(*skeleton),
                     animation == a_highlight ? WorldColours::k_bone : WorldColours::k_otherBone);
    }
}

}  // namespace orvoviewer
