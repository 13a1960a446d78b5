#pragma once
// Parsing authored JSON with the limits every loader shares, so that a deeply nested document or
// a number beyond the double range is one error string instead of a stack overflow in the code
// that walks the tree or an exception from the parser.
//
//   nlohmann::json json;
//   std::string error;
//   if (!engine::ParseJson(text, json, error))
//       Log::Error(Str("Scene '", name, "': ", error));

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine
{

// Deeper documents are refused before parsing: code walking the parsed tree recurses.
inline constexpr int k_maxJsonDepth = 128;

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
