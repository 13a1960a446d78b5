#pragma once
// What the headless apps share when they report: hashes in hex, numbers for JSON summaries
// (NaN as null), text files written through a temporary file and a rename, and the captured log printed once
// per distinct line.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/FileContents.h"
#include "engine/core/Log.h"

namespace orvoapp
{

inline std::string Hex(std::uint64_t a_value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof(buffer), "%016llx", static_cast<unsigned long long>(a_value));
    return buffer;
}

// NaN (a figure with no samples) becomes null in the file.
inline nlohmann::json Number(double a_value)
{
    return std::isfinite(a_value) ? nlohmann::json(a_value) : nlohmann::json(nullptr);
}

// The text through a temporary file and a rename (engine/core/FileContents.h); false with a
// reason in a_why.
inline bool WriteTextAtomically(const std::filesystem::path& a_file, std::string_view a_text,
                                std::string& a_why)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(a_text.data());
    if (!engine::WriteFileAtomically(a_file, std::span<const std::uint8_t>(bytes, a_text.size()), a_why))
    {
        a_why = a_file.string() + ": " + a_why;
        return false;
    }
    return true;
}

// Each distinct warning and error line once, in order of first appearance, with its count.
inline void PrintLog(const engine::LogCapture& a_log)
{
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    for (const engine::LogCapture::Line& line : a_log.Lines())
    {
        if (line.level == engine::LogLevel::Info)
        {
            continue;
        }
        const std::string text =
            (line.level == engine::LogLevel::Error ? "error: " : "warning: ") + line.text;
        if (counts[text]++ == 0)
        {
            order.push_back(text);
        }
    }
    for (const std::string& text : order)
    {
        if (counts[text] > 1)
        {
            std::fprintf(stderr, "%s (x%d)\n", text.c_str(), counts[text]);
        }
        else
        {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }
}

}  // namespace orvoapp
