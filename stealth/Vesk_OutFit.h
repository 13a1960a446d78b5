#pragma once
// The player's outfit table: which outfit model is shown and which body material is on.
//
// Each frame, with a non-empty table: OutfitID is clamped to [0, count - 1]; the worn outfit's
// OutFit object is activated and every other entry's object deactivated unless it is the very
// same object as the worn one (entries may share a model); then each OutfitMesh of the worn
// outfit with a Skin gets SkinMaterial in its first material slot. An empty table does nothing.
//
// Authored fields: OutfitID (0), Outfits (OutFitName, OutFit, MaterialChange [{Skin,
// SkinMaterial}], AllowWeapons (not consulted)). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/render/Material.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldList.h"
#include "engine/scene/Handle.h"

namespace engine
{
class SkinnedMeshRenderer;
}  // namespace engine

struct OutfitMesh
{
    static void DescribeFields(engine::RecordFields<OutfitMesh>& a_fields);

    engine::Handle<engine::SkinnedMeshRenderer> Skin;
    std::shared_ptr<engine::Material> SkinMaterial;
};

struct OutfitSettings
{
    static void DescribeFields(engine::RecordFields<OutfitSettings>& a_fields);

    std::string OutFitName;
    engine::Handle<engine::Node> OutFit;
    std::vector<OutfitMesh> MaterialChange;
    bool AllowWeapons = false;
};

class Vesk_OutFit : public engine::Component
{
public:
    static void DescribeFields(engine::FieldList& a_fields);

    void OnUpdate() override;

    // The entry a_id names, or null when it is outside the table.
    const OutfitSettings* Outfit(int a_id) const;

    int OutfitID = 0;
    std::vector<OutfitSettings> Outfits;
};
