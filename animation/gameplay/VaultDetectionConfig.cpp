/*
 * Reads the vault detector's probe settings from JSON; fields that are left out keep the zeros of
 * the default object.
 */
#include "animation/gameplay/VaultDetectionConfig.h"

#include <nlohmann/json.hpp>

#include "animation/core/JsonFieldReader.h"

namespace OrvoGameplay
{

std::shared_ptr<VaultDetectionConfig> VaultDetectionConfig::Parse(std::string_view a_json,
                                                                  const std::string& a_fileName, std::string& a_error)
{
    nlohmann::json root;
    if (!Orvo::ParseJsonAsset(a_json, a_fileName, root, a_error))
    {
        return nullptr;
    }
    auto c = std::make_shared<VaultDetectionConfig>();
    Orvo::JsonFieldReader read(root, a_fileName);
    read.String("ConfigName", c->ConfigName);
    read.Float("DetectProbeRadius", c->DetectProbeRadius);
    read.Float("DetectProbeAdvanceTime", c->DetectProbeAdvanceTime);
    read.Float("ShapeAnalysisSpacing", c->ShapeAnalysisSpacing);
    // The single point where a badly formed field makes the result null, so every new field has to
    // be read above it. A zero left in ShapeAnalysisSpacing passes here, and
    // VaultDetector::OnStart handles it by casting no shape rays.
    return read.Finish(a_error) ? c : nullptr;
}

std::shared_ptr<VaultDetectionConfig> VaultDetectionConfig::LoadFile(const std::filesystem::path& a_path,
                                                                     std::string& a_error)
{
    return Orvo::LoadJsonAsset<VaultDetectionConfig>(a_path, a_error);
}

}  // namespace OrvoGameplay
