#pragma once
// VaultDetector: lets an input-driven motion-matching character step up onto, vault over or step
// off obstacles without markers. Each frame while it runs on the ground towards something it
// probes ahead with a sphere cast and down with another, measures the obstacle's rise, depth and
// drop with a row of rays, takes the first authored VaultDefinition whose ranges fit, fills that
// definition's event with contacts on the obstacle and starts it on the animator. While the
// vault plays, gravity is off on poses tagged UserTag1 and collision off on poses tagged
// UserTag2; both are on again when the event ends.
//
// A component on the character's node, beside (or above) its OrvoAnimator, input-driven
// trajectory generator, root-motion applicator and controller wrapper (the last two optional).
// Set-up runs before the first frame; a missing configuration, definition, animator or generator
// is one error line beginning "VaultDetector: " and the detector removes itself.
//
// Units: metres, seconds, degrees; probes in world space against m_layerMask, ignoring trigger
// volumes. Main thread, once per frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/gameplay/VaultDefinition.h"
#include "animation/gameplay/VaultDetectionConfig.h"
#include "animation/gameplay/VaultableProfile.h"
#include "engine/physics/RaycastHit.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace Orvo
{
class OrvoAnimator;
class OrvoRootMotionApplicator;
class OrvoTrajectoryGenerator;
}  // namespace Orvo

namespace OrvoGameplay
{

class GenericControllerWrapper;

class VaultDetector : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);
    // Registers the component and the vault assets for scene files (idempotent).
    static void Register();

    float Advance() const { return m_advance; }
    float DesiredAdvance() const { return m_desiredAdvance; }
    bool IsVaulting() const { return m_isVaulting; }
    int VaultAnalysisIterations() const { return m_vaultAnalysisIterations; }
    // The profile of the last analysis and the definition it started (null when none).
    const VaultableProfile& LastProfile() const { return m_lastProfile; }
    const VaultDefinition* LastVault() const { return m_lastVault; }

    // Authored.
    std::vector<std::shared_ptr<VaultDefinition>> m_vaultDefinitions;  // searched in order
    std::vector<std::shared_ptr<VaultDetectionConfig>> m_vaultConfigurations;  // the first is used
    float m_minStepUpDepth = 1.0f;
    std::uint32_t m_layerMask = 0xffffffffu;
    float m_minAdvance = 0.1f;
    float m_advanceSmoothing = 10.0f;
    float m_maxApproachAngle = 60.0f;

protected:
    void OnStart() override;
    void OnEnable() override { m_isVaulting = false; }
    void OnUpdate() override;

private:
    bool CanVault();
    bool CheckCharacterHeightFit(const engine::Vec3& a_fromPoint, const engine::Vec3& a_forward) const;
    void VaultShapeAnalysis(const engine::RaycastHit& a_rayHit, VaultableProfile& a_vaultProfile) const;
    void VaultOffShapeAnalysis(const engine::RaycastHit& a_rayHit, VaultableProfile& a_vaultProfile,
                               float a_hitOffset) const;
    const VaultDefinition* ComputeBestVault(const VaultableProfile& a_vaultable) const;
    void Detect();
    // Shifts a probed contact by a definition's method and offset (character axes to world).
    engine::Vec3 ShiftContact(const engine::Vec3& a_contact, EVaultContactOffsetMethod a_method,
                              const engine::Vec3& a_offset, float a_depth) const;
    // Fills the definition's contacts and starts its event; true when the event plays.
    bool StartVault(const VaultDefinition& a_vault, const VaultableProfile& a_profile, float a_yaw, bool a_stepOff);
    void HandleCurrentVault();
    // Ray and sphere casts that report no hit for a length that is not positive and finite.
    bool Ray(const engine::Vec3& a_origin, const engine::Vec3& a_direction, float a_length,
             engine::RaycastHit& a_hit) const;
    bool Sphere(const engine::Vec3& a_origin, float a_radius, const engine::Vec3& a_direction, float a_length,
                engine::RaycastHit& a_hit) const;
    void FailSetup(const char* a_what);

    engine::Handle<Orvo::OrvoAnimator> m_orvoAnimator;
    engine::Handle<Orvo::OrvoRootMotionApplicator> m_rootMotionApplicator;
    engine::Handle<GenericControllerWrapper> m_controllerWrapper;
    engine::Handle<Orvo::OrvoTrajectoryGenerator> m_trajectoryGenerator;
    int m_vaultAnalysisIterations = 1;
    std::shared_ptr<VaultDetectionConfig> m_curConfig;
    float m_minVaultRise = 0.0f;
    float m_maxVaultRise = 0.0f;
    float m_minVaultDepth = 0.0f;
    float m_maxVaultDepth = 0.0f;
    float m_minVaultDrop = 0.0f;
    float m_maxVaultDrop = 0.0f;
    bool m_isVaulting = false;
    bool m_setUp = false;
    float m_advance = 0.0f;
    float m_desiredAdvance = 0.0f;
    VaultableProfile m_lastProfile;
    const VaultDefinition* m_lastVault = nullptr;
};

}  // namespace OrvoGameplay
