#pragma once
// An authored remapping of the movement input's magnitude into a few bands (walk, jog, run),
// each with its own prediction responsiveness. Loaded from JSON:
//
//   { "m_viableInputs": [ { "minInput": 0.1, "maxInput": 0.6, "viableInput": 0.5,
//                           "posBias": 2, "dirBias": 3 }, ... ] }
//
// All five numbers of a row are required and finite; minInput < maxInput.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vec3.h"

namespace Orvo
{

struct InputRemapSet
{
    float minInput = 0.0f;
    float maxInput = 0.0f;
    float viableInput = 0.0f;
    float posBias = 1.0f;
    float dirBias = 1.0f;
};

// Result of GetInputScale: the factor that gives the input its band's magnitude, and the
// band's position and direction bias multipliers.
struct InputScale
{
    float scale = 1.0f;
    float posBiasMultiplier = 1.0f;
    float dirBiasMultiplier = 1.0f;
};

class OrvoInputProfile
{
public:
    std::vector<InputRemapSet> m_viableInputs;

    // The first row with minInput < |a_input| < maxInput (both strict) gives
    // (viableInput / |input|, posBias, dirBias); no match gives (1, 1, 1). A zero input keeps
    // scale 1 (with the matching row's biases) instead of dividing by zero.
    InputScale GetInputScale(const engine::Vec3& a_input) const;

    // Parses a profile; on failure returns nullptr and puts "<file>: <problem>" in a_error.
    static std::shared_ptr<OrvoInputProfile> Parse(std::string_view a_json, const std::string& a_fileName,
                                                   std::string& a_error);
    static std::shared_ptr<OrvoInputProfile> LoadFile(const std::filesystem::path& a_path,
                                                      std::string& a_error);
    // Makes profiles loadable through the scene's asset registry (idempotent).
    static void RegisterAssetLoader();
};

}  // namespace Orvo
