#pragma once
// VaultDefinition: one kind of vault the detector may start: the event it plays, the ranges of
// rise, depth and drop (metres, inclusive) it accepts, and how the probed contacts are shifted
// onto where the event's clip makes them. An authored JSON asset:
//
//   { "VaultType": "StepOver", "MinRise": 0.7, "MaxRise": 1.1, "MinDepth": 0.1, "MaxDepth": 0.6,
//     "MinDrop": 0.5, "MaxDrop": 1.2, "OffsetMethod_Contact1": "Offset", "Offset_Contact1": [0, 0, 0.1],
//     "EventDefinition": { "EventName": "vault", "MotionWarpType": "Dynamic" } }
//
// Every field is optional (defaults below); the event definition is an object of its own format
// (OrvoEventDefinition.h). Errors name the file and the field. Shared, read-only once loaded
// except for the event definition's contacts, which the detector fills before each start.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "animation/core/OrvoEventDefinition.h"
#include "animation/gameplay/EVaultContactOffsetMethod.h"
#include "animation/gameplay/EVaultType.h"
#include "engine/core/Vec3.h"

namespace OrvoGameplay
{

class VaultDefinition
{
public:
    std::shared_ptr<Orvo::OrvoEventDefinition> EventDefinition;
    float MinRise = 0.0f;
    float MaxRise = 0.0f;
    float MinDepth = 0.0f;
    float MaxDepth = 0.0f;
    float MinDrop = 0.0f;
    float MaxDrop = 0.0f;
    bool DisableCollision = true;
    bool LineUpWithObstacle = false;
    EVaultType VaultType = EVaultType::Invalid;
    EVaultContactOffsetMethod OffsetMethod_Contact1 = EVaultContactOffsetMethod::None;
    engine::Vec3 Offset_Contact1;
    EVaultContactOffsetMethod OffsetMethod_Contact2 = EVaultContactOffsetMethod::None;
    engine::Vec3 Offset_Contact2;

    // On failure nullptr and "<file>: <problem>" in a_error.
    static std::shared_ptr<VaultDefinition> Parse(std::string_view a_json, const std::string& a_fileName,
                                                  std::string& a_error);
    static std::shared_ptr<VaultDefinition> LoadFile(const std::filesystem::path& a_path, std::string& a_error);
    // Makes definitions (and detection configurations) loadable through the asset registry.
    static void RegisterAssetLoader();
};

}  // namespace OrvoGameplay
