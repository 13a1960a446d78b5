#pragma once
// VaultDetectionConfig: how the vault detector probes. An authored JSON asset:
//
//   { "ConfigName": "Default", "DetectProbeRadius": 0.15, "DetectProbeAdvanceTime": 0.5,
//     "ShapeAnalysisSpacing": 0.1 }
//
// Every field is optional; the numbers must be finite. Errors name the file and the field.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace OrvoGameplay
{

class VaultDetectionConfig
{
public:
    std::string ConfigName;
    float DetectProbeRadius = 0.0f;       // metres
    float DetectProbeAdvanceTime = 0.0f;  // seconds of the current speed the probe looks ahead
    float ShapeAnalysisSpacing = 0.0f;    // metres between the shape analysis' rays

    static std::shared_ptr<VaultDetectionConfig> Parse(std::string_view a_json, const std::string& a_fileName,
                                                       std::string& a_error);
    static std::shared_ptr<VaultDetectionConfig> LoadFile(const std::filesystem::path& a_path,
                                                          std::string& a_error);
};

}  // namespace OrvoGameplay
