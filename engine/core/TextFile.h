#pragma once
// Reading authored text and JSON assets with the limits every loader shares, so that a directory,
// a device such as /dev/zero, an oversized file, a deeply nested document or a number beyond the
// double range is one error string instead of an exception, an endless read or a stack overflow.
//
//   std::string text, error;
//   nlohmann::json json;
//   if (!engine::ReadTextFile(path, text, error) || !engine::ParseJson(text, json, error))
//       Log::Error(Str("Scene '", path.generic_string(), "': ", error));
//
// The error strings name the problem only; the caller prefixes the file's name as its own error
// texts do.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine
{

// Authored text assets (scenes, input scripts, manifests, profiles) are far below this.
inline constexpr std::size_t k_maxTextFileBytes = std::size_t{64} << 20;
// Deeper documents are refused before parsing: code walking the parsed tree recurses.
inline constexpr int k_maxJsonDepth = 128;

// Reads a regular file of at most a_maxBytes whole into a_text. Errors: "cannot read the file"
// (missing, a directory, a device or pipe, unreadable) or "the file is larger than N bytes".
bool ReadTextFile(const std::filesystem::path& a_file, std::string& a_text, std::string& a_error,
                  std::size_t a_maxBytes = k_maxTextFileBytes);

// Parses a_text into a_json. Errors: "not valid JSON at line L, column C", "nested deeper than
// 128 levels at line L, column C", "number out of range at line L, column C".
bool ParseJson(std::string_view a_text, nlohmann::json& a_json, std::string& a_error,
               int a_maxDepth = k_maxJsonDepth);

// 1-based line and column of a byte offset in a_text.
struct TextPosition
{
    std::size_t line = 1;
    std::size_t column = 1;
};
TextPosition PositionOf(std::string_view a_text, std::size_t a_byte);

}  // namespace engine
