/*
 * Runs a gun's ammunition and aim while someone carries it. The frame update decides when to
 * reload and ReloadFunction starts the animation and a delay, after which Reload moves the rounds;
 * Setreload links these steps across frames. Aiming runs separately in the physics step, turning
 * BulletSpawner towards what the camera sees, while BulletSpray adds angles that the next frame
 * update applies to bulletspawn.
 */
#include "stealth/Vesk_WeaponInfo.h"

#include "engine/animation/Animator.h"
#include "engine/core/Mathf.h"
#include "engine/core/Quat.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/Hitmark.h"
#include "stealth/PlayerQueries.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Health.h"
#include "stealth/Vesk_Inventory.h"
#include "stealth/Vesk_ItemAutoSel.h"

namespace
{
constexpr int k_restockMagazines = 7;
}  // namespace

void Vesk_WeaponInfo::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("User", &Vesk_WeaponInfo::User);
    a_fields.Add("GunName", &Vesk_WeaponInfo::GunName);
    a_fields.Add("TypeID", &Vesk_WeaponInfo::TypeID);
    a_fields.Add("Icon", &Vesk_WeaponInfo::Icon);
    a_fields.Add("Damage", &Vesk_WeaponInfo::Damage);
    a_fields.Add("bulletspawn", &Vesk_WeaponInfo::bulletspawn);
    a_fields.Add("BulletSpawner", &Vesk_WeaponInfo::BulletSpawner);
    a_fields.Add("AmmoLeft", &Vesk_WeaponInfo::AmmoLeft);
    a_fields.Add("Totalammo", &Vesk_WeaponInfo::Totalammo);
    a_fields.Add("megazine", &Vesk_WeaponInfo::megazine);
    a_fields.Add("gunShot", &Vesk_WeaponInfo::gunShot);
    a_fields.Add("EmptyShot", &Vesk_WeaponInfo::EmptyShot);
    a_fields.Add("Setreload", &Vesk_WeaponInfo::Setreload);
    a_fields.Add("Muzzle", &Vesk_WeaponInfo::Muzzle);
    a_fields.Add("MinSpray", &Vesk_WeaponInfo::MinSpray);
    a_fields.Add("MaxSpray", &Vesk_WeaponInfo::MaxSpray);
    a_fields.Add("XRotation", &Vesk_WeaponInfo::XRotation);
    a_fields.Add("YRotation", &Vesk_WeaponInfo::YRotation);
}

void Vesk_WeaponInfo::OnCreate()
{
    m_collider = GetComponent<engine::BoxCollider>();
    m_body = GetComponent<engine::RigidBody>();
    if (Vesk_ItemAutoSel* item = GetComponent<Vesk_ItemAutoSel>())
    {
        item->Weapon = this;
    }
    RegisterOperation("BulletSpray", [this] { BulletSpray(); });
    RegisterOperation("ReloadFunction", [this] { ReloadFunction(); });
    // ReloadFunction calls this operation by name through CallDelayed, so the two strings must
    // stay the same.
    RegisterOperation("Reload", [this] { Reload(); });
    RegisterOperation("Restock", [this] { Restock(); });
}

void Vesk_WeaponInfo::OnUpdate()
{
    // Has to run before the return for a missing user, or a dropped gun would keep its collider
    // off and its body kinematic.
    Vesk_ItemAutoSel::RideOrFall(User.IsValid(), m_collider.Get(), m_body.Get());
    engine::Node* user = User.Get();
    if (user == nullptr)
    {
        return;
    }
    if (engine::Node* muzzle = bulletspawn.Get())
    {
        muzzle->SetLocalRotation(engine::Quat::Euler(XRotation, YRotation, 0.0f));
    }
    // Keeps an empty gun from starting a new reload every frame during the delay: ReloadFunction
    // clears the flag, and with AmmoLeft at 0 it is not set here again until Reload has filled the
    // magazine.
    if (AmmoLeft > 0)
    {
        Setreload = true;
    }
    const Vesk_Inventory* inventory = user->GetComponent<Vesk_Inventory>();
    if (megazine <= 0 || inventory == nullptr || !inventory->Holster)
    {
        return;
    }
    engine::Input* input = engine::Input::Of(GetWorld());
    // An empty magazine asks by itself, so a missing input object only rules out the reload by
    // button.
    const bool asked = AmmoLeft == 0 || (input != nullptr && input->GetButtonDown("Reload"));
    if (asked && AmmoLeft != Totalammo && stealth::Busy(*user) == 0.0f && Setreload)
    {
        ReloadFunction();
    }
}

