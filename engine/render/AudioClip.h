#pragma once
// A sound as the game code sees it: a name and a length. No samples are kept headless.
//
// Scene files give a clip inline as {"name": "GunShot", "length": 0.4} ("length" in seconds,
// optional, default 1, not negative) or as an asset path (a JSON file of that form).
// Shared by std::shared_ptr and compared by identity.

#include <memory>
#include <string>

#include "engine/scene/FieldList.h"

namespace engine
{

class AudioClip
{
public:
    AudioClip() = default;
    explicit AudioClip(std::string a_name, float a_length = 1.0f) : m_name(std::move(a_name)), m_length(a_length) {}

    const std::string& Name() const { return m_name; }
    // Seconds.
    float Length() const { return m_length; }

    static bool FromAuthored(const AuthoredValue& a_value, AudioClip& a_out, FieldContext& a_context,
                             std::string& a_error);

private:
    std::string m_name;
    float m_length = 1.0f;
};

template <>
struct FieldCodec<std::shared_ptr<AudioClip>>
{
    static std::string TypeName() { return "audio clip"; }
    static bool Read(const AuthoredValue& a_value, std::shared_ptr<AudioClip>& a_out, FieldContext& a_context,
                     std::string& a_error);
};

}  // namespace engine
