#pragma once
// One result of a physics query (ray, line or sphere cast).
//
// point and normal are world space; normal points out of the hit surface, towards the caster.
// distance is metres along the cast direction from the cast origin (for a sphere cast, how far
// the sphere's centre travelled). collider and node are never null in a returned hit; body is
// the collider's rigid body (RigidBody::Of), or null. The pointers are valid until the end of
// the frame (destruction is deferred); keep a Handle for longer.

#include "engine/core/Vec3.h"

namespace engine
{

class Collider;
class Node;
class RigidBody;

struct RaycastHit
{
    Vec3 point;
    Vec3 normal;
    float distance = 0.0f;
    Collider* collider = nullptr;
    Node* node = nullptr;
    RigidBody* body = nullptr;
};

}  // namespace engine
