/*
 * Turns a JSON asset into a VaultDefinition and makes the type loadable by the asset registry.
 * Parse starts from a default object, overwrites the fields it finds and builds the nested event
 * definition. It gives a result only if the text, the event and the reader's closing check all
 * pass, so a caller sees either a complete definition or null.
 */
#include "animation/gameplay/VaultDefinition.h"

#include <nlohmann/json.hpp>

#include "animation/core/JsonFieldReader.h"
#include "animation/gameplay/VaultDetectionConfig.h"
#include "engine/scene/AssetRegistry.h"

namespace OrvoGameplay
{
namespace
{
using Method = EVaultContactOffsetMethod;
// One table serves both contacts, so a method name added here is accepted for Contact1 and
// Contact2 alike.
constexpr std::initializer_list<std::pair<const char*, Method>> k_methods = {
    {"None", Method::None},         {"Offset", Method::Offset},           {"DepthProportion", Method::DepthProportion},
    {"Natural", Method::Natural},   {"HighestPoint", Method::HighestPoint}, {"LowestPoint", Method::LowestPoint}};
}  // namespace

std::shared_ptr<VaultDefinition> VaultDefinition::Parse(std::string_view a_json, const std::string& a_fileName,
                                                        std::string& a_error)
{
    nlohmann::json root;
    if (!Orvo::ParseJsonAsset(a_json, a_fileName, root, a_error))
    {
        return nullptr;
    }
    auto d = std::make_shared<VaultDefinition>();
    Orvo::JsonFieldReader read(root, a_fileName);
    read.Float("MinRise", d->MinRise);
    read.Float("MaxRise", d->MaxRise);
    read.Float("MinDepth", d->MinDepth);
    read.Float("MaxDepth", d->MaxDepth);
    read.Float("MinDrop", d->MinDrop);
    read.Float("MaxDrop", d->MaxDrop);
    read.Bool("DisableCollision", d->DisableCollision);
    read.Bool("LineUpWithObstacle", d->LineUpWithObstacle);
    read.Enum("VaultType", d->VaultType,
              {{"Invalid", EVaultType::Invalid}, {"StepUp", EVaultType::StepUp}, {"StepOver", EVaultType::StepOver},
               {"StepOff", EVaultType::StepOff}, {"StepOverGap", EVaultType::StepOverGap},
               {"StepOverFall", EVaultType::StepOverFall}});
    read.Enum("OffsetMethod_Contact1", d->OffsetMethod_Contact1, k_methods);
    read.Vector("Offset_Contact1", d->Offset_Contact1);
    read.Enum("OffsetMethod_Contact2", d->OffsetMethod_Contact2, k_methods);
    read.Vector("Offset_Contact2", d->Offset_Contact2);
    if (const nlohmann::json* event = read.Member("EventDefinition"))
    {
        // The event has a format and error text of its own, so its failure returns at once with
        // a_error as set there, before the reader's own check.
        d->EventDefinition = Orvo::OrvoEventDefinition::FromJson(*event, a_fileName + ": EventDefinition", a_error);
        if (d->EventDefinition == nullptr)
        {
            return nullptr;
        }
        // An unnamed event takes the file's name without folder or extension: "vaults/fence.json"
        // gives "fence".
        if (d->EventDefinition->Name.empty())
        {
            d->EventDefinition->Name = std::filesystem::path(a_fileName).stem().string();
        }
    }
    // The reads above return nothing that is tested, so a bad field turns into a null result only
    // here. New fields must be read before this call.
    if (!read.Finish(a_error))
    {
        return nullptr;
    }
    return d;
}

std::shared_ptr<VaultDefinition> VaultDefinition::LoadFile(const std::filesystem::path& a_path, std::string& a_error)
{
    return Orvo::LoadJsonAsset<VaultDefinition>(a_path, a_error);
}

// Can be called repeatedly: each loader is added only when its type has none, so one registered
// earlier is kept.
void VaultDefinition::RegisterAssetLoader()
{
    if (!engine::AssetRegistry::HasLoader<VaultDefinition>())
    {
        engine::AssetRegistry::RegisterLoader<VaultDefinition>(&VaultDefinition::LoadFile);
    }
    if (!engine::AssetRegistry::HasLoader<VaultDetectionConfig>())
    {
        engine::AssetRegistry::RegisterLoader<VaultDetectionConfig>(&VaultDetectionConfig::LoadFile);
    }
}

}  // namespace OrvoGameplay
