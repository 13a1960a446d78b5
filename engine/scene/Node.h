#pragma once
// A scene node: name, tag, layer, active flag, place in the hierarchy, transform, components.
//
// Transform: a node's local position, rotation and scale are relative to its parent (to the
// world for a root). World values are computed on demand by walking up the parents; the world
// scale is the component-wise product of the local scales (exact unless a rotated parent has
// non-uniform scale). Units: metres, degrees where a name says so.
//   TransformPoint / InverseTransformPoint          local point <-> world point (full transform)
//   TransformDirection / InverseTransformDirection  rotation only (length kept)
//   TransformVector / InverseTransformVector        rotation and scale, no translation
//
// Active: ActiveSelf is the node's own switch; ActiveInHierarchy is true when it and all its
// ancestors are active. Components of nodes that are not active in the hierarchy are disabled
// (their OnDisable runs on deactivation) and their timed sequences stop.
//
// Component lookups use dynamic_cast, so T may be a component type or an interface that
// components implement. Creation order holds on a node; "in children" searches the node first,
// then its children depth-first (pre-order); "in parent" searches the node, then its ancestors.
// The *InChildren and *InParent lookups skip nodes that are not active in the hierarchy unless
// a_includeInactive is set; GetComponent(s) on the node itself does not look at activity.
// Components pending destruction are never returned.
//
// Nodes are created and owned by a World (World::CreateNode). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

namespace engine
{

class World;

class Node : public ILifetime
{
public:
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    World& GetWorld() const { return *m_world; }

    const std::string& Name() const { return m_name; }
    void SetName(std::string a_name) { m_name = std::move(a_name); }
    // The tag ("Player", "Car", ...); empty for none.
    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string a_tag) { m_tag = std::move(a_tag); }
    bool CompareTag(std::string_view a_tag) const { return m_tag == a_tag; }
    // Layer index 0..31 (names: World::LayerName). Out of range: one error, unchanged.
    int Layer() const { return m_layer; }
    void SetLayer(int a_layer);
    // The bit of this node's layer, for masks.
    std::uint32_t LayerBit() const { return 1u << static_cast<unsigned>(m_layer); }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const;
    // Runs OnEnable/OnDisable on the components whose state this changes, at once.
    void SetActive(bool a_active);

    // Hierarchy.
    Node* Parent() const { return m_parent; }
    const std::vector<Node*>& Children() const { return m_children; }
    std::size_t ChildCount() const { return m_children.size(); }
    Node* Child(std::size_t a_index) const
    {
        return a_index < m_children.size() ? m_children[a_index] : nullptr;
    }
    // Re-parents as the last child of a_parent (nullptr: a root). a_keepWorld keeps the world
    // pose; otherwise the local values are kept. Making a node its own descendant logs an error.
    void SetParent(Node* a_parent, bool a_keepWorld = true);
    bool IsChildOf(const Node& a_ancestor) const;
    // The first direct child with this name, or nullptr.
    Node* FindChild(std::string_view a_name) const;
    // A descendant by a path of names separated by '/' ("Hips/Spine/Head"), or nullptr.
    Node* Find(std::string_view a_path) const;

    // Local transform.
    const Vec3& LocalPosition() const { return m_localPosition; }
    const Quat& LocalRotation() const { return m_localRotation; }
    const Vec3& LocalScale() const { return m_localScale; }
    void SetLocalPosition(const Vec3& a_position)
    {
        m_localPosition = a_position;
        NoteChanged();
    }
    void SetLocalRotation(const Quat& a_rotation)
    {
        m_localRotation = a_rotation;
        NoteChanged();
    }
    void SetLocalScale(const Vec3& a_scale)
    {
        m_localScale = a_scale;
        NoteChanged();
    }

    // World transform.
    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 LossyScale() const;
    void SetPosition(const Vec3& a_position);
    void SetRotation(const Quat& a_rotation);
    void SetPositionAndRotation(const Vec3& a_position, const Quat& a_rotation);

    Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
    Vec3 Right() const { return Rotation() * Vec3::Right(); }
    Vec3 Up() const { return Rotation() * Vec3::Up(); }
    // World heading of Forward(), degrees in [0, 360).
    float Yaw() const { return YawOf(Forward()); }

    Vec3 TransformPoint(const Vec3& a_local) const;
    Vec3 InverseTransformPoint(const Vec3& a_world) const;
    Vec3 TransformDirection(const Vec3& a_local) const { return Rotation() * a_local; }
    Vec3 InverseTransformDirection(const Vec3& a_world) const { return Rotation().Inverse() * a_world; }
    Vec3 TransformVector(const Vec3& a_local) const;
    Vec3 InverseTransformVector(const Vec3& a_world) const;

