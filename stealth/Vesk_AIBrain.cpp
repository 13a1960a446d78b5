/*
 * Runs a guard as a state machine that is evaluated afresh on every physics step. Sight and health
 * pick the state, and the state's handler then steers the navigation agent and requests an
 * animation. The handlers pass information on through shared fields: chasing or shooting records
 * the player's node, which turns a later loss of sight into a search, and finishing the search
 * clears it, which leads back to patrol. Damage takes a separate path, since the shooting handler
 * only starts a clip whose event calls back into WeaponShot.
 */
#include "stealth/Vesk_AIBrain.h"

#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "stealth/Vesk_Controller.h"
#include "stealth/Vesk_Health.h"

namespace
{
constexpr float k_groundProbe = 2.0f;   // metres below a search point that must hold ground
// Also stands in for the player's distance when there is no player. A waypoint this far off or
// farther never wins the scan.
constexpr float k_farAway = 9000.0f;    // the nearest-waypoint scan's starting best
constexpr int k_findingIterations = 3;  // search points visited before giving up
}  // namespace

void Vesk_AIBrain::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("DistToAim", &Vesk_AIBrain::DistToAim);
    a_fields.Add("KOPOS", &Vesk_AIBrain::KOPOS);
    a_fields.Add("KOPOS2", &Vesk_AIBrain::KOPOS2);
    a_fields.Add("isIsAI", &Vesk_AIBrain::isIsAI);
    a_fields.Add("currentPathIndex", &Vesk_AIBrain::currentPathIndex);
    a_fields.Add("currentState", &Vesk_AIBrain::currentState);
    a_fields.Add("shootingTime", &Vesk_AIBrain::shootingTime);
    a_fields.Add("findingIterationCount", &Vesk_AIBrain::findingIterationCount);
    a_fields.Add("lookRadius", &Vesk_AIBrain::lookRadius);
    a_fields.Add("lookAngle", &Vesk_AIBrain::lookAngle);
    a_fields.Add("targetMask", &Vesk_AIBrain::targetMask);
    a_fields.Add("obstacleMask", &Vesk_AIBrain::obstacleMask);
    a_fields.Add("shootRadius", &Vesk_AIBrain::shootRadius);
    a_fields.Add("shootRadiusAtFinding", &Vesk_AIBrain::shootRadiusAtFinding);
    a_fields.Add("findingRadius", &Vesk_AIBrain::findingRadius);
    a_fields.Add("shootDamage", &Vesk_AIBrain::shootDamage);
    a_fields.Add("ground", &Vesk_AIBrain::ground);
    a_fields.Add("shotParticle", &Vesk_AIBrain::shotParticle);
    a_fields.Add("walkingPath", &Vesk_AIBrain::walkingPath);
}

void Vesk_AIBrain::OnCreate()
{
    Player = GetWorld().FindFirst<Vesk_Controller>();
    enemyAgent = GetComponent<engine::NavMeshAgent>();
    animator = GetComponent<engine::Animator>();
    enemyHeath = GetComponent<Vesk_Health>();
    // The countdown starts full, so the first shot also waits for shootingTime.
    currentShootingTime = shootingTime;
    findingIterationCount = k_findingIterations;
    // The pistol-shot clip fires this when the shot in the animation goes off.
    RegisterOperation("WeaponShot", [this]() { WeaponShot(); });
}

void Vesk_AIBrain::OnPhysicsStep()
{
    ReportReach();
    if (!isIsAI)
    {
        return;
    }
    currentState = GetCurrentState();
    switch (currentState)
    {
        case StateEnum::WALK:
            Chase();
            break;
        case StateEnum::SHOOT:
            Shoot();
            break;
        case StateEnum::IDLE:
            Patrol();
            break;
        case StateEnum::FINDING:
            Search();
            break;
        case StateEnum::DIED:
            break;
    }
}

// Compares squared lengths to avoid a square root: with DistToAim 1.5 the limit is 2.25, and a
// guard at exactly 1.5 m is out of reach. The second branch checks the owner first, so a distant
// guard does not wipe the target that a nearer one has just set.
void Vesk_AIBrain::ReportReach() const
{
    Vesk_Controller* player = Player.Get();
    if (player == nullptr)
    {
        return;
    }
    const engine::Vec3 offset = GetNode().Position() - player->GetNode().Position();
    if (offset.SqrLength() < DistToAim * DistToAim)
    {
        player->AutoTarget = &GetNode();
    }
    else if (player->AutoTarget == &GetNode())
    {
        player->AutoTarget = nullptr;
    }
}

