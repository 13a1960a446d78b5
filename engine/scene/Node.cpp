/*
 * Implements the scene tree: transforms, parenting, activity and the delivery of messages to
 * components. A node stores only its local position, rotation and scale; world values are computed
 * on demand by recursing through m_parent, and world setters convert back into the parent's space.
 * A change of parent or activity walks down through RefreshSubtree, so that components below can
 * react. Layer, parent, position and rotation changes are reported to the World through
 * NoteChanged, and destruction is handed to the World too.
 */
#include "engine/scene/Node.h"

#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace engine
{
namespace
{
// Undoes a scale component-wise; a zero scale maps to zero rather than to infinity.
Vec3 Unscale(const Vec3& a_v, const Vec3& a_scale)
{
    return {a_scale.x != 0.0f ? a_v.x / a_scale.x : 0.0f, a_scale.y != 0.0f ? a_v.y / a_scale.y : 0.0f,
            a_scale.z != 0.0f ? a_v.z / a_scale.z : 0.0f};
}
}  // namespace

Node::Node(World& a_world, std::string a_name) : m_world(&a_world), m_name(std::move(a_name))
{
}

Node::~Node()
{
    // The change log may hold this node.
    m_world->ClearNodeChanges();
}

void Node::NoteChanged()
{
    m_world->NoteNodeChanged(*this);
}

void Node::SetLayer(int a_layer)
{
    // An invalid layer leaves the old one in place and reports no change.
    if (a_layer < 0 || a_layer >= World::k_layerCount)
    {
        Log::Error(Str("Layer ", a_layer, " of node '", m_name, "' is out of range 0..31"));
        return;
    }
    m_layer = a_layer;
    NoteChanged();
}

// One inactive ancestor is enough to make the node inactive, whatever its own flag says.
bool Node::ActiveInHierarchy() const
{
    for (const Node* node = this; node != nullptr; node = node->m_parent)
    {
        if (!node->m_activeSelf)
        {
            return false;
        }
    }
    return true;
}

void Node::SetActive(bool a_active)
{
    if (m_activeSelf == a_active)
    {
        return;
    }
    m_activeSelf = a_active;
    RefreshSubtree();
}

void Node::RefreshSubtree()
{
    // Computed from the whole parent chain, so a node switched on under an inactive parent still
    // counts as inactive.
    const bool active = ActiveInHierarchy();
    // Index loops: hooks may add components or children while we walk.
    for (std::size_t i = 0; i < m_components.size(); ++i)
    {
        // Components are held by unique_ptr, so this reference survives a growth of m_components
        // caused by a hook.
        Component& component = *m_components[i];
        if (!active && m_inWorld)
        {
            component.StopAllSequences();
        }
        component.Refresh();
    }
    for (std::size_t i = 0; i < m_children.size(); ++i)
    {
        m_children[i]->RefreshSubtree();
    }
}

void Node::SetParent(Node* a_parent, bool a_keepWorld)
{
    if (a_parent == m_parent)
    {
        return;
    }
    if (a_parent != nullptr && a_parent->m_world != m_world)
    {
        Log::Error(Str("Cannot move node '", m_name, "' under '", a_parent->m_name, "' of another world"));
        return;
    }
    // A cycle would make every walk along m_parent endless, including ActiveInHierarchy and
    // Position.
    if (a_parent != nullptr && (a_parent == this || a_parent->IsChildOf(*this)))
    {
        Log::Error(
            Str("Cannot make node '", a_parent->m_name, "' the parent of its ancestor '", m_name, "'"));
        return;
    }
    // The world pose has to be read before the links change, because these getters go through
    // m_parent.
    const Vec3 position = Position();
    const Quat rotation = Rotation();
    const Vec3 scale = LossyScale();
    if (m_parent != nullptr)
    {
        std::erase(m_parent->m_children, this);
    }
    m_parent = a_parent;
    if (m_parent != nullptr)
    {
        m_parent->m_children.push_back(this);
    }
    NoteChanged();
    if (a_keepWorld)
    {
        SetPositionAndRotation(position, rotation);
        // Divides the old world scale by the new parent's: a scale of 6 under a parent scaled by 2
        // becomes a local 3. Without a_keepWorld the local values stay and the node takes on the
        // new parent's space.
        m_localScale = m_parent != nullptr ? Unscale(scale, m_parent->LossyScale()) : scale;
    }
    RefreshSubtree();
    // A node moved under a dying parent dies with it (it must not outlive its parent).
    if (m_parent != nullptr && m_parent->m_pendingDestroy)
    {
        m_world->Destroy(*this);
    }
}

bool Node::IsChildOf(const Node& a_ancestor) const
{
    for (const Node* node = m_parent; node != nullptr; node = node->m_parent)
    {
        if (node == &a_ancestor)
        {
            return true;
        }
    }
    return false;
}

Node* Node::FindChild(std::string_view a_name) const
{
    for (Node* child : m_children)
    {
        if (child->m_name == a_name)
        {
            return child;
        }
    }
    return nullptr;
}

// Walks one child name per path segment: "arm/hand" looks for "arm" here, then "hand" below it.
// Each step takes the first child with that name, and a missing segment ends the walk with
// nullptr.
Node* Node::Find(std::string_view a_path) const
{
    const Node* node = this;
    while (!a_path.empty() && node != nullptr)
    {
        const std::size_t slash = a_path.find('/');
        node = node->FindChild(a_path.substr(0, slash));
        a_path = slash == std::string_view::npos ? std::string_view() : a_path.substr(slash + 1);
    }
    // An empty path never leaves this node and counts as not found. The cast only removes the
    // const that the walk itself added.
    return node == this ? nullptr : const_cast<Node*>(node);
}

Vec3 Node::Position() const
{
    return m_parent != nullptr ? m_parent->TransformPoint(m_localPosition) : m_localPosition;
}

Quat Node::Rotation() const
{
    return m_parent != nullptr ? m_parent->Rotation() * m_localRotation : m_localRotation;
}

Vec3 Node::LossyScale() const
{
    // Multiplies scales per axis and ignores rotations, so the result is approximate when a
    // rotated node sits under a non-uniformly scaled parent.
    return m_parent != nullptr ? Scale(m_parent->LossyScale(), m_localScale) : m_localScale;
}

void Node::SetPosition(const Vec3& a_position)
{
    m_localPosition = m_parent != nullptr ? m_parent->InverseTransformPoint(a_position) : a_position;
    NoteChanged();
}

void Node::SetRotation(const Quat& a_rotation)
{
    // World rotation is parent * local, so the parent's inverse goes on the left. Normalizing
    // keeps rounding errors from building up over repeated calls.
    m_localRotation = m_parent != nullptr ? (m_parent->Rotation().Inverse() * a_rotation).Normalized()
                                          : a_rotation.Normalized();
    NoteChanged();
}

void Node::SetPositionAndRotation(const Vec3& a_position, const Quat& a_rotation)
{
    SetPosition(a_position);
    SetRotation(a_rotation);
}

Vec3 Node::TransformPoint(const Vec3& a_local) const
{
    // Scale, then rotation, then translation: with no rotation, scale 2 and position 5, a local x
    // of 1 gives 7 in the parent's space.
    const Vec3 inParent = m_localPosition + m_localRotation * Scale(m_localScale, a_local);
    return m_parent != nullptr ? m_parent->TransformPoint(inParent) : inParent;
}

Vec3 Node::InverseTransformPoint(const Vec3& a_world) const
{
    // Undoes the steps of TransformPoint in reverse, outermost ancestor first: 7 minus 5, divided
    // by 2, is 1 again. An axis with zero scale yields 0.
    const Vec3 inParent = m_parent != nullptr ? m_parent->InverseTransformPoint(a_world) : a_world;
    return Unscale(m_localRotation.Inverse() * (inParent - m_localPosition), m_localScale);
}

Vec3 Node::TransformVector(const Vec3& a_local) const
{
    // Unlike a point, a vector ignores the position but is still rotated and scaled.
    const Vec3 inParent = m_localRotation * Scale(m_localScale, a_local);
    return m_parent != nullptr ? m_parent->TransformVector(inParent) : inParent;
}

Vec3 Node::InverseTransformVector(const Vec3& a_world) const
{
    const Vec3 inParent = m_parent != nullptr ? m_parent->InverseTransformVector(a_world) : a_world;
    return Unscale(m_localRotation.Inverse() * inParent, m_localScale);
}

void Node::LookAt(const Vec3& a_worldTarget, const Vec3& a_up)
{
    const Vec3 direction = a_worldTarget - Position();
    // Closer than about 1e-6 units the direction is meaningless, so the rotation stays as it is.
    if (direction.SqrLength() < 1e-12f)
    {
        return;
    }
    SetRotation(Quat::LookRotation(direction, a_up));
}

void Node::AttachComponent(std::unique_ptr<Component> a_component)
{
    Component& component = *a_component;
    // Set before OnCreate runs, since a hook may already ask for its node.
    component.m_node = this;
    m_components.push_back(std::move(a_component));
    // Outside the world the component is only stored; no hook runs from here.
    if (!m_inWorld)
    {
        return;
    }
    m_world->AdoptComponent(component);
    component.m_created = true;
    component.OnCreate();
    component.Refresh();
    // Added to a node that is already dying: it goes with the node.
    if (m_pendingDestroy)
    {
        m_world->Destroy(component);
    }
}

void Node::Destroy()
{
    m_world->Destroy(*this);
}

void Node::Destroy(float a_delaySeconds)
{
    m_world->Destroy(*this, a_delaySeconds);
}

void Node::SendRootMotion()
{
    // IsRunning is asked just before each call because an earlier hook may have stopped a later
    // component. Indexing with a fresh size keeps the loop valid when a hook adds components, and
    // those are reached too if they are running. The trigger senders below work the same way.
    for (std::size_t i = 0; i < m_components.size(); ++i)
    {
        if (m_components[i]->IsRunning())
        {
            m_components[i]->OnRootMotion();
        }
    }
}

void Node::SendTriggerEnter(Collider& a_other)
{
    for (std::size_t i = 0; i < m_components.size(); ++i)
    {
        if (m_components[i]->IsRunning())
        {
            m_components[i]->OnTriggerEnter(a_other);
        }
    }
}

void Node::SendTriggerStay(Collider& a_other)
{
    for (std::size_t i = 0; i < m_components.size(); ++i)
    {
        if (m_components[i]->IsRunning())
        {
            m_components[i]->OnTriggerStay(a_other);
        }
    }
}

void Node::SendTriggerExit(Collider& a_other)
{
    for (std::size_t i = 0; i < m_components.size(); ++i)
    {
        if (m_components[i]->IsRunning())
        {
            m_components[i]->OnTriggerExit(a_other);
        }
    }
}

int Node::CallOperation(std::string_view a_name, const OperationArgument& a_argument)
{
    int called = 0;
    for (std::size_t i = 0; i < m_components.size(); ++i)
    {
        Component& component = *m_components[i];
        // Does not ask for IsRunning, so a component that is not running can still be called; only
        // those awaiting destruction are passed over. The result counts the calls that returned
        // true.
        if (!component.m_pendingDestroy && component.HasOperation(a_name))
        {
            called += component.CallOperation(a_name, a_argument) ? 1 : 0;
        }
    }
    return called;
}

}  // namespace engine
