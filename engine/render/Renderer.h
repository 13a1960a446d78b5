#pragma once
// A mesh renderer as data: the mesh it draws (a name the viewer understands: "Box", "Sphere",
// "Cylinder", ...), its size, and its material slots.
//
// Slots hold the authored (possibly shared) materials. GetMaterialInstance(i) replaces slot i by
// a copy of its material the first time it is asked for, and returns that same copy afterwards:
// changes through it reach this renderer only. Enabled means drawn (Component::IsEnabled).
//
// Authored fields: m_mesh (string, "Box"), m_size (Vec3, 1 m cube), m_materials (array of
// materials, empty). Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Vec3.h"
#include "engine/render/Material.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"

namespace engine
{

class Renderer : public Component
{
public:
    static void DescribeFields(FieldList& a_fields);

    std::size_t MaterialCount() const { return m_materials.size(); }
    // The material in slot a_index as authored (or as instanced), or nullptr when the slot is
    // missing or empty.
    std::shared_ptr<Material> GetSharedMaterial(std::size_t a_index) const;
    // This renderer's own material for slot a_index (see above), or nullptr when the slot is
    // missing or empty.
    std::shared_ptr<Material> GetMaterialInstance(std::size_t a_index);
    bool IsInstanced(std::size_t a_index) const;
    // Replaces the slot list (the authored form, for code that builds scenes).
    void SetMaterials(std::vector<std::shared_ptr<Material>> a_materials);

    std::string m_mesh = "Box";
    Vec3 m_size = Vec3::One();
    std::vector<std::shared_ptr<Material>> m_materials;

private:
    std::vector<bool> m_instanced;
};

}  // namespace engine
