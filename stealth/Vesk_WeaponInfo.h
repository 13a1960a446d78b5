#pragma once
// A gun item (pistol or rifle): ammunition, reloading, the muzzle's aim at the camera's target
// and its spray. The item also carries a box collider, a physics body and a Vesk_ItemAutoSel.
//
// On creation: takes the item's box collider and body and registers itself as the Weapon of
// the item's Vesk_ItemAutoSel; registers the operations "BulletSpray", "ReloadFunction",
// "Reload" and "Restock" (animation events and controls).
// Each frame:
//   1. carried (User set): box collider off, body kinematic; loose: collider on, body dynamic;
//   2. with a User: bulletspawn's local rotation = Euler(XRotation, YRotation, 0); AmmoLeft > 0
//      re-arms Setreload;
//   3. with spare magazines, the user's inventory Holster on, and AmmoLeft 0 or the "Reload"
//      button down this frame: when the magazine is not full, the user's "BZWep" is 0 and
//      Setreload is set, the user's trigger "Reload" is set, Setreload cleared and Reload()
//      called 1.5 s later. So an empty magazine reloads by itself while spares remain.
// Each physics step with a User (aiming): a ray from the user's camera (Vesk_Controller.Mcamera)
// moved 3 m along its forward axis, along that axis, without length limit, against the default
// layers. No hit: crosshairPoint = the ray's point at 100 m; a hit on a hit box whose health
// is the user's keeps crosshairPoint (the muzzle never aims at its carrier); any other hit
// sets it to the hit point. Then BulletSpawner looks at crosshairPoint.
// BulletSpray(): XRotation and YRotation each move by (r - 0.5) x MaxSpray with r uniform in
// [0, 1] (Random::Global); they accumulate. ReloadFunction(): trigger "Reload" on the user,
// Setreload cleared, Reload() 1.5 s later. Reload(): with a spare magazine, AmmoLeft = Totalammo
// and one magazine fewer; without one nothing (no refill from nothing, no negative count).
// Restock(): megazine = 7.
//
// Authored fields as named below; units: Damage per hit, spray angles in degrees. `hit` holds
// the last aiming hit; its collider, node and body pointers are valid only in the step that
// made it. Main thread only.

#include <memory>
#include <string>

#include "engine/core/Vec3.h"
#include "engine/physics/RaycastHit.h"
#include "engine/render/AudioClip.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"
#include "engine/ui/Sprite.h"

namespace engine
{
class BoxCollider;
class ParticleSystem;
class RigidBody;
}  // namespace engine

class Vesk_WeaponInfo : public engine::Component
{
public:
    static constexpr float k_reloadSeconds = 1.5f;
    static constexpr float k_aimStart = 3.0f;            // metres in front of the camera
    static constexpr float k_aimMissDistance = 100.0f;   // metres

    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;
    void OnPhysicsStep() override;

    void BulletSpray();
    void ReloadFunction();
    void Reload();
    void Restock();

    engine::Handle<engine::Node> User;
    std::string GunName;
    int TypeID = 0;
    std::shared_ptr<engine::Sprite> Icon;
    float Damage = 0.0f;
    engine::Handle<engine::Node> bulletspawn;
    engine::Handle<engine::Node> BulletSpawner;
    int AmmoLeft = 30;
    int Totalammo = 30;
    int megazine = 0;
    std::shared_ptr<engine::AudioClip> gunShot;
    std::shared_ptr<engine::AudioClip> EmptyShot;
    bool Setreload = false;
    engine::Handle<engine::ParticleSystem> Muzzle;
    float MinSpray = 0.0f;
    float MaxSpray = 0.0f;
    float XRotation = 0.0f;
    float YRotation = 0.0f;
    engine::Vec3 crosshairPoint;
    engine::RaycastHit hit;

private:
    engine::Handle<engine::BoxCollider> m_collider;
    engine::Handle<engine::RigidBody> m_body;
};