    // Moves the node by a world offset; turns its forward towards a world point (identity-safe:
    // a target at the node's position leaves the rotation unchanged).
    void Translate(const Vec3& a_worldOffset) { SetPosition(Position() + a_worldOffset); }
    void LookAt(const Vec3& a_worldTarget, const Vec3& a_up = Vec3::Up());

    // Components.
    // Adds a component at run time: OnCreate runs at once, then OnEnable if the node is active;
    // OnStart before its first update. Returns the new component.
    template <class T, class... TArgs>
    T& AddComponent(TArgs&&... a_args)
    {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<TArgs>(a_args)...);
        T& ref = *component;
        AttachComponent(std::move(component));
        return ref;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

    template <class T>
    T* GetComponent() const
    {
        for (const auto& component : m_components)
        {
            if (!component->m_pendingDestroy)
            {
                if (T* found = dynamic_cast<T*>(component.get()))
                {
                    return found;
                }
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const
    {
        std::vector<T*> result;
        CollectComponents(result);
        return result;
    }
    template <class T>
    T* GetComponentInChildren(bool a_includeInactive = false) const
    {
        if (!a_includeInactive && !ActiveInHierarchy())
        {
            return nullptr;
        }
        if (T* found = GetComponent<T>())
        {
            return found;
        }
        for (Node* child : m_children)
        {
            if (T* found = child->GetComponentInChildren<T>(a_includeInactive))
            {
                return found;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool a_includeInactive = false) const
    {
        std::vector<T*> result;
        CollectInChildren(result, a_includeInactive);
        return result;
    }
    template <class T>
    T* GetComponentInParent(bool a_includeInactive = false) const
    {
        for (const Node* node = this; node != nullptr; node = node->m_parent)
        {
            if (a_includeInactive || node->ActiveInHierarchy())
            {
                if (T* found = node->GetComponent<T>())
                {
                    return found;
                }
            }
        }
        return nullptr;
    }

    // Destroys this node, its descendants and their components at the end of the frame (or of
    // the frame a_delaySeconds later, see World::Destroy).
    void Destroy();
    void Destroy(float a_delaySeconds);
    bool IsPendingDestroy() const { return m_pendingDestroy; }

    // Entry points for engine modules. Each calls the hook on the node's running components in
    // creation order.
    void SendRootMotion();
    void SendTriggerEnter(Collider& a_other);
    void SendTriggerStay(Collider& a_other);
    void SendTriggerExit(Collider& a_other);
    // Calls a named operation on every component of this node that registered it (animation
    // events, UI bindings); returns how many were called. Reporting "no receiver" is the
    // caller's business.
    int CallOperation(std::string_view a_name, const OperationArgument& a_argument = {});

private:
    friend class World;
    friend class Component;
    friend class SceneLoader;

    Node(World& a_world, std::string a_name);

    void AttachComponent(std::unique_ptr<Component> a_component);
    template <class T>
    void CollectComponents(std::vector<T*>& a_out) const
    {
        for (const auto& component : m_components)
        {
            if (!component->m_pendingDestroy)
            {
                if (T* found = dynamic_cast<T*>(component.get()))
                {
                    a_out.push_back(found);
                }
            }
        }
    }
    template <class T>
    void CollectInChildren(std::vector<T*>& a_out, bool a_includeInactive) const
    {
        if (!a_includeInactive && !ActiveInHierarchy())
        {
            return;
        }
        CollectComponents(a_out);
        for (Node* child : m_children)
        {
            child->CollectInChildren(a_out, a_includeInactive);
        }
    }
    // Runs OnEnable/OnDisable for the components of this subtree after an activity change.
    void RefreshSubtree();
    // Enters this node in its world's change log (World::ReadNodeChanges).
    void NoteChanged();

    World* m_world;
    std::string m_name;
    std::string m_tag;  // empty: no tag
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_pendingDestroy = false;
    bool m_inWorld = false;  // false while a scene file is being staged
    bool m_freeing = false;  // in the destruction batch being freed now
    std::uint64_t m_serial = 0;
    std::uint64_t m_changeStamp = 0;  // the world's change count at this node's last change
    Node* m_parent = nullptr;
    std::vector<Node*> m_children;
    Vec3 m_localPosition;
    Quat m_localRotation;
    Vec3 m_localScale = Vec3::One();
    std::vector<std::unique_ptr<Component>> m_components;
};

template <class T>
T* Component::GetComponent() const
{
    return m_node->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool a_includeInactive) const
{
    return m_node->GetComponentInChildren<T>(a_includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool a_includeInactive) const
{
    return m_node->GetComponentInParent<T>(a_includeInactive);
}

}  // namespace engine
