/*
 * Looks for an obstacle or ledge ahead of a moving character and plays a matching vault event.
 * Between vaults, CanVault derives the look-ahead distance from body speed, and Detect casts
 * forward and down, measures the shape into a profile, picks a definition and starts its event.
 * During a vault, HandleCurrentVault steers gravity and collision until the event completes.
 * OnStart has to succeed first, since it derives the search limits and ray count shared by the
 * probes. m_advance carries over between updates, and a forward hit shortens it.
 */
#include "animation/gameplay/VaultDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "animation/core/OrvoAnimator.h"
#include "animation/records/EUserTags.h"
#include "animation/rootmotion/GenericControllerWrapper.h"
#include "animation/rootmotion/OrvoRootMotionApplicator.h"
#include "animation/trajectory/OrvoTrajectoryGenerator.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Node.h"

namespace OrvoGameplay
{
namespace
{
const engine::Vec3 k_down{0.0f, -1.0f, 0.0f};
}  // namespace

void VaultDetector::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("m_vaultDefinitions", &VaultDetector::m_vaultDefinitions);
    a_fields.Add("m_vaultConfigurations", &VaultDetector::m_vaultConfigurations);
    a_fields.Add("m_minStepUpDepth", &VaultDetector::m_minStepUpDepth);
    a_fields.Add("m_layerMask", &VaultDetector::m_layerMask);
    a_fields.Add("m_minAdvance", &VaultDetector::m_minAdvance);
    a_fields.Add("m_advanceSmoothing", &VaultDetector::m_advanceSmoothing);
    a_fields.Add("m_maxApproachAngle", &VaultDetector::m_maxApproachAngle);
}

void VaultDetector::Register()
{
    // This call registers the configuration loader as well, so the two calls cover three asset
    // types.
    VaultDefinition::RegisterAssetLoader();
    Orvo::OrvoEventDefinition::RegisterAssetLoader();
    engine::ComponentRegistry::Register<VaultDetector>("VaultDetector");
}

// Callers return straight after this, while m_setUp is still false, which keeps OnUpdate idle.
void VaultDetector::FailSetup(const char* a_what)
{
    engine::Log::Error(std::string("VaultDetector: setting up the vault detector failed: ") + a_what +
                       "; the detector is removed.");
    Destroy();
}

