#pragma once
// A path-following agent on the World's navigation mesh (NavWorld), steered with the others by
// one DetourCrowd in the frame's navigation slot.
//
// The agent is placed on the mesh at its node's position when it is enabled (or as soon as the
// World has a mesh); SetDestination plans a path there, and each navigation step moves the agent
// along it at up to m_speed metres per second, changing velocity by at most m_acceleration m/s²
// and keeping m_radius from other agents. The path is planned over several steps when it is long
// (PathPending), and ends at the reachable point nearest to the destination when the destination
// cannot be reached (IsPathPartial).
//
// Ours on top of the crowd:
//   - stopping: while IsStopped, or once the remaining path is at most m_stoppingDistance, the
//     agent slows down to rest (at m_acceleration) and keeps its path; setting a destination
//     does not clear IsStopped; with m_autoBraking the agent slows down early enough to come
//     to rest at the stopping distance, without it it brakes only once there;
//   - the node: with m_updatePosition the agent writes its position to the node after each step
//     (plus m_baseOffset up), and with m_updateRotation it turns the node's yaw toward its
//     velocity at up to m_angularSpeed degrees per second. Moving the node by code (to anywhere
//     other than where the agent put it) re-places the agent there at the next step, keeping
//     its destination. Without m_updatePosition the agent moves on its own (NextPosition) and
//     the node is left to others (root motion, say);
//   - following the node: with m_followNode (and without m_updatePosition) the node leads: at
//     each step, before the crowd moves, the agent is slid along the surface to the node's
//     position, keeping its path, velocity and neighbours. A character moved by its animation
//     then plans, steers and avoids from where it really is, instead of an agent that walks on
//     when the character is held up. Where the node stands off the mesh the agent stays on the
//     mesh point the slide reaches; where the slide stops short of a node that stands on the
//     mesh (it went round an obstacle the other way than the path), the agent is re-placed at
//     the node and plans again. A node put somewhere else at once (a teleport) needs Warp.
//
// Corners: CopyCorners gives the agent's position first, then each corner of its path to the
// end. RemainingDistance is the length of that polyline: 0 without a path, infinity while
// PathPending. SteeringTarget is the next corner (the agent's position without a path).
// Velocity is the agent's actual velocity, DesiredVelocity what it steers for (avoidance
// included). All positions are world space, metres.
//
// Settings may change at any time and apply at the next step. Main thread only.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/navigation/NavMeshBuildSettings.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class NavWorld;

class NavMeshAgent : public Component
{
public:
    // Authored.
    float m_speed = 3.5f;          // metres per second
    float m_angularSpeed = 120.0f; // degrees per second
    float m_acceleration = 8.0f;   // metres per second squared
    float m_stoppingDistance = 0.0f;
    float m_radius = 0.5f;
    float m_height = 2.0f;
    float m_baseOffset = 0.0f;     // the node stands this far above the agent
    std::uint32_t m_areaMask = k_navAllAreas;
    bool m_updatePosition = true;
    bool m_updateRotation = true;
    bool m_isStopped = false;
    bool m_autoBraking = true;     // slow down to come to rest at the stopping distance
    bool m_followNode = false;     // the agent is slid to its node at each step (see above)

    static void DescribeFields(FieldList& a_fields);

    // Plans a path to the mesh point nearest a_target. False (with one error) when the agent is
    // not on a mesh or nothing walkable is near a_target; the old path is then kept.
    bool SetDestination(const Vec3& a_target);
    // The point the path leads to (the mesh point nearest the requested target); without a path
    // the agent's own position.
    Vec3 Destination() const { return m_hasPath ? m_destination : NextPosition(); }
    // Drops the path; the agent slows down to rest.
    void ResetPath();
    bool HasPath() const { return m_hasPath; }
    bool PathPending() const;
    bool IsPathPartial() const;
    bool IsStopped() const { return m_isStopped; }
    void SetStopped(bool a_stopped) { m_isStopped = a_stopped; }
    float Speed() const { return m_speed; }
    void SetSpeed(float a_speed);
    float StoppingDistance() const { return m_stoppingDistance; }

    float RemainingDistance() const;
    // Copies up to a_corners.size() corners (see above); returns how many were copied.
    int CopyCorners(std::span<Vec3> a_corners) const;
    Vec3 SteeringTarget() const;
    Vec3 Velocity() const;
    Vec3 DesiredVelocity() const;
    // The agent's own position on the mesh (differs from the node's without m_updatePosition).
    Vec3 NextPosition() const;
    // Moves the agent to the mesh point nearest a_position, at rest, keeping its destination.
    // False (and one error) when nothing walkable is near it. With m_updatePosition the node
    // follows at the next step.
    bool Warp(const Vec3& a_position);
    // True while the agent stands on a mesh.
    bool IsOnNavMesh() const { return m_crowdIndex >= 0; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavWorld;

    NavWorld* World() const;

    int m_crowdIndex = -1;
    bool m_hasPath = false;
    bool m_arrived = false;
    bool m_warnedOffMesh = false;
    Vec3 m_destination;
    Vec3 m_lastNodePosition;  // where the agent last put its node (or found it)
    // The path's corners after the last step, agent position first; rebuilt by NavWorld.
    std::vector<Vec3> m_corners;
    float m_remaining = 0.0f;
};

}  // namespace engine
