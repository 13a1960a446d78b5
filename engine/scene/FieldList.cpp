/*
 * Reads groups of floats and rotations from authored values for the field codecs, and passes on
 * component names from the registry. ReadQuat chooses between the accepted rotation forms and
 * leaves the number checks to ReadFloats. A failed read returns false with the reason in a_error.
 * ReadQuat then leaves a_out untouched, but ReadFloats may already have written its first items,
 * so callers read into a local array.
 */
#include "engine/scene/FieldList.h"

#include "engine/scene/ComponentRegistry.h"

namespace engine::detail
{

bool ReadFloats(const AuthoredValue& a_value, std::span<float> a_out, std::span<const char* const> a_names,
                std::string& a_error)
{
    const std::size_t n = a_out.size();
    if (a_value.Kind() == AuthoredValue::EKind::Array && a_value.Items().size() == n)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const AuthoredValue& item = a_value.Items()[i];
            if (!item.IsNumber() || !FitsFloat(item.AsNumber()))
            {
                a_error = Str("item ", i, ": ",
                              item.IsNumber() ? NotAFloat(item.AsNumber()) : Expected("number", item));
                return false;
            }
            a_out[i] = static_cast<float>(item.AsNumber());
        }
        return true;
    }
    // The member count must equal n and every name must be found, which rules out extra keys. For
    // names x and y, {"x": 1, "z": 2} passes the count, but the missing "y" breaks the loop and
    // leads to the general error below.
    if (a_value.Kind() == AuthoredValue::EKind::Object && a_value.Members().size() == n)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const AuthoredValue* member = a_value.Member(a_names[i]);
            if (member == nullptr || !member->IsNumber())
            {
                break;
            }
            if (!FitsFloat(member->AsNumber()))
            {
                a_error = Str("\"", a_names[i], "\": ", NotAFloat(member->AsNumber()));
                return false;
            }
            a_out[i] = static_cast<float>(member->AsNumber());
            // Success is returned from inside the loop, because leaving it by the break means a
            // member was missing or not a number.
            if (i + 1 == n)
            {
                return true;
            }
        }
    }
    std::string keys;
    for (const char* name : a_names)
    {
        keys += Str(keys.empty() ? "" : ", ", "\"", name, "\"");
    }
    a_error = Str("expected an array of ", n, " numbers or an object {", keys, "}, got ",
                  a_value.Kind() == AuthoredValue::EKind::Array ? Str("an array of ", a_value.Items().size())
                                                                : std::string(a_value.KindName()));
    return false;
}

bool ReadQuat(const AuthoredValue& a_value, Quat& a_out, std::string& a_error)
{
    static constexpr const char* k_xyz[] = {"x", "y", "z"};
    static constexpr const char* k_xyzw[] = {"x", "y", "z", "w"};
    const AuthoredValue* euler =
        a_value.Kind() == AuthoredValue::EKind::Object ? a_value.Member("euler") : nullptr;
    float v[4] = {};
    // The item count decides the meaning of an array: [0, 90, 0] is read as Euler degrees, [0, 0,
    // 0, 1] as a quaternion.
    if (euler != nullptr || (a_value.Kind() == AuthoredValue::EKind::Array && a_value.Items().size() == 3))
    {
        if (euler != nullptr && a_value.Members().size() != 1)
        {
            a_error = "expected {\"euler\": [x, y, z]} alone";
            return false;
        }
        if (!ReadFloats(euler != nullptr ? *euler : a_value, std::span<float>(v, 3), k_xyz, a_error))
        {
            return false;
        }
        a_out = Quat::Euler(v[0], v[1], v[2]);
        return true;
    }
    if (!ReadFloats(a_value, std::span<float>(v, 4), k_xyzw, a_error))
    {
        a_error =
            Str("expected euler degrees [x, y, z], a quaternion [x, y, z, w] or {\"x\", \"y\", \"z\", "
                "\"w\"}, got ",
                a_value.Kind() == AuthoredValue::EKind::Array ? Str("an array of ", a_value.Items().size())
                                                              : std::string(a_value.KindName()));
        return false;
    }
    const Quat q{v[0], v[1], v[2], v[3]};
    // Dot(q, q) is the squared length, so this rejects lengths below about 1e-6, which cannot be
    // normalized meaningfully. Other lengths are accepted and scaled: [0, 0, 0, 2] becomes [0, 0,
    // 0, 1].
    if (Dot(q, q) < 1e-12f)
    {
        a_error = "the quaternion is zero";
        return false;
    }
    a_out = q.Normalized();
    return true;
}

// Lets the codec templates in FieldList.h use the registry without including ComponentRegistry.h,
// which itself includes FieldList.h.
std::string_view ComponentTypeName(const Component& a_component)
{
    return ComponentRegistry::NameOf(a_component);
}

}  // namespace engine::detail