void VaultDetector::OnStart()
{
    if (m_vaultConfigurations.empty() || m_vaultConfigurations.front() == nullptr)
    {
        FailSetup("no vault configurations (m_vaultConfiguration)");
        return;
    }
    if (m_vaultDefinitions.empty())
    {
        FailSetup("no vault definitions (m_vaultDefinitions)");
        return;
    }
    m_orvoAnimator.Reset(GetNode().GetComponentInChildren<Orvo::OrvoAnimator>(true));
    if (!m_orvoAnimator.IsValid())
    {
        FailSetup("the OrvoAnimator component cannot be found");
        return;
    }
    m_trajectoryGenerator.Reset(GetNode().GetComponentInChildren<Orvo::OrvoTrajectoryGenerator>(true));
    if (!m_trajectoryGenerator.IsValid())
    {
        FailSetup("no trajectory component implementing IOrvoTrajectory was found");
        return;
    }
    // These two are optional, so their users test the handles. Without a controller wrapper the
    // character counts as grounded and as fitting under any ceiling.
    m_rootMotionApplicator.Reset(GetNode().GetComponentInChildren<Orvo::OrvoRootMotionApplicator>(true));
    m_controllerWrapper.Reset(GetNode().GetComponentInChildren<GenericControllerWrapper>(true));

    const float big = engine::k_floatMax;
    // The limits start inverted so that the first definition replaces them through min and max.
    // Rises of 0.2 to 0.6 and 0.7 to 1.1 together give a search from 0.2 to 1.1.
    m_minVaultRise = m_minVaultDepth = m_minVaultDrop = big;
    m_maxVaultRise = m_maxVaultDepth = m_maxVaultDrop = -big;
    for (const std::shared_ptr<VaultDefinition>& d : m_vaultDefinitions)
    {
        if (d == nullptr)
        {
            continue;
        }
        switch (d->VaultType)
        {
            case EVaultType::StepUp:
            case EVaultType::StepOver:
                m_minVaultRise = std::min(m_minVaultRise, d->MinRise);
                m_maxVaultRise = std::max(m_maxVaultRise, d->MaxRise);
                m_minVaultDepth = std::min(m_minVaultDepth, d->MinDepth);
                // A StepUp has no upper depth limit in ComputeBestVault, so its MaxDepth does not
                // lengthen the search.
                if (d->VaultType == EVaultType::StepOver)
                {
                    m_maxVaultDepth = std::max(m_maxVaultDepth, d->MaxDepth);
                }
                break;
            case EVaultType::StepOff:
                m_minVaultDepth = std::min(m_minVaultDepth, d->MinDepth);
                m_minVaultDrop = std::min(m_minVaultDrop, d->MinDrop);
                m_maxVaultDrop = std::max(m_maxVaultDrop, d->MaxDrop);
                break;
            default:
                break;
        }
    }
    m_curConfig = m_vaultConfigurations.front();
    m_advance = m_desiredAdvance = 0.0f;
    // Without a StepOver definition the depth stays at minus the largest float, and a zero
    // spacing divides by zero: a cast to int of either would be undefined.
    const float spacing = m_curConfig->ShapeAnalysisSpacing;
    const float quotient = spacing > 0.0f ? m_maxVaultDepth / spacing : 0.0f;
    // The shape loops run i from 0 to this count minus 2. A depth of 1 m at 0.25 m spacing gives
    // 5, hence four rays at 0.25, 0.5, 0.75 and 1 m. The fallback of 1 casts no ray.
    m_vaultAnalysisIterations = std::isfinite(quotient) && quotient >= 0.0f && quotient < 1e6f
                                    ? static_cast<int>(quotient) + 1
                                    : 1;
    m_setUp = true;
}

bool VaultDetector::Ray(const engine::Vec3& a_origin, const engine::Vec3& a_direction, float a_length,
                        engine::RaycastHit& a_hit) const
{
    // A missing physics world, or a length that is zero, negative or not finite, reads as no hit.
    // Limits still at their huge starting values can produce such lengths, so callers need no test
    // of their own.
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    return physics != nullptr && a_length > 0.0f && std::isfinite(a_length) &&
           physics->Raycast(a_origin, a_direction, a_hit, a_length, m_layerMask, engine::EQueryTriggers::Ignore);
}

bool VaultDetector::Sphere(const engine::Vec3& a_origin, float a_radius, const engine::Vec3& a_direction,
                           float a_length, engine::RaycastHit& a_hit) const
{
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    return physics != nullptr && a_length > 0.0f && std::isfinite(a_length) &&
           physics->SphereCast(a_origin, a_radius, a_direction, a_hit, a_length, m_layerMask,
                               engine::EQueryTriggers::Ignore);
}

void VaultDetector::OnUpdate()
{
    if (!m_setUp)
    {
        return;
    }
    if (m_isVaulting)
    {
        HandleCurrentVault();
    }
    else if (CanVault())
    {
        Detect();
    }
}

bool VaultDetector::CanVault()
{
    Orvo::OrvoTrajectoryGenerator* generator = m_trajectoryGenerator.Get();
    const GenericControllerWrapper* controller = m_controllerWrapper.Get();
    if (generator == nullptr || (controller != nullptr && !controller->IsGrounded()) ||
        !generator->HasMovementInput())
    {
        return false;
    }
    const engine::Vec3 input = generator->LinearInputVector().Horizontal();
    // Input more than 45 degrees away from the facing direction is not a run at the obstacle.
    if (engine::Angle(GetNode().Forward().Horizontal(), input) > 45.0f)
    {
        return false;
    }
    const Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    // At 3 m/s and an advance time of 0.5 s the probe aims 1.5 m ahead.
    m_desiredAdvance = (animator != nullptr ? animator->BodyVelocity().Length() : 0.0f) *
                       m_curConfig->DetectProbeAdvanceTime;
    // A fixed share per frame, whatever the frame time.
    m_advance = engine::LerpUnclamped(m_advance, m_desiredAdvance, 1.0f - std::exp(-m_advanceSmoothing));
    // With a smoothing of 0.693 half the gap closes per update: from 0 towards 1.5 the reach is
    // 0.75, then 1.125. The early returns above leave m_advance alone, so smoothing resumes from
    // its old value.
    return m_advance >= m_minAdvance;
}

