/*
 * Keeps the visible outfit in line with OutfitID by applying the chosen table entry afresh each
 * frame, so a changed ID takes effect at the next update without a separate call. Models are
 * switched first, then the body materials of the worn entry. Outfit is the lookup by ID and
 * changes nothing.
 */
#include "stealth/Vesk_OutFit.h"

#include <algorithm>

#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/scene/Node.h"

void OutfitMesh::DescribeFields(engine::RecordFields<OutfitMesh>& a_fields)
{
    a_fields.Add("Skin", &OutfitMesh::Skin);
    a_fields.Add("SkinMaterial", &OutfitMesh::SkinMaterial);
}

void OutfitSettings::DescribeFields(engine::RecordFields<OutfitSettings>& a_fields)
{
    a_fields.Add("OutFitName", &OutfitSettings::OutFitName);
    a_fields.Add("OutFit", &OutfitSettings::OutFit);
    a_fields.Add("MaterialChange", &OutfitSettings::MaterialChange);
    a_fields.Add("AllowWeapons", &OutfitSettings::AllowWeapons);
}

void Vesk_OutFit::DescribeFields(engine::FieldList& a_fields)
{
    a_fields.Add("OutfitID", &Vesk_OutFit::OutfitID);
    a_fields.Add("Outfits", &Vesk_OutFit::Outfits);
}

const OutfitSettings* Vesk_OutFit::Outfit(int a_id) const
{
    // Does not clamp as OnUpdate does. The sign is tested before the cast, which would turn -1
    // into a huge index. The pointer leads into Outfits, so it must not be kept across a change to
    // the vector.
    return a_id >= 0 && a_id < static_cast<int>(Outfits.size()) ? &Outfits[static_cast<std::size_t>(a_id)] : nullptr;
}

void Vesk_OutFit::OnUpdate()
{
    if (Outfits.empty())
    {
        return;
    }
    // With three outfits, 7 becomes 2 and -1 becomes 0. The empty check has to come first: an
    // upper bound of -1 would lie below the lower one, which std::clamp does not allow.
    OutfitID = std::clamp(OutfitID, 0, static_cast<int>(Outfits.size()) - 1);
    const OutfitSettings& worn = Outfits[static_cast<std::size_t>(OutfitID)];
    for (std::size_t i = 0; i < Outfits.size(); ++i)
    {
        engine::Node* model = Outfits[i].OutFit.Get();
        if (model == nullptr)
        {
            continue;
        }
        if (static_cast<int>(i) == OutfitID)
        {
            model->SetActive(true);
        }
        else if (model != worn.OutFit.Get())  // a model shared with the worn outfit stays on
        {
            model->SetActive(false);
        }
    }
    // A skin the worn outfit does not list keeps the material it already has.
    for (const OutfitMesh& mesh : worn.MaterialChange)
    {
        engine::SkinnedMeshRenderer* skin = mesh.Skin.Get();
        if (skin == nullptr)
        {
            continue;
        }
        if (!skin->m_materials.empty() && skin->m_materials[0] == mesh.SkinMaterial)
        {
            continue;  // already on: no new slot list every frame
        }
        std::vector<std::shared_ptr<engine::Material>> materials = skin->m_materials;
        // A renderer without slots gets one, so index 0 exists; slots from 1 upward keep their
        // materials.
        materials.resize(std::max<std::size_t>(materials.size(), 1));
        materials[0] = mesh.SkinMaterial;
        skin->SetMaterials(std::move(materials));
    }
}
