/*
 * Mirrors a World's enabled colliders, bodies and joints in a Bullet world, steps it, answers
 * queries and sends trigger calls. Attaching a component only makes an entry; Reconcile then
 * brings Bullet up to date in the order colliders, bodies, joints, and runs before a step, a
 * trigger pass and the ray, sphere and overlap queries. It visits only colliders marked dirty
 * unless a full pass is due. Simulate writes the poses of dynamic bodies back to their nodes. The
 * capsule controller functions at the end do not reconcile, so they see the state of the last one.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/core/Log.h"
#include "engine/physics/CapsuleController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/TriangleMesh.h"
#include "engine/scene/World.h"

// The project links the single-precision Bullet build; headers of the other precision would
// link in part and corrupt memory through the rest.
static_assert(sizeof(btScalar) == 4, "engine/physics expects single-precision Bullet");

namespace engine
{

namespace
{

btVector3 ToBt(const Vec3& a_v)
{
    return {a_v.x, a_v.y, a_v.z};
}
Vec3 FromBt(const btVector3& a_v)
{
    return {a_v.x(), a_v.y(), a_v.z()};
}
btQuaternion ToBt(const Quat& a_q)
{
    return {a_q.x, a_q.y, a_q.z, a_q.w};
}
Quat FromBt(const btQuaternion& a_q)
{
    return {a_q.x(), a_q.y(), a_q.z(), a_q.w()};
}
// A Bullet transform holds only rotation and origin, so scale has to be in the shape already.
btTransform MakeTransform(const Vec3& a_position, const Quat& a_rotation)
{
    return btTransform(ToBt(a_rotation.Normalized()), ToBt(a_position));
}

// Kinds of Bullet objects, kept in their user index so that a query result can find its
// collider.
constexpr int k_colliderObject = 1;
// The kind also fixes the type behind the user pointer: a ColliderEntry for k_colliderObject, a
// BodyEntry for this one. EntryOf casts on the strength of it, so index and pointer must be set
// together.
constexpr int k_bodyObject = 2;

constexpr float k_boxMargin = 0.01f;
// Inertia of a body without a shape: a 0.1 m ball, so that joints can still turn it.
constexpr float k_shapelessInertia = 0.4f * 0.1f * 0.1f;

// Position and rotation are left out: they only move the Bullet object, while a difference in what
// is compared here means a new shape. The comparison is exact, so a radius animated every frame
// rebuilds the shape every frame.
bool SameGeometry(const ColliderGeometry& a_a, const ColliderGeometry& a_b)
{
    return a_a.shape == a_b.shape && a_a.halfExtents == a_b.halfExtents && a_a.radius == a_b.radius &&
           a_a.height == a_b.height && a_a.mesh == a_b.mesh && a_a.meshScale == a_b.meshScale;
}

bool IsFinite(const Vec3& a_v)
{
    return std::isfinite(a_v.x) && std::isfinite(a_v.y) && std::isfinite(a_v.z);
}

// Holds at most one physics world per World. The pointers are not owned: the constructor adds its
// entry and the destructor erases it. Being a function-local static, the map exists from the first
// call on.
std::map<const World*, PhysicsWorld*>& Registry()
{
    static std::map<const World*, PhysicsWorld*> s_registry;
    return s_registry;
}

}  // namespace

struct BodyEntry;

// The record of one attached collider. It is held by unique_ptr so that its address stays put: the
// Bullet object's user pointer, the collider's m_entry, the node chain, the dirty and reshaped
// lists and a body's primary all point at it. Detach has to clear these before it frees the entry.
struct ColliderEntry
{
    Collider* collider = nullptr;
    std::uint64_t id = 0;  // the collider's Id: the order in which a reconcile visits entries
    // The key of the byNode chain this entry sits in; Detach finds the chain by it.
    const Node* node = nullptr;
    ColliderEntry* nextOnNode = nullptr;  // the node's other colliders (Impl::byNode)
    // To be looked at by the next reconcile: the collider or its node (or an ancestor) changed,
    // or it is new, or its body changed. Reconciles skip every other collider.
    bool dirty = false;
    // The collider as a character controller, or null (its type never changes; looked up once
    // rather than at every sync).
    const CapsuleController* controller = nullptr;
    std::shared_ptr<const TriangleMesh> mesh;  // keeps mesh data alive while Bullet reads it
    // The order of these members matters. They are destroyed in reverse, so the object goes before
    // its shape, a scaled shape before the mesh shape it wraps, and that before the index array
    // and the mesh data it reads.
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    std::unique_ptr<btCollisionShape> meshChild;  // the unscaled mesh under a scaled one
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
    ColliderGeometry built;     // what the shape was built from
    BodyEntry* host = nullptr;  // the body this collider shapes
    bool inWorld = false;
    // Set when SyncCollider rebuilds the shape. BindBody needs it, because the entry stays the
    // same and comparing primary pointers would not show that the shape behind it is new.
    bool shapeChanged = false;
    // Layer and trigger flag as of the last sync. The pair filter and the queries read these
    // copies and not the component, so a change counts from the next reconcile.
    int layer = 0;
    bool trigger = false;
    // World pose of the shape as of the last SyncCollider. It reaches Bullet through
    // PlaceCollider, or through SyncBodies when the collider shapes a body.
    Vec3 placedPosition;
    Quat placedRotation;
    // The pose the Bullet object was last given (only these functions move it): a collider
    // still placed there needs no new transform, which every capsule move would otherwise build
    // for every collider of the world.
    Vec3 appliedPosition;
    Quat appliedRotation;
    bool applied = false;

    void MarkApplied()
    {
        appliedPosition = placedPosition;
        appliedRotation = placedRotation;
        applied = true;
    }
    bool StillApplied() const
    {
        return applied && placedPosition == appliedPosition && placedRotation == appliedRotation;
    }

    // Reads the last built geometry, whose shape is Box by default before the first build;
    // FindShape therefore tests for a shape first.
    bool Convex() const { return built.shape != EColliderShape::Mesh; }
};

// The record of one attached RigidBody. The first BindBody makes rigid, which then points at
// motion and at either emptyShape or the shape owned by primary. The first two are declared ahead
// of rigid and so outlive it; primary's shape belongs to its ColliderEntry and must be taken away
// from the body before it is freed.
struct BodyEntry
{
    RigidBody* body = nullptr;
    std::unique_ptr<btEmptyShape> emptyShape = std::make_unique<btEmptyShape>();
    std::unique_ptr<btDefaultMotionState> motion = std::make_unique<btDefaultMotionState>();
    std::unique_ptr<btRigidBody> rigid;
    ColliderEntry* primary = nullptr;
    bool inWorld = false;
    // This flag, the layer and the mass are what the Bullet body was last set up with; BindBody
    // compares them with the component to decide whether to set it up again.
    bool kinematic = false;
    int layer = 0;
    float mass = 0.0f;
    Vec3 localOffset;    // shape centre relative to the node, in node axes
    Quat localRotation;  // shape rotation relative to the node
    Vec3 nodePosition;   // node pose after the last sync or write-back
    Quat nodeRotation;
    // Number of ancestors of the node; Simulate sorts by it when writing poses back.
    int depth = 0;
};

// The record of one attached joint. The fields from a to twist copy what the constraint was made
// from. Joint's setters notify nobody, so SyncJoints finds changes by comparing these copies at
// each reconcile.
struct JointEntry
{
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    BodyEntry* a = nullptr;
    BodyEntry* b = nullptr;
    EJointKind kind = EJointKind::Fixed;
    Vec3 anchor;
    Vec3 axis;
    float swing1 = 0.0f;
    float swing2 = 0.0f;
    float twist = 0.0f;
};

// Handles and not pointers, since a trigger hook may destroy either collider while pairs are still
// waiting to be reported; users test Get() for null just before a call.
struct TriggerPair
{
    Handle<Collider> a;  // lower Id
    Handle<Collider> b;
};

using PairKey = std::pair<std::uint64_t, std::uint64_t>;

struct PhysicsWorld::Impl
{
    explicit Impl(PhysicsWorld& a_owner);
    ~Impl();

    // Which collider a Bullet object stands for (null for a body without a shape).
    static ColliderEntry* EntryOf(const btCollisionObject* a_object)
    {
        if (a_object->getUserIndex() == k_colliderObject)
        {
            return static_cast<ColliderEntry*>(a_object->getUserPointer());
        }
        if (a_object->getUserIndex() == k_bodyObject)
        {
            return static_cast<BodyEntry*>(a_object->getUserPointer())->primary;
        }
        return nullptr;
    }
    // A kinematic body does not count, so the pair filter drops pairs in which nothing could be
    // pushed.
    static bool IsDynamicBody(const btCollisionObject* a_object)
    {
        return a_object->getUserIndex() == k_bodyObject && !a_object->isStaticOrKinematicObject();
    }

    // Valid only while the collider's m_physics is this world, because m_entry is an untyped
    // pointer into that world's records. Callers check that first.
    ColliderEntry* Find(const Collider& a_collider)
    {
        return static_cast<ColliderEntry*>(a_collider.m_entry);
    }

    void BuildShape(ColliderEntry& a_entry, const ColliderGeometry& a_geometry);
    void AddObject(ColliderEntry& a_entry);
    void RemoveObject(ColliderEntry& a_entry);
    void AddBody(BodyEntry& a_body);
    void RemoveBody(BodyEntry& a_body);
    void RemoveJoint(JointEntry& a_joint);
    void RemoveJointsOf(const BodyEntry& a_body);
    void BindBody(BodyEntry& a_body);
    ColliderEntry* FindShape(const Node& a_node, const RigidBody& a_body);
    // Which colliders the next reconcile must look at; true when it must look at all of them.
    bool CollectChanges();
    void MarkDirty(ColliderEntry& a_entry);
    void MarkSubtree(const Node& a_node);
    void SortDirty();
    void SetHost(ColliderEntry& a_entry, BodyEntry* a_host);
    void SyncCollider(ColliderEntry& a_entry);
    void PlaceCollider(ColliderEntry& a_entry);
    bool InSync(const ColliderEntry& a_entry) const;
    void SyncBodies(bool a_all);
    void SyncJoints();
    void Reconcile();
    BodyEntry* EnabledBodyOn(const Node& a_node);

    // What a query may hit. A null entry, which stands for a body without a shape, is refused. The
    // mask has one bit per layer: 0b101 accepts layers 0 and 2 but not 1. The layer is used as a
    // shift count, so it has to lie between 0 and 31.
    struct QueryFilter
    {
        std::uint32_t mask = k_allLayers;
        bool hitTriggers = true;
        const Collider* exclude = nullptr;
        bool Accepts(const ColliderEntry* a_entry) const
        {
            return a_entry != nullptr && a_entry->collider != exclude &&
                   (mask & (1u << a_entry->layer)) != 0 && (hitTriggers || !a_entry->trigger);
        }
    };
    // Settles the choice once per query; a value other than UseWorldDefault and Collide leaves
    // triggers out.
    bool HitTriggers(EQueryTriggers a_triggers) const
    {
        return a_triggers == EQueryTriggers::UseWorldDefault ? owner.m_queriesHitTriggers
                                                             : a_triggers == EQueryTriggers::Collide;
    }
    // The queries below read the Bullet objects as they are: callers reconcile first.
    std::vector<RaycastHit> Ray(const Vec3& a_origin, const Vec3& a_direction, float a_maxDistance,
                                const QueryFilter& a_filter);
    // Ray's first hit without building the list (a capsule move casts one every call).
    struct RayCallback;
    bool NearestRay(const Vec3& a_origin, const Vec3& a_direction, float a_maxDistance,
                    const QueryFilter& a_filter, RaycastHit& a_hit);
    // The entry pointer is good until that collider detaches, so code that runs hooks has to turn
    // contacts into handles or Ids first, as DispatchTriggers does.
    struct Contact
    {
        ColliderEntry* entry;
        float distance;  // most negative distance of the pair
        Vec3 point;      // on the other collider
        Vec3 push;       // unit direction out of the other collider towards the query shape
    };
    // Narrow-phase contacts (distance <= a_maxDistance) of a shape placed at a_transform.
    std::vector<Contact> Contacts(btCollisionShape& a_shape, const btTransform& a_transform,
                                  const QueryFilter& a_filter, float a_maxDistance);
    std::vector<RaycastHit> Sweep(btConvexShape& a_shape, const Vec3& a_origin, const Vec3& a_direction,
                                  float a_distance, const QueryFilter& a_filter, bool a_withOverlaps);
    RaycastHit MakeHit(const ColliderEntry& a_entry, const Vec3& a_point, const Vec3& a_normal,
                       float a_distance)
    {
        RaycastHit hit;
        hit.point = a_point;
        hit.normal = a_normal;
        hit.distance = a_distance;
        hit.collider = a_entry.collider;
        hit.node = &a_entry.collider->GetNode();
        hit.body = a_entry.collider->AttachedBody();
        return hit;
    }

    void SendExits(std::vector<TriggerPair> a_pairs);

    PhysicsWorld& owner;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Built on the four objects above and declared after them, so that it is destroyed before
    // them.
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};

    struct PairFilter : btOverlapFilterCallback
    {
        // Only pairs with a dynamic body need Bullet's contacts: triggers and controllers are
        // handled by our own narrow-phase tests.
        bool needBroadphaseCollision(btBroadphaseProxy* a_p0, btBroadphaseProxy* a_p1) const override
        {
            const auto* o0 = static_cast<const btCollisionObject*>(a_p0->m_clientObject);
            const auto* o1 = static_cast<const btCollisionObject*>(a_p1->m_clientObject);
            if (!IsDynamicBody(o0) && !IsDynamicBody(o1))
            {
                return false;
            }
            const ColliderEntry* e0 = EntryOf(o0);
            const ColliderEntry* e1 = EntryOf(o1);
            // A body without a shape has a null entry and collides with nothing.
            if (e0 == nullptr || e1 == nullptr || e0->trigger || e1->trigger)
            {
                return false;
            }
            if (&e0->collider->GetNode() == &e1->collider->GetNode())
            {
                return false;
            }
            // A body does not collide with the other colliders it carries.
            if (CarriedBy(o0, *e1) || CarriedBy(o1, *e0))
            {
                return false;
            }
            // Bullet asks this when two boxes first meet and keeps the answer as long as the pair
            // lasts. A change of layer, trigger flag or matrix therefore takes effect by removing
            // the object and adding it again.
            return owner->GetLayerCollision(e0->layer, e1->layer);
        }
        // Goes by RigidBody::Of and not by primary, so it also covers colliders that the body
        // carries without being shaped by them, for example a mesh on the same node.
        static bool CarriedBy(const btCollisionObject* a_bodyObject, const ColliderEntry& a_other)
        {
            if (a_bodyObject->getUserIndex() != k_bodyObject)
            {
                return false;
            }
            const auto* body = static_cast<const BodyEntry*>(a_bodyObject->getUserPointer());
            return RigidBody::Of(a_other.collider->GetNode()) == body->body;
        }
        const PhysicsWorld* owner = nullptr;
    } pairFilter;

    std::vector<std::unique_ptr<ColliderEntry>> colliders;   // by Collider::Id
    std::unordered_map<const Node*, ColliderEntry*> byNode;  // each node's first collider
    // Without duplicates thanks to the flag, and in no particular order until SortDirty.
    std::vector<ColliderEntry*> dirty;                       // ColliderEntry::dirty set
    std::vector<ColliderEntry*> reshaped;                    // shapeChanged set by the last reconcile
    World::NodeChangeCursor nodeChanges;
    std::vector<std::unique_ptr<BodyEntry>> bodies;   // attach order
    std::vector<std::unique_ptr<JointEntry>> joints;  // attach order
    // Overlaps found by the last DispatchTriggers, less those whose collider has detached since.
    // The key is lower Id then higher Id, so two triggers that find each other make one pair.
    std::map<PairKey, TriggerPair> pairs;
    // True while Reconcile runs, to stop it from entering itself.
    bool reconciling = false;
};

PhysicsWorld::Impl::Impl(PhysicsWorld& a_owner) : owner(a_owner)
{
    pairFilter.owner = &a_owner;
    // Installed before any object is added, so that no pair is admitted without being asked about.
    dynamics.getPairCache()->setOverlapFilterCallback(&pairFilter);
    dynamics.setGravity(ToBt(a_owner.m_gravity));
}

PhysicsWorld::Impl::~Impl()
{
    // Bullet objects must leave the world before they (or the world) are freed.
    for (auto& joint : joints)
    {
        // Joints go first because a constraint refers to its two bodies, and bodies go before
        // colliders because a body may use a collider's shape. The components can outlive this
        // world: with their back pointers null, their later OnDisable and destructors do not call
        // into it.
        RemoveJoint(*joint);
        joint->joint->m_physics = nullptr;
        joint->joint->m_entry = nullptr;
    }
    for (auto& body : bodies)
    {
        RemoveBody(*body);
        body->body->m_physics = nullptr;
        body->body->m_entry = nullptr;
    }
    for (auto& entry : colliders)
    {
        RemoveObject(*entry);
        entry->collider->m_physics = nullptr;
        entry->collider->m_entry = nullptr;
    }
    joints.clear();
    bodies.clear();
    colliders.clear();
}

// Frees the old shape and makes a new one. The caller must already have taken the collider's
// object, and the body it shapes, out of the Bullet world, or they would point at freed memory.
void PhysicsWorld::Impl::BuildShape(ColliderEntry& a_entry, const ColliderGeometry& a_geometry)
{
    // Freed in order of dependence: the scaled shape, the mesh shape below it, the index array,
    // then the mesh data.
    a_entry.shape.reset();
    a_entry.meshChild.reset();
    a_entry.meshArray.reset();
    a_entry.mesh.reset();
    a_entry.built = a_geometry;
    switch (a_geometry.shape)
    {
        case EColliderShape::Box:
        {
            auto box = std::make_unique<btBoxShape>(ToBt(a_geometry.halfExtents));
            const float smallest =
                std::min({a_geometry.halfExtents.x, a_geometry.halfExtents.y, a_geometry.halfExtents.z});
            // Bullet keeps the margin inside the box, so its outer size stays the same, but the
            // margin must be smaller than the thinnest half extent. A half extent of 0.5 gives
            // 0.01; one of 0.004 gives 0.002.
            box->setMargin(std::min(k_boxMargin, smallest * 0.5f));
            a_entry.shape = std::move(box);
            break;
        }
        case EColliderShape::Sphere:
            // The lower limit keeps a zero radius, from a zero scale for example, from making a
            // degenerate shape.
            a_entry.shape = std::make_unique<btSphereShape>(std::max(a_geometry.radius, 1e-4f));
            break;
        case EColliderShape::Capsule:
        {
            const float radius = std::max(a_geometry.radius, 1e-4f);
            // Bullet wants the distance between the centres of the two end spheres, not the total
            // height. Height 1.8 with radius 0.4 gives 1.0; height 0.6 with radius 0.4 is limited
            // to 0, which is a sphere.
            a_entry.shape =
                std::make_unique<btCapsuleShape>(radius, std::max(0.0f, a_geometry.height - 2.0f * radius));
            break;
        }
        case EColliderShape::Mesh:
        {
            // The geometry carries only a raw mesh pointer. The component is asked again for its
            // shared_ptr, which the entry must hold while Bullet uses the data.
            const auto* meshCollider = dynamic_cast<const MeshCollider*>(a_entry.collider);
            // Leaving here keeps shape null: PlaceCollider then holds the object out of the world,
            // and SyncCollider tries to build again each time it visits the entry.
            if (meshCollider == nullptr || !meshCollider->Mesh() ||
                meshCollider->Mesh()->TriangleCount() == 0)
            {
                return;  // nothing to collide with until a mesh is set
            }
            a_entry.mesh = meshCollider->Mesh();
            btIndexedMesh indexed;
            indexed.m_numTriangles = static_cast<int>(a_entry.mesh->TriangleCount());
            indexed.m_triangleIndexBase =
                reinterpret_cast<const unsigned char*>(a_entry.mesh->indices.data());
            // Bullet reads both arrays in place and makes no copy. The strides are in bytes: a
            // triangle is three 32-bit indices, 12 bytes, which matches PHY_INTEGER, and the float
            // coordinates match PHY_FLOAT.
            indexed.m_triangleIndexStride = 3 * static_cast<int>(sizeof(std::uint32_t));
            indexed.m_numVertices = static_cast<int>(a_entry.mesh->vertices.size());
            indexed.m_vertexBase = reinterpret_cast<const unsigned char*>(a_entry.mesh->vertices.data());
            indexed.m_vertexStride = static_cast<int>(sizeof(Vec3));
            indexed.m_indexType = PHY_INTEGER;
            indexed.m_vertexType = PHY_FLOAT;
            a_entry.meshArray = std::make_unique<btTriangleIndexVertexArray>();
            a_entry.meshArray->addIndexedMesh(indexed, PHY_INTEGER);
            auto bvh = std::make_unique<btBvhTriangleMeshShape>(a_entry.meshArray.get(), true);
            if (a_geometry.meshScale == Vec3::One())
            {
                a_entry.shape = std::move(bvh);
            }
            else
            {
                // The scaled shape keeps a plain pointer to the mesh shape, so meshChild has to
                // own that one. It is made from bvh.get() before the next line moves bvh away.
                a_entry.shape =
                    std::make_unique<btScaledBvhTriangleMeshShape>(bvh.get(), ToBt(a_geometry.meshScale));
                a_entry.meshChild = std::move(bvh);
            }
            break;
        }
    }
}

void PhysicsWorld::Impl::AddObject(ColliderEntry& a_entry)
{
    if (a_entry.inWorld || !a_entry.shape)
    {
        return;
    }
    btCollisionObject& object = *a_entry.object;
    object.setCollisionShape(a_entry.shape.get());
    // Standalone colliders are static to Bullet even when their nodes move: PlaceCollider sets a
    // new transform, and no velocity comes from the change.
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (a_entry.trigger)
    {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    object.setCollisionFlags(flags);
    // The pose is set before the object is added, because adding computes its broadphase box from
    // it.
    object.setWorldTransform(MakeTransform(a_entry.placedPosition, a_entry.placedRotation));
    a_entry.MarkApplied();
    // The group and mask arguments decide nothing here: pairFilter replaces Bullet's own mask test
    // for pairs, and the query callbacks override needsCollision.
    dynamics.addCollisionObject(&object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    a_entry.inWorld = true;
}

void PhysicsWorld::Impl::RemoveObject(ColliderEntry& a_entry)
{
    if (a_entry.inWorld)
    {
        dynamics.removeCollisionObject(a_entry.object.get());
        a_entry.inWorld = false;
    }
}

void PhysicsWorld::Impl::AddBody(BodyEntry& a_body)
{
    if (a_body.inWorld)
    {
        return;
    }
    dynamics.addRigidBody(a_body.rigid.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // addRigidBody can give the body the world's gravity, so the zero has to come after it. This
    // also covers callers outside SyncBodies, such as SetLayerCollision.
    if (!a_body.body->m_useGravity)
    {
        a_body.rigid->setGravity(btVector3(0, 0, 0));
    }
    a_body.inWorld = true;
}

void PhysicsWorld::Impl::RemoveBody(BodyEntry& a_body)
{
    // Constraints must not outlive their bodies' stay in the world. SyncJoints makes them again
    // once both bodies are back, from the poses they have then, so taking a body out also resets
    // the rest pose of its joints.
    RemoveJointsOf(a_body);
    if (a_body.inWorld)
    {
        dynamics.removeRigidBody(a_body.rigid.get());
        a_body.inWorld = false;
    }
}

void PhysicsWorld::Impl::RemoveJoint(JointEntry& a_joint)
{
    if (a_joint.constraint)
    {
        dynamics.removeConstraint(a_joint.constraint.get());
        a_joint.constraint.reset();
    }
    // With both null, no later comparison can match a pointer to a body entry that has been freed.
    a_joint.a = nullptr;
    a_joint.b = nullptr;
}

void PhysicsWorld::Impl::RemoveJointsOf(const BodyEntry& a_body)
{
    for (auto& joint : joints)
    {
        if (joint->a == &a_body || joint->b == &a_body)
        {
            RemoveJoint(*joint);
        }
    }
}

BodyEntry* PhysicsWorld::Impl::EnabledBodyOn(const Node& a_node)
{
    // Being attached to this world stands for being enabled, since a body's m_physics is set by
    // Attach and cleared by Detach.
    const RigidBody* body = a_node.GetComponent<RigidBody>();
    return body != nullptr && body->m_physics == &owner ? static_cast<BodyEntry*>(body->m_entry) : nullptr;
}

// The first solid convex collider on a_node, else on its descendants (depth first), not looking
// below nodes that carry another body.
ColliderEntry* PhysicsWorld::Impl::FindShape(const Node& a_node, const RigidBody& a_body)
{
    // The body's own node passes this test; a node below it with a different body ends the search
    // there. Whether that other body is enabled is not asked.
    const RigidBody* own = a_node.GetComponent<RigidBody>();
    if (own != nullptr && own != &a_body)
    {
        return nullptr;
    }
    for (Collider* collider : a_node.GetComponents<Collider>())
    {
        // The entry must already have a shape, so SyncCollider has to run before bodies are bound.
        // Triggers, meshes and capsule controllers are passed over and stay standalone.
        ColliderEntry* entry = collider->m_physics == &owner ? Find(*collider) : nullptr;
        if (entry != nullptr && entry->shape && !entry->trigger && entry->Convex() &&
            entry->controller == nullptr)
        {
            return entry;
        }
    }
    for (const Node* child : a_node.Children())
    {
        if (ColliderEntry* entry = FindShape(*child, a_body))
        {
            return entry;
        }
    }
    return nullptr;
}

// Picks the body's shape (FindShape) and its mass properties,
// re-adding it to the Bullet world when any of them changed.
void PhysicsWorld::Impl::BindBody(BodyEntry& a_body)
{
    RigidBody& body = *a_body.body;
    ColliderEntry* primary = FindShape(body.GetNode(), body);
    const bool kinematic = body.m_isKinematic;
    const int layer = body.GetNode().Layer();
    // The inWorld test matters most here. SyncCollider and Detach take a body out when its shape
    // is about to be freed, and such a body has to come through below to get a valid shape and be
    // added again, even if nothing else differs.
    const bool changed = !a_body.rigid || !a_body.inWorld || primary != a_body.primary ||
                         (primary != nullptr && primary->shapeChanged) || kinematic != a_body.kinematic ||
                         layer != a_body.layer || body.m_mass != a_body.mass;
    if (!changed)
    {
        return;
    }
    if (a_body.inWorld)
    {
        // The constraints are remade from the new state at the next joint sync.
        RemoveBody(a_body);
    }
    // The former shape becomes a standalone collider again. SetHost marks it dirty, so the
    // collider pass that follows in SyncBodies puts it back into the world.
    if (a_body.primary != nullptr && a_body.primary != primary)
    {
        SetHost(*a_body.primary, nullptr);
    }
    a_body.primary = primary;
    btCollisionShape* shape = a_body.emptyShape.get();
    if (primary != nullptr)
    {
        SetHost(*primary, &a_body);
        // From here on the body stands for this collider; leaving the separate object in would
        // make the same shape exist twice.
        RemoveObject(*primary);
        shape = primary->shape.get();
    }
    a_body.kinematic = kinematic;
    a_body.layer = layer;
    a_body.mass = body.m_mass;
    // Bullet takes mass 0 to mean that forces and contacts cannot move the body. The component's
    // own mass is kept in a_body.mass, or the change test above would fire at every reconcile.
    const float mass = kinematic ? 0.0f : body.m_mass;
    btVector3 inertia(0, 0, 0);
    if (!kinematic)
    {
        if (primary != nullptr)
        {
            shape->calculateLocalInertia(mass, inertia);
        }
        else
        {
            // The ball's value for 1 kg is 0.4 * 0.1 * 0.1 = 0.004, so a body of 5 kg gets 0.02
            // about each axis. With zero inertia Bullet would not turn it at all.
            inertia.setValue(k_shapelessInertia * mass, k_shapelessInertia * mass, k_shapelessInertia * mass);
        }
    }
    if (!a_body.rigid)
    {
        // The motion state still holds the identity pose at this point; SyncBodies moves the new
        // body to its node later in the same reconcile.
        btRigidBody::btRigidBodyConstructionInfo info(mass, a_body.motion.get(), shape, inertia);
        a_body.rigid = std::make_unique<btRigidBody>(info);
        a_body.rigid->setUserIndex(k_bodyObject);
        a_body.rigid->setUserPointer(&a_body);
        // Bodies never sleep: nodes moved by code and removed supports must always be noticed.
        a_body.rigid->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        a_body.rigid->setCollisionShape(shape);
        // setMassProps also sets or clears Bullet's static flag, depending on whether the mass is
        // 0. The kinematic flag is not touched by it and is handled below.
        a_body.rigid->setMassProps(mass, inertia);
        a_body.rigid->updateInertiaTensor();
    }
    int flags = a_body.rigid->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kinematic)
    {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    // The flags have to be right before AddBody, since addRigidBody reads them when it decides
    // about gravity.
    a_body.rigid->setCollisionFlags(flags);
    AddBody(a_body);
}

bool PhysicsWorld::Impl::CollectChanges()
{
    const World::NodeChanges changes = owner.m_world.ReadNodeChanges(nodeChanges);
    // Many changed nodes (every animated bone of a crowd) cost more to follow than a full pass.
    if (!changes.complete || changes.nodes.size() > colliders.size())
    {
        // With 150 colliders, 151 changed nodes already lead to a full pass, while 150 are
        // followed one by one. Colliders marked so far stay in dirty, and Reconcile clears them at
        // its end either way.
        return true;
    }
    if (!byNode.empty())
    {
        for (const Node* node : changes.nodes)
        {
            MarkSubtree(*node);
        }
    }
    return false;
}

void PhysicsWorld::Impl::MarkDirty(ColliderEntry& a_entry)
{
    // The flag keeps an entry in the list once, however many setters ran or ancestors moved. Since
    // this can grow dirty, it must not be called from inside a loop over that list; SyncCollider
    // and PlaceCollider do not call it.
    if (!a_entry.dirty)
    {
        a_entry.dirty = true;
        dirty.push_back(&a_entry);
    }
}

// A node's world pose follows its ancestors': everything below a changed node may have moved.
void PhysicsWorld::Impl::MarkSubtree(const Node& a_node)
{
    // A node without colliders still has its children visited, because a moved empty parent
    // carries the colliders below it along.
    const auto it = byNode.find(&a_node);
    if (it != byNode.end())
    {
        for (ColliderEntry* entry = it->second; entry != nullptr; entry = entry->nextOnNode)
        {
            MarkDirty(*entry);
        }
    }
    for (const Node* child : a_node.Children())
    {
        MarkSubtree(*child);
    }
}

// In the order of a full pass: Bullet's trees depend on the order objects leave and enter.
void PhysicsWorld::Impl::SortDirty()
{
    std::sort(dirty.begin(), dirty.end(),
              [](const ColliderEntry* a_a, const ColliderEntry* a_b) { return a_a->id < a_b->id; });
}

void PhysicsWorld::Impl::SetHost(ColliderEntry& a_entry, BodyEntry* a_host)
{
    // Sets the collider's side of the link only; the caller keeps BodyEntry::primary in step.
    a_entry.host = a_host;
    MarkDirty(a_entry);  // it leaves or rejoins the world as a standalone collider
}

void PhysicsWorld::Impl::SyncCollider(ColliderEntry& a_entry)
{
    Collider& collider = *a_entry.collider;
    const ColliderGeometry geometry = collider.Geometry();
    // Comparing pointers is enough to see a new mesh: the entry's shared_ptr keeps the old one
    // alive, so its address cannot be reused. Vertices edited in place would not be noticed.
    const bool meshChanged =
        a_entry.built.shape == EColliderShape::Mesh && geometry.mesh != a_entry.mesh.get();
    if (!a_entry.shape || !SameGeometry(geometry, a_entry.built) || meshChanged)
    {
        if (a_entry.host != nullptr)
        {
            // The body still points at the old shape: take it out before freeing that.
            RemoveBody(*a_entry.host);
        }
        // Out of the world first, then the rebuild, because BuildShape frees the shape the object
        // points at. The object stays out until PlaceCollider adds it with the new shape.
        RemoveObject(a_entry);
        BuildShape(a_entry, geometry);
        a_entry.shapeChanged = true;
        reshaped.push_back(&a_entry);
    }
    const int layer = collider.GetNode().Layer();
    const bool trigger = collider.IsTrigger();
    if (layer != a_entry.layer || trigger != a_entry.trigger)
    {
        // Flags and pairs were settled when the object was added, so it is taken out here and
        // PlaceCollider adds it again under the new values.
        RemoveObject(a_entry);
        a_entry.layer = layer;
        a_entry.trigger = trigger;
    }
    // The pose is only noted here. Whether it goes to a standalone object or to a body is not
    // known until the bodies are bound.
    a_entry.placedPosition = geometry.position;
    a_entry.placedRotation = geometry.rotation;
}

// Standalone colliders: in the world unless they shape a body, at their node's pose.
void PhysicsWorld::Impl::PlaceCollider(ColliderEntry& a_entry)
{
    // A controller with DetectCollisions off has no object in the world, so queries and trigger
    // tests cannot find it. Its own sweeps use a temporary capsule and go on working.
    const bool hidden = a_entry.controller != nullptr && !a_entry.controller->DetectCollisions();
    if (a_entry.host != nullptr || hidden || !a_entry.shape)
    {
        RemoveObject(a_entry);
        return;
    }
    if (!a_entry.inWorld)
    {
        AddObject(a_entry);
        return;
    }
    if (a_entry.StillApplied())
    {
        return;
    }
    const btTransform placed = MakeTransform(a_entry.placedPosition, a_entry.placedRotation);
    // Poses with different numbers can still build the same transform, a quaternion and its
    // negative for example. The broadphase update is skipped then.
    if (!(placed == a_entry.object->getWorldTransform()))
    {
        a_entry.object->setWorldTransform(placed);
        // Queries run between steps and look through the broadphase boxes, so the box has to
        // follow at once; otherwise a ray would miss the collider at its new place.
        dynamics.updateSingleAabb(a_entry.object.get());
    }
    a_entry.MarkApplied();
}

// What a skipped collider must satisfy: SyncCollider and PlaceCollider would change nothing.
bool PhysicsWorld::Impl::InSync(const ColliderEntry& a_entry) const
{
    // Compares bits and not values: a pose holding NaN still equals itself, which == would deny.
    const auto same = [](const auto& a_a, const auto& a_b)
    { return std::memcmp(&a_a, &a_b, sizeof(a_a)) == 0; };
    const ColliderGeometry geometry = a_entry.collider->Geometry();
    const bool hidden = a_entry.controller != nullptr && !a_entry.controller->DetectCollisions();
    if (a_entry.shapeChanged || a_entry.layer != a_entry.collider->GetNode().Layer() ||
        a_entry.trigger != a_entry.collider->IsTrigger())
    {
        return false;
    }
    if (!a_entry.shape)
    {
        // A collider without a shape, such as a mesh collider with no mesh, is in order as long as
        // it has no object in the world.
        return !a_entry.inWorld;
    }
    const bool meshChanged =
        a_entry.built.shape == EColliderShape::Mesh && geometry.mesh != a_entry.mesh.get();
    if (!SameGeometry(geometry, a_entry.built) || meshChanged ||
        !same(geometry.position, a_entry.placedPosition) || !same(geometry.rotation, a_entry.placedRotation))
    {
        return false;
    }
    if (a_entry.host != nullptr || hidden)
    {
        return !a_entry.inWorld;
    }
    return a_entry.inWorld && a_entry.applied && same(a_entry.appliedPosition, a_entry.placedPosition) &&
           same(a_entry.appliedRotation, a_entry.placedRotation);
}

void PhysicsWorld::Impl::SyncBodies(bool a_all)
{
    for (auto& body : bodies)
    {
        // Bodies are bound before any collider is placed, since binding decides which colliders
        // shape a body and must therefore stay out of the world on their own.
        BindBody(*body);
        if (body->body->m_useGravity)
        {
            body->rigid->setFlags(body->rigid->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body->rigid->setGravity(ToBt(owner.m_gravity));
        }
        else
        {
            // The flag keeps Bullet from handing the world's gravity to this body when it is added
            // again or when the world's gravity changes; the next line clears what it may already
            // have.
            body->rigid->setFlags(body->rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->rigid->setGravity(btVector3(0, 0, 0));
        }
        // Bullet's damping is the share of speed lost per second: 0.1 leaves 90 percent after one
        // second. It has to lie between 0 and 1, so a drag of 3 acts like 1.
        body->rigid->setDamping(Clamp01(body->body->m_drag), Clamp01(body->body->m_angularDrag));
    }
    if (a_all)
    {
        for (auto& entry : colliders)
        {
            // A full pass visits colliders in Id order, so those just marked by SetHost are
            // covered without sorting.
            PlaceCollider(*entry);
        }
    }
    else
    {
        SortDirty();  // the bodies may have marked more
        for (ColliderEntry* entry : dirty)
        {
            PlaceCollider(*entry);
        }
    }
    for (auto& body : bodies)
    {
        Node& node = body->body->GetNode();
        const Vec3 nodePosition = node.Position();
        const Quat nodeRotation = node.Rotation();
        Vec3 shapePosition = nodePosition;
        Quat shapeRotation = nodeRotation;
        // Bullet puts a body's origin at the shape's centre, so a body with a shape is placed by
        // the shape's pose and not the node's. A primary skipped by this reconcile has not moved,
        // so its noted pose still holds.
        if (body->primary != nullptr)
        {
            shapePosition = body->primary->placedPosition;
            shapeRotation = body->primary->placedRotation;
        }
        // The shape's pose as seen from the node, which Simulate undoes when it writes back. A
        // node at (0, 1, 0) without rotation whose shape is centred at (0, 2, 0) gives the offset
        // (0, 1, 0).
        const Vec3 localOffset = nodeRotation.Inverse() * (shapePosition - nodePosition);
        const Quat localRotation = (nodeRotation.Inverse() * shapeRotation).Normalized();
        // A body that gains, loses or changes its shape (a ragdoll bone whose collider is
        // switched on) now has its centre elsewhere relative to the node: it is placed again
        // from the node, or the next write-back would move the node by the change.
        const bool shapeMoved =
            !(localOffset == body->localOffset) || !(localRotation == body->localRotation);
        body->localOffset = localOffset;
        body->localRotation = localRotation;
        int depth = 0;
        // Counted afresh at each sync, so a node given another parent is sorted correctly at the
        // next write-back.
        for (const Node* parent = node.Parent(); parent != nullptr; parent = parent->Parent())
        {
            ++depth;
        }
        body->depth = depth;
        const btTransform placed = MakeTransform(shapePosition, shapeRotation);
        if (body->kinematic)
        {
            // Bullet reads a kinematic body's pose from its motion state and derives its
            // velocity from the change.
            body->motion->setWorldTransform(placed);
            // Queries before the next step see the new pose through this. The interpolation
            // transform is left alone on purpose: Bullet takes the kinematic velocity from the
            // difference between that and the new pose.
            body->rigid->setWorldTransform(placed);
        }
        else if (shapeMoved || !(nodePosition == body->nodePosition) || !(nodeRotation == body->nodeRotation))
        {
            // Moved by code since we last wrote it (or reshaped): teleport, keeping the velocity.
            body->rigid->setWorldTransform(placed);
            // The interpolation transform and the motion state have to follow the teleport, or
            // Bullet would keep the old pose in them and could report it back.
            body->rigid->setInterpolationWorldTransform(placed);
            body->motion->setWorldTransform(placed);
        }
        // Simulate notes the node's pose here too after its write-back, so a difference found at
        // the next sync means that something else moved the node. A dynamic body whose node was
        // left alone keeps Bullet's own pose, free of rounding from the trip through the node.
        body->nodePosition = nodePosition;
        body->nodeRotation = nodeRotation;
        if (body->inWorld)
        {
            dynamics.updateSingleAabb(body->rigid.get());
        }
    }
}

void PhysicsWorld::Impl::SyncJoints()
{
    for (auto& jointPtr : joints)
    {
        JointEntry& entry = *jointPtr;
        Joint& joint = *entry.joint;
        // One end is the body on the joint's own node, the other the connected body; each must be
        // attached to this very world.
        BodyEntry* a = EnabledBodyOn(joint.GetNode());
        RigidBody* connected = joint.m_connectedBody.Get();
        BodyEntry* b = connected != nullptr && connected->m_physics == &owner
                           ? static_cast<BodyEntry*>(connected->m_entry)
                           : nullptr;
        // Also refuses a joint that ties a body to itself. Nothing is remembered about the
        // refusal: the test is made again at each reconcile, so the constraint appears once both
        // bodies are there.
        if (a == nullptr || b == nullptr || a == b || !a->inWorld || !b->inWorld)
        {
            RemoveJoint(entry);
            continue;
        }
        const bool same = entry.constraint && entry.a == a && entry.b == b && entry.kind == joint.m_kind &&
                          entry.anchor == joint.m_anchor && entry.axis == joint.m_axis &&
                          entry.swing1 == joint.m_swing1 && entry.swing2 == joint.m_swing2 &&
                          entry.twist == joint.m_twist;
        if (same)
        {
            continue;
        }
        // This also sets a and b to null, so it has to come before the new values are stored.
        RemoveJoint(entry);
        entry.a = a;
        entry.b = b;
        entry.kind = joint.m_kind;
        entry.anchor = joint.m_anchor;
        entry.axis = joint.m_axis;
        entry.swing1 = joint.m_swing1;
        entry.swing2 = joint.m_swing2;
        entry.twist = joint.m_twist;
        // The frame in world space, from both bodies' poses now: no snap on connection.
        const Node& node = joint.GetNode();
        // FromToRotation needs a direction, so an axis of almost zero length falls back to the
        // node's x axis.
        const Vec3 axis = joint.m_axis.SqrLength() > 1e-10f ? joint.m_axis : Vec3::Right();
        const Quat frameRotation = node.Rotation() * Quat::FromToRotation(Vec3::Right(), axis);
        const btTransform frameWorld = MakeTransform(node.TransformPoint(joint.m_anchor), frameRotation);
        // The same world frame expressed in each body's own space, with the Bullet transforms
        // because a body's origin is its shape's centre and not its node. With unrotated bodies at
        // x = 0 and x = 2 and an anchor at x = 1, the frames sit at +1 and -1, so the constraint
        // starts without error.
        const btTransform frameA = a->rigid->getWorldTransform().inverse() * frameWorld;
        const btTransform frameB = b->rigid->getWorldTransform().inverse() * frameWorld;
        switch (entry.kind)
        {
            case EJointKind::Fixed:
                entry.constraint = std::make_unique<btFixedConstraint>(*a->rigid, *b->rigid, frameA, frameB);
                break;
            case EJointKind::Point:
                entry.constraint = std::make_unique<btPoint2PointConstraint>(
                    *a->rigid, *b->rigid, frameA.getOrigin(), frameB.getOrigin());
                break;
            case EJointKind::ConeTwist:
            {
                auto cone = std::make_unique<btConeTwistConstraint>(*a->rigid, *b->rigid, frameA, frameB);
                // Bullet expects radians: 45 degrees become about 0.785. The twist turns about the
                // frame's x axis, which is why the frame was built to put x along m_axis.
                cone->setLimit(joint.m_swing1 * k_deg2Rad, joint.m_swing2 * k_deg2Rad,
                               joint.m_twist * k_deg2Rad);
                entry.constraint = std::move(cone);
                break;
            }
        }
        // The second argument turns off collision between the two linked bodies.
        dynamics.addConstraint(entry.constraint.get(), true);
    }
}

void PhysicsWorld::Impl::Reconcile()
{
    // A nested call returns at once and leaves the work to the outer one. Running twice at the
    // same time would change the dirty list while it is being walked.
    if (reconciling)
    {
        return;
    }
    reconciling = true;
    const bool all = CollectChanges();
    // shapeChanged has to mean rebuilt in this pass; a flag left over from the last one would make
    // BindBody take its body out and add it again, dropping its joints on the way.
    for (ColliderEntry* entry : reshaped)
    {
        entry->shapeChanged = false;
    }
    reshaped.clear();
    if (all)
    {
        for (auto& entry : colliders)
        {
            SyncCollider(*entry);
        }
    }
    else
    {
        SortDirty();
        for (ColliderEntry* entry : dirty)
        {
            SyncCollider(*entry);
        }
    }
    // The order is fixed by need: FindShape looks for shapes that the collider pass has built, and
    // a constraint needs both bodies in the world at their new poses.
    SyncBodies(all);
    SyncJoints();
#ifndef NDEBUG
    // Every way a collider can change must have marked it: checked on every skipped collider.
    if (!all)
    {
        for (const auto& entry : colliders)
        {
            assert(entry->dirty || InSync(*entry));
        }
    }
#endif
    // Cleared only now, because binding bodies marks further colliders. Entries that a full pass
    // covered are cleared here as well.
    for (ColliderEntry* entry : dirty)
    {
        entry->dirty = false;
    }
    dirty.clear();
    reconciling = false;
}

// What both ray queries share: the segment, the filter, the cast and the hit normal in world space.
// Every hit along the segment is reported (the fraction kept at 1).
struct PhysicsWorld::Impl::RayCallback : btCollisionWorld::RayResultCallback
{
    // Keeps a pointer to the filter, which must outlive the cast. The distance is capped so that a
    // ray without limit still has a finite end point.
    RayCallback(const Vec3& a_origin, const Vec3& a_direction, float a_maxDistance,
                const QueryFilter& a_filter)
        : origin(a_origin),
          direction(a_direction.Normalized()),
          distance(std::min(a_maxDistance, k_maxQueryDistance)),
          filter(&a_filter)
    {
        // Bullet's default ray cast against convex shapes (subsimplex) misses large boxes, a
        // level's floor, at nearly every point; the GJK cast hits them.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces |
                  btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    // The comparison is false for NaN, so a distance that is zero, negative or not a number is
    // refused along with a zero direction and a non-finite origin.
    bool Valid() const { return direction != Vec3::Zero() && distance > 0.0f && IsFinite(origin); }
    void Cast(btCollisionWorld& a_world)
    {
        a_world.rayTest(ToBt(origin), ToBt(origin + direction * distance), *this);
    }
    bool needsCollision(btBroadphaseProxy* a_proxy) const override
    {
        // Asked for each broadphase candidate before the exact test, so colliders that are
        // filtered out cost little.
        return filter->Accepts(EntryOf(static_cast<const btCollisionObject*>(a_proxy->m_clientObject)));
    }
    static Vec3 WorldNormal(const btCollisionWorld::LocalRayResult& a_result, bool a_normalInWorldSpace)
    {
        btVector3 normal = a_result.m_hitNormalLocal;
        if (!a_normalInWorldSpace)
        {
            // Rotates by the basis only, as a direction must not pick up the object's position.
            normal = a_result.m_collisionObject->getWorldTransform().getBasis() * normal;
        }
        return FromBt(normal);
    }

    Vec3 origin;
    Vec3 direction;
    float distance;
    const QueryFilter* filter;
};

std::vector<RaycastHit> PhysicsWorld::Impl::Ray(const Vec3& a_origin, const Vec3& a_direction,
                                                float a_maxDistance, const QueryFilter& a_filter)
{
    struct Callback : RayCallback
    {
        using RayCallback::RayCallback;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& a_result,
                                 bool a_normalInWorldSpace) override
        {
            ColliderEntry* entry = EntryOf(a_result.m_collisionObject);
            if (!filter->Accepts(entry))
            {
                return m_closestHitFraction;
            }
            const Vec3 normal = WorldNormal(a_result, a_normalInWorldSpace);
            // One hit per collider is kept, the nearest: a mesh crossed at fractions 0.6 and 0.3
            // ends with 0.3 and that triangle's normal.
            auto [it, inserted] = best.try_emplace(entry, a_result.m_hitFraction, normal);
            if (!inserted && a_result.m_hitFraction < it->second.first)
            {
                it->second = {a_result.m_hitFraction, normal};
            }
            m_collisionObject = a_result.m_collisionObject;
            return m_closestHitFraction;
        }
        std::map<ColliderEntry*, std::pair<float, Vec3>> best;
    } callback(a_origin, a_direction, a_maxDistance, a_filter);
    if (!callback.Valid())
    {
        return {};
    }
    callback.Cast(dynamics);
    const Vec3& direction = callback.direction;
    const float distance = callback.distance;

    std::vector<RaycastHit> hits;
    for (const auto& [entry, result] : callback.best)
    {
        // A ray that starts inside a convex shape does not see it (see PhysicsWorld.h).
        if (entry->Convex() && entry->collider->ContainsPoint(a_origin))
        {
            continue;
        }
        // Fractions are shares of the capped length: 0.25 of a 20 m ray is 5 m.
        const float hitDistance = result.first * distance;
        hits.push_back(
            MakeHit(*entry, a_origin + direction * hitDistance, result.second.Normalized(), hitDistance));
    }
    // The map above is ordered by entry address, which varies from run to run. Sorting by distance
    // and then Id gives the same list each time.
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a_a, const RaycastHit& a_b)
              {
                  return a_a.distance != a_b.distance ? a_a.distance < a_b.distance
                                                      : a_a.collider->Id() < a_b.collider->Id();
              });
    return hits;
}

bool PhysicsWorld::Impl::NearestRay(const Vec3& a_origin, const Vec3& a_direction, float a_maxDistance,
                                    const QueryFilter& a_filter, RaycastHit& a_hit)
{
    // Ray's order over the hits: distance, then Id; within one collider the smallest fraction,
    // the first of equal ones. Colliders the ray starts inside are left out as there.
    struct Callback : RayCallback
    {
        using RayCallback::RayCallback;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& a_result,
                                 bool a_normalInWorldSpace) override
        {
            ColliderEntry* entry = EntryOf(a_result.m_collisionObject);
            // Leaves out convex shapes around the origin while the hits come in; Ray does this
            // afterwards. Here it cannot wait, or such a collider could take the place of the true
            // nearest one.
            if (!filter->Accepts(entry) || (entry->Convex() && entry->collider->ContainsPoint(origin)))
            {
                return m_closestHitFraction;
            }
            const float fraction = a_result.m_hitFraction;
            // Compares the rounded distance and not the fraction, since two different fractions
            // can round to the same distance. Ray sorts by that distance, and the winner has to
            // agree with its first element.
            const float at = fraction * distance;
            const bool better =
                best == nullptr || at < bestDistance ||
                (at == bestDistance && (entry->id < best->id || (entry == best && fraction < bestFraction)));
            if (better)
            {
                best = entry;
                bestDistance = at;
                bestFraction = fraction;
                bestNormal = WorldNormal(a_result, a_normalInWorldSpace);
            }
            m_collisionObject = a_result.m_collisionObject;
            return m_closestHitFraction;
        }
        ColliderEntry* best = nullptr;
        float bestDistance = 0.0f;
        float bestFraction = 0.0f;
        Vec3 bestNormal;
    } callback(a_origin, a_direction, a_maxDistance, a_filter);
    if (!callback.Valid())
    {
        return false;
    }
    callback.Cast(dynamics);
    if (callback.best == nullptr)
    {
        return false;
    }
    // Uses the same arithmetic as Ray, in the same order: RaycastSolid asserts in debug builds
    // that both results are exactly equal.
    a_hit = MakeHit(*callback.best, a_origin + callback.direction * callback.bestDistance,
                    callback.bestNormal.Normalized(), callback.bestDistance);
    return true;
}

std::vector<PhysicsWorld::Impl::Contact> PhysicsWorld::Impl::Contacts(btCollisionShape& a_shape,
                                                                      const btTransform& a_transform,
                                                                      const QueryFilter& a_filter,
                                                                      float a_maxDistance)
{
    // A temporary object that is never added to the world. Its box and pose serve only for this
    // test.
    btCollisionObject probe;
    probe.setCollisionShape(&a_shape);
    probe.setWorldTransform(a_transform);

    struct Callback : btCollisionWorld::ContactResultCallback
    {
        bool needsCollision(btBroadphaseProxy* a_proxy) const override
        {
            return filter->Accepts(EntryOf(static_cast<const btCollisionObject*>(a_proxy->m_clientObject)));
        }
        btScalar addSingleResult(btManifoldPoint& a_point, const btCollisionObjectWrapper* a_wrap0, int, int,
                                 const btCollisionObjectWrapper* a_wrap1, int, int) override
        {
            const float distance = a_point.getDistance();
            // Distances are negative when shapes overlap, so a limit of 0 accepts touching and
            // deeper contacts, and -1e-4 only those deeper than 0.1 mm.
            if (distance > maxDistance)
            {
                return 0;
            }
            // The probe may be either side of the pair; the normal points from B towards A.
            const bool probeIsA = a_wrap0->getCollisionObject() == probe;
            const btCollisionObject* other =
                probeIsA ? a_wrap1->getCollisionObject() : a_wrap0->getCollisionObject();
            ColliderEntry* entry = EntryOf(other);
            if (!filter->Accepts(entry))
            {
                return 0;
            }
            const Vec3 normal = FromBt(a_point.m_normalWorldOnB);
            const Vec3 push = probeIsA ? normal : -normal;
            const Vec3 point =
                FromBt(probeIsA ? a_point.getPositionWorldOnB() : a_point.getPositionWorldOnA());
            // Bullet reports several points per pair; the deepest is kept. Of -0.01 and -0.03 the
            // second stays, with its own point and direction.
            auto [it, inserted] = found.try_emplace(entry, Contact{entry, distance, point, push});
            if (!inserted && distance < it->second.distance)
            {
                it->second = Contact{entry, distance, point, push};
            }
            return 0;
        }
        const QueryFilter* filter = nullptr;
        const btCollisionObject* probe = nullptr;
        float maxDistance = 0.0f;
        std::map<ColliderEntry*, Contact> found;
    } callback;
    callback.filter = &a_filter;
    callback.probe = &probe;
    callback.maxDistance = a_maxDistance;
    dynamics.contactTest(&probe, callback);

    std::vector<Contact> contacts;
    for (const auto& [entry, contact] : callback.found)
    {
        contacts.push_back(contact);
    }
    // By Id, because the map is ordered by address and callers need the same order in each run.
    std::sort(contacts.begin(), contacts.end(),
              [](const Contact& a_a, const Contact& a_b)
              { return a_a.entry->collider->Id() < a_b.entry->collider->Id(); });
    return contacts;
}

std::vector<RaycastHit> PhysicsWorld::Impl::Sweep(btConvexShape& a_shape, const Vec3& a_origin,
                                                  const Vec3& a_direction, float a_distance,
                                                  const QueryFilter& a_filter, bool a_withOverlaps)
{
    const Vec3 direction = a_direction.Normalized();
    const float distance = std::min(a_distance, k_maxQueryDistance);
    // Unlike a ray, a distance of 0 is allowed: what the shape overlaps at its start can still be
    // reported. Written with a negation so that NaN is refused too.
    if (direction == Vec3::Zero() || !(distance >= 0.0f) || !IsFinite(a_origin))
    {
        return {};
    }
    std::vector<RaycastHit> hits;
    std::vector<const ColliderEntry*> overlapping;
    if (a_withOverlaps)
    {
        // What the sphere overlaps where it starts is hit at distance 0, whatever its shape.
        const btTransform start = MakeTransform(a_origin, Quat::Identity());
        for (const Contact& contact : Contacts(a_shape, start, a_filter, 0.0f))
        {
            // The direction from the contact point to the shape's centre. When the two coincide
            // there is none, and the normal is set to face against the cast.
            Vec3 normal = (a_origin - contact.point).Normalized();
            if (normal == Vec3::Zero())
            {
                normal = -direction;
            }
            hits.push_back(MakeHit(*contact.entry, contact.point, normal, 0.0f));
            overlapping.push_back(contact.entry);
        }
    }

    struct Callback : btCollisionWorld::ConvexResultCallback
    {
        bool needsCollision(btBroadphaseProxy* a_proxy) const override
        {
            return filter->Accepts(EntryOf(static_cast<const btCollisionObject*>(a_proxy->m_clientObject)));
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& a_result,
                                 bool a_normalInWorldSpace) override
        {
            ColliderEntry* entry = EntryOf(a_result.m_hitCollisionObject);
            if (!filter->Accepts(entry))
            {
                return m_closestHitFraction;
            }
            btVector3 normal = a_result.m_hitNormalLocal;
            if (!a_normalInWorldSpace)
            {
                normal = a_result.m_hitCollisionObject->getWorldTransform().getBasis() * normal;
            }
            Result result{a_result.m_hitFraction, FromBt(normal), FromBt(a_result.m_hitPointLocal)};
            auto [it, inserted] = best.try_emplace(entry, result);
            if (!inserted && result.fraction < it->second.fraction)
            {
                it->second = result;
            }
            // The fraction is returned unchanged, at its initial 1, so Bullet does not shorten the
            // sweep after a hit and colliders further along are found as well.
            return m_closestHitFraction;
        }
        struct Result
        {
            float fraction;
            Vec3 normal;
            Vec3 point;
        };
        const QueryFilter* filter = nullptr;
        std::map<ColliderEntry*, Result> best;
    } callback;
    callback.filter = &a_filter;
    // A sweep without length has nothing to add to the overlaps found above.
    if (distance > 0.0f)
    {
        dynamics.convexSweepTest(&a_shape, MakeTransform(a_origin, Quat::Identity()),
                                 MakeTransform(a_origin + direction * distance, Quat::Identity()), callback);
    }
    for (const auto& [entry, result] : callback.best)
    {
        // Already listed at distance 0; without this test the same collider could appear twice.
        if (std::find(overlapping.begin(), overlapping.end(), entry) != overlapping.end())
        {
            continue;
        }
        hits.push_back(MakeHit(*entry, result.point, result.normal.Normalized(), result.fraction * distance));
    }
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a_a, const RaycastHit& a_b)
              {
                  return a_a.distance != a_b.distance ? a_a.distance < a_b.distance
                                                      : a_a.collider->Id() < a_b.collider->Id();
              });
    return hits;
}

void PhysicsWorld::Impl::SendExits(std::vector<TriggerPair> a_pairs)
{
    for (TriggerPair& pair : a_pairs)
    {
        // Both handles are read again for each side, since the first side's hook may destroy
        // either collider. The list is this function's own copy, so hooks that change pairs do not
        // disturb the loop.
        if (Collider* a = pair.a.Get(); a != nullptr && pair.b.Get() != nullptr)
        {
            a->GetNode().SendTriggerExit(*pair.b.Get());
        }
        if (Collider* b = pair.b.Get(); b != nullptr && pair.a.Get() != nullptr)
        {
            b->GetNode().SendTriggerExit(*pair.a.Get());
        }
    }
}

// ---------------------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& a_world) : m_world(a_world)
{
    // Every layer collides with every other until SetLayerCollision says otherwise.
    std::fill(std::begin(m_layerMasks), std::end(m_layerMasks), k_allLayers);
    auto& registry = Registry();
    // A second physics world for the same World is left without an Impl. Its queries then find
    // nothing, Attach ignores components, and the destructor does not touch the first one's
    // registration.
    if (registry.count(&a_world) != 0)
    {
        Log::Error("PhysicsWorld: this World already has a physics world; the new one does nothing");
        return;
    }
    registry[&a_world] = this;
    m_registered = true;
    m_impl = std::make_unique<Impl>(*this);
    // The system captures this, so the destructor has to remove it before the object goes away.
    m_simulationSystem = a_world.AddSystem(EFrameSlot::PhysicsSimulation,
                                           [this](World& a_w) { Simulate(a_w.GetTime().PhysicsDelta()); });
    m_triggerSystem = a_world.AddSystem(EFrameSlot::Triggers, [this](World&) { DispatchTriggers(); });
    // Components that were enabled before this world existed take part from now on.
    for (Collider* collider : a_world.FindAll<Collider>())
    {
        if (collider->IsEnabled())
        {
            // Attach only records the component. Shapes, bodies and constraints are made at the
            // first reconcile, so a joint may be recorded before its connected body takes shape.
            Attach(*collider);
        }
    }
    for (RigidBody* body : a_world.FindAll<RigidBody>())
    {
        if (body->IsEnabled())
        {
            Attach(*body);
        }
    }
    for (Joint* joint : a_world.FindAll<Joint>())
    {
        if (joint->IsEnabled())
        {
            Attach(*joint);
        }
    }
}

PhysicsWorld::~PhysicsWorld()
{
    if (!m_registered)
    {
        return;
    }
    // The systems go first, so that no frame can call into a world without an Impl. The registry
    // entry goes last.
    m_world.RemoveSystem(m_simulationSystem);
    m_world.RemoveSystem(m_triggerSystem);
    m_impl.reset();
    Registry().erase(&m_world);
}

PhysicsWorld* PhysicsWorld::Of(const World& a_world)
{
    auto& registry = Registry();
    const auto it = registry.find(&a_world);
    return it == registry.end() ? nullptr : it->second;
}

void PhysicsWorld::SetGravity(const Vec3& a_gravity)
{
    if (!IsFinite(a_gravity))
    {
        Log::Error("PhysicsWorld: gravity must be finite");
        return;
    }
    m_gravity = a_gravity;
    if (m_impl)
    {
        m_impl->dynamics.setGravity(ToBt(a_gravity));
    }
}

void PhysicsWorld::SetLayerCollision(int a_layerA, int a_layerB, bool a_collide)
{
    if (a_layerA < 0 || a_layerA > 31 || a_layerB < 0 || a_layerB > 31)
    {
        Log::Error(
            Str("PhysicsWorld: layer out of range in SetLayerCollision(", a_layerA, ", ", a_layerB, ")"));
        return;
    }
    // Both rows are changed to keep the matrix symmetric, which lets GetLayerCollision read just
    // one. Switching off layers 3 and 5 clears bit 5 in row 3 and bit 3 in row 5.
    const std::uint32_t bitA = 1u << a_layerA;
    const std::uint32_t bitB = 1u << a_layerB;
    if (a_collide)
    {
        m_layerMasks[a_layerA] |= bitB;
        m_layerMasks[a_layerB] |= bitA;
    }
    else
    {
        m_layerMasks[a_layerA] &= ~bitB;
        m_layerMasks[a_layerB] &= ~bitA;
    }
    if (m_impl)
    {
        // Existing Bullet pairs were admitted under the old matrix.
        for (auto& body : m_impl->bodies)
        {
            if (body->inWorld)
            {
                // Taken out directly and not through RemoveBody, which would drop the constraints
                // and reset the rest pose of the joints. Adding the body again makes Bullet ask
                // pairFilter about each of its pairs.
                m_impl->dynamics.removeRigidBody(body->rigid.get());
                body->inWorld = false;
                m_impl->AddBody(*body);
            }
        }
    }
}

bool PhysicsWorld::GetLayerCollision(int a_layerA, int a_layerB) const
{
    if (a_layerA < 0 || a_layerA > 31 || a_layerB < 0 || a_layerB > 31)
    {
        Log::Error(
            Str("PhysicsWorld: layer out of range in GetLayerCollision(", a_layerA, ", ", a_layerB, ")"));
        return false;
    }
    return (m_layerMasks[a_layerA] & (1u << a_layerB)) != 0;
}

std::uint32_t PhysicsWorld::LayerCollisionMask(int a_layer) const
{
    // An unknown layer gets an empty mask, so a query made with it accepts nothing.
    return a_layer >= 0 && a_layer < 32 ? m_layerMasks[a_layer] : 0u;
}

bool PhysicsWorld::Raycast(const Vec3& a_origin, const Vec3& a_direction, RaycastHit& a_hit,
                           float a_maxDistance, std::uint32_t a_layerMask, EQueryTriggers a_triggers)
{
    // Builds the full sorted list and takes its first element. When nothing is hit, a_hit is left
    // as it was.
    const std::vector<RaycastHit> hits =
        RaycastAll(a_origin, a_direction, a_maxDistance, a_layerMask, a_triggers);
    if (hits.empty())
    {
        return false;
    }
    a_hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& a_origin, const Vec3& a_direction,
                                                 float a_maxDistance, std::uint32_t a_layerMask,
                                                 EQueryTriggers a_triggers)
{
    if (!m_impl)
    {
        return {};
    }
    Impl::QueryFilter filter;
    filter.mask = a_layerMask;
    filter.hitTriggers = m_impl->HitTriggers(a_triggers);
    // Has to come before the cast, which reads the Bullet objects as they stand; without it a node
    // moved since the last step would be hit at its old place.
    m_impl->Reconcile();
    return m_impl->Ray(a_origin, a_direction, a_maxDistance, filter);
}

bool PhysicsWorld::Linecast(const Vec3& a_start, const Vec3& a_end, RaycastHit& a_hit,
                            std::uint32_t a_layerMask, EQueryTriggers a_triggers)
{
    // The segment serves as the direction too, as Ray normalises it. From (0, 0, 0) to (3, 0, 4)
    // the limit is 5 m; two equal points give a zero length and no hit.
    const Vec3 segment = a_end - a_start;
    return Raycast(a_start, segment, a_hit, segment.Length(), a_layerMask, a_triggers);
}

bool PhysicsWorld::SphereCast(const Vec3& a_origin, float a_radius, const Vec3& a_direction,
                              RaycastHit& a_hit, float a_maxDistance, std::uint32_t a_layerMask,
                              EQueryTriggers a_triggers)
{
    const std::vector<RaycastHit> hits =
        SphereCastAll(a_origin, a_radius, a_direction, a_maxDistance, a_layerMask, a_triggers);
    if (hits.empty())
    {
        return false;
    }
    a_hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::SphereCastAll(const Vec3& a_origin, float a_radius,
                                                    const Vec3& a_direction, float a_maxDistance,
                                                    std::uint32_t a_layerMask, EQueryTriggers a_triggers)
{
    if (!m_impl)
    {
        return {};
    }
    // The negated test also catches NaN, which a plain a_radius <= 0 would let through.
    if (!(a_radius > 0.0f) || !std::isfinite(a_radius))
    {
        Log::Error(Str("PhysicsWorld: SphereCast radius must be positive, got ", a_radius));
        return {};
    }
    Impl::QueryFilter filter;
    filter.mask = a_layerMask;
    filter.hitTriggers = m_impl->HitTriggers(a_triggers);
    btSphereShape sphere(a_radius);
    m_impl->Reconcile();
    return m_impl->Sweep(sphere, a_origin, a_direction, a_maxDistance, filter, true);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& a_center, float a_radius,
                                                   std::uint32_t a_layerMask, EQueryTriggers a_triggers)
{
    if (!m_impl)
    {
        return {};
    }
    if (!(a_radius >= 0.0f) || !std::isfinite(a_radius) || !IsFinite(a_center))
    {
        Log::Error(Str("PhysicsWorld: OverlapSphere radius must be zero or positive, got ", a_radius));
        return {};
    }
    m_impl->Reconcile();
    Impl::QueryFilter filter;
    filter.mask = a_layerMask;
    filter.hitTriggers = m_impl->HitTriggers(a_triggers);
    // A radius of 0 is accepted as a point query and raised to 0.1 mm, so that Bullet has a real
    // sphere to test.
    btSphereShape sphere(std::max(a_radius, 1e-4f));
    std::vector<Collider*> result;
    for (const Impl::Contact& contact :
         m_impl->Contacts(sphere, MakeTransform(a_center, Quat::Identity()), filter, 0.0f))
    {
        result.push_back(contact.entry->collider);
    }
    return result;
}

void PhysicsWorld::Simulate(float a_delta)
{
    // A step of zero, negative or NaN length does nothing, and forces already queued wait for the
    // next real step.
    if (!m_impl || !(a_delta > 0.0f))
    {
        return;
    }
    Impl& impl = *m_impl;
    impl.Reconcile();
    for (auto& body : impl.bodies)
    {
        RigidBody& component = *body->body;
        btRigidBody& rigid = *body->rigid;
        // Forces and velocities queued for a kinematic body are dropped, not saved. Otherwise they
        // would all act at once when the body becomes dynamic.
        if (!body->inWorld || body->kinematic)
        {
            component.m_pending.clear();
            component.m_velocitySet = false;
            component.m_angularVelocitySet = false;
            continue;
        }
        // Set velocities go in before the queued forces, so an impulse adds to the new velocity
        // instead of being overwritten by it.
        if (component.m_velocitySet)
        {
            rigid.setLinearVelocity(ToBt(component.m_velocity));
        }
        if (component.m_angularVelocitySet)
        {
            // The component works in degrees per second, Bullet in radians per second.
            rigid.setAngularVelocity(ToBt(component.m_angularVelocity * k_deg2Rad));
        }
        component.m_velocitySet = false;
        component.m_angularVelocitySet = false;
        const btVector3 centre = rigid.getWorldTransform().getOrigin();
        for (const RigidBody::PendingForce& force : component.m_pending)
        {
            const btVector3 value = ToBt(force.value);
            if (force.torque)
            {
                force.impulse ? rigid.applyTorqueImpulse(value) : rigid.applyTorque(value);
            }
            else if (force.atPoint)
            {
                // Bullet wants the lever arm from the body's centre and not a world point. For a
                // centre at (0, 1, 0) and a force at (0, 2, 0) the arm is (0, 1, 0).
                const btVector3 arm = ToBt(force.worldPoint) - centre;
                force.impulse ? rigid.applyImpulse(value, arm) : rigid.applyForce(value, arm);
            }
            else
            {
                force.impulse ? rigid.applyCentralImpulse(value) : rigid.applyCentralForce(value);
            }
        }
        component.m_pending.clear();
    }
    // With 0 as the greatest number of substeps Bullet takes one step of exactly a_delta, without
    // its own time accumulator or interpolation. Applied forces are cleared after it, so a queued
    // force acts for one step.
    impl.dynamics.stepSimulation(a_delta, 0, a_delta);

    // Parents first, so that a child body's world pose is written after its parent moved it.
    std::vector<BodyEntry*> order;
    for (auto& body : impl.bodies)
    {
        order.push_back(body.get());
    }
    // The stable sort keeps bodies of equal depth in attach order.
    std::stable_sort(order.begin(), order.end(),
                     [](const BodyEntry* a_a, const BodyEntry* a_b) { return a_a->depth < a_b->depth; });
    for (BodyEntry* body : order)
    {
        if (!body->inWorld || body->kinematic)
        {
            continue;
        }
        const btTransform& transform = body->rigid->getWorldTransform();
        // Undoes the offset that SyncBodies worked out: the shape's rotation is taken back to the
        // node's, then the offset is turned by it and subtracted. A body centred at (0, 2, 0) with
        // offset (0, 1, 0) and no rotation puts its node at (0, 1, 0).
        const Quat rotation = (FromBt(transform.getRotation()) * body->localRotation.Inverse()).Normalized();
        const Vec3 position = FromBt(transform.getOrigin()) - rotation * body->localOffset;
        body->body->GetNode().SetPositionAndRotation(position, rotation);
    }
    // A second loop, because writing a parent also moves the nodes below it; the poses are noted
    // once all writes are done. They are read back from the node and not taken from Bullet, so
    // that rounding in the node is not mistaken for a move by code at the next sync.
    for (BodyEntry* body : order)
    {
        Node& node = body->body->GetNode();
        body->nodePosition = node.Position();
        body->nodeRotation = node.Rotation();
        if (body->inWorld)
        {
            body->body->m_velocity = FromBt(body->rigid->getLinearVelocity());
            body->body->m_angularVelocity = FromBt(body->rigid->getAngularVelocity()) * k_rad2Deg;
        }
    }
}

void PhysicsWorld::DispatchTriggers()
{
    if (!m_impl)
    {
        return;
    }
    Impl& impl = *m_impl;
    impl.Reconcile();
    std::map<PairKey, TriggerPair> current;
    for (auto& entryPtr : impl.colliders)
    {
        ColliderEntry& entry = *entryPtr;
        // Only triggers are used as probes, which is enough, as a pair without a trigger is of no
        // interest here.
        if (!entry.trigger || !entry.inWorld)
        {
            continue;
        }
        Impl::QueryFilter filter;
        // hitTriggers keeps its default of true, so two triggers that overlap are reported as
        // well.
        filter.mask = LayerCollisionMask(entry.layer);
        filter.exclude = entry.collider;
        for (const Impl::Contact& contact :
             impl.Contacts(*entry.shape, entry.object->getWorldTransform(), filter, 0.0f))
        {
            Collider* other = contact.entry->collider;
            if (&other->GetNode() == &entry.collider->GetNode())
            {
                continue;
            }
            // With Ids 7 and 4 the key is {4, 7} whichever of the two was the probe, so a pair
            // found from both sides is stored once.
            Collider* low = entry.collider->Id() < other->Id() ? entry.collider : other;
            Collider* high = low == entry.collider ? other : entry.collider;
            current.try_emplace(PairKey{low->Id(), high->Id()},
                                TriggerPair{Handle<Collider>(low), Handle<Collider>(high)});
        }
    }
    std::vector<TriggerPair> exits;
    std::vector<PairKey> enters;
    for (const auto& [key, pair] : impl.pairs)
    {
        if (current.count(key) == 0)
        {
            exits.push_back(pair);
        }
    }
    for (const auto& [key, pair] : current)
    {
        if (impl.pairs.count(key) == 0)
        {
            // Keeps the key alone; the pair is looked up again when its turn comes, as an earlier
            // hook may have ended it.
            enters.push_back(key);
        }
    }
    std::vector<PairKey> stays;
    for (const auto& [key, pair] : current)
    {
        // Holds all present pairs, new ones included, so a new pair gets its enter and its first
        // stay in the same pass.
        stays.push_back(key);
    }
    // The new set is in place before any hook runs, so that colliders disabled by a hook
    // leave it (with their exits) the same way as at any other time.
    impl.pairs = std::move(current);
    // Exits go out before enters and stays.
    impl.SendExits(std::move(exits));
    const auto send = [&impl](const PairKey& a_key, bool a_enter)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Looked up again for each side: the hook of the first side may have disabled a
            // collider, and Detach then erased the pair and sent its exits. The second side must
            // get nothing after that.
            const auto it = impl.pairs.find(a_key);
            if (it == impl.pairs.end())
            {
                return;
            }
            Collider* self = side == 0 ? it->second.a.Get() : it->second.b.Get();
            Collider* other = side == 0 ? it->second.b.Get() : it->second.a.Get();
            if (self == nullptr || other == nullptr)
            {
                return;
            }
            if (a_enter)
            {
                self->GetNode().SendTriggerEnter(*other);
            }
            else
            {
                self->GetNode().SendTriggerStay(*other);
            }
        }
    };
    for (const PairKey& key : enters)
    {
        send(key, true);
    }
    for (const PairKey& key : stays)
    {
        send(key, false);
    }
}

std::size_t PhysicsWorld::ColliderCount() const
{
    return m_impl ? m_impl->colliders.size() : 0;
}
std::size_t PhysicsWorld::BodyCount() const
{
    return m_impl ? m_impl->bodies.size() : 0;
}
std::size_t PhysicsWorld::JointCount() const
{
    return m_impl ? m_impl->joints.size() : 0;
}
std::size_t PhysicsWorld::TriggerPairCount() const
{
    return m_impl ? m_impl->pairs.size() : 0;
}

void PhysicsWorld::ColliderChanged(Collider& a_collider)
{
    if (m_impl && a_collider.m_physics == this)
    {
        // Marks only. Several setters in a row cost one sync at the next reconcile.
        m_impl->MarkDirty(*m_impl->Find(a_collider));
    }
}

void PhysicsWorld::Reconcile()
{
    if (m_impl)
    {
        m_impl->Reconcile();
    }
}

void PhysicsWorld::Attach(Collider& a_collider)
{
    // A component that is already attached is left alone, so attaching twice does no harm.
    if (!m_impl || a_collider.m_physics != nullptr)
    {
        return;
    }
    auto entry = std::make_unique<ColliderEntry>();
    entry->collider = &a_collider;
    entry->controller = dynamic_cast<const CapsuleController*>(&a_collider);
    entry->object = std::make_unique<btCollisionObject>();
    entry->object->setUserIndex(k_colliderObject);
    // The address stays valid when the unique_ptr is moved into the list below, since only the
    // pointer moves and not the entry.
    entry->object->setUserPointer(entry.get());
    entry->layer = a_collider.GetNode().Layer();
    entry->trigger = a_collider.IsTrigger();
    entry->id = a_collider.Id();
    entry->node = &a_collider.GetNode();
    // A reference to the head of the node's chain, which is null when this is the node's first
    // collider. The new entry goes in front.
    ColliderEntry*& first = m_impl->byNode[entry->node];
    entry->nextOnNode = first;
    first = entry.get();
    // The entry has no shape yet; being marked makes the next reconcile build one and place it.
    m_impl->MarkDirty(*entry);
    a_collider.m_physics = this;
    a_collider.m_entry = entry.get();
    auto& list = m_impl->colliders;
    // Keeps the list in Id order. A collider that is disabled and enabled again returns to its old
    // position instead of the end, so results do not depend on when it was switched.
    const auto at = std::lower_bound(list.begin(), list.end(), a_collider.Id(),
                                     [](const std::unique_ptr<ColliderEntry>& a_e, std::uint64_t a_id)
                                     { return a_e->collider->Id() < a_id; });
    list.insert(at, std::move(entry));
}

void PhysicsWorld::Detach(Collider& a_collider, bool a_sendExits)
{
    if (!m_impl || a_collider.m_physics != this)
    {
        return;
    }
    Impl& impl = *m_impl;
    ColliderEntry* entry = impl.Find(a_collider);
    BodyEntry* host = entry->host;
    if (host != nullptr)
    {
        // The body must stop using this shape before the shape is freed; the next sync
        // re-binds it to another collider or none.
        impl.RemoveBody(*host);
        host->rigid->setCollisionShape(host->emptyShape.get());
        // BindBody finds the body out of the world at the next reconcile and picks another shape
        // for it, or the empty one.
        host->primary = nullptr;
    }
    impl.RemoveObject(*entry);
    // Both lists hold plain pointers, which would dangle once the entry is freed.
    std::erase(impl.dirty, entry);
    std::erase(impl.reshaped, entry);
    const auto onNode = impl.byNode.find(entry->node);
    // Walks the links themselves and not the entries, so the first entry of the chain needs no
    // special case.
    for (ColliderEntry** link = &onNode->second; *link != nullptr; link = &(*link)->nextOnNode)
    {
        if (*link == entry)
        {
            *link = entry->nextOnNode;
            break;
        }
    }
    if (onNode->second == nullptr)
    {
        // Nodes without colliders are not kept in the map, so a later node created at the same
        // address cannot meet an old record.
        impl.byNode.erase(onNode);
    }
    auto& list = impl.colliders;
    // This frees the entry, so nothing below may use it.
    list.erase(std::find_if(list.begin(), list.end(),
                            [entry](const std::unique_ptr<ColliderEntry>& a_e)
                            { return a_e.get() == entry; }));
    // Cleared before any exit is sent: a hook that disables or destroys this collider then finds
    // it detached already, and one that enables it can attach it anew.
    a_collider.m_physics = nullptr;
    a_collider.m_entry = nullptr;

    std::vector<TriggerPair> exits;
    // The pairs are taken out of the map first and reported afterwards, since a hook may change
    // the map.
    for (auto it = impl.pairs.begin(); it != impl.pairs.end();)
    {
        if (it->first.first == a_collider.Id() || it->first.second == a_collider.Id())
        {
            exits.push_back(it->second);
            it = impl.pairs.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // The destructor passes false: the derived part of the collider is gone by then and it can no
    // longer be handed to a hook.
    if (a_sendExits)
    {
        impl.SendExits(std::move(exits));
    }
}

void PhysicsWorld::Attach(RigidBody& a_body)
{
    if (!m_impl || a_body.m_physics != nullptr)
    {
        return;
    }
    auto entry = std::make_unique<BodyEntry>();
    entry->body = &a_body;
    a_body.m_physics = this;
    a_body.m_entry = entry.get();
    // An impossible last pose: the first sync places the body at its node.
    entry->nodePosition = Vec3(k_infinity, 0.0f, 0.0f);
    // rigid stays null until BindBody runs, so other code may use it only after a reconcile or
    // when inWorld is set.
    m_impl->bodies.push_back(std::move(entry));
}

void PhysicsWorld::Detach(RigidBody& a_body)
{
    if (!m_impl || a_body.m_physics != this)
    {
        return;
    }
    Impl& impl = *m_impl;
    auto* entry = static_cast<BodyEntry*>(a_body.m_entry);
    // Also drops the constraints that use this body; their joints stay attached and are tried
    // again at later reconciles.
    impl.RemoveBody(*entry);
    if (entry->primary != nullptr)
    {
        impl.SetHost(*entry->primary, nullptr);  // the collider follows its node again
    }
    auto& list = impl.bodies;
    list.erase(std::find_if(list.begin(), list.end(),
                            [entry](const std::unique_ptr<BodyEntry>& a_e) { return a_e.get() == entry; }));
    a_body.m_physics = nullptr;
    a_body.m_entry = nullptr;
}

void PhysicsWorld::Attach(Joint& a_joint)
{
    if (!m_impl || a_joint.m_physics != nullptr)
    {
        return;
    }
    auto entry = std::make_unique<JointEntry>();
    entry->joint = &a_joint;
    a_joint.m_physics = this;
    a_joint.m_entry = entry.get();
    // The constraint is made by SyncJoints, once both bodies are in the world.
    m_impl->joints.push_back(std::move(entry));
}

void PhysicsWorld::Detach(Joint& a_joint)
{
    if (!m_impl || a_joint.m_physics != this)
    {
        return;
    }
    auto* entry = static_cast<JointEntry*>(a_joint.m_entry);
    m_impl->RemoveJoint(*entry);
    auto& list = m_impl->joints;
    list.erase(std::find_if(list.begin(), list.end(),
                            [entry](const std::unique_ptr<JointEntry>& a_e) { return a_e.get() == entry; }));
    a_joint.m_physics = nullptr;
    a_joint.m_entry = nullptr;
}

bool PhysicsWorld::IsJointConnected(const Joint& a_joint) const
{
    // Tells the state of the last reconcile; Joint::IsConnected reconciles first to get a current
    // answer.
    return a_joint.m_physics == this &&
           static_cast<const JointEntry*>(a_joint.m_entry)->constraint != nullptr;
}

bool PhysicsWorld::SweepCapsule(const CapsuleController& a_self, float a_radius, float a_height,
                                const Vec3& a_center, const Vec3& a_motion, SweepHit& a_hit)
{
    if (!m_impl)
    {
        return false;
    }
    const float length = a_motion.Length();
    // Too short to give a usable direction, and dividing by a length of 0 would produce NaN.
    if (length < 1e-7f)
    {
        return false;
    }
    const Vec3 direction = a_motion / length;
    btCapsuleShape capsule(a_radius, std::max(0.0f, a_height - 2.0f * a_radius));
    Impl::QueryFilter filter;
    // The mask comes from the controller's own layer. Triggers are passed through, and the
    // controller must not hit its own collider.
    filter.mask = LayerCollisionMask(a_self.GetNode().Layer());
    filter.hitTriggers = false;
    filter.exclude = &a_self;

    struct Callback : btCollisionWorld::ConvexResultCallback
    {
        bool needsCollision(btBroadphaseProxy* a_proxy) const override
        {
            return filter->Accepts(
                Impl::EntryOf(static_cast<const btCollisionObject*>(a_proxy->m_clientObject)));
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& a_result,
                                 bool a_normalInWorldSpace) override
        {
            if (!filter->Accepts(Impl::EntryOf(a_result.m_hitCollisionObject)))
            {
                return m_closestHitFraction;
            }
            btVector3 normal = a_result.m_hitNormalLocal;
            if (!a_normalInWorldSpace)
            {
                normal = a_result.m_hitCollisionObject->getWorldTransform().getBasis() * normal;
            }
            const Vec3 n = FromBt(normal).Normalized();
            // Touching a surface while moving away from it or along it must not stop the move.
            if (Dot(n, direction) > -1e-3f)
            {
                // Moving along (1, 0, 0), a floor with normal (0, 1, 0) gives 0 and is ignored,
                // while a wall with normal (-1, 0, 0) gives -1 and counts.
                return m_closestHitFraction;
            }
            if (a_result.m_hitFraction < m_closestHitFraction)
            {
                // Lowering the fraction lets Bullet skip what lies further away, as only the
                // nearest hit that faces the motion is wanted. Ray and Sweep leave it at 1 to
                // collect more.
                m_closestHitFraction = a_result.m_hitFraction;
                hit = true;
                hitNormal = n;
                hitPoint = FromBt(a_result.m_hitPointLocal);
            }
            return m_closestHitFraction;
        }
        const Impl::QueryFilter* filter = nullptr;
        Vec3 direction;
        bool hit = false;
        Vec3 hitNormal;
        Vec3 hitPoint;
    } callback;
    callback.filter = &filter;
    callback.direction = direction;
    // Both ends use the identity rotation, so the capsule stays upright along world y whatever the
    // node's rotation.
    m_impl->dynamics.convexSweepTest(&capsule, MakeTransform(a_center, Quat::Identity()),
                                     MakeTransform(a_center + a_motion, Quat::Identity()), callback);
    if (!callback.hit)
    {
        return false;
    }
    // A fraction of 0.4 on a motion of 0.5 m gives 0.2 m. No skin width is taken off here.
    a_hit.distance = callback.m_closestHitFraction * length;
    a_hit.normal = callback.hitNormal;
    a_hit.point = callback.hitPoint;
    return true;
}

std::vector<Vec3> PhysicsWorld::CapsulePenetrations(const CapsuleController& a_self, float a_radius,
                                                    float a_height, const Vec3& a_center)
{
    if (!m_impl)
    {
        return {};
    }
    btCapsuleShape capsule(a_radius, std::max(0.0f, a_height - 2.0f * a_radius));
    Impl::QueryFilter filter;
    filter.mask = LayerCollisionMask(a_self.GetNode().Layer());
    filter.hitTriggers = false;
    filter.exclude = &a_self;
    std::vector<Vec3> pushes;
    // Contacts no deeper than 0.1 mm are left out, so a capsule that merely touches a surface is
    // not pushed.
    for (const Impl::Contact& contact :
         m_impl->Contacts(capsule, MakeTransform(a_center, Quat::Identity()), filter, -1e-4f))
    {
        // The distance is negative, so the minus sign makes it a depth: -0.03 with the direction
        // (0, 1, 0) gives a push of (0, 0.03, 0). There is one push per collider, for its deepest
        // contact, in Id order.
        pushes.push_back(contact.push * -contact.distance);
    }
    return pushes;
}

bool PhysicsWorld::RaycastSolid(const CapsuleController& a_self, const Vec3& a_origin,
                                const Vec3& a_direction, float a_distance, RaycastHit& a_hit)
{
    if (!m_impl)
    {
        return false;
    }
    Impl::QueryFilter filter;
    filter.mask = LayerCollisionMask(a_self.GetNode().Layer());
    filter.hitTriggers = false;
    filter.exclude = &a_self;
    const bool found = m_impl->NearestRay(a_origin, a_direction, a_distance, filter, a_hit);
#ifndef NDEBUG
    // Debug builds cast again through Ray and compare, so a change to the order or the arithmetic
    // of either function must be made in both.
    const std::vector<RaycastHit> hits = m_impl->Ray(a_origin, a_direction, a_distance, filter);
    assert(found == !hits.empty());
    assert(!found || (hits.front().collider == a_hit.collider && hits.front().distance == a_hit.distance &&
                      hits.front().normal == a_hit.normal && hits.front().point == a_hit.point));
#endif
    return found;
}

}  // namespace engine
