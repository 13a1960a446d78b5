#pragma once
// A guard's brain: each physics step it decides whether the guard patrols its waypoints, chases
// the player, stands and shoots, searches around the player after losing sight, or lies still
// for good, moves the guard through its NavMeshAgent and asks its state-machine animator for the
// matching state by name.
//
// On creation: Player = the scene's first Vesk_Controller; enemyAgent, animator and enemyHeath
// from this node; currentShootingTime = shootingTime; findingIterationCount = 3 (authoring
// cannot change it). Registers the operation "WeaponShot", which the pistol-shot clip's
// animation event calls.
//
// Each physics step (Time::DeltaTime() is the fixed step there):
//   1. reach: the player's AutoTarget becomes this guard's node while the two nodes are less
//      than DistToAim apart, and is cleared by this guard when it leaves reach (only if it is
//      this guard). Every guard does this, also one with isIsAI false or one down, so a body can
//      be dragged; with several guards in reach the last to run wins;
//   2. with isIsAI false nothing else;
//   3. currentState = GetCurrentState(), then WALK chases, SHOOT shoots, IDLE patrols, FINDING
//      searches; DIED does nothing more.
// GetCurrentState: dead or Subdued -> the agent is stopped, DIED; the player seen beyond
// shootRadius -> WALK, within it (inclusive) -> SHOOT, both forgetting the patrol index; never
// seen (lastPlayerPosition none) -> IDLE; otherwise FINDING, and shootRadius becomes
// shootRadiusAtFinding for good.
// FindVisibleTargets: the colliders on targetMask overlapping the sphere of lookRadius around
// the guard's position, in the order the overlap returns them, whose node lies less than
// lookAngle / 2 off the guard's forward axis (a full 360 degrees sees all round) and is not
// hidden by anything on obstacleMask along the ray from the guard's position (its feet) to the
// node's position.
// Chase: the agent runs again (not stopped), lastPlayerPosition = the player's node, destination
// the player; "RunForward_AI". Shoot: the agent is stopped, lastPlayerPosition set if none, the
// guard's node looks at the player's `target` node (pitch included); every shootingTime of
// SHOOT steps: "shoot!" in the log and "ShotPistol_AI" (the clip's event does the damage).
// Patrol: currentPathIndex -1 picks the nearest waypoint; arriving within the agent's stopping
// distance advances to the next (wrapping); destination the waypoint; "Walk_AI". Search: a
// search point is drawn uniformly in the square of half-width findingRadius around the player's
// live position at the player's height; it is kept once a ray of 2 m down from it meets `ground`
// (otherwise redrawn at the next step); reaching it counts one search, and after
// findingIterationCount searches the player is forgotten; destination the point;
// "RunForward_AI". Neither patrol nor search changes the agent's stopped flag, so a guard that
// stopped to shoot stands until it chases again.
// While the animator's bool "TakedDown" is set no state is requested. Destinations with nothing
// walkable within NavWorld::k_placementReach keep the agent's old path; a guard whose agent is
// not on a mesh sets none.
// Without waypoints (or with a waypoint destroyed) a patrolling guard sets no destination and
// stands where it is. Without a player, the steps that need one do nothing.
//
// WeaponShot(): plays shotParticle and calls TakeDamage(shootDamage) on the player's Vesk_Health.
// DirFromAngle(a, global): (sin a, 0, cos a), with the guard's yaw added to a unless global.
//
// Units: metres, seconds, degrees; positions are world space. Main thread only.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class Animator;
class NavMeshAgent;
class ParticleSystem;
}  // namespace engine
class Vesk_Controller;
class Vesk_Health;

enum class StateEnum : std::int32_t
{
    WALK = 0,     // player visible beyond shooting range: chase at a run
    SHOOT = 1,    // player visible within shooting range: stand and shoot
    IDLE = 2,     // player never seen or search finished: patrol
    FINDING = 3,  // player lost after being seen: search around the player
    DIED = 4,     // dead or subdued: stand still
};

template <>
struct engine::EnumNames<StateEnum>
{
    static constexpr std::string_view k_typeName = "StateEnum";
    static constexpr std::pair<std::string_view, StateEnum> k_values[] = {{"WALK", StateEnum::WALK},
                                                                          {"SHOOT", StateEnum::SHOOT},
                                                                          {"IDLE", StateEnum::IDLE},
                                                                          {"FINDING", StateEnum::FINDING},
                                                                          {"DIED", StateEnum::DIED}};
};

class Vesk_AIBrain : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnCreate() override;
    void OnPhysicsStep() override;

    StateEnum GetCurrentState();
    bool FindVisibleTargets();
    int GetNearestPathTarget() const;
    void WeaponShot();
    engine::Vec3 DirFromAngle(float angleInDegrees, bool angleIsGlobal) const;

    engine::Handle<Vesk_Controller> Player;
    float DistToAim = 1.5f;
    engine::Handle<engine::Node> KOPOS;   // the player's left hand during a takedown from behind
    engine::Handle<engine::Node> KOPOS2;  // ... and from the front
    bool isIsAI = true;
    engine::Handle<engine::NavMeshAgent> enemyAgent;
    engine::Handle<Vesk_Health> enemyHeath;
    engine::Handle<engine::Animator> animator;
    int currentPathIndex = -1;
    StateEnum currentState = StateEnum::IDLE;
    engine::Handle<engine::Node> lastPlayerPosition;  // the player's own node once seen
    float shootingTime = 1.0f;
    float currentShootingTime = 0.0f;
    int findingIterationCount = 3;
    int currentFindingIterationCount = 0;
    bool randomPointCreated = false;
    engine::Vec3 randomPoint;
    float lookRadius = 10.0f;
    float lookAngle = 0.0f;  // full cone angle
    std::uint32_t targetMask = 0;
    std::uint32_t obstacleMask = 0;
    float shootRadius = 5.0f;
    float shootRadiusAtFinding = 7.0f;
    float findingRadius = 5.0f;
    float shootDamage = 20.0f;
    std::uint32_t ground = 0;
    engine::Handle<engine::ParticleSystem> shotParticle;
    std::vector<engine::Handle<engine::Node>> walkingPath;
    std::vector<engine::Handle<engine::Node>> visibleTargets;

private:
    void ReportReach() const;
    void Chase();
    void Shoot();
    void Patrol();
    void Search();
    void Request(std::string_view a_state) const;
    void MoveTo(const engine::Vec3& a_target) const;
    void SetStopped(bool a_stopped) const;
    float StoppingDistance() const;
};
