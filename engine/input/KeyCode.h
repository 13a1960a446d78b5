/*
 * Numbers the keys from 0 without gaps, so that a key's number can serve as an index into the name
 * table and the bitset of held keys.
 */
#pragma once
// Keyboard keys, and their names in input scripts ("A", "Alpha1", "Space", "LeftShift", ...).

#include <optional>
#include <string_view>

namespace engine
{

enum class EKey
{
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    Space,
    Return,
    Escape,
    Tab,
    Backspace,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    // Must stay last: k_keyCount comes from it, 63 with A at 0 and F12 at 62.
    Count,
};

inline constexpr int k_keyCount = static_cast<int>(EKey::Count);
// Input scripts name a button by one digit, so this must not exceed 10.
inline constexpr int k_mouseButtonCount = 8;  // 0 left, 1 right, 2 middle

std::string_view KeyName(EKey a_key);
std::optional<EKey> KeyFromName(std::string_view a_name);

}  // namespace engine
