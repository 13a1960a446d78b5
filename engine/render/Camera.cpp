/*
 * Converts between world and screen points for a camera node and keeps the registry of enabled
 * cameras that Main searches. The projections go through the node's local frame and coordinates
 * running from -1 to 1 across the screen. They share PixelSize and HalfHeightAtUnitDepth, so they
 * agree on one view volume. Only the node's position and rotation enter, not its scale.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/core/Mathf.h"
#include "engine/render/Display.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"

namespace engine
{
namespace
{
constexpr float k_minDepth = 1e-6f;

// Each list keeps the order of enabling, which decides Main when several cameras carry the tag.
// The pointers are raw, so a camera must pass through OnDisable before it is destroyed.
std::map<const World*, std::vector<Camera*>>& Enabled()
{
    static std::map<const World*, std::vector<Camera*>> s_enabled;
    return s_enabled;
}
}  // namespace

void Camera::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_fieldOfView", &Camera::m_fieldOfView);
    a_fields.Add("m_nearClipPlane", &Camera::m_nearClipPlane);
    a_fields.Add("m_farClipPlane", &Camera::m_farClipPlane);
}

Camera* Camera::Main(const World& a_world)
{
    const auto it = Enabled().find(&a_world);
    if (it == Enabled().end())
    {
        return nullptr;
    }
    for (Camera* camera : it->second)
    {
        if (camera->GetNode().CompareTag("MainCamera"))
        {
            return camera;
        }
    }
    return nullptr;
}

void Camera::OnEnable()
{
    Enabled()[&GetWorld()].push_back(this);
}

void Camera::OnDisable()
{
    auto it = Enabled().find(&GetWorld());
    if (it != Enabled().end())
    {
        std::erase(it->second, this);
        // Dropping the empty list keeps the address of a finished World from lingering as a key
        // that a later World could match.
        if (it->second.empty())
        {
            Enabled().erase(it);
        }
    }
}

Vec2 Camera::PixelSize() const
{
    return Display::ScreenSize(GetWorld());
}

float Camera::Aspect() const
{
    const Vec2 size = PixelSize();
    return size.x / size.y;
}

float Camera::HalfHeightAtUnitDepth() const
{
    // An authored 0 or 180 degrees has no projection; NaN falls back to the default.
    const float fov = std::isnan(m_fieldOfView) ? 60.0f : Clamp(m_fieldOfView, 1e-3f, 179.0f);
    // Half the view height one metre ahead: 60 degrees gives tan(30), about 0.577.
    return std::tan(fov * 0.5f * k_deg2Rad);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& a_world) const
{
    const Node& node = GetNode();
    const Vec3 local = node.Rotation().Inverse() * (a_world - node.Position());
    const float depth = local.z;
    // Only the divisor is kept away from zero; the returned z is the true depth. Its sign is
    // preserved, so a point just behind the camera still comes out mirrored.
    const float divisor = std::fabs(depth) < k_minDepth ? (depth < 0.0f ? -k_minDepth : k_minDepth) : depth;
    const float halfHeight = HalfHeightAtUnitDepth();
    const Vec2 size = PixelSize();
    const float ndcX = local.x / (divisor * halfHeight * Aspect());
    const float ndcY = local.y / (divisor * halfHeight);
    // Maps -1..1 to pixels: ndcX 0.5 on a screen 800 wide gives 1.5 * 0.5 * 800 = 600.
    return {(ndcX + 1.0f) * 0.5f * size.x, (ndcY + 1.0f) * 0.5f * size.y, depth};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& a_screen) const
{
    const Vec2 size = PixelSize();
    const float halfHeight = HalfHeightAtUnitDepth();
    const float ndcX = a_screen.x / size.x * 2.0f - 1.0f;
    const float ndcY = a_screen.y / size.y * 2.0f - 1.0f;
    const float depth = a_screen.z;
    // Multiplying by depth undoes the division in WorldToScreenPoint. At depth 0 every screen
    // point yields the camera's position.
    const Vec3 local{ndcX * halfHeight * Aspect() * depth, ndcY * halfHeight * depth, depth};
    const Node& node = GetNode();
    return node.Position() + node.Rotation() * local;
}

Ray Camera::ScreenPointToRay(const Vec3& a_screen) const
{
    const Vec2 size = PixelSize();
    const float halfHeight = HalfHeightAtUnitDepth();
    const float ndcX = a_screen.x / size.x * 2.0f - 1.0f;
    const float ndcY = a_screen.y / size.y * 2.0f - 1.0f;
    const Vec3 localDirection = Vec3{ndcX * halfHeight * Aspect(), ndcY * halfHeight, 1.0f}.Normalized();
    const Node& node = GetNode();
    const Vec3 direction = node.Rotation() * localDirection;
    // The ray starts where it crosses the near plane, as picking rays do.
    const float near = std::max(m_nearClipPlane, 0.0f);
    // Dividing by localDirection.z makes the start's depth, not its distance, equal near: with
    // near 0.3 and z 0.6 it moves 0.5 m. That z is above zero because the direction was built with
    // 1 there.
    return {node.Position() + direction * (near / localDirection.z), direction};
}

}  // namespace engine
