#pragma once
// A template: a node tree that is created again each time it is instantiated (impact effects,
// spawned props). Either a scene file with exactly one root node, or a builder function for
// scenes made in code.
//
//   Instantiate(world, position, rotation, parent)
//       creates the tree as the last child of a_parent (or as a root) and puts its root at the
//       world position and rotation; the root's components are created and enabled as for a
//       scene file (World::InstantiateScene). Returns the root, or null after one error line.
//
// Authored fields of this kind (std::shared_ptr<Template>) name the file by its path relative
// to the scene file; the file is loaded once per World and validated completely at load (every
// node, component and field, as a scene file, and one root), so a broken template is an error
// of the scene that names it, not of the first shot that spawns it.
//
// Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Quat.h"
#include "engine/core/Vec3.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Node;
class World;

class Template
{
public:
    // Builds the tree under a_parent (which may be null) and returns its root.
    using Builder = std::function<Node&(World& a_world, Node* a_parent)>;

    Template() = default;
    explicit Template(std::string a_name, Builder a_builder)
        : m_name(std::move(a_name)), m_builder(std::move(a_builder))
    {
    }

    // A template of a scene file, validated now; null after one error line.
    static std::shared_ptr<Template> FromFile(const std::filesystem::path& a_file);
    // The AssetRegistry loader (the reason goes to a_error instead of the log).
    static std::shared_ptr<Template> Load(const std::filesystem::path& a_file, std::string& a_error);

    const std::string& Name() const { return m_name; }

    Node* Instantiate(World& a_world, const Vec3& a_position, const Quat& a_rotation,
                      Node* a_parent = nullptr) const;

private:
    std::string m_name;
    std::filesystem::path m_file;
    Builder m_builder;
};

template <>
struct FieldCodec<std::shared_ptr<Template>>
{
    static std::string TypeName() { return "template"; }
    static bool Read(const AuthoredValue& a_value, std::shared_ptr<Template>& a_out, FieldContext& a_context,
                     std::string& a_error);
};

}  // namespace engine