// More than a query: it can stop the agent, reset the patrol index and change shootRadius, so call
// it once per step. Health is tested before sight, which keeps a downed guard from chasing a
// player in view.
StateEnum Vesk_AIBrain::GetCurrentState()
{
    if (const Vesk_Health* health = enemyHeath.Get();
        health != nullptr && (!health->Alive || health->Subdued))
    {
        SetStopped(true);
        return StateEnum::DIED;
    }
    const Vesk_Controller* player = Player.Get();
    const float distance =
        player != nullptr ? engine::Distance(GetNode().Position(), player->GetNode().Position()) : k_farAway;
    // Whatever is found on targetMask counts as the player being seen, while the distance is
    // measured to Player itself, so the mask must select the player's colliders.
    const bool visible = FindVisibleTargets();
    if (visible)
    {
        // Makes the next patrol start at the waypoint nearest to where the chase ended instead of
        // the one the guard left.
        currentPathIndex = -1;
        // With shootRadius 5 a player at 5 m is shot at and one at 6 m is chased. Once a search
        // has raised the radius to 7, the one at 6 m is shot at too.
        return distance > shootRadius ? StateEnum::WALK : StateEnum::SHOOT;
    }
    if (!lastPlayerPosition.IsValid())
    {
        return StateEnum::IDLE;
    }
    shootRadius = shootRadiusAtFinding;
    return StateEnum::FINDING;
}

// Rebuilds visibleTargets on each call, so the list is valid only until the next one. It holds one
// entry per collider, so a node with two colliders in view appears twice.
bool Vesk_AIBrain::FindVisibleTargets()
{
    visibleTargets.clear();
    engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
    if (physics == nullptr)
    {
        return false;
    }
    const engine::Vec3 position = GetNode().Position();
    const engine::Vec3 forward = GetNode().Forward();
    const float halfAngle = lookAngle * 0.5f;
    for (engine::Collider* collider : physics->OverlapSphere(position, lookRadius, targetMask))
    {
        engine::Node& target = collider->GetNode();
        const engine::Vec3 toTarget = target.Position() - position;
        const engine::Vec3 direction = toTarget.Normalized();
        const float distance = toTarget.Length();
        // "Below half the cone" can never hold straight behind; a full circle is meant to see
        // all round, that direction included.
        const bool inCone = engine::Angle(forward, direction) < halfAngle || halfAngle >= 180.0f;
        engine::RaycastHit hit;
        // The cone test comes first and spares the ray for targets outside it. With lookAngle 90 a
        // target 44 degrees off the axis passes and one at 45 does not. The ray ends at the
        // target's distance, so an obstacle behind the target does not hide it.
        if (inCone && !physics->Raycast(position, direction, hit, distance, obstacleMask))
        {
            visibleTargets.emplace_back(&target);
        }
    }
    return !visibleTargets.empty();
}

void Vesk_AIBrain::Chase()
{
    Vesk_Controller* player = Player.Get();
    if (player == nullptr)
    {
        return;
    }
    SetStopped(false);
    lastPlayerPosition = &player->GetNode();
    MoveTo(player->GetNode().Position());
    Request("RunForward_AI");
}

void Vesk_AIBrain::Shoot()
{
    Vesk_Controller* player = Player.Get();
    if (player == nullptr)
    {
        return;
    }
    SetStopped(true);
    if (!lastPlayerPosition.IsValid())
    {
        lastPlayerPosition = &player->GetNode();
    }
    // Turning comes before the countdown's early return, so the guard keeps tracking the player
    // between shots.
    if (const engine::Node* aimAt = player->target.Get())
    {
        GetNode().LookAt(aimAt->Position());
    }
    // The countdown runs only in this state, so a guard that loses sight keeps the remaining time
    // for its next stand. With shootingTime 1 and a step of 0.02 s, a shot follows after about 50
    // waiting steps.
    if (currentShootingTime > 0.0f)
    {
        currentShootingTime -= GetTime().DeltaTime();
        return;
    }
    engine::Log::Info("shoot!");
    Request("ShotPistol_AI");
    currentShootingTime = shootingTime;
}

void Vesk_AIBrain::Patrol()
{
    if (currentPathIndex == -1)
    {
        currentPathIndex = GetNearestPathTarget();
    }
    else if (currentPathIndex >= 0 && static_cast<std::size_t>(currentPathIndex) < walkingPath.size())
    {
        const engine::Node* waypoint = walkingPath[static_cast<std::size_t>(currentPathIndex)].Get();
        if (waypoint != nullptr &&
            engine::Distance(GetNode().Position(), waypoint->Position()) <= StoppingDistance())
        {
            // Wraps to the start: with three waypoints, index 2 becomes (2 + 1) % 3 = 0.
            currentPathIndex = (currentPathIndex + 1) % static_cast<int>(walkingPath.size());
        }
    }
    // No waypoint to go to (none authored, or the current one destroyed): the guard stands.
    if (currentPathIndex < 0 || static_cast<std::size_t>(currentPathIndex) >= walkingPath.size())
    {
        return;
    }
    // Looked up again because the index may have changed above.
    const engine::Node* waypoint = walkingPath[static_cast<std::size_t>(currentPathIndex)].Get();
    if (waypoint == nullptr)
    {
        return;
    }
    MoveTo(waypoint->Position());
    Request("Walk_AI");
}

