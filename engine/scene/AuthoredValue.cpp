/*
 * Builds and queries the tagged value that scene data is read into. Each Make function starts from
 * a default, null value, sets the kind and fills the one payload field that goes with it. The
 * other fields keep their defaults, so AsString on an integer gives an empty string rather than an
 * error, and readers check the kind first.
 */
#include "engine/scene/AuthoredValue.h"

namespace engine
{

AuthoredValue AuthoredValue::MakeBool(bool a_value)
{
    AuthoredValue v;
    v.m_kind = EKind::Bool;
    v.m_bool = a_value;
    return v;
}

AuthoredValue AuthoredValue::MakeInteger(std::int64_t a_value)
{
    AuthoredValue v;
    v.m_kind = EKind::Integer;
    v.m_integer = a_value;
    return v;
}

AuthoredValue AuthoredValue::MakeNumber(double a_value)
{
    AuthoredValue v;
    v.m_kind = EKind::Number;
    v.m_number = a_value;
    return v;
}

AuthoredValue AuthoredValue::MakeString(std::string a_value)
{
    AuthoredValue v;
    v.m_kind = EKind::String;
    v.m_string = std::move(a_value);
    return v;
}

AuthoredValue AuthoredValue::MakeArray(std::vector<AuthoredValue> a_items)
{
    AuthoredValue v;
    v.m_kind = EKind::Array;
    v.m_items = std::move(a_items);
    return v;
}

AuthoredValue AuthoredValue::MakeObject(std::vector<std::pair<std::string, AuthoredValue>> a_members)
{
    AuthoredValue v;
    v.m_kind = EKind::Object;
    v.m_members = std::move(a_members);
    return v;
}

// Searches in stored order, so the first of two equal names wins. A value of another kind has no
// members and gives nullptr. The pointer refers into this value and must not outlive it.
const AuthoredValue* AuthoredValue::Member(std::string_view a_name) const
{
    for (const auto& [name, value] : m_members)
    {
        if (name == a_name)
        {
            return &value;
        }
    }
    return nullptr;
}

std::string_view AuthoredValue::KindName(EKind a_kind)
{
    switch (a_kind)
    {
        case EKind::Null:
            return "null";
        case EKind::Bool:
            return "bool";
        case EKind::Integer:
            return "integer";
        case EKind::Number:
            return "number";
        case EKind::String:
            return "string";
        case EKind::Array:
            return "array";
        case EKind::Object:
            return "object";
    }
    return "?";
}

}  // namespace engine