// The forward cast finds how far away an obstacle is, and the downward cast at that distance tells
// whether the ground there is high or low. Each early return leaves m_isVaulting false, so the
// next update tries again.
void VaultDetector::Detect()
{
    const engine::Node& node = GetNode();
    const engine::Vec3 p = node.Position();
    const engine::Vec3 f = node.Forward();
    const float r = m_curConfig->DetectProbeRadius;
    engine::RaycastHit hit;
    float angle = 0.0f;
    // Raising the centre by the radius plus the lowest rise lets the underside pass at the lowest
    // rise: 0.15 and 0.7 put the centre at 0.85 m. A miss is no failure; the down cast then uses
    // the full advance and an angle of 0.
    if (Sphere(p + engine::Vec3(0.0f, r + m_minVaultRise, 0.0f), r, f, m_advance, hit))
    {
        m_advance = std::min(m_advance, hit.distance);
        // Measured from the facing direction to straight into the surface, so a head-on approach
        // gives 0.
        angle = engine::SignedAngle(f.Horizontal(), (-hit.normal).Horizontal(), engine::Vec3::Up());
        if (std::fabs(angle) > m_maxApproachAngle)
        {
            return;
        }
    }
    const engine::Vec3 q = node.TransformPoint({0.0f, 0.0f, m_advance});
    // Reaches from the greatest rise above the character to the greatest drop below it, so one
    // cast serves both branches. A distance near zero means contact right at the start, with no
    // height left to measure.
    if (!Sphere(q + engine::Vec3(0.0f, m_maxVaultRise, 0.0f), r, k_down, m_maxVaultRise + m_maxVaultDrop, hit) ||
        hit.distance < engine::k_floatEpsilon)
    {
        return;
    }
    const float yaw = node.Rotation().EulerAngles().y;
    VaultableProfile profile;
    bool started = false;
    // A short way down means raised ground: with rises from 0.7 to 1.1 a distance below 0.4 is
    // treated as an obstacle, and a longer one is tested as a ledge.
    if (hit.distance < m_maxVaultRise - m_minVaultRise)
    {
        if (!CheckCharacterHeightFit(hit.point, f))
        {
            return;
        }
        VaultShapeAnalysis(hit, profile);
        // Stored before the checks, so m_lastProfile also holds shapes that were then refused.
        m_lastProfile = profile;
        if (profile.VaultType == EVaultType::Invalid ||
            (profile.VaultType == EVaultType::StepUp && profile.Depth < m_minStepUpDepth))
        {
            return;
        }
        const VaultDefinition* best = ComputeBestVault(profile);
        if (best == nullptr)
        {
            return;
        }
        // Adding the approach angle squares the character up to the obstacle: yaw 90 and angle 10
        // give 100.
        started = StartVault(*best, profile, best->LineUpWithObstacle ? yaw + angle : yaw, false);
    }
    else
    {
        // On flat ground the sphere touches right below its centre and h is about 0, while an edge
        // touches it off to the side. The test wants more than half the radius, 0.075 for 0.15.
        const float h = engine::Distance(q.Horizontal(), hit.point.Horizontal());
        // Only where the sphere touched an edge, not the flat ground under the probe.
        if (!(h * h > r * r * 0.25f))
        {
            return;
        }
        VaultOffShapeAnalysis(hit, profile, h);
        m_lastProfile = profile;
        if (profile.VaultType == EVaultType::Invalid)
        {
            return;
        }
        const VaultDefinition* best = ComputeBestVault(profile);
        if (best == nullptr)
        {
            return;
        }
        started = StartVault(*best, profile, yaw, true);
    }
    // If the event is not playing after the start, this stays false and detection goes on.
    m_isVaulting = started;
}

