/*
 * Hands out the materials of a renderer's slots, either as they stand or as private copies.
 * m_instanced runs parallel to m_materials and marks the slots that already hold a copy.
 */
#include "engine/render/Renderer.h"

namespace engine
{

void Renderer::DescribeFields(FieldList& a_fields)
{
    a_fields.Add("m_mesh", &Renderer::m_mesh);
    a_fields.Add("m_size", &Renderer::m_size);
    a_fields.Add("m_materials", &Renderer::m_materials);
}

std::shared_ptr<Material> Renderer::GetSharedMaterial(std::size_t a_index) const
{
    return a_index < m_materials.size() ? m_materials[a_index] : nullptr;
}

std::shared_ptr<Material> Renderer::GetMaterialInstance(std::size_t a_index)
{
    if (a_index >= m_materials.size() || !m_materials[a_index])
    {
        return nullptr;
    }
    // The flags follow the slot list lazily because scene files write m_materials directly.
    if (m_instanced.size() != m_materials.size())
    {
        m_instanced.resize(m_materials.size(), false);
    }
    // Only this slot's pointer is swapped, so another renderer sharing the material keeps the
    // original.
    if (!m_instanced[a_index])
    {
        m_materials[a_index] = m_materials[a_index]->Clone();
        m_instanced[a_index] = true;
    }
    return m_materials[a_index];
}

bool Renderer::IsInstanced(std::size_t a_index) const
{
    // The flag list stays empty until it is first needed, so a slot beyond its end counts as not
    // instanced.
    return a_index < m_instanced.size() && a_index < m_materials.size() && m_instanced[a_index];
}

void Renderer::SetMaterials(std::vector<std::shared_ptr<Material>> a_materials)
{
    m_materials = std::move(a_materials);
    // A leftover true flag would make GetMaterialInstance hand out a new, possibly shared material
    // without cloning it.
    m_instanced.assign(m_materials.size(), false);
}

}  // namespace engine
