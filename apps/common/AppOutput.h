#pragma once
// What the headless apps share when they report: hashes in hex, numbers for JSON summaries
// (NaN as null), files written through a temporary file and a rename (a crash never leaves half
// a file), and the captured log printed once per distinct line.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// False with a reason in a_why.
inline bool WriteFileAtomically(const std::filesystem::path& a_file, std::string_view a_text,
                                std::string& a_why)
{
    const std::filesystem::path temporary = a_file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << a_text;
        if (!out)
        {
            a_why = temporary.string() + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, a_file, ec);
    if (ec)
    {
        a_why = a_file.string() + ": " + ec.message();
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
