#pragma once
// A value read from a scene file, independent of the file format: null, bool, integer, number,
// string, array or object. Field codecs (FieldList.h) read authored fields from it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine
{

class AuthoredValue
{
public:
    enum class EKind
    {
        Null,
        Bool,
        Integer,
        Number,
        String,
        Array,
        Object,
    };

    AuthoredValue() = default;
    static AuthoredValue MakeBool(bool a_value);
    static AuthoredValue MakeInteger(std::int64_t a_value);
    static AuthoredValue MakeNumber(double a_value);
    static AuthoredValue MakeString(std::string a_value);
    static AuthoredValue MakeArray(std::vector<AuthoredValue> a_items);
    static AuthoredValue MakeObject(std::vector<std::pair<std::string, AuthoredValue>> a_members);

    EKind Kind() const { return m_kind; }
    bool IsNull() const { return m_kind == EKind::Null; }
    // Integers count as numbers.
    bool IsNumber() const { return m_kind == EKind::Number || m_kind == EKind::Integer; }
    bool AsBool() const { return m_bool; }
    std::int64_t AsInteger() const { return m_integer; }
    double AsNumber() const { return m_kind == EKind::Integer ? static_cast<double>(m_integer) : m_number; }
    const std::string& AsString() const { return m_string; }
    const std::vector<AuthoredValue>& Items() const { return m_items; }
    const std::vector<std::pair<std::string, AuthoredValue>>& Members() const { return m_members; }
    // The member of an object by name, or nullptr.
    const AuthoredValue* Member(std::string_view a_name) const;

    // "null", "bool", "integer", "number", "string", "array", "object".
    static std::string_view KindName(EKind a_kind);
    std::string_view KindName() const { return KindName(m_kind); }

private:
    EKind m_kind = EKind::Null;
    bool m_bool = false;
    std::int64_t m_integer = 0;
    double m_number = 0.0;
    std::string m_string;
    std::vector<AuthoredValue> m_items;
    std::vector<std::pair<std::string, AuthoredValue>> m_members;
};

}  // namespace engine
