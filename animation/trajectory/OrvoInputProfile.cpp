/*
 * Turns authored JSON rows into magnitude bands and looks a movement input up in them. LoadFile
 * reads the text and hands it to Parse, which checks each row before adding it and gives up on the
 * first problem, so a caller gets either a complete profile or nullptr with an error. The asset
 * registry is given LoadFile, so assets take the same path. Row order matters, since the lookup
 * stops at the first match.
 */
#include "animation/trajectory/OrvoInputProfile.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/FileContents.h"
#include "engine/core/JsonText.h"
#include "engine/core/Mathf.h"
#include "engine/scene/AssetRegistry.h"

namespace Orvo
{

InputScale OrvoInputProfile::GetInputScale(const engine::Vec3& a_input) const
{
    // With a row from 0.1 to 0.6 and viableInput 0.5, an input of length 0.4 gets the scale 0.5 /
    // 0.4 = 1.25, which brings it to length 0.5.
    const float magnitude = a_input.Length();
    for (const InputRemapSet& row : m_viableInputs)
    {
        // Both bounds are open: where one row ends at 0.6 and the next begins there, an input of
        // exactly 0.6 matches neither and falls through to the neutral result.
        if (row.minInput < magnitude && magnitude < row.maxInput)
        {
            // A row reaching below zero matches a zero input; scaling nothing stays nothing. A
            // denormal magnitude would overflow the ratio to infinity, which is no scale either.
            const float scale = magnitude > engine::k_floatEpsilon ? row.viableInput / magnitude : 1.0f;
            return {std::isfinite(scale) ? scale : 1.0f, row.posBias, row.dirBias};
        }
    }
    return {};
}

std::shared_ptr<OrvoInputProfile> OrvoInputProfile::Parse(std::string_view a_json,
                                                          const std::string& a_fileName, std::string& a_error)
{
    nlohmann::json root;
    if (!engine::ParseJson(a_json, root, a_error))
    {
        a_error = a_fileName + ": " + a_error;
        return nullptr;
    }
    // An empty array passes and yields a profile that leaves inputs unscaled.
    if (!root.is_object() || !root.contains("m_viableInputs") || !root["m_viableInputs"].is_array())
    {
        a_error = a_fileName + ": \"m_viableInputs\" must be an array";
        return nullptr;
    }
    auto profile = std::make_shared<OrvoInputProfile>();
    const auto& rows = root["m_viableInputs"];
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const std::string where = a_fileName + ": m_viableInputs[" + std::to_string(i) + "]";
        if (!row.is_object())
        {
            a_error = where + " must be an object";
            return nullptr;
        }
        InputRemapSet set;
        const std::pair<const char*, float*> fields[] = {{"minInput", &set.minInput},
                                                         {"maxInput", &set.maxInput},
                                                         {"viableInput", &set.viableInput},
                                                         {"posBias", &set.posBias},
                                                         {"dirBias", &set.dirBias}};
        for (const auto& [name, target] : fields)
        {
            // The presence test must come first: reading a missing key from a const JSON object is
            // undefined.
            if (!row.contains(name) || !row[name].is_number() || !std::isfinite(row[name].get<double>()))
            {
                a_error = where + "." + name + " must be a finite number";
                return nullptr;
            }
            *target = row[name].get<float>();
        }
        // Equal bounds are refused as well, because a band open at both ends would then match
        // nothing.
        if (!(set.minInput < set.maxInput))
        {
            a_error = where + ": minInput must be below maxInput";
            return nullptr;
        }
        profile->m_viableInputs.push_back(set);
    }
    return profile;
}

std::shared_ptr<OrvoInputProfile> OrvoInputProfile::LoadFile(const std::filesystem::path& a_path,
                                                             std::string& a_error)
{
    std::string text;
    if (!engine::ReadFileContents(a_path, text, a_error, engine::k_maxTextFileBytes))
    {
        a_error = a_path.string() + ": " + a_error;
        return nullptr;
    }
    return Parse(text, a_path.string(), a_error);
}

void OrvoInputProfile::RegisterAssetLoader()
{
    if (!engine::AssetRegistry::HasLoader<OrvoInputProfile>())
    {
        engine::AssetRegistry::RegisterLoader<OrvoInputProfile>(&OrvoInputProfile::LoadFile);
    }
}

}  // namespace Orvo
