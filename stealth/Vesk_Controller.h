#pragma once
// The player controller: turns stick, button and touch input into the parameters of the
// player's state-machine animator (whose clips' root motion moves the character), turns the
// character toward the stick or the aim, applies gravity through the capsule controller, and runs
// the close-range interactions: takedowns, dragging bodies, pick-ups and parkour moves with
// target matching.
//
// On creation: anim (the node's Animator), CH_SCRPT (Vesk_CharacterHieght, whose ControllerC is
// the capsule that gravity moves), Health_script, VeskInventory, VeskManager (unless the game
// manager already set it: the scene's Vesk_GameManager) and VeskDisplayHelp (on the manager's
// object). Missing collaborators are authoring faults: the steps that need them are skipped.
//
// Each frame (OnUpdate), in order:
//   1. the M key loads the build list's scene 0;
//   2. with GetInput: input controls (Speed, Dir, Sprint, the Crouch toggle), character look
//      (turn toward the stick in "Movement", or face the camera pivot's aim point while aiming;
//      Turn), the near-guy check (takedown and drag prompts; MeleeAttack, DragBodyAction), the
//      near-item check (pick-ups into the inventory); unless dragging, the parkour system (reads
//      the previous frame's rays: ParkourID, m_Target, Parkour) and parkour detection (four rays
//      of prkrdtector metres along the detector nodes' forward axes against the default layers:
//      PLow, PHigh, PDense, PStep, DisableSprint); then the aim toggle ("Fire2" or aimPressed)
//      while a drawn gun is current and no body is dragged, else Aim = false;
//   3. always: the grounded check (a 4 m ray from ParkourDetectorJump: PJump, Falling,
//      VerticalVelocity, and a capsule Move by VerticalVelocity x dt), the idle-turn measure
//      (TurnInt toward the camera's forward-right diagonal), the animator parameters ("TurnAngle"
//      0.1 s, "InputY", "SPD" 0.1 s aiming else 0.7 s, "DIR" 0.1 s, "Aim", "Jump", "JumpID",
//      "Sprint", "Crouch", "Fall", "AngleDir" = TurnInt + 45, "BodyDrag", "WeaponType",
//      "Holstered"), and target matching: in "Jump_Action" the left hand (vaults 0.06-0.47, climb
//      0.18-0.35) or right foot (step 0.05-0.3) to m_Target; in "TakeDown" the left hand to the
//      guard's KOPOS ("TakeDownID" 0) or KOPOS2 (1) with its rotation, 0.01-0.2. Skipped while
//      the base layer is in a transition.
// After the animation pass (OnAfterAnimation), while aiming: the spine looks at the point
// `point` metres along the ray that starts 4 m in front of the main camera, then turns by the
// weapon's Euler offset (aimingX/Y/Z for "WeaponType" 0, aimingXR/YR/ZR for 1, none otherwise)
// in its own space.
//
// Units: metres, seconds, degrees; positions world space. Main thread only.

#include "engine/core/Vec3.h"
#include "engine/render/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Animator;
class Collider;
class Joint;
struct AnimatorStateInfo;
}  // namespace engine
class Vesk_CharacterHieght;
class Vesk_DisplayHelp;
class Vesk_GameManager;
class Vesk_Health;
class Vesk_Inventory;

struct OtherSettings
{
    static void DescribeFields(engine::RecordFields<OtherSettings>& a_fields);

    float lookSpeed = 10.0f;     // overwritten every input frame (30 aiming, 5 otherwise)
    float lookDistance = 30.0f;  // metres ahead of the camera pivot that an aiming player faces
};

// The last hit of an obstacle ray (none when it missed).
struct ParkourHit
{
    bool hit = false;
    engine::Vec3 point;
    engine::Handle<engine::Collider> collider;
    engine::Handle<engine::Node> node;
};

class Vesk_Controller : public engine::Component
{
public:
    // Normalised state times between which target matching runs.
    static constexpr float m_TakeDownMatchTargetStart = 0.01f;
    static constexpr float m_TakeDownMatchTargetStop = 0.2f;
    static constexpr float m_VaultMatchTargetStart = 0.06f;
    static constexpr float m_VaultMatchTargetStop = 0.47f;
    static constexpr float m_ClimbMatchTargetStart = 0.18f;
    static constexpr float m_ClimbMatchTargetStop = 0.35f;
    static constexpr float m_StepMatchTargetStart = 0.05f;
    static constexpr float m_StepMatchTargetStop = 0.3f;
    static constexpr float k_groundRayLength = 4.0f;   // metres
    static constexpr float k_aimRayStart = 4.0f;       // metres in front of the main camera
    static constexpr float k_pickUpGroundReach = 0.5f;  // metres above the player's feet

    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnUpdate() override;
    void OnAfterAnimation() override;