bool VaultDetector::StartVault(const VaultDefinition& a_vault, const VaultableProfile& a_profile, float a_yaw,
                               bool a_stepOff)
{
    Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    Orvo::OrvoEventDefinition* event = a_vault.EventDefinition.get();
    if (animator == nullptr || event == nullptr)
    {
        return false;
    }
    // A definition loaded without a database is resolved against the one it will play on.
    if (event->m_targetAnimData == nullptr && animator->CurrentAnimData() != nullptr)
    {
        event->SetTargetAnimData(animator->AnimData().front());
    }
    // The event object is reused by each start of this definition, so the previous contacts must
    // go first, and the new ones must be in place before BeginEvent.
    event->ClearContacts();
    event->AddEventContact(
        ShiftContact(a_profile.Contact1, a_vault.OffsetMethod_Contact1, a_vault.Offset_Contact1, a_profile.Depth),
        a_yaw);
    // Only the StepOver analysis measures a second contact; the other types play with one.
    if (a_profile.VaultType == EVaultType::StepOver)
    {
        event->AddEventContact(
            ShiftContact(a_profile.Contact2, a_vault.OffsetMethod_Contact2, a_vault.Offset_Contact2, a_profile.Depth),
            a_yaw);
    }
    animator->BeginEvent(event);
    animator->SetPostEventTrajectoryMode(Orvo::EPostEventTrajectoryMode::Pause);
    // A step off starts with gravity and collision untouched; from the next update
    // HandleCurrentVault sets both.
    if (!a_stepOff)
    {
        if (Orvo::OrvoRootMotionApplicator* applicator = m_rootMotionApplicator.Get())
        {
            applicator->SetEnableGravity(false);
        }
        if (GenericControllerWrapper* controller = m_controllerWrapper.Get(); controller != nullptr && a_vault.DisableCollision)
        {
            controller->SetCollisionEnabled(false);
        }
    }
    // A plain pointer to a definition owned by m_vaultDefinitions, valid only while something
    // keeps that definition alive.
    m_lastVault = &a_vault;
    return animator->IsEventPlaying();
}

// Offsets are in the character's own axes, with z along its facing. DepthProportion scales them by
// the obstacle: z 0.5 at a depth of 0.6 moves the contact 0.3 m forward. With the other methods
// the contact stays where it was probed.
engine::Vec3 VaultDetector::ShiftContact(const engine::Vec3& a_contact, EVaultContactOffsetMethod a_method,
                                         const engine::Vec3& a_offset, float a_depth) const
{
    switch (a_method)
    {
        case EVaultContactOffsetMethod::Offset:
            return a_contact + GetNode().TransformDirection(a_offset);
        case EVaultContactOffsetMethod::DepthProportion:
            return a_contact + GetNode().TransformDirection(a_offset * a_depth);
        default:
            return a_contact;
    }
}

bool VaultDetector::CheckCharacterHeightFit(const engine::Vec3& a_fromPoint, const engine::Vec3& a_forward) const
{
    const GenericControllerWrapper* controller = m_controllerWrapper.Get();
    if (controller == nullptr)
    {
        return true;  // nothing to fit
    }
    const float r = controller->Radius();
    engine::RaycastHit hit;
    // The ray starts two radii past the contact and 1.1 radii above it, then goes up by the
    // controller's height: a radius of 0.3 gives 0.6 m forward and 0.33 m up. Any hit means too
    // little headroom.
    return !Ray(a_fromPoint + a_forward * (2.0f * r) + engine::Vec3(0.0f, 1.1f * r, 0.0f), engine::Vec3::Up(),
                controller->Height(), hit);
}