void Vesk_WeaponInfo::OnPhysicsStep()
{
    const engine::Node* user = User.Get();
    const Vesk_Controller* controller = user != nullptr ? user->GetComponent<Vesk_Controller>() : nullptr;
    // A missing user, controller or camera all end as a null camera, so the single check below
    // covers the whole chain.
    const engine::Camera* camera = controller != nullptr ? controller->Mcamera.Get() : nullptr;
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    if (camera == nullptr || physics == nullptr)
    {
        return;
    }
    const engine::Node& eye = camera->GetNode();
    const engine::Vec3 forward = eye.Forward();
    const engine::Vec3 origin = eye.Position() + forward * k_aimStart;
    if (!physics->Raycast(origin, forward, hit))
    {
        // Drops the collider, node and body pointers of an earlier step, which must not be used
        // after a miss.
        hit = {};
        // The start already lies 3 m ahead of the camera, so with a unit forward axis this point
        // is 103 m from it.
        crosshairPoint = origin + forward.Normalized() * k_aimMissDistance;
    }
    else
    {
        // A surface with no health behind it gives null and counts as a target like any other;
        // only the carrier's own health is turned down.
        const Vesk_Health* owner = Hitmark::HealthBehind(*hit.node);
        if (owner == nullptr || &owner->GetNode() != user)
        {
            crosshairPoint = hit.point;
        }
    }
    // Also runs when crosshairPoint was kept, so the spawner turns back to the same world point
    // after the carrier has moved.
    if (engine::Node* spawner = BulletSpawner.Get())
    {
        spawner->LookAt(crosshairPoint);
    }
}

void Vesk_WeaponInfo::BulletSpray()
{
    // The spread is the interpolation from MinSpray to MaxSpray at factor 1: MaxSpray.
    const float spread = engine::Lerp(MinSpray, MaxSpray, 1.0f);
    engine::Random& random = engine::Random::Global();
    // Each axis draws its own number, so they spread independently. With MaxSpray 4, a draw of
    // 0.75 adds 1 degree and 0.25 takes 1 away; one call moves an axis by at most half of
    // MaxSpray.
    XRotation += (random.Range(0.0f, 1.0f) - 0.5f) * spread;
    YRotation += (random.Range(0.0f, 1.0f) - 0.5f) * spread;
}

// Tests neither spares nor the Holster state: OnUpdate does that before calling, and a call
// through the registered operation goes straight to the trigger and the delay.
void Vesk_WeaponInfo::ReloadFunction()
{
    if (const engine::Node* user = User.Get())
    {
        if (engine::Animator* animator = user->GetComponent<engine::Animator>())
        {
            animator->SetTrigger("Reload");
        }
    }
    Setreload = false;
    CallDelayed("Reload", k_reloadSeconds);
}

void Vesk_WeaponInfo::Reload()
{
    // Tested again here because the count can change during the delay and because Reload can be
    // called directly as an operation.
    if (megazine <= 0)
    {
        return;
    }
    // Rounds left in the old magazine are not carried over: 12 of 30 with 2 spares becomes 30 with
    // 1 spare.
    AmmoLeft = Totalammo;
    --megazine;
}

void Vesk_WeaponInfo::Restock()
{
    // Sets the count rather than adding to it, so 2 spares become 7, not 9; AmmoLeft stays as it
    // is.
    megazine = k_restockMagazines;
}