    // Starts (a_state) or ends dragging a_target's body: the hand joint holds its ragdoll's
    // GrabBone (nothing when a_target is none); the drag touch button is hidden.
    void DragBodyAction(bool a_state, engine::Node* a_target);
    // The takedown of AutoTarget; a_dot < 0 means the player stands behind the guard.
    void MeleeAttack(float a_dot);
    // "PickUp_Ground" for an item at most 0.5 m above the player's feet, else "PickUp_Surface".
    void PickUpAnimation(const engine::Vec3& a_itemPosition);
    // Picks a_item up as the primary gun (for authored bindings).
    void PickUpAction(engine::Node& a_item);

    // Authored settings.
    bool GetInput = false;
    engine::Handle<engine::Node> spine;
    float aimingZ = 1.5f;
    float aimingY = 60.7f;
    float aimingX = 16.0f;
    float aimingZR = 1.5f;
    float aimingYR = 60.7f;
    float aimingXR = 16.0f;
    float point = 30.0f;
    OtherSettings other;
    engine::Handle<engine::Camera> Mcamera;
    engine::Handle<engine::Node> MCameraPivot;
    engine::Handle<engine::Joint> HandGrabber;
    engine::Handle<engine::Node> target;
    engine::Handle<engine::Node> ParkourDetector;
    engine::Handle<engine::Node> ParkourDetectorTop;
    engine::Handle<engine::Node> ParkourDetectorDense;
    engine::Handle<engine::Node> ParkourDetectorStep;
    engine::Handle<engine::Node> ParkourDetectorJump;
    float prkrdtector = 0.4f;
    float gravity = 19.0f;

    // Collaborators, found on creation.
    engine::Handle<engine::Animator> anim;
    engine::Handle<Vesk_CharacterHieght> CH_SCRPT;
    engine::Handle<Vesk_Health> Health_script;
    engine::Handle<Vesk_Inventory> VeskInventory;
    engine::Handle<Vesk_GameManager> VeskManager;
    engine::Handle<Vesk_DisplayHelp> VeskDisplayHelp;

    // Runtime state.
    float Speed = 0.0f;
    float Dir = 0.0f;
    float Turn = 0.0f;
    float TurnInt = 0.0f;
    float allDir = 0.0f;
    engine::Vec3 cross;
    engine::Vec3 crossInt;
    bool Aim = false;
    bool Sprint = false;
    bool DisableSprint = false;
    bool Crouch = false;
    bool DragBody = false;
    bool Falling = false;
    bool Parkour = false;
    float ParkourID = 0.0f;
    bool PLow = false;
    bool PHigh = false;
    bool PDense = false;
    bool PStep = false;
    bool PJump = false;
    float VerticalVelocity = 0.0f;
    engine::Vec3 m_Target;
    engine::Ray VaultRay;
    ParkourHit VaultHit;
    engine::Ray ClimbRay;
    ParkourHit ClimbHit;
    engine::Ray DenseRay;
    ParkourHit DenseHit;
    engine::Ray StepRay;
    ParkourHit StepHit;
    engine::Handle<engine::Node> AutoTarget;  // the guard within reach (the guards write it)
    engine::Handle<engine::Node> AutoItem;    // the item within reach (the items write it)
    float WeaponID = 0.0f;                    // the inventory writes it

private:
    void InputControls(float a_v, float a_h);
    void CharacterLook(float a_v, float a_h, float a_dt);
    void NearGuyCheck(float a_dt);
    void NearItemCheck();
    void ParkourSystem();
    void ParkourDetection();
    void AimToggle();
    void GroundedCheck(float a_dt);
    void IdleTurnMeasure(float a_dt);
    void WriteAnimatorParameters(float a_dt);
    void MatchTargets();
    bool CurrentStateIs(const char* a_name) const;
    float AnimatorFloat(const char* a_name) const;
    bool Cast(engine::Node* a_detector, engine::Ray& a_ray, ParkourHit& a_hit) const;
    void HidePickUp();
};