// Casts rays down along the facing direction, and the first one that falls away decides the type.
// Depth counts up to the last ray still on top: at 0.1 m spacing, a drop seen by the third ray, at
// 0.3 m, gives a depth of 0.2.
void VaultDetector::VaultShapeAnalysis(const engine::RaycastHit& a_rayHit, VaultableProfile& a_vaultProfile) const
{
    const float spacing = m_curConfig->ShapeAnalysisSpacing;
    const int n = m_vaultAnalysisIterations;
    const engine::Vec3 f = GetNode().Forward();
    a_vaultProfile.Contact1 = a_rayHit.point;
    // The down cast began m_maxVaultRise up, so 1.1 and a distance of 0.2 give a rise of 0.9.
    a_vaultProfile.Rise = m_maxVaultRise - a_rayHit.distance;
    // Each ray starts as high above the character as the down probe did, so that one ray of the
    // probe's length reaches both the top and the ground behind.
    const float startHeight = GetNode().Position().y + m_maxVaultRise;
    for (int i = 0; i <= n - 2; ++i)
    {
        engine::Vec3 point = a_vaultProfile.Contact1 + f * (static_cast<float>(i + 1) * spacing);
        point.y = startHeight;
        engine::RaycastHit hit;
        // No ground within reach: the drop is taken as the largest one searched for, and Contact2
        // is not set.
        if (!Ray(point, k_down, m_maxVaultRise + m_maxVaultDrop, hit))
        {
            a_vaultProfile.Drop = m_maxVaultDrop;
            a_vaultProfile.VaultType = EVaultType::StepOverFall;
            a_vaultProfile.Depth = static_cast<float>(i) * spacing;
            return;
        }
        // Compared with the first contact, not the previous ray, so a top that slopes away
        // gradually also ends once it is low enough.
        if (a_vaultProfile.Contact1.y - hit.point.y > m_minVaultDrop)
        {
            a_vaultProfile.Depth = static_cast<float>(i) * spacing;
            a_vaultProfile.Drop = a_vaultProfile.Contact1.y - hit.point.y;
            a_vaultProfile.VaultType = EVaultType::StepOver;
            a_vaultProfile.Contact2 = hit.point;
            return;
        }
        // The top lasted to the final ray, so this is the greatest depth that can be measured.
        // With 5 iterations at 0.25 m it is 0.75, and an m_minStepUpDepth above that would refuse
        // each StepUp.
        if (i == n - 2)
        {
            a_vaultProfile.Drop = 0.0f;
            a_vaultProfile.VaultType = EVaultType::StepUp;
            a_vaultProfile.Depth = static_cast<float>(i) * spacing;
        }
    }
}

// Searches for the fall behind the touched edge, then for what follows it. Heights are compared
// from one ray to the next, so a gentle slope counts neither as a drop nor as a climb.
void VaultDetector::VaultOffShapeAnalysis(const engine::RaycastHit& a_rayHit, VaultableProfile& a_vaultProfile,
                                          float a_hitOffset) const
{
    const float spacing = m_curConfig->ShapeAnalysisSpacing;
    const int n = m_vaultAnalysisIterations;
    float previousY = a_rayHit.point.y;
    bool found = false;
    for (int i = 0; i <= n - 2; ++i)
    {
        const float ahead = m_advance + a_hitOffset + static_cast<float>(i + 1) * spacing;
        const engine::Vec3 point = GetNode().TransformPoint({0.0f, 0.0f, ahead}) + engine::Vec3(0.0f, m_maxVaultRise, 0.0f);
        engine::RaycastHit hit;
        const float depth = static_cast<float>(i) * spacing;
        if (!Ray(point, k_down, m_maxVaultRise + m_maxVaultDrop, hit))
        {
            a_vaultProfile.Depth = depth;
            // Where the ground ends, more than 1 m of depth is required: at 0.25 m spacing, i = 4
            // gives 1.0 and stays Invalid, while i = 5 gives 1.25 and is a StepOff.
            a_vaultProfile.VaultType = depth > 1.0f ? EVaultType::StepOff : EVaultType::Invalid;
            if (depth > 1.0f)
            {
                a_vaultProfile.Rise = 0.0f;
            }
            return;
        }
        const float change = hit.point.y - previousY;
        if (found)
        {
            // Only a climb between two neighbouring rays counts: with a lowest rise of 0.7, two
            // steps of 0.4 are passed over.
            if (change > m_minVaultRise)
            {
                a_vaultProfile.Depth = depth;
                a_vaultProfile.VaultType = depth > 1.0f ? EVaultType::StepOff : EVaultType::Invalid;
                if (depth > 1.0f)
                {
                    a_vaultProfile.Rise = change;
                }
                return;
            }
            // No climb up to the final ray: the low ground is open, and the StepOff is accepted
            // with a rise of 0.
            if (i == n - 2)
            {
                a_vaultProfile.Rise = 0.0f;
                a_vaultProfile.VaultType = EVaultType::StepOff;
                a_vaultProfile.Depth = depth;
                return;
            }
        }
        else if (change < -m_minVaultDrop)
        {
            // The contact is the first point on the lower ground, not the edge. The search goes on
            // from here because the type depends on what lies beyond.
            a_vaultProfile.Drop = std::fabs(change);
            a_vaultProfile.Contact1 = hit.point;
            found = true;
        }
        previousY = hit.point.y;
    }
}