void Vesk_AIBrain::Search()
{
    const engine::Node* player = lastPlayerPosition.Get();
    if (!randomPointCreated && player != nullptr)
    {
        engine::Random& random = engine::Random::Global();
        // With findingRadius 5 and the player at x = 20, the point's x falls between 15 and 25; z
        // is drawn separately, which makes the area a square.
        const float offsetX = random.Range(-findingRadius, findingRadius);
        const float offsetZ = random.Range(-findingRadius, findingRadius);
        const engine::Vec3 around = player->Position();
        randomPoint = engine::Vec3(around.x + offsetX, around.y, around.z + offsetZ);
        engine::RaycastHit hit;
        engine::PhysicsWorld* physics = engine::PhysicsWorld::Of(GetWorld());
        if (physics != nullptr && physics->Raycast(randomPoint, -GetNode().Up(), hit, k_groundProbe, ground))
        {
            randomPointCreated = true;
        }
    }
    if (engine::Distance(GetNode().Position(), randomPoint) <= StoppingDistance())
    {
        randomPointCreated = false;
        ++currentFindingIterationCount;
        // With a count of 3, the third arrival forgets the player. The next step without sight
        // then yields IDLE, and the patrol index, still -1 from the sighting, selects the nearest
        // waypoint.
        if (currentFindingIterationCount >= findingIterationCount)
        {
            lastPlayerPosition = nullptr;
            currentFindingIterationCount = 0;
        }
    }
    MoveTo(randomPoint);
    Request("RunForward_AI");
}

// Skips destroyed waypoints. If none qualifies the result is still 0, not -1, so the caller has to
// check the size and the handle.
int Vesk_AIBrain::GetNearestPathTarget() const
{
    float best = k_farAway;
    int index = 0;
    const engine::Vec3 position = GetNode().Position();
    for (std::size_t i = 0; i < walkingPath.size(); ++i)
    {
        const engine::Node* waypoint = walkingPath[i].Get();
        if (waypoint == nullptr)
        {
            continue;
        }
        const float distance = engine::Distance(position, waypoint->Position());
        if (distance < best)  // ties keep the earlier waypoint
        {
            best = distance;
            index = static_cast<int>(i);
        }
    }
    return index;
}

// The flash plays even when there is no player or the player has no health component.
void Vesk_AIBrain::WeaponShot()
{
    if (engine::ParticleSystem* flash = shotParticle.Get())
    {
        flash->Play();
    }
    const Vesk_Controller* player = Player.Get();
    if (Vesk_Health* health = player != nullptr ? player->GetComponent<Vesk_Health>() : nullptr)
    {
        health->TakeDamage(shootDamage);
    }
}

// For a guard with yaw 90, a local angle of -45 becomes 45 and gives about (0.71, 0, 0.71).
engine::Vec3 Vesk_AIBrain::DirFromAngle(float angleInDegrees, bool angleIsGlobal) const
{
    if (!angleIsGlobal)
    {
        angleInDegrees += GetNode().Yaw();
    }
    return engine::DirectionFromYaw(angleInDegrees);
}

void Vesk_AIBrain::Request(std::string_view a_state) const
{
    // A takedown sets "TakedDown" at once, before the knock-out marks the guard Subdued; from
    // then on the knock-out states must not be overridden.
    engine::Animator* anim = animator.Get();
    if (anim != nullptr && !anim->GetBool("TakedDown"))
    {
        anim->Play(a_state);
    }
}

void Vesk_AIBrain::MoveTo(const engine::Vec3& a_target) const
{
    // The brain asks every step; a player on a crate or a search point outside the level would
    // otherwise log a failed destination 50 times a second. Such a target keeps the old path.
    engine::NavMeshAgent* agent = enemyAgent.Get();
    const engine::NavWorld* navigation = engine::NavWorld::Of(GetWorld());
    if (agent == nullptr || navigation == nullptr || !agent->IsOnNavMesh())
    {
        return;
    }
    engine::NavMeshHit hit;
    // Only the success of the sample matters: the agent receives the original target, not the
    // sampled point. The agent's own area mask is used, so ground it may not walk on does not
    // count.
    if (navigation->SamplePosition(a_target, engine::NavWorld::k_placementReach, agent->m_areaMask, hit))
    {
        agent->SetDestination(a_target);
    }
}

void Vesk_AIBrain::SetStopped(bool a_stopped) const
{
    if (engine::NavMeshAgent* agent = enemyAgent.Get())
    {
        agent->SetStopped(a_stopped);
    }
}

float Vesk_AIBrain::StoppingDistance() const
{
    const engine::NavMeshAgent* agent = enemyAgent.Get();
    return agent != nullptr ? agent->StoppingDistance() : 0.0f;
}
