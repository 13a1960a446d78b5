/*
 * Converts between keys and their names through one table: KeyName indexes it by the key's number
 * and KeyFromName searches it, so each undoes the other for every key.
 */
#include "engine/input/KeyCode.h"

#include <array>

namespace engine
{

namespace
{
// Position is the key's number, so the order must match EKey: "Space" is entry 36, as EKey::Space
// is 36. A name left out would still compile, shifting later names and leaving an empty view at
// the end.
constexpr std::array<std::string_view, k_keyCount> k_names = {
    "A",          "B",         "C",          "D",           "E",
    "F",          "G",         "H",          "I",           "J",
    "K",          "L",         "M",          "N",           "O",
    "P",          "Q",         "R",          "S",           "T",
    "U",          "V",         "W",          "X",           "Y",
    "Z",          "Alpha0",    "Alpha1",     "Alpha2",      "Alpha3",
    "Alpha4",     "Alpha5",    "Alpha6",     "Alpha7",      "Alpha8",
    "Alpha9",     "Space",     "Return",     "Escape",      "Tab",
    "Backspace",  "LeftShift", "RightShift", "LeftControl", "RightControl",
    "LeftAlt",    "RightAlt",  "UpArrow",    "DownArrow",   "LeftArrow",
    "RightArrow", "F1",        "F2",         "F3",          "F4",
    "F5",         "F6",        "F7",         "F8",          "F9",
    "F10",        "F11",       "F12",
};
}  // namespace

std::string_view KeyName(EKey a_key)
{
    const int index = static_cast<int>(a_key);
    return index >= 0 && index < k_keyCount ? k_names[static_cast<std::size_t>(index)] : std::string_view();
}

std::optional<EKey> KeyFromName(std::string_view a_name)
{
    // The match is exact and case-sensitive: "a" finds nothing.
    for (int i = 0; i < k_keyCount; ++i)
    {
        if (k_names[static_cast<std::size_t>(i)] == a_name)
        {
            return static_cast<EKey>(i);
        }
    }
    return std::nullopt;
}

}  // namespace engine