// Returns the first definition that fits, so the order of m_vaultDefinitions decides where ranges
// overlap. Null entries are skipped.
const VaultDefinition* VaultDetector::ComputeBestVault(const VaultableProfile& a_vaultable) const
{
    for (const std::shared_ptr<VaultDefinition>& d : m_vaultDefinitions)
    {
        if (d == nullptr || d->VaultType != a_vaultable.VaultType)
        {
            continue;
        }
        const bool rise = d->MinRise <= a_vaultable.Rise && a_vaultable.Rise <= d->MaxRise;
        const bool drop = d->MinDrop <= a_vaultable.Drop && a_vaultable.Drop <= d->MaxDrop;
        switch (a_vaultable.VaultType)
        {
            // Drop and MaxDepth are not tested for a StepUp, which ends on top of the obstacle.
            case EVaultType::StepUp:
                if (a_vaultable.Depth >= d->MinDepth && rise)
                {
                    return d.get();
                }
                break;
            case EVaultType::StepOver:
                if (d->MinDepth <= a_vaultable.Depth && a_vaultable.Depth <= d->MaxDepth && rise && drop)
                {
                    return d.get();
                }
                break;
            case EVaultType::StepOff:
                if (a_vaultable.Depth >= d->MinDepth && drop)
                {
                    return d.get();
                }
                break;
            // For the remaining types, such as StepOverFall, the type alone decides and the ranges
            // are ignored.
            default:
                return d.get();
        }
    }
    return nullptr;
}

void VaultDetector::HandleCurrentVault()
{
    const Orvo::OrvoAnimator* animator = m_orvoAnimator.Get();
    Orvo::OrvoRootMotionApplicator* applicator = m_rootMotionApplicator.Get();
    GenericControllerWrapper* controller = m_controllerWrapper.Get();
    // A lost animator ends the vault just as a completed event does, so gravity and collision are
    // switched back on either way.
    if (animator == nullptr || animator->IsEventComplete())
    {
        m_isVaulting = false;
        if (applicator != nullptr)
        {
            applicator->SetEnableGravity(true);
        }
        if (controller != nullptr)
        {
            controller->SetCollisionEnabled(true);
        }
        // The reach has to grow back to m_minAdvance before the next detection.
        m_advance = 0.0f;
        return;
    }
    // The tags are read anew on each update, so an event can switch gravity and collision off and
    // on midway. They replace what StartVault set, including the effect of DisableCollision.
    if (applicator != nullptr)
    {
        applicator->SetEnableGravity(!animator->QueryUserTags(Orvo::EUserTags::UserTag1));
    }
    if (controller != nullptr)
    {
        controller->SetCollisionEnabled(!animator->QueryUserTags(Orvo::EUserTags::UserTag2));
    }
}

}  // namespace OrvoGameplay
